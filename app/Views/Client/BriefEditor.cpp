/*
 * Edits a client's brief in two ways, by hand and by a draft from a one-line prompt, and both end
 * in the shared `ClientCopy`. Typing goes straight into the copy's strategy, and the copy's
 * `changed` signal comes back through `refreshBrief`, which rewrites the field only when its text
 * differs from `m_shownBrief`. A draft runs as a coroutine from `draft` to `runDraft` and may
 * finish after the editor is gone, so it holds guarded pointers. `m_drafting` admits one draft at
 * a time and decides what the prompt row shows. The two lines at the bottom are worked out again
 * from the store's records.
 */
#include "BriefEditor.h"

#include "AppModel.h"
#include "ClientCopy.h"
#include "Common/LocaleFormat.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// The prompt row's tinted capsule: the accent at 8 % inside a 1-pixel edge of the accent at 30 %.
class PromptRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor mark = Palette::mark.resolved(this);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel edge on pixel centres: a row 200 wide gets a path
        // from 0.5 to 199.5, so the line stays sharp and is not cut off at the widget's border.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, Palette::withOpacity(mark, 0.08));
        painter.setPen(QPen(Palette::withOpacity(mark, 0.3), 1));
        painter.drawPath(shape);
    }
};

// A line with a leading symbol, in the detail font and the secondary colour, wrapping as it needs.
ThemedLabel *symbolLine(const QString &symbol, QWidget *parent, QVBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *icon = new SymbolView(symbol, 12, Foreground::Secondary, parent);
    // Held to the top so that the symbol stays beside the first line when the label wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, parent);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    into->addLayout(row);
    // The label starts empty; the caller keeps it and sets its text later.
    return label;
}

} // namespace

BriefPromptField::BriefPromptField(const QString &placeholder, QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(Font::bodyText());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // Set before the first height is worked out, since `heightFor` adds the margin twice.
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // It grows from one line to three with what is typed, then scrolls.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(sizeHint().height()); });
    // The signal above comes only when the layout's size changes, so the first height is set by
    // hand.
    setFixedHeight(heightFor(1));
}

// With the margin at 0 and a line spacing of 16, one line gives 20 and three give 52.
int BriefPromptField::heightFor(int lines) const
{
    return QFontMetrics(font()).lineSpacing() * lines + 2 * int(document()->documentMargin()) + 4;
}

QSize BriefPromptField::sizeHint() const
{
    // Wrapped lines count: the layout's line count of every block.
    int lines = 0;
    // A block not laid out yet reports no lines and is counted as one. A paragraph wrapped over
    // two rows followed by a short one makes three.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Five lines still give the height of three; the rest is reached by scrolling.
    return {QPlainTextEdit::sizeHint().width(), heightFor(std::clamp(lines, 1, 3))};
}

void BriefPromptField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift lets the key through to the base class as a new line; Return with another
    // modifier, such as Control, submits too. The early return keeps a line break out of the
    // prompt. A blank prompt is submitted as well, and `draft` turns it away.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QString BriefEditor::reads(const std::optional<Workspace> &storeClient, const QString &editedId)
{
    QString line = QStringLiteral(
        "Before it picks, tavo reads up on the show and the guest (for YouTube links), outlines the episode");
    // The ids are compared because the store's current client can be another than the one being
    // edited, and its references would say nothing about this one.
    if (storeClient && storeClient->id == editedId && storeClient->strategy.referencesRead &&
        storeClient->strategy.referencesRead->references > 0)
        line += QStringLiteral(", looks for the kind of moment in this client's references");
    return line + QStringLiteral(" and makes sure each clip lands its payoff.");
}

QString BriefEditor::learning(const QList<Publication> &publications, const QString &clientId,
                              const QDateTime &now)
{
    // The limit itself counts: at noon on the 10th, a clip published at noon on the 8th is
    // included and one from a minute later is not.
    const QDateTime settled = now.addSecs(-48 * 3600);
    qint64 count = 0;
    for (const Publication &p : publications) {
        if (p.workspaceId != clientId || p.status != u"published" || !p.views || !p.publishedAt)
            continue;
        // An unreadable date counts as published in the distant future: not yet settled.
        const std::optional<QDateTime> at = parseInternetDateTime(*p.publishedAt);
        if (at && *at <= settled)
            ++count;
    }
    // Five settled clips give the first sentence with "5 so far"; the sixth switches to the
    // second.
    if (count < kLearningThreshold)
        return QStringLiteral(
                   "Once %1 clips are published here, picks lean towards what got views (%2 so far).")
            .arg(kLearningThreshold)
            .arg(count);
    return QStringLiteral("Clip picks lean towards what got views in this client's %1 published clips.")
        .arg(count);
}

BriefEditor::BriefEditor(AppModel &store, ClientCopy &copy, QWidget *parent)
    : QWidget(parent), m_store(store), m_copy(copy)
{
    setObjectName(QStringLiteral("briefEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // A brief may be a paste of megabytes on one line: the field lays it out in pieces.
    m_brief = fieldSurface(new PiecedTextField(this));
    m_brief->setObjectName(QStringLiteral("brief"));
    m_brief->setPlaceholderText(
        QStringLiteral("Who the clips are for, what they should do, and what makes a good one."));
    m_brief->setFont(Font::bodyText());
    m_brief->setTabChangesFocus(true);
    // Between 90 and 170 high: it grows with the brief, then scrolls.
    const auto fitBrief = [this] {
        const int spacing = QFontMetrics(m_brief->font()).lineSpacing();
        // Lines are counted only until they fill the highest box: a brief of thousands of pieces stops there.
        int text = 24;
        for (QTextBlock block = m_brief->document()->begin(); block.isValid() && text < 170;
             block = block.next())
            text += spacing * std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        // With a line spacing of 17, three lines come to 75 and are raised to 90, five come to 109
        // and stay, and nine come to 177 and are cut to 170.
        m_brief->setFixedHeight(std::clamp(text, 90, 170));
    };
    connect(m_brief->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            fitBrief);
    // Gives the empty field its height before any layout signal arrives.
    fitBrief();
    column->addWidget(m_brief);
    // Only what is typed changes the copy; filling the field from the copy is done with signals blocked.
    connect(m_brief, &QPlainTextEdit::textChanged, this, [this] {
        // Remembered before the copy is edited: when the copy then reports its change,
        // `refreshBrief` finds the same text and leaves the field alone. In the other order it
        // would set the text again under the user's cursor.
        m_shownBrief = m_brief->text();
        m_copy.strategy().edit([&](Strategy &s) { s.brief = m_shownBrief; });
    });

    auto *row = new PromptRow(this);
    row->setMinimumHeight(30);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 6, 10, 6);
    rowLayout->setSpacing(8);
    rowLayout->addWidget(new SymbolView(QStringLiteral("wand.and.sparkles"), 12, Palette::markText, row), 0,
                         Qt::AlignVCenter);
    m_prompt =
        new BriefPromptField(QStringLiteral("Or describe the client in a sentence and tavo writes it"), row);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    rowLayout->addWidget(m_prompt, 1, Qt::AlignVCenter);
    m_spinner = new Spinner(14, row);
    rowLayout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_write = prominentButton(new QPushButton(QStringLiteral("Write It"), row));
    // Inside a dialog an auto-default button could be pressed by Return in some other field.
    m_write->setAutoDefault(false);
    setControlSize(m_write, ControlSize::Small);
    rowLayout->addWidget(m_write, 0, Qt::AlignVCenter);
    column->addWidget(row);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &BriefEditor::refreshPromptRow);
    // Return and the button share one slot, so the checks in `draft` cover both.
    connect(m_prompt, &BriefPromptField::submitted, this, &BriefEditor::draft);
    connect(m_write, &QPushButton::clicked, this, &BriefEditor::draft);

    m_error = new ThemedLabel(QString(), Font::detail(), Palette::stop, this);
    m_error->setObjectName(QStringLiteral("draftError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    m_reads = symbolLine(QStringLiteral("doc.text.magnifyingglass"), this, column);
    m_learning = symbolLine(QStringLiteral("chart.line.uptrend.xyaxis"), this, column);

    connect(&m_copy, &ClientCopy::changed, this, &BriefEditor::refreshBrief);
    // The braced list needs a single type, so a signal added here must have the same signature as
    // the others.
    for (auto signal :
         {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged, &AppModel::allPublicationsChanged})
        connect(&m_store, signal, this, &BriefEditor::refreshLines);
    // These come last because they touch the spinner, the button, the prompt and both lines, which
    // must all exist by then.
    refreshBrief();
    refreshPromptRow();
    refreshLines();
}

void BriefEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLines(); // the 48 hours move on while the page is away
}

void BriefEditor::refreshBrief()
{
    const QString &brief = m_copy.value().strategy.brief;
    if (m_shownBrief == brief)
        return;
    // Without this the new text would be written back to the copy as if typed. Only the field's
    // own signals are held back; the document layout still reports its size, so the height follows
    // the new brief.
    const QSignalBlocker quiet(m_brief);
    m_brief->setText(brief);
    m_shownBrief = brief;
}

void BriefEditor::refreshPromptRow()
{
    // Spinner and button are never shown together: the spinner during a draft, the button when
    // idle with a prompt, neither when idle with a blank one.
    m_spinner->setVisible(m_drafting);
    m_write->setVisible(!m_drafting && !m_prompt->toPlainText().trimmed().isEmpty());
}

void BriefEditor::refreshLines()
{
    // The id is the copy's, so both lines speak of the edited client even while the store is on
    // another.
    const QString id = m_copy.value().id;
    m_reads->setText(reads(m_store.workspace(), id));
    m_learning->setText(learning(m_store.allPublications(), id, QDateTime::currentDateTimeUtc()));
}

void BriefEditor::draft()
{
    const QString prompt = m_prompt->toPlainText().trimmed();
    if (prompt.isEmpty() || m_drafting)
        return;
    // Set before the coroutine starts, so a second Return or click during the wait ends at the
    // check above.
    m_drafting = true;
    m_error->clear();
    m_error->hide();
    refreshPromptRow();
    // The returned task is dropped, so `runDraft` has to report success and failure itself.
    runDraft(QPointer<BriefEditor>(this), QPointer<ClientCopy>(&m_copy), &m_store, prompt, m_copy.value());
}

// Static, with its arguments held by value, because it outlives the call to `draft`: a reference
// to the local prompt would dangle after the first suspension. Both guarded pointers turn null if
// their object is destroyed during the wait and must be tested again after it.
QCoro::Task<> BriefEditor::runDraft(QPointer<BriefEditor> self, QPointer<ClientCopy> copy, AppModel *store,
                                    QString prompt, Workspace client)
{
    try {
        const EngineResult<Strategy> result =
            co_await store->draftStrategy(std::move(prompt), std::move(client));
        // The copy takes the draft while the client editor lives, whether or not this pane still shows; the
        // prompt row's state is this editor's alone.
        if (result.ok() && copy)
            copy->strategy().set(result.value());
        if (!self)
            co_return;
        self->m_drafting = false;
        if (result.ok()) {
            // Only success empties the prompt; after a failure the sentence stays for another try.
            // The blocked `textChanged` is made up for by the `refreshPromptRow` call below.
            const QSignalBlocker quiet(self->m_prompt);
            self->m_prompt->clear();
        } else {
            self->m_error->setText(result.failure().description());
            self->m_error->show();
        }
        self->refreshPromptRow();
    } catch (...) {
        // An exception also has to free the row, or `m_drafting` would stay set and refuse every
        // later draft.
        if (self) {
            self->m_drafting = false;
            self->refreshPromptRow();
        }
    }
}

} // namespace tavo
