// The bottom row of a sheet: a cancel button and, when the action is offered, the primary button, at the
// trailing end. Either button dismisses the sheet; the primary one runs its action first. Esc cancels and
// Return presses the primary button while it is enabled.
#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace tavo {

class SheetFooter : public QWidget {
    Q_OBJECT
public:
    SheetFooter(const QString &primary, bool available, bool enabled, std::function<void()> action,
                QWidget *parent = nullptr);

    void setAvailable(bool available);
    void setActionEnabled(bool enabled);
    void setPrimaryText(const QString &text);
    // How the sheet is dismissed; by default the dialog holding the footer is accepted after the primary
    // action and rejected after cancel, or the window is closed when the footer is in no dialog.
    void setDismiss(std::function<void(bool accepted)> dismiss);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *primaryButton() const { return m_primary; }

private:
    void dismiss(bool accepted);

    QPushButton *m_cancel;
    QPushButton *m_primary;
    std::function<void()> m_action;
    std::function<void(bool)> m_dismiss;
    bool m_available = true;
};

} // namespace tavo
