// A file from the web, such as a picture from its host, bounded: the download is given up once it brings
// more than its cap, and a redirect, ordinary on such hosts, is followed by hand, a few hops at most, each
// hop a request of its own through the same bound and none of them to a less safe address. Shared by the
// pictures the views show (RemotePicture, post thumbnails).
#pragma once

#include "Net/BoundedReply.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace tavo {

class BoundedNetwork;

class BoundedDownload : public QObject {
    Q_OBJECT
public:
    // The most redirects followed for one download.
    static constexpr int kMostHops = 5;
    // The longest time without a byte.
    static constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::seconds(30);

    // Starts a GET of `address` through `network`, read up to `mostBytes` at each hop.
    BoundedDownload(BoundedNetwork &network, const QUrl &address, qint64 mostBytes,
                    QObject *parent = nullptr);
    // Gives up a download under way.
    ~BoundedDownload() override;

    // Gives the download up; it then finishes with no body, and says nothing more.
    void giveUp();
    bool isRunning() const { return !m_reply.isNull(); }
    // What the download brought once it has finished: the body of a successful answer; none when it failed,
    // brought more than its cap, led to too many redirects or to one that is not followed.
    const std::optional<QByteArray> &body() const { return m_body; }
    // The redirects followed.
    int hops() const { return m_hops; }

    // Where a redirect from `from` to `location` (as the answer's Location gives it, perhaps relative) leads,
    // when it may be followed: to http or https only, and never from https to plain http.
    static std::optional<QUrl> redirectTarget(const QUrl &from, const QByteArray &location);

    // The picture in `bytes`, no larger than it needs to be to cover `box` (its proportions kept, never made
    // larger); null when the bytes hold no picture.
    static QImage picture(const QByteArray &bytes, QSize box);

Q_SIGNALS:
    // The download has ended, with a body or without (not after giveUp()).
    void finished();

private:
    void request(const QUrl &address);
    void arrived(QNetworkReply *reply);

    BoundedNetwork &m_network;
    const qint64 m_mostBytes;
    QPointer<QNetworkReply> m_reply;
    std::optional<QByteArray> m_body;
    int m_hops = 0;
};

} // namespace tavo
