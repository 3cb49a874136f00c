#include "PosterCache.h"
#include "Engine/WorkPool.h"

#include <QCache>
#include <QCoreApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

#include <cmath>

namespace tavo {

namespace {

// A picture is read at a width rounded up to this step, so a box that changes by a few pixels (a window
// being resized) finds the picture already read instead of reading one per width.
constexpr int kWidthStep = 64;

// The main window's size when it first opens.
constexpr QSize kFirstWindow(1280, 820);

struct Cache {
    QMutex mutex;
    // Pictures read (keys starting "r") and framed ("f") share one limit, so that what is kept is what was
    // used last, whichever kind. Costs are kilobytes.
    QCache<QString, QImage> pictures{int(PosterCache::limitFor(kFirstWindow, 1) / 1024)};
    // The size of each readable file's picture, upright: a few bytes a poster, kept so that choosing the
    // size to read, and `available`, need no disk once a file was seen.
    QCache<QString, QSize> sizes{4096};
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Framing asked for goes to a queue that a few tasks of the work pool drain: a page of posters painted at
// once asked for dozens, and waking a pool thread for each cost the paint a system call apiece.
struct FramingQueue {
    QMutex mutex;
    std::deque<std::pair<PosterCache::Framing, std::function<void(bool)>>> waiting;
    int draining = 0;
};

FramingQueue &framingQueue()
{
    static FramingQueue instance;
    return instance;
}

int mostDraining()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

// The picture's size as shown (after its orientation tag is applied); invalid when the file is no picture.
QSize uprightSize(QImageReader &reader)
{
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// The width to read a `full` picture at so that it covers `covering`, on the step, at most the full width.
int widthFor(QSize full, QSize covering)
{
    const double scale =
        std::max(double(covering.width()) / full.width(), double(covering.height()) / full.height());
    if (scale >= 1)
        return full.width();
    const int needed = std::max(1, int(std::ceil(full.width() * scale)));
    const int stepped = (needed + kWidthStep - 1) / kWidthStep * kWidthStep;
    return std::min(stepped, full.width());
}

QString keyFor(const QString &path, int width)
{
    return QStringLiteral("r\n") + path + QLatin1Char('\n') + QString::number(width);
}

int kilobytes(const QImage &image)
{
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

std::optional<QSize> knownSize(Cache &c, const QString &path)
{
    QMutexLocker lock(&c.mutex);
    if (const QSize *size = c.sizes.object(path))
        return *size;
    return std::nullopt;
}

void rememberSize(Cache &c, const QString &path, QSize size)
{
    QMutexLocker lock(&c.mutex);
    c.sizes.insert(path, new QSize(size));
}

} // namespace

qsizetype PosterCache::limitFor(QSize window, qreal ratio)
{
    ratio = std::max<qreal>(ratio, 1);
    const qsizetype tall = qsizetype(std::ceil(std::max(window.height(), 1) * ratio));
    const qsizetype wide = qsizetype(std::ceil(std::max(window.height(), 1) * ratio * 9 / 16));
    const qsizetype poster = tall * wide * 4;
    const qsizetype windowBytes = qsizetype(std::ceil(std::max(window.width(), 1) * ratio)) *
                                  qsizetype(std::ceil(std::max(window.height(), 1) * ratio)) * 4;
    // One poster more than Review frames ahead: its strip's thumbnails, a twentieth of a poster each.
    return (kPostersAhead + 1) * poster + kListWindows * windowBytes;
}

void PosterCache::fitWindow(QSize window, qreal ratio)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.pictures.setMaxCost(int(limitFor(window, ratio) / 1024));
}

qsizetype PosterCache::limitBytes()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return qsizetype(c.pictures.maxCost()) * 1024;
}

qsizetype PosterCache::keptBytes()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return qsizetype(c.pictures.totalCost()) * 1024;
}

QSize PosterCache::pixels(const QPaintDevice *device, const QSizeF &logical)
{
    const qreal ratio = device ? device->devicePixelRatioF() : 1;
    return {int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio))};
}

bool PosterCache::available(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return false;
    Cache &c = cache();
    if (knownSize(c, *path))
        return true;
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize size = uprightSize(reader);
    if (!size.isValid())
        return false;
    rememberSize(c, *path, size);
    return true;
}

namespace {

// The picture at `path` covering `covering`, from memory or read; one read is kept when `keep` says so.
std::optional<QImage> read(const QString &path, QSize covering, bool keep)
{
    covering = covering.expandedTo(QSize(1, 1));
    Cache &c = cache();
    if (const std::optional<QSize> full = knownSize(c, path)) {
        QMutexLocker lock(&c.mutex);
        if (const QImage *hit = c.pictures.object(keyFor(path, widthFor(*full, covering))))
            return *hit;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = uprightSize(reader);
    if (!full.isValid())
        return std::nullopt;
    const int width = widthFor(full, covering);
    if (width < full.width()) {
        // The reader scales the picture as stored, before turning it upright.
        QSize stored(width, std::max(1, int(std::lround(double(full.height()) * width / full.width()))));
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        reader.setScaledSize(stored);
    }
    QImage loaded = reader.read();
    if (loaded.isNull())
        return std::nullopt;
    QMutexLocker lock(&c.mutex);
    c.sizes.insert(path, new QSize(full));
    // A picture larger than the whole cache is not kept (QCache refuses it), only answered.
    if (keep)
        c.pictures.insert(keyFor(path, width), new QImage(loaded), kilobytes(loaded));
    return loaded;
}

} // namespace

std::optional<QImage> PosterCache::imageInMemory(const std::optional<QString> &path, QSize covering)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    covering = covering.expandedTo(QSize(1, 1));
    Cache &c = cache();
    const std::optional<QSize> full = knownSize(c, *path);
    if (!full)
        return std::nullopt;
    QMutexLocker lock(&c.mutex);
    if (const QImage *hit = c.pictures.object(keyFor(*path, widthFor(*full, covering))))
        return *hit;
    return std::nullopt;
}

void PosterCache::load(const std::optional<QString> &path, QSize covering, QObject *context,
                       std::function<void()> done)
{
    // Whether the context is still there is asked on the GUI thread, where it would go.
    const QPointer<QObject> receiver(context);
    auto tell = [receiver, done = std::move(done)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done] {
                if (receiver)
                    done();
            },
            Qt::QueuedConnection);
    };
    if (!path || path->isEmpty() || imageInMemory(path, covering)) {
        tell();
        return;
    }
    workPool().start([path = *path, covering, tell = std::move(tell)] {
        image(path, covering);
        tell();
    });
}

std::optional<QImage> PosterCache::image(const std::optional<QString> &path, QSize covering)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return read(*path, covering, true);
}

QRectF PosterCache::covered(const QSizeF &picture, const QSizeF &frame)
{
    if (picture.isEmpty() || frame.isEmpty())
        return {};
    const qreal scale = std::max(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown};
}

namespace {

QString framingKey(const PosterCache::Framing &f)
{
    return QStringLiteral("f\n%1\n%2x%3@%4 r%5 %6 %7")
        .arg(*f.path)
        .arg(f.size.width())
        .arg(f.size.height())
        .arg(f.ratio)
        .arg(f.radius)
        .arg(int(f.fill))
        .arg(f.background.rgba64().toArgb32(), 8, 16);
}

} // namespace

std::optional<QImage> PosterCache::framed(const Framing &framing)
{
    if (!framing.path || framing.path->isEmpty() || framing.size.isEmpty() || framing.ratio <= 0)
        return std::nullopt;
    Cache &c = cache();
    const QString key = framingKey(framing);
    {
        QMutexLocker lock(&c.mutex);
        if (const QImage *hit = c.pictures.object(key))
            return *hit;
    }
    const QSize box(int(std::ceil(framing.size.width() * framing.ratio)),
                    int(std::ceil(framing.size.height() * framing.ratio)));
    // Covering reads the picture large enough for the box; fitting only as large as it shows inside it.
    QSize wanted = box;
    if (framing.fill == Framing::Fill::Fit) {
        const std::optional<QSize> full = knownSize(c, *framing.path);
        if (full && !full->isEmpty())
            wanted = full->scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    // The picture read for the frame is not kept beside it: the frame is what is drawn, and the limit is
    // better spent on more frames. One the lists keep anyway is used.
    const std::optional<QImage> picture = read(*framing.path, wanted, false);
    if (!picture)
        return std::nullopt;
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(framing.ratio);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(QPointF(0, 0), framing.size);
        QPainterPath corners;
        corners.addRoundedRect(frame, framing.radius, framing.radius);
        p.setClipPath(corners);
        p.fillRect(frame, framing.background);
        if (framing.fill == Framing::Fill::Cover) {
            p.drawImage(frame, *picture, covered(QSizeF(picture->size()), frame.size()));
        } else {
            QImage fitted = picture->scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            fitted.setDevicePixelRatio(framing.ratio);
            const QSizeF logical = fitted.deviceIndependentSize();
            p.drawImage(frame.center() - QPointF(logical.width(), logical.height()) / 2, fitted);
        }
    }
    QMutexLocker lock(&c.mutex);
    c.pictures.insert(key, new QImage(out), kilobytes(out));
    return out;
}

bool PosterCache::kept(const Framing &framing)
{
    if (!framing.path || framing.path->isEmpty())
        return false;
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return c.pictures.contains(framingKey(framing));
}

std::optional<QImage> PosterCache::framedInMemory(const Framing &framing)
{
    if (!framing.path || framing.path->isEmpty())
        return std::nullopt;
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    if (const QImage *hit = c.pictures.object(framingKey(framing)))
        return *hit;
    return std::nullopt;
}

void PosterCache::frame(const Framing &framing, QObject *context, std::function<void(bool)> done)
{
    const QPointer<QObject> receiver(context);
    auto tell = [receiver, done = std::move(done)](bool framed) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, framed] {
                if (receiver)
                    done(framed);
            },
            Qt::QueuedConnection);
    };
    if (!framing.path || framing.path->isEmpty()) {
        tell(false);
        return;
    }
    if (kept(framing)) {
        tell(true);
        return;
    }
    FramingQueue &queue = framingQueue();
    {
        const QMutexLocker lock(&queue.mutex);
        queue.waiting.emplace_back(framing, std::move(tell));
        if (queue.draining >= mostDraining())
            return;
        ++queue.draining;
    }
    workPool().start([&queue] {
        for (;;) {
            std::pair<Framing, std::function<void(bool)>> next;
            {
                const QMutexLocker lock(&queue.mutex);
                if (queue.waiting.empty()) {
                    --queue.draining;
                    return;
                }
                next = std::move(queue.waiting.front());
                queue.waiting.pop_front();
            }
            next.second(framed(next.first).has_value());
        }
    });
}

void PosterCache::prepare(const QList<Framing> &framings)
{
    Cache &c = cache();
    QList<Framing> missing;
    {
        QMutexLocker lock(&c.mutex);
        for (const Framing &f : framings) {
            if (f.path && !f.path->isEmpty() && !f.size.isEmpty() && !c.pictures.contains(framingKey(f)))
                missing.append(f);
        }
    }
    if (missing.isEmpty())
        return;
    workPool().start([missing] {
        for (const Framing &f : missing)
            framed(f);
    });
}

} // namespace tavo
