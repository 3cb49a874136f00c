#include "BoundedReply.h"

#include <QList>
#include <QNetworkReply>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

// Enough to keep a large answer moving in few hand-overs between Qt's network thread and ours, small enough
// to hold no more than that beyond the cap.
constexpr qint64 kReadChunk = 1024 * 1024;
// The blocks an answer of unknown length is kept in.
constexpr qsizetype kBlockBytes = 1024 * 1024;

const char *const kCollectorProperty = "tavoBoundedReply";

// What has arrived of one reply; a child of the reply, so it goes with it. Bytes are read straight into
// what keeps them: an answer that announced its length fills one buffer made that large, one that did not
// fills blocks of a fixed size, joined once it is whole. Either way what is held is what arrived, and no
// more: a buffer grown as bytes come would copy itself at each doubling and hold the old copy beside the new
// one, near the cap twice what had arrived.
class Collector : public QObject {
public:
    Collector(QNetworkReply *reply, qint64 mostBytes, BoundedReply::Keep keep)
        : QObject(reply), mostBytes(mostBytes), keep(keep)
    {
    }

    // Reads up to `most` bytes that the reply has ready; how many it read, -1 when it could not.
    qint64 readFrom(QNetworkReply *reply, qint64 most)
    {
        if (keep == BoundedReply::Keep::Nothing)
            return reply->skip(most);
        if (blocks.isEmpty() && data.capacity() > data.size())
            return readInto(reply, data, most);
        if (blocks.isEmpty() || blocks.last().size() == blocks.last().capacity()) {
            blocks.append(QByteArray());
            blocks.last().reserve(kBlockBytes);
        }
        return readInto(reply, blocks.last(), most);
    }

    QByteArray whole()
    {
        if (blocks.isEmpty())
            return std::exchange(data, QByteArray());
        QByteArray joined;
        if (data.isEmpty() && blocks.size() == 1) {
            joined = std::exchange(blocks.first(), QByteArray());
            joined.squeeze();
        } else {
            joined.reserve(taken);
            joined += std::exchange(data, QByteArray());
            for (QByteArray &block : blocks)
                joined += std::exchange(block, QByteArray());
        }
        blocks.clear();
        return joined;
    }

    void drop()
    {
        data = QByteArray();
        blocks.clear();
    }

    const qint64 mostBytes;
    const BoundedReply::Keep keep;
    qint64 taken = 0; // every byte read, kept or not
    QByteArray data;
    bool exceeded = false;

private:
    static qint64 readInto(QNetworkReply *reply, QByteArray &buffer, qint64 most)
    {
        const qsizetype at = buffer.size();
        // Within the room already made: the buffer never moves.
        const qint64 size = std::min<qint64>(most, buffer.capacity() - at);
        buffer.resize(at + size);
        const qint64 got = reply->read(buffer.data() + at, size);
        buffer.resize(at + std::max<qint64>(got, 0));
        return got;
    }

    QList<QByteArray> blocks;
};

Collector *collectorOf(const QNetworkReply *reply)
{
    return static_cast<Collector *>(reply->property(kCollectorProperty).value<QObject *>());
}

void refuse(QNetworkReply *reply, Collector *collector)
{
    collector->exceeded = true;
    collector->drop();
    reply->abort();
}

void take(QNetworkReply *reply, Collector *collector)
{
    while (!collector->exceeded && reply->isOpen() && reply->bytesAvailable() > 0) {
        // No more than is there, and no more than one past the cap.
        const qint64 got = collector->readFrom(
            reply, std::min(reply->bytesAvailable(), collector->mostBytes + 1 - collector->taken));
        if (got <= 0)
            break;
        collector->taken += got;
        if (collector->taken > collector->mostBytes)
            refuse(reply, collector);
    }
}

} // namespace

void BoundedReply::limit(QNetworkReply *reply, qint64 mostBytes, Keep keep)
{
    auto *collector = new Collector(reply, std::max<qint64>(mostBytes, 0), keep);
    reply->setProperty(kCollectorProperty, QVariant::fromValue<QObject *>(collector));
    reply->setReadBufferSize(std::min(kReadChunk, collector->mostBytes + 1));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, collector, [reply, collector] {
        if (collector->exceeded)
            return;
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known)
            return;
        if (announced > collector->mostBytes)
            refuse(reply, collector);
        else if (collector->keep == Keep::Body && collector->taken == 0)
            collector->data.reserve(announced);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, collector,
                     [reply, collector] { take(reply, collector); });
}

std::optional<QByteArray> BoundedReply::body(QNetworkReply *reply)
{
    Collector *collector = collectorOf(reply);
    if (!collector)
        return std::nullopt;
    take(reply, collector);
    if (collector->exceeded)
        return std::nullopt;
    return collector->whole();
}

bool BoundedReply::exceeded(const QNetworkReply *reply)
{
    const Collector *collector = collectorOf(reply);
    return collector && collector->exceeded;
}

} // namespace tavo
