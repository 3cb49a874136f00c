// What quitting tavo does, in one place: the question a quit asks first when it would lose what waits for the
// engine, what decides it, and the steps of the end once it is decided, in order, each with its bound.
//
// Every way of quitting goes through here: the Quit command (Ctrl+Q, the menu), the tray panel's Quit, the
// main window's closing on a desktop without a tray, an installed update's relaunch, a log-out's SIGTERM, a
// closed terminal's SIGHUP, a terminal's Ctrl+C (SIGINT). One question at a time: another request while it
// is open brings it forward, and only its own buttons (or a signal, which cannot wait for an answer)
// decide.
//
// Once decided, the event loop ends and, before the process lets go of its claim on the home:
//   1. the field being typed in is finished as leaving it does: what it holds is saved, sent and kept;
//   2. work that can stop (an export's copying) is asked to, so that step 6 finds it ended;
//   3. what the engine was sent last gets its answer, kMostAnswerWait at most: an engine stopped under a
//      request may never have read it;
//   4. the store's shutdown: the poll loop ends and the engine is stopped and waited for (its own stop grace,
//      then killed and waited for a moment more);
//   5. the file of what still waits for the engine is written, its writer (a thread of its own) waited for
//      kMostKeptWait at most while the event loop runs; what is lost is logged;
//   6. the app's background work, kMostWorkWaitAtQuit at most; what is given up on is logged.
// What the windows' going (after this) starts is waited for by the work pool's own end.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <chrono>

class QTimer;
class QWidget;

namespace tavo {

class AppModel;
class QuitSignals;

class AppQuit : public QObject {
    Q_OBJECT
public:
    // How long the end waits for the answers to what was sent just before it.
    static constexpr std::chrono::milliseconds kMostAnswerWait{2000};
    // How long the question, then the end, waits for the file of what waits for the engine to be written.
    static constexpr std::chrono::milliseconds kMostKeptWait{3000};

    explicit AppQuit(AppModel &store, QObject *parent = nullptr);
    ~AppQuit() override;

    // The user asks to quit: tavo ends at once when that loses nothing, else the question asks first, over
    // `over` (a window of tavo's, or none). While the question is open, it comes forward instead.
    void ask(QWidget *over);
    // Ends tavo without asking: the question's "Quit Anyway", a log-out's signal.
    void decide();
    // A log-out's SIGTERM, a closed terminal's SIGHUP and Ctrl+C's SIGINT end tavo from now on, as decide()
    // does. What tavo's main calls; whether the handlers are in place.
    bool takeQuitSignals();

    // The question while it is open.
    QMessageBox *question() const { return m_question; }
    // Whether the quit is decided: the windows may close from now on.
    bool decided() const { return m_decided; }

Q_SIGNALS:
    // The end's steps begin: nothing this tavo takes from now on would outlive it.
    void endBegins();

private:
    void askNow(QWidget *over);
    void bringQuestionForward();
    // The steps of the end, in order (the application's aboutToQuit).
    void finish();

    AppModel &m_store;
    QPointer<QMessageBox> m_question;
    QTimer *m_waitingForKept = nullptr; // while a request waits for the kept file before it asks
    QPointer<QWidget> m_over;
    QuitSignals *m_signals = nullptr;
    bool m_decided = false;
    bool m_finishing = false; // the steps of the end run
};

} // namespace tavo
