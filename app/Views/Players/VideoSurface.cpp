#include "VideoSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>

namespace tavo {

VideoSurface::VideoSurface(Gravity gravity, QWidget *parent)
    : QWidget(parent), m_sink(new QVideoSink(this)), m_gravity(gravity)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        update();
        Q_EMIT frameShown();
    });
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
