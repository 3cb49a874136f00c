/*
 * Tells whether a widget accepts typing by trying Qt's editor classes in turn; qobject_cast
 * matches their subclasses too.
 */
#include "Views/Kit/TextInput.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavo::TextInput {

bool isTextInput(const QWidget *widget)
{
    // Null is what focusWidget returns when nothing in the application has focus, so hasFocus is
    // false then.
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    // A combo box that only picks from its list does not count.
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

bool hasFocus()
{
    return isTextInput(QApplication::focusWidget());
}

} // namespace tavo::TextInput
