/*
 * Builds and paints a floating bar of word actions, its buttons and the popup in which one word is
 * retyped. State comes in through the setters: setFlags and setCompact end in refresh, which takes
 * titles, symbols and keys from the static items list and pushes them into buttons created once in
 * the constructor. Presses and edits go out as signals for the owner to act on. The popup reports
 * each hide the same way, so m_fixing has to be written before hiding it: that flag tells a
 * dismissal by the user from a close the owner asked for.
 */
#include "StageActionBar.h"

#include "StageControls.h"
#include "StageStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/Surface.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

constexpr int kItemHeight = 30;
constexpr int kIconFrame = 14;
constexpr int kLeading = 8;
constexpr int kTrailing = 4;
constexpr int kGap = 6;
constexpr qreal kBarRadius = 12;

QFont titleFont()
{
    return Font::system(13, QFont::Medium);
}

// A soft shadow as stacked rounded rectangles, darkest at the shape, fading over `blur`.
void paintShadow(QPainter &p, const QRectF &shape, qreal radius, qreal blur, qreal dy, qreal opacity)
{
    const int layers = qMax(2, qCeil(blur / 2));
    p.setPen(Qt::NoPen);
    for (int i = layers; i >= 1; --i) {
        // Layers run from the widest to the tightest. A blur of 16 gives 8 layers that grow by 8,
        // 7, ... 1; a blur of 2 gives the minimum of 2, growing by 1 and 0.5.
        const qreal grow = blur * i / layers / 2;
        QColor colour(0, 0, 0);
        // Each layer is faint because they overlap: opacity 0.22 over 8 layers gives about 0.049
        // each, which builds up to about 0.33 where all eight lie on top of each other.
        colour.setAlphaF(float(opacity * 2.0 / (layers + 1)));
        p.setBrush(colour);
        const QRectF r = shape.translated(0, dy).adjusted(-grow, -grow, grow, grow);
        p.drawRoundedRect(r, radius + grow, radius + grow);
    }
}

} // namespace

// ---- StageBarItem

StageBarItem::StageBarItem(QWidget *parent) : QAbstractButton(parent)
{
    // Pressing an item must not take the keyboard from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StageBarItem::set(const QString &title, const QString &symbol, const QString &key, bool compact)
{
    // The keycap is part of the test so that a first call whose values equal the member defaults
    // still goes on to create it.
    if (m_title == title && m_symbol == symbol && m_key == key && m_compact == compact && m_keycap)
        return;
    m_title = title;
    m_symbol = symbol;
    m_compact = compact;
    // The keycap is replaced when the key differs, so m_key may be overwritten only after this
    // comparison.
    if (!m_keycap || m_key != key) {
        delete m_keycap;
        m_keycap = new Keycap(key, false, this);
        // Clicks and hovering on the keycap have to reach the button beneath it.
        m_keycap->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_keycap->show();
    }
    m_key = key;
    setText(title);
    setToolTip(StageActionBar::help(title, key));
    setAccessibleName(title);
    updateGeometry();
    // A new keycap starts at the top left corner, and if the item's size stays the same no resize
    // event comes to move it.
    placeKeycap();
    update();
}

QSize StageBarItem::sizeHint() const
{
    // With a keycap 17 wide, a compact item measures 8 + 14 + 6 + 17 + 4 = 49; otherwise the
    // title's width, rounded up, and another gap of 6 are added.
    int width = kLeading + kIconFrame + kGap;
    if (!m_compact)
        width += qCeil(QFontMetricsF(titleFont()).horizontalAdvance(m_title)) + kGap;
    // 17 holds the keycap's place until set has created one.
    width += (m_keycap ? m_keycap->sizeHint().width() : 17) + kTrailing;
    return {width, kItemHeight};
}

void StageBarItem::placeKeycap()
{
    if (!m_keycap)
        return;
    const QSize size = m_keycap->sizeHint();
    m_keycap->setGeometry(width() - kTrailing - size.width(), (height() - size.height()) / 2, size.width(),
                          size.height());
}

void StageBarItem::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeKeycap();
}

void StageBarItem::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StageBarItem::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StageBarItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(StageStyle::fillStrong.resolved(this));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor ink = StageStyle::text.resolved(this);
    Icons::paint(p, QRectF(kLeading, (height() - 12) / 2.0, kIconFrame, 12), m_symbol, ink, QFont::DemiBold);
    if (!m_compact) {
        p.setFont(titleFont());
        p.setPen(ink);
        const qreal x = kLeading + kIconFrame + kGap;
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }
}

// ---- StageFixPopover

StageFixPopover::StageFixPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("fixPopover"));
    // One popover serves all openings, so closing it must not destroy it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(stageEyebrow(QStringLiteral("HOW IT SHOULD READ"), this));

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Word"));
    m_field->setFont(StageType::body());
    m_field->setFrame(false);
    // The holder's margins of 12 on either side bring these 216 points back to the surface's 240.
    m_field->setFixedSize(240 - 24, 32);
    m_field->setTextMargins(0, 0, 0, 0);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *fieldHolder = new QWidget(this);
    auto *fieldRow = new QHBoxLayout(fieldHolder);
    fieldRow->setContentsMargins(12, 0, 12, 0);
    fieldRow->addWidget(m_field);
    Surface *fieldSurface = Surface::wrap(fieldHolder, 10, Palette::fill);
    fieldSurface->setFixedSize(240, 32);
    column->addWidget(fieldSurface);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    auto *note = new QLabel(QStringLiteral("Changes the captions only."), this);
    note->setFont(StageType::caption());
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, StageStyle::faint.resolved(this));
    note->setPalette(notePalette);
    footer->addWidget(note);
    footer->addStretch(1);
    m_save = prominentButton(new QPushButton(QStringLiteral("Save"), this));
    m_save->setAutoDefault(false);
    // The field keeps the focus while Save is clicked.
    m_save->setFocusPolicy(Qt::NoFocus);
    footer->addWidget(m_save);
    column->addLayout(footer);

    // Return and the button both just emit save. Neither hides the popup here; that is left to the
    // owner, through setFixing(false).
    connect(m_field, &QLineEdit::returnPressed, this, &StageFixPopover::save);
    connect(m_save, &QPushButton::clicked, this, &StageFixPopover::save);
}

void StageFixPopover::showUnder(QWidget *anchor)
{
    // The size must be settled first, because the centring and the clamping below use width() and
    // height().
    adjustSize();
    const QPoint bottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint at(bottom.x() - width() / 2, bottom.y() + 6);
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the popup on the screen: with an area from 0 to 1439 and a popup 272 wide, an x of
        // 1300 becomes 1167. The inner qMax keeps the upper bound from dropping below the lower
        // one when the popup is larger than the area.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - width())));
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
    m_field->setFocus(Qt::PopupFocusReason);
    // Typing replaces the word at once. A later setText would drop this selection, so the text
    // should be in the field before the popup opens.
    m_field->selectAll();
}

// Runs for a click elsewhere, Esc and a hide() from the bar alike; the bar sorts them out by
// m_fixing.
void StageFixPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT dismissed();
}

// ---- StageActionBar

QList<std::optional<StageActionBar::Item>> StageActionBar::items(bool isCut, bool starred, bool single)
{
    // The constructor lays out its buttons and dividers by hand in this same order, so a change
    // here needs one there. Without a single word the list has 7 entries, two of them dividers;
    // with one, Fix makes it 8.
    QList<std::optional<Item>> list{
        Item{Action::cut, isCut ? QStringLiteral("Keep") : QStringLiteral("Cut"),
             isCut ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("scissors"),
             QStringLiteral("⌫")},
        std::nullopt,
        Item{Action::start, QStringLiteral("Start Here"), QStringLiteral("arrow.right.to.line"),
             QStringLiteral("[")},
        Item{Action::end, QStringLiteral("End Here"), QStringLiteral("arrow.left.to.line"),
             QStringLiteral("]")},
        std::nullopt,
        Item{Action::coldOpen, QStringLiteral("Cold Open"), QStringLiteral("play.square.stack"),
             QStringLiteral("O")},
        Item{Action::standOut, starred ? QStringLiteral("Plain") : QStringLiteral("Stand Out"),
             starred ? QStringLiteral("star.slash") : QStringLiteral("star"), QStringLiteral("S")},
    };
    if (single)
        list.append(Item{Action::fix, QStringLiteral("Fix"), QStringLiteral("character.cursor.ibeam"),
                         QStringLiteral("F")});
    return list;
}

QString StageActionBar::help(const QString &title, const QString &key)
{
    return title + QStringLiteral(" (") + (key == u"⌫" ? QStringLiteral("Delete") : key) + u')';
}

StageActionBar::StageActionBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stageActionBar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The shadow's room plus 4 points of padding: 18 at the sides, 12 above and 26 below.
    row->setContentsMargins(kShadowSide + 4, kShadowTop + 4, kShadowSide + 4, kShadowBottom + 4);
    row->setSpacing(2);
    // The bar follows its row's size hint, so it shrinks and grows as Fix is hidden and shown.
    row->setSizeConstraint(QLayout::SetFixedSize);
    const auto divider = [this] {
        auto *line = new QWidget(this);
        line->setFixedSize(5, 16); // with the row's spacing, 4 points either side of the line
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dividers.append(line);
        return line;
    };
    // Buttons are stored at the index of their Action, which item() and refresh rely on. The count
    // must match the enum.
    for (int i = 0; i < 6; ++i) {
        auto *item = new StageBarItem(this);
        const auto action = Action(i);
        connect(item, &QAbstractButton::clicked, this, [this, action] { Q_EMIT actionTriggered(action); });
        m_items.append(item);
    }
    row->addWidget(m_items[int(Action::cut)]);
    row->addWidget(divider());
    row->addWidget(m_items[int(Action::start)]);
    row->addWidget(m_items[int(Action::end)]);
    row->addWidget(divider());
    row->addWidget(m_items[int(Action::coldOpen)]);
    row->addWidget(m_items[int(Action::standOut)]);
    row->addWidget(m_items[int(Action::fix)]);

    m_popover = new StageFixPopover(this);
    connect(m_popover, &StageFixPopover::save, this, &StageActionBar::saveFix);
    connect(m_popover->field(), &QLineEdit::textEdited, this, &StageActionBar::fixTextEdited);
    // m_fixing is still true when the user closes the popup, and already false when
    // setFixing(false) does.
    connect(m_popover, &StageFixPopover::dismissed, this, [this] {
        if (m_fixing)
            Q_EMIT fixingDismissed();
    });
    refresh();
}

// The child popover is destroyed later, by the base class; the disconnect also removes the lambda,
// since it was connected with this bar as its context.
StageActionBar::~StageActionBar()
{
    // The popover is a window of its own: closing it now must not report to an editor that is going away.
    if (m_popover)
        m_popover->disconnect(this);
}

void StageActionBar::setFlags(bool isCut, bool starred, bool single)
{
    if (m_isCut == isCut && m_starred == starred && m_single == single)
        return;
    m_isCut = isCut;
    m_starred = starred;
    m_single = single;
    refresh();
}

void StageActionBar::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    refresh();
}

void StageActionBar::setFixing(bool fixing)
{
    if (m_fixing == fixing)
        return;
    // Written before hide(), which emits dismissed synchronously. After a dismissal by the user
    // the flag stays true until the owner calls setFixing(false); without that call, the next
    // setFixing(true) would return early.
    m_fixing = fixing;
    if (fixing)
        showPopover();
    else
        m_popover->hide();
}

void StageActionBar::setFixText(const QString &text)
{
    // Text that comes back from the owner unchanged is not set again, as setText would move the
    // cursor to the end in the middle of typing.
    if (m_popover->field()->text() != text)
        m_popover->field()->setText(text);
}

void StageActionBar::showPopover()
{
    StageBarItem *fix = item(Action::fix);
    // The bar itself is the anchor while the Fix item is not on screen.
    m_popover->showUnder(fix->isVisible() ? static_cast<QWidget *>(fix) : this);
}

void StageActionBar::refresh()
{
    // Fix is absent from the list without a single word, so its hidden button keeps whatever it
    // last held.
    for (const std::optional<Item> &item : items(m_isCut, m_starred, m_single)) {
        if (item)
            m_items[int(item->action)]->set(item->title, item->symbol, item->key, m_compact);
    }
    m_items[int(Action::fix)]->setVisible(m_single);
    // m_fixing is left true on purpose here: the hide then goes out as fixingDismissed and the
    // owner learns that fixing has ended.
    if (!m_single && m_fixing)
        m_popover->hide();
    adjustSize();
}

QList<StageBarItem *> StageActionBar::shownItems() const
{
    QList<StageBarItem *> shown;
    for (StageBarItem *item : m_items) {
        // isHidden tells whether the item itself was hidden, so the answer also holds while the
        // bar is not on screen.
        if (!item->isHidden())
            shown.append(item);
    }
    return shown;
}

StageBarItem *StageActionBar::item(Action action) const
{
    return m_items[int(action)];
}

QSize StageActionBar::sizeHint() const
{
    return layout()->sizeHint();
}

void StageActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);
    // This shadow reaches 8 beyond the shape at the sides, 8 + 6 = 14 below and 8 - 6 = 2 above,
    // which fits the margins of 14, 22 and 8.
    paintShadow(p, shape, kBarRadius, 16, 6, 0.22);
    paintShadow(p, shape, kBarRadius, 2, 1, 0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(StageStyle::raised.resolved(this));
    p.drawRoundedRect(shape, kBarRadius, kBarRadius);
    p.setPen(QPen(StageStyle::hairline.resolved(this), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-point pen is centred on its path, so half a point of inset keeps the whole stroke inside
    // the shape.
    p.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius - 0.5, kBarRadius - 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(StageStyle::hairline.resolved(this));
    for (const QWidget *divider : m_dividers) {
        const QRect g = divider->geometry();
        // The divider widgets just reserve space; the line is drawn here, in the middle point of
        // their 5.
        p.drawRect(QRectF(g.x() + 2, g.y(), 1, g.height()));
    }
}

} // namespace tavo
