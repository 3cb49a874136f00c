// A widget that draws the frames of a media player itself, from a QVideoSink. QVideoWidget is a native
// window in this Qt, so nothing could be drawn over it and it cannot have rounded corners; this surface is a
// plain widget that other widgets can sit on.
//
// Without a size from its layout it takes 270 x 480 (a 9:16 portrait frame); given only a width, it is 16/9
// of that width tall.
#pragma once

#include <QVideoFrame>
#include <QWidget>

#include <memory>
#include <utility>

class QVideoSink;

namespace tavo {

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Gravity {
        Fit,  // the whole picture, letterboxed
        Fill, // the frame filled, the picture's edges cropped
    };

    explicit VideoSurface(Gravity gravity, QWidget *parent = nullptr);
    ~VideoSurface() override;

    QVideoSink *videoSink() const { return m_sink; }
    // Hands the sink to whoever keeps the player that draws into it past this surface; the caller deletes it
    // (with deleteLater: it lives in a thread of its own) once no player holds it. Frames that still come
    // are dropped.
    QVideoSink *takeSink() { return std::exchange(m_sink, nullptr); }
    QVideoFrame currentFrame() const { return m_frame; }
    Gravity gravity() const { return m_gravity; }
    void setCornerRadius(qreal radius);
    // The colour behind a letterboxed picture; transparent by default.
    void setBackground(const QColor &color);
    // Forgets the last frame, so the surface shows its background until the next one.
    void clear();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Mailbox;
    void takeFrame();

    std::shared_ptr<Mailbox> m_mailbox;
    QVideoSink *m_sink;
    QVideoFrame m_frame;
    Gravity m_gravity;
    qreal m_radius = 0;
    QColor m_background = Qt::transparent;
};

} // namespace tavo
