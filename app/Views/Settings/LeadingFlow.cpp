/*
 * Places layout items in rows from the leading edge and works out how much room those rows take.
 * heightForWidth(), sizeHint() and setGeometry() go the same way: shownItems() drops empty items,
 * idealSizes() measures the rest, and arrange() breaks the sizes into rows. Because they share
 * that path, the height promised for a width matches the rows then placed at that width. Changes
 * to the items, the spacing or the filling flag call invalidate(), so that Qt asks for the sizes
 * again.
 */
#include "LeadingFlow.h"

#include <QWidget>

#include <algorithm>

namespace tavo {

LeadingFlow::LeadingFlow(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

LeadingFlow::~LeadingFlow()
{
    // The layout owns its items. Deleting a widget's item leaves the widget itself to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QList<LeadingFlow::Row> LeadingFlow::arrange(const QList<QSize> &sizes, int width, int spacing)
{
    QList<Row> rows;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes.at(i);
        // With spacing 6 and width 230, items 100, 120 and 90 wide give two rows: 100 + 6 + 120 =
        // 226 fits, 226 + 6 + 90 = 322 does not.
        if (!rows.isEmpty() && rows.last().width + spacing + size.width() <= width) {
            Row &row = rows.last();
            row.items.append(i);
            row.width += spacing + size.width();
            row.height = std::max(row.height, size.height());
        } else {
            rows.append(Row{{i}, size.width(), size.height()});
        }
    }
    return rows;
}

QSize LeadingFlow::sizeThatFits(const QList<QSize> &sizes, std::optional<int> width, int spacing)
{
    const QList<Row> rows = arrange(sizes, width.value_or(openWidth), spacing);
    int height = 0;
    int widest = 0;
    for (const Row &row : rows) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    // There is one gap fewer than there are rows: three rows at spacing 6 add 12. Without the
    // check, an empty list would get a height of minus one spacing.
    if (!rows.isEmpty())
        height += spacing * int(rows.size() - 1);
    return {width.value_or(widest), height};
}

int LeadingFlow::spacing() const
{
    return m_spacing;
}

void LeadingFlow::setSpacing(int spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

void LeadingFlow::setLastFills(bool fills)
{
    if (m_lastFills == fills)
        return;
    m_lastFills = fills;
    invalidate();
}

void LeadingFlow::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int LeadingFlow::count() const
{
    return int(m_items.size());
}

QLayoutItem *LeadingFlow::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must
    // answer null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *LeadingFlow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations LeadingFlow::expandingDirections() const
{
    return {};
}

bool LeadingFlow::hasHeightForWidth() const
{
    return true;
}

QList<QLayoutItem *> LeadingFlow::shownItems() const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

QList<QSize> LeadingFlow::idealSizes(const QList<QLayoutItem *> &items)
{
    QList<QSize> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem *item : items) {
        // A widget whose height follows its width (wrapping text) is measured at its ideal width.
        QSize size = item->sizeHint().expandedTo(item->minimumSize());
        if (item->hasHeightForWidth())
            size.setHeight(std::max(size.height(), item->heightForWidth(size.width())));
        sizes.append(size);
    }
    return sizes;
}

int LeadingFlow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins wider than the offered width leave 0 rather than a negative width.
    const int inner = std::max(0, width - m.left() - m.right());
    return sizeThatFits(idealSizes(shownItems()), inner, m_spacing).height() + m.top() + m.bottom();
}

QSize LeadingFlow::sizeHint() const
{
    const QMargins m = contentsMargins();
    return sizeThatFits(idealSizes(shownItems()), std::nullopt, m_spacing).grownBy(m);
}

QSize LeadingFlow::minimumSize() const
{
    // The flow can narrow down to its widest single item; it never squeezes an item below its ideal size.
    const QMargins m = contentsMargins();
    int widest = 0;
    for (const QSize &size : idealSizes(shownItems()))
        widest = std::max(widest, size.width());
    return QSize(widest, 0).grownBy(m);
}

void LeadingFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem *> items = shownItems();
    // arrange() returns positions in `sizes`, which match `items` one for one, so both must come
    // from the same shown list.
    const QList<QSize> sizes = idealSizes(items);
    // QRect::right() is the last pixel inside, hence the + 1 below: in a flow from 0 that is 200
    // wide, a first item 50 wide starts at 199 + 1 - 0 - 50 = 150.
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = inner.top();
    for (const Row &row : arrange(sizes, inner.width(), m_spacing)) {
        int x = 0;
        for (int index : row.items) {
            QSize size = sizes.at(index);
            // The filling item takes exactly the rest of its row: more when there is room, less rather than
            // hang over the edge when its ideal width is wider than the flow.
            if (m_lastFills && index == items.size() - 1)
                size.setWidth(std::max(0, inner.width() - x));
            // Items sit at the top of their row at their ideal size, from the leading edge.
            const int left = rtl ? inner.right() + 1 - x - size.width() : inner.left() + x;
            items.at(index)->setGeometry(QRect(QPoint(left, y), size));
            x += size.width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
}

} // namespace tavo
