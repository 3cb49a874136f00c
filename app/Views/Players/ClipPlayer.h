// A full player for one video file, with floating controls over the picture (play and pause, position,
// times and a full-screen button). The whole picture is shown, letterboxed on black.
//
// The player object belongs to this view: a new file gets a new player (the old one is paused first), the
// same file keeps playing where it is, and the view pauses its player when it goes away. A view out of
// sight (its page hidden, its window hidden to the tray) plays nothing: autoplay starts when it shows. A file
// it cannot play (gone, or no video) is said over the picture in place of the controls, and loaded again once
// it is back.
#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;

class QSlider;
class QTimer;
class QToolButton;

namespace tavo {

class PlayerControls;
class PlayerNotice;
class VideoSurface;

class ClipPlayer : public QWidget {
    Q_OBJECT
public:
    ClipPlayer(const QUrl &url, bool autoplay, QWidget *parent = nullptr);
    ~ClipPlayer() override;

    QUrl url() const { return m_url; }
    // Shows `url`: a different file is loaded afresh (and starts when autoplay is on); the file already shown
    // is left as it is, playing or paused, unless it could not be played and is there now.
    void setUrl(const QUrl &url);
    bool autoplay() const { return m_autoplay; }
    // Takes effect at the next load; changing it reloads nothing.
    void setAutoplay(bool autoplay);

    QMediaPlayer *player() const { return m_player; }
    VideoSurface *surface() const { return m_surface; }
    PlayerControls *controls() const { return m_controls; }
    PlayerNotice *notice() const { return m_notice; }
    // The file could not be played: the notice says why, and there are no controls.
    bool cannotPlay() const;

    bool isFullScreenShown() const { return m_fullScreen; }
    void setFullScreenShown(bool fullScreen);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    // A new player object was made for a new file.
    void playerChanged(QMediaPlayer *player);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load(const QUrl &url);
    void placeControls();

    QUrl m_url;
    bool m_autoplay;
    QPointer<QMediaPlayer> m_player;
    VideoSurface *m_surface;
    PlayerControls *m_controls;
    PlayerNotice *m_notice;
    bool m_fullScreen = false;
    bool m_switchingWindow = false;
    // Loaded with autoplay while out of sight: starts when the view shows.
    bool m_playWhenShown = false;
};

// The floating controls of `ClipPlayer`: a translucent bar that shows while the pointer moves over the
// picture or the player is paused, and fades out of the way while it plays undisturbed.
class PlayerControls : public QWidget {
    Q_OBJECT
public:
    explicit PlayerControls(ClipPlayer *owner);

    void setPlayer(QMediaPlayer *player);
    // Shows the bar now; while playing it hides again after a pause of the pointer.
    void reveal();
    QString timeText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();

    ClipPlayer *m_owner;
    QPointer<QMediaPlayer> m_player;
    QToolButton *m_playPause;
    QSlider *m_position;
    QLabel *m_time;
    QToolButton *m_fullScreen;
    QTimer *m_idle;
    bool m_hovered = false;
    bool m_dragging = false;
};

} // namespace tavo
