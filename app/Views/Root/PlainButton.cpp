/*
 * Draws a button from a symbol and a text, without a frame. sizeHint() and paintEvent() share one
 * piece of arithmetic, a line height plus 4 for the symbol's slot, and must change together or the
 * text gets cut off.
 */
#include "PlainButton.h"

#include "Views/Icons.h"

#include <QPainter>
#include <QtMath>

namespace tavo {

PlainButton::PlainButton(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
    : QAbstractButton(parent), m_foreground(foreground)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was; only tabbing brings it here.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PlainButton::setForeground(Foreground foreground)
{
    m_foreground = foreground;
    update();
}

QSize PlainButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    qreal w = fm.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += fm.height() + 4;
    // The 2 extra pixels leave one on each side, matching the start at x = 1 in paintEvent().
    return QSize(qCeil(w) + 2, qCeil(fm.height()) + 4);
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_foreground.resolved(this);
    if (!isEnabled() || isDown())
        color = Palette::withOpacity(color, 0.5);
    const QFontMetricsF fm(font());
    qreal x = 1;
    if (!m_symbol.isEmpty()) {
        // For a line height of 20 the symbol is 17 square and the text starts at 1 + 24 = 25.
        const qreal side = fm.height() * 0.85;
        Icons::paint(p, QRectF(x, (height() - side) / 2, side, side), m_symbol, color,
                     font().weight() >= QFont::DemiBold ? QFont::DemiBold : QFont::Normal);
        x += fm.height() + 4;
    }
    p.setFont(font());
    p.setPen(color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tavo
