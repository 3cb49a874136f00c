/*
 * Swaps a page's title into its top-level window on the page's Show event and puts the saved one
 * back on Hide or destruction. A set m_window marks a swap in force.
 */
#include "WindowTitle.h"

#include <QEvent>
#include <QWidget>

namespace tavo {

WindowTitle::WindowTitle(QWidget *page, const QString &title) : QObject(page), m_page(page), m_title(title)
{
    page->installEventFilter(this);
    if (page->isVisible())
        take();
}

WindowTitle::~WindowTitle()
{
    giveBack();
}

bool WindowTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page) {
        if (event->type() == QEvent::Show)
            take();
        else if (event->type() == QEvent::Hide)
            giveBack();
    }
    return false;
}

void WindowTitle::take()
{
    // A repeated Show would otherwise save the page's own title as the earlier one.
    if (m_window)
        return;
    m_window = m_page->window();
    m_previous = m_window->windowTitle();
    m_window->setWindowTitle(m_title);
}

void WindowTitle::giveBack()
{
    if (m_window)
        m_window->setWindowTitle(m_previous);
    m_window = nullptr;
}

} // namespace tavo
