#include "ShellKeys.h"

#include "AppModel.h"
#include "Views/Root/WindowCommands.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace tavo {

ShellKeys::ShellKeys(AppModel &store, QWidget *shell) : QObject(shell), m_store(store), m_shell(shell) {}

ShellKeys::~ShellKeys()
{
    remove();
}

void ShellKeys::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void ShellKeys::remove()
{
    if (!m_installed)
        return;
    qApp->removeEventFilter(this);
    m_installed = false;
}

bool ShellKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handle(static_cast<QKeyEvent *>(event), watched))
        return true;
    return QObject::eventFilter(watched, event);
}

bool ShellKeys::handle(const QKeyEvent *event, QObject *receiver)
{
    if (!m_shell)
        return false;
    // Ctrl must be held and Shift may be; Alt, Meta and the keypad are out (Ctrl with the keypad's 7 stays
    // free). Caps Lock is not reported in Qt's modifiers, so it cannot be tested here.
    const Qt::KeyboardModifiers modifiers = event->modifiers() | Qt::ShiftModifier;
    if (modifiers != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget)
        return false;
    QWidget *window = widget->window();
    if (window != m_shell->window() || QApplication::activeWindow() != window)
        return false;
    if (qobject_cast<QDialog *>(window) || QApplication::activeModalWidget())
        return false;
    for (const QDialog *sheet : window->findChildren<QDialog *>()) {
        if (sheet->isVisible())
            return false;
    }
    const QString id = window->property("tavoWindowId").toString();
    if (!id.startsWith(QLatin1String("main")) && window->windowTitle() != u"tavo")
        return false;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (shift && event->key() == Qt::Key_L) {
        WindowCommands::center().postOpenNotes();
        return true;
    }
    if (!shift && event->key() == Qt::Key_7) {
        m_store.go(Screen::of(Screen::Kind::Calendar));
        return true;
    }
    return false;
}

} // namespace tavo
