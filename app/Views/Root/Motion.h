// Entrances and exits of the first-run views: a widget drawn faded and lowered while it comes into place or
// leaves, without moving it in its layout. The motion is drawn, so layouts and geometry stay where they are
// meant to be throughout.
#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>

class QPropertyAnimation;

namespace tavo {

// At progress 1 the widget draws as usual; at 0 it is transparent and `distance` below its place; in between
// both blend linearly. It may draw up to `distance` below the widget's own rectangle.
class RiseEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    explicit RiseEffect(qreal distance, QObject *parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    qreal distance() const { return m_distance; }
    void setDistance(qreal distance);
    // How far below its place the widget is drawn now.
    qreal offset() const { return m_distance * (1 - m_progress); }

    // Runs the progress from where it is to `to` over `msecs`; a run still going is replaced.
    void run(qreal to, int msecs, QEasingCurve curve);
    bool isRunning() const;
    // The one animation every run uses, for its finished() signal.
    QPropertyAnimation *animation() const { return m_animation; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_distance;
    qreal m_progress = 1;
    QPropertyAnimation *m_animation;
};

} // namespace tavo
