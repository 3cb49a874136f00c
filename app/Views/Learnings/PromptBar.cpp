/*
 * Lets the user type an instruction, hands it to the store, and shows the run that comes of it.
 * The store holds the state: each edit in the field is written to its prompt, each button calls
 * one of its methods, and its signals lead back to the bar's refresh methods, which set the
 * trailing controls, the plan card and the history from what the store then says. The card and the
 * history rows are not updated in place but thrown away and built anew. Old widgets are deleted
 * later rather than at once, because a rebuild can start inside the click of one of their own
 * buttons.
 */
#include "PromptBar.h"

#include "AppModel.h"
#include "Common/UserText.h"
#include "LearningTexts.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/KeyCap.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Settings/LeadingFlow.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

// The field grows up to this many lines; longer text scrolls inside it.
constexpr int kMaxLines = 4;
constexpr int kShownRuns = 6;

// The text is set although only the icon shows: PlanCard::button and buttonTexts identify buttons
// by their text, "Dismiss" among them.
QToolButton *dismissButton(QWidget *parent, const QString &label)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(QStringLiteral("xmark"), Foreground::Secondary));
    button->setIconSize(QSize(10, 10));
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

// Hands back the button it was given, so calls can be nested around a new button. Auto-default is
// switched off so that, inside the dialog, Return goes only to a button made the default on
// purpose.
QPushButton *smallButton(QPushButton *button)
{
    button->setAutoDefault(false);
    setControlSize(button, ControlSize::Small);
    return button;
}

// The one-word state of a run, with a spinner while it runs.
QWidget *statusWord(const AgentRun &run, ThemedLabel **label, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (run.status == u"running")
        row->addWidget(new Spinner(10, holder), 0, Qt::AlignVCenter);
    // Statuses other than done and failed, a running or proposed one included, keep this neutral
    // colour.
    Foreground color = Foreground::Secondary;
    if (run.status == u"done")
        color = Foreground(Palette::go);
    else if (run.status == u"failed")
        color = Foreground(Palette::stop);
    auto *word =
        new ThemedLabel(LearningTexts::statusWord(run), Font::system(11, QFont::Medium), color, holder);
    word->setObjectName(QStringLiteral("statusWord"));
    row->addWidget(word, 0, Qt::AlignVCenter);
    // The word belongs to the holder, so a caller that keeps this pointer must drop it when the
    // holder goes. The plan card keeps it for statusText; history rows pass null.
    if (label)
        *label = word;
    return holder;
}

// The round marker in front of a step.
class StepGlyph : public QWidget {
public:
    // The glyph keeps its own copy of the step and does not follow later changes; a changed run
    // gets new glyphs when the card is rebuilt.
    StepGlyph(const AgentStep &step, int index, bool running, QWidget *parent)
        : QWidget(parent), m_step(step), m_index(index), m_running(running)
    {
        setFixedSize(18, 18);
        Accessibility::setValue(this, QStringLiteral("Step %1, %2").arg(index).arg(step.status));
        // While the run is going, each step without an end state gets a spinner, not just the one
        // being worked on. The spinner is in no layout, so it is centred by hand: one 10 wide
        // would stand at (18 - 10) / 2 = 4.
        if (waiting() && running) {
            auto *spinner = new Spinner(10, this);
            spinner->move((18 - spinner->sizeHint().width()) / 2, (18 - spinner->sizeHint().height()) / 2);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString &status = m_step.status;
        QColor fill = Palette::fillStrong.resolved(this);
        if (status == u"done")
            fill = Palette::mark.resolved(this);
        else if (status == u"failed")
            fill = Palette::stop.resolved(this);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        // The mark is inset by 4.5 on each side of the 18-pixel disc, which leaves a 9-pixel
        // square in its centre.
        const QRectF mark(4.5, 4.5, 9, 9);
        if (status == u"done")
            Icons::paint(p, mark, u"checkmark", Qt::black, QFont::Bold);
        else if (status == u"failed")
            Icons::paint(p, mark, u"xmark", Qt::white, QFont::Bold);
        else if (status == u"skipped")
            Icons::paint(p, mark, u"minus", Foreground(Foreground::Secondary).resolved(this), QFont::Bold);
        else if (!m_running) {
            // A waiting step shows its number only when the run is not going; otherwise the
            // spinner child occupies this place.
            p.setFont(Font::withTabularDigits(Font::system(10, QFont::DemiBold)));
            // The pen was switched off for the disc, and text is drawn with the pen, so it has to
            // be set again.
            p.setPen(Foreground(Foreground::Secondary).resolved(this));
            p.drawText(rect(), Qt::AlignCenter, QString::number(m_index));
        }
    }

private:
    // Tested by exclusion: a status other than these three, even an unfamiliar one, counts as
    // waiting.
    bool waiting() const
    {
        return m_step.status != u"done" && m_step.status != u"failed" && m_step.status != u"skipped";
    }
    AgentStep m_step;
    int m_index;
    bool m_running;
};

// An answer the agent offers: a capsule in the accent.
class AnswerButton : public QPushButton {
public:
    AnswerButton(const QString &answer, QWidget *parent) : QPushButton(UserText::forControl(answer), parent)
    {
        setFont(Font::system(12, QFont::Medium));
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Measured with the same mnemonic flag as the drawing, so a doubled "&" counts as the
        // single one that is seen. The extra 24 and 8 leave 12 pixels at each side and 4 above and
        // below.
        const QFontMetrics metrics(font());
        return {metrics.size(Qt::TextShowMnemonic, text()).width() + 24, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset puts the centre of the 1-pixel border on pixel centres, which
        // keeps it crisp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Palette::mark.resolved(this);
        fill.setAlphaF(isDown() ? 0.24f : 0.14f);
        QColor edge = Palette::mark.resolved(this);
        edge.setAlphaF(0.4f);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        // A corner radius of half the height turns the rectangle into a capsule at any size.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Foreground(Foreground::Primary).resolved(this));
        // The text holds the answer with its "&" doubled (no shortcut key): drawn as the answer reads.
        p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

} // namespace

// ---- the field

PromptField::PromptField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("promptField"));
    setPlaceholderText(QStringLiteral("Tell tavo what you want, or paste a link"));
    setAccessibleName(QStringLiteral("Ask tavo"));
    setFont(Font::system(14));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control instead of typing a tab character.
    setTabChangesFocus(true);
    // With a fixed vertical policy the layout gives the field exactly the height from sizeHint, so
    // growth depends on that hint alone.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The field paints no background of its own, so the rounded fill of the row behind it shows
    // through.
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    document()->setDocumentMargin(2);
    // Typing or rewrapping can change the number of lines. The layout asks for sizeHint again only
    // after updateGeometry; without this the field would keep its old height.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

int PromptField::shownLines() const
{
    // The plain layout measures in lines, wrapped ones included.
    const int lines = int(document()->documentLayout()->documentSize().height());
    // Examples: a size of 0 gives 1 line, 3 gives 3, and 9 gives 4.
    return qBound(1, lines, kMaxLines);
}

QSize PromptField::sizeHint() const
{
    // The plain editor counts its lines as all shown only while they fit in the viewport less one margin
    // and one pixel, the first block carrying a margin above and below: a height short of that makes it
    // scroll, and show a scroll bar, even for a single line.
    const int margin = qCeil(document()->documentMargin());
    // For two lines with a line spacing of 17, a margin of 2 and no frame this is 2 * 17 + 3 * 2 +
    // 1 = 41.
    const int height = shownLines() * fontMetrics().lineSpacing() + 3 * margin + 1 + 2 * frameWidth();
    return {200, height};
}

void PromptField::keyPressEvent(QKeyEvent *event)
{
    // Only Shift is excluded: Shift+Return falls through to the editor and breaks the line, while
    // Return with Ctrl still submits.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                             !(event->modifiers() & Qt::ShiftModifier);
    if (plainReturn) {
        // The key must stop here: passed up to the sheet, it would press the default button and
        // run the plan instead of sending the text.
        event->accept();
        // The field neither sends nor clears anything itself; the bar answers this signal by
        // calling submitPrompt.
        Q_EMIT submitted();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the sheet's Done sees Esc only when the field is not focused
        if (!toPlainText().isEmpty())
            clear();
        else
            clearFocus();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PromptField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    // The bar uses this signal to thicken the row's border and to hide the key cap.
    Q_EMIT focusChanged(true);
}

void PromptField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- the plan card

PlanCard::PlanCard(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("planCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(0);
    // The Run button is enabled or not by asking(), which is no part of the run, so setRun would
    // not notice that change.
    connect(&m_store, &AppModel::askingChanged, this, &PlanCard::rebuild);
}

void PlanCard::setRun(const AgentRun &run)
{
    // Several store signals lead here with an unchanged run; leaving early keeps the present
    // buttons, with their focus and pressed state. The check of m_content lets the very first run
    // be built even if it equals the empty m_run.
    if (run == m_run && m_content)
        return;
    m_run = run;
    rebuild();
}

// Builds one of two forms: a question with its answers, which returns early, or the instruction,
// steps and footer. The old content goes through deleteLater because a click on one of its buttons
// can change the store and lead back here before the click handler has returned.
void PlanCard::rebuild()
{
    // The card's content is small and made from the run alone; it is made again when the run changes.
    if (m_content)
        m_content->deleteLater();
    m_content = new QWidget(this);
    // Both labels lived in the old content. In the question form they stay null, and statusText
    // and footerText then return empty strings.
    m_status = nullptr;
    m_footer = nullptr;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const AgentRun run = m_run;

    if (const auto asked = AppModel::question(run)) {
        auto *top = new QHBoxLayout;
        auto *question =
            new ThemedLabel(asked->text, Font::system(13.5, QFont::DemiBold), Foreground::Primary, m_content);
        question->setWordWrap(true);
        question->setObjectName(QStringLiteral("question"));
        top->addWidget(question, 1);
        top->addSpacing(8);
        auto *dismiss = dismissButton(m_content, QStringLiteral("Dismiss"));
        // Clears the run in the store; the bar hides the card once the store reports no current
        // run.
        connect(dismiss, &QToolButton::clicked, this, [this] { m_store.setAgentRun(std::nullopt); });
        top->addWidget(dismiss, 0, Qt::AlignTop);
        column->addLayout(top);
        if (asked->choices.isEmpty()) {
            column->addWidget(
                new ThemedLabel(QStringLiteral("Add the answer to your instruction and ask again."),
                                Font::system(12), Foreground::Tertiary, m_content));
        } else {
            auto *answers = new LeadingFlow(6);
            for (const QString &answer : asked->choices) {
                auto *button = new AnswerButton(answer, m_content);
                // The prompt and the answer are captured by value, so the handler does not depend
                // on m_run, which may change between its calls. The new prompt goes in first, then
                // the question is cleared, then the whole is submitted: "Cut the intro" answered
                // with "10 s" is sent as "Cut the intro — 10 s".
                connect(button, &QPushButton::clicked, this, [this, prompt = run.prompt, answer] {
                    m_store.setPrompt(prompt + QStringLiteral(" \u2014 ") + answer);
                    m_store.setAgentRun(std::nullopt);
                    m_store.submitPrompt();
                });
                answers->addWidget(button);
            }
            column->addLayout(answers);
        }
        m_column->addWidget(m_content);
        return;
    }

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *instruction = new ClampedLabel(QStringLiteral("\u201C%1\u201D").arg(run.prompt), Font::system(12),
                                         Foreground::Secondary, 2, m_content);
    instruction->setObjectName(QStringLiteral("instruction"));
    header->addWidget(instruction, 1);
    header->addSpacing(8);
    header->addWidget(statusWord(run, &m_status, m_content), 0, Qt::AlignTop);
    column->addLayout(header);

    if (!run.plan.steps.isEmpty()) {
        auto *steps = new QVBoxLayout;
        steps->setSpacing(6);
        const bool running = run.status == u"running";
        // The steps are counted from 0 here but numbered from 1 on the card.
        for (int i = 0; i < run.plan.steps.size(); ++i) {
            const AgentStep &step = run.plan.steps.at(i);
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(new StepGlyph(step, i + 1, running, m_content), 0, Qt::AlignVCenter);
            row->addWidget(
                new ThemedLabel(step.label, Font::system(13),
                                step.status == u"skipped" ? Foreground::Tertiary : Foreground::Primary,
                                m_content),
                1);
            row->addSpacing(8);
            // Tabular digits have equal widths, so amounts in neighbouring rows line up.
            auto *cost = new ThemedLabel(
                step.free ? QStringLiteral("free") : Format::usd(step.costUsd),
                Font::withTabularDigits(Font::system(11, step.free ? QFont::Normal : QFont::Medium)),
                step.free ? Foreground::Tertiary : Foreground::Primary, m_content);
            row->addWidget(cost, 0, Qt::AlignVCenter);
            steps->addLayout(row);
        }
        column->addLayout(steps);
    }

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    const bool failed = run.status == u"failed";
    QString text;
    // A run that has steps and has not failed shows no text, since the steps speak for it. Without
    // steps the summary is shown. On failure the error replaces the summary: with both present the
    // error shows, with only a summary the summary shows in the stop colour.
    if (!run.plan.summary.isEmpty() && (run.plan.steps.isEmpty() || failed))
        text = failed && run.error ? *run.error : run.plan.summary;
    else if (failed && run.error)
        text = *run.error;
    if (!text.isEmpty()) {
        m_footer = new ThemedLabel(text, Font::system(12),
                                   failed ? Foreground(Palette::stop) : Foreground::Secondary, m_content);
        m_footer->setWordWrap(true);
        footer->addWidget(m_footer, 1);
    } else {
        // The stretch takes the place of the text and keeps the buttons at the right edge.
        footer->addStretch(1);
    }
    footer->addSpacing(8);
    if (run.status == u"proposed") {
        auto *notNow = smallButton(quietButton(new QPushButton(QStringLiteral("Not now"), m_content)));
        connect(notNow, &QPushButton::clicked, this, [this] { m_store.cancelCurrentPlan(); });
        footer->addWidget(notNow);
        // A proposal without steps has nothing to run, so it offers only "Not now".
        if (!run.plan.steps.isEmpty()) {
            auto *go = smallButton(prominentButton(new QPushButton(LearningTexts::runTitle(run), m_content)));
            // NotesSheet::keyPressEvent finds the button by this flag.
            go->setDefault(true); // Return runs it
            // The state is read once, at build time; the rebuild on askingChanged brings it up to
            // date.
            go->setEnabled(!m_store.asking());
            connect(go, &QPushButton::clicked, this, [this] { m_store.runCurrentPlan(); });
            footer->addWidget(go);
        }
    } else if (run.status == u"running") {
        auto *cancel = smallButton(quietButton(new QPushButton(QStringLiteral("Cancel"), m_content)));
        connect(cancel, &QPushButton::clicked, this, [this] { m_store.cancelCurrentPlan(); });
        footer->addWidget(cancel);
    } else {
        // Reached by every status other than proposed and running. Undo needs both a done run and
        // its undoable flag; Dismiss is there in any case.
        if (run.status == u"done" && run.undoable) {
            auto *undo = smallButton(quietButton(new QPushButton(QStringLiteral("Undo"), m_content)));
            // The handler carries its own copy of the run, so it undoes the one this button was
            // made for.
            connect(undo, &QPushButton::clicked, this, [this, run] { m_store.undo(run); });
            footer->addWidget(undo);
        }
        auto *dismiss = dismissButton(m_content, QStringLiteral("Dismiss"));
        connect(dismiss, &QToolButton::clicked, this, [this] { m_store.setAgentRun(std::nullopt); });
        footer->addWidget(dismiss);
    }
    column->addLayout(footer);
    m_column->addWidget(m_content);
}

QStringList PlanCard::buttonTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    // Searching m_content rather than the card leaves out replaced content that still waits for
    // its deletion.
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>())
        texts << button->text();
    return texts;
}

// Returns the first button with exactly this text, or null. Answers are stored with "&" doubled,
// so the answer "R&D" is found as "R&&D".
QAbstractButton *PlanCard::button(const QString &text) const
{
    if (!m_content)
        return nullptr;
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QString PlanCard::statusText() const
{
    return m_status ? m_status->text() : QString();
}

QString PlanCard::footerText() const
{
    return m_footer ? m_footer->text() : QString();
}

void PlanCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, Palette::card, this);
}

// ---- the bar

namespace {

// The field's row: a filled rounded rectangle whose border shows the field's focus.
class FieldRow : public QWidget {
public:
    using QWidget::QWidget;
    void setFocused(bool focused)
    {
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal width = m_focused ? 1.5 : 1;
        // The inset is half the border's width, 0.75 when focused and 0.5 otherwise, so the
        // thicker border is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setBrush(Palette::fill.resolved(this));
        p.setPen(QPen((m_focused ? Palette::mark : Palette::hairline).resolved(this), width));
        p.drawRoundedRect(r, 10, 10);
    }

private:
    bool m_focused = false;
};

} // namespace

PromptBar::PromptBar(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("promptBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(10);

    auto *row = new FieldRow(this);
    m_row = row;
    row->setMinimumHeight(44);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 8, 6);
    line->setSpacing(10);
    m_symbol = new SymbolView(QStringLiteral("sparkle"), 14, Foreground(Palette::markText), row);
    m_symbol->setWeight(QFont::DemiBold);
    m_symbol->setFixedWidth(18);
    line->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_field = new PromptField(row);
    line->addWidget(m_field, 1, Qt::AlignVCenter);
    m_spinner = new Spinner(14, row);
    line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_add = smallButton(
        new QPushButton(Icons::icon(QStringLiteral("return")), QStringLiteral("Add this video"), row));
    m_add->setFont(Font::system(12, QFont::DemiBold));
    // QWidget::setStyle does not take ownership, so the style has to outlive the button.
    m_add->setStyle(BrandButtonStyle::instance());
    line->addWidget(m_add, 0, Qt::AlignVCenter);
    m_send = smallButton(quietButton(new QPushButton(Icons::icon(QStringLiteral("return")), QString(), row)));
    m_send->setToolTip(QStringLiteral("Ask (Return)"));
    m_send->setAccessibleName(QStringLiteral("Ask"));
    line->addWidget(m_send, 0, Qt::AlignVCenter);
    m_historyButton = new QPushButton(row);
    m_historyButton->setFlat(true);
    m_historyButton->setAutoDefault(false);
    m_historyButton->setToolTip(QStringLiteral("Recent instructions"));
    m_historyButton->setAccessibleName(QStringLiteral("Recent instructions"));
    line->addWidget(m_historyButton, 0, Qt::AlignVCenter);
    m_keyCap = new KeyCap(QStringLiteral("Ctrl+K"), row);
    line->addWidget(m_keyCap, 0, Qt::AlignVCenter);
    column->addWidget(row);

    m_card = new PlanCard(m_store, this);
    column->addWidget(m_card);

    m_history = new Surface(12, Palette::card, this);
    m_history->setObjectName(QStringLiteral("runHistory"));
    auto *history = new QVBoxLayout(m_history);
    history->setContentsMargins(16, 12, 16, 12);
    history->setSpacing(4);
    auto *historyHead = new QHBoxLayout;
    historyHead->addWidget(new Eyebrow(QStringLiteral("Recent"), std::nullopt, m_history), 1);
    auto *close = dismissButton(m_history, QStringLiteral("Close history"));
    // The field is refreshed too, because the history button's icon is tinted while the history is
    // open.
    connect(close, &QToolButton::clicked, this, [this] {
        m_showHistory = false;
        refreshHistory();
        refreshField();
    });
    historyHead->addWidget(close);
    history->addLayout(historyHead);
    history->addSpacing(4);
    // The rows have a layout of their own, so refreshHistory can empty it without touching the
    // heading and its close button.
    m_historyRows = new QVBoxLayout;
    m_historyRows->setSpacing(4);
    history->addLayout(m_historyRows);
    column->addWidget(m_history);

    // No text is passed along: the store already has it from the textChanged handler below.
    connect(m_field, &PromptField::submitted, this, [this] { m_store.submitPrompt(); });
    connect(m_field, &PromptField::focusChanged, this, [this, row](bool focused) {
        row->setFocused(focused);
        refreshField();
    });
    // This and the promptChanged handler form a loop between field and store; the comparison in
    // each of them ends it once both hold the same text.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_field->toPlainText() != m_store.prompt())
            m_store.setPrompt(m_field->toPlainText());
    });
    connect(m_add, &QPushButton::clicked, this, [this] { m_store.submitPrompt(); });
    connect(m_send, &QPushButton::clicked, this, [this] { m_store.submitPrompt(); });
    connect(m_historyButton, &QPushButton::clicked, this, [this] {
        m_showHistory = !m_showHistory;
        refreshHistory();
        refreshField();
    });
    connect(&m_store, &AppModel::promptChanged, this, [this] {
        // While the user types, the texts are already equal and the field is left alone. Setting
        // the text each time would throw the cursor to the end and drop the undo history at every
        // key.
        if (m_field->toPlainText() != m_store.prompt()) {
            m_field->setPlainText(m_store.prompt());
            // setPlainText leaves the cursor at the start; text put in from outside should be
            // ready to be continued.
            m_field->moveCursor(QTextCursor::End);
        }
        refreshField();
    });
    connect(&m_store, &AppModel::askingChanged, this, &PromptBar::refreshField);
    connect(&m_store, &AppModel::tavoFocusPrompt, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
    // Either signal can affect all three parts: the card, the rows, and the history button, which
    // shows only when there are recent runs.
    for (auto signal : {&AppModel::agentRunChanged, &AppModel::agentRunsChanged}) {
        connect(&m_store, signal, this, &PromptBar::refreshCard);
        connect(&m_store, signal, this, &PromptBar::refreshHistory);
        connect(&m_store, signal, this, &PromptBar::refreshField);
    }
    connect(&m_store, &AppModel::workspaceIdChanged, this, &PromptBar::refreshHistory);
    // The handlers are already connected, but the field now equals the store's prompt, so nothing
    // is written back. The three refreshes then set the first state, as no signal has done so yet.
    m_field->setPlainText(m_store.prompt());
    refreshField();
    refreshCard();
    refreshHistory();
}

// Child widgets are deleted in QWidget's destructor, after this body has run, while QObject would
// cut the connections only later still. A focusChanged sent in between would call a lambda that
// uses members already gone.
PromptBar::~PromptBar()
{
    // The field goes with the bar's base and may lose the focus then: the bar is no longer there to follow.
    disconnect(m_field, nullptr, this, nullptr);
}

// Asks isHidden, not isVisible, because isVisible is false for every control as long as the bar
// itself is not on screen.
QString PromptBar::trailing() const
{
    if (!m_spinner->isHidden())
        return QStringLiteral("spinner");
    if (!m_add->isHidden())
        return QStringLiteral("add");
    if (!m_send->isHidden())
        return QStringLiteral("send");
    return QStringLiteral("idle");
}

QString PromptBar::symbol() const
{
    return m_symbol->symbol();
}

bool PromptBar::showsKeyCap() const
{
    return !m_keyCap->isHidden();
}

QAbstractButton *PromptBar::historyButton() const
{
    return m_historyButton;
}

// Shows at most one of spinner, add and send. Asking wins over everything; then a video link gives
// "Add this video", other text gives the ask button, and an empty prompt counts as idle, which
// leaves room for the history button and the key cap.
void PromptBar::refreshField()
{
    const QString &text = m_store.prompt();
    const bool link = AppModel::looksLikeVideo(text);
    m_symbol->setSymbol(link ? QStringLiteral("link") : QStringLiteral("sparkle"));
    const bool asking = m_store.asking();
    m_spinner->setVisible(asking);
    m_add->setVisible(!asking && link);
    m_send->setVisible(!asking && !link && !text.isEmpty());
    const bool idle = !asking && !link && text.isEmpty();
    m_historyButton->setVisible(idle && !m_store.recentRuns().isEmpty());
    m_historyButton->setIcon(Icons::icon(QStringLiteral("clock.arrow.circlepath"),
                                         m_showHistory ? Foreground(Palette::mark) : Foreground::Secondary));
    // With the focus already in the field, the shortcut shown on the cap would have nothing left
    // to do.
    m_keyCap->setVisible(idle && !m_field->hasFocus());
}

void PromptBar::refreshCard()
{
    const std::optional<AgentRun> run = m_store.currentRun();
    // The card is filled before it is shown. Without a run it is only hidden and keeps its last
    // content.
    if (run)
        m_card->setRun(*run);
    m_card->setVisible(bool(run));
}

void PromptBar::refreshHistory()
{
    m_history->setVisible(m_showHistory);
    // takeAt returns null once the layout is empty, which ends the loop. It hands over the layout
    // item, which is deleted here; the row widget is a separate object and is deleted later, since
    // the click on its own button may have led here.
    while (QLayoutItem *item = m_historyRows->takeAt(0)) {
        if (QWidget *row = item->widget())
            row->deleteLater();
        delete item;
    }
    // A closed history keeps no rows; opening it builds them from the current runs.
    if (!m_showHistory)
        return;
    // A list shorter than the limit is taken whole.
    const QList<AgentRun> runs = m_store.recentRuns().mid(0, kShownRuns);
    for (const AgentRun &run : runs) {
        auto *row = new QWidget(m_history);
        row->setObjectName(run.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(10);
        auto *prompt = new ThemedLabel(run.prompt, Font::system(13), Foreground::Primary, row);
        // With the width hint ignored, a long prompt cannot force the row, and with it the sheet,
        // to grow wider.
        prompt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(prompt, 1);
        line->addSpacing(8);
        auto *when = new ThemedLabel(QString(), Font::system(11), Foreground::Tertiary, row);
        RelativeClock::keep(when, [at = run.createdAt] { return Format::relative(at); });
        line->addWidget(when);
        line->addWidget(statusWord(run, nullptr, row));
        // A run that failed, or that cannot be undone, offers "Again" instead.
        const bool undo = run.undoable && run.status == u"done";
        auto *action =
            quietButton(new QPushButton(undo ? QStringLiteral("Undo") : QStringLiteral("Again"), row));
        action->setAutoDefault(false);
        setControlSize(action, ControlSize::Mini);
        // The run is copied into the handler, because the list it comes from ends with this
        // method.
        connect(action, &QPushButton::clicked, this, [this, run, undo] {
            if (undo) {
                m_store.undo(run);
                return;
            }
            // "Again" only puts the old instruction back into the field and moves the focus there;
            // nothing is sent until the user submits it.
            m_store.setPrompt(run.prompt);
            // The bar listens to this store signal itself and focuses its field in answer.
            Q_EMIT m_store.tavoFocusPrompt();
        });
        line->addWidget(action);
        m_historyRows->addWidget(row);
    }
}

void PromptBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace tavo
