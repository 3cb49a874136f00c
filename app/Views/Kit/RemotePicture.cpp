/*
 * Loads one picture at a time, through a network manager and a cache of decoded pictures that all
 * instances share. load() drops the previous request and image, then answers from the cache or
 * starts a size-limited download. finished() follows either way, with the image left null when the
 * download yields no picture.
 */
#include "RemotePicture.h"

#include "BoundedDownload.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace tavo {

namespace {

QNetworkAccessManager *network()
{
    // The application object owns the manager; the guarded pointer turns null once that is gone.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setTransferTimeout(30000);
    }
    return manager;
}

QCache<QUrl, QImage> &pictureCache()
{
    static QCache<QUrl, QImage> pictures(64 * 1024); // kilobytes
    return pictures;
}

} // namespace

RemotePicture::RemotePicture(QObject *parent) : QObject(parent) {}

RemotePicture::~RemotePicture()
{
    if (m_reply)
        m_reply->abort();
}

bool RemotePicture::isLoading() const
{
    return !m_reply.isNull();
}

void RemotePicture::load(const std::optional<QUrl> &address)
{
    if (address == m_address)
        return;
    if (m_reply) {
        QNetworkReply *old = m_reply;
        // Cleared before abort(), which emits the reply's finished() at once: the handler then
        // finds another m_reply and only releases the old one.
        m_reply = nullptr;
        old->abort();
    }
    m_address = address;
    m_image = QImage();
    if (!address)
        return;
    if (const QImage *cached = pictureCache().object(*address)) {
        m_image = *cached;
        // Emitted inside load(), so a listener has to be connected before calling it.
        Q_EMIT finished();
        return;
    }
    QNetworkRequest request(*address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network()->get(request);
    BoundedDownload::limit(reply, kMostDownloadBytes);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, wanted = *address] {
        reply->deleteLater();
        if (m_reply != reply)
            return; // replaced by another address
        m_reply = nullptr;
        const QImage image =
            BoundedDownload::picture(BoundedDownload::body(reply), kKeptSize);
        if (!image.isNull()) {
            m_image = image;
            // Cost in kilobytes, at least 1 so that tiny pictures count too: 80000 bytes cost 78.
            // The cache owns the copy.
            pictureCache().insert(wanted, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        }
        Q_EMIT finished();
    });
}

} // namespace tavo
