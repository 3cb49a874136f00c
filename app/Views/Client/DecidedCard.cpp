/*
 * Shows the calls a LookReading makes for one client, a row for each, with a tag naming the call's
 * source. The constructor lays out empty rows and connects the store's signals to refresh(), which
 * takes a new reading, compares its calls with those on show and rewrites the labels only when
 * they differ. placeTags() follows a rewrite or a resize and moves each tag beside or under its
 * texts, depending on the room left.
 */
#include "DecidedCard.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// The line between two rows, in the hairline colour of the window it sits in.
class RowDivider : public QWidget {
public:
    explicit RowDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::hairline.resolved(this));
    }
};

Foreground tint(LookCall::Source source)
{
    switch (source) {
    case LookCall::Source::tavo:
    case LookCall::Source::references:
        return Palette::markText;
    case LookCall::Source::results:
        return Palette::go;
    case LookCall::Source::person:
        return Foreground::Secondary;
    }
    // Reached only by a value outside the enumerators, so that the function still returns a tint.
    return Foreground::Secondary;
}

constexpr int kRows = 5;
// The card's padding, and a row's parts before its texts: the symbol, the title and the gaps after them.
constexpr int kPadding = 16;
// 118 pixels in all; it must follow the symbol size, title width and row spacing set in the
// constructor.
constexpr int kLead = 18 + 12 + 76 + 12;
// A value narrower than this beside its tag wraps a word or two to a line: the tag goes under it then.
constexpr int kLeastTexts = 160;

} // namespace

// Gathers all that the calls are worked out from: the brand comes from the given workspace, while
// clips, learning report and caption styles come from the store.
LookReading DecidedCard::reading(const AppModel &store, const Workspace &workspace)
{
    LookReading reading;
    const std::optional<Workspace> current = store.workspace();
    // The given workspace may be older than the store's record of the same client, so the store's
    // referencesRead wins when it has one. For another client, or when the store has none, the
    // given workspace's own is used.
    if (current && current->id == workspace.id && current->strategy.referencesRead)
        reading.read = current->strategy.referencesRead;
    else
        reading.read = workspace.strategy.referencesRead;
    reading.brand = workspace.brand;
    reading.workspaceId = workspace.id;
    QList<Clip> clips = store.clips();
    // Newest first; clips created at the same moment keep the store's order, so equal data gives
    // an equal reading.
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip &a, const Clip &b) { return a.createdAt > b.createdAt; });
    reading.clips = clips;
    reading.report = store.learningReport();
    reading.styles = store.captionStyles();
    return reading;
}

DecidedCard::DecidedCard(AppModel &store, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_store(store), m_workspace(workspace)
{
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    card->setSpacing(12);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(new ThemedLabel(QStringLiteral("What tavo decides for each clip"),
                                       Font::sectionTitle(), Foreground::Primary, this));
    auto *intro =
        new ThemedLabel(QStringLiteral("Unless you set something below, tavo makes these calls clip by "
                                       "clip, from this client's references and how their clips do."),
                        Font::detail(), Foreground::Secondary, this);
    intro->setWordWrap(true);
    heading->addWidget(intro);
    card->addLayout(heading);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    // The rows are made once and stay empty until refresh() fills them, so later updates change
    // texts without rebuilding widgets.
    for (int i = 0; i < kRows; ++i) {
        if (i > 0)
            rows->addWidget(new RowDivider(this));
        Row row;
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        row.symbol = new SymbolView(QString(), 12, Foreground::Secondary, this);
        row.symbol->setWeight(QFont::Medium);
        row.symbol->setFixedSize(18, 18);
        row.title = new ThemedLabel({}, Font::fieldLabel(), Foreground::Secondary, this);
        row.title->setFixedWidth(76);
        row.title->setContentsMargins(0, 1, 0, 0);
        row.title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        row.value = new ThemedLabel({}, Font::bodyText(), Foreground::Primary, this);
        row.value->setWordWrap(true);
        row.note = new ThemedLabel({}, Font::detail(), Foreground::Secondary, this);
        row.note->setWordWrap(true);
        texts->addWidget(row.value);
        texts->addWidget(row.note);
        row.tag = new Tag(QString(), Foreground::Secondary, this);
        line->addWidget(row.symbol, 0, Qt::AlignTop);
        line->addWidget(row.title, 0, Qt::AlignTop);
        line->addLayout(texts, 1);
        line->addSpacing(8);
        line->addWidget(row.tag, 0, Qt::AlignTop);
        // Both layouts are kept because placeTags() moves the tag between them.
        row.line = line;
        row.texts = texts;
        rows->addLayout(line);
        m_rows << row;
    }
    card->addLayout(rows);

    connect(&m_store, &AppModel::workspacesChanged, this, &DecidedCard::refresh);
    connect(&m_store, &AppModel::workspaceIdChanged, this, &DecidedCard::refresh);
    connect(&m_store, &AppModel::allClipsChanged, this, &DecidedCard::refresh);
    connect(&m_store, &AppModel::allVideosChanged, this, &DecidedCard::refresh);
    connect(&m_store, &AppModel::learningReportChanged, this, &DecidedCard::refresh);
    connect(&m_store, &AppModel::captionStylesChanged, this, &DecidedCard::refresh);
    refresh();
}

// The base width can count a tag beside its texts, which would stop the card from shrinking to
// where the tag goes under. Here the wider of texts and tag counts, not their sum: texts of 90 and
// a tag of 60 give 32 + 118 + 90 = 240. The height stays the layout's own.
QSize DecidedCard::minimumSizeHint() const
{
    // The texts' least width, as the layout asks it of the wrapping labels.
    int texts = 0;
    int tags = 0;
    for (const Row &row : m_rows) {
        texts = qMax(texts, qMax(row.value->minimumSizeHint().width(), row.note->minimumSizeHint().width()));
        tags = qMax(tags, row.tag->sizeHint().width());
    }
    const QSize laidOut = QWidget::minimumSizeHint();
    return {2 * kPadding + kLead + qMax(texts, tags), laidOut.height()};
}

void DecidedCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTags();
}

void DecidedCard::placeTags()
{
    const int room = width() - 2 * kPadding - kLead;
    for (Row &row : m_rows) {
        // A card 400 wide has 250 of room; a tag of 60 and its gap of 8 leave 182, so it stays
        // beside. At 370 wide only 152 is left, below 160, and the tag goes under.
        const bool under = room - 8 - row.tag->sizeHint().width() < kLeastTexts;
        // The moves below hold only for a real change of side: a second move under would take the
        // texts layout off the line instead of the gap.
        if (under == row.tagUnder)
            continue;
        row.tagUnder = under;
        if (under) {
            row.line->removeWidget(row.tag);
            // The gap is the last item only once the tag has been removed, and takeAt() hands over
            // ownership, hence the delete.
            delete row.line->takeAt(row.line->count() - 1); // the gap before the tag
            row.texts->addWidget(row.tag, 0, Qt::AlignLeft);
        } else {
            row.texts->removeWidget(row.tag);
            // The gap goes in before the tag, so that it is last again when the tag next leaves
            // the line.
            row.line->addSpacing(8);
            row.line->addWidget(row.tag, 0, Qt::AlignTop);
        }
    }
}

void DecidedCard::setWorkspace(const Workspace &workspace)
{
    // Compared before m_workspace is overwritten, or the ids would always match.
    const bool otherClient = workspace.id != m_workspace.id;
    m_workspace = workspace;
    refresh();
    // A hidden card leaves the loading to showEvent(); the same client with new values needs only
    // the redraw.
    if (otherClient && isVisible())
        load();
}

void DecidedCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void DecidedCard::load()
{
    // Both return at once; the store keeps what arrives and the card redraws on its signals.
    m_store.loadLearnings();
    m_store.loadCaptionStyles();
}

void DecidedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

void DecidedCard::refresh()
{
    const QList<LookCall> calls = reading(m_store, m_workspace).calls();
    // Store signals often leave the calls as they were; then no label is touched and no layout is
    // redone.
    if (calls == m_calls)
        return;
    m_calls = calls;
    // Bounded on both sides: calls beyond the fifth are not shown, and a shorter list is not read
    // past its end.
    for (int i = 0; i < kRows && i < calls.size(); ++i) {
        const LookCall &call = calls.at(i);
        Row &row = m_rows[i];
        row.symbol->setSymbol(call.symbol);
        row.title->setText(call.title);
        row.value->setText(call.value);
        // A call without a note hides the label, so no empty line is left under the value.
        row.note->setVisible(call.note.has_value());
        row.note->setText(call.note.value_or(QString()));
        row.tag->setText(LookReading::sourceLabel(call.source));
        row.tag->setTint(tint(call.source));
    }
    // A new source label can change the tag's width, and with it the side it belongs on, without
    // any resize.
    placeTags();
}

} // namespace tavo
