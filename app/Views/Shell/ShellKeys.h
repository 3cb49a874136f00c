// The main window's two shortcuts that the application's menu does not have: Ctrl+7 (the posting calendar)
// and Ctrl+Shift+L (the notes sheet). An application-wide key filter, so they act also while a text field has
// the focus; they act only in the main window while it is the active window and no sheet is open on it, and
// not with Caps Lock on.
#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace tavo {

class AppModel;

class ShellKeys : public QObject {
    Q_OBJECT
public:
    // `shell` is the widget whose window the keys belong to.
    ShellKeys(AppModel &store, QWidget *shell);
    ~ShellKeys() override;

    // Installs the filter unless it is installed already; removes it.
    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

    // Acts on a key press meant for `receiver`; true when it was used and must travel no further.
    bool handle(const QKeyEvent *event, QObject *receiver);
    // Whether Caps Lock was on for the press, as the desktop reported it.
    static bool capsLockOn(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppModel &m_store;
    QPointer<QWidget> m_shell;
    bool m_installed = false;
};

} // namespace tavo
