// A row of two parts that makes room by stacking: a leading part and a trailing part side by side, the
// trailing one at the trailing edge and both centred on the row's height, while the width holds both at
// their ideal widths; in a narrower width the trailing part goes under the leading one, at the leading
// edge, and each keeps the whole width. A heading with its button, a line with its details: nothing in
// either part is cut for the other's sake, so the row is never wider than its wider part.
#pragma once

#include <QLayout>

namespace tavo {

class WrapRow : public QLayout {
public:
    explicit WrapRow(QWidget *parent = nullptr);
    ~WrapRow() override;

    // The space between the parts side by side, and between them stacked.
    void setSpacings(int across, int down);
    // The first part added leads, the second trails; a row holds two parts.
    void addLayout(QLayout *layout);
    // Whether the parts stand one above the other at `width`.
    bool stacksAt(int width) const;
    bool stacked() const { return stacksAt(contentsRect().width()); }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    // The parts that are shown; hidden ones take no room.
    QList<QLayoutItem *> shown() const;
    int heightOf(QLayoutItem *item, int width) const;
    int innerHeight(int width) const;

    QList<QLayoutItem *> m_items;
    int m_across = 12;
    int m_down = 6;
};

} // namespace tavo
