/*
 * Lays out two buttons at the trailing end and turns their clicks into one dismissal. Both clicks
 * end in dismiss, which prefers the handler given to setDismiss and otherwise looks for something
 * to close among the footer's parents.
 */
#include "SheetFooter.h"

#include "Buttons.h"
#include "Views/Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace tavo {

SheetFooter::SheetFooter(const QString &primary, bool available, bool enabled, std::function<void()> action,
                         QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);

    m_cancel = quietButton(new QPushButton(this));
    m_cancel->setAutoDefault(false);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    row->addWidget(m_cancel);

    m_primary = prominentButton(new QPushButton(primary, this));
    // An auto-default button becomes the dialog's default on gaining focus; with that off for
    // both, the default is what setDefault says.
    m_primary->setAutoDefault(false);
    m_primary->setDefault(true);
    row->addWidget(m_primary);

    setControlSize(this, ControlSize::Large);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismiss(false); });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // Hiding a button does not stop click() called from code, so availability is checked as
        // well.
        if (!m_available || !m_primary->isEnabled())
            return;
        if (m_action)
            m_action();
        // The action returns nothing, so the sheet counts as accepted whatever came of it.
        dismiss(true);
    });

    setAvailable(available);
    setActionEnabled(enabled);
}

void SheetFooter::setAvailable(bool available)
{
    m_available = available;
    m_cancel->setText(available ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    m_primary->setVisible(available);
    m_primary->setDefault(available);
}

void SheetFooter::setActionEnabled(bool enabled)
{
    m_primary->setEnabled(enabled);
}

void SheetFooter::setPrimaryText(const QString &text)
{
    m_primary->setText(text);
}

void SheetFooter::setDismiss(std::function<void(bool)> dismiss)
{
    m_dismiss = std::move(dismiss);
}

void SheetFooter::dismiss(bool accepted)
{
    if (m_dismiss) {
        m_dismiss(accepted);
        return;
    }
    // The footer may sit inside nested containers; the nearest enclosing dialog is the one
    // dismissed.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            if (accepted)
                dialog->accept();
            else
                dialog->reject();
            return;
        }
    }
    // A footer that is itself the window is left open.
    if (QWidget *top = window(); top && top != this)
        top->close();
}

} // namespace tavo
