// The end of the app waits for its background work only so long: work that hangs (a key store that does not
// answer, a disk that does not) is given up on and logged, and the process ends.
#include "../support/TestMain.h"
#include "Engine/WorkPool.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

using namespace std::chrono_literals;

class WorkPoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hungWorkIsGivenUpOnAtTheEnd()
    {
        QSemaphore held;
        const QFuture<void> hung = QtConcurrent::run(&tavo::workPool(), [&held] { held.acquire(); });
        QElapsedTimer took;
        took.start();
        QVERIFY(!tavo::finishedWithin(hung, 300ms));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "at quit 1 piece\\(s\\) of background work .* "
                                               "still ran after 300 ms: tavo ends without them")));
        QVERIFY(!tavo::finishWork(300ms));
        // Given up on, it is not waited for again: the end that follows does not add its own wait.
        QVERIFY(!tavo::finishWork(60s));
        QVERIFY2(took.elapsed() < 30000, "a wait for hung work went past its bound");

        held.release();
        QVERIFY(tavo::finishedWithin(hung, 30s));
        QVERIFY(tavo::workPool().waitForDone(30000));
        QVERIFY(tavo::finishWork(0ms));
    }
};

TAVO_TEST_MAIN(WorkPoolTest)
#include "test_work_pool.moc"
