/*
 * Builds the screen that shows what has been learned for a client: a scrolling column of counts,
 * brief, findings and experiments, next to a browser of notes. The sections share one store by
 * reference, which must outlive them, and read it again in their refresh methods when its signals
 * fire. Finding cards and experiment rows are matched by id and reused across refreshes. The brief
 * is fetched by a coroutine instead, with a key that tells whether a load is due and a generation
 * number that discards late answers. Showing the screen asks the store to load.
 */
#include "LearningsPlace.h"

#include "AppModel.h"
#include "LearningTexts.h"
#include "Learnings.h"
#include "SectionLabel.h"
#include "VaultBrowser.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WrapRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

constexpr int kCardInset = 16;
// The learnings column at its widest; at its narrowest it is 380.
constexpr int kColumnWidest = 600;
constexpr qreal kCardRadius = 12;

ThemedLabel *wrapped(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
{
    auto *label = new ThemedLabel(text, font, foreground, parent);
    label->setWordWrap(true);
    // A vertical policy of Minimum makes the size hint a floor, so a crowded column does not
    // squeeze the text's height below it.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// `content` inset on a card of its own, as wide as the column.
QWidget *onCard(QWidget *content, QWidget *parent)
{
    // The content may come without a parent; it ends up owned by the holder, which provides the
    // inset.
    auto *holder = new QWidget(parent);
    auto *inset = new QVBoxLayout(holder);
    inset->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    inset->addWidget(content);
    content->setParent(holder);
    // Callers keep this returned widget and hide it, rather than the label inside, so that an
    // unused text takes its inset away with it.
    return Surface::card(holder, kCardRadius);
}

QString groupTitle(FindingGroup group)
{
    switch (group) {
    case FindingGroup::Client:
        return QStringLiteral("This client");
    case FindingGroup::Niche:
        return QStringLiteral("This niche");
    case FindingGroup::Everywhere:
        return QStringLiteral("Everywhere");
    }
    return {};
}

class VerticalDivider : public QWidget {
public:
    explicit VerticalDivider(QWidget *parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    // The colour is resolved on each paint instead of being stored, so a repaint is enough to pick
    // up a change of palette.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Palette::hairline.resolved(this)); }
};

QString experimentId(const Experiment &e)
{
    return e.id();
}

} // namespace

// ---- confidence mark

ConfidenceMark::ConfidenceMark(bool supported, QWidget *parent) : QWidget(parent), m_supported(supported)
{
    // Run through the setter so that the tooltip and the accessible value are there from the
    // start, not only after the first change.
    setSupported(supported);
}

void ConfidenceMark::setSupported(bool supported)
{
    // Stored before anything else, because text() reads it for the accessible value below and for
    // the size hint.
    m_supported = supported;
    setToolTip(supported ? QStringLiteral("Enough clips and a clear enough gap that tavo acts on it")
                         : QStringLiteral("Too few clips yet; this could change as results come in"));
    Accessibility::setValue(this, text());
    // The two words differ in width, so the layout has to ask for the size hint again; a repaint
    // alone could leave the longer word cut.
    updateGeometry();
    update();
}

QString ConfidenceMark::text() const
{
    return m_supported ? QStringLiteral("supported") : QStringLiteral("tentative");
}

QSize ConfidenceMark::sizeHint() const
{
    const QFontMetrics metrics(Font::system(11, QFont::Medium));
    // 8 for the dot and 5 for the gap, which is the 13 at which paintEvent starts the text; the
    // two must change together. The last pixel is spare room for the word.
    return {8 + 5 + metrics.horizontalAdvance(text()) + 1, qMax(8, metrics.height())};
}

void ConfidenceMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke of 1.5 reaches 0.75 to either side of the path, so a path of 6.5 measures 8 from
    // edge to edge. In a height of 14 the circle's top is at 3 and the path's at 3.75.
    const QRectF dot(0.75, (height() - 8) / 2.0 + 0.75, 6.5, 6.5); // the stroke lies inside the 8 × 8 circle
    // A filled dot against an empty ring tells the two states apart by shape as well as by colour.
    if (m_supported) {
        p.setPen(QPen(Palette::go.resolved(this), 1.5));
        p.setBrush(Palette::go.resolved(this));
    } else {
        p.setPen(QPen(Foreground(Foreground::Secondary).resolved(this), 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(dot);
    p.setFont(Font::system(11, QFont::Medium));
    p.setPen(Foreground(m_supported ? Foreground::Primary : Foreground::Secondary).resolved(this));
    p.drawText(QRect(13, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- finding card

FindingCard::FindingCard(AppModel &store, const Finding &finding, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(6);
    m_statement = wrapped(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, this);
    column->addWidget(m_statement);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_evidence = wrapped(QString(), Font::withTabularDigits(Font::system(12)), Foreground::Secondary, this);
    row->addWidget(m_evidence, 1);
    row->addSpacing(8);
    m_mark = new ConfidenceMark(false, this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_range = wrapped(QString(), Font::system(11), Foreground::Tertiary, this);
    column->addWidget(m_range);
    // The labels above are created empty and filled here, along the same path that later updates
    // take when the card is reused.
    setFinding(finding);
    // The range ends in a relative age, which goes stale without any change to the record. The
    // function passed here builds the text from m_finding at the time it is called, so it also
    // follows a later setFinding.
    RelativeClock::keep(m_range, [this] { return rangeText().value_or(QString()); });
}

void FindingCard::setFinding(const Finding &finding)
{
    // Has to come first: evidenceText() and rangeText() read the stored finding, not the argument.
    m_finding = finding;
    m_statement->setText(finding.statement);
    m_evidence->setText(evidenceText());
    const auto range = rangeText();
    m_range->setText(range.value_or(QString()));
    // Hidden rather than left empty, so a finding without both bounds keeps no blank line or
    // spacing at the bottom of its card.
    m_range->setVisible(bool(range));
    m_mark->setSupported(finding.status == u"supported");
    // The card acts as a button only when there is a note to open. Tooltip, cursor and role are
    // set in both cases, because a reused card may have had a note before and have none now;
    // mouseReleaseEvent tests the same field.
    const bool opens = bool(finding.notePath);
    setToolTip(opens ? QStringLiteral("Open its note") : QString());
    setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Accessibility::setRole(this, opens ? QAccessible::Button : QAccessible::Grouping);
}

QString FindingCard::evidenceText() const
{
    return LearningTexts::evidence(m_finding, m_store.scopeLabel(m_finding.scope, m_finding.scopeId));
}

std::optional<QString> FindingCard::rangeText() const
{
    return LearningTexts::range(m_finding, Format::relative(m_finding.updatedAt));
}

void FindingCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The release must land inside the card, so pressing on it and dragging off before letting go
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_finding.notePath)
        m_store.openNote(m_finding.notePath);
}

void FindingCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), kCardRadius, Palette::card, this);
}

// ---- findings column

FindingsColumn::FindingsColumn(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24); // each group stands as an item of the learnings column
    // Built once and then only shown or hidden; refresh() never recreates it.
    m_empty = new QWidget(this);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addWidget(new SectionLabel(QStringLiteral("Findings"), m_empty));
    auto *explain = wrapped(QStringLiteral("Nothing to report yet. tavo compares results once a channel has about "
                                           "15 published clips with a week of numbers, and says so here only when a "
                                           "difference holds up."),
                            Font::system(12), Foreground::Secondary, m_empty);
    explain->setObjectName(QStringLiteral("findingsExplanation"));
    empty->addWidget(explain);
    m_column->addWidget(m_empty);
    // Channel and workspace changes are listened to as well, because a card takes its scope label
    // from the store and reads it again only when refresh() calls setFinding.
    for (auto signal : {&AppModel::learningReportChanged, &AppModel::allFindingsChanged,
                        &AppModel::workspaceIdChanged, &AppModel::allChannelsChanged, &AppModel::workspacesChanged})
        connect(&m_store, signal, this, &FindingsColumn::refresh);
    refresh();
}

void FindingsColumn::refresh()
{
    // Refreshing goes in three steps: match cards to findings by id, drop the cards left over,
    // then build new group containers around the surviving cards.
    const QList<Finding> shown = m_store.shownFindings();
    m_empty->setVisible(shown.isEmpty());

    // Cards are kept by finding id and moved, not made again, so one under the pointer stays as it is.
    QHash<QString, FindingCard *> kept;
    for (const Finding &finding : shown) {
        // take() removes the card from the old map, so whatever is still in m_cards after this
        // loop belongs to findings that are gone.
        FindingCard *card = m_cards.take(finding.id);
        if (card)
            card->setFinding(finding);
        else
            card = new FindingCard(m_store, finding, this);
        kept.insert(finding.id, card);
    }
    // Deletion waits for the event loop, so a card whose own event handler is still on the stack
    // is not destroyed underneath it.
    for (FindingCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = kept;

    for (QWidget *group : std::as_const(m_groups)) {
        // Deleting a group would delete the cards that are still its children. Changing the parent
        // also hides a card, so those dropped above vanish at once and the others are shown again
        // below.
        for (FindingCard *card : group->findChildren<FindingCard *>(Qt::FindDirectChildrenOnly))
            card->setParent(this); // out of the group before it goes
        group->deleteLater();
    }
    m_groups.clear();
    // The groups appear in this fixed order, while the cards inside each keep the order of the
    // store's list.
    for (FindingGroup kind : {FindingGroup::Client, FindingGroup::Niche,
                                         FindingGroup::Everywhere}) {
        QList<FindingCard *> cards;
        for (const Finding &finding : shown) {
            if (groupOf(finding) == kind)
                cards << m_cards.value(finding.id);
        }
        // A group without cards gets no container, so no heading stands over nothing.
        if (cards.isEmpty())
            continue;
        auto *group = new QWidget(this);
        // The object name doubles as the record of the title, which groupTitles() reads back.
        group->setObjectName(groupTitle(kind));
        auto *stack = new QVBoxLayout(group);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(new SectionLabel(groupTitle(kind), group));
        for (FindingCard *card : cards) {
            card->setParent(group);
            stack->addWidget(card);
            // Needed because setParent hides a widget; without it a card moved from an old group
            // would stay invisible.
            card->show();
        }
        m_column->addWidget(group);
        m_groups << group;
    }
}

QStringList FindingsColumn::groupTitles() const
{
    QStringList titles;
    for (const QWidget *group : m_groups)
        titles << group->objectName();
    return titles;
}

bool FindingsColumn::showsExplanation() const
{
    // Asks whether the explanation was hidden explicitly, not whether it is on screen, so the
    // answer also holds while the whole place is hidden.
    return !m_empty->isHidden();
}

// ---- experiments

namespace {

class ExperimentRow : public QWidget {
public:
    ExperimentRow(AppModel &store, const Experiment &experiment, QWidget *parent) : QWidget(parent), m_store(store)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
        column->setSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *flask = new SymbolView(QStringLiteral("flask"), 10, Foreground(Palette::markText), this);
        flask->setWeight(QFont::Bold);
        row->addWidget(flask, 0, Qt::AlignVCenter);
        m_title = wrapped(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, this);
        row->addWidget(m_title, 1);
        m_count = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(11)), Foreground::Secondary, this);
        row->addWidget(m_count, 0, Qt::AlignVCenter);
        column->addLayout(row);
        m_bar = new QProgressBar(this);
        m_bar->setTextVisible(false);
        // The bar takes whole numbers, so progress is shown in thousandths: 0.533 becomes 533,
        // finer than whole percents would allow.
        m_bar->setRange(0, 1000);
        m_bar->setFixedHeight(4);
        QPalette tint = m_bar->palette();
        tint.setColor(QPalette::Highlight, Palette::mark.resolved(true));
        m_bar->setPalette(tint);
        column->addWidget(m_bar);
        m_soFar = wrapped(QString(), Font::withTabularDigits(Font::system(11)), Foreground::Tertiary, this);
        column->addWidget(m_soFar);
        setExperiment(experiment);
    }
    void setExperiment(const Experiment &experiment)
    {
        m_title->setText(LearningTexts::experimentTitle(experiment,
                                                        m_store.scopeLabel(experiment.scope, experiment.scopeId)));
        m_count->setText(LearningTexts::experimentCount(experiment));
        m_bar->setValue(qRound(experiment.progress() * 1000));
        m_soFar->setText(LearningTexts::soFar(experiment));
    }
    // Read from the label itself, so rowTitles() reports what is displayed.
    QString title() const { return m_title->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSurface(p, QRectF(rect()), kCardRadius, Palette::card, this);
    }

private:
    AppModel &m_store;
    ThemedLabel *m_title;
    ThemedLabel *m_count;
    QProgressBar *m_bar;
    ThemedLabel *m_soFar;
};

} // namespace

ExperimentsSection::ExperimentsSection(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new SectionLabel(QStringLiteral("Still trying"), this));
    m_explore = wrapped(QString(), Font::system(12), Foreground::Secondary, this);
    m_explore->setObjectName(QStringLiteral("exploreLine"));
    column->addWidget(m_explore);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    m_message = wrapped(QString(), Font::system(12), Foreground::Secondary, this);
    column->addWidget(m_message);
    // The report brings the explore mode and rates, while channel and workspace changes can alter
    // the names shown in the explore line and in the scope labels.
    for (auto signal : {&AppModel::learningReportChanged, &AppModel::allChannelsChanged, &AppModel::workspacesChanged})
        connect(&m_store, signal, this, &ExperimentsSection::refresh);
    refresh();
}

void ExperimentsSection::refresh()
{
    const std::optional<LearningReport> &report = m_store.learningReport();
    // Without a report the previous text stays in the label, but the label is hidden below and
    // exploreText() then answers with an empty string.
    if (report) {
        m_explore->setText(LearningTexts::exploreLine(
            report->explore, [this](const QString &id) { return m_store.channel(std::optional<QString>(id)); }));
    }
    m_explore->setVisible(bool(report));

    const QList<Experiment> experiments = m_store.experiments();
    QHash<QString, QWidget *> kept;
    m_order.clear();
    for (const Experiment &experiment : experiments) {
        const QString id = experimentId(experiment);
        // An id that appears twice gets one row, filled from its first appearance. A second pass
        // would find the row already taken from the old map and create another one for the same
        // id.
        if (kept.contains(id))
            continue;
        // The map holds plain widgets because the row's type is private to this source. The cast
        // is sound as long as nothing but an ExperimentRow is put into the map, and this method is
        // where it is filled. A missing id gives null, which the cast passes on.
        auto *row = static_cast<ExperimentRow *>(m_rowById.take(id));
        if (row)
            row->setExperiment(experiment);
        else
            row = new ExperimentRow(m_store, experiment, this);
        kept.insert(id, row);
        m_order << id;
        // Taking the row out and appending it puts it last, so after the loop the layout follows
        // the store's order. For a row just created the removal does nothing.
        m_rows->removeWidget(row);
        m_rows->addWidget(row);
    }
    for (QWidget *gone : std::as_const(m_rowById))
        gone->deleteLater();
    m_rowById = kept;

    // Three cases: with experiments there is no message; with a report but no experiments the text
    // explains why the list is empty; without a report the data is still awaited.
    if (!experiments.isEmpty())
        m_message->clear();
    else if (report)
        m_message->setText(QStringLiteral("None at the moment. tavo tries one non-default choice on a small share of "
                                          "clips, and only after a channel has 10 published clips."));
    else
        m_message->setText(QStringLiteral("Reading\u2026"));
    m_message->setVisible(experiments.isEmpty());
}

QString ExperimentsSection::exploreText() const
{
    return m_explore->isHidden() ? QString() : m_explore->text();
}

QString ExperimentsSection::messageText() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

QStringList ExperimentsSection::rowTitles() const
{
    QStringList titles;
    // The order comes from m_order, since the hash that holds the rows has none of its own.
    for (const QString &id : m_order)
        titles << static_cast<ExperimentRow *>(m_rowById.value(id))->title();
    return titles;
}

// ---- brief card

BriefCard::BriefCard(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Where the label and the picker do not fit side by side, the picker goes under the label, whole.
    auto *title = new WrapRow;
    title->setSpacings(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 8);
    title->addWidget(new SectionLabel(QStringLiteral("Using right now"), this));
    auto *segments = new QWidget(this);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    group->setExclusive(true);
    const auto segment = [&](const QString &text, const QString &stage) {
        auto *button = new QPushButton(text, segments);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("tavoStage", stage);
        group->addButton(button);
        segmentRow->addWidget(button);
        // With an exclusive group a click toggles two buttons, one off and one on. Only the one
        // switched on sets the stage; otherwise the button being left would set its own stage too.
        connect(button, &QPushButton::toggled, this, [this, stage](bool on) {
            if (on)
                setStage(stage);
        });
        return button;
    };
    m_finder = segment(QStringLiteral("Picking moments"), QStringLiteral("finder"));
    m_director = segment(QStringLiteral("Directing the cut"), QStringLiteral("director"));
    // The toggle handler is already connected, so this calls setStage while the text cards below
    // do not exist yet. No load can start from here, because reloadIfKeyChanged returns while the
    // card is not visible.
    m_director->setChecked(true);
    Accessibility::setRole(segments, QAccessible::PageTabList);
    segments->setAccessibleName(QStringLiteral("Stage"));
    setControlSize(segments, ControlSize::Small);
    title->addWidget(segments);
    column->addLayout(title);

    // Created without a parent, since onCard places the label inside its holder.
    m_text = wrapped(QString(), Font::system(13), Foreground::Primary, nullptr);
    m_text->setObjectName(QStringLiteral("briefText"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textCard = onCard(m_text, this);
    column->addWidget(m_textCard);
    m_provenance = wrapped(QString(), Font::withTabularDigits(Font::system(11)), Foreground::Tertiary, nullptr);
    m_provenanceCard = onCard(m_provenance, this);
    column->addWidget(m_provenanceCard);
    m_message = wrapped(QString(), Font::system(12), Foreground::Secondary, nullptr);
    m_message->setObjectName(QStringLiteral("briefMessage"));
    m_messageCard = onCard(m_message, this);
    column->addWidget(m_messageCard);

    for (auto signal : {&AppModel::workspaceIdChanged, &AppModel::learningReportChanged})
        connect(&m_store, signal, this, &BriefCard::reloadIfKeyChanged);
    // Sets which of the three cards is visible at first: with no brief yet, only the message.
    refresh();
}

void BriefCard::setStage(const QString &stage)
{
    if (stage == m_stage)
        return;
    // Stored before the button is checked: checking it fires toggled, which calls this method
    // again, and the comparison above ends that second call.
    m_stage = stage;
    (stage == u"finder" ? m_finder : m_director)->setChecked(true);
    reloadIfKeyChanged();
}

QAbstractButton *BriefCard::stageButton(const QString &stage) const
{
    return stage == u"finder" ? m_finder : m_director;
}

QString BriefCard::key() const
{
    // Joins stage, client and number of findings, as in "director/ws1/12"; without a client or a
    // report it reads "director//0". The number stands for the report's content, so the brief is
    // loaded again when the count changes.
    const std::optional<LearningReport> &report = m_store.learningReport();
    return m_stage + u'/' + m_store.workspaceId().value_or(QString()) + u'/' +
           QString::number(report ? report->findings.size() : 0);
}

void BriefCard::reloadIfKeyChanged()
{
    // A hidden card fetches nothing. The change is not lost, because showEvent makes this same
    // check once the card is on screen.
    if (!isVisible() || key() == m_loadedKey)
        return;
    // The task is not awaited: load() runs up to its first suspension here and finishes later from
    // the event loop.
    load();
}

QCoro::Task<> BriefCard::load()
{
    // A newer load supersedes this one: its answer is dropped (QCoro cannot cancel the request itself).
    const quint64 generation = ++m_generation;
    // The card may be destroyed while the request is under way. After the await, members are
    // therefore reached through this guarded pointer and not through `this`.
    const QPointer<BriefCard> self(this);
    AppModel *store = &m_store;
    // A copy kept in the coroutine's frame, so the request does not depend on m_stage, which may
    // change during the wait.
    const QString stage = m_stage;
    // Recorded before the wait, so a signal that arrives meanwhile with the same key does not
    // start a second load.
    m_loadedKey = key();
    m_brief.reset(); // the old key's answer is not this one's
    m_loading = true;
    // Shows "Reading…" at once, in place of the text of the previous key.
    refresh();
    std::optional<DecisionBrief> answer;
    try {
        answer = co_await store->brief(stage);
    } catch (...) {
        // A failed request is treated as no answer and shows the "Nothing yet" message. The key
        // stays recorded, so the next attempt comes when the key changes or the card is shown
        // again.
        answer.reset();
    }
    // The pointer is tested before it is used. If load 1 is still waiting when load 2 starts, the
    // counter stands at 2, so the answer to 1 is dropped and m_loading is left for load 2 to
    // clear.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_brief = std::move(answer);
    self->m_loading = false;
    self->refresh();
}

void BriefCard::refresh()
{
    // A brief with an empty text counts as no brief, so no blank card appears and the provenance
    // is hidden with it.
    const bool hasText = m_brief && !m_brief->text.isEmpty();
    m_textCard->setVisible(hasText);
    m_provenanceCard->setVisible(hasText);
    m_messageCard->setVisible(!hasText);
    if (hasText) {
        m_text->setText(m_brief->text);
        m_provenance->setText(LearningTexts::provenance(*m_brief));
    } else {
        m_message->setText(m_loading ? QStringLiteral("Reading\u2026")
                                     : QStringLiteral("Nothing yet. Until there are supported findings, tavo works "
                                                      "from the brand kit and strategy alone."));
    }
}

QString BriefCard::shownText() const
{
    // Picks the label by which card is hidden, so it gives the brief or the message, matching the
    // choice made in refresh().
    return m_textCard->isHidden() ? m_message->text() : m_text->text();
}

QString BriefCard::provenanceText() const
{
    return m_provenanceCard->isHidden() ? QString() : m_provenance->text();
}

void BriefCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reloadIfKeyChanged();
}

void BriefCard::hideEvent(QHideEvent *event)
{
    // Leaving the screen drops the load under way; coming back loads again.
    ++m_generation;
    // The dropped coroutine returns without touching this flag, so it has to be cleared here.
    m_loading = false;
    // An empty key equals no real one, which is what makes the next showEvent load again even if
    // nothing has changed.
    m_loadedKey.reset();
    QWidget::hideEvent(event);
}

// ---- the place

LearningsPlace::LearningsPlace(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("learningsPlace"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    m_column = scroll;
    scroll->setObjectName(QStringLiteral("learningsColumn"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling, whatever is wider than the column would be out of reach, so the
    // contents have to wrap or stack to fit.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Kept visible even when everything fits, so the text does not wrap anew when the contents
    // grow past the height; resizeEvent counts the bar's width on the same terms.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumWidth(380);
    scroll->setMaximumWidth(kColumnWidest);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    // At the column's narrowest the button goes under the counts line rather than cut the title or itself.
    auto *header = new WrapRow;
    header->setSpacings(16, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QFont heading = Font::system(18, QFont::Black);
    heading.setStretch(QFont::Expanded);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    auto *title = new ThemedLabel(QStringLiteral("WHAT tavo KNOWS"), heading, Foreground::Primary, content);
    title->setMinimumWidth(title->sizeHint().width()); // the column is never narrower than its title
    titles->addWidget(title);
    m_counts = wrapped(QString(), Font::system(13), Foreground::Secondary, content);
    m_counts->setObjectName(QStringLiteral("countsLine"));
    titles->addWidget(m_counts);
    header->addLayout(titles);
    m_learnNow = quietButton(new QPushButton(Icons::icon(QStringLiteral("arrow.clockwise")),
                                             QStringLiteral("Learn Now"), content));
    m_learnNow->setAutoDefault(false);
    m_learnNow->setToolTip(QStringLiteral("Read the newest results and update what tavo knows. Free: no model call."));
    setControlSize(m_learnNow, ControlSize::Large);
    connect(m_learnNow, &QPushButton::clicked, this, [this] { m_store.learnNow(); });
    header->addWidget(m_learnNow);
    column->addLayout(header);

    m_brief = new BriefCard(m_store, content);
    column->addWidget(m_brief);
    m_findings = new FindingsColumn(m_store, content);
    column->addWidget(m_findings);
    m_experiments = new ExperimentsSection(m_store, content);
    column->addWidget(m_experiments);
    // Takes up the height left over, so the sections stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    row->addWidget(scroll, 0);

    row->addWidget(new VerticalDivider(this));
    m_vault = new VaultBrowser(m_store, this);
    row->addWidget(m_vault, 1);

    // The client's name is part of the counts line, so workspace changes refresh it as well as
    // changes to the findings.
    for (auto signal : {&AppModel::learningReportChanged, &AppModel::allFindingsChanged,
                        &AppModel::workspaceIdChanged, &AppModel::workspacesChanged})
        connect(&m_store, signal, this, &LearningsPlace::refreshCounts);
    // A change of client loads at once only while the place is shown; otherwise the next showEvent
    // does the loading.
    connect(&m_store, &AppModel::workspaceIdChanged, this, [this] {
        if (m_shown)
            m_store.loadLearnings();
    });
    refreshCounts();
}

QString LearningsPlace::countsText() const
{
    return m_counts->text();
}

void LearningsPlace::refreshCounts()
{
    const std::optional<Workspace> client = m_store.workspace();
    // Without a current client the line falls back to "Nothing learned for this client yet".
    m_counts->setText(LearningTexts::countsLine(m_store.shownFindings(),
                                                client ? client->name : QStringLiteral("this client")));
}

void LearningsPlace::resizeEvent(QResizeEvent *event)
{
    // The column gives way first: past what its headings need on one line it grows only with the room the
    // notes beside it do not ask for, so a note is never read in a sliver while findings take their widest.
    const int spare = event->size().width() - 1 - m_vault->wantedWidth();
    // The least width at which the column's contents fit, plus the scroll bar that stands beside
    // them.
    const int needed = m_column->widget()->minimumSizeHint().width() +
                       m_column->verticalScrollBar()->sizeHint().width();
    // The inner clamp keeps the lower bound between the column's minimum and its maximum, as
    // std::clamp needs. If the contents need 444 and the notes want 700, a width of 1200 leaves
    // 499 and the column may take 499; a width of 1000 leaves 299, so it keeps 444; a width of
    // 1500 leaves 799, cut to 600.
    m_column->setMaximumWidth(
        std::clamp(spare, std::clamp(needed, m_column->minimumWidth(), kColumnWidest), kColumnWidest));
    QWidget::resizeEvent(event);
}

void LearningsPlace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored after being minimized sends another show event; the flag is still set
    // then, so the data is not loaded a second time.
    if (!m_shown) {
        m_shown = true;
        m_store.loadLearnings();
    }
}

void LearningsPlace::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, for example on minimizing, and keeps the
    // flag. A hide by the application clears it, so coming back to the place loads again.
    if (!event->spontaneous())
        m_shown = false;
    QWidget::hideEvent(event);
}

} // namespace tavo
