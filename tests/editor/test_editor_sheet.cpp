// The editor sheet over a store fed by hand and an engine that holds every request: the words pane with its
// action bar and fix popover, the keys (the model first, the sheet's commands over the window's shortcuts, a
// text field keeping its typing), the footer's count, Discard and Apply, the ask panel, the empty states and
// the narrow form.
#include "../stage/ScriptedBackend.h"
#include "../store_ops/Fixtures.h"
#include "../support/PictureChecks.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "Records/Json.h"

#include "Views/Editor/ClipEditor.h"
#include "Views/Editor/ClipEditorModel.h"
#include "Views/Editor/ClipEditorWords.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Stage/StageActionBar.h"
#include "Views/Stage/StageAskPanel.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageLookPanel.h"
#include "Views/Stage/StageTabStrip.h"
#include "Views/Stage/StageTranscript.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolTip>

using namespace tavo;
using opstest::HeldEngine;
using opstest::nextRev;

namespace {

// Twenty words, 0.5 s apart from 10 s of the video.
QList<TranscriptWord> sheetWords()
{
    QList<TranscriptWord> words;
    for (int i = 0; i < 20; ++i)
        words.append({QStringLiteral("w%1").arg(i), 10 + i * 0.5, 10.3 + i * 0.5});
    return words;
}

// A rendered clip from 10 to 20 s of the video "Talk".
Snapshot sheetWorld(const std::function<void(Clip &)> &change = {})
{
    Snapshot s;
    s.rev = nextRev();
    Workspace w;
    w.id = QStringLiteral("w1");
    w.name = QStringLiteral("Client");
    s.workspaces = {w};
    Video v;
    v.id = QStringLiteral("v1");
    v.workspaceId = QStringLiteral("w1");
    v.title = QStringLiteral("Talk");
    s.videos = {v};
    Clip c;
    c.id = QStringLiteral("c1");
    c.videoId = QStringLiteral("v1");
    c.jobId = QStringLiteral("j1");
    c.rank = 2;
    c.startS = 10;
    c.endS = 20;
    c.durationS = 10;
    c.title = QStringLiteral("The title");
    c.status = QStringLiteral("ready");
    c.review = QStringLiteral("unreviewed");
    c.path = QStringLiteral("/library/c1.mp4");
    if (change)
        change(c);
    s.clips = {c};
    return s;
}

// A sheet over its own store and held engine, shown and with its words.
struct Sheet {
    HeldEngine engine;
    std::unique_ptr<AppModel> store = opstest::quietStore();
    ScriptedBackend *backend = new ScriptedBackend;
    std::unique_ptr<ClipEditor> sheet;

    explicit Sheet(const Snapshot &snapshot = sheetWorld(),
                   std::optional<QList<TranscriptWord>> words = sheetWords())
    {
        store->apply(snapshot);
        store->setClient(engine.client());
        sheet = std::make_unique<ClipEditor>(*store, QStringLiteral("c1"), nullptr,
                                             std::unique_ptr<StagePlaybackBackend>(backend));
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        if (words && engine.waitForRequests(1))
            engine.replyWith(0, ClipTranscript{QStringLiteral("c1"), *words});
    }
    ClipEditorModel &model() const { return sheet->model(); }
    StageTranscript *transcript() const { return sheet->words()->transcript(); }
    StageActionBar *bar() const { return sheet->words()->actionBar(); }

    // A key pressed where the keyboard is.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : sheet.get(), key, modifiers);
    }
    void type(char c)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : sheet.get(), c);
    }
    // Keys as the window system hands them over: queued on the sheet's window together, each reaching the
    // widget that has the keyboard when it is delivered, with no event handled between them.
    void typeAtOnce(const QList<std::pair<Qt::Key, QString>> &keys)
    {
        for (const auto &[key, text] : keys) {
            QCoreApplication::postEvent(sheet->windowHandle(),
                                        new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(sheet->windowHandle(),
                                        new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
        QCoreApplication::sendPostedEvents(sheet->windowHandle());
    }
    void click(qsizetype word, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint at = transcript()->frames().value(word).center().toPoint();
        QTest::mouseClick(transcript()->content(), Qt::LeftButton, modifiers, at);
    }
    bool wordsShown() const
    {
        return QTest::qWaitFor(
            [&] { return transcript()->isVisible() && transcript()->frames().size() == 20; });
    }
};

} // namespace

class EditorSheetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }
    void cleanupTestCase() { m_home.reset(); }

    // Tab walks the sheet's controls with the ring on each, the transcript and the sheet itself being no
    // stops of their own; on the picture, the stop after Done, the editor's keys act again, Space playing the
    // clip. Space presses the button Tab brought the keyboard to.
    void tabShowsWhereTheKeyboardIs()
    {
        FocusRing::install();
        Sheet s;
        QVERIFY(s.wordsShown());
        QVERIFY(QTest::qWaitForWindowActive(s.sheet.get()));
        QSet<QWidget *> stops;
        for (int i = 0; i < 12; ++i) {
            s.key(Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            QVERIFY(at && at->window() == s.sheet.get() && at != s.sheet.get());
            stops.insert(at);
            QWidget *ring = FocusRing::current();
            QVERIFY2(ring && ring->isVisible(),
                     qPrintable(QStringLiteral("no ring on %1 after %2 Tabs")
                                    .arg(QString::fromLatin1(at->metaObject()->className()))
                                    .arg(i + 1)));
        }
        QVERIFY(stops.contains(s.sheet->doneButton()));
        QVERIFY(stops.contains(s.sheet->picture()));
        QVERIFY(!stops.contains(s.transcript()));

        s.sheet->doneButton()->setFocus(Qt::TabFocusReason);
        s.key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.sheet->picture());
        const bool playing = s.sheet->playback().isPlaying();
        s.key(Qt::Key_Space);
        QCOMPARE(s.sheet->playback().isPlaying(), !playing);
        s.key(Qt::Key_Right);
        QVERIFY(s.model().selection().has_value());

        // A click leaves the keys where they were.
        QCOMPARE(s.sheet->doneButton()->focusPolicy(), Qt::TabFocus);

        QSignalSpy closed(s.sheet.get(), &QDialog::rejected);
        s.sheet->doneButton()->setFocus(Qt::TabFocusReason);
        s.key(Qt::Key_Space);
        QCOMPARE(closed.size(), 1);
    }

    void opensOnTheClip()
    {
        Sheet s;
        QCOMPARE(s.sheet->objectName(), QStringLiteral("editorSheet"));
        QVERIFY(s.sheet->width() >= ClipEditor::kMinimum.width() &&
                s.sheet->height() >= ClipEditor::kMinimum.height());
        QVERIFY(s.sheet->width() <= ClipEditor::kIdeal.width() &&
                s.sheet->height() <= ClipEditor::kIdeal.height());
        QCOMPARE(s.engine.requests()[0].target, QByteArray("/clips/c1/transcript"));
        QVERIFY(s.wordsShown());
        QCOMPARE(s.sheet->titleLabel()->text(), QStringLiteral("The title"));
        QCOMPARE(s.sheet->subtitleLabel()->text(), QStringLiteral("0:10 · from 0:10 · Talk"));
        QCOMPARE(s.sheet->playerKey(), std::optional<QString>("/library/c1.mp4|ready|10.0"));
        QCOMPARE(s.backend->sources, QList<QUrl>{QUrl::fromLocalFile("/library/c1.mp4")});
        QCOMPARE(s.sheet->picture()->accessibleName(), QStringLiteral("Clip preview"));
        QVERIFY(!s.sheet->undoButton()->isEnabled());
        QCOMPARE(s.sheet->undoButton()->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
        QCOMPARE(s.sheet->redoButton()->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
        QVERIFY(!s.sheet->applyButton()->isVisible());
        QCOMPARE(s.sheet->statusText(), QString());
        QVERIFY(!s.sheet->reasonRow()->isVisible());
        QCOMPARE(QApplication::focusWidget(), s.sheet.get());
        // Every button leaves the keys to the sheet when clicked; Tab alone brings the keyboard to one.
        for (QAbstractButton *button : s.sheet->findChildren<QAbstractButton *>())
            QVERIFY2(!(button->focusPolicy() & Qt::ClickFocus) || !button->isVisible(),
                     qPrintable(button->text()));
        for (QPushButton *button : s.sheet->findChildren<QPushButton *>())
            QVERIFY(!button->autoDefault());
    }

    // The poster under the player is read off the GUI thread: its first paint shows the plain picture, the
    // poster follows.
    void thePosterFollowsTheFirstPaint()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(testsupport::savePlain(path, QSize(90, 160), Qt::red));
        Sheet s;
        ClipEditorPicture picture(s.sheet->playback());
        picture.video()->hide(); // the player's own surface, empty in this test
        picture.resize(180, 320);
        Clip withPoster = sheetWorld().clips.value(0);
        withPoster.posterPath = path;
        picture.setClip(withPoster);
        const auto middle = [&] {
            const QImage shot = picture.grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        QVERIFY(middle() != QColor(Qt::red));
        QTRY_COMPARE(middle(), QColor(Qt::red));
    }

    // Click, Shift-click, Delete: one change counted in the footer; Ctrl+Return sends one cut and the
    // sheet follows the render.
    void cutAndApply()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        s.click(2);
        s.click(4, Qt::ShiftModifier);
        QCOMPARE(s.model().selection(), std::optional(WordRange{2, 4}));
        QTRY_VERIFY(s.bar()->isVisible());
        QCOMPARE(s.bar()->shownItems().size(), 5);
        s.key(Qt::Key_Delete);
        QCOMPARE(s.model().draft().cuts, (QList<QList<double>>{{11.0, 12.3}}));
        QCOMPARE(s.sheet->statusText(), QStringLiteral("1 change · about 0:09 · not rendered yet"));
        // The header gives the edit's length too, not the clip's until it is rendered.
        QCOMPARE(s.sheet->subtitleLabel()->text(), QStringLiteral("0:09 · from 0:10 · Talk"));
        QVERIFY(s.sheet->applyButton()->isVisible() && s.sheet->applyButton()->isEnabled());
        QCOMPARE(s.sheet->applyButton()->text(), QStringLiteral("Apply Change"));
        QVERIFY(s.sheet->undoButton()->isEnabled());

        s.key(Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(s.engine.waitForRequests(2));
        QCOMPARE(s.engine.requests()[1].method, QByteArray("PUT"));
        QCOMPARE(s.engine.requests()[1].target, QByteArray("/clips/c1/cut"));
        QCOMPARE(s.engine.requests()[1].json(), QJsonObject({{"cuts", QJsonArray{QJsonArray{11.0, 12.3}}}}));
        QCOMPARE(s.model().changes(), 0);
        QVERIFY(!s.sheet->applyButton()->isVisible());
        s.key(Qt::Key_Return, Qt::ControlModifier); // nothing left to apply
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()), 2);

        // The render under way: the overlay and the status line; a new change cannot be applied.
        s.store->apply(sheetWorld([](Clip &c) { c.status = QStringLiteral("rendering"); }));
        QVERIFY(s.sheet->picture()->showsBusy());
        QCOMPARE(s.sheet->statusText(), QStringLiteral("Rendering your edit…"));
        QVERIFY(s.sheet->statusBusy());
        QCOMPARE(s.sheet->subtitleLabel()->text(), QStringLiteral("0:09 · from 0:10 · Talk"));
        s.click(6);
        s.key(Qt::Key_Backspace);
        QVERIFY(s.sheet->applyButton()->isVisible());
        QVERIFY(!s.sheet->applyButton()->isEnabled());
        s.key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()), 2);

        // Ready again: a new file and length reload the player; the words are asked for again.
        s.store->apply(sheetWorld([](Clip &c) {
            c.path = QStringLiteral("/library/c1-2.mp4");
            c.durationS = 8.7;
        }));
        QVERIFY(!s.sheet->picture()->showsBusy());
        QCOMPARE(s.sheet->playerKey(), std::optional<QString>("/library/c1-2.mp4|ready|8.7"));
        QCOMPARE(s.backend->sources.last(), QUrl::fromLocalFile("/library/c1-2.mp4"));
        QVERIFY(s.engine.waitForRequests(3));
        QCOMPARE(s.engine.requests()[2].target, QByteArray("/clips/c1/transcript"));
    }

    void escapeDiscardAndUndo()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        QSignalSpy finished(s.sheet.get(), &QDialog::finished);
        s.click(3);
        s.key(Qt::Key_Escape);
        QCOMPARE(s.model().selection(), std::nullopt);
        QVERIFY(s.sheet->isVisible());

        s.click(3);
        s.type('s');
        QCOMPARE(s.model().draft().emphasis.size(), 1);
        QCOMPARE(s.sheet->discardButton()->isVisible(), true);
        QTest::mouseClick(s.sheet->discardButton(), Qt::LeftButton);
        QCOMPARE(s.model().changes(), 0);
        QVERIFY(!s.sheet->discardButton()->isVisible());
        s.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.model().changes(), 1);
        s.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.model().changes(), 0);

        QCOMPARE(finished.size(), 0);
        s.key(Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!s.sheet->isVisible());
        QVERIFY(!s.sheet->playback().loaded()); // closing stops the player
    }

    // Ctrl+digits switch tabs before the window's own shortcuts; a text field keeps its typing and its undo.
    void commandsAndTyping()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        // A window with application-wide Go commands beneath the sheet.
        QWidget holder;
        QAction go(QStringLiteral("Go to Approved"));
        go.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
        go.setShortcutContext(Qt::ApplicationShortcut);
        QAction other(QStringLiteral("Go to Billing"));
        other.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_5));
        other.setShortcutContext(Qt::ApplicationShortcut);
        holder.addActions({&go, &other});
        holder.show();
        QApplication::setActiveWindow(s.sheet.get());
        QTRY_COMPARE(QApplication::activeWindow(), s.sheet.get());
        s.sheet->setFocus();
        QSignalSpy fired(&go, &QAction::triggered);
        QSignalSpy otherFired(&other, &QAction::triggered);
        s.key(Qt::Key_5, Qt::ControlModifier); // not the sheet's: the window's command runs
        QCOMPARE(otherFired.size(), 1);

        s.key(Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(s.model().tab(), StageTab::look);
        QCOMPARE(s.sheet->panels()->currentWidget(), static_cast<QWidget *>(s.sheet->lookPanel()));
        QCOMPARE(fired.size(), 0);
        s.key(Qt::Key_3, Qt::ControlModifier); // no pictures: stays
        QCOMPARE(s.model().tab(), StageTab::look);
        s.key(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(s.sheet->panels()->currentWidget(), static_cast<QWidget *>(s.sheet->askPanel()));

        StageAskField *field = s.sheet->askPanel()->field();
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QVERIFY(!s.model().focused());
        s.type('a');
        s.key(Qt::Key_Space);
        s.type('s'); // a letter the editor would take: typed
        QCOMPARE(field->toPlainText(), QStringLiteral("a s"));
        QCOMPARE(s.backend->plays, 0);
        QCOMPARE(s.model().draft().emphasis.size(), 0);
        s.key(Qt::Key_Z, Qt::ControlModifier); // the field's own undo
        QVERIFY(field->toPlainText() != QStringLiteral("a s"));
        s.key(Qt::Key_1, Qt::ControlModifier); // still the sheet's
        QCOMPARE(s.model().tab(), StageTab::words);

        // Space plays from the sheet.
        s.sheet->activateWindow();
        s.sheet->setFocus();
        s.key(Qt::Key_Space);
        QCOMPARE(s.backend->plays, 1);
    }

    // A tab made for typing takes the keyboard as it opens, by its shortcut or by a click: the words typed
    // next land in its field, and none of their letters runs a one-key command ("a" would take back the
    // approval, the space would play, "s" and "o" would change the edit). Leaving it gives the keys back to
    // the editor.
    void theAskTabTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("Ctrl+4") << false;
        QTest::newRow("click on the tab") << true;
    }
    void theAskTabTakesTheKeyboard()
    {
        QFETCH(bool, byClick);
        Sheet s(sheetWorld([](Clip &c) { c.review = QStringLiteral("approved"); }));
        QVERIFY(s.wordsShown());
        QTRY_COMPARE(QApplication::focusWidget(), s.sheet.get());
        if (byClick)
            QTest::mouseClick(s.sheet->tabs()->button(StageTab::ask), Qt::LeftButton);
        else
            s.key(Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(s.model().tab(), StageTab::ask);
        StageAskField *field = s.sheet->askPanel()->field();
        QVERIFY(QApplication::focusWidget());

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("make it shorter"));
        if (!byClick)
            testsupport::saveScreenshot(s.sheet.get(), QStringLiteral("editor-ask-typed"));
        QCOMPARE(s.model().clip()->review, QStringLiteral("approved"));
        QCOMPARE(field->toPlainText(), QStringLiteral("make it shorter"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(s.backend->plays, 0);
        QVERIFY(s.model().draft() == s.model().base());
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()), 1); // the words only: no decision went out

        s.key(Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(s.model().tab(), StageTab::words);
        QCOMPARE(QApplication::focusWidget(), s.sheet.get());
        QVERIFY(s.model().focused());
    }

    // While the Ask tab is open its field keeps the keyboard: after a send the store refuses, when a running
    // request ends and the field is enabled again, and when Ctrl+4 or the tab is asked for again after the
    // keys went back to the editor. The next words typed go into the field: an "a" among them never takes
    // back the approval.
    void theAskFieldKeepsTheKeyboard()
    {
        Sheet s(sheetWorld([](Clip &c) { c.review = QStringLiteral("approved"); }));
        QVERIFY(s.wordsShown());
        s.key(Qt::Key_4, Qt::ControlModifier);
        StageAskField *field = s.sheet->askPanel()->field();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        // A clip the engine sent without a list of changes has none asked for, and the log says so.
        QVERIFY(!s.model().clip()->changes);
        QVERIFY(s.sheet->askPanel()->emptyLog());
        QCOMPARE(s.sheet->askPanel()->emptyLog()->text(),
                 QStringLiteral("Nothing has been asked for on this clip yet."));
        QVERIFY(s.sheet->askPanel()->emptyLog()->isVisible());
        const auto typeIntoTheField = [&](const QString &words) {
            field->clear();
            QTest::keyClicks(QApplication::focusWidget(), words);
            QCOMPARE(field->toPlainText(), words);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
            QCOMPARE(s.model().clip()->review, QStringLiteral("approved"));
        };

        // Sent and running: the field steps aside and the sheet holds the keys until the engine answers.
        typeIntoTheField(QStringLiteral("make it shorter"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(s.engine.waitForRequests(2));
        QVERIFY(!field->isEnabled());
        QCOMPARE(QApplication::focusWidget(), s.sheet.get());
        s.engine.fail(1, QStringLiteral("No model."));
        QTRY_VERIFY(field->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        typeIntoTheField(QStringLiteral("and add a title"));
        testsupport::saveScreenshot(s.sheet.get(), QStringLiteral("editor-ask-after-request"));

        // The keys went back to the editor with a click on the picture; the open tab asked for again, by
        // its shortcut or its button, hands them to the field.
        for (const bool byClick : {false, true}) {
            QTest::mouseClick(s.sheet->picture(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), s.sheet.get());
            if (byClick)
                QTest::mouseClick(s.sheet->tabs()->button(StageTab::ask), Qt::LeftButton);
            else
                s.key(Qt::Key_4, Qt::ControlModifier);
            QCOMPARE(s.model().tab(), StageTab::ask);
            typeIntoTheField(QStringLiteral("a warmer ending"));
        }

        // A send the store turns down (no engine) leaves the field enabled, and it keeps the keyboard.
        s.store->setClient(nullptr);
        typeIntoTheField(QStringLiteral("end earlier"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(field->isEnabled());
        typeIntoTheField(QStringLiteral("again"));
        QTest::qWait(50);
        QCOMPARE(s.engine.requests().size(), 2); // the words and the one request: no decision went out
    }

    // A quick typist's Return and next letter arrive together: the Return sends the request, which disables
    // the field before the letter is delivered. The letter goes nowhere, never to a decision, for a clip
    // approved or already scheduled; once the engine answers, the next ones go into the field. With the
    // keyboard on the sheet itself while the tab is open (a click on the picture), the letters decide
    // nothing either.
    void aQuickTypistsKeysAfterASendDecideNothing_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("approved") << false;
        QTest::newRow("scheduled") << true;
    }
    void aQuickTypistsKeysAfterASendDecideNothing()
    {
        QFETCH(bool, scheduled);
        Snapshot world = sheetWorld([](Clip &c) { c.review = QStringLiteral("approved"); });
        if (scheduled) {
            Publication post;
            post.id = QStringLiteral("p1");
            post.workspaceId = QStringLiteral("w1");
            post.clipId = QStringLiteral("c1");
            post.status = QStringLiteral("scheduled");
            post.scheduledAt = QStringLiteral("2031-05-02T09:00:00Z");
            world.publications = QList<Publication>{post};
        }
        Sheet s(world);
        QVERIFY(s.wordsShown());
        s.key(Qt::Key_4, Qt::ControlModifier);
        StageAskField *field = s.sheet->askPanel()->field();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClicks(field, QStringLiteral("shorter"));

        const QString a = QStringLiteral("a");
        s.typeAtOnce(
            {{Qt::Key_Return, QStringLiteral("\r")}, {Qt::Key_A, a}, {Qt::Key_S, QStringLiteral("s")}});
        QVERIFY(s.engine.waitForRequests(2));
        QCOMPARE(s.engine.requests()[1].target, QByteArray("/clips/c1/edit"));
        QVERIFY(!field->isEnabled());
        QCOMPARE(s.model().clip()->review, QStringLiteral("approved"));
        QVERIFY(s.model().draft() == s.model().base());
        s.typeAtOnce(
            {{Qt::Key_A, a}, {Qt::Key_Space, QStringLiteral(" ")}, {Qt::Key_Return, QStringLiteral("\r")}});
        QCOMPARE(s.model().clip()->review, QStringLiteral("approved"));
        QCOMPARE(s.backend->plays, 0);
        QVERIFY(!s.model().fixing());

        s.engine.fail(1, QStringLiteral("No model."));
        QTRY_VERIFY(field->isEnabled());
        s.typeAtOnce({{Qt::Key_A, a}});
        QCOMPARE(field->toPlainText(), a);

        QTest::mouseClick(s.sheet->picture(), Qt::LeftButton); // which plays the clip
        QCOMPARE(QApplication::focusWidget(), s.sheet.get());
        const std::pair playing{s.backend->plays, s.backend->pauses};
        s.typeAtOnce(
            {{Qt::Key_A, a}, {Qt::Key_S, QStringLiteral("s")}, {Qt::Key_Space, QStringLiteral(" ")}});
        QCOMPARE(s.model().clip()->review, QStringLiteral("approved"));
        QVERIFY(s.model().draft() == s.model().base());
        QCOMPARE(std::pair(s.backend->plays, s.backend->pauses), playing);
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()),
                 2); // the words and the one request: no decision went out
    }

    // One word: the Fix item opens the popover under it; Return saves once and gives the keys back.
    void fixPopover()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        s.click(5);
        QTRY_VERIFY(s.bar()->isVisible());
        QCOMPARE(s.bar()->shownItems().size(), 6);
        QTest::mouseClick(s.bar()->item(StageActionBar::Action::fix), Qt::LeftButton);
        QVERIFY(s.model().fixing());
        StageFixPopover *popover = s.bar()->popover();
        QTRY_VERIFY(popover->isVisible());
        QCOMPARE(popover->field()->text(), QStringLiteral("w5"));
        const QRect item = s.bar()->item(StageActionBar::Action::fix)->rect();
        const QPoint under = s.bar()->item(StageActionBar::Action::fix)->mapToGlobal(item.bottomLeft());
        QVERIFY(popover->geometry().top() >= under.y());
        QTest::keyClicks(popover->field(), QStringLiteral(" five  "));
        QTest::keyClick(popover->field(), Qt::Key_Return);
        QCOMPARE(s.model().history().size(), 1);
        QCOMPARE(s.model().draft().fixes.size(), 1);
        QCOMPARE(s.model().draft().fixes[0].text,
                 QStringLiteral("five")); // the word was selected: typing replaced it
        QVERIFY(!s.model().fixing());
        QTRY_VERIFY(!popover->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), s.sheet.get());

        // "f" opens it again; closing it without saving clears the editor's flag.
        s.click(5);
        s.type('f');
        QTRY_VERIFY(popover->isVisible());
        popover->close();
        QVERIFY(!s.model().fixing());
        QCOMPARE(s.model().history().size(), 1);
        // The Save button saves once.
        s.type('f');
        QTRY_VERIFY(popover->isVisible());
        popover->field()->setText(QStringLiteral("w5"));
        Q_EMIT popover->field()->textEdited(QStringLiteral("w5"));
        QTest::mouseClick(popover->saveButton(), Qt::LeftButton);
        QCOMPARE(s.model().history().size(), 2);
        QCOMPARE(s.model().draft().fixes.size(), 0); // the word's own text only removes the fix
    }

    void actionBarForms()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        s.click(1);
        s.click(3, Qt::ShiftModifier);
        QTRY_VERIFY(s.bar()->isVisible());
        QTest::mouseClick(s.bar()->item(StageActionBar::Action::cut), Qt::LeftButton);
        QCOMPARE(s.model().draft().cuts.size(), 1);
        s.model().setSelection(WordRange{1, 3});
        StageBarItem *first = s.bar()->item(StageActionBar::Action::cut);
        QCOMPARE(first->title(), QStringLiteral("Keep"));
        QCOMPARE(first->symbol(), QStringLiteral("arrow.uturn.backward"));
        QCOMPARE(first->toolTip(), QStringLiteral("Keep (Delete)"));

        // The narrow form: icons and keys only, the same help and names.
        s.sheet->resize(1320, 860);
        QTRY_VERIFY(!s.sheet->compact());
        QVERIFY(!first->compact());
        const int wide = s.bar()->sizeHint().width();
        s.sheet->resize(960, 900);
        QTRY_VERIFY(s.sheet->compact());
        QVERIFY(first->compact());
        QVERIFY(s.bar()->sizeHint().width() < wide);
        QCOMPARE(first->accessibleName(), QStringLiteral("Keep"));
        QCOMPARE(first->toolTip(), QStringLiteral("Keep (Delete)"));
        s.sheet->resize(1320, 860);
        QTRY_VERIFY(!s.sheet->compact());
        QVERIFY(!first->compact());
    }

    void visualsGoBackToWords()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        StageDraft draft = s.model().draft();
        ClipInsert insert;
        insert.s = 12;
        insert.e = 13;
        insert.anchor = QStringLiteral("forty-two");
        draft.inserts = {insert};
        s.model().record();
        s.model().setDraft(draft);
        s.key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(s.model().tab(), StageTab::visuals);
        QCOMPARE(s.sheet->tabs()->button(StageTab::visuals)->shownCount(), std::optional<int>(1));
        s.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.model().tab(), StageTab::words);
        QCOMPARE(s.sheet->panels()->currentWidget(), static_cast<QWidget *>(s.sheet->words()));
    }

    void goneClip()
    {
        Sheet s;
        QVERIFY(s.wordsShown());
        Snapshot empty = sheetWorld();
        empty.clips.clear();
        s.store->apply(empty);
        QVERIFY(s.sheet->showsEmptyState());
        QVERIFY(s.sheet->emptyState()->isVisible());
        s.key(Qt::Key_Delete); // nothing to edit, nothing breaks

        // Opened on a clip the store does not hold: the empty state from the start.
        ClipEditor missing(*s.store, QStringLiteral("gone"));
        QVERIFY(missing.showsEmptyState());
        QCOMPARE(missing.property("clipId").toString(), QStringLiteral("gone"));
    }

    void reasonAndHeadline()
    {
        Sheet s(sheetWorld([](Clip &c) {
            c.edit = ClipEdit{};
            c.edit->plan = ClipPlan{};
            c.edit->plan->reason =
                QStringLiteral("<b>Strong</b> opening line") + QStringLiteral(", then more").repeated(30);
        }));
        QVERIFY(s.wordsShown());
        QVERIFY(s.sheet->reasonRow()->isVisible());
        // Engine text in a tooltip stays text.
        QVERIFY(s.sheet->reasonRow()->toolTip().contains(QStringLiteral("&lt;b&gt;Strong&lt;/b&gt;")));
        // The line is cut at its end; pointing at it gives the help, not the bare reason.
        auto *line = s.sheet->reasonRow()->findChild<ClampedLabel *>();
        QVERIFY(line && line->isClamped());
        const QPoint at = line->rect().center();
        QHelpEvent ask(QEvent::ToolTip, at, line->mapToGlobal(at));
        QApplication::sendEvent(line, &ask);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(QStringLiteral("Why it was cut this way: ")),
                 qPrintable(QToolTip::text()));
        QToolTip::hideText();
        StageDraft draft = s.model().draft();
        draft.headline = QStringLiteral("A new headline");
        s.model().setDraft(draft);
        QCOMPARE(s.sheet->titleLabel()->text(), QStringLiteral("A new headline"));
    }

    // A reason the row beside the tabs has room for shows whole (the sheet as it opens on a laptop's screen
    // of 1366 by 768); only a longer one is cut.
    void aReasonThatFitsShowsWhole()
    {
        Sheet s(sheetWorld([](Clip &c) {
            c.edit = ClipEdit{};
            c.edit->plan = ClipPlan{};
            c.edit->plan->reason = QStringLiteral(
                "Stand-in engine: the speaker full frame, as planned without AI for every clip.");
        }));
        QVERIFY(s.wordsShown());
        s.sheet->resize(1240, 700);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *line = s.sheet->reasonRow()->findChild<ClampedLabel *>();
        QVERIFY(line && line->isVisible());
        QVERIFY2(!line->isClamped(), qPrintable(QStringLiteral("%1 px for the reason in a sheet %2 px wide")
                                                    .arg(line->width())
                                                    .arg(s.sheet->width())));
    }

    // No words: "Get the Words" renders again with only `refresh`, and only for a ready clip with a file.
    void getTheWords()
    {
        Sheet s(sheetWorld(), QList<TranscriptWord>{});
        ClipEditorWords *pane = s.sheet->words();
        QTRY_VERIFY(pane->noWords()->isVisible());
        QVERIFY(!pane->transcript()->isVisible());
        QTest::mouseClick(pane->noWords()->actionButton(), Qt::LeftButton);
        QVERIFY(s.engine.waitForRequests(2));
        QCOMPARE(s.engine.requests()[1].target, QByteArray("/clips/c1/cut"));
        QCOMPARE(s.engine.requests()[1].json(), QJsonObject({{"refresh", true}}));

        s.store->apply(sheetWorld([](Clip &c) { c.status = QStringLiteral("failed"); }));
        QTest::mouseClick(pane->noWords()->actionButton(), Qt::LeftButton);
        s.store->apply(sheetWorld([](Clip &c) { c.path.reset(); }));
        QVERIFY(s.engine.waitForRequests(3)); // the words asked for again for the ready clip
        QTest::mouseClick(pane->noWords()->actionButton(), Qt::LeftButton);
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()), 3);
    }

    // A clip waiting for its first render keeps the spinner.
    void loadingSpinner()
    {
        Sheet s(sheetWorld([](Clip &c) {
                    c.status = QStringLiteral("pending");
                    c.path.reset();
                }),
                std::nullopt);
        QVERIFY(s.sheet->picture()->showsBusy());
        QCOMPARE(s.sheet->statusText(), QStringLiteral("Rendering your edit…"));
        QVERIFY(s.sheet->words()->spinner()->isVisible());
        QVERIFY(!s.sheet->words()->noWords()->isVisible());
    }

    void askPanel()
    {
        Sheet s(sheetWorld([](Clip &c) {
            c.changes = QList<ClipChange>{
                ClipChange{QStringLiteral("Punchier headline"), QStringLiteral("New headline."),
                           QStringLiteral("applied"), QStringLiteral("2026-01-01T10:00:00Z")},
                ClipChange{QStringLiteral("Add music"), QStringLiteral("Stand-in. Couldn't do: <i>music</i>"),
                           QStringLiteral("failed"), QStringLiteral("2026-01-01T11:00:00Z")}};
        }));
        QVERIFY(s.wordsShown());
        s.key(Qt::Key_4, Qt::ControlModifier);
        StageAskPanel *panel = s.sheet->askPanel();
        QVERIFY(panel->notice());
        QCOMPARE(panel->notice()->label()->text(), QStringLiteral("Couldn't do: <i>music</i>"));
        QCOMPARE(panel->notice()->label()->textFormat(), Qt::PlainText);
        QCOMPARE(panel->rows().size(), 2);
        const QStringList newest = [&] {
            QStringList texts;
            for (QLabel *label : panel->rows()[0]->findChildren<QLabel *>())
                texts.append(label->text());
            return texts;
        }();
        QVERIFY(newest.contains(QStringLiteral("Add music")));
        QVERIFY(newest.contains(QStringLiteral("Not done. Stand-in. Couldn't do: <i>music</i>")));
        QVERIFY(!panel->sendButton()->isEnabled());

        // Spaces only: nothing to send, Return does nothing.
        panel->field()->setFocus();
        QTest::keyClicks(panel->field(), QStringLiteral("   "));
        QVERIFY(!panel->sendButton()->isEnabled());
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QCOMPARE(s.engine.requestsUpToAFence(s.store->client()), 1);

        // A chip replaces the text and focuses the field; Return sends the typed text, trimmed by the store.
        QTest::mouseClick(panel->chips()[1], Qt::LeftButton);
        QCOMPARE(panel->field()->toPlainText(), QStringLiteral("End 3 seconds earlier"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->field()));
        QVERIFY(panel->sendButton()->isEnabled());
        QTest::keyClick(panel->field(), Qt::Key_Return);
        QVERIFY(s.engine.waitForRequests(2));
        QCOMPARE(s.engine.requests()[1].target, QByteArray("/clips/c1/edit"));
        QCOMPARE(s.engine.requests()[1].json().value("prompt").toString(),
                 QStringLiteral("End 3 seconds earlier"));
        QCOMPARE(panel->field()->toPlainText(), QString());
        QTRY_COMPARE(QApplication::focusWidget(), s.sheet.get());
        // Working: the field and the chips step aside until the engine answers.
        QVERIFY(panel->working());
        QVERIFY(!panel->field()->isEnabled());
        QVERIFY(!panel->suggestionRow()->isVisible());
        QCOMPARE(panel->notice()->label()->text(), QStringLiteral("Working out the change…"));
        s.engine.fail(1, QStringLiteral("No model."));
        QTRY_VERIFY(!panel->working());
        QVERIFY(panel->field()->isEnabled());

        // The field grows with its text, up to four lines.
        QCOMPARE(panel->field()->shownLines(), 1);
        panel->field()->setPlainText(QStringLiteral("one\ntwo\nthree"));
        QTRY_COMPARE(panel->field()->shownLines(), 3);
        panel->field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        QTRY_COMPARE(panel->field()->shownLines(), 4);
    }
};

TAVO_TEST_MAIN(EditorSheetTest)
#include "test_editor_sheet.moc"
