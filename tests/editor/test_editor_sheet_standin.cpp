// The editor sheet as a user meets it, against the stand-in engine: a clip opened from the store's request,
// two words selected and cut, Apply, the render followed back to ready without those words, then a change
// asked for in words that shortens the clip and one the engine cannot carry out.
#include "../support/TestMain.h"
#include "../views_root/RootFixtures.h"

#include "../support/StandinViewFixture.h"
#include "../support/TestPaths.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Editor/ClipEditorModel.h"
#include "Views/Editor/ClipEditorRules.h"
#include "Views/Editor/ClipEditorWords.h"
#include "Views/Root/RootView.h"
#include "Views/Stage/StageActionBar.h"
#include "Views/Stage/StageAskPanel.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageTranscript.h"
#include "Views/Theme.h"

#include <QDir>

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>

using namespace tavo;

namespace {

// Words beside the video: one clip of the whole talk.
const char *kSheetWords = R"([
  {"w": "Hello", "s": 0.2, "e": 0.5}, {"w": "there.", "s": 0.6, "e": 0.9},
  {"w": "This", "s": 1.2, "e": 1.5}, {"w": "is", "s": 1.6, "e": 1.9}, {"w": "a", "s": 2.0, "e": 2.3},
  {"w": "test", "s": 2.4, "e": 2.7}, {"w": "of", "s": 2.8, "e": 3.1}, {"w": "the", "s": 3.2, "e": 3.5},
  {"w": "editor.", "s": 3.6, "e": 3.9}, {"w": "Right", "s": 4.0, "e": 4.3}, {"w": "now", "s": 4.4, "e": 4.7},
  {"w": "we", "s": 4.8, "e": 5.1}, {"w": "cut", "s": 5.2, "e": 5.5}, {"w": "words.", "s": 5.6, "e": 5.9}
])";

} // namespace

class EditorSheetStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;
    QTemporaryDir m_files;

    AppModel &store() { return m_engine.store(); }

    // A picture of the sheet in the build folder, for a look by eye.
    static void snap(QWidget *sheet, const QString &name)
    {
        QTest::qWait(250); // past the action bar's fade
        const QString dir = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QDir().mkpath(dir);
        sheet->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

    static void key(ClipEditor *sheet, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : sheet, key, modifiers);
    }

    static void click(StageTranscript *transcript, qsizetype word, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(transcript->content(), Qt::LeftButton, modifiers,
                          transcript->frames().value(word).center().toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(m_engine.start("job-step=5"), "the store did not start the stand-in engine");
        store().setAccountChecked(true);
        store().setSignedIn(true);
        store().setOnboardingDone(true);
        m_window = roottest::mainWindow(store(), QSize(1280, 820), m_root);
        tavoTheme(m_window.get());
        QVERIFY(roottest::showActive(m_window.get()));
        QCOMPARE(m_root->mode(), RootView::Mode::Shell);
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_engine.stop();
    }

    void editAClip()
    {
        const QString source = m_files.filePath(QStringLiteral("talk.mp4"));
        QVERIFY2(viewtest::makeVideo(source, {8}), "ffmpeg could not make the test video");
        QVERIFY(viewtest::writeWords(source, kSheetWords));
        store().add(source, viewtest::shortCut(1, 6, 8));
        QTRY_VERIFY_WITH_TIMEOUT(store().selection() && store().selection()->isVideo(), 60000);
        const QString videoId = store().selection()->videoId;
        QTRY_VERIFY_WITH_TIMEOUT(m_engine.clipOf(videoId) && m_engine.clipOf(videoId)->status == u"ready",
                                 120000);
        const Clip first = *m_engine.clipOf(videoId);

        // Opened as the clip views open it.
        store().setEditorClipId(first.id);
        auto *sheet = qobject_cast<ClipEditor *>(m_root->editorSheet());
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QTRY_VERIFY(QApplication::activeWindow() == sheet);
        StageTranscript *transcript = sheet->words()->transcript();
        QTRY_VERIFY_WITH_TIMEOUT(transcript->isVisible() && transcript->frames().size() == 14, 30000);
        QCOMPARE(sheet->playerKey(), std::optional(ClipEditorRules::playerKey(first)));

        // "a test" selected and cut.
        click(transcript, 4);
        click(transcript, 5, Qt::ShiftModifier);
        QCOMPARE(sheet->model().selection(), std::optional(WordRange{4, 5}));
        snap(sheet, QStringLiteral("editor-1-selected"));
        key(sheet, Qt::Key_Delete);
        QVERIFY2(sheet->statusText().startsWith(QStringLiteral("1 change · about ")),
                 qPrintable(sheet->statusText()));
        QCOMPARE(sheet->applyButton()->text(), QStringLiteral("Apply Change"));
        QVERIFY(sheet->applyButton()->isVisible() && sheet->applyButton()->isEnabled());
        snap(sheet, QStringLiteral("editor-2-changed"));

        m_engine.standin->clearJournal();
        key(sheet, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->statusBusy(), 60000);
        QCOMPARE(sheet->statusText(), QStringLiteral("Rendering your edit…"));
        QVERIFY(sheet->picture()->showsBusy());
        QCOMPARE(sheet->model().changes(), 0);
        snap(sheet, QStringLiteral("editor-3-rendering"));

        // Back at ready: nothing pending, the new render in the player, shorter by the cut words.
        QTRY_VERIFY_WITH_TIMEOUT(
            sheet->model().clip()->status == u"ready" && sheet->model().clip()->path != first.path, 120000);
        const Clip cut = *sheet->model().clip();
        QList<QJsonObject> sent;
        for (const QJsonObject &entry : m_engine.standin->journal()) {
            if (entry.value("method").toString() == u"PUT")
                sent.append(entry);
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("path").toString(), "/clips/" + first.id + "/cut");
        QTRY_COMPARE(sheet->playerKey(), std::optional(ClipEditorRules::playerKey(cut)));
        QVERIFY2(cut.durationS < first.durationS - 0.5,
                 qPrintable(QStringLiteral("%1 then %2").arg(first.durationS).arg(cut.durationS)));
        QTRY_VERIFY(!sheet->picture()->showsBusy());
        QCOMPARE(sheet->statusText(), QString());
        QVERIFY(!sheet->applyButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(transcript->isVisible() && transcript->frames().size() == 14, 30000);
        QVERIFY(transcript->content()->wordState(4).cut);

        // Asked for in words: shorter.
        key(sheet, Qt::Key_4, Qt::ControlModifier);
        StageAskPanel *ask = sheet->askPanel();
        QVERIFY(ask->isVisible());
        ask->field()->setFocus();
        QTest::keyClicks(ask->field(), QStringLiteral("make it shorter"));
        QTest::keyClick(ask->field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().clip()->status == u"ready" &&
                                     sheet->model().clip()->durationS < cut.durationS - 0.5,
                                 120000);
        QTRY_COMPARE(ask->rows().size(), 1);

        // One it cannot carry out.
        ask->field()->setFocus();
        QTest::keyClicks(ask->field(), QStringLiteral("add music"));
        QTest::keyClick(ask->field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ask->notice() && ask->notice()->label()->text() == u"Couldn't do: add music",
                                 30000);
        QCOMPARE(ask->rows().size(), 2);
        snap(sheet, QStringLiteral("editor-4-ask"));

        // The request ended with the Ask tab open: its field has the keyboard again, for the next one.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ask->field()));
        // Esc clears a selection; with nothing selected it closes the sheet and clears the request.
        key(sheet, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet));
        QTRY_VERIFY(transcript->isVisible() && transcript->frames().size() == 14);
        // One word's caption fixed through the popover under the Fix item.
        click(transcript, 2);
        key(sheet, Qt::Key_F);
        StageFixPopover *popover = sheet->words()->actionBar()->popover();
        QTRY_VERIFY(popover->isVisible());
        QCOMPARE(popover->field()->text(), QStringLiteral("This"));
        QTest::keyClicks(popover->field(), QStringLiteral("Thus"));
        popover->grab().save(testsupport::testPath(testsupport::buildDir, "/screenshots/editor-5-fix.png"));
        QTest::keyClick(popover->field(), Qt::Key_Return);
        QTRY_VERIFY(!popover->isVisible());
        QCOMPARE(sheet->model().draft().fixes.size(), 1);
        QVERIFY(transcript->content()->wordState(2).fixed);
        QCOMPARE(sheet->applyButton()->text(), QStringLiteral("Apply Change"));

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet));
        click(transcript, 2);
        QCOMPARE(sheet->model().selection(), std::optional(WordRange{2, 2}));
        key(sheet, Qt::Key_Escape);
        QCOMPARE(sheet->model().selection(), std::nullopt);
        QVERIFY(sheet->isVisible());
        QCOMPARE(store().editorClipId(), std::optional(first.id));
        key(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!store().editorClipId());
        QTRY_VERIFY(!m_root->editorSheet());
    }
};

TAVO_TEST_MAIN(EditorSheetStandinTest)
#include "test_editor_sheet_standin.moc"
