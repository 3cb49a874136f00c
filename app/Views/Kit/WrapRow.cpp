/*
 * Lays out at most two parts in a row while both fit at their ideal widths with the gap between
 * them, and otherwise puts the second below the first. The choice is made in one place, from the
 * inner width alone, and both the height reported for a width and the final placing follow it, so
 * the two agree. Parts that are empty, such as hidden widgets, take no part in any of these sums.
 */
#include "WrapRow.h"

#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace tavo {

namespace {

// The width a part asks for: a label of wrapping text asks for its text on one line (its own size hint
// guesses at a narrower block), and any other part for its size hint.
int idealWidth(QLayoutItem *item)
{
    const auto *label = qobject_cast<const QLabel *>(item->widget());
    // Rich text is left to its size hint, since measuring its source would count the markup as
    // visible characters.
    if (!label || !label->wordWrap() || label->textFormat() == Qt::RichText)
        return item->sizeHint().width();
    const QFontMetrics metrics(label->font());
    int line = 0;
    for (const QString &part : label->text().split(u'\n'))
        line = std::max(line, metrics.horizontalAdvance(part));
    const QMargins m = label->contentsMargins();
    // The label's own margin lies on both sides: a line of 100 with no contents margins and a
    // margin of 2 gives 105.
    const int width = line + m.left() + m.right() + 2 * label->margin() + 1;
    return std::clamp(width, label->minimumSizeHint().width(), label->maximumWidth());
}

} // namespace

WrapRow::WrapRow(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow()
{
    // The layout owns its items, so they are deleted here; deleting a widget's item leaves the
    // widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrapRow::setSpacings(int across, int down)
{
    m_across = across;
    m_down = down;
    invalidate();
}

void WrapRow::addLayout(QLayout *layout)
{
    // Gives the nested layout this one as its parent; adding the item alone would not.
    addChildLayout(layout);
    addItem(layout);
}

void WrapRow::addItem(QLayoutItem *item)
{
    // The order of adding sets the roles: the first item leads, the second trails.
    Q_ASSERT(m_items.size() < 2);
    m_items.append(item);
    invalidate();
}

int WrapRow::count() const
{
    return int(m_items.size());
}

QLayoutItem *WrapRow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *WrapRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem *> WrapRow::shown() const
{
    QList<QLayoutItem *> parts;
    for (QLayoutItem *item : m_items) {
        // With one part hidden, the other gets the full width and no gap is counted.
        if (!item->isEmpty())
            parts.append(item);
    }
    return parts;
}

int WrapRow::heightOf(QLayoutItem *item, int width) const
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

bool WrapRow::stacksAt(int width) const
{
    const QList<QLayoutItem *> parts = shown();
    if (parts.size() < 2)
        return false;
    // An exact fit stays in a row: 200 and 80 with a gap of 12 stack at 291 but not at 292.
    return idealWidth(parts.at(0)) + m_across + idealWidth(parts.at(1)) > width;
}

QSize WrapRow::sizeHint() const
{
    const QList<QLayoutItem *> parts = shown();
    QSize size(0, 0);
    for (QLayoutItem *item : parts) {
        const int width = idealWidth(item);
        size.rwidth() += width;
        size.setHeight(std::max(size.height(), heightOf(item, width)));
    }
    if (parts.size() == 2)
        size.rwidth() += m_across;
    const QMargins m = contentsMargins();
    return size.grownBy(m);
}

QSize WrapRow::minimumSize() const
{
    QSize size(0, 0);
    for (QLayoutItem *item : shown()) {
        const QSize least = item->minimumSize();
        // The wider part sets the minimum, not the sum, because the parts can stack.
        size.setWidth(std::max(size.width(), least.width()));
        size.setHeight(std::max(size.height(), least.height()));
    }
    return size.grownBy(contentsMargins());
}

Qt::Orientations WrapRow::expandingDirections() const
{
    return Qt::Horizontal;
}

bool WrapRow::hasHeightForWidth() const
{
    return true;
}

int WrapRow::innerHeight(int width) const
{
    const QList<QLayoutItem *> parts = shown();
    if (parts.isEmpty())
        return 0;
    if (parts.size() == 1)
        return heightOf(parts.at(0), width);
    QLayoutItem *lead = parts.at(0);
    QLayoutItem *trail = parts.at(1);
    if (stacksAt(width))
        return heightOf(lead, width) + m_down + heightOf(trail, std::min(width, idealWidth(trail)));
    const int trailWidth = idealWidth(trail);
    // Not stacking means the lead's remainder is at least its ideal width.
    return std::max(heightOf(lead, width - m_across - trailWidth), heightOf(trail, trailWidth));
}

int WrapRow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return innerHeight(width - m.left() - m.right()) + m.top() + m.bottom();
}

void WrapRow::setGeometry(const QRect &rect)
{
    // Must come first: the contents rectangle is worked out from the geometry stored here.
    QLayout::setGeometry(rect);
    const QRect r = contentsRect();
    const QList<QLayoutItem *> parts = shown();
    if (parts.isEmpty())
        return;
    QLayoutItem *lead = parts.at(0);
    if (parts.size() == 1) {
        lead->setGeometry(r);
        return;
    }
    QLayoutItem *trail = parts.at(1);
    if (stacksAt(r.width())) {
        const int leadHeight = heightOf(lead, r.width());
        lead->setGeometry(QRect(r.x(), r.y(), r.width(), leadHeight));
        const int trailWidth = std::min(r.width(), idealWidth(trail));
        const int top = r.y() + leadHeight + m_down;
        const QRect at(r.x(), top, trailWidth, heightOf(trail, trailWidth));
        const Qt::LayoutDirection direction =
            parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        // Mirrors the trail to the right edge in right-to-left layouts; the lead spans the full
        // width and needs no mirroring.
        trail->setGeometry(QStyle::visualRect(direction, r, at));
        return;
    }
    const int trailWidth = idealWidth(trail);
    const int leadWidth = r.width() - m_across - trailWidth;
    const int leadHeight = heightOf(lead, leadWidth);
    const int trailHeight = heightOf(trail, trailWidth);
    const int height = std::max(leadHeight, trailHeight);
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    // Each part is centred on the taller one: heights of 40 and 20 put the shorter 10 down.
    lead->setGeometry(QStyle::visualRect(
        direction, r, QRect(r.x(), r.y() + (height - leadHeight) / 2, leadWidth, leadHeight)));
    // QRect's right edge is x + width - 1, hence the added 1: in a width of 300 from 0, a trail of
    // 80 starts at 220.
    trail->setGeometry(QStyle::visualRect(
        direction, r,
        QRect(r.right() + 1 - trailWidth, r.y() + (height - trailHeight) / 2, trailWidth, trailHeight)));
}

} // namespace tavo
