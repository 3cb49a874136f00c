// The one way tavo sends a request to a server, so that no answer, from any server and by any route, holds
// more than its cap and a read buffer.
//
// Qt bounds an answer only on the transfer it was told of: the read buffer a reply is given holds back its
// own transfer, not the new one Qt starts by itself behind a redirect, and over HTTP/2 Qt opens its flow
// window as it receives, whatever the buffer. So every request sent here speaks HTTP/1.1 only and follows no
// redirect by itself: a redirect comes back as the answer it is (a 3xx status, its body bounded like any
// other), and the caller refuses it, or follows it by hand as a new request through the same bound
// (BoundedFetch). The manager stays inside: a caller cannot send around it.
#pragma once

#include "Net/BoundedReply.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;

namespace tavo {

class BoundedNetwork : public QObject {
    Q_OBJECT
public:
    explicit BoundedNetwork(QObject *parent = nullptr);
    ~BoundedNetwork() override;

    // For every request: the proxy (none for the engine on loopback) and the longest time without a byte,
    // which a request's own time-out overrides.
    void setProxy(const QNetworkProxy &proxy);
    void setTransferTimeout(std::chrono::milliseconds timeout);

    // Sends `request` as `method`, with `body` when there is one, and reads its answer within `bound`
    // (BoundedReply::body, pieces, exceeded, stalled). The reply is a child of this object; the caller
    // deletes it once it has finished.
    QNetworkReply *send(QNetworkRequest request, const QByteArray &method,
                        const std::optional<QByteArray> &body, const BoundedReply::Bound &bound);
    // A GET whose bytes the caller takes itself as they arrive (a download written to a file), with no more
    // than `readBuffer` held ahead of it. The caller bounds what it takes and gives the reply up
    // (BoundedReply::giveUp) once it has had enough.
    QNetworkReply *stream(QNetworkRequest request, qint64 readBuffer);

    // Gives up every request under way; each finishes as cancelled.
    void giveUpAll();

    // Whether a finished reply is a redirect (a 3xx status), which nothing here follows.
    static bool isRedirect(const QNetworkReply *reply);

private:
    QNetworkRequest bounded(QNetworkRequest request) const;

    QNetworkAccessManager *m_manager;
};

} // namespace tavo
