/*
 * Builds a warning box whose answer arrives through a callback, because open() does not wait for
 * the user.
 */
#include "Confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavo {

QMessageBox *askToConfirm(QWidget *parent, const QString &title, const QString &message,
                          const QString &action, std::function<void()> confirmed)
{
    auto *box = new QMessageBox(parent);
    // The caller is not blocked until the answer, so the box frees itself; the returned pointer is
    // good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("confirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // Names and messages come from the user or the engine: never rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton *act = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // An auto-default button takes Return while it has the focus, which would let Return confirm.
    act->setAutoDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [act, confirmed = std::move(confirmed)](auto *button) {
                         // Cancel arrives here too, and calling an empty std::function would
                         // throw.
                         if (button == act && confirmed)
                             confirmed();
                     });
    box->open();
    return box;
}

} // namespace tavo
