// A layout that lines its widgets up from the leading edge and wraps them onto as many rows as they need,
// each at its ideal size: chips of topics, summary chips, the steps of a plan. It answers its height for a
// width, so the widget that holds it grows as rows are added; offered no width, it wraps at 400 pixels.
#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

#include <optional>

namespace tavo {

class LeadingFlow : public QLayout {
    Q_OBJECT
public:
    // One row: the positions of its items in the item list, its width (items plus one spacing between
    // neighbours) and its height (the tallest item).
    struct Row {
        QList<int> items;
        int width = 0;
        int height = 0;
        bool operator==(const Row &) const = default;
    };

    // The width the flow wraps at when none is offered.
    static constexpr int openWidth = 400;

    explicit LeadingFlow(int spacing = 6, QWidget *parent = nullptr);
    ~LeadingFlow() override;

    // Breaks items of the given ideal sizes into rows for `width`. An item joins the last row while that row
    // stays no wider than `width`; otherwise it opens a row of its own, even when wider than `width`.
    static QList<Row> arrange(const QList<QSize> &sizes, int width, int spacing);
    // The size the flow needs: for an offered width, that width and the rows' height; for none, the rows
    // broken at `openWidth` and the widest row's width.
    static QSize sizeThatFits(const QList<QSize> &sizes, std::optional<int> width, int spacing);

    int spacing() const;
    void setSpacing(int spacing);
    // Whether the last item stretches over the rest of its row, as the typing field after a field's chips.
    bool lastFills() const { return m_lastFills; }
    void setLastFills(bool fills);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The items that take part (hidden widgets do not) and their ideal sizes.
    QList<QLayoutItem *> shownItems() const;
    static QList<QSize> idealSizes(const QList<QLayoutItem *> &items);

    QList<QLayoutItem *> m_items;
    int m_spacing;
    bool m_lastFills = false;
};

} // namespace tavo
