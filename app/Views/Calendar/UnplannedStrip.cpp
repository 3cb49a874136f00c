/*
 * Keeps a row of draggable clip tiles in step with the store. UnplannedStrip::setWeek asks the
 * store for the week's clips, drops tiles whose ids are gone, then reuses, refreshes or creates a
 * tile for each clip, in the store's order. A tile turns a left press followed by enough movement
 * into a CalendarDrag call with its clip's id; where the clip lands is not decided here. The strip
 * starts hidden and shows only while setWeek finds clips.
 */
#include "UnplannedStrip.h"

#include "AppModel.h"
#include "CalendarDrag.h"
#include "CalendarTexts.h"
#include "Views/Format.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ClipPoster.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/ThemedLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tavo {

// ---- PoolClip

PoolClip::PoolClip(const Clip &clip, CalendarDrag *drag, QWidget *parent)
    : QWidget(parent), m_clip(clip), m_drag(drag)
{
    setObjectName(QStringLiteral("poolClip"));
    setCursor(Qt::OpenHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    m_poster = new ClipPoster(clip.posterPath, 26, 4, this);
    row->addWidget(m_poster, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ClampedLabel(QString(), Font::system(11, QFont::DemiBold), Foreground::Primary, 1, this);
    m_title->setFixedWidth(120);
    column->addWidget(m_title);
    m_duration =
        new ThemedLabel(QString(), Font::withTabularDigits(Font::system(11)), Foreground::Secondary, this);
    m_duration->setWordWrap(false);
    m_duration->setFixedWidth(120);
    column->addWidget(m_duration);
    row->addLayout(column);
    row->setAlignment(column, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The labels are made empty and filled here, so a new tile and an updated one go through the
    // same path. It has to come after the poster and both labels exist.
    setClip(clip);
}

void PoolClip::setClip(const Clip &clip)
{
    m_clip = clip;
    m_poster->setPath(clip.posterPath);
    m_title->setText(clip.title);
    m_duration->setText(Format::timecode(clip.durationS));
    setToolTip(plainToolTip(clip.title));
    // Reads the duration back from its label, so the label must be set first.
    setAccessibleName(clip.title + QStringLiteral(", ") + m_duration->text());
}

QString PoolClip::titleText() const
{
    return m_title->text();
}

QString PoolClip::durationText() const
{
    return m_duration->text();
}

void PoolClip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 8, Palette::card, this);
}

void PoolClip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void PoolClip::mouseMoveEvent(QMouseEvent *event)
{
    // The tile has no release handler, so the held buttons are checked as well as the earlier
    // press. With a drag distance of 10, a move of 6 across and 3 down (9) is not yet a drag; 6
    // and 4 is.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    // Cleared before the drag starts, so one press starts at most one drag.
    m_pressed = false;
    if (m_drag)
        m_drag->drag(this, m_clip.id);
}

// ---- UnplannedStrip

UnplannedStrip::UnplannedStrip(AppModel &store, CalendarDrag *drag, QWidget *parent)
    : QWidget(parent), m_store(store), m_drag(drag)
{
    setObjectName(QStringLiteral("unplannedStrip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new Eyebrow(QStringLiteral("Approved, not planned"), QStringLiteral("Drag onto a slot"), this));

    m_scroller = new QScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page keeps the arrow keys: a scroll area with the focus would take them.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setWidgetResizable(true);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_row = new QWidget(m_scroller);
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(8);
    // The stretch stays last, because setWeek inserts tiles at indexes before it; it keeps a short
    // row packed at the leading end.
    m_rowLayout->addStretch(1);
    m_scroller->setWidget(m_row);
    m_scroller->viewport()->installEventFilter(this);
    column->addWidget(m_scroller);
    hide();
}

void UnplannedStrip::setWeek(const QString &week)
{
    const QList<Clip> clips = m_store.unplannedClips(week);
    QSet<QString> kept;
    m_order.clear();
    for (const Clip &clip : clips) {
        kept.insert(clip.id);
        m_order.append(clip.id);
    }
    // erase returns the next iterator, so only the kept branch advances.
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        KeyedRemoval::remove(it.value());
        it = m_tiles.erase(it);
    }
    int index = 0;
    for (const Clip &clip : clips) {
        PoolClip *tile = m_tiles.value(clip.id);
        if (!tile) {
            tile = new PoolClip(clip, m_drag, m_row);
            m_tiles.insert(clip.id, tile);
        } else if (!(tile->clip() == clip)) {
            tile->setClip(clip);
        }
        // A new tile has index -1 and is therefore always inserted. When A, B, C becomes C, A, B,
        // only C moves: A and B then already sit at 1 and 2.
        if (m_rowLayout->indexOf(tile) != index) {
            m_rowLayout->removeWidget(tile);
            m_rowLayout->insertWidget(index, tile, 0, Qt::AlignVCenter);
        }
        tile->show();
        ++index;
    }
    // Measured after the tiles are placed, since the row has no vertical scroll bar to reach
    // anything cut off.
    m_scroller->setFixedHeight(m_row->sizeHint().height());
    setVisible(!clips.isEmpty());
}

bool UnplannedStrip::eventFilter(QObject *watched, QEvent *event)
{
    // A vertical wheel over the strip scrolls it sideways, while it has somewhere to go.
    if (watched == m_scroller->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroller->horizontalScrollBar();
        // Devices without pixel deltas fall back to the angle, used as pixels: a common notch of
        // 120 takes the bar from 200 to 80, and setValue keeps it within range.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        if (delta.x() == 0 && delta.y() != 0 && bar->maximum() > 0) {
            bar->setValue(bar->value() - delta.y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavo
