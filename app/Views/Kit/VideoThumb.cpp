#include "VideoThumb.h"

#include "Accessibility.h"
#include "Views/Icons.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include "Net/RemotePicture.h"

#include <QPainter>
#include <QPainterPath>

namespace tavo {

namespace {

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
    : QWidget(parent), m_radius(cornerRadius), m_picture(new RemotePicture(this))
{
    connect(m_picture, &RemotePicture::finished, this, [this] {
        update();
        Q_EMIT remoteFinished();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Accessibility::hide(this);
    setVideo(video, poster);
}

VideoThumb::~VideoThumb() = default;

void VideoThumb::setVideo(const Video &video, const std::optional<QString> &poster)
{
    // Lists bring every row up to date at each engine revision: an unchanged picture is not drawn again.
    if (video == m_video && poster == m_poster)
        return;
    const std::optional<QUrl> remote = remoteAddress(video);
    if (remote != m_remote)
        m_picture->load(std::nullopt);
    // A video whose job moved is drawn alike: only its picture's source and its symbol are drawn.
    const bool drawnAlike =
        poster == m_poster && remote == m_remote && symbolFor(video) == symbolFor(m_video);
    m_video = video;
    m_poster = poster;
    m_remote = remote;
    if (isVisible())
        startRemote();
    if (!drawnAlike)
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
        return remoteImage().isNull() ? Shown::Nothing : Shown::Remote;
    if (PosterCache::available(m_poster))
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
    // Loaded once shown, so rows scrolled out of sight fetch nothing.
    if (m_remote)
        m_picture->load(m_remote);
}

QImage VideoThumb::remoteImage() const
{
    return m_picture->address() == m_remote ? m_picture->image() : QImage();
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
        if (const QImage image = remoteImage(); !image.isNull())
            drawFilling(p, image, frame);
        return;
    }
    const QSize covering = PosterCache::pixels(this, frame.size());
    if (const std::optional<QImage> poster = PosterCache::imageInMemory(m_poster, covering)) {
        drawFilling(p, *poster, frame);
        return;
    }
    if (PosterCache::available(m_poster)) {
        // Read off the GUI thread, once for its path and size; the backdrop shows meanwhile.
        const QString wanted = *m_poster + QLatin1Char('\n') + QString::number(covering.width());
        if (m_posterAsked != wanted) {
            m_posterAsked = wanted;
            PosterCache::load(m_poster, covering, this, [this] { update(); });
        }
        return;
    }
    const qreal side = 17 * 1.2;
    Icons::paint(p, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                 symbolFor(m_video), Palette::tertiary(this), QFont::Light);
}

} // namespace tavo
