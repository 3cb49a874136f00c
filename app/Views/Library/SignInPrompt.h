// Asks a signed-out user to sign in and follows the browser sign-in while it runs. The large form stands on
// the first-run screen with a fixed sentence; the small one sits under a bar or in a sheet with its caller's
// reason.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavo {

class AppModel;
class Spinner;

class SignInPrompt : public QWidget {
    Q_OBJECT
public:
    SignInPrompt(AppModel &store, bool large, const QString &reason, QWidget *parent = nullptr);

    // The large form's line: its amount is part of the sentence, not read from the account.
    static QString largeLine();
    static constexpr auto kWaitingLine = "Finish signing in in the window that opened.";

    bool isLarge() const { return m_large; }
    QPushButton *button() const { return m_button; }
    QLabel *line() const { return m_line; }
    Spinner *spinner() const { return m_spinner; }
    QLabel *waitingLine() const { return m_waiting; }

private:
    void refresh();

    AppModel &m_store;
    bool m_large;
    QWidget *m_idle = nullptr;
    QWidget *m_progress = nullptr;
    QPushButton *m_button = nullptr;
    QLabel *m_line = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_waiting = nullptr;
};

} // namespace tavo
