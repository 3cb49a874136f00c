// The player model on a scripted backend: loading by key, stopping, toggling at the end, clamped seeks,
// change-only notifications, the word look-up and the ticks while playing.
#include "../support/TestMain.h"
#include "ScriptedBackend.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tavo;

namespace {

// Puts a StagePlayback on a ScriptedBackend so that a test can play the media player's part by
// hand. The playback owns the backend through the unique_ptr, and the raw pointer beside it is how
// a test sets length, now and isRunning, sends them with report(), and reads back the recorded
// sources, seeks, plays and pauses. The backend must stay declared before the playback: members
// are built in that order, and the playback's initialiser uses the pointer.
struct Rig {
    ScriptedBackend *backend = new ScriptedBackend;
    StagePlayback playback{0, std::unique_ptr<StagePlaybackBackend>(backend)};

    // Loads a 10-second (or `length`) video and lets the player report its length.
    void loaded(double length = 10, const QString &key = QStringLiteral("a|ready|10.0"))
    {
        playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")), key);
        // The length is set after load() because the backend's readings count only while it has an
        // item; the report then carries length and time together.
        backend->length = length;
        backend->now = 0;
        backend->report();
    }
};

} // namespace

class StagePlaybackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAsGiven()
    {
        // No Rig here, since Rig starts at 0 and this test needs a start time of 4.5. The
        // constructor must publish that time without handing the backend a source.
        auto *backend = new ScriptedBackend;
        StagePlayback playback(4.5, std::unique_ptr<StagePlaybackBackend>(backend));
        QCOMPARE(playback.time(), 4.5);
        QCOMPARE(playback.duration(), 0.0);
        QVERIFY(!playback.isPlaying());
        QVERIFY(!playback.word());
        QVERIFY(!playback.inTeaser());
        QVERIFY(!playback.loaded());
        QVERIFY(!playback.observing());
        QVERIFY(backend->sources.isEmpty());
    }

    void theSameKeyLoadsOnce()
    {
        Rig rig;
        rig.loaded();
        QCOMPARE(rig.playback.duration(), 10.0);
        rig.playback.toggle();
        rig.backend->now = 4.0;
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 4.0);
        // The counters are read only now because loading and toggling may already have paused or
        // sought. What matters below is that the second load adds nothing to them.
        const int pauses = rig.backend->pauses;
        const qsizetype seeks = rig.backend->seeks.size();

        // The key is the one already loaded, so the call must leave the backend alone: still one
        // source, still playing, still at 4.0.
        rig.playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")),
                          QStringLiteral("a|ready|10.0"));
        QCOMPARE(rig.backend->sources.size(), 1);
        QCOMPARE(rig.backend->pauses, pauses);
        QCOMPARE(rig.backend->seeks.size(), seeks);
        QVERIFY(rig.playback.isPlaying());
        QCOMPARE(rig.playback.time(), 4.0);

        // A new key (the same path re-rendered) loads again: paused, back at 0.
        rig.playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")), QStringLiteral("a|ready|9.5"));
        QCOMPARE(rig.backend->sources.size(), 2);
        QVERIFY(!rig.playback.isPlaying());
        QVERIFY(!rig.backend->isRunning);
        QCOMPARE(rig.playback.time(), 0.0);
        // The player itself has to be sent back to 0 as well; a published time of 0.0 alone would
        // leave the picture where it was.
        QCOMPARE(rig.backend->seeks.last(), 0.0);
        QCOMPARE(rig.playback.loaded(), std::optional<QString>("a|ready|9.5"));
    }

    void stopThenTheSameKeyLoadsAgain()
    {
        Rig rig;
        rig.loaded();
        rig.playback.toggle();
        rig.playback.stop();
        QVERIFY(!rig.playback.isPlaying());
        QVERIFY(!rig.playback.observing());
        QVERIFY(!rig.playback.loaded());
        // Stopped, the player's reports are not followed.
        rig.backend->now = 3;
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 0.0);

        // stop() forgot the key, so the same key counts as a new one here and a second source is
        // recorded. Loading also starts following the reports again, which is why 1.5 gets through
        // where 3 did not.
        rig.playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")),
                          QStringLiteral("a|ready|10.0"));
        QCOMPARE(rig.backend->sources.size(), 2);
        QVERIFY(rig.playback.observing());
        rig.backend->now = 1.5;
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 1.5);
    }

    void aMissingAddressEmptiesThePlayer()
    {
        Rig rig;
        rig.playback.load(std::nullopt, QStringLiteral("|pending|0.0"));
        // A missing address reaches the backend as one empty QUrl, which replaces whatever item it
        // had.
        QCOMPARE(rig.backend->sources, QList<QUrl>{QUrl()});
        QVERIFY(!rig.backend->hasItem());
        rig.backend->length = 12; // read only with an item
        rig.backend->report();
        QCOMPARE(rig.playback.duration(), 0.0);
        // With the duration still at 0 there is no end to clamp to, so 7 is published as asked
        // even though nothing is loaded.
        rig.playback.seek(7, false);
        QCOMPARE(rig.playback.time(), 7.0);
    }

    void toggleAtTheEnd_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("resumesAt");
        // 10.0 - 9.97 leaves 0.03 s, inside the 0.05 s margin, so play starts over; 10.0 - 9.9
        // leaves 0.1 s, outside it. With a duration of 0, 9.97 would lie past any "end", so the
        // length has to be known before a rewind is considered.
        QTest::newRow("within 0.05 s of the end starts again") << 9.97 << 10.0 << 0.0;
        QTest::newRow("0.1 s before the end resumes") << 9.9 << 10.0 << 9.9;
        QTest::newRow("no length yet never rewinds") << 9.97 << 0.0 << 9.97;
    }

    void toggleAtTheEnd()
    {
        QFETCH(double, time);
        QFETCH(double, duration);
        QFETCH(double, resumesAt);
        Rig rig;
        rig.playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")), QStringLiteral("a"));
        if (duration > 0)
            rig.backend->length = duration;
        rig.backend->report();
        rig.playback.seek(time, false);
        rig.backend->now.reset(); // the player has not caught up yet
        // With no reading from the backend, toggle() has to decide from the time the seek
        // published.
        rig.playback.toggle();
        QCOMPARE(rig.playback.time(), resumesAt);
        // Only the first row needs a new seek here, the rewind to 0. In the other two the earlier
        // seek already went to the same time.
        QCOMPARE(rig.backend->seeks.last(), resumesAt);
        QVERIFY(rig.playback.isPlaying());
        QCOMPARE(rig.backend->plays, 1);
        rig.playback.toggle();
        QVERIFY(!rig.playback.isPlaying());
        QVERIFY(!rig.backend->isRunning);
    }

    void seeksClamp_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("published");
        QTest::newRow("before the start") << 20.0 << -3.0 << 0.0;
        QTest::newRow("past the end") << 20.0 << 25.0 << 20.0;
        // A duration of 0 means unknown, so only the lower limit applies; clamping to it would
        // turn every early seek into 0.
        QTest::newRow("length unknown") << 0.0 << 25.0 << 25.0;
        QTest::newRow("inside") << 20.0 << 12.25 << 12.25;
    }

    void seeksClamp()
    {
        QFETCH(double, duration);
        QFETCH(double, to);
        QFETCH(double, published);
        Rig rig;
        rig.playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")), QStringLiteral("a"));
        if (duration > 0)
            rig.backend->length = duration;
        rig.backend->report();
        QSignalSpy times(&rig.playback, &StagePlayback::timeChanged);
        rig.playback.seek(to, false);
        QCOMPARE(rig.playback.time(), published);
        QCOMPARE(rig.backend->seeks.last(), published);
        // The time is 0 before the seek, so -3 clamped to 0 changes nothing and must not notify;
        // the other rows each notify once.
        QCOMPARE(times.size(), published == 0.0 ? 0 : 1);
        QVERIFY(!rig.playback.isPlaying());
    }

    void aSeekThatPlaysSaysSoAtOnce()
    {
        Rig rig;
        rig.loaded();
        QSignalSpy playing(&rig.playback, &StagePlayback::playingChanged);
        rig.playback.seek(3, true);
        // No report comes between the seek and this check, so the playing state has to be set
        // inside seek() itself.
        QVERIFY(rig.playback.isPlaying());
        QCOMPARE(playing.size(), 1);
        QCOMPARE(rig.backend->plays, 1);
    }

    void ticksNotifyOnlyRealChanges()
    {
        Rig rig;
        rig.loaded();
        rig.playback.seek(5, false);
        rig.backend->now = 5;
        QSignalSpy times(&rig.playback, &StagePlayback::timeChanged);
        QSignalSpy lengths(&rig.playback, &StagePlayback::durationChanged);
        QSignalSpy playing(&rig.playback, &StagePlayback::playingChanged);
        QSignalSpy words(&rig.playback, &StagePlayback::wordChanged);
        rig.backend->report();
        // Half a millisecond from the published 5.0 is too little to count as a change, while the
        // 2 ms step to 5.002 below does count. The four spies were made after the seek, so they
        // start from a settled state.
        rig.backend->now = 5.0005;
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 5.0);
        QCOMPARE(times.size(), 0);
        QCOMPARE(lengths.size(), 0);
        QCOMPARE(playing.size(), 0);
        QCOMPARE(words.size(), 0);
        rig.backend->now = 5.002;
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 5.002);
        QCOMPARE(times.size(), 1);
        // Readings the player cannot give (loading, seeking, broken) leave the time alone.
        rig.backend->now.reset();
        rig.backend->report();
        // Comparisons with NaN are false, so a plain difference test can't be relied on to handle
        // it; the time must still read 5.002 afterwards.
        rig.backend->now = std::nan("");
        rig.backend->report();
        QCOMPARE(rig.playback.time(), 5.002);
        QCOMPARE(times.size(), 1);
    }

    void theLookUpFollowsTheMapping()
    {
        Rig rig;
        rig.loaded();
        rig.playback.seek(2, false);
        QSignalSpy words(&rig.playback, &StagePlayback::wordChanged);
        QSignalSpy teasers(&rig.playback, &StagePlayback::inTeaserChanged);
        // The mapping gives word floor(2t) and a teaser before 3 s. Setting it looks up the
        // current time at once: t = 2 gives word 4 in the teaser, and the seek to 3.2 gives
        // floor(6.4) = 6 outside it.
        rig.playback.setLocate([](double t) {
            return StagePlayer::Located{qsizetype(std::floor(t * 2)), t < 3};
        });
        QCOMPARE(rig.playback.word(), std::optional<qsizetype>(4));
        QVERIFY(rig.playback.inTeaser());
        QCOMPARE(words.size(), 1);
        QCOMPARE(teasers.size(), 1);
        // Seeks relocate at once.
        rig.playback.seek(3.2, false);
        QCOMPARE(rig.playback.word(), std::optional<qsizetype>(6));
        QVERIFY(!rig.playback.inTeaser());
        rig.playback.setLocate({});
        QVERIFY(!rig.playback.word());
        QVERIFY(!rig.playback.inTeaser());
        // The word went to 4, to 6 and to none, three changes. The teaser went on and off, and
        // clearing the mapping found it off already, so it changed twice.
        QCOMPARE(words.size(), 3);
        QCOMPARE(teasers.size(), 2);
    }

    void playingTicksAndStopsAtTheEnd()
    {
        Rig rig;
        rig.loaded();
        rig.playback.toggle();
        QVERIFY(rig.playback.isPlaying());
        // While playing the model reads the player on its own, about thirty times a second.
        rig.backend->now = 1.25;
        // No report() is sent here, so the time can only arrive through the model's own timer
        // while the event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(rig.playback.time(), 1.25, 2000);
        rig.backend->now = 2.5;
        QTRY_COMPARE_WITH_TIMEOUT(rig.playback.time(), 2.5, 2000);
        // The player stops by itself at the end: the next report says so, without a call.
        rig.backend->now = 10;
        rig.backend->isRunning = false;
        rig.backend->report();
        QVERIFY(!rig.playback.isPlaying());
        QCOMPARE(rig.playback.time(), 10.0);
        // Paused, nothing reads the player any more.
        rig.backend->now = 4;
        // Three tick lengths give a timer that was still running time to read the 4 and show
        // itself.
        QTest::qWait(3 * StagePlayback::kTickMs);
        QCOMPARE(rig.playback.time(), 10.0);
    }
};

TAVO_TEST_MAIN(StagePlaybackTest)
#include "test_stage_playback.moc"
