// The place in the window's toolbar row where the page on show puts its own items. The shell puts one slot
// in its toolbar; a page attaches its items once, and they move into the slot while the page shows and back
// out of it, hidden, when the page hides or goes.
#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace tavo {

class PageToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PageToolbar(QWidget *parent = nullptr);

    // The items join the slot of the page's window while `page` is visible, in the order given. The page
    // owns them: they are deleted with it, also while they stand in the slot.
    static void attach(QWidget *page, const QList<QWidget *> &items);

    // The slot in a window, if it has one.
    static PageToolbar *of(const QWidget *window);

private:
    friend class PageToolbarBinding;
    QHBoxLayout *m_row;
};

} // namespace tavo
