// The process-wide cache of poster pictures, so lists of many rows read each poster file once.
//
// Pictures are kept at the size they are drawn, not the size of their files: a vertical poster is a few
// megabytes at full size and a card draws it a few hundred pixels tall. The cache holds a bounded number of
// bytes, the pictures read and the pictures framed together, and lets go of those used longest ago; one that
// is asked for again is read (or framed) again. How many bytes follows the main window: the same pictures
// take four times the bytes at a device pixel ratio of 2, and a taller window draws Review's player larger.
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

// What Review frames ahead of the keys: the player's poster of the clip shown, the one before it and six
// after it.
inline constexpr int kPostersAhead = 8;
// The lists (cards, rows, thumbnails) keep this many windows' worth of pictures, so scrolling back or
// returning to a page finds them.
inline constexpr int kListWindows = 2;

// The bytes of pictures kept for a main window of `window` (logical pixels) at `ratio` device pixels per
// logical pixel: Review's posters ahead at the size its player draws them (9:16 at the window's whole height
// at most), with room for its strip's thumbnails, and the lists' pictures.
qsizetype limitFor(QSize window, qreal ratio);
// Sizes what is kept for the main window as it is now; pictures beyond it, used longest ago, are let go.
// Until it is called, the size of the main window when it first opens at a ratio of 1.
void fitWindow(QSize window, qreal ratio);
// The bytes kept at most now, and the bytes of the pictures (read and framed) kept now.
qsizetype limitBytes();
qsizetype keptBytes();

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

// What framed() answers from memory alone: nothing while `framing` was not made yet. Never touches the disk,
// so a paint may ask it.
std::optional<QImage> framedInMemory(const Framing &framing);

// Makes what framed() answers on the thread pool, then runs `done` on the GUI thread with whether there is a
// framed picture (false for a missing or unreadable file), never within this call, unless `context` (an
// object of the GUI thread) has gone by then. A view whose paint finds nothing in memory paints without the
// picture and paints again when `done` tells it is there: reading a poster file holds a paint for
// milliseconds.
void frame(const Framing &framing, QObject *context, std::function<void(bool)> done);

// Makes the framings not kept yet on the thread pool, in one task, so that the paint that needs them finds
// them ready; framings already kept cost no task at all.
void prepare(const QList<Framing> &framings);

} // namespace tavo::PosterCache
