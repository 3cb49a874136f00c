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

void paintPath(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
               qreal borderWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, fill);
    if (borderWidth > 0 && border.alpha() > 0) {
        p.setPen(QPen(border, borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    p.restore();
}

// A look: the shape's colours and sizes, and where its edges sit within their pixels (in 1/256 pixel).
struct Look {
    qint64 radius, borderWidth;
    quint64 fill, border;
    int left, top, right, bottom;
    bool operator==(const Look &) const = default;
};

size_t qHash(const Look &look, size_t seed = 0)
{
    return qHashMulti(seed, look.radius, look.borderWidth, look.fill, look.border, look.left, look.top,
                      look.right, look.bottom);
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
    if (borderWidth <= 0 || border.alpha() == 0)
        borderWidth = 0;
    const QTransform device = p.deviceTransform();
    const bool onPixels = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                          device.dy() == std::round(device.dy());
    const qreal half = borderWidth / 2;
    // The corner's reach from the box's outer pixel: beyond it every row (column) of an edge is the same.
    const int corner = int(std::ceil(radius + borderWidth)) + 2;
    const int side = 2 * corner + 1;
    const int x0 = int(std::floor(box.left() - half));
    const int y0 = int(std::floor(box.top() - half));
    const int x1 = int(std::ceil(box.right() + half));
    const int y1 = int(std::ceil(box.bottom() + half));
    if (!onPixels || radius < 0 || !box.isValid() || x1 - x0 < side || y1 - y0 < side ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() < 1) {
        paintPath(p, box, radius, fill, border, borderWidth);
        return;
    }

    // The same shape drawn small: its corners as they are, one row and one column of each straight edge.
    const Look look{fine(radius), fine(borderWidth), fill.rgba64(), border.rgba64(), int(fine(box.left() - x0)),
                    int(fine(box.top() - y0)), int(fine(x1 - box.right())), int(fine(y1 - box.bottom()))};
    thread_local QHash<Look, QImage> looks;
    QImage small = looks.value(look);
    if (small.isNull()) {
        small = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        small.fill(Qt::transparent);
        QPainter painter(&small);
        // A corner row holds many spans of differing cover: a few rows at a time stay on this thread too.
        for (int y = 0; y < side; y += kPictureRowsAtOnce) {
            painter.setClipRect(QRect(0, y, side, kPictureRowsAtOnce));
            paintPath(painter, QRectF(QPointF(box.left() - x0, box.top() - y0),
                                      QPointF(side - (x1 - box.right()), side - (y1 - box.bottom()))),
                      radius, fill, border, borderWidth);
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
