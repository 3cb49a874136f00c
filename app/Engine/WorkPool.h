// The threads the app's own background work runs on: decoding snapshots, reading posters, copying files,
// reading the key store.
//
// Not Qt's global pool: the raster paint engine splits large fills across that pool and the GUI thread
// waits for them, so a paint queued behind a poster's decoding or a file copy held the window until that
// work was done.
#pragma once

#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class QThreadPool;

namespace tavo {

QThreadPool &workPool();

// The most the end of the app waits for the work pool: a call into the key store blocked on the secret
// service, or a file read from a disk that does not answer, never holds the process.
inline constexpr std::chrono::milliseconds kMostWorkWaitAtQuit{3000};

// Waits at most `bound` for the work under way in the pool to end. What still runs then is given up on,
// logged, and not waited for again: the process ends without it. Whether all of it ended.
bool finishWork(std::chrono::milliseconds bound = kMostWorkWaitAtQuit);

// Work in the pool that a quit asks to stop before it waits for the pool (an export's copying), so that it
// ends within the pool's bound rather than running to its end: `stop` is set then. When the pool's wait gives
// up while `work` still runs, `givenUp` is logged: what it leaves. Forgotten once `work` has ended.
void stopAtQuit(std::weak_ptr<std::atomic<bool>> stop, const QFuture<void> &work, QString givenUp);
// Sets the stop of every piece of work given to stopAtQuit that still runs.
void askWorkToStop();

// Waits at most `bound` for `work` to end, here and now (the event loop does not run); whether it did.
bool finishedWithin(const QFuture<void> &work, std::chrono::milliseconds bound);

} // namespace tavo
