#include "WorkPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <atomic>

Q_LOGGING_CATEGORY(lcWorkPool, "tavo.work")

namespace tavo {

namespace {

std::atomic<bool> givenUp{false};

struct Stoppable {
    std::weak_ptr<std::atomic<bool>> stop;
    QFuture<void> work;
    QString givenUp;
};

QMutex stoppablesMutex;
QList<Stoppable> stoppables; // guarded by the mutex

} // namespace

void stopAtQuit(std::weak_ptr<std::atomic<bool>> stop, const QFuture<void> &work, QString givenUp)
{
    const QMutexLocker lock(&stoppablesMutex);
    stoppables.removeIf([](const Stoppable &s) { return s.work.isFinished(); });
    stoppables.append({std::move(stop), work, std::move(givenUp)});
}

void askWorkToStop()
{
    const QMutexLocker lock(&stoppablesMutex);
    for (const Stoppable &s : std::as_const(stoppables)) {
        if (const auto stop = s.stop.lock())
            stop->store(true);
    }
}

QThreadPool &workPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        // As with Qt's own pool, work still running when the application object goes is waited for: its
        // answers go to objects of the GUI thread.
        qAddPostRoutine([] { finishWork(); });
        return made;
    }();
    return *pool;
}

bool finishWork(std::chrono::milliseconds bound)
{
    QThreadPool &pool = workPool();
    if (pool.waitForDone(givenUp ? 0 : int(bound.count())))
        return true;
    if (!givenUp.exchange(true)) {
        qCWarning(lcWorkPool).nospace()
            << "at quit " << pool.activeThreadCount() << " piece(s) of background work (a key-store call, a "
            << "file read or copy) still ran after " << bound.count() << " ms: tavo ends without them";
        const QMutexLocker lock(&stoppablesMutex);
        for (const Stoppable &s : std::as_const(stoppables)) {
            if (!s.work.isFinished())
                qCWarning(lcWorkPool).noquote() << s.givenUp;
        }
    }
    return false;
}

bool finishedWithin(const QFuture<void> &work, std::chrono::milliseconds bound)
{
    // QFuture has no wait with a bound: its state is read from here while the work runs on.
    const QDeadlineTimer deadline(bound);
    while (!work.isFinished()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace tavo
