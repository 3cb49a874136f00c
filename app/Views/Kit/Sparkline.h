// The line of a small chart without axes (a post's views over time, a video's retention): the points joined
// in order by a 1.5-pixel stroke with round ends and joins.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

class QWidget;

namespace tavo {

// Strokes the line through `points` (in `widget`'s own coordinates) on `widget` in `colour`; no points, no
// line. For a paint event of `widget`.
void paintSparkline(QWidget *widget, const QList<QPointF> &points, const QColor &colour);

} // namespace tavo
