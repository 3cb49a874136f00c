#include "WorkPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tavo {

QThreadPool &workPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        // As with Qt's own pool, work still running when the application object goes is waited for: its
        // answers go to objects of the GUI thread.
        qAddPostRoutine([] { workPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

} // namespace tavo
