// The player model on the real media player, with a clip whose frames carry their number in their
// brightness: a seek asked before the video has loaded lands, seeks show the exact frame, a burst of scrub
// seeks ends on its last target, and playing to the end stops by itself.
#include "../support/TestMain.h"
#include "StageClip.h"

#include "Views/Players/StageVideo.h"
#include "Views/Players/VideoSurface.h"
#include "Views/Stage/StagePlayback.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

namespace {

// The frame for a time in the middle of it (frame n runs from n/25 s to (n+1)/25 s).
constexpr double midFrame(int n)
{
    return (n + 0.5) / stagetest::kFps;
}

} // namespace

class StagePlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_clip;

    struct Stage {
        StagePlayback playback;
        StageVideo video{playback.player()};
        std::optional<int> shown;

        explicit Stage(const QString &clip)
        {
            video.resize(64, 114);
            QObject::connect(video.surface(), &VideoSurface::frameShown, &video,
                             [this] { shown = stagetest::frameNumber(video.surface()->currentFrame()); });
            playback.load(QUrl::fromLocalFile(clip), clip + QStringLiteral("|ready|2.0"));
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_clip = m_files.filePath(QStringLiteral("numbered.mp4"));
        QVERIFY2(stagetest::makeNumberedClip(m_clip, 2.0), "ffmpeg could not make the numbered clip");
    }

    void anEarlySeekLands()
    {
        Stage stage(m_clip);
        QVERIFY(stage.playback.player());
        // Asked at once, long before the player has loaded the file.
        stage.playback.seek(midFrame(25), false);
        QCOMPARE(stage.playback.time(), midFrame(25));
        QTRY_COMPARE_WITH_TIMEOUT(stage.shown, std::optional<int>(25), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(stage.playback.duration() > 0, true, 10000);
        QVERIFY(std::abs(stage.playback.duration() - 2.0) < 0.1);
        // The player's stale readings while it loaded and sought never pulled the time back.
        QCOMPARE(stage.playback.time(), midFrame(25));
        QVERIFY(!stage.playback.isPlaying());
    }

    void seeksAreFrameExact()
    {
        Stage stage(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(stage.shown.has_value(), 20000);
        for (const int n : {12, 32, 2, 49, 17}) {
            stage.playback.seek(midFrame(n), false);
            QTRY_COMPARE_WITH_TIMEOUT(stage.shown, std::optional<int>(n), 10000);
            QCOMPARE(stage.playback.time(), midFrame(n));
        }
    }

    void aScrubBurstEndsOnItsLastFrame()
    {
        Stage stage(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(stage.shown.has_value(), 20000);
        // Twenty targets as fast as a dragging pointer gives them, with events handled in between.
        for (int k = 0; k < 20; ++k) {
            stage.playback.seek(midFrame(10 + k), false);
            QCoreApplication::processEvents();
        }
        stage.playback.seek(midFrame(42), false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.shown, std::optional<int>(42), 15000);
        // Nothing queued behind it moves the picture or the time afterwards.
        QTest::qWait(800);
        QCOMPARE(stage.shown, std::optional<int>(42));
        QCOMPARE(stage.playback.time(), midFrame(42));
    }

    void aRerenderAtTheSamePathLoadsAgain()
    {
        const QString path = m_files.filePath(QStringLiteral("rerendered.mp4"));
        QVERIFY(stagetest::makeNumberedClip(path, 2.0));
        StagePlayback playback;
        StageVideo video(playback.player());
        playback.load(QUrl::fromLocalFile(path), path + QStringLiteral("|ready|2.0"));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(playback.duration() - 2.0) < 0.1, 20000);
        // The engine renders the clip again into the same file, shorter: the new key loads it afresh.
        QVERIFY(QFile::remove(path));
        QVERIFY(stagetest::makeNumberedClip(path, 1.0));
        playback.load(QUrl::fromLocalFile(path), path + QStringLiteral("|ready|1.0"));
        QCOMPARE(playback.time(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(playback.duration() - 1.0) < 0.1, 20000);
    }

    void playsToTheEndAndStops()
    {
        Stage stage(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(stage.playback.duration() > 0, 20000);
        stage.playback.seek(1.5, true);
        QVERIFY(stage.playback.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(stage.playback.time() > 1.6, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!stage.playback.isPlaying(), 10000);
        QVERIFY(stage.playback.time() > 1.8);
    }
};

TAVO_TEST_MAIN(StagePlayerTest)
#include "test_stage_player.moc"
