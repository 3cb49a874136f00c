// The end of the app waits for its background work only so long: work that hangs (a key store that does not
// answer, a disk that does not) is given up on and logged, and the process ends.
#include "../support/TestMain.h"
#include "Engine/WorkPool.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

class WorkPoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Work a quit can stop (an export's copying) is asked to before the wait, and ends within it; work stuck
    // where no stop reaches it is given up on, and what it leaves is said.
    void hungWorkIsGivenUpOnAtTheEnd()
    {
        QSemaphore held;
        const auto unheard = std::make_shared<std::atomic<bool>>(false);
        const QFuture<void> hung = QtConcurrent::run(&tavo::workPool(), [&held] { held.acquire(); });
        tavo::stopAtQuit(unheard, hung, QStringLiteral("the hung copy may leave its temporary file"));
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        const QFuture<void> stopping = QtConcurrent::run(&tavo::workPool(), [stop] {
            while (!stop->load())
                QThread::msleep(5);
        });
        tavo::stopAtQuit(stop, stopping, QStringLiteral("the stopping copy was given up on"));
        QVERIFY(!tavo::finishedWithin(stopping, 100ms));
        tavo::askWorkToStop();
        QVERIFY(unheard->load());
        QVERIFY(tavo::finishedWithin(stopping, 30s));

        QElapsedTimer took;
        took.start();
        QVERIFY(!tavo::finishedWithin(hung, 300ms));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "at quit 1 piece\\(s\\) of background work .* "
                                               "still ran after 300 ms: tavo ends without them")));
        QTest::ignoreMessage(QtWarningMsg, "the hung copy may leave its temporary file");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("the stopping copy")));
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
