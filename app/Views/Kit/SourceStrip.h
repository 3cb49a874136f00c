// The whole source video as a film strip with its clips laid on it as spans, and time labels under it at the
// start, the quarters and the end. Clicking a span selects that clip.
#pragma once

#include "Records/Clip.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace tavo {

class SourceStrip : public QWidget {
    Q_OBJECT
public:
    SourceStrip(double duration, const QList<Clip> &clips, const std::optional<QString> &selected,
                QWidget *parent = nullptr);

    void setDuration(double duration);
    void setClips(const QList<Clip> &clips);
    void setSelected(const std::optional<QString> &selected);

    static constexpr qreal stripHeight = 30;
    static constexpr qreal spanHeight = 18;
    static constexpr qreal minimumSpan = 14;
    // The rectangle of `clip`'s span in a strip `width` wide; durations of a second or less count as one.
    static QRectF spanRect(const Clip &clip, double duration, qreal width);
    // The holes in each row of a strip `width` wide: one per 12 pixels, at least one.
    static int holeCount(qreal width);
    // The five time labels: the start, the quarters and the end.
    static QStringList timeLabels(double duration);
    // The clip whose span lies at `point` (the topmost where spans overlap), if any.
    std::optional<Clip> clipAt(const QPointF &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clipSelected(const tavo::Clip &clip);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The strip and its sprocket holes depend only on the width and the colours: drawn once, then copied.
    QPixmap m_film;
    QString m_filmKey;

    double m_duration;
    QList<Clip> m_clips;
    std::optional<QString> m_selected;
};

} // namespace tavo
