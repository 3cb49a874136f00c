#include "PosterCache.h"

#include <QCache>
#include <QImageReader>
#include <QMutex>

#include <climits>

namespace tavo {

namespace {

struct Cache {
    QMutex mutex;
    // Costs are kilobytes and the limit is out of reach: entries leave only when the process ends.
    QCache<QString, QImage> images{INT_MAX};
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

std::optional<QImage> PosterCache::image(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    Cache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        if (const QImage *hit = c.images.object(*path))
            return *hit;
    }
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    QImage loaded = reader.read();
    if (loaded.isNull())
        return std::nullopt;
    QMutexLocker lock(&c.mutex);
    const qsizetype kilobytes = qMax<qsizetype>(1, loaded.sizeInBytes() / 1024);
    c.images.insert(*path, new QImage(loaded), kilobytes);
    return loaded;
}

} // namespace tavo
