// The first-run flow over the whole window: sign in, name the client, give the first video. It ends by
// marking the onboarding as done, which brings the main shell; a given link or file also asks the store to
// open the cut playground with it.
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QLabel;
class QAbstractButton;
class QScrollArea;

namespace tavo {

class AppModel;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Step { SignIn = 0, Client = 1, Video = 2 };

    OnboardingView(AppModel &store, Step start, QWidget *parent = nullptr);

    Step step() const { return m_step; }
    // Moves to `to` and gives its text field the keyboard focus (none on the sign-in step).
    void advance(Step to);
    // Skips signing in when it is done already, and fills the name field from the current client.
    void resume();
    // Renames the current client when a new name was typed, then moves on to the video step.
    void saveClient();
    // Asks for the cut playground with the typed link, once the onboarding is marked done.
    void cutLink();
    // Marks the onboarding as done, in the user defaults and in the store.
    void finish();

    // Whether "Cut It" is offered for `text`: something besides spaces and tabs around it.

    QLineEdit *clientField() const { return m_clientField; }
    QLineEdit *linkField() const { return m_linkField; }
    QPushButton *signInButton() const { return m_signIn; }
    QAbstractButton *cancelSignInButton() const { return m_cancelSignIn; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *cutButton() const { return m_cut; }
    QAbstractButton *fileButton() const { return m_file; }
    QAbstractButton *skipButton() const { return m_skip; }
    QWidget *startingRow() const { return m_starting; }
    // Shown on every step while the engine's start has failed: why, and "Try Again".
    QWidget *engineFailure() const { return m_engineFailure; }
    QLabel *engineFailureMessage() const { return m_engineFailureMessage; }
    QPushButton *tryAgainButton() const { return m_tryAgain; }
    QWidget *waitingRow() const { return m_waiting; }
    QLabel *signedInLabel() const { return m_signedInAs; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSignIn();
    QWidget *buildClient();
    QWidget *buildVideo();
    QWidget *buildEngineFailure();
    void refreshEngine();
    void showStep();
    void refreshSignIn();
    void refreshClient();
    void chooseFile();
    // Shrinks the current step's headline (to no less than 0.6) as far as the window is too short for the
    // whole step; at full size whenever the step fits.
    void fitHeadline();

    AppModel &m_store;
    Step m_step;
    bool m_resumed = false;
    bool m_choosingFile = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_panels = nullptr;
    QList<QWidget *> m_panelList;
    QPushButton *m_signIn = nullptr;
    QAbstractButton *m_cancelSignIn = nullptr;
    QWidget *m_waiting = nullptr;
    QLabel *m_signedInAs = nullptr;
    QLineEdit *m_clientField = nullptr;
    QPushButton *m_continue = nullptr;
    QWidget *m_starting = nullptr;
    QWidget *m_engineFailure = nullptr;
    QLabel *m_engineFailureMessage = nullptr;
    QPushButton *m_tryAgain = nullptr;
    QLineEdit *m_linkField = nullptr;
    QPushButton *m_cut = nullptr;
    QAbstractButton *m_file = nullptr;
    QAbstractButton *m_skip = nullptr;
};

} // namespace tavo
