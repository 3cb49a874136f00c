// A silent preview that repeats one video file without end and without controls, filling its frame (the
// picture's edges are cropped). It keeps the file it was made with: to preview another file, make a new one.
// Playback stops when the preview goes away, and rests while it is hidden.
#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace tavo {

class VideoSurface;

class LoopingPreview : public QWidget {
    Q_OBJECT
public:
    explicit LoopingPreview(const QUrl &url, QWidget *parent = nullptr);
    ~LoopingPreview() override;

    QUrl url() const { return m_url; }
    QMediaPlayer *player() const { return m_player; }
    VideoSurface *surface() const { return m_surface; }
    void setCornerRadius(qreal radius);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void play(const QUrl &url);
    void stop();

    QUrl m_url;
    VideoSurface *m_surface;
    QPointer<QMediaPlayer> m_player;
};

} // namespace tavo
