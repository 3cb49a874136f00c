// A rounded rectangle's fill and border, painted as filling and stroking its path would paint them.
//
// Qt's raster engine hands the spans of an antialiased shape to the global thread pool in pieces once one
// call covers more than about a hundred of them (a shape some 40 rows tall), and the GUI thread waits until
// the pool's threads have drawn them. A calendar of tall cells and cards paid several thread wake-ups per
// card at each paint, and on a busy machine each wake-up waits for a processor. Painted here, only the
// corners are antialiased, from a small picture made once per look; the straight edges and the inside are
// plain rectangles, and a translucent one is filled a few dozen rows at a time, which the engine draws on
// the calling thread.
#pragma once

#include <QColor>
#include <QPen>
#include <QRectF>

class QPainter;

namespace tavo::RoundedBox {

// Paints what `QPainterPath::addRoundedRect(box, radius, radius)` filled with `fill` and then stroked with
// a pen of `border` `borderWidth` wide paints with antialiasing (no border where the width is 0 or the
// colour clear). A painter that scales, rotates or sits between pixels, or a box too small for its corners,
// gets the path painted.
void paint(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QColor &border = {},
           qreal borderWidth = 0);
// The same for a fill and a border of their own boxes and radii (a border drawn inside the edge), the border
// stroked with `border` (none with Qt::NoPen).
void paint(QPainter &p, const QRectF &fillBox, qreal fillRadius, const QColor &fill, const QRectF &borderBox,
           qreal borderRadius, const QPen &border);

} // namespace tavo::RoundedBox
