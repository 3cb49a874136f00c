// A scripted edit in the clip editor against the stand-in engine: the one request it sends, and the render
// that comes back with the cold open first and the pause taken out, equal to the edit that was applied.
#include "../support/StandinViewFixture.h"
#include "../support/TestMain.h"

#include "FakePlayer.h"

#include <QProcess>

using namespace tavo;

namespace {

double probedSeconds(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   path});
    ffprobe.waitForFinished(30000);
    return ffprobe.readAllStandardOutput().trimmed().toDouble();
}

// Words beside the video (its sidecar): a sentence, a 0.9 s pause, an "Um," and two more sentences.
const char *kWords = R"([
  {"w": "Hello", "s": 0.2, "e": 0.5}, {"w": "there.", "s": 0.6, "e": 0.9},
  {"w": "Um,", "s": 1.8, "e": 2.1}, {"w": "this", "s": 2.2, "e": 2.5}, {"w": "is", "s": 2.6, "e": 2.9},
  {"w": "a", "s": 3.0, "e": 3.3}, {"w": "test", "s": 3.4, "e": 3.7}, {"w": "of", "s": 3.8, "e": 4.1},
  {"w": "the", "s": 4.2, "e": 4.5}, {"w": "editor.", "s": 4.6, "e": 4.9}, {"w": "Right", "s": 5.0, "e": 5.3},
  {"w": "now.", "s": 5.4, "e": 5.7}
])";

} // namespace

class EditorStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QTemporaryDir m_files;

    AppModel &store() { return m_engine.store(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(m_engine.start("job-step=5"), "the store did not start the stand-in engine");
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    void anEditRendersAsApplied()
    {
        // One clip of the whole talk, 8 s, which plays 6.8 s of the 6 to 8 asked once the client's tightening
        // takes out the pause and the filler.
        const auto talk = m_engine.cutTalk(m_files.filePath(QStringLiteral("talk.mp4")), {8}, kWords,
                                           viewtest::shortCut(1, 6, 8), 1, 140000);
        QVERIFY2(talk.failure.isEmpty(), qPrintable(talk.failure));
        const Clip first = *m_engine.clipOf(talk.videoId);
        QCOMPARE(first.startS, 0.0);
        QCOMPARE(first.endS, 8.0);
        QCOMPARE(first.edit->plan->format, std::optional<QString>("full"));
        // The client tightens: the pause and the filler are taken out and listed.
        QCOMPARE(first.timeline->autoEdits->size(), 2);
        QVERIFY(qAbs(first.durationS - (8 - 0.9 - 0.3)) < 1e-9);

        FakePlayer player;
        ClipEditorModel editor(store(), first.id, player);
        editor.open();
        QTRY_VERIFY_WITH_TIMEOUT(editor.words() && !editor.loading(), 30000);
        QCOMPARE(editor.words()->size(), 12);
        QCOMPARE(editor.draft().format, std::optional<QString>("full"));

        // Cut "a test", make "editor. Right now." the cold open, keep the "Um," in.
        editor.setSelection(WordRange{5, 6});
        editor.toggleCut();
        editor.setSelection(WordRange{9, 11});
        editor.setTeaser();
        const StageAutoEdits removed = editor.removed(*editor.clip());
        QVERIFY(!removed.guessed);
        QCOMPARE(removed.items.size(), 2);
        editor.toggleKeep(removed.items[1]);
        QCOMPARE(editor.changes(), 3);
        const StageDraft sent = editor.draft();

        m_engine.standin->clearJournal();
        editor.apply(*editor.clip());
        const QList<QJsonObject> seen = m_engine.standin->waitForRequests(1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].value("method").toString(), QString("PUT"));
        QCOMPARE(seen[0].value("path").toString(), "/clips/" + first.id + "/cut");
        const double tail = 5.7 + 0.15; // the cold open ends 0.15 s after its last word, as computed
        const QJsonObject body{{"cuts", QJsonArray{QJsonArray{3, 3.7}}},
                               {"teaser", QJsonArray{4.6, tail}},
                               {"keep_auto", QJsonArray{QJsonArray{1.8, 2.1}}}};
        QCOMPARE(QJsonDocument::fromJson(seen[0].value("body").toString().toUtf8()).object(), body);

        // Rendered again: the cold open plays first, then the clip less the cut and the pause, not the "Um,".
        QTRY_VERIFY_WITH_TIMEOUT(editor.clip()->status == u"ready" && editor.clip()->path != first.path,
                                 120000);
        const Clip rendered = *editor.clip();
        const QList<RenderSegment> segments = *rendered.timeline->segments;
        QCOMPARE(segments.first().part, std::optional<QString>("cold_open"));
        QCOMPARE(segments.first().srcS, 4.6);
        const double coldOpen = tail - 4.6;
        const double plays = 8 - 0.7 - 0.9;
        QVERIFY2(qAbs(rendered.durationS - (coldOpen + plays)) < 1e-9,
                 qPrintable(QString::number(rendered.durationS)));
        QVERIFY2(qAbs(probedSeconds(*rendered.path) - rendered.durationS) < 0.35,
                 qPrintable(QString::number(probedSeconds(*rendered.path))));
        QTRY_COMPARE(editor.base(), sent);
        QCOMPARE(editor.changes(), 0);
        QVERIFY(editor.history().isEmpty());
    }
};

TAVO_TEST_GUILESS_MAIN(EditorStandinTest)
#include "test_editor_standin.moc"
