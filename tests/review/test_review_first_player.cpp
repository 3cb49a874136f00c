// Review opened as the session's first use of the media framework, in a process of its own: the framework's
// start (up to a second) happens on its own thread and the page never waits for it.
#include "../store_ops/Fixtures.h"
#include "../views_root/RootFixtures.h"

#include "Views/Players/ClipPlayer.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Players/VideoSurface.h"
#include "Views/Review/ReviewView.h"

#include "../support/TestMain.h"
#include <QMediaPlayer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace tavo;

class ReviewFirstPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = std::make_unique<opstest::Home>();
        m_store = opstest::quietStore();
        roottest::enterShell(*m_store);
    }

    void cleanupTestCase()
    {
        m_store.reset();
        m_home.reset();
    }

    // The framework's start is held back here, as a slow start holds it (plugins read again after a change):
    // the page and the clip's poster show, the window goes on answering, and the clip's player comes once
    // the framework is up, and plays. A window that waited for the start would stand still until it ended.
    void theFirstPlayerComesOnceTheMediaFrameworkHasStarted()
    {
        QVERIFY2(!MediaBackend::isStarted(), "the framework must not have started before this test");
        const QString path = m_dir.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=180x320:rate=30:duration=3",
                      "-pix_fmt", "yuv420p", "-c:v", "libx264", path});
        QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0, "ffmpeg could not make the clip");

        // The frames' thread, where the framework starts, is held until released. Should the window wait on
        // that thread, it is let go after a few seconds, so that the test fails rather than hangs.
        auto hold = std::make_shared<QSemaphore>();
        auto released = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(MediaBackend::frameHome(), [hold] { hold->acquire(); });
        std::unique_ptr<QThread> guard(QThread::create([hold, released] {
            if (!released->tryAcquire(1, 10000))
                hold->release();
        }));
        guard->start();

        Snapshot s;
        s.rev = 1;
        s.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Harbor"))};
        s.videos = {
            roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"))};
        for (const QString &id : {QStringLiteral("q1"), QStringLiteral("q2")}) {
            Clip clip = roottest::clip(id, QStringLiteral("v1"), QStringLiteral("ready"),
                                       QStringLiteral("unreviewed"));
            clip.path = path;
            s.clips << clip;
        }
        m_store->apply(s);
        QWidget window;
        auto *view = new ReviewView(*m_store, &window);
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(1100, 800);
        QVERIFY(roottest::showActive(&window));
        QCOMPARE(view->titleText(), QStringLiteral("Clip q1"));

        // Well past the stay after which the clip's player is made.
        QTest::qWait(1500);
        QVERIFY(!MediaBackend::isStarted());
        QVERIFY2(!view->player(), "a player was made before the media framework had started");

        released->release();
        hold->release();
        guard->wait();
        QTRY_VERIFY_WITH_TIMEOUT(MediaBackend::isStarted(), 20000);
        QTRY_VERIFY(view->player());
        QCOMPARE(view->player()->url(), QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(view->player()->player()->playbackState(), QMediaPlayer::PlayingState,
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(view->player()->surface()->currentFrame().isValid(), 10000);
    }
};

TAVO_TEST_MAIN(ReviewFirstPlayerTest)
#include "test_review_first_player.moc"
