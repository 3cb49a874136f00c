/*
 * Serves one picture at a time, from a cache shared by all instances or else by a download whose
 * result is cached. A download's outcome counts only while m_download still points to it.
 */
#include "Net/RemotePicture.h"

#include "Net/BoundedDownload.h"
#include "Net/BoundedNetwork.h"

#include <QCache>
#include <QCoreApplication>

namespace tavo {

namespace {

BoundedNetwork *pictureNetwork()
{
    // The application owns the network; the QPointer turns null once it is deleted, so no dangling
    // pointer is returned.
    static QPointer<BoundedNetwork> network;
    if (!network)
        network = new BoundedNetwork(QCoreApplication::instance());
    return network;
}

QCache<QUrl, QImage> &pictureCache()
{
    // A 1920x1080 image at 4 bytes a pixel costs 8100, so eight fit.
    static QCache<QUrl, QImage> pictures(64 * 1024); // kilobytes
    return pictures;
}

} // namespace

RemotePicture::RemotePicture(QObject *parent) : QObject(parent) {}

// A download under way is a child, given up as it goes.
RemotePicture::~RemotePicture() = default;

bool RemotePicture::isLoading() const
{
    return !m_download.isNull();
}

void RemotePicture::load(const std::optional<QUrl> &address)
{
    if (address == m_address)
        return;
    if (BoundedDownload *old = m_download) {
        // Cleared before giveUp(), so a finished() emitted from there fails the handler's check
        // and stays unreported.
        m_download = nullptr;
        old->giveUp();
        old->deleteLater();
    }
    m_address = address;
    m_image = QImage();
    if (!address)
        return;
    if (const QImage *cached = pictureCache().object(*address)) {
        m_image = *cached;
        // On a cache hit this signal comes before load() returns.
        Q_EMIT finished();
        return;
    }
    auto *download = new BoundedDownload(*pictureNetwork(), *address, kMostDownloadBytes, this);
    m_download = download;
    connect(download, &BoundedDownload::finished, this, [this, download, wanted = *address] {
        download->deleteLater();
        if (m_download != download)
            return; // replaced by another address
        m_download = nullptr;
        const QImage image = BoundedDownload::picture(download->body().value_or(QByteArray()), kKeptSize);
        if (!image.isNull()) {
            m_image = image;
            // The cache owns the copy, which shares its pixels with m_image.
            pictureCache().insert(wanted, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        }
        Q_EMIT finished();
    });
}

} // namespace tavo
