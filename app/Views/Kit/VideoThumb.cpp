#include "VideoThumb.h"

#include "Accessibility.h"
#include "Views/Icons.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tavo {

namespace {

// Remote thumbnails: one network manager for the process and a memory cache of the pictures that arrived.
QNetworkAccessManager *network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setTransferTimeout(30000);
    }
    return manager;
}

QCache<QUrl, QImage> &remoteCache()
{
    static QCache<QUrl, QImage> cache(64 * 1024); // kilobytes
    return cache;
}

// The largest 16:9 rectangle that fits in `bounds`, centred.
QRectF fitted(const QRectF &bounds)
{
    QSizeF size(16, 9);
    size.scale(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.center().x() - size.width() / 2.0, bounds.center().y() - size.height() / 2.0, size.width(),
            size.height()};
}

// Draws `image` over `frame`, filling it and cropping what overflows.
void drawFilling(QPainter &p, const QImage &image, const QRectF &frame)
{
    QSizeF size = image.size();
    size.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(frame.center().x() - size.width() / 2.0, frame.center().y() - size.height() / 2.0,
                        size.width(), size.height());
    p.drawImage(target, image);
}

} // namespace

VideoThumb::VideoThumb(const Video &video, const std::optional<QString> &poster, qreal cornerRadius,
                       QWidget *parent)
    : QWidget(parent), m_radius(cornerRadius)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Accessibility::hide(this);
    setVideo(video, poster);
}

VideoThumb::~VideoThumb()
{
    if (m_reply)
        m_reply->abort();
}

void VideoThumb::setVideo(const Video &video, const std::optional<QString> &poster)
{
    const std::optional<QUrl> remote = remoteAddress(video);
    if (remote != m_remote) {
        if (m_reply)
            m_reply->abort();
        m_remoteImage = QImage();
        m_remoteStarted = false;
    }
    m_video = video;
    m_poster = poster;
    m_remote = remote;
    if (isVisible())
        startRemote();
    update();
}

std::optional<QUrl> VideoThumb::remoteAddress(const Video &video)
{
    if (!video.thumbnailUrl || video.thumbnailUrl->isEmpty())
        return std::nullopt;
    const QUrl url(*video.thumbnailUrl, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString VideoThumb::symbolFor(const Video &video)
{
    return video.source == u"file" ? QStringLiteral("film") : QStringLiteral("play.rectangle");
}

VideoThumb::Shown VideoThumb::shown() const
{
    if (m_remote)
        return m_remoteImage.isNull() ? Shown::Nothing : Shown::Remote;
    if (PosterCache::image(m_poster))
        return Shown::Poster;
    return Shown::Symbol;
}

int VideoThumb::heightForWidth(int width) const
{
    return width * 9 / 16;
}

QSize VideoThumb::sizeHint() const
{
    return {160, 90};
}

void VideoThumb::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startRemote();
}

void VideoThumb::startRemote()
{
    if (!m_remote || m_remoteStarted)
        return;
    m_remoteStarted = true;
    if (const QImage *cached = remoteCache().object(*m_remote)) {
        m_remoteImage = *cached;
        update();
        return;
    }
    QNetworkRequest request(*m_remote);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = network()->get(request);
    const QUrl address = *m_remote;
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply, address] {
        if (!reply)
            return;
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError && m_remote == address) {
            QImageReader reader(reply);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull()) {
                m_remoteImage = image;
                remoteCache().insert(address, new QImage(image),
                                     qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            }
        }
        update();
        Q_EMIT remoteFinished();
    });
}

void VideoThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = fitted(QRectF(rect()));
    QPainterPath clip;
    clip.addRoundedRect(frame, m_radius, m_radius);
    p.setClipPath(clip);
    p.fillRect(frame, Palette::fillStrong.resolved(this));

    if (m_remote) {
        // A remote picture wins over the poster; while it loads, or when it failed, the backdrop shows.
        if (!m_remoteImage.isNull())
            drawFilling(p, m_remoteImage, frame);
        return;
    }
    if (const std::optional<QImage> poster = PosterCache::image(m_poster)) {
        drawFilling(p, *poster, frame);
        return;
    }
    const qreal side = 17 * 1.2;
    Icons::paint(p, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                 symbolFor(m_video), Palette::tertiary(this), QFont::Light);
}

} // namespace tavo
