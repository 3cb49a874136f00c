/*
 * Fetches one web file by GET, following redirects itself, and can decode the result as a picture.
 * The constructor sends the first request; arrived() then either sends the next hop through
 * request() or ends the download with finished(), after which body() holds the bytes or nothing.
 * `m_reply` is the state the steps share: it points to the request under way and is null when none
 * is. The network is held by reference and must outlive the download.
 */
#include "Net/BoundedDownload.h"

#include "Net/BoundedNetwork.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QNetworkReply>

namespace tavo {

namespace {

// QUrl keeps schemes in lower case, so an exact comparison is enough.
bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// The statuses that carry an address to go on to; the others of 3xx ask nothing that a download can do.
bool leadsOn(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

BoundedDownload::BoundedDownload(BoundedNetwork &network, const QUrl &address, qint64 mostBytes,
                                 QObject *parent)
    : QObject(parent), m_network(network), m_mostBytes(mostBytes)
{
    request(address);
}

BoundedDownload::~BoundedDownload()
{
    // The reply belongs to the network's manager, not to this object, and would otherwise go on
    // loading.
    giveUp();
}

void BoundedDownload::giveUp()
{
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before the reply is given up, so that an end it reports on the
        // way cannot reach arrived() and emit finished(). As arrived() will not run, the reply is
        // scheduled for deletion here.
        m_reply = nullptr;
        reply->disconnect(this);
        BoundedReply::giveUp(reply);
        reply->deleteLater();
    }
}

// The byte cap and the idle timeout start afresh at each hop; neither limits the redirect chain as
// a whole.
void BoundedDownload::request(const QUrl &address)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(int(kIdleTimeout.count()));
    BoundedReply::Bound bound;
    bound.mostBytes = m_mostBytes;
    QNetworkReply *reply = m_network.send(request, "GET", std::nullopt, bound);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { arrived(reply); });
}

void BoundedDownload::arrived(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_reply != reply)
        return;
    m_reply = nullptr;
    // Without an HTTP status this is 0, which matches neither branch, and the download ends with
    // no body.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && leadsOn(status)) {
        // Resolved against the address of this hop, not the first one. After five redirects
        // followed, a sixth is not: control falls through to finished() with no body.
        const std::optional<QUrl> next = redirectTarget(reply->url(), reply->rawHeader("Location"));
        if (next && m_hops < kMostHops) {
            ++m_hops;
            request(*next);
            return;
        }
    } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
        m_body = BoundedReply::body(reply);
    }
    Q_EMIT finished();
}

// A relative location is resolved first, so the scheme and host tests see the full address:
// "c.png" from /a/b.png leads to /a/c.png on the same host. Strict parsing refuses a malformed
// address instead of repairing it.
std::optional<QUrl> BoundedDownload::redirectTarget(const QUrl &from, const QByteArray &location)
{
    const QByteArray trimmed = location.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl given = QUrl::fromEncoded(trimmed, QUrl::StrictMode);
    if (!given.isValid())
        return std::nullopt;
    const QUrl target = from.resolved(given);
    if (!target.isValid() || !isWebScheme(target.scheme()) || target.host().isEmpty())
        return std::nullopt;
    if (from.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
        return std::nullopt;
    return target;
}

QImage BoundedDownload::picture(const QByteArray &bytes, QSize box)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size the file is stored at, before any turn it asks for: the scale is the same either way.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The scaled size applies before the turn, hence the transposed box. A 4000x3000 file turned
    // upright for a 200x100 box is fitted to 100x200, giving 267x200 and, once turned, 200x267;
    // the box as given would leave it 150 wide, too narrow.
    const QSize stored = reader.size();
    const QSize fitted = stored.scaled(turned ? box.transposed() : box, Qt::KeepAspectRatioByExpanding);
    if (stored.isValid() && fitted.width() < stored.width())
        reader.setScaledSize(fitted);
    // After a scaled read one side equals the box, so the test below, which wants both sides
    // larger, does not scale it twice.
    const QImage image = reader.read();
    // A format that tells no size ahead is read whole and made smaller after.
    if (image.width() > box.width() && image.height() > box.height())
        return image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

} // namespace tavo
