// The clip editor's model over a store fed by snapshots and an engine that holds every request until the test
// answers it, driving a player that only records what it is told.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"
#include "Records/Json.h"

#include "FakePlayer.h"
#include "WordRangeMetaType.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace tavo;
using opstest::HeldEngine;
using opstest::nextRev;

namespace {

// Twenty words a half second apart from 10 s: word i spans [10 + i/2, 10.25 + i/2].
QList<TranscriptWord> twentyWords()
{
    // The times are multiples of a quarter second, which a double holds exactly, so the tests can
    // compare sums of them without a tolerance. The last word, 19, spans [19.5, 19.75] and so
    // still ends inside the clip's 20 s.
    QList<TranscriptWord> words;
    for (int i = 0; i < 20; ++i)
        words.append({QStringLiteral("w%1").arg(i), 10 + i * 0.5, 10.25 + i * 0.5});
    return words;
}

// A rendered clip from 10 to 20 s of video v1 (client w1, whose pauses are tightened).
Snapshot world(const QString &status = QStringLiteral("ready"), bool rendered = true)
{
    // A snapshot takes a number of its own from nextRev(), and a test that alters one before
    // applying it again takes another, either through withClip() or by setting rev itself.
    Snapshot s;
    s.rev = nextRev();
    Workspace w;
    w.id = QStringLiteral("w1");
    w.name = QStringLiteral("Client");
    w.brand.tighten = true;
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
    c.rank = 1;
    c.startS = 10;
    c.endS = 20;
    c.durationS = 10;
    c.title = QStringLiteral("Title");
    c.status = status;
    c.review = QStringLiteral("unreviewed");
    // A clip without a path stands for one that has no render yet. Status and path are set apart,
    // because "rendering" with a path is a re-render and "rendering" without one is a first
    // render, and the editor treats the two differently.
    if (rendered)
        c.path = QStringLiteral("/library/c1.mp4");
    s.clips = {c};
    return s;
}

} // namespace

// Qt Test's data tables can hold these types as columns once they are declared. An operation is a
// function taking the model, so a row can name a member such as setStart directly or give a lambda
// that prepares the edit first.
Q_DECLARE_METATYPE(std::function<void(ClipEditorModel &)>)
Q_DECLARE_METATYPE(StageKey)
Q_DECLARE_METATYPE(WordRange)

class ClipEditorModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

    // The store has no engine until a test calls setClient(), so tests that never do so run
    // without any requests.
    static std::unique_ptr<AppModel> storeOf(const Snapshot &snapshot = world())
    {
        auto store = opstest::quietStore();
        store->apply(snapshot);
        return store;
    }

    // An editor over a preview's words (it loads nothing itself), opened.
    static std::unique_ptr<ClipEditorModel> editor(AppModel &store, FakePlayer &player,
                                                   std::optional<WordRange> selection = {},
                                                   QList<TranscriptWord> words = twentyWords())
    {
        // The words and the selection go in before open(), so the editor is ready when this
        // returns and a test need not wait for it. Callers declare the store and the player before
        // the model, so the model is destroyed before the two it was built on.
        StagePreview preview;
        preview.words = std::move(words);
        preview.selection = selection;
        auto model = std::make_unique<ClipEditorModel>(store, QStringLiteral("c1"), player, preview);
        model->open();
        return model;
    }

    // The snapshot is taken by value, so the caller's own copy keeps its clip and its number and
    // can serve as the base of several variants. The clip changed is the first, which is the
    // single one world() makes.
    static Snapshot withClip(Snapshot s, const std::function<void(Clip &)> &change)
    {
        change(s.clips[0]);
        s.rev = nextRev();
        return s;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test, and the member keeps the Home alive until the
    // test object itself goes.
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    // record() stores the state before a change and setDraft() stores nothing, so the loop must
    // call them in this order. The 81 records hold the drafts with 0 to 80 marks; the limit of 80
    // drops the one with none, so 80 undos end at one mark and a further undo changes nothing.
    void historyKeepsEightyStates()
    {
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player, WordRange{3, 3});
        const StageDraft opened = model->draft();
        for (int i = 0; i < 81; ++i) {
            model->record();
            StageDraft d = model->draft();
            d.emphasis.append(i);
            model->setDraft(d);
        }
        QCOMPARE(model->history().size(), 80);
        for (int i = 0; i < 80; ++i)
            model->undo();
        QCOMPARE(model->draft().emphasis.size(), 1); // the oldest edit can no longer be undone
        model->undo();
        QCOMPARE(model->draft().emphasis.size(), 1);
        QCOMPARE(model->selection(), std::optional(WordRange{3, 3})); // undo leaves the selection
        model->redo();
        QCOMPARE(model->draft().emphasis.size(), 2);
        // The cut needs the selection that the undos left on word 3. Without a selection
        // toggleCut() would do nothing, and the redo list would keep its entries.
        model->toggleCut(); // an edit after an undo empties the redo list
        QVERIFY(model->future().isEmpty());
        QVERIFY(model->draft() != opened);
    }

    // Each operation on a selection: what the edit becomes, or the notice and no change.
    void operations_data()
    {
        using Op = std::function<void(ClipEditorModel &)>;
        QTest::addColumn<QList<TranscriptWord>>("words");
        QTest::addColumn<WordRange>("selection");
        QTest::addColumn<Op>("op");
        QTest::addColumn<Op>("expected"); // applied to the opened edit; none: unchanged
        QTest::addColumn<QString>("notice");
        const QList<TranscriptWord> w = twentyWords();
        // Wraps a change of the draft as an operation. It goes past the editor's commands: no
        // history entry, no notice and no change of selection. Rows therefore use it both to
        // prepare a state before the operation under test and to describe the draft expected after
        // it.
        const auto edit = [](std::function<void(StageDraft &)> change) {
            return Op([change](ClipEditorModel &m) {
                StageDraft d = m.draft();
                change(d);
                m.setDraft(d);
            });
        };
        // An empty function converts to false, which is how operations() tells a refused edit from
        // an accepted one.
        const Op none;
        // The start is set 0.05 s ahead of the selected word. For a word at 0.02 s that would be
        // -0.03, which is held at 0.
        QList<TranscriptWord> early = w;
        early[0] = {"a", 0.02, 0.25};
        QTest::newRow("start never before 0") << early << WordRange{0, 0} << Op(&ClipEditorModel::setStart)
                                              << edit([](StageDraft &d) { d.start = 0; }) << "";
        // With the 0.05 s lead the start lands on 17.05 - 0.05 = 17, and the clip's end at 20
        // leaves exactly the 3 s allowed.
        QList<TranscriptWord> late = w;
        late[19] = {"z", 17.05, 17.25};
        QTest::newRow("start leaving 3 s") << late << WordRange{19, 19} << Op(&ClipEditorModel::setStart)
                                           << edit([](StageDraft &d) { d.start = 17; }) << "";
        // One hundredth later the start would be 17.01 and the clip 2.99 s long, so the edit is
        // refused and the draft stays as it was.
        late[19] = {"z", 17.06, 17.25};
        QTest::newRow("start leaving 2.99 s") << late << WordRange{19, 19} << Op(&ClipEditorModel::setStart)
                                              << none << "A clip runs at least 3 seconds. Start it earlier.";
        // The end is set 0.25 s after the selected word: 12.75 + 0.25 = 13, which is 3 s from the
        // start at 10. The next row ends the word at 12.74, so the clip would end at 12.99 and is
        // refused.
        QList<TranscriptWord> shortEnd = w;
        shortEnd[5] = {"e", 12.5, 12.75};
        QTest::newRow("end leaving 3 s") << shortEnd << WordRange{5, 5} << Op(&ClipEditorModel::setEnd)
                                         << edit([](StageDraft &d) { d.end = 13; }) << "";
        shortEnd[5] = {"e", 12.5, 12.74};
        QTest::newRow("end leaving 2.99 s") << shortEnd << WordRange{5, 5} << Op(&ClipEditorModel::setEnd)
                                            << none << "A clip runs at least 3 seconds. End it later.";
        // A cold open starts at its first word and runs 0.15 s past its last. Words 0 and 1 give
        // 10 to 10.85 + 0.15 = 11, just the second required; with the word ending at 10.84 it
        // would be 0.99 s.
        QList<TranscriptWord> t = w;
        t[1] = {"b", 10.5, 10.85};
        QTest::newRow("cold open of 1 s")
            << t << WordRange{0, 1} << Op(&ClipEditorModel::setTeaser) << edit([](StageDraft &d) {
                   d.teaser = {10, 11};
               })
            << "";
        t[1] = {"b", 10.5, 10.84};
        QTest::newRow("cold open under 1 s")
            << t << WordRange{0, 1} << Op(&ClipEditorModel::setTeaser) << none
            << "A cold open needs at least a second. Select a few more words.";
        // The upper limit is measured with the same tail of 0.15 s: 21.85 + 0.15 = 22 makes 12 s
        // from 10, and 21.86 makes 12.01 s. The accepted one ends past the clip's own end at 20,
        // which is no reason to refuse it.
        t[19] = {"z", 21.5, 21.85};
        QTest::newRow("cold open of 12 s")
            << t << WordRange{0, 19} << Op(&ClipEditorModel::setTeaser) << edit([](StageDraft &d) {
                   d.teaser = {10, 22};
               })
            << "";
        t[19] = {"z", 21.5, 21.86};
        QTest::newRow("cold open over 12 s")
            << t << WordRange{0, 19} << Op(&ClipEditorModel::setTeaser) << none
            << "A cold open is 12 seconds at most. Select a shorter line.";
        QTest::newRow("fix of two words")
            << w << WordRange{2, 3} << Op(&ClipEditorModel::beginFix) << none << "Fix one word at a time.";
        // The selection becomes one cut from the start of its first word to the end of its last,
        // with the pause between them included: word 2 starts at 11 and word 3 ends at 11.75.
        QTest::newRow("cut two words")
            << w << WordRange{2, 3} << Op(&ClipEditorModel::toggleCut) << edit([](StageDraft &d) {
                   d.cuts = {{11, 11.75}};
               })
            << "";
        // Words 2 to 5 cut as [11, 12.75]; restoring 3 and 4 leaves [11, 11.5] and [12.25, 12.75].
        QTest::newRow("restore inside a cut splits it")
            << w << WordRange{3, 4} << Op([edit](ClipEditorModel &m) {
                   // The cut is laid first, so that toggleCut() finds both selected words already
                   // cut and restores them instead of cutting.
                   edit([](StageDraft &d) { d.cuts = {{11, 12.75}}; })(m);
                   m.toggleCut();
               })
            << edit([](StageDraft &d) {
                   d.cuts = {{11, 11.5}, {12.25, 12.75}};
               })
            << "";
        // Word 3 spans [11.5, 11.75]. Restoring it leaves [11.46, 11.5] and [11.75, 11.78] of the
        // cut, 0.04 s and 0.03 s long; both are too short to keep, so no cut remains.
        QTest::newRow("a piece under 0.05 s goes") << w << WordRange{3, 3} << Op([edit](ClipEditorModel &m) {
            edit([](StageDraft &d) { d.cuts = {{11.46, 11.78}}; })(m);
            m.toggleCut();
        }) << edit([](StageDraft &d) { d.cuts = {}; })
                                                   << "";
        // Only word 4 is cut beforehand, so toggleCut() cuts instead of restoring. The span [11,
        // 12.75] takes in [12, 12.25] and touches [12.75, 13], which gives [11, 13]; the cut at 16
        // lies apart and stays as it is.
        QTest::newRow("some words cut: the whole span is cut and merged")
            << w << WordRange{2, 5} << Op([edit](ClipEditorModel &m) {
                   edit([](StageDraft &d) { d.cuts = {{12, 12.25}, {12.75, 13}, {16, 17}}; })(m);
                   m.toggleCut();
               })
            << edit([](StageDraft &d) {
                   d.cuts = {{11, 13}, {16, 17}};
               })
            << "";
        // A star is a mark at the middle of its word. The mark at 11.1 already lies in word 2, so
        // it keeps its place and is not moved to the middle at 11.125; word 1, [10.5, 10.75], gets
        // a new one at 10.625, placed in order of time.
        QTest::newRow("star a mix keeps the marks") << w << WordRange{1, 2} << Op([edit](ClipEditorModel &m) {
            edit([](StageDraft &d) { d.emphasis = {11.1, 15}; })(m);
            m.toggleStar();
        }) << edit([](StageDraft &d) {
            d.emphasis = {10.625, 11.1, 15};
        }) << "";
        // The mark at 10.49 is a hundredth of a second before word 1 starts and still counts as
        // that word's. Both selected words are thus starred, and the toggle removes their marks;
        // the one at 15 belongs to word 10 and stays.
        QTest::newRow("star all starred removes their marks")
            << w << WordRange{1, 2} << Op([edit](ClipEditorModel &m) {
                   edit([](StageDraft &d) { d.emphasis = {10.49, 11.1, 15}; })(m);
                   m.toggleStar();
               })
            << edit([](StageDraft &d) { d.emphasis = {15}; }) << "";
        // Runs a whole fix in the order the calls need: beginFix() opens it on the selected word
        // and fills in a text, setFixText() replaces that text, and applyFix() stores it.
        const auto fix = [](const QString &text) {
            return Op([text](ClipEditorModel &m) {
                m.beginFix();
                m.setFixText(text);
                m.applyFix();
            });
        };
        // A fix is kept under the middle of its word, 11.125 for word 2 at [11, 11.25]. Spaces at
        // either end go, and a run of them inside becomes a single one.
        QTest::newRow("fix spaces") << w << WordRange{2, 2} << fix("  giga   watts ")
                                    << edit([](StageDraft &d) {
                                           d.fixes = {{11.125, "giga watts"}};
                                       })
                                    << "";
        QTest::newRow("fix of 60 characters")
            << w << WordRange{2, 2} << fix(QString(60, u'x')) << edit([](StageDraft &d) {
                   d.fixes = {{11.125, QString(40, u'x')}};
               })
            << "";
        // Cut at 40 characters as the user counts them, never inside one: here the 40th is an emoji of two
        // UTF-16 units, and then a letter with a combining accent.
        const QString thumbs = QStringLiteral("\U0001F44D");
        const QString accented = QStringLiteral("e\u0301");
        // The 39 letters and the emoji are 40 characters but 41 UTF-16 units. A cut by units would
        // leave half of the surrogate pair at the end of the text.
        QTest::newRow("fix cut after an emoji")
            << w << WordRange{2, 2} << fix(QString(39, u'x') + thumbs + QString(20, u'y'))
            << edit([thumbs](StageDraft &d) {
                   d.fixes = {{11.125, QString(39, u'x') + thumbs}};
               })
            << "";
        // The accent is a code point of its own after the letter, so a cut by code points would
        // keep the bare e and lose its accent. Counted as one character, the pair is the 40th and
        // the two letters after it go.
        QTest::newRow("fix cut after a combining accent")
            << w << WordRange{2, 2} << fix(QString(39, u'x') + accented + QStringLiteral("zz"))
            << edit([accented](StageDraft &d) {
                   d.fixes = {{11.125, QString(39, u'x') + accented}};
               })
            << "";
        // The fix at 11.13 is found because it lies within word 2, although a new one would be
        // stored at 11.125. Text equal to the transcript's word removes that fix instead of
        // storing a needless one, and the fix at 15 is left alone.
        QTest::newRow("the word's own text removes a fix")
            << w << WordRange{2, 2} << Op([edit, fix](ClipEditorModel &m) {
                   edit([](StageDraft &d) { d.fixes = {{11.13, "x"}, {15, "y"}}; })(m);
                   fix("w2")(m);
               })
            << edit([](StageDraft &d) {
                   d.fixes = {{15, "y"}};
               })
            << "";
    }
    void operations()
    {
        using Op = std::function<void(ClipEditorModel &)>;
        QFETCH(QList<TranscriptWord>, words);
        QFETCH(WordRange, selection);
        QFETCH(Op, op);
        QFETCH(Op, expected);
        QFETCH(QString, notice);
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player, selection, words);
        // The wanted draft starts as the draft on opening, which is what a refused edit must leave
        // behind. An accepted one is worked out on a second editor over the same store and words,
        // so the two drafts differ by nothing but the operation.
        StageDraft wanted = model->draft();
        if (expected) {
            const auto other = editor(*store, player, selection, words);
            expected(*other);
            wanted = other->draft();
        }
        op(*model);
        // The whole draft is compared, so a change to a field the row does not name fails as well.
        QCOMPARE(model->draft(), wanted);
        QCOMPARE(model->notice().value_or(QString()), notice);
        if (expected) {
            // The expected changes go through setDraft(), which records nothing, so an entry here
            // comes from the operation itself: an accepted edit can be undone. It also uses up the
            // selection and closes the fix.
            QVERIFY(!model->history().isEmpty());
            QCOMPARE(model->selection(), std::nullopt);
            QVERIFY(!model->fixing());
        } else {
            QCOMPARE(model->selection(), std::optional(selection)); // a refused edit leaves the selection
        }
    }

    // The first call finds no fix on word 2 and offers the transcript's text. The second finds the
    // one at 11.14, inside [11, 11.25], and offers that; calling it again while a fix is open
    // reads the text anew.
    void beginFixOffersTheFixOrTheWord()
    {
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player, WordRange{2, 2});
        model->beginFix();
        QVERIFY(model->fixing());
        QCOMPARE(model->fixText(), QString("w2"));
        StageDraft d = model->draft();
        d.fixes = {{11.14, "two"}};
        model->setDraft(d);
        model->beginFix();
        QCOMPARE(model->fixText(), QString("two"));
    }

    // A newer notice stays its full time; the older one's timer does not clear it.
    void noticesLastTheirOwnTime()
    {
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player);
        // The first notice's timer would run out 400 ms after it was shown, which is about 200 ms
        // into the second notice. If that timer still counted, the second would vanish at half its
        // time and the check for 390 ms would fail.
        model->setNoticeDuration(400);
        model->say("first");
        QTest::qWait(200); // the time between two notices
        QElapsedTimer shown;
        shown.start();
        model->say("second");
        QTRY_VERIFY(!model->notice());
        QVERIFY2(shown.elapsed() >= 390, qPrintable(QString::number(shown.elapsed())));
    }

    void decisions()
    {
        // The engine answers nothing until it is told to, so the first decision stays in flight
        // for the whole test.
        HeldEngine engine;
        auto store = storeOf(withClip(world(), [](Clip &c) { c.review = QStringLiteral("approved"); }));
        store->setClient(engine.client());
        FakePlayer player;
        const auto model = editor(*store, player);
        // Deciding what the clip already has takes the decision back: approved again becomes
        // unreviewed. The clip shows it at once, before the engine has answered.
        model->decide("approved");
        QCOMPARE(model->clip()->review, QString("unreviewed"));
        model->decide("rejected");
        QCOMPARE(model->clip()->review, QString("rejected"));
        // The second goes once the first has its answer: two in flight could reach the engine in either
        // order.
        QVERIFY(engine.waitForRequests(1));
        // Waiting for one request cannot show that a second did not follow it. The count up to the
        // fence can, so it is taken here and again after the decision that is refused.
        QCOMPARE(engine.requestsUpToAFence(store->client()), 1);
        // A render starts while the decision is still unanswered: the decision stays shown, and no new one is
        // taken during the render.
        store->apply(withClip(world(QStringLiteral("rendering")),
                              [](Clip &c) { c.review = QStringLiteral("approved"); }));
        QCOMPARE(model->clip()->review, QString("rejected"));
        model->decide("approved");
        QCOMPARE(model->clip()->review, QString("rejected"));
        QCOMPARE(engine.requestsUpToAFence(store->client()), 1);
    }

    void keys_data()
    {
        QTest::addColumn<StageKey>("press");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("effect");
        // Builds a press from its key, the text it types, the modifiers held, and whether a text
        // field has the keyboard. The last must leave Space to the field, as the second row
        // checks.
        const auto k = [](int key, const char *text = "", Qt::KeyboardModifiers m = {}, bool field = false) {
            return StageKey{key, m, QString::fromLatin1(text), field};
        };
        QTest::newRow("space plays") << k(Qt::Key_Space, " ") << true << "toggled";
        QTest::newRow("space in a text field types") << k(Qt::Key_Space, " ", {}, true) << false << "";
        // Control, Alt and Meta each turn a letter into a press the editor does not handle, so it
        // stays free for a shortcut elsewhere. Shift and the keypad's modifier do not, as the rows
        // for shift-S and Enter show.
        QTest::newRow("ctrl-S") << k(Qt::Key_S, "s", Qt::ControlModifier) << false << "";
        QTest::newRow("alt-S") << k(Qt::Key_S, "s", Qt::AltModifier) << false << "";
        QTest::newRow("meta-S") << k(Qt::Key_S, "s", Qt::MetaModifier) << false << "";
        QTest::newRow("shift-S stars") << k(Qt::Key_S, "S", Qt::ShiftModifier) << true << "starred";
        QTest::newRow("backspace cuts") << k(Qt::Key_Backspace) << true << "cut";
        QTest::newRow("delete cuts") << k(Qt::Key_Delete) << true << "cut";
        QTest::newRow("return fixes") << k(Qt::Key_Return, "\r") << true << "fixing";
        QTest::newRow("enter fixes") << k(Qt::Key_Enter, "\r", Qt::KeypadModifier) << true << "fixing";
        QTest::newRow("f fixes") << k(Qt::Key_F, "f") << true << "fixing";
        QTest::newRow("escape clears the selection") << k(Qt::Key_Escape) << true << "cleared";
        // Word 4 alone would make a cold open of 0.25 + 0.15 = 0.4 s, under the second required.
        // The press still counts as handled, since the editor answered it with a notice.
        QTest::newRow("o with one word: too short") << k(Qt::Key_O, "o") << true << "notice";
        QTest::newRow("[ moves the start") << k(Qt::Key_BracketLeft, "[") << true << "start";
        QTest::newRow("a approves") << k(Qt::Key_A, "a") << true << "approved";
        QTest::newRow("x rejects") << k(Qt::Key_X, "X", Qt::ShiftModifier) << true << "rejected";
        QTest::newRow("q does nothing") << k(Qt::Key_Q, "q") << false << "";
    }
    void keys()
    {
        QFETCH(StageKey, press);
        QFETCH(bool, handled);
        QFETCH(QString, effect);
        HeldEngine engine;
        const auto store = storeOf();
        store->setClient(engine.client());
        FakePlayer player;
        {
            // With the Ask tab open the same press runs nothing, whether or not its field has the keyboard.
            const auto asking = editor(*store, player, WordRange{4, 4});
            // This editor shares the store and the player with the one tested next. The checks
            // below thus also make sure that the second one starts from an untouched clip and a
            // toggle count of 0.
            const StageDraft opened = asking->draft();
            asking->setTab(StageTab::ask);
            QVERIFY(!asking->key(press));
            QCOMPARE(player.toggles, 0);
            QVERIFY(asking->draft() == opened);
            QVERIFY(!asking->fixing() && !asking->notice());
            QCOMPARE(asking->selection(), std::optional(WordRange{4, 4}));
            QCOMPARE(asking->clip()->review, QStringLiteral("unreviewed"));
        }
        const auto model = editor(*store, player, WordRange{4, 4});
        const StageDraft opened = model->draft();
        QCOMPARE(model->key(press), handled);
        QString seen;
        // The order of these checks matters. Starring, cutting and moving the start clear the
        // selection too, so a missing selection means a plain Escape only when nothing before it
        // matched.
        if (player.toggles == 1)
            seen = "toggled";
        else if (!model->draft().emphasis.isEmpty())
            seen = "starred";
        else if (!model->draft().cuts.isEmpty())
            seen = "cut";
        else if (model->fixing())
            seen = "fixing";
        else if (model->notice())
            seen = "notice";
        else if (model->draft().start != opened.start)
            seen = "start";
        else if (model->clip()->review != u"unreviewed")
            seen = model->clip()->review;
        else if (!model->selection())
            seen = "cleared";
        QCOMPARE(seen, effect);
        // Escape is handled as long as it has something to close: an open fix, a notice or a
        // selection. After a cut, a star, a moved start or an earlier Escape the selection is
        // already gone and nothing else is open, so the press is passed on.
        QCOMPARE(model->key(StageKey{Qt::Key_Escape, {}, {}, false}),
                 effect != "cleared" && effect != "cut" && effect != "starred" && effect != "start");
    }

    void movingTheSelection_data()
    {
        QTest::addColumn<std::optional<WordRange>>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<WordRange>("to");
        // Extending moves the upper end and keeps the lower one: 5 to 7 becomes 5 to 6, and a
        // single word cannot shrink further.
        QTest::newRow("shift-right from 5") << std::optional(WordRange{5, 5}) << 1 << true << WordRange{5, 6};
        QTest::newRow("shift-left from 5 to 7")
            << std::optional(WordRange{5, 7}) << -1 << true << WordRange{5, 6};
        QTest::newRow("shift-left from 5") << std::optional(WordRange{5, 5}) << -1 << true << WordRange{5, 5};
        // A step past either end of the words stays on the last or first one instead of wrapping
        // round or clearing the selection.
        QTest::newRow("right on the last")
            << std::optional(WordRange{19, 19}) << 1 << false << WordRange{19, 19};
        QTest::newRow("left on the first")
            << std::optional(WordRange{0, 0}) << -1 << false << WordRange{0, 0};
        // A plain step leaves a range from the side it moves towards: left from 5 to 7 counts from
        // 5 and gives 4, right counts from 7 and gives 8.
        QTest::newRow("left from a range")
            << std::optional(WordRange{5, 7}) << -1 << false << WordRange{4, 4};
        QTest::newRow("right from a range")
            << std::optional(WordRange{5, 7}) << 1 << false << WordRange{8, 8};
        // With nothing selected the step counts from the word the player reports, which the test
        // sets to 9, so one to the right is 10.
        QTest::newRow("from the played word")
            << std::optional<WordRange>() << 1 << false << WordRange{10, 10};
    }
    void movingTheSelection()
    {
        QFETCH(std::optional<WordRange>, from);
        QFETCH(int, step);
        QFETCH(bool, extend);
        QFETCH(WordRange, to);
        const auto store = storeOf();
        FakePlayer player;
        player.current = 9;
        const auto model = editor(*store, player, from);
        model->move(step, extend);
        QCOMPARE(model->selection(), std::optional(to));
        // Extending a selection leaves playback where it is; a plain step seeks to the new word
        // and asks the view to bring it into sight.
        QCOMPARE(player.seeks.isEmpty(), extend);
        if (!extend) {
            QCOMPARE(model->reveal(), std::optional(to.lo));
            // Unrendered timing (no segments): render time is the source time past the clip's start.
            QCOMPARE(player.seeks.last(), (QPair<double, bool>{(to.lo * 0.5), false}));
        }
    }

    void seeksFollowTheAppliedEdit()
    {
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player);
        // An unsaved cut does not move the render's clock.
        StageDraft d = model->draft();
        // Word 6 starts at 13 s, which is 3 s into the render. If the unsaved cut counted, the 2 s
        // it removes would bring the seek down to 1 s, a place where the existing render plays
        // another word.
        d.cuts = {{10, 12}};
        model->setDraft(d);
        model->tap(6, false);
        QVERIFY(model->focused());
        QCOMPARE(player.seeks.last(), (QPair<double, bool>{3.0, false}));
        // The second argument extends the selection from word 6 to word 8. As with the arrows,
        // extending does not seek, so the count stays at one.
        model->tap(8, true);
        QCOMPARE(model->selection(), std::optional(WordRange{6, 8}));
        QCOMPARE(player.seeks.size(), 1);
        // Playing: the arrows move without seeking.
        player.playing = true;
        model->move(1, false);
        QCOMPARE(model->selection(), std::optional(WordRange{9, 9}));
        QCOMPARE(player.seeks.size(), 1);
        // A word outside the clip is only selected.
        d.start = 15;
        model->setDraft(d);
        model->tap(2, false);
        QCOMPARE(model->selection(), std::optional(WordRange{2, 2}));
        QCOMPARE(player.seeks.size(), 1);
        QCOMPARE(model->selectionSpan(), std::optional(TimeSpan{11, 11.25}));

        // The word look-up uses the applied edit and the render's segments: 2 s of cold open from 18 s.
        store->apply(withClip(world(), [](Clip &c) {
            // Each segment maps a stretch of the render to a stretch of the source: 0 to 2 plays
            // 18 to 20 as the cold open, and 2 to 12 plays the clip from 10 to 20.
            c.timeline = RenderTimeline{};
            c.timeline->segments =
                QList<RenderSegment>{{0, 2, 18, 20, QString("cold_open")}, {2, 12, 10, 20, {}}};
        }));
        model->locate();
        QVERIFY(player.locate);
        // Render time 1 is source time 18 + 1 = 19, the start of word 18, inside the cold open.
        // Render time 3.6 is 10 + (3.6 - 2) = 11.6, which falls in word 3 at [11.5, 11.75]. Words
        // near the end can thus play twice, and the flag tells which of the two is heard.
        QCOMPARE(player.locate(1.0), (StagePlayer::Located{18, true}));
        QCOMPARE(player.locate(3.6), (StagePlayer::Located{3, false}));
    }

    void coldOpenPlayback()
    {
        const auto store = storeOf(withClip(world(), [](Clip &c) {
            c.durationS = 12; // 2 s of cold open and the 10 s clip, at speed 1
            c.edit = ClipEdit{};
            c.edit->teaser = QList<double>{15, 17};
        }));
        FakePlayer player;
        const auto model = editor(*store, player);
        model->playColdOpen();
        QCOMPARE(player.seeks.last(), (QPair<double, bool>{0, true}));
        // While the cold open is playing, the same command pauses it: the player is toggled and no
        // new seek is made.
        player.teaser = true;
        model->playColdOpen();
        QCOMPARE(player.toggles, 1);
        QVERIFY(!player.playing);
        // Moved: played where those words are in the current render (after the 2 s cold open).
        StageDraft d = model->draft();
        // The render still opens with the old 2 s line, so the new one is heard where the clip
        // itself says it: source 12 is 2 s after the clip's start, plus the 2 s of cold open ahead
        // of it, which makes 4.
        d.teaser = {12, 14};
        model->setDraft(d);
        model->playColdOpen();
        QCOMPARE(player.seeks.last(), (QPair<double, bool>{4, true}));
        model->selectTeaser();
        // The words in [12, 14] are 4 to 7; word 7 ends at 13.75, and word 8 starts just at 14 and
        // is left out.
        QCOMPARE(model->selection(), std::optional(WordRange{4, 7}));
        QCOMPARE(model->reveal(), std::optional<qsizetype>(4));
        model->removeColdOpen();
        QVERIFY(model->draft().teaser.isEmpty());
        QCOMPARE(model->history().size(), 1);
        model->removeColdOpen(); // nothing left to remove: nothing recorded
        QCOMPARE(model->history().size(), 1);
    }

    void commands()
    {
        HeldEngine engine;
        const auto store = storeOf();
        store->setClient(engine.client());
        FakePlayer player;
        const auto model = editor(*store, player);
        model->applyCommand(); // nothing changed
        // The visuals tab is not taken for this clip, so the tab shown stays on the words; the Ask
        // tab is taken.
        model->showTab(StageTab::visuals);
        QCOMPARE(model->tab(), StageTab::words);
        model->showTab(StageTab::ask);
        QCOMPARE(model->tab(), StageTab::ask);

        StageDraft d = model->draft();
        d.headline = "New";
        model->setDraft(d);
        // A clip that has a render and is being rendered again takes no Apply. The draft keeps its
        // headline through both snapshots, so the later Apply still has something to send.
        store->apply(world(QStringLiteral("rendering")));
        model->applyCommand(); // re-rendering
        QCOMPARE(engine.requestsUpToAFence(store->client()), 0);
        store->apply(world(QStringLiteral("pending"), false));
        model->applyCommand(); // never rendered: applies
        QVERIFY(engine.waitForRequests(1));
        // The body carries the changed field alone, not the whole edit.
        QCOMPARE(engine.requests()[0].json(), QJsonObject({{"headline", "New"}}));
    }

    // One body carries the difference; a refusal gives it back and the next Apply sends it all.
    void applyingAndARefusal()
    {
        HeldEngine engine;
        const auto store = storeOf();
        store->setClient(engine.client());
        FakePlayer player;
        const auto model = editor(*store, player, WordRange{2, 3});
        model->toggleCut();
        StageDraft d = model->draft();
        d.format = "card";
        model->setDraft(d);
        // Both states are kept before apply(), since it moves the base to the draft at once,
        // without waiting for the answer: no changes are left to count and the history is emptied.
        const StageDraft opened = model->base();
        const StageDraft wanted = model->draft();
        model->apply(*model->clip());
        QCOMPARE(model->base(), wanted);
        QCOMPARE(model->changes(), 0);
        QVERIFY(model->history().isEmpty());
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests()[0].method, QByteArray("PUT"));
        QCOMPARE(engine.requests()[0].target, QByteArray("/clips/c1/cut"));
        const QJsonObject body{{"cuts", QJsonArray{QJsonArray{11, 11.75}}}, {"format", "card"}};
        QCOMPARE(engine.requests()[0].json(), body);
        // The refusal puts the base back to the edit on opening and leaves the draft alone, so the
        // cut and the format count as two changes again. The engine's text is shown as a banner.
        engine.fail(0, QStringLiteral("The clip is being rendered."));
        QTRY_COMPARE(model->base(), opened);
        QCOMPARE(model->draft(), wanted);
        QCOMPARE(model->changes(), 2);
        QCOMPARE(store->banner(), std::optional(Banner{QStringLiteral("The clip is being rendered."), true}));

        // The base went back after the refusal, so the next body is measured against the edit on
        // opening: it holds the refused cut and format as well as the new headline.
        StageDraft more = model->draft();
        more.headline = "H";
        model->setDraft(more);
        model->apply(*model->clip());
        QVERIFY(engine.waitForRequests(2));
        QJsonObject all = body;
        all.insert("headline", "H");
        QCOMPARE(engine.requests()[1].json(), all);
    }

    // Without an engine the cut fails at once; the edit comes back all the same.
    void applyingWithoutAnEngine()
    {
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player);
        StageDraft d = model->draft();
        d.headline = "H";
        model->setDraft(d);
        model->apply(*model->clip());
        // There is no wait before this check: the failure has already been handled and the base
        // put back by the time apply() returns.
        QCOMPARE(model->changes(), 1);
    }

    // The words come from the store; a newer status asks again and the earlier answer is dropped.
    void loadingWords()
    {
        HeldEngine engine;
        const auto store = storeOf();
        store->setClient(engine.client());
        FakePlayer player;
        // Built without a preview, the editor asks the engine for its words when it is opened.
        auto model = std::make_unique<ClipEditorModel>(*store, QStringLiteral("c1"), player);
        model->open();
        QVERIFY(model->loading());
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests()[0].target, QByteArray("/clips/c1/transcript"));
        StageDraft d = model->draft();
        d.headline = "Unsaved";
        model->setDraft(d);

        store->apply(world(QStringLiteral("rendering")));
        // The new render ends at 19 while the draft holds an unsaved headline. This sets up the
        // check below that the base keeps its end at 20 for as long as there are unsaved changes.
        Snapshot ready = withClip(world(), [](Clip &c) { c.endS = 19; });
        store->apply(ready);
        QVERIFY(engine.waitForRequests(2));
        ClipTranscript newer{QStringLiteral("c1"), twentyWords().mid(0, 3)};
        // The second request is answered first, with 3 words instead of 20, so the length of the
        // list shows which answer was taken when the first one arrives late.
        engine.replyWith(1, newer);
        QTRY_VERIFY(!model->loading());
        QCOMPARE(model->words(), newer.words);
        QCOMPARE(model->draft().headline, std::optional<QString>("Unsaved")); // unsaved changes stay
        QCOMPARE(model->base().end, 20.0);
        engine.replyWith(0, ClipTranscript{QStringLiteral("c1"), twentyWords()});
        QCOMPARE(engine.requestsUpToAFence(store->client()), 2); // the late answer has come by then
        QCOMPARE(model->words(), newer.words);
        QVERIFY(player.locate);

        // A shorter list after a render clears a selection it no longer holds.
        model->setSelection(WordRange{1, 2});
        // Setting the draft to the base drops the unsaved headline. Without this the next render's
        // edit would not be taken, and the end would stay at 20.
        model->setDraft(model->base());
        // A clip that turns to rendering and back to ready makes the editor ask for its words
        // again, which brings on the third request.
        store->apply(withClip(ready, [](Clip &c) { c.status = QStringLiteral("rendering"); }));
        store->apply(withClip(ready, [](Clip &) {}));
        QVERIFY(engine.waitForRequests(3));
        engine.replyWith(2, ClipTranscript{QStringLiteral("c1"), twentyWords().mid(0, 1)});
        QTRY_COMPARE(model->words()->size(), 1);
        QCOMPARE(model->selection(), std::nullopt);
        QCOMPARE(model->base().end, 19.0); // no unsaved change: the render's edit is taken

        // Closing the editor lets go of the words request it still waits for (which held the engine client
        // and its connection until the engine answered); an answer arriving all the same changes nothing.
        store->apply(withClip(ready, [](Clip &c) { c.status = QStringLiteral("rendering"); }));
        store->apply(withClip(ready, [](Clip &) {}));
        QVERIFY(engine.waitForRequests(4));
        // The model is destroyed while its fourth request is unanswered. The connection must then
        // close from the client's side, either gone altogether or unconnected, before the engine
        // has said anything.
        model.reset();
        QTRY_VERIFY(!engine.requests()[3].socket ||
                    engine.requests()[3].socket->state() == QAbstractSocket::UnconnectedState);
        engine.replyWith(3, ClipTranscript{QStringLiteral("c1"), twentyWords()});
        QCOMPARE(engine.requestsUpToAFence(store->client()), 4); // the late answer has come by then
    }

    // Words asked for before an Apply bring the clip as it was then: the applied edit stays what is shown.
    void anAppliedEditOutlivesAnEarlierWordsAnswer()
    {
        HeldEngine engine;
        const auto store = storeOf();
        store->setClient(engine.client());
        FakePlayer player;
        auto model = std::make_unique<ClipEditorModel>(*store, QStringLiteral("c1"), player);
        model->open();
        // The edit is applied while the words are still awaited, so the first request is the
        // transcript and the second the PUT. The PUT is left unanswered: the applied headline is
        // known to the editor alone when the words arrive.
        StageDraft d = model->draft();
        d.headline = "Applied";
        model->setDraft(d);
        model->apply(*model->clip());
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests()[1].method, QByteArray("PUT"));
        engine.replyWith(0, ClipTranscript{QStringLiteral("c1"), twentyWords()});
        QTRY_VERIFY(!model->loading());
        QCOMPARE(model->words()->size(), 20);
        QCOMPARE(model->base().headline, std::optional<QString>("Applied"));
        QCOMPARE(model->draft().headline, std::optional<QString>("Applied"));
        model.reset();
    }

    // A change of the clip's edit that brings no new render (a kept version restored) is what the editor
    // shows and measures the next Apply against; unsaved changes are left alone.
    void theClipsEditIsFollowed()
    {
        // Nothing is unsaved at first, so both the base and the draft take the restored times 11
        // and 18, and there is nothing to apply.
        const auto store = storeOf();
        FakePlayer player;
        const auto model = editor(*store, player);
        const Snapshot restored = withClip(world(), [](Clip &c) {
            c.startS = 11;
            c.endS = 18;
        });
        store->apply(restored);
        const StageDraft edit(restored.clips[0]);
        QCOMPARE(model->base(), edit);
        QCOMPARE(model->draft(), edit);
        QCOMPARE(model->changes(), 0);

        model->record();
        StageDraft mine = model->draft();
        mine.headline = "Mine";
        model->setDraft(mine);
        // Now a headline is unsaved, so the new end at 17 is not taken over. The base stays at the
        // earlier edit too, because moving it would make the times of the user's draft look like
        // changes of their own, and the undo history is kept.
        store->apply(withClip(restored, [](Clip &c) { c.endS = 17; }));
        QCOMPARE(model->draft(), mine);
        QCOMPARE(model->base(), edit);
        QVERIFY(!model->history().isEmpty());
    }

    // A clip opened on its way to its first render keeps loading, without asking, until it is ready.
    void loadingWaitsForReady()
    {
        HeldEngine engine;
        const auto store = storeOf(world(QStringLiteral("pending"), false));
        store->setClient(engine.client());
        FakePlayer player;
        ClipEditorModel model(*store, QStringLiteral("c1"), player);
        model.open();
        // The step from pending to rendering must not set off a request either, which is why the
        // count is taken after it. The first and only request goes out when the clip turns ready.
        store->apply(world(QStringLiteral("rendering"), false));
        QVERIFY(model.loading());
        QCOMPARE(engine.requestsUpToAFence(store->client()), 0);
        store->apply(world());
        QVERIFY(engine.waitForRequests(1));
        engine.replyWith(0, ClipTranscript{QStringLiteral("c1"), twentyWords()});
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.words()->size(), 20);
    }

    void selectionOutsideTheWordsReadsAsNone()
    {
        const auto store = storeOf();
        FakePlayer player;
        // Word 18 exists, but 25 lies past the last word, 19. The whole range reads as none
        // instead of being trimmed to 18 and 19, so the three operations below find no selection
        // and record nothing.
        const auto model = editor(*store, player, WordRange{18, 25});
        QCOMPARE(model->selection(), std::nullopt);
        QCOMPARE(model->selectionSpan(), std::nullopt);
        model->toggleCut();
        model->toggleStar();
        model->setStart();
        QVERIFY(model->history().isEmpty());
    }

    void tightenedFromTheJobElseTheClient()
    {
        Snapshot s = world();
        const auto store = storeOf(s);
        FakePlayer player;
        const auto model = editor(*store, player);
        QVERIFY(model->tightened(*model->clip()));
        QVERIFY(model->removed(*model->clip()).items.isEmpty()); // the words run on without pauses
        // The client's kit still asks for tightened pauses, but the job carries a kit of its own
        // with the default settings, and that one decides. The client's is consulted only when the
        // job has none.
        Job job;
        job.id = "j1";
        job.videoId = "v1";
        job.options = JobOptions{};
        job.options->brand = BrandKit{};
        s.videos[0].latestJob = job;
        s.rev = nextRev();
        store->apply(s);
        QVERIFY(!model->tightened(*model->clip()));
        // With neither a client nor a job there is no kit to ask, and the pauses count as not
        // tightened.
        s.videos[0].workspaceId.reset();
        s.videos[0].latestJob.reset();
        s.rev = nextRev();
        store->apply(s);
        QVERIFY(!model->tightened(*model->clip()));
    }
};

TAVO_TEST_GUILESS_MAIN(ClipEditorModelTest)
#include "test_clip_editor_model.moc"
