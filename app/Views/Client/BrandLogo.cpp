#include "BrandLogo.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

namespace tavo::BrandLogo {

namespace {

// What tells one file under a path from another: a logo replaced in place changes its times or its size.
struct FileStamp {
    QString path;
    bool exists = false;
    QDateTime modified;
    QDateTime changed;
    qint64 size = -1;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    QFileInfo info(path);
    info.setCaching(false);
    FileStamp stamp;
    stamp.path = path;
    stamp.exists = info.exists();
    if (stamp.exists) {
        stamp.modified = info.lastModified();
        stamp.changed = info.metadataChangeTime();
        stamp.size = info.size();
    }
    return stamp;
}

QImage readFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The bound is square, so it holds whether or not the file asks for the picture to be turned.
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > kLongestSide)
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio).expandedTo({1, 1}));
    return reader.read();
}

struct Last {
    std::optional<FileStamp> stamp;
    QImage image;
};

Last &last()
{
    static Last held; // the interface thread's only
    return held;
}

} // namespace

QImage image(const std::optional<QString> &path)
{
    Last &held = last();
    if (!path || path->isEmpty())
        return {};
    const FileStamp stamp = stampOf(*path);
    if (held.stamp != stamp) {
        held.stamp = stamp;
        held.image = stamp.exists ? readFile(*path) : QImage();
    }
    return held.image;
}

} // namespace tavo::BrandLogo
