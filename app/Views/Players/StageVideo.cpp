#include "StageVideo.h"

#include "PlayerNotice.h"
#include "VideoSurface.h"

#include <QMediaPlayer>
#include <QVideoSink>

namespace tavo {

StageVideo::StageVideo(QMediaPlayer *player, QWidget *parent)
    : QWidget(parent), m_surface(new VideoSurface(VideoSurface::Gravity::Fit, this)),
      m_notice(new PlayerNotice(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlayer(player);
}

StageVideo::~StageVideo()
{
    detach();
}

void StageVideo::setPlayer(QMediaPlayer *player)
{
    if (player == m_player)
        return;
    detach();
    m_surface->clear();
    m_player = player;
    m_notice->follow(player);
    if (player)
        player->setVideoOutput(m_surface->videoSink());
}

void StageVideo::detach()
{
    // Only the picture is taken away; playback stays as the owner left it.
    if (m_player && m_player->videoSink() == m_surface->videoSink())
        m_player->setVideoOutput(nullptr);
    m_player = nullptr;
    m_notice->follow(nullptr);
}

int StageVideo::heightForWidth(int width) const
{
    return width * 16 / 9;
}

QSize StageVideo::sizeHint() const
{
    return {270, 480};
}

void StageVideo::resizeEvent(QResizeEvent *event)
{
    // The picture follows a resize at once: the surface is laid out here, with nothing animated.
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    m_notice->setGeometry(rect());
}

} // namespace tavo
