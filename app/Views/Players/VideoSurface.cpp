#include "VideoSurface.h"

#include "MediaBackend.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>

namespace tavo {

// What the sink's thread leaves for the surface: the latest frame, and whether the surface has been told.
struct VideoSurface::Mailbox {
    QMutex mutex;
    QVideoFrame frame;
    bool told = false;
    VideoSurface *surface = nullptr; // null once the surface is gone
};

VideoSurface::VideoSurface(Gravity gravity, QWidget *parent)
    : QWidget(parent), m_mailbox(std::make_shared<Mailbox>()), m_sink(nullptr), m_gravity(gravity)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_mailbox->surface = this;

    // Made in its thread: the sink's parts take the thread they are made in. The frames arrive there; they
    // reach the surface as the GUI thread gets to them, the latest one only.
    QObject *home = MediaBackend::frameHome();
    QMetaObject::invokeMethod(
        home, [this] { m_sink = new QVideoSink; }, Qt::BlockingQueuedConnection);
    QObject::connect(
        m_sink, &QVideoSink::videoFrameChanged, m_sink,
        [mailbox = m_mailbox](const QVideoFrame &frame) {
            const QMutexLocker lock(&mailbox->mutex);
            mailbox->frame = frame;
            if (mailbox->surface && !std::exchange(mailbox->told, true))
                QMetaObject::invokeMethod(mailbox->surface, &VideoSurface::takeFrame, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

VideoSurface::~VideoSurface()
{
    {
        const QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->surface = nullptr;
        m_mailbox->frame = QVideoFrame();
    }
    // Every player has let go of the sink by now (each owner detaches its player first or takes the sink).
    if (m_sink)
        m_sink->deleteLater();
}

void VideoSurface::takeFrame()
{
    QVideoFrame frame;
    {
        const QMutexLocker lock(&m_mailbox->mutex);
        frame = std::exchange(m_mailbox->frame, QVideoFrame());
        m_mailbox->told = false;
    }
    if (!frame.isValid())
        return;
    m_frame = frame;
    update();
    Q_EMIT frameShown();
}

void VideoSurface::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void VideoSurface::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void VideoSurface::clear()
{
    {
        // A frame of the stream before must not come back after this.
        const QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->frame = QVideoFrame();
    }
    m_frame = QVideoFrame();
    update();
}

int VideoSurface::heightForWidth(int width) const
{
    return width * 16 / 9;
}

QSize VideoSurface::sizeHint() const
{
    return {270, 480};
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_radius, m_radius);
        p.setClipPath(clip);
    }
    if (m_background.alpha() > 0)
        p.fillRect(bounds, m_background);
    if (!m_frame.isValid())
        return;
    QVideoFrame frame = m_frame;
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::transparent;
    options.aspectRatioMode =
        m_gravity == Gravity::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    frame.paint(&p, bounds, options);
}

} // namespace tavo
