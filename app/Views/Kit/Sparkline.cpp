/*
 * Joins the points into one path in the order given and strokes it with antialiasing.
 */
#include "Sparkline.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace tavo {

void paintSparkline(QWidget *widget, const QList<QPointF> &points, const QColor &colour)
{
    // Must come before first(), which may not be called on an empty list.
    if (points.isEmpty())
        return;
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace tavo
