/*
 * Paints the transcript into a scrolled widget and turns presses and drags on it into signals for
 * the owner. Setters that affect sizes or placement go through relayout(), which has layout()
 * rebuild the pieces and word frames, then sets the scroll range, places the bar and serves a
 * first scroll or a waiting reveal. Selection and current word only repaint, then move the bar or
 * follow. Painting, hit testing, tool tips and the screen reader interfaces read the same pieces,
 * and they refer to them by index or pointer, so those references hold only until the next layout.
 */
#include "StageTranscript.h"

#include "StageStyle.h"
#include "Views/Icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace tavo {

namespace {

constexpr qreal kTranscriptLeading = 24;
constexpr qreal kTranscriptTrailing = 32;
constexpr qreal kTop = 24;
// Empty space under the last paragraph, which lets the last lines scroll up from the bottom edge
// and its fade.
constexpr qreal kBottom = 140;
constexpr qreal kParagraphGap = 24;
// The time stamps stand in this column; layout() starts the text to the right of it and narrows
// the text by the same amount.
constexpr qreal kStampColumn = 56;
constexpr qreal kFade = 18;

// measure() and paintWord() both take the font from here. If they differed, starred words would no
// longer fit the boxes laid out for them.
QFont wordFont(bool starred)
{
    return Font::system(17, starred ? QFont::Bold : QFont::Normal);
}

QFont markerFont()
{
    QFont font = Font::system(10, QFont::DemiBold);
    font.setStretch(QFont::Expanded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QFont capsuleFont()
{
    return Font::withTabularDigits(Font::system(10.5, QFont::Medium));
}

QString markerTitle(const StageItem &item)
{
    return item.kind == StageItem::Kind::start ? QStringLiteral("Start") : QStringLiteral("End");
}

// A rectangle whose left and right corners may be rounded differently.
QPainterPath band(const QRectF &r, qreal left, qreal right)
{
    // The path runs clockwise from the top left, and a negative sweep is clockwise in Qt. A radius
    // of 0 gives an empty arc and so a square corner, which lets the bands of neighbouring words
    // meet without a notch.
    QPainterPath path;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(r.right(), r.bottom() - right);
    path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
    path.lineTo(r.left() + left, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(r.left(), r.top() + left);
    path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

qint64 steadyMs()
{
    // The first call starts the timer and later calls read it. Only differences between readings
    // mean anything, which is all follow() needs.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// One marker, capsule or restore button of the painted text, for screen readers.
class TranscriptPieceAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The piece is kept as an index, not a pointer, because layout() rebuilds the list.
    // forgetAccessible() deletes these interfaces before that happens.
    TranscriptPieceAccessible(StageTranscriptContent *content, qsizetype piece)
        : m_content(content), m_piece(piece)
    {
    }

    bool isValid() const override { return m_content && m_piece < m_content->pieces().size(); }
    // A painted piece has no QObject of its own, so its window and parent are taken from the
    // content widget.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_content ? m_content->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_content); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const StageTranscriptContent::Piece &piece = m_content->pieces()[m_piece];
        switch (t) {
        case QAccessible::Name:
            return m_content->accessibleName(piece);
        case QAccessible::Help:
            return m_content->accessibleHint(piece);
        case QAccessible::Description:
            // Uses the tool tip found at the middle of the piece, so the mouse and the screen
            // reader give the same explanation.
            return m_content->toolTipAt(piece.body.center()).value_or(QString());
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The body is in content coordinates, which move with scrolling; mapToGlobal() brings the
        // scroll position in.
        const QRect local = m_content->pieces()[m_piece].body.toAlignedRect();
        return QRect(m_content->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        return pressable() ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || !m_content->isVisible())
            state.invisible = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Actions are offered only while the piece can be pressed; markers and capsules without a
        // click stay plain text.
        if (type == QAccessible::ActionInterface && pressable())
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && m_content)
            m_content->press(m_piece);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool pressable() const
    {
        if (!isValid())
            return false;
        const StageTranscriptContent::Piece &piece = m_content->pieces()[m_piece];
        // Asks the same hit test as the mouse. Both pointers point into the content's piece list,
        // so comparing them tells whether this very piece would take the click.
        return m_content->clickableAt(piece.body.center()) == &piece;
    }

    QPointer<StageTranscriptContent> m_content;
    qsizetype m_piece;
};

// The painted text with its markers, capsules and restore buttons as children.
class TranscriptAccessible final : public QAccessibleWidget {
public:
    explicit TranscriptAccessible(StageTranscriptContent *content)
        : QAccessibleWidget(content, QAccessible::Pane, QStringLiteral("Transcript"))
    {
    }

    // Words are not children; only the markers, capsules and restore buttons that layout() listed
    // are.
    int childCount() const override { return int(content()->accessiblePieces().size()); }
    QAccessibleInterface *child(int index) const override { return content()->accessibleChild(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because accessibleChild() registers an interface once and
        // returns that same one until the next layout.
        for (int i = 0; i < childCount(); ++i) {
            if (content()->accessibleChild(i) == child)
                return i;
        }
        return -1;
    }

private:
    StageTranscriptContent *content() const { return static_cast<StageTranscriptContent *>(widget()); }
};

QAccessibleInterface *transcriptAccessibleFactory(const QString &className, QObject *object)
{
    // Qt offers class names to the factory one at a time, so the name must match in full,
    // namespace included. Returning null leaves the object to Qt's other factories.
    if (className == QLatin1String("tavo::StageTranscriptContent") && object && object->isWidgetType())
        return new TranscriptAccessible(static_cast<StageTranscriptContent *>(object));
    return nullptr;
}

} // namespace

// ---- StageTranscript

StageTranscript::StageTranscript(QWidget *parent)
    : QScrollArea(parent), m_content(new StageTranscriptContent(this)),
      m_scroll(new QPropertyAnimation(verticalScrollBar(), "value", this)),
      m_barFade(new QPropertyAnimation(this)), m_clock(steadyMs)
{
    // The animated property belongs to the opacity effect, not to the bar; fadeBar() sets that
    // effect as the target before each start.
    m_barFade->setPropertyName("opacity");
    m_barFade->setDuration(150);
    connect(m_barFade, &QPropertyAnimation::finished, this, [this] {
        // The effect lives only for the fade: the bar's own children (a text field, a popover) draw as usual.
        if (!m_bar)
            return;
        // The flag tells which fade has ended. After a fade in the bar stays visible and only
        // loses its effect.
        if (!m_barShown)
            m_bar->hide();
        m_bar->setGraphicsEffect(nullptr);
    });
    setWidget(m_content);
    // relayout() sizes the content itself, to the viewport's width and the height the text needs.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    // Wheel events go to the viewport rather than to this widget, so eventFilter() has to watch
    // for them there.
    viewport()->installEventFilter(this);
    // What the user does to the scroll bar counts as scrolling by hand; the view's own scrolls do not.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { manualScroll(); });
    // The fade sits at the edges of what is shown, so a scrolled picture cannot be reused.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_content, qOverload<>(&QWidget::update));
}

StageTranscript::~StageTranscript() = default;

qint64 StageTranscript::now() const
{
    return m_clock();
}

void StageTranscript::setClock(Clock clock)
{
    // An empty function falls back to the steady clock, so now() has something to call.
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

const QMap<qsizetype, QRectF> &StageTranscript::frames() const
{
    return m_content->m_frames;
}

QRectF StageTranscript::visibleRect() const
{
    // In content coordinates: the scroll bar's value is how far the content has moved up.
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

int StageTranscript::scrollTarget() const
{
    // During an animated scroll this is where the view will come to rest, not where it is passing
    // now.
    if (m_scroll->state() == QAbstractAnimation::Running)
        return m_scroll->endValue().toInt();
    return verticalScrollBar()->value();
}

void StageTranscript::setWords(const QList<TranscriptWord> &words)
{
    // Setting equal words again costs nothing. A needless layout would also drop the hover and the
    // screen reader's children.
    if (m_content->m_words == words)
        return;
    m_content->m_words = words;
    relayout();
}

void StageTranscript::setParagraphs(const QList<StageParagraph> &paragraphs)
{
    if (m_content->m_paragraphs == paragraphs)
        return;
    m_content->m_paragraphs = paragraphs;
    relayout();
}

void StageTranscript::setDraft(const StageDraft &draft)
{
    if (m_content->m_draft == draft)
        return;
    m_content->m_draft = draft;
    // The draft changes more than colours: capsules grow when a removal is kept in, and the time
    // stamps count from the draft's start.
    relayout();
}

void StageTranscript::setRemoved(const StageAutoEdits &removed)
{
    if (m_content->m_removed == removed)
        return;
    m_content->m_removed = removed;
    relayout();
}

void StageTranscript::setSelection(std::optional<WordRange> selection)
{
    if (m_content->m_selection == selection)
        return;
    m_content->m_selection = selection;
    // The word frames stay as they are, so a repaint is enough; the bar moves because its place
    // comes from the selection.
    m_content->update();
    placeBar();
}

void StageTranscript::setCurrent(std::optional<qsizetype> word)
{
    if (m_content->m_current == word)
        return;
    m_content->m_current = word;
    m_content->update();
    follow();
}

void StageTranscript::setFollowing(bool following)
{
    // Nothing scrolls at this point; the next change of the current word is the first to act on
    // it.
    m_following = following;
}

void StageTranscript::setReveal(std::optional<qsizetype> word)
{
    // A word without a frame yet waits here until a layout gives it one. Passing nothing drops a
    // word that is still waiting.
    m_reveal = word;
    serveReveal();
}

void StageTranscript::setBar(QWidget *bar)
{
    if (m_bar == bar)
        return;
    // Stopping a fade midway sends no finished signal, so the cleanup tied to it does not run. The
    // old bar's effect and visibility are therefore reset by hand below.
    m_barFade->stop();
    m_barShown = false;
    if (m_bar) {
        m_bar->removeEventFilter(this);
        m_bar->setGraphicsEffect(nullptr);
        m_bar->hide();
    }
    m_bar = bar;
    if (bar)
        bar->hide();
    if (bar) {
        // As a child of the content the bar scrolls with the words and can be placed in the same
        // coordinates as their frames.
        bar->setParent(m_content);
        // Lets placeBar() run again when the bar asks for a layout or changes size.
        bar->installEventFilter(this);
    }
    placeBar();
}

void StageTranscript::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void StageTranscript::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // placeOnce() does nothing while the view is hidden, so showing it needs another layout pass
    // to make the first scroll.
    relayout();
}

bool StageTranscript::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel)
        manualScroll();
    // placeBar() resizes the bar and can so lead back here. With an unchanged size hint the second
    // pass sets the same geometry, which sends no further resize, and the loop ends.
    if (watched == m_bar && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        placeBar();
    return QScrollArea::eventFilter(watched, event);
}

void StageTranscript::manualScroll()
{
    // Starts the hold during which follow() leaves the view alone. Stopping the running scroll
    // keeps it from pulling against the user's hand.
    m_lastManual = now();
    m_scroll->stop();
}

void StageTranscript::relayout()
{
    const qreal width = viewport()->width();
    // The order matters from here on: the frames must exist and the scroll range must fit the new
    // height before the bar, the first scroll and the reveal are worked out from them.
    const qreal height = m_content->layout(width);
    m_content->resize(int(width), int(std::ceil(height)));
    // layout() has thrown away the old children, so screen readers are told to ask for them again.
    QAccessibleEvent reordered(m_content, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    // scrollTo() clamps to this range, so it has to be right before the calls below. A content
    // height of 1000 in a viewport of 400 gives 0 to 600; text shorter than the viewport gives 0
    // to 0.
    verticalScrollBar()->setRange(0, std::max(0, m_content->height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    m_content->update();
    placeBar();
    placeOnce();
    serveReveal();
}

void StageTranscript::placeBar()
{
    if (!m_bar)
        return;
    const std::optional<WordRange> selection = m_content->m_selection;
    const std::optional<QRectF> bounds =
        selection ? StageTranscriptGeometry::selectionBounds(frames(), *selection) : std::nullopt;
    // With no selection, or with one that has no bounds among the current frames, the bar fades
    // out where it stands.
    if (!bounds) {
        fadeBar(false);
        return;
    }
    const QSize size = m_bar->sizeHint().expandedTo(m_bar->minimumSizeHint());
    const QPointF at = StageTranscriptGeometry::barOrigin(m_content->width(), size, *bounds);
    // The geometry is set before the fade starts, so the bar appears in its new place.
    m_bar->setGeometry(QRect(at.toPoint(), size));
    m_bar->raise();
    fadeBar(true);
}

void StageTranscript::fadeBar(bool shown)
{
    // A bar that is already shown or on its way in just moves along with the selection, without
    // fading again.
    if (m_barShown == shown)
        return;
    m_barShown = shown;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_bar->graphicsEffect());
    // An effect that is still there belongs to an unfinished fade, and the new one carries on from
    // its opacity: turning back at 0.4 runs from 0.4. Otherwise the fade starts fully clear or
    // fully opaque.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_bar);
        effect->setOpacity(shown ? 0 : 1);
        m_bar->setGraphicsEffect(effect);
    }
    // The bar must be visible for a fade in to be seen; on the way out it is hidden only once the
    // fade has finished.
    if (shown)
        m_bar->show();
    m_barFade->stop();
    m_barFade->setTargetObject(effect);
    m_barFade->setStartValue(effect->opacity());
    m_barFade->setEndValue(shown ? 1.0 : 0.0);
    m_barFade->start();
}

void StageTranscript::placeOnce()
{
    // Placed once it is laid out at the width it is shown at.
    if (m_placed || !isVisible())
        return;
    const StageDraft &draft = m_content->m_draft;
    const QList<TranscriptWord> &words = m_content->m_words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The target is the first word whose midpoint lies within the clip. For a draft from 10 to
        // 30, a word from 9.5 to 10.3 has its midpoint at 9.9 and is passed over.
        const double m = midpoint(words[i]);
        if (draft.start <= m && m <= draft.end) {
            const auto frame = frames().constFind(i);
            if (frame == frames().cend())
                return; // tried again at the next layout
            // Set only when the scroll really takes place; until then each relayout tries again,
            // and afterwards the view is never placed this way a second time.
            m_placed = true;
            scrollTo(int(StageTranscriptGeometry::placementOffset(*frame)), false, 0);
            return;
        }
    }
}

void StageTranscript::follow()
{
    const std::optional<qsizetype> current = m_content->m_current;
    if (!m_following || !current)
        return;
    const auto frame = frames().constFind(*current);
    const QRectF visible = visibleRect();
    if (frame == frames().cend() || visible.height() <= 0)
        return;
    // For a while after the user has scrolled by hand, the current word may leave the view without
    // pulling it back.
    if (m_lastManual && now() - *m_lastManual <= kManualHoldMs)
        return;
    // No offset means that the word needs no scroll where it is now.
    if (const std::optional<qreal> offset = StageTranscriptGeometry::followOffset(*frame, visible))
        scrollTo(int(*offset), true, 500);
}

void StageTranscript::serveReveal()
{
    if (!m_reveal)
        return;
    const auto frame = frames().constFind(*m_reveal);
    if (frame == frames().cend())
        return; // kept for the next layout
    // Cleared before the scroll and the signal, so later layouts do not scroll again and a slot
    // that sets a new reveal does not have it wiped here.
    m_reveal.reset();
    scrollTo(int(StageTranscriptGeometry::revealOffset(*frame)), true, 400);
    Q_EMIT revealServed();
}

void StageTranscript::scrollTo(int offset, bool animated, int durationMs)
{
    QScrollBar *bar = verticalScrollBar();
    // Offsets worked out near the top or the end of the text can fall outside the range; the view
    // then stops at the edge.
    const int target = std::clamp(offset, bar->minimum(), bar->maximum());
    // An earlier scroll still running would go on writing its own values over the new target.
    m_scroll->stop();
    // An animation nobody can see is skipped, so a hidden view is already in place when it is
    // shown.
    if (!animated || !isVisible()) {
        bar->setValue(target);
        return;
    }
    m_scroll->setDuration(durationMs);
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

// ---- StageTranscriptContent

StageTranscriptContent::StageTranscriptContent(StageTranscript *owner) : QWidget(owner), m_owner(owner)
{
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many transcripts are created.
    static const bool installed = [] {
        QAccessible::installFactory(transcriptAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Without tracking, moves arrive only while a button is held, and hovering would not light up
    // the capsules.
    setMouseTracking(true);
}

StageTranscriptContent::~StageTranscriptContent()
{
    // Registered interfaces stay in Qt's accessibility cache until they are deleted by id, so they
    // are removed along with the widget.
    forgetAccessible();
}

QList<qsizetype> StageTranscriptContent::accessiblePieces() const
{
    return m_accessiblePieces;
}

QAccessibleInterface *StageTranscriptContent::accessibleChild(int index)
{
    if (index < 0 || index >= m_accessiblePieces.size())
        return nullptr;
    // Interfaces are made when first asked for, and an id of 0 means not yet. This list runs in
    // step with the list of accessible pieces, so one index serves both.
    if (m_accessibleIds[index] == 0)
        m_accessibleIds[index] = QAccessible::registerAccessibleInterface(
            new TranscriptPieceAccessible(this, m_accessiblePieces[index]));
    return QAccessible::accessibleInterface(m_accessibleIds[index]);
}

void StageTranscriptContent::forgetAccessible()
{
    for (const unsigned id : std::as_const(m_accessibleIds)) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
    m_accessibleIds.clear();
    m_accessiblePieces.clear();
}

QString StageTranscriptContent::accessibleName(const Piece &piece) const
{
    switch (piece.item.kind) {
    case StageItem::Kind::start:
    case StageItem::Kind::end:
        // The title "Start" is lowered and given an s, which reads "Clip starts here"; the end
        // marker reads "Clip ends here".
        return QStringLiteral("Clip ") + markerTitle(piece.item).toLower() + QStringLiteral("s here");
    case StageItem::Kind::restore:
        return QStringLiteral("Put these words back");
    case StageItem::Kind::removed:
        if (const std::optional<StageAutoEdit> removal = edit(piece.item)) {
            // A removal counts as kept in when the draft keeps it, and also when the render did
            // not take it out in the first place.
            const bool keptIn = m_draft.keeps(*removal) || !removal->removed;
            return removal->label() + (keptIn ? QStringLiteral(", kept in") : QStringLiteral(", taken out"));
        }
        return {};
    case StageItem::Kind::word:
        return piece.item.index < m_words.size() ? wordState(piece.item.index).text : QString();
    }
    return {};
}

QString StageTranscriptContent::accessibleHint(const Piece &piece) const
{
    if (const std::optional<StageAutoEdit> removal = edit(piece.item)) {
        // The hint names what a press would do, so it is the opposite of the present state. A
        // removal that is neither kept nor taken out has no press and gets no hint.
        if (m_draft.keeps(*removal))
            return QStringLiteral("Let the render take it out again");
        if (removal->removed)
            return QStringLiteral("Keep it in");
    }
    return {};
}

bool StageTranscriptContent::press(qsizetype index)
{
    if (index < 0 || index >= m_pieces.size())
        return false;
    const Piece &piece = m_pieces[index];
    // Mouse clicks and screen reader actions both end here, so the piece is tested again at its
    // middle before anything is sent.
    if (clickableAt(piece.body.center()) != &piece)
        return false;
    // A slot may change the draft and so rebuild the pieces, which leaves this reference dangling;
    // it must not be read once a signal has gone out.
    if (piece.item.kind == StageItem::Kind::restore)
        Q_EMIT m_owner->restoreRequested(piece.item.index);
    else if (const std::optional<StageAutoEdit> removal = edit(piece.item))
        Q_EMIT m_owner->keepRequested(*removal);
    return true;
}

std::optional<StageAutoEdit> StageTranscriptContent::edit(const StageItem &item) const
{
    // The index can point past the list for a moment, because removals and paragraphs are set one
    // after the other. Callers then treat the piece as having no removal.
    if (item.kind != StageItem::Kind::removed || item.index < 0 || item.index >= m_removed.items.size())
        return std::nullopt;
    return m_removed.items[item.index];
}

bool StageTranscriptContent::clickable(const StageAutoEdit &edit) const
{
    // Something must be there to toggle: either the render took it out, or the draft holds it in.
    return edit.removed || m_draft.keeps(edit);
}

QSizeF StageTranscriptContent::measure(const StageItem &item) const
{
    switch (item.kind) {
    case StageItem::Kind::word: {
        if (item.index < 0 || item.index >= m_words.size())
            return {0, 0};
        const StageWordState state = wordState(item.index);
        const QFontMetricsF metrics(wordFont(state.starred));
        // The extra width is 2.75 on each side and the extra height 2 above and below; paintWord()
        // insets its text by the same amounts.
        return {metrics.horizontalAdvance(state.text) + 5.5, metrics.height() + 4};
    }
    case StageItem::Kind::removed: {
        const std::optional<StageAutoEdit> removal = edit(item);
        if (!removal)
            return {0, 0};
        QString label = removal->label();
        if (m_draft.keeps(*removal))
            label += QStringLiteral(" \u00B7 stays in");
        const qreal text = QFontMetricsF(capsuleFont()).horizontalAdvance(label);
        // From the left: outer margin, padding, icon, gap, text, padding, outer margin. A text 40
        // wide gives 68, and layout() trims the two margins of 3 to get the 62 wide body.
        return {3 + 5 + 8 + 4 + text + 5 + 3, 16};
    }
    case StageItem::Kind::restore:
        return {3 + 19 + 3, 19};
    case StageItem::Kind::start:
    case StageItem::Kind::end: {
        const qreal title = QFontMetricsF(markerFont()).horizontalAdvance(markerTitle(item).toUpper());
        const qreal symbol = item.kind == StageItem::Kind::start ? 6.5 : 5.5;
        // The same scheme with margins of 4. A start title 30 wide gives 61.5, of which the body
        // takes 53.5. paintMarker() steps through these same widths.
        return {4 + 7 + symbol + 3 + title + 7 + 4, 19};
    }
    }
    return {0, 0};
}

qreal StageTranscriptContent::layout(qreal width)
{
    // Goes first, because the interfaces refer to pieces by index and would point at other pieces
    // once the list is rebuilt. The hover is an index too and is dropped for the same reason.
    forgetAccessible();
    m_pieces.clear();
    m_stamps.clear();
    m_frames.clear();
    m_hover.reset();
    const StageFlow flow{8};
    const qreal textLeft = kTranscriptLeading + kStampColumn;
    // A width of 500 leaves 388 for the text. The floor of 1 keeps the width positive when the
    // viewport is narrower than the margins.
    const qreal textWidth = std::max(width - kTranscriptLeading - kTranscriptTrailing - kStampColumn, 1.0);
    const QFontMetricsF stampMetrics(StageType::micro());
    qreal y = kTop;
    bool first = true;
    for (const StageParagraph &paragraph : std::as_const(m_paragraphs)) {
        if (!first)
            y += kParagraphGap;
        first = false;
        QList<QSizeF> sizes;
        sizes.reserve(paragraph.items.size());
        QList<StageItem> items;
        items.reserve(paragraph.items.size());
        for (const StageItem &item : paragraph.items) {
            // Paragraphs made for other words (their setters run one after the other) show what still fits.
            if (item.kind == StageItem::Kind::word && (item.index < 0 || item.index >= m_words.size()))
                continue;
            items.append(item);
            sizes.append(measure(item));
        }
        // The flow runs twice over the same sizes: first for the height the paragraph needs, then
        // to place the items in a rectangle of that height.
        const QSizeF size = flow.sizeThatFits(sizes, textWidth);
        const QList<QPointF> points = flow.place(sizes, QRectF(textLeft, y, textWidth, size.height()));
        for (qsizetype k = 0; k < items.size(); ++k) {
            const StageItem &item = items[k];
            const QRectF rect(points[k], sizes[k]);
            QRectF body = rect;
            switch (item.kind) {
            case StageItem::Kind::word:
                // Frames are keyed by word index, so a word listed twice keeps the frame of its
                // last place. Selection, following and reveal all look words up here.
                m_frames.insert(item.index, rect);
                break;
            case StageItem::Kind::removed:
            case StageItem::Kind::restore:
                // The full rect keeps neighbours apart in the flow, while the smaller body is what
                // is drawn and what takes the mouse.
                body = rect.adjusted(3, 0, -3, 0);
                break;
            case StageItem::Kind::start:
            case StageItem::Kind::end:
                body = rect.adjusted(4, 0, -4, 0);
                break;
            }
            if (item.kind != StageItem::Kind::word) {
                // The size before the append is the index this piece is about to get.
                m_accessiblePieces.append(m_pieces.size());
                m_accessibleIds.append(0);
            }
            m_pieces.append(Piece{item, rect, body});
        }
        m_stamps.append(Stamp{QPointF(kTranscriptLeading, y + 6),
                              StageTranscriptGeometry::stamp(paragraph.at, m_draft.start),
                              paragraph.region == StageRegion::inside});
        // A paragraph is at least as tall as its stamp, which sits 6 below its top, so a paragraph
        // with little or no text does not let the next one run into the stamp.
        y += std::max(size.height(), 6 + stampMetrics.height());
    }
    return y + kBottom;
}

StageWordState StageTranscriptContent::wordState(qsizetype i) const
{
    // Worked out afresh on each call from the current values, so no stored word state can go stale
    // when a setter runs.
    return StageWordState::of(i, m_words, m_draft, m_selection, m_current, m_removed);
}

const StageTranscriptContent::Piece *StageTranscriptContent::clickableAt(const QPointF &point) const
{
    // The pointer returned leads into the piece list, so callers can subtract the list's start to
    // get the index; it holds only until the next layout.
    for (const Piece &piece : m_pieces) {
        if (!piece.body.contains(point))
            continue;
        if (piece.item.kind == StageItem::Kind::restore)
            return &piece;
        if (const std::optional<StageAutoEdit> removal = edit(piece.item); removal && clickable(*removal))
            return &piece;
    }
    return nullptr;
}

const StageTranscriptContent::Piece *StageTranscriptContent::hovered() const
{
    return m_hover && *m_hover < m_pieces.size() ? &m_pieces[*m_hover] : nullptr;
}

std::optional<QString> StageTranscriptContent::toolTipAt(const QPointF &point) const
{
    for (const Piece &piece : m_pieces) {
        if (!piece.body.contains(point))
            continue;
        switch (piece.item.kind) {
        case StageItem::Kind::word:
            // A word without a reason to explain gives no text, and event() then hides the tool
            // tip.
            return wordState(piece.item.index).why;
        case StageItem::Kind::removed:
            if (const std::optional<StageAutoEdit> removal = edit(piece.item))
                return removal->help(m_draft.keeps(*removal));
            return std::nullopt;
        case StageItem::Kind::restore:
            return QStringLiteral("Put these words back");
        case StageItem::Kind::start:
            return QStringLiteral("The clip starts here. Select a word and press [ to move it.");
        case StageItem::Kind::end:
            return QStringLiteral("The clip ends here. Select a word and press ] to move it.");
        }
    }
    return std::nullopt;
}

bool StageTranscriptContent::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Engine text: shown as plain text, never as markup.
        if (const std::optional<QString> tip = toolTipAt(help->pos()))
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(*tip), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void StageTranscriptContent::setHover(std::optional<qsizetype> piece)
{
    if (m_hover == piece)
        return;
    m_hover = piece;
    // Hover is only ever set for pieces that take a click, so the hand cursor marks exactly those.
    setCursor(piece ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void StageTranscriptContent::leaveEvent(QEvent *event)
{
    setHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void StageTranscriptContent::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The press point is kept because a drag starts from the word under it, not from the one
    // reached when the drag is recognised.
    m_pressAt = event->position();
    m_anchor.reset();
    m_pressed.reset();
    // A press on a capsule or a restore button is that button's click, not the start of a drag.
    if (const Piece *piece = clickableAt(event->position()))
        m_pressed = piece - m_pieces.constData();
}

void StageTranscriptContent::mouseMoveEvent(QMouseEvent *event)
{
    const Piece *over = clickableAt(event->position());
    // With no left press, or with one that began on a button, moving the mouse only updates the
    // hover and never selects text.
    if (!m_pressAt || m_pressed) {
        setHover(over ? std::optional<qsizetype>(over - m_pieces.constData()) : std::nullopt);
        return;
    }
    // Small movements still count as a tap: 2 across and 3 down is about 3.6 and is ignored, while
    // 3 and 4 is 5 and starts a drag.
    if (QLineF(*m_pressAt, event->position()).length() <= 4)
        return;
    // Fixed once per drag, so the selection grows and shrinks around the same word whichever way
    // the mouse goes.
    if (!m_anchor)
        m_anchor = StageTranscriptGeometry::indexAt(m_frames, *m_pressAt, true);
    if (!m_anchor)
        return;
    if (const std::optional<qsizetype> to =
            StageTranscriptGeometry::indexAt(m_frames, event->position(), true))
        Q_EMIT m_owner->selectionDragged(StageTranscriptGeometry::dragged(*m_anchor, *to));
}

void StageTranscriptContent::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    // The press state is copied and cleared before any signal is sent, so whatever a slot does,
    // the next move or press starts from a clean state.
    const std::optional<qsizetype> pressed = m_pressed;
    const bool dragged = m_anchor.has_value();
    m_pressAt.reset();
    m_pressed.reset();
    m_anchor.reset();
    if (pressed) {
        const Piece *piece = clickableAt(event->position());
        // As with ordinary buttons, sliding off before letting go cancels the click. It does not
        // turn into a tap on a word either.
        if (piece && piece - m_pieces.constData() == *pressed)
            press(*pressed);
        return;
    }
    // The selection was already sent during the moves, so a release after a drag has nothing to
    // add.
    if (dragged)
        return;
    if (const std::optional<qsizetype> word =
            StageTranscriptGeometry::indexAt(m_frames, event->position(), false))
        Q_EMIT m_owner->tapped(*word);
    else
        Q_EMIT m_owner->cleared();
}

void StageTranscriptContent::paintEvent(QPaintEvent *event)
{
    // Painted into a layer first, so the text can fade out to nothing at the top and bottom of what is shown
    // whatever lies behind it.
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: an area of 300 by 200 at a ratio of 2 needs 600 by 400.
    // Setting the ratio afterwards lets the painting go on in widget units.
    QImage layer(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    // The layer covers only the area to repaint; the shift lets the code below draw in content
    // coordinates.
    p.translate(-area.topLeft());
    // Some marks reach slightly past their piece's rect, such as the bar under the current word.
    // The margin keeps a piece just outside the area from being skipped and its mark cut off.
    const QRectF dirty = QRectF(area).adjusted(-4, -4, 4, 4);
    p.setFont(StageType::micro());
    for (const Stamp &stamp : std::as_const(m_stamps)) {
        if (stamp.at.y() > dirty.bottom() || stamp.at.y() + 20 < dirty.top())
            continue;
        p.setPen((stamp.inside ? StageStyle::faint : StageStyle::ghost).resolved(this));
        p.drawText(QRectF(stamp.at, QSizeF(kStampColumn, 20)), Qt::AlignLeft | Qt::AlignTop, stamp.text);
    }
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (!piece.rect.intersects(dirty))
            continue;
        switch (piece.item.kind) {
        case StageItem::Kind::word:
            paintWord(p, piece);
            break;
        case StageItem::Kind::removed:
            paintRemoved(p, piece);
            break;
        case StageItem::Kind::restore:
            paintRestore(p, piece);
            break;
        case StageItem::Kind::start:
        case StageItem::Kind::end:
            paintMarker(p, piece);
            break;
        }
    }
    const QRectF visible = m_owner->visibleRect();
    // Keeps what is already in the layer in proportion to the alpha painted over it, so only the
    // gradients' opacity counts, not their colour. Text between the two strips is left as it is.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient top(0, visible.top(), 0, visible.top() + kFade);
    top.setColorAt(0, Qt::transparent);
    top.setColorAt(1, Qt::black);
    p.fillRect(QRectF(0, visible.top(), width(), kFade), top);
    QLinearGradient bottom(0, visible.bottom() - kFade, 0, visible.bottom());
    bottom.setColorAt(0, Qt::black);
    bottom.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, visible.bottom() - kFade, width(), kFade), bottom);
    // The painter must let go of the layer before the image is drawn onto the widget.
    p.end();
    QPainter(this).drawImage(area.topLeft(), layer);
}

void StageTranscriptContent::paintWord(QPainter &p, const Piece &piece) const
{
    const StageWordState state = wordState(piece.item.index);
    const StageWordLook look = StageWordLook::of(state);
    const QRectF box = piece.rect;
    p.setPen(Qt::NoPen);
    switch (look.band) {
    case StageWordLook::Band::none:
        break;
    case StageWordLook::Band::selected:
    case StageWordLook::Band::teaser:
        p.setBrush(Palette::withOpacity(Palette::mark.resolved(this), look.bandOpacity));
        // The left and right radii come from the word's look, so a run of words can be rounded at
        // its ends and straight in between.
        p.drawPath(band(box, look.leftRadius, look.rightRadius));
        break;
    case StageWordLook::Band::current:
        p.setBrush(StageStyle::fillStrong.resolved(this));
        p.drawRoundedRect(box, 5, 5);
        break;
    }
    const QFont font = wordFont(state.starred);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(state.text);
    // The 2 above the text is half of the extra height that measure() added.
    const qreal baseline = box.top() + 2 + metrics.ascent();
    p.setFont(font);
    p.setPen(Palette::withOpacity(look.foreground.resolved(this), look.foregroundOpacity));
    p.drawText(QPointF(box.left() + 2.75, baseline), state.text);
    if (look.strike) {
        const qreal y = baseline - metrics.strikeOutPos();
        // Thin fonts may report a line width below 1, which would leave the strike too faint to
        // see.
        p.setPen(QPen(look.strike->resolved(this), std::max(1.0, metrics.lineWidth())));
        p.drawLine(QPointF(box.left() + 2.75, y), QPointF(box.left() + 2.75 + textWidth, y));
    }
    if (look.dottedUnderline) {
        const qreal y = baseline + metrics.underlinePos() + 1;
        QPen pen(Palette::mark.resolved(this), 1.5, Qt::DotLine);
        p.setPen(pen);
        p.drawLine(QPointF(box.left() + 2.75, y), QPointF(box.left() + 2.75 + textWidth, y));
    }
    p.setPen(Qt::NoPen);
    if (look.currentBar) {
        p.setBrush(Palette::mark.resolved(this));
        // The bar is 2 high and hangs 1.5 below the box: with the box's bottom at 100 it runs from
        // 99.5 to 101.5, clear of the letters.
        p.drawRoundedRect(QRectF(box.left() + 2.75, box.bottom() - 2 + 1.5, box.width() - 5.5, 2), 1, 1);
    }
    if (look.starDot) {
        p.setBrush(Palette::mark.resolved(this));
        p.drawEllipse(QRectF(box.right() - 4 + 0.5, box.top() + 1.5, 4, 4));
    }
}

void StageTranscriptContent::paintMarker(QPainter &p, const Piece &piece) const
{
    const bool leading = piece.item.kind == StageItem::Kind::start;
    const QRectF capsule = piece.body;
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::mark.resolved(this));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QColor ink = Palette::ink.resolved(this);
    const QFont font = markerFont();
    const QString title = markerTitle(piece.item).toUpper();
    const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(title);
    qreal x = capsule.left() + 7;
    const qreal cy = capsule.center().y();
    // The start marker has its symbol before the title and the end marker after it, so x moves on
    // only for the start.
    if (leading) {
        Icons::paint(p, QRectF(x, cy - 3.25, 6.5, 6.5), u"arrowtriangle.right.fill", ink);
        x += 6.5 + 3;
    }
    p.setFont(font);
    p.setPen(ink);
    // The extra 1 leaves room for rounding, so the last letter is not clipped.
    p.drawText(QRectF(x, capsule.top(), titleWidth + 1, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    if (!leading)
        Icons::paint(p, QRectF(x + titleWidth + 3, cy - 2.75, 5.5, 5.5), u"square.fill", ink);
}

void StageTranscriptContent::paintRemoved(QPainter &p, const Piece &piece) const
{
    const std::optional<StageAutoEdit> removal = edit(piece.item);
    if (!removal)
        return;
    const bool kept = m_draft.keeps(*removal);
    // Comparing addresses works because both the hovered piece and the one being painted are
    // elements of the same list.
    const bool hover = clickable(*removal) && hovered() == &piece;
    const QRectF capsule = piece.body;
    const QColor mark = Palette::mark.resolved(this);
    p.setPen(Qt::NoPen);
    p.setBrush(kept ? Palette::withOpacity(mark, 0.12)
                    : (hover ? StageStyle::fillStrong : StageStyle::fill).resolved(this));
    p.drawRoundedRect(capsule, 8, 8);
    if (kept) {
        p.setPen(QPen(Palette::withOpacity(mark, 0.35), 0.75));
        // The outline is a second pass, inset by half its 0.75 width so that the stroke stays
        // within the capsule.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(capsule.adjusted(0.375, 0.375, -0.375, -0.375), 7.6, 7.6);
    }
    const QColor content = kept ? mark : (hover ? StageStyle::quiet : StageStyle::ghost).resolved(this);
    // The icon shows the state, and under the mouse the action: a check for kept in, scissors for
    // taken out, and an arrow back when a click would restore it.
    const QString symbol = kept    ? QStringLiteral("checkmark")
                           : hover ? QStringLiteral("arrow.uturn.backward")
                                   : QStringLiteral("scissors");
    const qreal cy = capsule.center().y();
    Icons::paint(p, QRectF(capsule.left() + 5, cy - 4, 8, 8), symbol, content, QFont::Bold);
    QString label = removal->label();
    // The label must be put together as in measure(), otherwise the capsule would be too narrow or
    // too wide for it.
    if (kept)
        label += QStringLiteral(" \u00B7 stays in");
    const QFont font = capsuleFont();
    const qreal left = capsule.left() + 5 + 8 + 4;
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
    p.setFont(font);
    p.setPen(content);
    p.drawText(QRectF(left, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
    // Only what the render really leaves out is struck through. The line spans the label and not
    // the icon.
    if (removal->removed && !kept) {
        p.setPen(QPen(StageStyle::ghost.resolved(this), 1));
        p.drawLine(QPointF(left, cy), QPointF(left + textWidth, cy));
    }
}

void StageTranscriptContent::paintRestore(QPainter &p, const Piece &piece) const
{
    const bool hover = hovered() == &piece;
    const QRectF circle = piece.body;
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? Palette::mark.resolved(this) : StageStyle::fillStrong.resolved(this));
    p.drawEllipse(circle);
    const QPointF c = circle.center();
    // The icon is 9.5 wide, so half of that on either side of the centre puts it in the middle of
    // the circle.
    Icons::paint(p, QRectF(c.x() - 4.75, c.y() - 4.75, 9.5, 9.5), u"arrow.uturn.backward",
                 hover ? Palette::ink.resolved(this) : StageStyle::quiet.resolved(this), QFont::Bold);
}

} // namespace tavo
