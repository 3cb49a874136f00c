/*
 * Draws a sidebar row by hand and reports it to screen readers as a selectable button. The setters
 * and the hover events change the count, selected or hovering field and then call refresh(), which
 * renews the accessible name, shows or hides the key cap and asks for a repaint. paintEvent()
 * works from those same fields. The count capsule and the key cap share the trailing end, and
 * showsKeyCap() keeps them apart by asking for a count of 0.
 */
#include "PlaceRow.h"

#include "Views/Icons.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/KeyCap.h"
#include "Views/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QtMath>

#include <mutex>

namespace tavo {

namespace {
constexpr int kHeight = 30;
constexpr qreal kPlaceRadius = 8;

// A row is a button that also tells screen readers whether it is the selected place; the stock button
// interface has no notion of that.
class PlaceRowAccessible : public QAccessibleWidget {
public:
    explicit PlaceRowAccessible(PlaceRow *row) : QAccessibleWidget(row, QAccessible::Button) {}

    // Adds the two selection flags to the widget's usual state. The selected flag is read from the
    // row at each call, so there is no second copy to keep in step.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const PlaceRow *>(widget())->isSelected();
        return s;
    }

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

    void doAction(const QString &name) override
    {
        // A screen reader's press goes through click(), so it emits clicked() just as the mouse
        // does.
        if (name == pressAction())
            static_cast<PlaceRow *>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt offers each installed factory the class name of the object; null for any other class lets it
// go on to the next factory.
QAccessibleInterface *placeRowAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(PlaceRow::staticMetaObject.className()))
        return nullptr;
    auto *row = qobject_cast<PlaceRow *>(object);
    return row ? new PlaceRowAccessible(row) : nullptr;
}

QFont countFont()
{
    return Font::withTabularDigits(Font::system(11.5, QFont::DemiBold));
}
} // namespace

PlaceRow::PlaceRow(Spec spec, QWidget *parent) : QAbstractButton(parent), m_spec(std::move(spec))
{
    // A factory serves the whole process, so it is installed with the first row and not again for
    // later ones.
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(placeRowAccessible); });
    setObjectName(QStringLiteral("placeRow:") + m_spec.title);
    setFocusPolicy(Qt::TabFocus);
    // Its ring stays inside the row (the rows stand 1 apart), and the selected row shows none.
    FocusRing::leaveOut(this);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tooltipFor(m_spec));
    m_keyCap = new KeyCap(QStringLiteral("⌘") + m_spec.key, this);
    m_keyCap->hide();
    // Comes last because it uses m_keyCap. With the count still 0, it makes the title alone the
    // accessible name.
    refresh();
}

QString PlaceRow::tooltipFor(const Spec &spec)
{
    return spec.title + QStringLiteral("  ") + KeyCap::platformText(QStringLiteral("⌘") + spec.key);
}

QString PlaceRow::accessibleNameFor(const QString &title, qint64 count)
{
    return count == 0 ? title : title + QStringLiteral(", ") + QString::number(count);
}

void PlaceRow::setCount(qint64 count)
{
    // The sidebar sets every row's count on each store change, so an unchanged one stops here,
    // before a repaint and an accessibility event.
    if (count == m_count)
        return;
    m_count = count;
    refresh();
}

void PlaceRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    refresh();
    // refresh() announces only the name, so the selection is announced here. The state in the
    // event marks which flag changed, not its new value; readers get that from state(), so
    // m_selected must be set first.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool PlaceRow::showsKeyCap() const
{
    return m_count == 0 && m_hovering && !m_selected;
}

QColor PlaceRow::countTextColor() const
{
    // A selected row has the mark colour behind it, so its figure is black on a faint dark
    // capsule, urgent or not.
    if (m_selected)
        return Qt::black;
    return m_spec.urgent ? Palette::ink.resolved(this) : Palette::primary(this);
}

QColor PlaceRow::countFillColor() const
{
    if (m_selected)
        return QColor::fromRgbF(0, 0, 0, 0.12f);
    return m_spec.urgent ? Palette::mark.resolved(this) : Palette::fillStrong.resolved(this);
}

void PlaceRow::refresh()
{
    setAccessibleName(accessibleNameFor(m_spec.title, m_count));
    m_keyCap->setVisible(showsKeyCap());
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize PlaceRow::sizeHint() const
{
    return QSize(180, kHeight);
}

void PlaceRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const QSize cap = m_keyCap->sizeHint();
    // Pinned to the right edge, so it is placed again on each resize: in a row 200 wide, a cap 24
    // wide starts at 200 - 9 - 24 = 167.
    m_keyCap->setGeometry(width() - 9 - cap.width(), (height() - cap.height()) / 2, cap.width(),
                          cap.height());
}

void PlaceRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    refresh();
}

void PlaceRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void PlaceRow::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void PlaceRow::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void PlaceRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 0, -3, 0);
    if (m_selected || m_hovering) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? Palette::mark.resolved(this) : Palette::fill.resolved(this));
        p.drawRoundedRect(box, kPlaceRadius, kPlaceRadius);
    }
    if (hasFocus() && !m_selected) {
        // The focus ring, 2 wide and stroked inside its outline: 3 outside the rounded background at the
        // sides, but at the row's own top and bottom edges, since a widget cannot draw past them and the
        // rows stand 1 apart.
        p.setPen(QPen(Palette::mark.resolved(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kPlaceRadius - 1, kPlaceRadius - 1);
    }

    const QColor text = m_selected ? QColor(Qt::black) : Palette::primary(this);
    // x runs from the left: the box starts at 3, the symbol's 20 wide slot at 12, the 15 wide
    // symbol is centred in it from 14.5, and the title starts at 12 + 20 + 9 = 41.
    qreal x = box.left() + 9;
    const QColor symbolColor = m_selected ? QColor(Qt::black) : Palette::mark.resolved(this);
    Icons::paint(p, QRectF(x + 2.5, (height() - 15) / 2.0, 15, 15), m_spec.symbol, symbolColor,
                 QFont::Medium);
    x += 20 + 9;

    // Where the title must end. The capsule or the key cap, when there is one, moves it left to 4
    // before itself.
    qreal right = box.right() - 9;
    if (m_count > 0) {
        const QFont font = countFont();
        const QString figure = QString::number(m_count);
        const QFontMetricsF fm(font);
        // The capsule grows with its digits, with 6 free on either side; a radius of half its
        // height makes the ends round.
        const qreal w = fm.horizontalAdvance(figure) + 12, h = fm.height() + 2;
        const QRectF capsule(right - w, (height() - h) / 2, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(countFillColor());
        p.drawRoundedRect(capsule, h / 2, h / 2);
        p.setFont(font);
        p.setPen(countTextColor());
        p.drawText(capsule, Qt::AlignCenter, figure);
        right = capsule.left() - 4;
    } else if (showsKeyCap()) {
        right = m_keyCap->x() - 4;
    }

    QFont titleFont = Font::system(13.5, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(titleFont);
    p.setPen(text);
    // In a very narrow row the trailing end can lie left of the title's start; the width is then
    // 0, not negative.
    const QRectF titleBox(x, 0, qMax<qreal>(0, right - x), height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(m_spec.title, Qt::ElideRight, titleBox.width()));
}

} // namespace tavo
