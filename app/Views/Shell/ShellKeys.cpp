#include "ShellKeys.h"

#include "AppModel.h"
#include "Views/Root/WindowCommands.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace tavo {

namespace {

// Qt leaves Caps Lock out of its modifiers. The native ones carry it: X11's key state and the XKB state
// that Wayland reports both hold Lock as bit 1.
constexpr quint32 kNativeLock = 0x2;

} // namespace

bool ShellKeys::capsLockOn(const QKeyEvent *event)
{
    return event->nativeModifiers() & kNativeLock;
}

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
    // Ctrl must be held and Shift may be; Alt, Meta, the keypad and Caps Lock are out (Ctrl with the keypad's
    // 7 stays free).
    const Qt::KeyboardModifiers modifiers = event->modifiers() | Qt::ShiftModifier;
    if (modifiers != (Qt::ControlModifier | Qt::ShiftModifier) || capsLockOn(event))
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
