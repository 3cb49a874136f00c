/*
 * Plays one file in an endless loop on a surface kept as large as the widget; the player starts in
 * the constructor, pauses on hide, resumes on show and is released in the destructor.
 */
#include "LoopingPreview.h"

#include "PlayerMemory.h"
#include "VideoSurface.h"

#include <QMediaPlayer>
#include <QVideoSink>

namespace tavo {

LoopingPreview::LoopingPreview(const QUrl &url, QWidget *parent)
    : QWidget(parent), m_url(url), m_surface(new VideoSurface(VideoSurface::Gravity::Fill, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    play(url);
}

LoopingPreview::~LoopingPreview()
{
    stop();
}

void LoopingPreview::play(const QUrl &url)
{
    // No audio output at all: the preview is silent whatever the file holds.
    auto *player = new QMediaPlayer(this);
    player->setLoops(QMediaPlayer::Infinite);
    player->setVideoOutput(m_surface->videoSink());
    player->setSource(url);
    m_player = player;
    player->play();
}

void LoopingPreview::stop()
{
    PlayerMemory::release(m_player);
}

void LoopingPreview::setCornerRadius(qreal radius)
{
    m_surface->setCornerRadius(radius);
}

int LoopingPreview::heightForWidth(int width) const
{
    // Height of a 9:16 frame: a width of 270 gives 480, matching sizeHint().
    return width * 16 / 9;
}

QSize LoopingPreview::sizeHint() const
{
    return {270, 480};
}

void LoopingPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resumes at every show, unlike ClipPlayer: with no controls here, a pause comes from
    // hideEvent() and not from the user.
    if (m_player)
        m_player->play();
}

void LoopingPreview::hideEvent(QHideEvent *event)
{
    if (m_player)
        m_player->pause();
    QWidget::hideEvent(event);
}

void LoopingPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
}

} // namespace tavo
