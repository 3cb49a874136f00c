// Below the grid while the week's plan is proposed: the client's approved, rendered clips that are neither on
// the plan nor posted, best first, each a tile to drag onto a slot. Absent when there are none. Tiles are
// kept by clip id; the strip scrolls sideways, by the wheel too, without scroll bars.
#pragma once

#include "Records/Clip.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace tavo {

class AppModel;
class CalendarDrag;
class ClampedLabel;
class ClipPoster;
class ThemedLabel;

// One clip of the strip: poster, title on one line and duration; dragging it carries the clip's id.
class PoolClip : public QWidget {
    Q_OBJECT
public:
    PoolClip(const Clip &clip, CalendarDrag *drag, QWidget *parent = nullptr);

    const Clip &clip() const { return m_clip; }
    void setClip(const Clip &clip);
    QString titleText() const;
    QString durationText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Clip m_clip;
    QPointer<CalendarDrag> m_drag;
    ClipPoster *m_poster;
    ClampedLabel *m_title;
    ThemedLabel *m_duration;
    QPoint m_pressAt;
    bool m_pressed = false;
};

class UnplannedStrip : public QWidget {
    Q_OBJECT
public:
    UnplannedStrip(AppModel &store, CalendarDrag *drag, QWidget *parent = nullptr);

    // Shows the clips not planned for `week`; hides the strip when there are none.
    void setWeek(const QString &week);

    QList<QString> shownClipIds() const { return m_order; }
    PoolClip *tile(const QString &clipId) const { return m_tiles.value(clipId); }
    QScrollArea *scroller() const { return m_scroller; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppModel &m_store;
    QPointer<CalendarDrag> m_drag;
    QScrollArea *m_scroller;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QHash<QString, PoolClip *> m_tiles;
    QList<QString> m_order;
};

} // namespace tavo
