// The desktop's ways of ending tavo from outside: a log-out sends SIGTERM, a closed terminal SIGHUP, Ctrl+C
// in the terminal SIGINT. Each runs the same end as the Quit command's, so what the user typed or decided is
// saved or kept for the next start and the engine is stopped, instead of the process ending where it stands.
//
// The handlers only write to a pipe; the pipe is read on the GUI thread, where the quit runs.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavo {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Takes SIGTERM, SIGHUP and SIGINT for as long as it lives; one object at a time.
    explicit QuitSignals(QObject *parent = nullptr);
    // The signals end the process again by their default action.
    ~QuitSignals() override;

    // Whether the handlers are in place (a pipe could be made and no other object holds them).
    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // SIGTERM, SIGHUP or SIGINT arrived: `signal` is its number.
    void quitAsked(int signal);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tavo
