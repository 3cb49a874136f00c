// The small portrait thumbnail of a clip: its poster picture filling a 9:16 frame (cropped, never
// letterboxed), or a film symbol on a neutral tile while the picture cannot be read. The picture comes from
// the process-wide poster cache at every paint, so a poster written after a render shows on a later paint;
// one not framed yet is framed on the thread pool, the tile showing plain until it is there.
#pragma once

#include "Views/PosterCache.h"

#include <QWidget>

#include <optional>

namespace tavo {

class ClipPoster : public QWidget {
    Q_OBJECT
public:
    ClipPoster(const std::optional<QString> &path, qreal width, qreal cornerRadius,
               QWidget *parent = nullptr);

    std::optional<QString> path() const { return m_path; }
    void setPath(const std::optional<QString> &path);
    qreal posterWidth() const { return m_width; }
    // Drawn see-through, 0 to 1 (the whole frame, picture or placeholder alike).
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    // How this poster frames its picture, to prepare it before it shows.
    PosterCache::Framing framing() const;
    // How a poster `width` wide would frame `path` on the widget `on`.
    static PosterCache::Framing framing(const std::optional<QString> &path, qreal width, qreal cornerRadius,
                                        const QWidget *on);
    // The frame: `width` wide and width × 16 / 9 high.
    QSizeF frameSize() const;
    // Whether the picture can be read now (else the film symbol shows).
    bool showsPicture() const;

    // The part of a picture of `picture` size that fills `frame` with its aspect ratio kept: the whole height
    // of a picture wider than the frame (its sides cut off), the whole width of a taller one.
    static QRectF sourceRect(const QSizeF &picture, const QSizeF &frame);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_path;
    qreal m_width;
    qreal m_radius;
    qreal m_opacity = 1;
    // A framing asked of the thread pool and not answered yet.
    bool m_framing = false;
    // The last framing asked for could not be made: the film symbol shows.
    bool m_unreadable = false;
};

} // namespace tavo
