#include "BoundedReply.h"

#include <QNetworkReply>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

// Enough to keep a large answer moving in few hand-overs between Qt's network thread and ours, small enough
// to hold no more than that beyond the cap.
constexpr qint64 kReadChunk = 1024 * 1024;

const char *const kCollectorProperty = "tavoBoundedReply";

// What has arrived of one reply; a child of the reply, so it goes with it.
class Collector : public QObject {
public:
    Collector(QNetworkReply *reply, qint64 mostBytes) : QObject(reply), mostBytes(mostBytes) {}

    const qint64 mostBytes;
    QByteArray data;
    bool exceeded = false;
};

Collector *collectorOf(const QNetworkReply *reply)
{
    return static_cast<Collector *>(reply->property(kCollectorProperty).value<QObject *>());
}

void refuse(QNetworkReply *reply, Collector *collector)
{
    collector->exceeded = true;
    collector->data = QByteArray();
    reply->abort();
}

void take(QNetworkReply *reply, Collector *collector)
{
    while (!collector->exceeded && reply->isOpen() && reply->bytesAvailable() > 0) {
        // No more than is there: a read of n bytes first makes room for all n, and the cap is large.
        collector->data += reply->read(
            std::min(reply->bytesAvailable(), collector->mostBytes + 1 - collector->data.size()));
        if (collector->data.size() > collector->mostBytes)
            refuse(reply, collector);
    }
}

} // namespace

void BoundedReply::limit(QNetworkReply *reply, qint64 mostBytes)
{
    auto *collector = new Collector(reply, std::max<qint64>(mostBytes, 0));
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
        else if (announced > collector->data.size())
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
    return std::exchange(collector->data, QByteArray());
}

bool BoundedReply::exceeded(const QNetworkReply *reply)
{
    const Collector *collector = collectorOf(reply);
    return collector && collector->exceeded;
}

} // namespace tavo
