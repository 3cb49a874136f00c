// The stage wired to the clip editor against the stand-in engine, with a talk whose words lie beside it (a
// pause, an "Um,"): the transcript shows the words around the clip as context, a rendered cold open plays
// from the start of the file inside the cold open, and after a cut a scrub on the timeline lands on the word
// under the pointer.
#include "../support/StandinViewFixture.h"
#include "../support/TestMain.h"

#include "StageHarness.h"

#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageJumpRow.h"
#include "Views/Stage/StageStyle.h"

#include <QLabel>

using namespace tavo;

namespace {

// A 12-second talk. The second of two clips of 3 to 4 s runs from 6 s to 10.7 s, playing 3.5 s: words 9 to
// 17, a 0.9 s pause after "here." and an "Um," inside it that the render takes out; nine words before it and
// two after.
const char *kWords = R"([
  {"w": "Before", "s": 0.2, "e": 0.5}, {"w": "we", "s": 0.6, "e": 0.9}, {"w": "start,", "s": 1.0, "e": 1.3},
  {"w": "some", "s": 2.0, "e": 2.3}, {"w": "context", "s": 2.4, "e": 2.7}, {"w": "here.", "s": 2.8, "e": 3.1},
  {"w": "More", "s": 4.0, "e": 4.3}, {"w": "words", "s": 4.4, "e": 4.7}, {"w": "first.", "s": 4.8, "e": 5.1},
  {"w": "So", "s": 6.1, "e": 6.4}, {"w": "here.", "s": 6.5, "e": 6.8},
  {"w": "Um,", "s": 7.7, "e": 8.0}, {"w": "this", "s": 8.1, "e": 8.4}, {"w": "part", "s": 8.5, "e": 8.8},
  {"w": "is", "s": 8.9, "e": 9.2}, {"w": "the", "s": 9.3, "e": 9.6}, {"w": "clip.", "s": 9.7, "e": 10.0},
  {"w": "Really.", "s": 10.1, "e": 10.4},
  {"w": "And", "s": 10.8, "e": 11.1}, {"w": "after.", "s": 11.2, "e": 11.5}
])";

} // namespace

class StageStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QTemporaryDir m_files;
    // Each function edits a clip of its own (a talk's second clip), which no other function has changed.
    QString m_coldOpenClip;
    QString m_scrubClip;

    AppModel &store() { return m_engine.store(); }

    static QPoint centre(const StageTranscript &transcript, qsizetype word)
    {
        return transcript.frames().value(word).center().toPoint();
    }

    // Applies the edit and waits for the clip to come back rendered with it.
    bool applyAndWait(ClipEditorModel &editor)
    {
        const QString before = editor.clip()->path.value_or(QString());
        editor.applyCommand();
        return QTest::qWaitFor(
            [&] {
                const std::optional<Clip> now = editor.clip();
                return now && now->status == u"ready" && now->path && *now->path != before;
            },
            180000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(m_engine.start("job-step=5"), "the store did not start the stand-in engine");

        for (QString *clipId : {&m_coldOpenClip, &m_scrubClip}) {
            const QString file = QStringLiteral("talk-%1.mp4").arg(clipId == &m_scrubClip ? 2 : 1);
            const auto talk = m_engine.cutTalk(m_files.filePath(file), {12}, kWords,
                                               viewtest::shortCut(2, 3, 4), 2, 200000);
            QVERIFY2(talk.failure.isEmpty(), qPrintable(talk.failure));
            const QList<Clip> &clips = store().allClips();
            const auto second = std::find_if(clips.begin(), clips.end(), [&](const Clip &c) {
                return c.videoId == talk.videoId && c.startS == 6.0;
            });
            QVERIFY(second != clips.end());
            QCOMPARE(second->endS, 10.7);
            *clipId = second->id;
        }
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    void contextWordsAndAColdOpenThatPlaysFirst()
    {
        StagePlayback playback;
        ClipEditorModel editor(store(), m_coldOpenClip, playback);
        stagetest::StageHarness stage(store(), editor, playback);
        stage.open();
        QTRY_VERIFY_WITH_TIMEOUT(editor.words() && !editor.loading(), 30000);
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        QCOMPARE(editor.words()->size(), 20);

        // The words around the clip are there, dimmed, with stamps before the clip counting down.
        StageTranscriptContent *content = stage.transcript->content();
        QCOMPARE(content->wordState(0).region, StageRegion::before);
        QCOMPARE(content->wordState(9).region, StageRegion::inside);
        QCOMPARE(content->wordState(19).region, StageRegion::after);
        QCOMPARE(StageWordLook::of(content->wordState(0)).foreground, StageStyle::ghost);
        QCOMPARE(content->stamps().first().text, QStringLiteral("\u22120:06"));
        QVERIFY(!content->stamps().first().inside);
        // The render took the "Um," out: struck, with its reason as the tooltip.
        QVERIFY(content->wordState(11).taken);
        QVERIFY(content->wordState(11).why->contains(QStringLiteral("taken out of the render")));
        QCOMPARE(stage.timeline->jumpRow()->text()->text(),
                 QStringLiteral("2 jumps. Click a mark to hear one."));

        // A click on "this" selects it and moves the playhead to it.
        QTest::mouseClick(content, Qt::LeftButton, {}, centre(*stage.transcript, 12));
        QCOMPARE(editor.selection(), (WordRange{12, 12}));
        QCOMPARE(playback.word(), std::optional<qsizetype>(12));
        // A drag to "clip." selects the line; it becomes the cold open.
        QTest::mousePress(content, Qt::LeftButton, {}, centre(*stage.transcript, 12));
        QTest::mouseMove(content, centre(*stage.transcript, 14));
        QTest::mouseMove(content, centre(*stage.transcript, 16));
        QTest::mouseRelease(content, Qt::LeftButton, {}, centre(*stage.transcript, 16));
        QCOMPARE(editor.selection(), (WordRange{12, 16}));
        QVERIFY(editor.key(StageKey{Qt::Key_O, {}, QStringLiteral("o")}));
        QVERIFY(stage.coldOpen->isVisible());
        QCOMPARE(stage.coldOpen->shownLine(), QStringLiteral("\u201Cthis part is the clip.\u201D"));
        QCOMPARE(stage.coldOpen->shownLength(), QStringLiteral("2.1 s \u00B7 plays once applied"));
        QVERIFY(content->wordState(14).teaser);

        QVERIFY2(applyAndWait(editor), "the edit did not come back rendered");
        QCOMPARE(editor.clip()->timeline->segments->first().part, std::optional<QString>("cold_open"));
        QTRY_COMPARE(stage.coldOpen->shownLength(), QStringLiteral("2.1 s, then the clip from its start"));
        QTRY_VERIFY_WITH_TIMEOUT(playback.duration() > 0, 30000);

        // Played from the card: from the file's first second, inside the cold open, on its words.
        stage.coldOpen->playButton()->click();
        QVERIFY(playback.isPlaying());
        QVERIFY(playback.inTeaser());
        QCOMPARE(playback.word(), std::optional<qsizetype>(12));
        QTRY_VERIFY_WITH_TIMEOUT(playback.time() > 0.6, 60000);
        QVERIFY(playback.inTeaser());
        QVERIFY(playback.word() && *playback.word() >= 12 && *playback.word() <= 16);
        QTRY_VERIFY(stage.coldOpen->playButton()->playing());
        // Pressed again while it plays inside the cold open: it pauses.
        stage.coldOpen->playButton()->click();
        QVERIFY(!playback.isPlaying());
        playback.stop();
    }

    void aScrubAfterACutLandsOnTheWord()
    {
        StagePlayback playback;
        ClipEditorModel editor(store(), m_scrubClip, playback);
        stagetest::StageHarness stage(store(), editor, playback);
        stage.open();
        QTRY_VERIFY_WITH_TIMEOUT(editor.words() && !editor.loading(), 30000);
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        // Cut "part is".
        editor.setSelection(WordRange{13, 14});
        QVERIFY(editor.key(StageKey{Qt::Key_Backspace, {}, QString()}));
        QCOMPARE(editor.draft().cuts.size(), 1);
        QVERIFY2(applyAndWait(editor), "the cut did not come back rendered");
        QTRY_VERIFY_WITH_TIMEOUT(playback.duration() > 0, 30000);

        // Scrubbing to the middle of "the" in the lane puts the playhead on it, and it stays there.
        const StageLane lane = stage.timeline->lane()->lane();
        const TranscriptWord the = editor.words()->at(15);
        const QPoint at(int(std::lround(lane.x(midpoint(the)))), 30);
        QTest::mousePress(stage.timeline->lane(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(stage.timeline->lane(), Qt::LeftButton, {}, at);
        QCOMPARE(playback.word(), std::optional<qsizetype>(15));
        const double target = playback.time();
        QTest::qWait(800);
        QCOMPARE(playback.word(), std::optional<qsizetype>(15));
        QVERIFY(std::abs(playback.time() - target) < 0.05);
        QVERIFY(!playback.isPlaying());

        // The cut is a jump: picked on its mark, then put back from the row.
        const QList<StageJump> jumps = StageJumps::list(editor.draft(), editor.removed(*editor.clip()));
        QCOMPARE(jumps.size(), 3);
        const StageJump cut = jumps.last();
        QCOMPARE(cut.cause.kind, StageJump::Cause::Kind::cut);
        QTest::mouseClick(stage.timeline->lane(), Qt::LeftButton, {}, QPoint(int(lane.markX(cut)), 4));
        QCOMPARE(editor.jump(), std::optional<qsizetype>(cut.id));
        QCOMPARE(stage.timeline->jumpRow()->text()->text(), QStringLiteral("Cut, 0.7 s out"));
        stage.timeline->jumpRow()->putBackButton()->click();
        QVERIFY(editor.draft().cuts.isEmpty());
        QVERIFY(!editor.jump());
        QCOMPARE(editor.changes(), 1);
        playback.stop();
    }
};

TAVO_TEST_MAIN(StageStandinTest)
#include "test_stage_standin.moc"
