// The question a destructive action asks first: a window-modal dialog with a title, a message, the action
// as a destructive button and Cancel, which is the default (Return and Esc both leave everything as it was).
#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace tavo {

// Opens the question over `parent`'s window and returns at once; `confirmed` runs only when the action's
// button is chosen. The dialog deletes itself when it closes.
QMessageBox *askToConfirm(QWidget *parent, const QString &title, const QString &message,
                          const QString &action, std::function<void()> confirmed);

} // namespace tavo
