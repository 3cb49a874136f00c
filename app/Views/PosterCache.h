// The process-wide cache of poster pictures, so lists of many rows read each poster file once.
//
// Pictures are kept at the size they are drawn, not the size of their files: a vertical poster is a few
// megabytes at full size and a card draws it a few hundred pixels tall. The cache holds a bounded number of
// bytes and lets go of the pictures used longest ago; one that is asked for again is read again.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QPaintDevice;

namespace tavo::PosterCache {

// The bytes of pictures the cache keeps at most.
inline constexpr qsizetype kLimitBytes = 32 * 1024 * 1024;

// The picture at `path`, at least as large as `covering` (device pixels) on both sides with its proportions
// kept, so it fills that box when scaled to cover it, and never larger than the file's own picture. Read from
// disk on the first call for a size and from memory after. Nothing for a missing path or a file that cannot
// be read; a failed read is not remembered, so a later call tries again. Safe to call from any thread.
std::optional<QImage> image(const std::optional<QString> &path, QSize covering);

// What image() answers from memory alone: nothing while the picture at that size was not read yet (or
// cannot be). Never touches the disk, so a paint may ask it.
std::optional<QImage> imageInMemory(const std::optional<QString> &path, QSize covering);

// Reads what image() answers on the thread pool, then runs `done` on the GUI thread, never within this call,
// unless `context` (an object of the GUI thread) has gone by then. A view calls it from its paint and paints
// again when `done` tells the picture is in memory (or could not be read: imageInMemory stays empty then).
void load(const std::optional<QString> &path, QSize covering, QObject *context, std::function<void()> done);

// Whether `path` holds a picture that can be read, without decoding it when its header tells (or it was read
// before). A missing or unreadable file is asked again next time.
bool available(const std::optional<QString> &path);

// The device pixels that `logical` takes on `device` (a widget, a pixmap), for `image`.
QSize pixels(const QPaintDevice *device, const QSizeF &logical);

// A poster as a view draws it: on `background`, cut to a box with rounded corners, the picture either
// covering the box (its overflow cut off evenly) or fitted inside it, centred.
struct Framing {
    enum class Fill { Cover, Fit };
    std::optional<QString> path;
    QSizeF size;      // the box, in logical pixels
    qreal ratio = 1;  // device pixels per logical pixel
    qreal radius = 0; // of the corners, in logical pixels
    Fill fill = Fill::Cover;
    QColor background;
};

// The part of a picture of `picture` size that fills `frame` with its aspect ratio kept: the whole height
// of a picture wider than the frame (its sides cut off), the whole width of a taller one.
QRectF covered(const QSizeF &picture, const QSizeF &frame);

// The framed picture at the device pixels of its box, its pixel ratio set, ready to draw at the box's corner.
// Scaling and cutting a poster takes milliseconds, too long to do in a paint that comes with every key, so
// the result is kept. Nothing for a missing path or a file that cannot be read. Safe to call from any thread.
std::optional<QImage> framed(const Framing &framing);

// Whether framed() answers `framing` from memory.
bool kept(const Framing &framing);

// Makes the framings not kept yet on the thread pool, in one task, so that the paint that needs them finds
// them ready; framings already kept cost no task at all.
void prepare(const QList<Framing> &framings);

} // namespace tavo::PosterCache
