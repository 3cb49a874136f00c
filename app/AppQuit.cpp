#include "AppQuit.h"

#include "AppModel.h"
#include "Engine/WorkPool.h"
#include "Platform/QuitSignals.h"
#include "Views/Client/Confirmation.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tavo {

namespace {

Q_LOGGING_CATEGORY(lcQuit, "tavo.quit")

using namespace std::chrono_literals;

// How often a wait of the end looks again at what it waits for.
constexpr auto kLookAgain = 10ms;

// Runs the event loop (without the user's input: the quit is decided) until `done` holds or `bound` has
// passed; whether it holds.
bool waitWithin(std::chrono::milliseconds bound, const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(kLookAgain);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    look.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

} // namespace

AppQuit::AppQuit(AppModel &store, QObject *parent) : QObject(parent), m_store(store)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppQuit::finish);
}

AppQuit::~AppQuit() = default;

bool AppQuit::takeQuitSignals()
{
    if (!m_signals) {
        m_signals = new QuitSignals(this);
        connect(m_signals, &QuitSignals::quitAsked, this, &AppQuit::decide);
    }
    return m_signals->installed();
}

void AppQuit::ask(QWidget *over)
{
    if (m_question) {
        bringQuestionForward();
        return;
    }
    m_over = over;
    // A request that already waits for the kept file asks once that is done.
    if (m_waitingForKept)
        return;
    // Whether what waits is kept is known once the file's writer is done. It is not waited for here on the
    // GUI thread: a disk that does not answer would freeze the windows, with no bound. A write that failed is
    // tried once more first: the folder may be back since.
    m_store.keepAgain();
    if (m_store.keptWritten(0ms)) {
        askNow(m_over);
        return;
    }
    m_waitingForKept = new QTimer(this);
    m_waitingForKept->setInterval(kLookAgain);
    const QDeadlineTimer deadline(kMostKeptWait);
    connect(m_waitingForKept, &QTimer::timeout, this, [this, deadline] {
        if (!m_store.keptWritten(0ms) && !deadline.hasExpired())
            return;
        m_waitingForKept->deleteLater();
        m_waitingForKept = nullptr;
        askNow(m_over);
    });
    m_waitingForKept->start();
}

void AppQuit::askNow(QWidget *over)
{
    // What waits for the engine and could not be kept for the next start is said again before a quit drops
    // it: the user may rather keep tavo open until the engine has it. A writer still under way after its
    // bound counts as not kept.
    const QString lost = m_store.lostByAQuit(0ms);
    if (lost.isEmpty()) {
        decide();
        return;
    }
    m_question = askToConfirm(over, QStringLiteral("Quit tavo?"), lost, QStringLiteral("Quit Anyway"),
                              [this] { decide(); });
}

void AppQuit::bringQuestionForward()
{
    // Over its window, which comes forward with it (from the minimized windows too).
    if (QWidget *window = m_question->parentWidget() ? m_question->parentWidget()->window() : nullptr) {
        window->show();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
    }
    m_question->show();
    m_question->raise();
    m_question->activateWindow();
}

void AppQuit::decide()
{
    // Once the end runs, a further signal (a log-out manager's second SIGTERM) would end its waits early.
    if (m_finishing)
        return;
    if (m_waitingForKept) {
        m_waitingForKept->deleteLater();
        m_waitingForKept = nullptr;
    }
    m_decided = true;
    QCoreApplication::quit();
}

void AppQuit::finish()
{
    m_finishing = true;
    m_decided = true;
    Q_EMIT endBegins();
    // 1. The field still being typed in is finished as leaving it does.
    if (QWidget *typing = QApplication::focusWidget())
        typing->clearFocus();
    // 2. An export's copying stops at its next buffer.
    askWorkToStop();
    // 3. The answers to what was sent last.
    if (!waitWithin(kMostAnswerWait, [this] { return m_store.operationsRunning() == 0; }))
        qCWarning(lcQuit) << "at quit" << m_store.operationsRunning() << "request(s) to the engine had no"
                          << "answer after" << kMostAnswerWait.count() << "ms: tavo ends without them";
    // 4. The poll loop and the engine.
    m_store.shutdown();
    // 5. What still waits for the engine is on disk, or said in the log to be lost.
    m_store.keepAgain();
    const bool written = waitWithin(kMostKeptWait, [this] { return m_store.keptWritten(0ms); });
    if (const QString lost = m_store.lostByAQuit(0ms); !lost.isEmpty())
        qCWarning(lcQuit).noquote() << lost;
    else if (!written)
        qCWarning(lcQuit) << "at quit the file of what waits for the engine was still being written after"
                          << kMostKeptWait.count() << "ms: tavo ends without waiting for it";
    // 6. The app's background work.
    finishWork();
}

} // namespace tavo
