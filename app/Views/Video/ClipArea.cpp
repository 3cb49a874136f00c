#include "ClipArea.h"

#include "VideoPageRules.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipMenu.h"
#include "Views/Clips/ClipRow.h"
#include "Views/Kit/AdaptiveGrid.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Theme.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <tuple>
#include <utility>

namespace tavo {

namespace {

// The height of a 9:16 tile `width` wide.
int portraitHeight(int width)
{
    return qRound(width * 16.0 / 9.0);
}

int heightAt(const QWidget *widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// Out and back in one curve: 0 to 1 in the first half and 1 to 0 in the second, each half an
// ease-in-ease-out, so one looping animation makes both phases of the pulse.
qreal thereAndBack(qreal progress)
{
    return (1.0 - std::cos(2.0 * M_PI * progress)) / 2.0;
}

} // namespace

ClipArea::ClipArea(AppModel &store, QScrollArea *scroller, QWidget *parent)
    : QWidget(parent), m_store(store), m_scroller(scroller), m_columnMaximum(VideoPage::kColumnMaximum)
{
    setObjectName(QStringLiteral("clipArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_scroller) {
        connect(m_scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipArea::place);
        m_scroller->viewport()->installEventFilter(this);
    }
}

void ClipArea::setClips(const QList<Clip> &clips, Mode mode)
{
    if (mode != m_mode) {
        // The other form's widgets go: a list row and a card of one clip are never both kept.
        for (QWidget *w : m_mode == Mode::Grid ? QList<QWidget *>(m_cards.cbegin(), m_cards.cend())
                                               : QList<QWidget *>(m_rows.cbegin(), m_rows.cend())) {
            KeyedRemoval::remove(w);
        }
        m_cards.clear();
        m_rows.clear();
        m_mode = mode;
    }
    QSet<QString> kept;
    for (const Clip &clip : clips)
        kept.insert(clip.id);
    const auto prune = [&kept](auto &widgets) {
        for (auto it = widgets.begin(); it != widgets.end();) {
            if (kept.contains(it.key())) {
                ++it;
                continue;
            }
            KeyedRemoval::remove(it.value());
            it = widgets.erase(it);
        }
    };
    prune(m_cards);
    prune(m_rows);
    for (const Clip &clip : clips) {
        if (ClipCard *card = m_cards.value(clip.id); card && !(card->clip() == clip))
            card->setClip(clip);
        if (ClipRow *row = m_rows.value(clip.id); row && !(row->clip() == clip))
            row->setClip(clip);
    }
    m_clips = clips;
    place();
}

void ClipArea::setColumnMaximum(int width)
{
    if (width == m_columnMaximum)
        return;
    m_columnMaximum = width;
    schedulePlace();
}

QList<ClipCard *> ClipArea::madeCards() const
{
    QList<ClipCard *> out;
    for (const Clip &clip : m_clips) {
        if (ClipCard *card = m_cards.value(clip.id))
            out.append(card);
    }
    return out;
}

void ClipArea::setSelected(const std::optional<QString> &clipId)
{
    m_selected = clipId;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelected(clipId == it.key());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setSelected(clipId == it.key());
}

QWidget *ClipArea::chosen() const
{
    if (m_selected) {
        if (QWidget *selected = widgetOf(*m_selected))
            return selected;
    }
    for (const Clip &clip : m_clips) {
        if (QWidget *made = widgetOf(clip.id))
            return made;
    }
    return nullptr;
}

bool ClipArea::openChosenMenu(QKeyEvent *event)
{
    if (!ClipMenu::opensMenu(event->key(), event->modifiers()))
        return false;
    QWidget *target = chosen();
    if (!target || !target->isVisible())
        return false;
    // From the keyboard, so the ring shows where the menu belongs.
    target->setFocus(Qt::TabFocusReason);
    QKeyEvent again(event->type(), event->key(), event->modifiers(), event->text());
    QCoreApplication::sendEvent(target, &again);
    event->accept();
    return true;
}

QWidget *ClipArea::widgetOf(const QString &clipId) const
{
    if (m_mode == Mode::Grid)
        return m_cards.value(clipId);
    return m_rows.value(clipId);
}

QRect ClipArea::rectOf(const QString &clipId) const
{
    const QList<QRect> rects = layoutRects(width());
    for (qsizetype i = 0; i < m_clips.size(); ++i) {
        if (m_clips[i].id == clipId)
            return rects.value(i);
    }
    return {};
}

QSize ClipArea::sizeHint() const
{
    return {400, m_height};
}

void ClipArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ClipArea::event(QEvent *event)
{
    // Shown for the first time, or the page around it moved: cards near the view may be due now.
    if (event->type() == QEvent::Show || event->type() == QEvent::Move)
        schedulePlace();
    if (event->type() == QEvent::Paint)
        painted();
    return QWidget::event(event);
}

bool ClipArea::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroller && watched == m_scroller->viewport() && event->type() == QEvent::Resize)
        schedulePlace();
    // The window paints this area's page (wherever the area lies in it) on this event.
    if (watched == m_paintingWindow && event->type() == QEvent::UpdateRequest && isVisible())
        painted();
    return QWidget::eventFilter(watched, event);
}

void ClipArea::schedulePlace()
{
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_placeQueued = false;
        place();
    });
}

QList<QRect> ClipArea::layoutRects(int width) const
{
    QList<QRect> rects;
    rects.reserve(m_clips.size());
    if (m_mode == Mode::Grid) {
        const ColumnFit columns =
            fitColumns(width, VideoPage::kColumnMinimum, m_columnMaximum, VideoPage::kColumnSpacing);
        const int across = qMax(1, columns.count);
        const int cell = columns.width;
        const int height = portraitHeight(cell);
        for (qsizetype i = 0; i < m_clips.size(); ++i) {
            const int column = int(i % across);
            const int line = int(i / across);
            rects.append(QRect(column * (cell + VideoPage::kColumnSpacing),
                               line * (height + VideoPage::kGridRowSpacing), cell, height));
        }
        return rects;
    }
    int y = 0;
    for (const Clip &clip : m_clips) {
        const ClipRow *row = m_rows.value(clip.id);
        const int h = row ? qMax(heightAt(row, width), row->minimumSizeHint().height()) : kEstimatedRowHeight;
        rects.append(QRect(0, y, width, h));
        y += h + VideoPage::kListSpacing;
    }
    return rects;
}

QWidget *ClipArea::make(const Clip &clip, int width)
{
    QWidget *made = nullptr;
    if (m_mode == Mode::Grid) {
        auto *card = new ClipCard(m_store, clip, this);
        card->setSelected(m_selected == clip.id);
        connect(card, &ClipCard::opened, this, [this, id = clip.id] { Q_EMIT opened(id); });
        m_cards.insert(clip.id, card);
        made = card;
    } else {
        auto *row = new ClipRow(m_store, clip, this);
        row->fitTo(width);
        row->setSelected(m_selected == clip.id);
        connect(row, &ClipRow::opened, this, [this, id = clip.id] { Q_EMIT opened(id); });
        m_rows.insert(clip.id, row);
        made = row;
    }
    made->resize(width, made->height());
    made->show();
    return made;
}

QRect ClipArea::visiblePart() const
{
    if (!m_scroller || !m_scroller->viewport())
        return rect();
    QWidget *viewport = m_scroller->viewport();
    // Not in its page yet: only its top counts as in view.
    if (!viewport->isAncestorOf(this))
        return QRect(0, 0, width(), 0);
    return QRect(0, mapFrom(viewport, QPoint(0, 0)).y(), width(), viewport->height());
}

void ClipArea::place()
{
    arrange(false);
}

void ClipArea::makeAhead()
{
    m_aheadQueued = false;
    arrange(true);
}

void ClipArea::arrange(bool oneLineAhead)
{
    if (m_placing)
        return;
    m_placing = true;
    const QRect seen = visiblePart();
    const QRect near = seen.adjusted(0, -kAhead, 0, kAhead);
    const auto within = [](const QRect &r, const QRect &part) {
        return r.bottom() >= part.top() && r.top() <= part.bottom();
    };

    const int w = width();
    // Each row takes its form for the width before it is asked its height.
    for (ClipRow *row : std::as_const(m_rows))
        row->fitTo(w);
    // A row made now has its own height, which moves the ones after it: the places are taken again.
    QList<QRect> rects = layoutRects(w);
    // The clips near the view whose cards are not made yet: in view, and out of it.
    const auto due = [&] {
        QList<qsizetype> inView;
        QList<qsizetype> ahead;
        for (qsizetype i = 0; i < m_clips.size(); ++i) {
            const QString &id = m_clips[i].id;
            if ((m_mode == Mode::Grid ? m_cards.contains(id) : m_rows.contains(id)) ||
                !within(rects[i], near))
                continue;
            (within(rects[i], seen) ? inView : ahead).append(i);
        }
        return std::pair(inView, ahead);
    };
    // A row is given an estimated height until it is made: one made above the first row in view moves that
    // row by the difference, which the view takes back, so what the reader looks at stays still.
    std::optional<qsizetype> steady;
    if (m_mode == Mode::List && m_scroller && seen.height() > 0) {
        for (qsizetype i = 0; i < m_clips.size(); ++i) {
            if (rects[i].bottom() >= seen.top()) {
                steady = i;
                break;
            }
        }
    }
    const int steadyTop = steady ? rects[*steady].top() : 0;
    auto [inView, ahead] = due();
    // Before the area first paints, nothing: the page around it shows first, its cards a turn later. Then
    // what is in view at once, and what lies ahead a line a turn.
    QList<qsizetype> making;
    const bool makingInView = m_painted && !inView.isEmpty();
    if (makingInView) {
        making = inView;
    } else if (m_painted && oneLineAhead && !ahead.isEmpty()) {
        for (const qsizetype i : ahead) {
            if (rects[i].top() == rects[ahead.first()].top())
                making.append(i);
        }
    }
    for (const qsizetype i : making) {
        make(m_clips[i], rects[i].width());
        if (m_mode == Mode::List)
            rects = layoutRects(w);
    }
    for (qsizetype i = 0; i < m_clips.size(); ++i) {
        QWidget *widget = m_mode == Mode::Grid ? static_cast<QWidget *>(m_cards.value(m_clips[i].id))
                                               : static_cast<QWidget *>(m_rows.value(m_clips[i].id));
        if (widget)
            widget->setGeometry(rects[i]);
    }
    const int height = rects.isEmpty() ? 0 : rects.last().bottom() + 1;
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
        updateGeometry();
    }
    m_placing = false;
    if (steady && rects[*steady].top() != steadyTop && seen.top() > 0)
        keepInView(rects[*steady].top() - steadyTop);
    std::tie(inView, ahead) = due();
    if (inView.isEmpty() && ahead.isEmpty())
        return;
    if (m_painted && !makingInView) {
        // In the next turn of the event loop: the window answers between the lines.
        if (!std::exchange(m_aheadQueued, true))
            QTimer::singleShot(0, this, &ClipArea::makeAhead);
    } else if (!std::exchange(m_aheadDue, true)) {
        // Once the page has painted, which it does as it shows, and once the cards just made in view have:
        // a line made ahead now would come before that paint, whose request waits behind the turn queued
        // for it. This area paints then, or, out of the scroller's view, the window.
        if (QWidget *top = window(); top != this) {
            m_paintingWindow = top;
            top->installEventFilter(this);
        }
    }
}

void ClipArea::keepInView(int moved)
{
    // The page takes the area's new height, and the view its new range, before the view moves with it.
    if (QWidget *page = parentWidget(); page && page->layout())
        page->layout()->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroller, &request);
    QScrollBar *bar = m_scroller->verticalScrollBar();
    bar->setValue(bar->value() + moved);
}

void ClipArea::painted()
{
    m_painted = true;
    if (m_paintingWindow)
        m_paintingWindow->removeEventFilter(this);
    m_paintingWindow = nullptr;
    if (std::exchange(m_aheadDue, false) && !std::exchange(m_aheadQueued, true))
        QTimer::singleShot(0, this, &ClipArea::makeAhead);
}

PlaceholderTile::PlaceholderTile(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clipPlaceholder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlaceholderTile::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

int PlaceholderTile::heightForWidth(int width) const
{
    return portraitHeight(width);
}

QSize PlaceholderTile::sizeHint() const
{
    return {VideoPage::kColumnMinimum, portraitHeight(VideoPage::kColumnMinimum)};
}

void PlaceholderTile::paintEvent(QPaintEvent *)
{
    // Fitted to 9:16 inside whatever the layout gives.
    QSizeF size(width(), portraitHeight(width()));
    if (size.height() > height())
        size = QSizeF(height() * 9.0 / 16.0, height());
    const QRectF tile(QPointF(0, 0), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath path;
    path.addRoundedRect(tile, 12, 12);
    painter.fillPath(path, Palette::fill.resolved(this));
}

PlaceholderGrid::PlaceholderGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholders"));
    m_grid = new AdaptiveGridLayout(VideoPage::kColumnMinimum, VideoPage::kColumnMaximum,
                                    VideoPage::kColumnSpacing, this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.45);
    m_pulse->setEndValue(0.9);
    m_pulse->setDuration(2200);
    m_pulse->setLoopCount(-1);
    QEasingCurve curve;
    curve.setCustomType(thereAndBack);
    m_pulse->setEasingCurve(curve);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        for (PlaceholderTile *tile : std::as_const(m_tiles))
            tile->setOpacity(value.toReal());
    });
}

void PlaceholderGrid::setCount(int count)
{
    count = qMax(0, count);
    while (m_tiles.size() > count) {
        PlaceholderTile *tile = m_tiles.takeLast();
        m_grid->removeWidget(tile);
        delete tile;
    }
    while (m_tiles.size() < count) {
        auto *tile = new PlaceholderTile(this);
        tile->setOpacity(m_pulse->state() == QAbstractAnimation::Running ? m_pulse->currentValue().toReal()
                                                                         : 0.45);
        m_tiles.append(tile);
        m_grid->addWidget(tile);
        tile->show();
    }
}

bool PlaceholderGrid::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void PlaceholderGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_pulse->start();
}

void PlaceholderGrid::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse->stop();
}

} // namespace tavo
