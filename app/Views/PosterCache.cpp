#include "PosterCache.h"

#include <QCache>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMutex>
#include <QPaintDevice>

#include <cmath>

namespace tavo {

namespace {

// A picture is read at a width rounded up to this step, so a box that changes by a few pixels (a window
// being resized) finds the picture already read instead of reading one per width.
constexpr int kWidthStep = 64;

struct Cache {
    QMutex mutex;
    // Costs are kilobytes.
    QCache<QString, QImage> images{int(PosterCache::kLimitBytes / 1024)};
    // The size of each readable file's picture, upright: a few bytes a poster, kept so that choosing the
    // size to read, and `available`, need no disk once a file was seen.
    QCache<QString, QSize> sizes{4096};
};

Cache &cache()
{
    static Cache instance;
    return instance;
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
    return path + QLatin1Char('\n') + QString::number(width);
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

std::optional<QImage> PosterCache::image(const std::optional<QString> &path, QSize covering)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    covering = covering.expandedTo(QSize(1, 1));
    Cache &c = cache();
    if (const std::optional<QSize> full = knownSize(c, *path)) {
        QMutexLocker lock(&c.mutex);
        if (const QImage *hit = c.images.object(keyFor(*path, widthFor(*full, covering))))
            return *hit;
    }
    QImageReader reader(*path);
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
    c.sizes.insert(*path, new QSize(full));
    // A picture larger than the whole cache is not kept (QCache refuses it), only answered.
    const qsizetype kilobytes = std::max<qsizetype>(1, loaded.sizeInBytes() / 1024);
    c.images.insert(keyFor(*path, width), new QImage(loaded), int(kilobytes));
    return loaded;
}

} // namespace tavo
