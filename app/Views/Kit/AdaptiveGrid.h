// Columns that adapt to the width they are given: as many as fit at their minimum width, each then widened
// to share the row, up to its maximum; rows start at the leading edge. Cards, tiles and posters sit in them.
#pragma once

#include <QLayout>
#include <QList>

namespace tavo {

struct ColumnFit {
    int count = 1;
    int width = 0;
    bool operator==(const ColumnFit &) const = default;
};

// The columns for a width: never fewer than one, and one narrower than its minimum only when even one
// does not fit.
ColumnFit fitColumns(int width, int minimum, int maximum, int spacing);

class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimum, int maximum, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // Space between rows; the column spacing unless set.
    void setRowSpacing(int spacing);
    int rowSpacing() const { return m_rowSpacing; }
    // At most this many columns, however wide the layout is; no bound unless set.
    void setMaximumColumns(int count);
    // The columns at the width the layout last had (one before it was laid out).
    ColumnFit columns() const { return m_fit; }

    // Puts a widget at an index of the order (moving it when it is already in the grid), so that a page
    // keeping one widget per record can follow the records' order without rebuilding.
    void insertWidget(int index, QWidget *widget);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minimum;
    int m_maximum;
    int m_spacing;
    int m_rowSpacing;
    int m_maximumColumns = 0;
    mutable ColumnFit m_fit;
};

} // namespace tavo
