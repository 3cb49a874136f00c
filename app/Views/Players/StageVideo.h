// A bare video surface for a player somebody else owns: it shows the player's picture (whole, letterboxed)
// and never starts, pauses, seeks or releases it. Removing the surface only detaches it from the player. A
// file the player cannot play is said over the picture.
#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QWidget>

namespace tavo {

class PlayerNotice;
class VideoSurface;

class StageVideo : public QWidget {
    Q_OBJECT
public:
    explicit StageVideo(QMediaPlayer *player, QWidget *parent = nullptr);
    ~StageVideo() override;

    QMediaPlayer *player() const { return m_player; }
    // Shows `player`; the same player object again changes nothing.
    void setPlayer(QMediaPlayer *player);
    VideoSurface *surface() const { return m_surface; }
    PlayerNotice *notice() const { return m_notice; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void detach();

    QPointer<QMediaPlayer> m_player;
    VideoSurface *m_surface;
    PlayerNotice *m_notice;
};

} // namespace tavo
