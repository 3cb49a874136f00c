// The media framework's start, in a process of its own: nothing of it starts before the window it waits for
// has been painted, and it starts by itself once that window is.
#include "../support/TestMain.h"
#include "Views/Players/MediaBackend.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace tavo;

class MediaBackendTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOnceTheWindowHasBeenPainted()
    {
        QVERIFY2(!MediaBackend::isStarted(), "the framework must not have started before this test");
        QWidget window;
        window.resize(320, 200);
        MediaBackend::startAfterPaint(&window);
        // Longer than the framework takes to start once asked (a tenth of a second when its plugins are
        // known): a window not yet on the screen asks for nothing.
        QTest::qWait(1000);
        QVERIFY(!MediaBackend::isStarted());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(MediaBackend::isStarted(), 20000);

        // Once it has started, whoever waits for it goes on at once.
        bool called = false;
        MediaBackend::whenStarted(&window, [&called] { called = true; });
        QVERIFY(called);
    }
};

TAVO_TEST_MAIN(MediaBackendTest)
#include "test_media_backend.moc"
