#include "RoundedBox.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavo::RoundedBox {

namespace {

// Rows filled per call: the engine keeps a fill on the calling thread below 96 spans, and a rectangle
// gives one span a row (more where a clip cuts it).
constexpr int kRowsAtOnce = 32;
constexpr int kPictureRowsAtOnce = 2;
// Looks kept; a view paints a handful.
constexpr qsizetype kMostLooks = 48;

// What is painted: a rounded box filled, and a rounded box (the same or one a little inside it) stroked.
struct Shape {
    QRectF fillBox;
    qreal fillRadius;
    QColor fill;
    QRectF borderBox;
    qreal borderRadius;
    QPen border;
};

bool hasBorder(const Shape &shape)
{
    return shape.border.style() != Qt::NoPen && shape.border.widthF() > 0 && shape.border.color().alpha() > 0;
}

void paintPath(QPainter &p, const Shape &shape, QPointF offset = {})
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath filled;
    filled.addRoundedRect(shape.fillBox.translated(offset), shape.fillRadius, shape.fillRadius);
    p.fillPath(filled, shape.fill);
    if (hasBorder(shape)) {
        QPainterPath stroked;
        stroked.addRoundedRect(shape.borderBox.translated(offset), shape.borderRadius, shape.borderRadius);
        p.setPen(shape.border);
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroked);
    }
    p.restore();
}

// A look: the shape's colours, pen and radii, and where its edges sit from the pixels around it (in 1/256
// pixel).
struct Look {
    qint64 fillRadius, borderRadius, borderWidth, miter;
    int join;
    quint64 fill, border;
    int fillEdges[4], borderEdges[4];
    bool operator==(const Look &) const = default;
};

size_t qHash(const Look &look, size_t seed = 0)
{
    seed = qHashMulti(seed, look.fillRadius, look.borderRadius, look.borderWidth, look.miter, look.join,
                      look.fill, look.border);
    for (int i = 0; i < 4; ++i)
        seed = qHashMulti(seed, look.fillEdges[i], look.borderEdges[i]);
    return seed;
}

qint64 fine(qreal value)
{
    return qint64(std::llround(value * 256));
}

// Fills `r` with the premultiplied colour `pixel` a few rows at a time.
void fillRows(QPainter &p, const QRect &r, QRgb pixel)
{
    if (qAlpha(pixel) == 0 || r.isEmpty())
        return;
    const QColor colour = QColor::fromRgba(qUnpremultiply(pixel));
    for (int y = r.top(); y <= r.bottom(); y += kRowsAtOnce)
        p.fillRect(QRect(r.left(), y, r.width(), std::min(kRowsAtOnce, r.bottom() + 1 - y)), colour);
}

QRgb pixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

} // namespace

void paint(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
           qreal borderWidth)
{
    paint(p, box, radius, fill, box, radius, borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
}

void paint(QPainter &p, const QRectF &fillBox, qreal fillRadius, const QColor &fill, const QRectF &borderBox,
           qreal borderRadius, const QPen &border)
{
    const Shape shape{fillBox, fillRadius, fill, borderBox, borderRadius, border};
    const QTransform device = p.deviceTransform();
    const bool onPixels = device.type() <= QTransform::TxTranslate &&
                          device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    const qreal half = hasBorder(shape) ? border.widthF() / 2 : 0;
    const QRectF stroked = hasBorder(shape) ? borderBox.adjusted(-half, -half, half, half) : fillBox;
    const int x0 = int(std::floor(std::min(fillBox.left(), stroked.left())));
    const int y0 = int(std::floor(std::min(fillBox.top(), stroked.top())));
    const int x1 = int(std::ceil(std::max(fillBox.right(), stroked.right())));
    const int y1 = int(std::ceil(std::max(fillBox.bottom(), stroked.bottom())));
    // How far from the outer pixels the corners reach: beyond it every row (column) of an edge is the same.
    const qreal fillReach = fillRadius + std::max({fillBox.left() - x0, fillBox.top() - y0,
                                                   x1 - fillBox.right(), y1 - fillBox.bottom()});
    const qreal borderReach = hasBorder(shape) ? borderRadius + 2 * half +
                                                     std::max({stroked.left() - x0, stroked.top() - y0,
                                                               x1 - stroked.right(), y1 - stroked.bottom()})
                                               : 0;
    const int corner = int(std::ceil(std::max(fillReach, borderReach))) + 2;
    const int side = 2 * corner + 1;
    if (!onPixels || fillRadius < 0 || borderRadius < 0 || !fillBox.isValid() ||
        (hasBorder(shape) && !borderBox.isValid()) || x1 - x0 < side || y1 - y0 < side ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() < 1) {
        paintPath(p, shape);
        return;
    }

    // The same shape drawn small: its corners as they are, one row and one column of each straight edge. A
    // box's left and top edges keep their place from (x0, y0), its right and bottom ones theirs from (x1,
    // y1).
    const auto edges = [&](const QRectF &box, int(&out)[4]) {
        out[0] = int(fine(box.left() - x0));
        out[1] = int(fine(box.top() - y0));
        out[2] = int(fine(x1 - box.right()));
        out[3] = int(fine(y1 - box.bottom()));
    };
    Look look{fine(fillRadius),
              hasBorder(shape) ? fine(borderRadius) : 0,
              hasBorder(shape) ? fine(border.widthF()) : 0,
              hasBorder(shape) ? fine(border.miterLimit()) : 0,
              hasBorder(shape) ? int(border.joinStyle()) : 0,
              fill.rgba64(),
              hasBorder(shape) ? quint64(border.color().rgba64()) : 0,
              {},
              {}};
    edges(fillBox, look.fillEdges);
    if (hasBorder(shape))
        edges(borderBox, look.borderEdges);
    thread_local QHash<Look, QImage> looks;
    QImage small = looks.value(look);
    if (small.isNull()) {
        small = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        const auto placed = [&](const QRectF &box) {
            return QRectF(QPointF(box.left() - x0, box.top() - y0),
                          QPointF(side - (x1 - box.right()), side - (y1 - box.bottom())));
        };
        const Shape drawn{placed(fillBox), fillRadius, fill, placed(borderBox), borderRadius, border};
        QPainter painter(&small);
        // A corner row holds many spans of differing cover: a few rows at a time stay on this thread too.
        for (int y = 0; y < side; y += kPictureRowsAtOnce) {
            painter.setClipRect(QRect(0, y, side, kPictureRowsAtOnce));
            paintPath(painter, drawn);
        }
        painter.end();
        if (looks.size() >= kMostLooks)
            looks.clear();
        looks.insert(look, small);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int innerLeft = x0 + corner;
    const int innerRight = x1 - corner; // exclusive
    const int innerTop = y0 + corner;
    const int innerBottom = y1 - corner; // exclusive
    p.drawImage(QPoint(x0, y0), small, QRect(0, 0, corner, corner));
    p.drawImage(QPoint(innerRight, y0), small, QRect(corner + 1, 0, corner, corner));
    p.drawImage(QPoint(x0, innerBottom), small, QRect(0, corner + 1, corner, corner));
    p.drawImage(QPoint(innerRight, innerBottom), small, QRect(corner + 1, corner + 1, corner, corner));

    // The top and bottom edges between the corners, a run of rows of one colour at a time.
    const auto rows = [&](int fromRow, int toY) {
        int start = 0;
        for (int j = 1; j <= corner; ++j) {
            if (j < corner && pixelAt(small, corner, fromRow + j) == pixelAt(small, corner, fromRow + start))
                continue;
            fillRows(p, QRect(innerLeft, toY + start, innerRight - innerLeft, j - start),
                     pixelAt(small, corner, fromRow + start));
            start = j;
        }
    };
    rows(0, y0);
    rows(corner + 1, innerBottom);

    // Between them, the columns from the left edge to the right one, a run of one colour at a time.
    struct Run {
        int from, to; // exclusive
        QRgb pixel;
    };
    QList<Run> runs;
    const auto add = [&](int from, int to, QRgb pixel) {
        if (!runs.isEmpty() && runs.last().pixel == pixel && runs.last().to == from)
            runs.last().to = to;
        else
            runs.append({from, to, pixel});
    };
    for (int i = 0; i < corner; ++i)
        add(x0 + i, x0 + i + 1, pixelAt(small, i, corner));
    add(innerLeft, innerRight, pixelAt(small, corner, corner));
    for (int i = 0; i < corner; ++i)
        add(innerRight + i, innerRight + i + 1, pixelAt(small, corner + 1 + i, corner));
    for (const Run &run : std::as_const(runs))
        fillRows(p, QRect(run.from, innerTop, run.to - run.from, innerBottom - innerTop), run.pixel);
    p.restore();
}

} // namespace tavo::RoundedBox
