/*
 * Draws an arc turning over a faint ring, its angle advanced by a timer that runs only while the
 * widget is shown.
 */
#include "Spinner.h"

#include <QPainter>
#include <QtMath>

namespace tavo {

Spinner::Spinner(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 12 degrees every 33 ms: 30 ticks, about a second, make a full turn.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

QSize Spinner::sizeHint() const
{
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal pen = qMax<qreal>(1.5, side / 9.0);
    // Inset by half the pen, as the stroke straddles the box's edge and would be clipped.
    const QRectF box((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    const QColor color = m_color.value_or(Palette::secondary(this));
    p.setPen(QPen(Palette::withOpacity(color, 0.2), pen));
    p.drawEllipse(box);
    p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, counterclockwise, so the negated start makes the
    // 100-degree arc turn clockwise.
    p.drawArc(box, -m_angle * 16, 100 * 16);
}

} // namespace tavo
