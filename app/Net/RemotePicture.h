// One picture from the web, loaded through the process's one picture network and kept in a memory cache of
// the pictures that arrived, shared by every view that shows remote stills (video thumbnails, the brand
// preview's frame). Redirects are followed by hand, a few at most and only to addresses at least as safe
// (BoundedDownload); nothing is written to disk. What a picture costs is bounded: its download, its size in
// memory and the cache.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <optional>

namespace tavo {

class BoundedDownload;

class RemotePicture : public QObject {
    Q_OBJECT
public:
    // A download larger than this is abandoned: no still of a video needs it.
    static constexpr qint64 kMostDownloadBytes = 8 * 1024 * 1024;
    // The largest picture kept: a full-HD frame, enough for any place a still is drawn.
    static constexpr QSize kKeptSize{1920, 1080};

    explicit RemotePicture(QObject *parent = nullptr);
    ~RemotePicture() override;

    // Starts loading `address` unless it is the one already loaded or loading; another address drops the
    // picture and the request of the one before. None forgets the picture.
    void load(const std::optional<QUrl> &address);
    std::optional<QUrl> address() const { return m_address; }
    // The picture once it arrived; null while it loads, after it failed, and without an address.
    const QImage &image() const { return m_image; }
    bool isLoading() const;

Q_SIGNALS:
    // The picture arrived, or failed to.
    void finished();

private:
    std::optional<QUrl> m_address;
    QImage m_image;
    QPointer<BoundedDownload> m_download;
};

} // namespace tavo
