#include "HeldKeyboard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <utility>

namespace tavo {

HeldKeyboard::HeldKeyboard(QObject *parent) : QObject(parent) {}

void HeldKeyboard::holdKeyboard(QWidget *widget, QWidget *holder)
{
    letKeyboardGo();
    m_widget = widget;
    // Only a widget that has the keyboard now sees it go; one in a window that is not active (a sheet over
    // it) saw it go already and hears its return from the window system.
    if (widget && QApplication::focusWidget() == widget) {
        widget->installEventFilter(this);
        m_holding = true;
    }
    if (holder)
        holder->setFocus(Qt::OtherFocusReason);
}

void HeldKeyboard::giveKeyboardBack()
{
    const QPointer<QWidget> widget = std::exchange(m_widget, nullptr);
    if (!widget) {
        m_holding = false;
        return;
    }
    if (!widget->isVisible() || !widget->isEnabled()) {
        end(widget, Qt::OtherFocusReason);
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
    // Its window has lost the keyboard meanwhile (another window is active): the widget is told so, as
    // the window system tells it, and hears of the keyboard again when its window is active again.
    end(widget, Qt::ActiveWindowFocusReason);
}

void HeldKeyboard::letKeyboardGo()
{
    end(std::exchange(m_widget, nullptr), Qt::OtherFocusReason);
}

void HeldKeyboard::end(QWidget *widget, Qt::FocusReason reason)
{
    if (!m_holding)
        return;
    m_holding = false;
    if (!widget)
        return;
    widget->removeEventFilter(this);
    if (QApplication::focusWidget() != widget) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(widget, &out);
    }
}

bool HeldKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (m_holding && watched == m_widget) {
        if (event->type() == QEvent::FocusOut)
            return true;
        if (event->type() == QEvent::FocusIn) {
            // The keyboard is back where the widget thinks it has always been.
            m_holding = false;
            m_widget->removeEventFilter(this);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavo
