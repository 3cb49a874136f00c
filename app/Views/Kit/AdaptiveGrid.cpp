/*
 * Splits a width into equal columns and places a layout's items in them row by row. Measuring and
 * placing share one routine, arrange, so the height reported for a width matches the one used when
 * the items are set at that width. The column fit is worked out afresh on each pass, and only a
 * placing pass stores it. Changes to the items or limits made through the setters, insertWidget
 * and takeAt invalidate the layout so that it is computed again.
 */
#include "Views/Kit/AdaptiveGrid.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace tavo {

ColumnFit fitColumns(int width, int minimum, int maximum, int spacing)
{
    minimum = std::max(1, minimum);
    maximum = std::max(minimum, maximum);
    spacing = std::max(0, spacing);
    // Too narrow for more than one column: it takes the whole width, even below the minimum, but
    // never a negative one.
    if (width <= minimum)
        return {1, std::max(0, width)};
    // A row of n columns has n - 1 gaps, so one extra gap is added to the width before dividing.
    // With width 500, minimum 150 and spacing 10, 510 / 160 gives 3 columns of (500 - 20) / 3 =
    // 160.
    const int count = std::max(1, (width + spacing) / (minimum + spacing));
    const int shared = (width - spacing * (count - 1)) / count;
    return {count, std::min(maximum, shared)};
}

AdaptiveGridLayout::AdaptiveGridLayout(int minimum, int maximum, int spacing, QWidget *parent)
    : QLayout(parent), m_minimum(minimum), m_maximum(maximum), m_spacing(spacing), m_rowSpacing(spacing),
      m_fit{1, minimum}
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    // takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setRowSpacing(int spacing)
{
    m_rowSpacing = spacing;
    invalidate();
}

void AdaptiveGridLayout::setMaximumColumns(int count)
{
    m_maximumColumns = count;
    invalidate();
}

void AdaptiveGridLayout::insertWidget(int index, QWidget *widget)
{
    const int at = indexOf(widget);
    if (at >= 0) {
        if (at == index)
            return;
        // The widget already has an item, so that one is moved; the last valid index is size - 1
        // here, while an insertion may also go at size.
        m_items.move(at, std::clamp(index, 0, int(m_items.size()) - 1));
        invalidate();
        return;
    }
    addChildWidget(widget);
    m_items.insert(std::clamp(index, 0, int(m_items.size())), new QWidgetItem(widget));
    invalidate();
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::count() const
{
    return int(m_items.size());
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = m_minimum + m.left() + m.right();
    // At this width a single column fits, so the hint is the height of all shown items stacked.
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return {m_minimum + m.left() + m.right(), 0};
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const
{
    return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Lays the visible items out row by row (or only measures), answering the height used. A row is as tall
// as its tallest item at the column width.
int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    ColumnFit fit = fitColumns(area.width(), m_minimum, m_maximum, m_spacing);
    if (m_maximumColumns > 0 && fit.count > m_maximumColumns) {
        fit.count = m_maximumColumns;
        // Fewer columns share the same width, so each grows, up to the maximum.
        fit.width = std::min(m_maximum, (area.width() - m_spacing * (fit.count - 1)) / fit.count);
    }
    if (apply)
        m_fit = fit;
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets count as empty and leave no hole in the grid.
        if (!item->isEmpty())
            shown.append(item);
    }
    const auto heightOf = [&](QLayoutItem *item) {
        const int h = item->hasHeightForWidth() ? item->heightForWidth(fit.width) : item->sizeHint().height();
        return std::max(h, item->minimumSize().height());
    };
    int y = area.top();
    for (qsizetype start = 0; start < shown.size(); start += fit.count) {
        const qsizetype end = std::min(shown.size(), start + fit.count);
        int rowHeight = 0;
        for (qsizetype i = start; i < end; ++i)
            rowHeight = std::max(rowHeight, heightOf(shown.at(i)));
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                const int x = area.left() + int(i - start) * (fit.width + m_spacing);
                // Each item keeps its own height, so shorter ones sit at the top of their row.
                shown.at(i)->setGeometry(QRect(x, y, fit.width, heightOf(shown.at(i))));
            }
        }
        y += rowHeight;
        // Spacing goes between rows only, not after the last.
        if (end < shown.size())
            y += m_rowSpacing;
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

} // namespace tavo
