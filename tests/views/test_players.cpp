#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Players/LoopingPreview.h"
#include "Views/Players/PlayerMemory.h"
#include "Views/Players/PlayerNotice.h"
#include "Views/Players/StageVideo.h"
#include "Views/Players/VideoSurface.h"
#include "Views/Stage/StagePlayback.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QVideoSink>

#include <memory>

using namespace tavo;

// The players run on Qt Multimedia's GStreamer backend against clips made here with ffmpeg: a 2-second
// 320 x 240 test picture without sound, and a second, 3-second one to switch to.
class TestPlayers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QUrl m_clip;
    QUrl m_other;

    static bool makeClip(const QString &path, int seconds, const QString &pattern)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("%1=size=320x240:rate=30:duration=%2").arg(pattern).arg(seconds),
                      "-pix_fmt", "yuv420p", "-c:v", "libx264", path});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
               ffmpeg.exitCode() == 0;
    }

    static bool waitLoaded(QMediaPlayer *player)
    {
        return QTest::qWaitFor(
            [&] {
                const auto status = player->mediaStatus();
                return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                       status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia;
            },
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString clip = m_dir.filePath(QStringLiteral("clip.mp4"));
        const QString other = m_dir.filePath(QStringLiteral("other.mp4"));
        QVERIFY2(makeClip(clip, 2, QStringLiteral("testsrc")), "ffmpeg could not make the test clip");
        QVERIFY2(makeClip(other, 3, QStringLiteral("testsrc2")), "ffmpeg could not make the second clip");
        m_clip = QUrl::fromLocalFile(clip);
        m_other = QUrl::fromLocalFile(other);
    }

    // A player an earlier function let go may still be on its way out (one still opening its file waits for
    // it): each function starts with none, so that the counts it reads are its own.
    void init()
    {
        QTRY_COMPARE_WITH_TIMEOUT(PlayerMemory::retiring(), 0, PlayerMemory::kRetireMs + 2000);
    }

    // A clip with sound starts playing while the disk under the runtime folder is full, where the media
    // framework's code generation used to end the process with a bus error. The folder is a full tmpfs the
    // probe sees alone, in a mount namespace of its own.
    void playsWithTheRuntimeFolderFull()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("this machine has no unshare to give a process a full folder of its own");
        const QString clip = m_dir.filePath(QStringLiteral("with-sound.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-f",
                      "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=3", "-pix_fmt", "yuv420p", "-c:v",
                      "libx264", "-c:a", "aac", "-shortest", clip});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const QString full = m_dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(full));
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=256k,mode=700 tmpfs \"$1\" || exit 77\n"
                           "dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null\n"
                           "[ \"$(df --output=avail \"$1\" | tail -n 1 | tr -d ' ')\" = 0 ] || exit 78\n"
                           "XDG_RUNTIME_DIR=\"$1\" exec \"$2\" \"$3\"\n");
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                     QStringLiteral("sh"), full, testsupport::testPath(testsupport::playerProbe), clip});
        QVERIFY(probe.waitForFinished(120000));
        const QString said = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 77)
            QSKIP("this machine lets no process mount a folder of its own");
        QCOMPARE(probe.exitCode() == 78, false); // the folder was not full: the test would prove nothing
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("the player's process crashed: ") + probe.readAllStandardError()));
        QVERIFY2(probe.exitCode() == 0 && said.startsWith(u"played "), qPrintable(said));
    }

    void clipPlayerLoadsAndReportsTime()
    {
        ClipPlayer view(m_clip, true);
        view.resize(270, 480);
        view.show();
        QMediaPlayer *player = view.player();
        QVERIFY(player);
        // What the controls read each time the player moves on (after the controls have heard it too).
        QStringList shown;
        connect(player, &QMediaPlayer::positionChanged, &view,
                [&] { shown.append(view.controls()->timeText()); });
        QVERIFY(waitLoaded(player));
        QCOMPARE_NE(player->mediaStatus(), QMediaPlayer::InvalidMedia);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player->duration() - 2000) <= 100, 10000);
        QSignalSpy positions(player, &QMediaPlayer::positionChanged);
        QTRY_VERIFY_WITH_TIMEOUT(positions.count() > 0 && player->position() > 0, 10000);
        // The picture reaches the surface and the floating controls read the times.
        QTRY_VERIFY_WITH_TIMEOUT(view.surface()->currentFrame().isValid(), 10000);
        QCOMPARE(view.surface()->currentFrame().size(), QSize(320, 240));
        QTRY_VERIFY(view.controls()->timeText().endsWith(QStringLiteral(" / 0:02")));
        // The player reports positions before it knows the file's length: the length reads as unknown till
        // then, never as nothing at all.
        QVERIFY(!shown.isEmpty());
        for (const QString &text : std::as_const(shown))
            QVERIFY2(text.endsWith(QStringLiteral(" / 0:02")) || text.endsWith(QStringLiteral(" / –")),
                     qPrintable(text));
    }

    void sameFileKeepsPlayingAnotherFileStartsAfresh()
    {
        ClipPlayer view(m_clip, true);
        view.show();
        QPointer<QMediaPlayer> first = view.player();
        QVERIFY(waitLoaded(first));
        QTRY_VERIFY_WITH_TIMEOUT(first->position() > 200, 10000);

        view.setUrl(m_clip);
        QCOMPARE(view.player(), first.data());
        QCOMPARE(first->playbackState(), QMediaPlayer::PlayingState);

        QSignalSpy changed(&view, &ClipPlayer::playerChanged);
        view.setUrl(m_other);
        QCOMPARE(changed.count(), 1);
        // The signal's argument is a registered type, so it can be spied on and queued.
        QCOMPARE(changed.first().first().value<QMediaPlayer *>(), view.player());
        QVERIFY(view.player() != first.data());
        // The old player was paused before it was let go.
        QVERIFY(!first || first->playbackState() != QMediaPlayer::PlayingState);
        QMediaPlayer *second = view.player();
        QCOMPARE(second->source(), m_other);
        QVERIFY(waitLoaded(second));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(second->duration() - 3000) <= 100, 10000);
        QCOMPARE(second->playbackState(), QMediaPlayer::PlayingState);
    }

    void withoutAutoplayTheFileWaitsPaused()
    {
        ClipPlayer view(m_clip, false);
        view.show();
        QVERIFY(waitLoaded(view.player()));
        QTest::qWait(300);
        QVERIFY(view.player()->playbackState() != QMediaPlayer::PlayingState);
        QCOMPARE(view.player()->position(), 0);
        QVERIFY(view.controls()->isVisible());
        // The paused file shows its first picture.
        QTRY_VERIFY_WITH_TIMEOUT(view.surface()->currentFrame().isValid(), 10000);
        // Changing autoplay alone reloads nothing.
        QMediaPlayer *player = view.player();
        view.setAutoplay(true);
        view.setUrl(m_clip);
        QCOMPARE(view.player(), player);
    }

    // A view out of sight plays nothing: a file it is made with or given while hidden waits, paused, and
    // starts when the view shows.
    void autoplayWaitsUntilTheViewShows()
    {
        QWidget page;
        auto *view = new ClipPlayer(m_clip, true, &page);
        QVERIFY(waitLoaded(view->player()));
        QVERIFY(view->player()->playbackState() != QMediaPlayer::PlayingState);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(view->player()->playbackState(), QMediaPlayer::PlayingState, 10000);

        page.hide();
        view->setUrl(m_other);
        QVERIFY(waitLoaded(view->player()));
        QVERIFY(view->player()->playbackState() != QMediaPlayer::PlayingState);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(view->player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    }

    void hidingTheClipPlayerSilencesIt()
    {
        ClipPlayer view(m_clip, true);
        view.show();
        QVERIFY(waitLoaded(view.player()));
        QTRY_COMPARE_WITH_TIMEOUT(view.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
        view.hide();
        QVERIFY(view.player()->playbackState() != QMediaPlayer::PlayingState);
    }

    // A view that goes (its page left, the clip passed over) silences its player at once, but its pipeline is
    // taken down later, once its file is open: stopping one still opening its file waits until it is, and
    // would hold whatever the view's going is part of (the next page showing).
    void removingTheClipPlayerSilencesItAndTakesItDownLater_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::newRow("playing") << false;
        QTest::newRow("still opening its file") << true;
    }
    void removingTheClipPlayerSilencesItAndTakesItDownLater()
    {
        QFETCH(bool, opening);
        auto view = std::make_unique<ClipPlayer>(m_clip, true);
        view->show();
        QPointer<QMediaPlayer> player = view->player();
        if (opening) {
            QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadingMedia);
        } else {
            QVERIFY(waitLoaded(player));
            QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 10000);
        }
        const int retiring = PlayerMemory::retiring();
        view.reset();
        QVERIFY(player);
        QCOMPARE(PlayerMemory::retiring(), retiring + 1);
        QVERIFY(player->playbackState() != QMediaPlayer::PlayingState);
        QVERIFY(player->audioOutput()->isMuted());
        QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), PlayerMemory::kRetireMs + 2000);
        QCOMPARE(PlayerMemory::retiring(), retiring);
    }

    // The GUI thread may be busy for a while (a page built, a player taken down) just as a stream starts: the
    // picture's start is not given up meanwhile, and the picture comes once the thread is free.
    void framesComeAfterTheGuiThreadStallsWhileTheStreamStarts()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("video surface")));
        ClipPlayer view(m_clip, true);
        view.resize(270, 480);
        view.show();
        QSignalSpy frames(view.surface(), &VideoSurface::frameShown);
        // Longer than the video sink waits for its thread to take a stream's start.
        QThread::msleep(3000);
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 10000);
        QVERIFY(view.surface()->currentFrame().isValid());
        QCOMPARE(view.player()->error(), QMediaPlayer::NoError);
    }

    // A player given up for another file takes its pipeline down at once, though its object is deleted
    // only later: its decoder threads and frames are not kept for as long as the event loop is busy.
    void aReplacedPlayerEndsItsPipelineAtOnce()
    {
        ClipPlayer view(m_clip, true);
        view.show();
        QPointer<QMediaPlayer> first = view.player();
        QVERIFY(waitLoaded(first));
        QTRY_COMPARE_WITH_TIMEOUT(first->playbackState(), QMediaPlayer::PlayingState, 10000);
        view.setUrl(m_other);
        QVERIFY(first);
        QCOMPARE(first->mediaStatus(), QMediaPlayer::NoMedia);
        QVERIFY(first->source().isEmpty());
        QCOMPARE(first->videoSink(), nullptr);
        QTRY_VERIFY(first.isNull());
    }

    // What released players freed goes back to the system once a burst of releases is over: once for a
    // page of players that go together, not while they are still going, and never on the GUI thread (giving
    // back hundreds of megabytes takes long enough to stop the players still shown).
    void releasedPlayersGiveMemoryBackOnceTheyAreAllGone()
    {
        std::vector<std::unique_ptr<QWidget>> views;
        views.push_back(std::make_unique<ClipPlayer>(m_clip, true));
        views.push_back(std::make_unique<ClipPlayer>(m_other, false));
        views.push_back(std::make_unique<LoopingPreview>(m_clip));
        for (const auto &v : views)
            v->show();
        QTRY_VERIFY_WITH_TIMEOUT(
            static_cast<ClipPlayer *>(views[0].get())->surface()->currentFrame().isValid(), 10000);
        // Whatever earlier work asked for is over first.
        QTest::qWait(PlayerMemory::kQuietMs + 200);
        const qint64 before = PlayerMemory::givenBack();

        for (auto &v : views) {
            v.reset();
            QTest::qWait(PlayerMemory::kQuietMs / 4);
        }
        QCOMPARE(PlayerMemory::givenBack(), before);
        QTRY_COMPARE_WITH_TIMEOUT(PlayerMemory::givenBack(), before + 1, 5000);
        QVERIFY(PlayerMemory::givenBackOn() != nullptr);
        QVERIFY(PlayerMemory::givenBackOn() != QThread::currentThreadId());
        QTest::qWait(PlayerMemory::kQuietMs + 200);
        QCOMPARE(PlayerMemory::givenBack(), before + 1);
    }

    // The clip editor's player loads each new render of its clip over the one before: the pipeline of the
    // file it played ends there, and what its threads held goes back as well, once, off the GUI thread.
    void theEditorsPlayerGivesMemoryBackWhenItsFileChanges()
    {
        StagePlayback playback;
        playback.load(m_clip, QStringLiteral("first render"));
        QVERIFY(waitLoaded(playback.player()));
        // Whatever was asked for before is given back first.
        const qint64 earlier = PlayerMemory::givenBack();
        PlayerMemory::giveBack();
        QTRY_VERIFY_WITH_TIMEOUT(PlayerMemory::givenBack() > earlier, 5000);
        const qint64 before = PlayerMemory::givenBack();
        playback.load(m_other, QStringLiteral("second render"));
        QVERIFY(waitLoaded(playback.player()));
        QTRY_COMPARE_WITH_TIMEOUT(PlayerMemory::givenBack(), before + 1, 5000);
        QVERIFY(PlayerMemory::givenBackOn() != QThread::currentThreadId());
    }

    void loopingPreviewIsSilentAndRepeats()
    {
        LoopingPreview preview(m_clip);
        preview.resize(90, 160);
        preview.show();
        QMediaPlayer *player = preview.player();
        QVERIFY(player);
        QCOMPARE(player->audioOutput(), nullptr);
        QCOMPARE(player->loops(), int(QMediaPlayer::Infinite));
        QCOMPARE(preview.surface()->gravity(), VideoSurface::Gravity::Fill);
        QVERIFY(waitLoaded(player));
        QTRY_VERIFY_WITH_TIMEOUT(preview.surface()->currentFrame().isValid(), 10000);
        // Past the end of the 2-second clip it is still playing, from the start again.
        QTest::qWait(2600);
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(player->position() < 2000);
        // Hidden it rests; shown again it plays on.
        preview.hide();
        QVERIFY(player->playbackState() != QMediaPlayer::PlayingState);
        preview.show();
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    }

    void stageVideoShowsAPlayerItDoesNotOwn()
    {
        QMediaPlayer owned;
        owned.setSource(m_clip);
        QPointer<StageVideo> stage = new StageVideo(&owned);
        stage->show();
        QCOMPARE(owned.videoSink(), stage->surface()->videoSink());
        owned.play();
        QTRY_VERIFY_WITH_TIMEOUT(stage->surface()->currentFrame().isValid(), 10000);

        // The same player again is not attached again.
        QSignalSpy outputs(&owned, &QMediaPlayer::videoOutputChanged);
        stage->setPlayer(&owned);
        QCOMPARE(outputs.count(), 0);

        // Another player takes the surface; the first keeps playing without it.
        QMediaPlayer other;
        other.setSource(m_other);
        stage->setPlayer(&other);
        QCOMPARE(other.videoSink(), stage->surface()->videoSink());
        QCOMPARE(owned.videoSink(), nullptr);
        QCOMPARE(owned.playbackState(), QMediaPlayer::PlayingState);

        // Removing the surface leaves playback as it was.
        other.play();
        QTRY_COMPARE_WITH_TIMEOUT(other.playbackState(), QMediaPlayer::PlayingState, 10000);
        delete stage;
        QCOMPARE(other.videoSink(), nullptr);
        QCOMPARE(other.playbackState(), QMediaPlayer::PlayingState);
    }

    // A file that is gone (its folder renamed while tavo runs) or is no video is said over the black picture,
    // in place of the controls, on the clip player and on the editor's stage; once the file is back, the
    // same address plays again.
    void aFileThatCannotPlayIsSaid()
    {
        const QString gone = m_dir.filePath(QStringLiteral("gone.mp4"));
        QFile::remove(gone);
        const QString missing =
            QStringLiteral("This video's file can't be found. It may have been moved or renamed.");
        ClipPlayer view(QUrl::fromLocalFile(gone), true);
        view.resize(270, 480);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.notice()->isVisible(), 10000);
        QCOMPARE(view.notice()->text(), missing);
        QCOMPARE(view.notice()->geometry(), view.rect());
        QVERIFY(view.cannotPlay());
        QVERIFY(!view.controls()->isVisible());
        view.controls()->reveal();
        QVERIFY(!view.controls()->isVisible());

        QMediaPlayer owned;
        owned.setSource(QUrl::fromLocalFile(gone));
        StageVideo stage(&owned);
        stage.resize(270, 480);
        stage.show();
        QTRY_VERIFY_WITH_TIMEOUT(stage.notice()->isVisible(), 10000);
        QCOMPARE(stage.notice()->text(), missing);

        // Back in its place: the same address is loaded again and plays.
        QVERIFY(QFile::copy(m_clip.toLocalFile(), gone));
        view.setUrl(QUrl::fromLocalFile(gone));
        QTRY_VERIFY_WITH_TIMEOUT(view.surface()->currentFrame().isValid(), 10000);
        QVERIFY(!view.notice()->isVisible());
        QVERIFY(!view.cannotPlay());
        QVERIFY(view.controls()->isVisible());

        // A file that is there but no video.
        const QString text = m_dir.filePath(QStringLiteral("notes.mp4"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a video at all\n");
        notes.close();
        view.setUrl(QUrl::fromLocalFile(text));
        QTRY_VERIFY_WITH_TIMEOUT(view.notice()->isVisible(), 10000);
        QCOMPARE(view.notice()->text(), QStringLiteral("This video can't be played."));
        QVERIFY(QFile::remove(gone));
    }

    void surfacesTakeAPortraitFrameWhenNothingIsProposed()
    {
        ClipPlayer clip(m_clip, false);
        LoopingPreview preview(m_clip);
        StageVideo stage(nullptr);
        for (QWidget *w : {static_cast<QWidget *>(&clip), static_cast<QWidget *>(&preview),
                           static_cast<QWidget *>(&stage)}) {
            QCOMPARE(w->sizeHint(), QSize(270, 480));
            QVERIFY(w->hasHeightForWidth());
            QCOMPARE(w->heightForWidth(180), 320);
        }
        // A layout that gives both sizes is taken as given.
        QWidget holder;
        auto *layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *inner = new StageVideo(nullptr);
        layout->addWidget(inner);
        holder.resize(400, 200);
        holder.show();
        QTRY_COMPARE(inner->size(), QSize(400, 200));
    }
};

TAVO_TEST_MAIN(TestPlayers)
#include "test_players.moc"
