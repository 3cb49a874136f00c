#include "Views/Kit/PageToolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace tavo {

// Follows one page: shows its items in the slot while the page is visible. It lives as the page's child,
// so it goes with the page and takes the items it lent to the slot with it.
class PageToolbarBinding : public QObject {
public:
    PageToolbarBinding(QWidget *page, const QList<QWidget *> &items) : QObject(page), m_page(page)
    {
        for (QWidget *item : items) {
            item->setParent(page);
            item->hide();
            m_items.append(item);
        }
        page->installEventFilter(this);
        if (page->isVisible())
            lend();
    }
    ~PageToolbarBinding() override
    {
        for (const QPointer<QWidget> &item : m_items)
            delete item.data();
        if (m_slot && m_slot->m_row->count() == 0)
            m_slot->hide();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_page) {
            if (event->type() == QEvent::Show)
                lend();
            else if (event->type() == QEvent::Hide)
                takeBack();
        }
        return false;
    }

private:
    void lend()
    {
        PageToolbar *slot = PageToolbar::of(m_page->window());
        if (!slot || slot == m_slot)
            return;
        m_slot = slot;
        for (const QPointer<QWidget> &item : m_items) {
            if (!item)
                continue;
            slot->m_row->addWidget(item);
            item->show();
        }
        slot->show();
        // Place the slot at once: a slot just shown sits at its parent's corner until the next layout pass.
        if (QWidget *bar = slot->parentWidget(); bar && bar->layout())
            bar->layout()->activate();
    }
    void takeBack()
    {
        if (!m_slot)
            return;
        for (const QPointer<QWidget> &item : m_items) {
            if (!item)
                continue;
            item->hide();
            m_slot->m_row->removeWidget(item);
            item->setParent(m_page);
        }
        if (m_slot->m_row->count() == 0)
            m_slot->hide();
        m_slot = nullptr;
    }

    QWidget *m_page;
    QPointer<PageToolbar> m_slot;
    QList<QPointer<QWidget>> m_items;
};

PageToolbar::PageToolbar(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("pageToolbar"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    hide(); // until a page lends it items
}

void PageToolbar::attach(QWidget *page, const QList<QWidget *> &items)
{
    new PageToolbarBinding(page, items);
}

PageToolbar *PageToolbar::of(const QWidget *window)
{
    return window ? window->findChild<PageToolbar *>(QStringLiteral("pageToolbar")) : nullptr;
}

} // namespace tavo
