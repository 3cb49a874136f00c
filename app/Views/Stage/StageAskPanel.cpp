/*
 * Lets the user ask for a change to a clip in words and shows what became of earlier requests. The
 * StageAsk functions are pure rules that derive the state, the notice and the right to send from
 * the clip, the working flag and the typed text. Typing, a new clip and the store's editingChanged
 * all lead to refresh, which works everything out again from those inputs. A request leaves
 * through send to the store, and its progress comes back by the same route. The panel hands the
 * keyboard away before it disables the field and signals when the field can take it again.
 */
#include "StageAskPanel.h"

#include "AppModel.h"
#include "StageControls.h"
#include "StageStyle.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

// Divides a change's note in two: summary reads what stands before the marker, failureText what
// follows it. The match is case-sensitive and the first occurrence counts.
const QString kMarker = QStringLiteral("Couldn't do:");
constexpr int kFieldPadding = 12;

// The field's shape: a stronger fill and an accent border while the field has the focus.
class AskFieldFrame : public QWidget {
public:
    AskFieldFrame(StageAskField *field, QWidget *parent) : QWidget(parent), m_field(field)
    {
        auto *box = new QHBoxLayout(this);
        // The field's document has a margin of 4 of its own, so 8 here puts the text 12 points
        // from the frame's edge.
        box->setContentsMargins(kFieldPadding - 4, kFieldPadding - 4, kFieldPadding - 4, kFieldPadding - 4);
        box->addWidget(field);
        setMinimumHeight(40);
        // The focus belongs to the child field, so a change of it would not repaint this frame by
        // itself.
        connect(field, &StageAskField::focusChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_field->hasFocus();
        p.setPen(Qt::NoPen);
        p.setBrush((focused ? StageStyle::fillStrong : StageStyle::fill).resolved(this));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QColor border = focused ? Palette::mark.resolved(this) : StageStyle::hairline.resolved(this);
        if (focused)
            border.setAlphaF(border.alphaF() * 0.7f);
        const qreal width = focused ? 1.5 : 1;
        p.setPen(QPen(border, width));
        p.setBrush(Qt::NoBrush);
        // Half the pen's width keeps the stroke inside the widget: 0.75 with the focus, which
        // leaves a corner radius of 9.25, and 0.5 without it.
        const qreal in = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), 10 - in, 10 - in);
    }

private:
    StageAskField *m_field;
};

// The 40-point send button: the accent while a request can be sent, quiet otherwise.
class AskSendButton : public QAbstractButton {
public:
    explicit AskSendButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(40, 40);
        // A click leaves the focus in the field, so refresh still finds it there and can hand it
        // on when the request starts.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        const QString help =
            QStringLiteral("Work out this change and render the clip again. One small model call.");
        setToolTip(help);
        setAccessibleName(QStringLiteral("Send"));
        setAccessibleDescription(help);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush((isEnabled() ? Palette::mark : StageStyle::fill).resolved(this));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        const QColor glyph = (isEnabled() ? Palette::ink : StageStyle::faint).resolved(this);
        // An inset of 13 on each side of the 40-point button leaves a 14-point box for the arrow.
        Icons::paint(p, QRectF(rect()).adjusted(13, 13, -13, -13), u"arrow.up", glyph, QFont::Bold);
    }
};

ThemedLabel *textLabel(const QString &text, const QFont &font, ThemeColor colour, QWidget *parent)
{
    auto *label = new ThemedLabel(text, font, colour, parent);
    // Prompts and notes pass through here; plain text keeps a QLabel from reading markup in them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- rules

namespace StageAsk {

// The first match wins, so a request being worked out hides a render in progress, and both hide an
// earlier failure.
State state(bool working, const Clip &clip)
{
    if (working)
        return State::working;
    // A pending clip counts with or without a path, a rendering one just with a path; a clip
    // rendering without one goes on to the check of its last change.
    if (clip.status == u"pending" || (clip.path && clip.status == u"rendering"))
        return State::rendering;
    const QList<ClipChange> changes = clip.changes.value_or(QList<ClipChange>{});
    // The latest change alone decides, so an older failure disappears once another change follows
    // it. The test reads the note's marker, not the outcome.
    if (!changes.isEmpty() && failureText(changes.last().note))
        return State::failed;
    return State::idle;
}

std::optional<Notice> notice(bool working, const Clip &clip)
{
    switch (state(working, clip)) {
    case State::working:
        return Notice{QStringLiteral("Working out the change…"), QStringLiteral("wand.and.sparkles"),
                      Palette::mark};
    case State::rendering:
        return Notice{QStringLiteral("Rendering the change…"), QStringLiteral("timelapse"), Palette::mark};
    case State::failed:
        // Both dereferences hold because state returns failed only when the list has a last change
        // whose note yields a failure text.
        return Notice{QStringLiteral("Couldn't do: ") + *failureText(clip.changes->last().note),
                      QStringLiteral("exclamationmark.triangle"), Palette::stop};
    case State::idle:
        break;
    }
    return std::nullopt;
}

// For "Ended earlier. Couldn't do: new music" this gives "new music". A note without the marker,
// or with nothing but spaces after it, gives no value.
std::optional<QString> failureText(const QString &note)
{
    const qsizetype at = note.indexOf(kMarker);
    if (at < 0)
        return std::nullopt;
    const QString text = note.mid(at + kMarker.size()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// For "Ended earlier. Couldn't do: new music" this gives "Ended earlier."; a note that begins with
// the marker gives "Nothing changed.", and one without it comes back as it is.
QString summary(const QString &note)
{
    const qsizetype at = note.indexOf(kMarker);
    if (at < 0)
        return note;
    const QString before = note.left(at).trimmed();
    return before.isEmpty() ? QStringLiteral("Nothing changed.") : before;
}

bool canSend(bool working, const Clip &clip, const QString &ask)
{
    // Both statuses block sending only when the clip has a path, whereas state reports a pending
    // clip as rendering even without one.
    const bool reRendering = clip.path && (clip.status == u"pending" || clip.status == u"rendering");
    return !working && !reRendering && !ask.trimmed().isEmpty();
}

std::pair<QString, ThemeColor> outcomeSymbol(const QString &outcome)
{
    if (outcome == u"applied")
        return {QStringLiteral("checkmark.circle"), StageStyle::faint};
    if (outcome == u"failed")
        return {QStringLiteral("exclamationmark.triangle"), Palette::stop};
    // Any outcome other than the two above, an unknown one included, gets the neutral sign.
    return {QStringLiteral("minus.circle"), StageStyle::faint};
}

QStringList suggestions()
{
    // A chip puts its text into the field word for word, so each of these has to read as a
    // complete request.
    return {QStringLiteral("Punchier headline"), QStringLiteral("End 3 seconds earlier"),
            QStringLiteral("Shorter description")};
}

} // namespace StageAsk

// ---- StageAskField

StageAskField::StageAskField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("askField"));
    setPlaceholderText(QStringLiteral("Punchier headline, end 3 seconds earlier…"));
    setFont(StageType::body());
    setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next widget instead of typing a tab character.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(4);
    // The vertical policy is fixed, so the height comes from sizeHint. Asking for a new layout
    // whenever the document's size changes lets the field grow and shrink with its text.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

int StageAskField::shownLines() const
{
    // The plain text layout measures its height in lines, wrapped ones included.
    const int lines = qCeil(document()->documentLayout()->documentSize().height());
    // An empty field still shows one line; a text of seven lines shows four and scrolls.
    return qBound(1, lines, 4);
}

QSize StageAskField::sizeHint() const
{
    const int line = QFontMetrics(font()).lineSpacing();
    // With a line spacing of 17, two lines give 2 × 17 + 2 × 4 + 2 = 44.
    const int height = shownLines() * line + 2 * int(document()->documentMargin()) + 2;
    return {200, height};
}

void StageAskField::keyPressEvent(QKeyEvent *event)
{
    // Return with one of these modifiers goes to the base class. The keypad's Enter carries a
    // keypad modifier that is not in the list, so it submits too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() &
          (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        Q_EMIT submitted();
        // Leaving before the base class runs keeps a line break out of the request.
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void StageAskField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void StageAskField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

// ---- StageAskPanel

StageAskPanel::StageAskPanel(AppModel &store, const Clip &clip, QWidget *parent)
    : QScrollArea(parent), m_store(store), m_clip(clip)
{
    setObjectName(QStringLiteral("askPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // The field block: heading, input row, explanation.
    auto *fieldBlock = new QVBoxLayout;
    fieldBlock->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(stageEyebrow(QStringLiteral("ASK FOR A CHANGE"), content), 0, Qt::AlignBaseline);
    heading->addWidget(new ThemedLabel(QStringLiteral("In words, when it's easier said than pointed at"),
                                       StageType::caption(), StageStyle::faint, content),
                       1, Qt::AlignBaseline);
    fieldBlock->addLayout(heading);
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(10);
    m_field = new StageAskField(content);
    m_fieldFrame = new AskFieldFrame(m_field, content);
    // Bottom alignment keeps the send button level with the field's last line as the field grows.
    inputRow->addWidget(m_fieldFrame, 1, Qt::AlignBottom);
    m_send = new AskSendButton(content);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    fieldBlock->addLayout(inputRow);
    fieldBlock->addWidget(
        textLabel(QStringLiteral("Headline, title, description, the cold open, or where the clip "
                                 "starts and ends. One small model call; the other tabs are "
                                 "free."),
                  StageType::caption(), StageStyle::faint, content));
    column->addLayout(fieldBlock);

    // An empty layout that holds the notice's place between the field and the suggestions, since
    // refresh creates and deletes the notice itself.
    m_noticeHolder = new QVBoxLayout;
    m_noticeHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_noticeHolder);

    m_suggestions = new QWidget(content);
    auto *chips = new QHBoxLayout(m_suggestions);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const QString &suggestion : StageAsk::suggestions()) {
        auto *chip = new StageChip(suggestion, m_suggestions);
        chip->setToolTip(QStringLiteral("Put this in the field"));
        chip->setFocusPolicy(Qt::NoFocus);
        // The suggestion is captured by value because the loop variable is gone by the time of a
        // click. The click sends nothing: the new text triggers refresh, which updates the send
        // button, and the user can still edit it.
        connect(chip, &QAbstractButton::clicked, this, [this, suggestion] {
            m_field->setPlainText(suggestion);
            m_field->moveCursor(QTextCursor::End);
            m_field->setFocus(Qt::OtherFocusReason);
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    column->addWidget(m_suggestions);

    m_log = new QVBoxLayout;
    m_log->setContentsMargins(0, 0, 0, 0);
    m_log->setSpacing(8);
    column->addLayout(m_log);
    column->addStretch(1);
    setWidget(content);

    connect(m_field, &StageAskField::submitted, this, &StageAskPanel::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &StageAskPanel::refresh);
    connect(m_send, &QAbstractButton::clicked, this, &StageAskPanel::send);
    connect(&m_store, &AppModel::editingChanged, this, &StageAskPanel::refresh);
    // Has to come after setWidget, because refresh and refreshLog use widget() as the parent of
    // what they build.
    refresh();
}

bool StageAskPanel::working() const
{
    // The store keeps the ids of clips being edited, so a request on another clip does not block
    // this panel.
    return m_store.editing().contains(m_clip.id);
}

// Text already typed stays in the field when the clip changes; an equal clip causes no redraw.
void StageAskPanel::setClip(const Clip &clip)
{
    if (m_clip == clip)
        return;
    m_clip = clip;
    refresh();
}

// Return in the field gets here without passing the send button, so the button's disabled state
// alone would not stop a request.
void StageAskPanel::send()
{
    // Read at the moment of sending: the store may have started a request since the last redraw.
    if (!StageAsk::canSend(working(), m_clip, m_field->toPlainText()))
        return;
    // Sent as typed: canSend trims just for its own test, so surrounding spaces and line breaks go
    // along.
    const QString ask = m_field->toPlainText();
    m_store.edit(m_clip, ask);
    // The field keeps the keyboard for the next request; while this one runs it is disabled, and it hands
    // the keys to the editor until it is enabled again (`refresh`).
    m_field->clear();
}

void StageAskPanel::refresh()
{
    const bool working = this->working();
    if (working && m_field->hasFocus()) {
        // Given away before the field is disabled: left to itself, it would pass the focus to whichever
        // widget follows it.
        Q_EMIT fieldLeft();
    }
    // Read before setEnabled changes it, so fieldReady goes out just on the step from disabled to
    // enabled and not at each keystroke.
    const bool reopened = !working && !m_field->isEnabled();
    m_field->setEnabled(!working);
    if (reopened)
        Q_EMIT fieldReady();
    m_send->setEnabled(StageAsk::canSend(working, m_clip, m_field->toPlainText()));
    m_send->update();
    m_suggestions->setVisible(!working);

    const std::optional<StageAsk::Notice> notice = StageAsk::notice(working, m_clip);
    const std::optional<QString> text = notice ? std::optional<QString>(notice->text) : std::nullopt;
    // Refresh runs on each edit of the text, so the notice is rebuilt only when its wording
    // differs. Symbol and tint need no check of their own, as each state has its own wording.
    if (text != m_noticeText) {
        m_noticeText = text;
        delete m_notice;
        m_notice = nullptr;
        if (notice) {
            m_notice = new StageNotice(notice->text, notice->symbol, notice->tint, widget());
            m_noticeHolder->addWidget(m_notice);
        }
    }
    refreshLog();
}

void StageAskPanel::refreshLog()
{
    // Built at least once: a clip that has never carried a list of changes starts out equal to the empty
    // remembered one, and still says that nothing was asked for.
    const bool built = m_empty || !m_rows.isEmpty();
    // Skips the rebuild while typing, when the list of changes is the same.
    if (built && m_shownChanges == m_clip.changes)
        return;
    m_shownChanges = m_clip.changes;
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_empty;
    // Cleared at once because the test for a built log reads this pointer, and the next rebuild
    // deletes it again.
    m_empty = nullptr;
    delete m_heading;
    m_heading = nullptr;

    QWidget *content = widget();
    const QList<ClipChange> changes = m_clip.changes.value_or(QList<ClipChange>{});
    if (changes.isEmpty()) {
        m_empty = textLabel(QStringLiteral("Nothing has been asked for on this clip yet."),
                            StageType::caption(), StageStyle::faint, content);
        m_log->addWidget(m_empty);
        return;
    }
    m_heading = new QWidget(content);
    auto *headingBox = new QVBoxLayout(m_heading);
    headingBox->setContentsMargins(0, 8, 0, 0);
    headingBox->addWidget(stageEyebrow(QStringLiteral("ASKED FOR"), m_heading));
    m_log->addWidget(m_heading);
    // Later requests stand at the end of the list, so walking backwards puts the latest on top:
    // three changes are shown as 2, 1, 0. The index is signed, which lets the loop end below zero.
    for (qsizetype i = changes.size() - 1; i >= 0; --i) {
        const ClipChange &change = changes[i];
        auto *holder = new QWidget;
        // Holds the position in the clip's list, not the row on screen: with three changes the top
        // row carries 2.
        holder->setProperty("changeIndex", qlonglong(i));
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        const auto [symbol, colour] = StageAsk::outcomeSymbol(change.outcome);
        auto *icon = new SymbolView(symbol, 12, colour, holder);
        icon->setWeight(QFont::Medium);
        icon->setFixedWidth(15);
        auto *iconBox = new QVBoxLayout;
        iconBox->setContentsMargins(0, 2, 0, 0);
        iconBox->addWidget(icon);
        iconBox->addStretch(1);
        row->addLayout(iconBox);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(textLabel(change.prompt, StageType::rowTitle(), StageStyle::text, holder));
        // A failed change shows its whole note as the reason. Other outcomes are split at the
        // marker, so a request carried out in part shows what was done and, on a line of its own,
        // what was not.
        if (change.outcome == u"failed") {
            texts->addWidget(textLabel(QStringLiteral("Not done. ") + change.note, StageType::caption(),
                                       Palette::stop, holder));
        } else {
            texts->addWidget(
                textLabel(StageAsk::summary(change.note), StageType::caption(), StageStyle::quiet, holder));
            if (const std::optional<QString> failure = StageAsk::failureText(change.note)) {
                auto *line = new QHBoxLayout;
                line->setSpacing(6);
                auto *mark =
                    new SymbolView(QStringLiteral("exclamationmark.circle"), 12, Palette::markText, holder);
                line->addWidget(mark, 0, Qt::AlignTop);
                line->addWidget(textLabel(QStringLiteral("Couldn't do: ") + *failure, StageType::caption(),
                                          StageStyle::text, holder),
                                1);
                texts->addLayout(line);
            }
        }
        auto *when = new ThemedLabel(QString(), StageType::micro(), StageStyle::faint, holder);
        // The time is copied into the lambda, since change refers to a list that is local to this
        // function.
        RelativeClock::keep(when, [at = change.at] { return Format::relative(at); });
        texts->addWidget(when);
        row->addLayout(texts, 1);
        Surface *surface = Surface::wrap(holder, 12, Palette::fill);
        m_log->addWidget(surface);
        m_rows.append(surface);
    }
}

} // namespace tavo
