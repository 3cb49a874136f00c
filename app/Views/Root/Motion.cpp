/*
 * Draws a widget as a faded, shifted pixmap governed by one progress value. The animation that
 * run() starts writes the value through setProgress(), which asks for a repaint, and draw() then
 * reads it.
 */
#include "Motion.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace tavo {

// The animation finds the property by name, so the string must match the Q_PROPERTY.
RiseEffect::RiseEffect(qreal distance, QObject *parent)
    : QGraphicsEffect(parent), m_distance(distance),
      m_animation(new QPropertyAnimation(this, "progress", this))
{
}

void RiseEffect::setProgress(qreal progress)
{
    progress = qBound<qreal>(0, progress, 1);
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void RiseEffect::setDistance(qreal distance)
{
    if (distance == m_distance)
        return;
    m_distance = distance;
    // The bounding rectangle depends on the distance, so a plain repaint request would not be
    // enough here.
    updateBoundingRect();
}

void RiseEffect::run(qreal to, int msecs, QEasingCurve curve)
{
    m_animation->stop();
    // Starting from the current progress lets an interrupted run turn round without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(qBound<qreal>(0, to, 1));
    m_animation->setDuration(msecs);
    m_animation->setEasingCurve(curve);
    m_animation->start();
}

bool RiseEffect::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QRectF RiseEffect::boundingRectFor(const QRectF &rect) const
{
    // The whole path down, not only where the widget is now: the area to repaint then stays the same while
    // the progress changes.
    return rect.united(rect.translated(0, m_distance));
}

void RiseEffect::draw(QPainter *painter)
{
    if (m_progress >= 1) {
        drawSource(painter);
        return;
    }
    if (m_progress <= 0)
        return;
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_progress);
    // With distance 20 and progress 0.25 the pixmap lands 15 lower, at a quarter of the opacity.
    painter->drawPixmap(QPointF(origin) + QPointF(0, offset()), pixmap);
    painter->restore();
}

} // namespace tavo
