// The editor sheet's rules without widgets: the picture's size and the narrow form, the busy tests, the
// player's key, the header's texts, the footer's status line and Apply title, the cold-open line and the
// action bar's flags; and the ask panel's readings of the clip and its notes.
#include "Views/Editor/ClipEditorRules.h"
#include "Views/Stage/StageActionBar.h"
#include "Views/Stage/StageAskPanel.h"
#include "WordRangeMetaType.h"

#include "../support/TestMain.h"
#include <QtTest>

using namespace tavo;
namespace R = ClipEditorRules;

namespace {

// The two arguments are independent, so tests can pair a status with or without a file, such as
// "rendering" with the last render still on disk. With `rendered` false the path stays unset.
// Length and start are left for the tests that read them.
Clip clip(const QString &status, bool rendered)
{
    Clip c;
    c.id = QStringLiteral("c1");
    c.videoId = QStringLiteral("v1");
    c.status = status;
    if (rendered)
        c.path = QStringLiteral("/library/c1.mp4");
    return c;
}

// Each word lasts 0.3 s. With the default step of 0.5 s that leaves a 0.2 s gap before the next
// one, which the tests rely on when they place a time just after a word's end.
QList<TranscriptWord> words(int count, double from = 10, double step = 0.5)
{
    QList<TranscriptWord> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("w%1").arg(i), from + i * step, from + i * step + 0.3});
    return list;
}

// The request's text and its time are fixed because the readings under test come from the note.
// `outcome` stays "applied" unless a caller passes another.
ClipChange change(const QString &note, const QString &outcome = QStringLiteral("applied"))
{
    return ClipChange{QStringLiteral("Make it shorter"), note, outcome,
                      QStringLiteral("2026-01-01T10:00:00Z")};
}

} // namespace

// QTest data columns hold only types known to Qt's metatype system, and `addColumn` below uses
// both of these. The macro has to stand at global scope, so it cannot move into the unnamed
// namespace above.
Q_DECLARE_METATYPE(R::BarFlags)
Q_DECLARE_METATYPE(std::optional<QString>)

class EditorRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureAndNarrowForm()
    {
        // The samples do not lie on one line: 300 to 800 adds 217, while 800 to 1000 adds only 59.
        // A changed formula has to meet all three.
        QCOMPARE(R::pictureWidth(300), 124);
        QCOMPARE(R::pictureWidth(800), 341);
        QCOMPARE(R::pictureWidth(1000), 400);
        // The picture is upright, 9 by 16, and its height is not rounded: 341 gives about 606.2.
        QCOMPARE(R::pictureHeight(341), 341 * 16.0 / 9.0);
        // The main area: 635 wide is narrow, 645 is not, exactly 640 is not.
        QVERIFY(R::compact(1000, 341));
        // The second argument is the picture's width, and 24 more goes off before the main area is
        // measured: 1010 - 341 - 24 = 645. The limit itself counts as wide, since 1005 - 341 - 24
        // = 640 is not narrow.
        QVERIFY(!R::compact(1010, 341));
        QVERIFY(!R::compact(1005, 341));
    }

    void busyTests_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("rendered");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("reRendering");
        QTest::addColumn<bool>("canRerender");
        // A pending clip is busy with or without a file, but it is re-rendering only when an
        // earlier file exists.
        QTest::newRow("pending, no file") << "pending" << false << true << false << false;
        QTest::newRow("pending, file") << "pending" << true << true << true << false;
        // Unlike "pending", "rendering" without a file does not count as busy.
        QTest::newRow("rendering, no file") << "rendering" << false << false << false << false;
        QTest::newRow("rendering, file") << "rendering" << true << true << true << false;
        QTest::newRow("ready, file") << "ready" << true << false << false << true;
        QTest::newRow("ready, no file") << "ready" << false << false << false << false;
        // A file alone does not allow a new render: the status must be "ready" too, as the row
        // above shows from the other side.
        QTest::newRow("failed, file") << "failed" << true << false << false << false;
    }
    void busyTests()
    {
        QFETCH(QString, status);
        QFETCH(bool, rendered);
        const Clip c = clip(status, rendered);
        // `QTEST` fetches the expected value from the named column itself, so only the inputs need
        // a `QFETCH`.
        QTEST(R::busy(c), "busy");
        QTEST(R::reRendering(c), "reRendering");
        QTEST(R::canRerender(c), "canRerender");
    }

    void playerKey()
    {
        Clip c = clip(QStringLiteral("ready"), true);
        c.durationS = 31;
        // The key joins path, status and length, so a change in one of them gives a different key.
        // A whole length keeps one decimal ("31.0"), and other lengths show just the digits they
        // need.
        QCOMPARE(R::playerKey(c), QStringLiteral("/library/c1.mp4|ready|31.0"));
        c.durationS = 31.25;
        QCOMPARE(R::playerKey(c), QStringLiteral("/library/c1.mp4|ready|31.25"));
        c.durationS = 0.1;
        QCOMPARE(R::playerKey(c), QStringLiteral("/library/c1.mp4|ready|0.1"));
        // Without a file the first part is empty but its separator stays, so the parts keep their
        // places.
        const Clip bare = clip(QStringLiteral("pending"), false);
        QCOMPARE(R::playerKey(bare), QStringLiteral("|pending|0.0"));
    }

    void headerTexts()
    {
        Clip c = clip(QStringLiteral("ready"), true);
        c.title = QStringLiteral("The title");
        c.durationS = 42;
        // 725 s is 12 * 60 + 5, shown as 12:05.
        c.startS = 725;
        Video v;
        v.id = QStringLiteral("v1");
        v.title = QStringLiteral("Episode 12");
        QCOMPARE(R::subtitle(c, {v}), QStringLiteral("0:42 · from 12:05 · Episode 12"));
        // The video is found by the clip's `videoId`, "v1". With no match, its title and the
        // separator before it are both left out.
        v.id = QStringLiteral("other");
        QCOMPARE(R::subtitle(c, {v}), QStringLiteral("0:42 · from 12:05"));
        // An edit the clip does not play yet: its length and start, as the status line gives them.
        StageDraft edit(c);
        edit.start = 727;
        edit.end = 747;
        // The second argument is the number of changes. At 0 a ready clip gives no span, even
        // though this draft's times differ from the clip's.
        QCOMPARE(R::editSpan(c, 0, edit, {}), std::nullopt);
        // The span holds length and start: 747 - 727 = 20 s from 727 s, which the subtitle then
        // shows as 0:20 from 12:07.
        QCOMPARE(R::editSpan(c, 1, edit, {}), std::optional(R::EditSpan{20, 727}));
        QCOMPARE(R::subtitle(c, {}, R::editSpan(c, 1, edit, {})), QStringLiteral("0:20 · from 12:07"));
        Clip rendering = c;
        rendering.status = QStringLiteral("rendering");
        // While the clip renders, the span is given even with 0 changes, because the file that
        // plays does not have the edit yet.
        QCOMPARE(R::editSpan(rendering, 0, edit, {}), std::optional(R::EditSpan{20, 727}));

        StageDraft draft;
        QCOMPARE(R::title(c, draft), QStringLiteral("The title"));
        // This sets the optional to an empty string, which is not the same as leaving it unset as
        // in the check above.
        draft.headline = QString();
        QCOMPARE(R::title(c, draft), QString()); // even an empty headline replaces the title
        draft.headline = QStringLiteral("Punchy");
        QCOMPARE(R::title(c, draft), QStringLiteral("Punchy"));

        QCOMPARE(R::planReason(c), std::nullopt);
        // `edit` and `plan` are both optionals, so each must be filled before the next level is
        // written through it.
        c.edit = ClipEdit{};
        c.edit->plan = ClipPlan{};
        c.edit->plan->reason = QString();
        // An empty reason reads as none, unlike the empty headline above, which counts.
        QCOMPARE(R::planReason(c), std::nullopt);
        c.edit->plan->reason = QStringLiteral("The strongest line first");
        QCOMPARE(R::planReason(c), std::optional<QString>(QStringLiteral("The strongest line first")));
        QCOMPARE(R::refreshBody().refresh, std::optional<bool>(true));
    }

    void footer()
    {
        StageDraft draft;
        draft.start = 10;
        draft.end = 51;
        using Kind = R::StatusLine::Kind;
        const StageAutoEdits none;
        // With no notice, no render and no changes the line is the default one, whatever the
        // draft's length.
        QCOMPARE(R::statusLine(std::nullopt, false, 0, draft, none), R::StatusLine{});
        QCOMPARE(R::statusLine(std::nullopt, false, 1, draft, none),
                 (R::StatusLine{Kind::changes, QStringLiteral("1 change · about 0:41 · not rendered yet")}));
        // The cut takes 2 s off the 41 s and the cold open plays its 3 s a second time: 41 - 2 + 3
        // = 42.
        draft.cuts = {{20, 22}};
        draft.teaser = {30, 33};
        QCOMPARE(R::statusLine(std::nullopt, false, 2, draft, none),
                 (R::StatusLine{Kind::changes, QStringLiteral("2 changes · about 0:42 · not rendered yet")}));
        // What the render takes out by itself is not in the clip it makes: a pause it takes out counts
        // nothing, one the edit keeps in and one an untightened clip keeps count whole.
        StageAutoEdits removed;
        using AutoKind = StageAutoEdit::Kind;
        // Only the first two items shorten the clip: 42 - 8 - 1 = 33.
        removed.items = {{0, AutoKind::pause, 12, 20, {}, true, false},
                         {1, AutoKind::filler, 24, 25, {QStringLiteral("um")}, true, false},
                         {2, AutoKind::pause, 40, 43, {}, true, false},
                         {3, AutoKind::pause, 45, 47, {}, false, true}};
        // This range covers just the middle second of the 40 to 43 pause, yet the whole 3 s of
        // that pause count as kept.
        draft.keepAuto = {{41, 42}};
        QCOMPARE(R::statusLine(std::nullopt, false, 2, draft, removed),
                 (R::StatusLine{Kind::changes, QStringLiteral("2 changes · about 0:33 · not rendered yet")}));
        // A running render hides the count of changes.
        QCOMPARE(R::statusLine(std::nullopt, true, 2, draft, none),
                 (R::StatusLine{Kind::busy, QStringLiteral("Rendering your edit…")}));
        const QString notice = QStringLiteral("Fix one word at a time.");
        // A notice comes before both the render and the changes, and the next check shows that it
        // needs neither.
        QCOMPARE(R::statusLine(notice, true, 2, draft, none), (R::StatusLine{Kind::notice, notice}));
        QCOMPARE(R::statusLine(notice, false, 0, draft, none), (R::StatusLine{Kind::notice, notice}));
        QCOMPARE(R::changesText(3, 41), QStringLiteral("3 changes · about 0:41 · not rendered yet"));
        // A single change drops the number from the title.
        QCOMPARE(R::applyTitle(1), QStringLiteral("Apply Change"));
        QCOMPARE(R::applyTitle(2), QStringLiteral("Apply 2 Changes"));
        QCOMPARE(R::applyTitle(3), QStringLiteral("Apply 3 Changes"));
    }

    void teaserText()
    {
        // Words at 10.0-10.3, 10.5-10.8, 11.0-11.3, 11.5-11.8: midpoints 10.15, 10.65, 11.15, 11.65.
        const QList<TranscriptWord> list = words(4);
        StageDraft draft;
        QCOMPARE(R::teaserText(draft, list), QString());
        draft.teaser = {midpoint(list[1]), midpoint(list[2])}; // both ends on a midpoint: both words belong
        QCOMPARE(R::teaserText(draft, list), QStringLiteral("w1 w2"));
        // A fix 0.02 s after a word's end still replaces it; 0.03 s after does not.
        draft.fixes = {WordFix{10.8 + 0.02, QStringLiteral("one")}};
        QCOMPARE(R::teaserText(draft, list), QStringLiteral("one w2"));
        draft.fixes = {WordFix{10.8 + 0.03, QStringLiteral("one")}};
        QCOMPARE(R::teaserText(draft, list), QStringLiteral("w1 w2"));
        // 10.65 is the second word's midpoint, but a cold open with one value is no range and
        // yields no text.
        draft.teaser = {10.65};
        QCOMPARE(R::teaserText(draft, list), QString());

        // 140 characters stay whole; 141 become 139 and "…". An emoji is one character.
        const auto line = [](const QString &text) {
            // The whole text is one word from 1 to 2 s. Its midpoint of 1.5 lies inside the range,
            // so only the length limit can alter the result.
            StageDraft d;
            d.teaser = {0, 10};
            return R::teaserText(d, {TranscriptWord{text, 1, 2}});
        };
        const QString exact(140, u'a');
        QCOMPARE(line(exact), exact);
        QCOMPARE(line(exact + u'b'), QString(139, u'a') + u'…');
        // This emoji is a base and a skin tone, two code points in four UTF-16 units. Counting
        // `QString` units would see 560 for 140 of them and cut too early, or split one in half.
        const QString emoji = QStringLiteral("👍🏽");
        QString emojis;
        for (int i = 0; i < 140; ++i)
            emojis += emoji;
        QCOMPARE(line(emojis), emojis);
        // 141 emojis become 139 whole ones and the ellipsis, 140 characters again.
        QString cut;
        for (int i = 0; i < 139; ++i)
            cut += emoji;
        QCOMPARE(line(emojis + emoji), cut + u'…');
    }

    // The flags stand for all selected words cut, all selected words starred, and exactly one word
    // selected, in that order.
    void barFlags_data()
    {
        QTest::addColumn<QList<QList<double>>>("cuts");
        QTest::addColumn<QList<double>>("emphasis");
        QTest::addColumn<std::optional<WordRange>>("selection");
        QTest::addColumn<R::BarFlags>("flags");
        // Word i runs 10 + 0.5 i to 10.3 + 0.5 i; word 1's midpoint is 10.65, word 2's 11.15.
        const QList<QList<double>> none;
        // Taken from `midpoint` instead of typed as 10.65, so a cut's edge equals the compared
        // value to the last bit.
        const double m1 = midpoint(words(4)[1]);
        // The cut covers every word and the star sits on the first, yet without a selection
        // neither shows.
        QTest::newRow("no selection") << QList<QList<double>>{{9, 20}} << QList<double>{10.15}
                                      << std::optional<WordRange>() << R::BarFlags{};
        QTest::newRow("one plain word")
            << none << QList<double>{} << std::optional(WordRange{1, 1}) << R::BarFlags{false, false, true};
        // A cut includes its start but not its end, so this row counts as cut and the next one
        // does not.
        QTest::newRow("midpoint at a cut's start")
            << QList<QList<double>>{{m1, 11.0}} << QList<double>{} << std::optional(WordRange{1, 1})
            << R::BarFlags{true, false, true};
        QTest::newRow("midpoint at a cut's end")
            << QList<QList<double>>{{10.0, m1}} << QList<double>{} << std::optional(WordRange{1, 1})
            << R::BarFlags{false, false, true};
        QTest::newRow("ranges of one or three values ignored")
            << QList<QList<double>>{{10.0}, {10.0, 10.5, 12.0}} << QList<double>{}
            << std::optional(WordRange{1, 1}) << R::BarFlags{false, false, true};
        // Each word has its own cut around its midpoint. The star at 11.31 is 0.01 s past the
        // second word's end at 11.3 and still belongs to it.
        QTest::newRow("two words, both cut, both starred")
            << QList<QList<double>>{{10.5, 10.8}, {11.0, 11.3}} << QList<double>{m1, 11.31}
            << std::optional(WordRange{1, 2}) << R::BarFlags{true, true, false};
        // 11.33 is 0.03 s past the end, too far to count as that word's star. One word of the two
        // is not enough for either flag.
        QTest::newRow("one of two starred, one cut")
            << QList<QList<double>>{{10.5, 10.8}} << QList<double>{m1, 11.33}
            << std::optional(WordRange{1, 2}) << R::BarFlags{false, false, false};
        // The selection is not trimmed to the last word, index 3; it gives the default flags.
        QTest::newRow("a selection past the words")
            << none << QList<double>{} << std::optional(WordRange{3, 9}) << R::BarFlags{};
    }
    void barFlags()
    {
        QFETCH(QList<QList<double>>, cuts);
        QFETCH(QList<double>, emphasis);
        QFETCH(std::optional<WordRange>, selection);
        StageDraft draft;
        draft.cuts = cuts;
        draft.emphasis = emphasis;
        QTEST(R::barFlags(draft, words(4), selection), "flags");
    }

    void barItems()
    {
        using Action = StageActionBar::Action;
        // An empty entry is a separator, written here as "|".
        const auto titles = [](const QList<std::optional<StageActionBar::Item>> &items) {
            QStringList out;
            for (const auto &item : items)
                out.append(item ? item->title : QStringLiteral("|"));
            return out;
        };
        QCOMPARE(titles(StageActionBar::items(false, false, false)),
                 QStringList({"Cut", "|", "Start Here", "End Here", "|", "Cold Open", "Stand Out"}));
        // The arguments are in the order of the bar's flags: cut turns "Cut" into "Keep", starred
        // turns "Stand Out" into "Plain", and a single word adds "Fix".
        const auto single = StageActionBar::items(true, true, true);
        QCOMPARE(titles(single),
                 QStringList({"Keep", "|", "Start Here", "End Here", "|", "Cold Open", "Plain", "Fix"}));
        QCOMPARE(single[0]->symbol, QStringLiteral("arrow.uturn.backward"));
        QCOMPARE(single[0]->key, QStringLiteral("⌫"));
        // The separators at 1 and 4 count in the index, so "Plain" is 6 and "Fix" is 7. Reading a
        // separator's place would dereference an empty optional.
        QCOMPARE(single[6]->symbol, QStringLiteral("star.slash"));
        QCOMPARE(single[7]->action, Action::fix);
        QCOMPARE(StageActionBar::items(false, false, true)[0]->symbol, QStringLiteral("scissors"));
        QStringList helps;
        for (const auto &item : StageActionBar::items(false, false, true))
            if (item)
                helps.append(StageActionBar::help(item->title, item->key));
        // Help spells the ⌫ key as "Delete" and gives the other keys as they are.
        QCOMPARE(helps, QStringList({"Cut (Delete)", "Start Here ([)", "End Here (])", "Cold Open (O)",
                                     "Stand Out (S)", "Fix (F)"}));
        QCOMPARE(StageActionBar::help(QStringLiteral("Keep"), QStringLiteral("⌫")),
                 QStringLiteral("Keep (Delete)"));
        QCOMPARE(StageActionBar::help(QStringLiteral("Plain"), QStringLiteral("S")),
                 QStringLiteral("Plain (S)"));
    }

    void askNotes_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<QString>("summary");
        QTest::newRow("no marker") << "Shortened the description." << std::optional<QString>()
                                   << "Shortened the description.";
        // The note is split at the marker and both parts are trimmed, so the doubled space and the
        // line break go.
        QTest::newRow("marker and text") << "New headline. Couldn't do:  the music \n"
                                         << std::optional<QString>("the music") << "New headline.";
        // With nothing before the marker, the summary falls back to a fixed sentence instead of an
        // empty one.
        QTest::newRow("marker first")
            << "Couldn't do: end later" << std::optional<QString>("end later") << "Nothing changed.";
        // Blank text after the marker is no failure, but the marker is still taken off the
        // summary.
        QTest::newRow("marker and only spaces")
            << "Trimmed it. Couldn't do:   \n " << std::optional<QString>() << "Trimmed it.";
        // The split is at the first marker, so a second one stays inside the failure's text.
        QTest::newRow("first marker counts")
            << "A Couldn't do: b Couldn't do: c" << std::optional<QString>("b Couldn't do: c") << "A";
        QTest::newRow("case matters") << "couldn't do: x" << std::optional<QString>() << "couldn't do: x";
    }
    void askNotes()
    {
        QFETCH(QString, note);
        QTEST(StageAsk::failureText(note), "failure");
        QTEST(StageAsk::summary(note), "summary");
    }

    void askStates()
    {
        using State = StageAsk::State;
        Clip c = clip(QStringLiteral("ready"), true);
        QCOMPARE(StageAsk::state(false, c), State::idle);
        QCOMPARE(StageAsk::notice(false, c).has_value(), false);
        // The first argument says that a request is running; it wins over what the clip itself
        // says.
        QCOMPARE(StageAsk::state(true, c), State::working);
        QCOMPARE(StageAsk::notice(true, c)->text, QStringLiteral("Working out the change…"));
        // Spaces around the text do not stop a send, but text made only of white space does.
        QVERIFY(StageAsk::canSend(false, c, QStringLiteral(" shorter ")));
        QVERIFY(!StageAsk::canSend(false, c, QStringLiteral(" \n\t ")));
        QVERIFY(!StageAsk::canSend(true, c, QStringLiteral("shorter")));

        // Pending without a file: rendering, yet a request can be sent.
        const Clip pending = clip(QStringLiteral("pending"), false);
        QCOMPARE(StageAsk::state(false, pending), State::rendering);
        QCOMPARE(StageAsk::notice(false, pending)->text, QStringLiteral("Rendering the change…"));
        QVERIFY(StageAsk::canSend(false, pending, QStringLiteral("shorter")));
        // Rendering with a file: nothing can be sent.
        const Clip rendering = clip(QStringLiteral("rendering"), true);
        QCOMPARE(StageAsk::state(false, rendering), State::rendering);
        QVERIFY(!StageAsk::canSend(false, rendering, QStringLiteral("shorter")));
        // Rendering without a file: idle.
        QCOMPARE(StageAsk::state(false, clip(QStringLiteral("rendering"), false)), State::idle);

        // Only the last request's failure counts.
        c.changes =
            QList<ClipChange>{change(QStringLiteral("Couldn't do: a")), change(QStringLiteral("Done."))};
        QCOMPARE(StageAsk::state(false, c), State::idle);
        // The outcome is still "applied" here: the failed state comes from the marker in the note.
        c.changes->append(change(QStringLiteral("Done. Couldn't do: the song")));
        QCOMPARE(StageAsk::state(false, c), State::failed);
        const auto notice = StageAsk::notice(false, c);
        // The notice puts the marker back before the failure and leaves out the "Done." that
        // preceded it.
        QCOMPARE(notice->text, QStringLiteral("Couldn't do: the song"));
        QCOMPARE(notice->symbol, QStringLiteral("exclamationmark.triangle"));

        QCOMPARE(StageAsk::outcomeSymbol(QStringLiteral("applied")).first,
                 QStringLiteral("checkmark.circle"));
        QCOMPARE(StageAsk::outcomeSymbol(QStringLiteral("failed")).first,
                 QStringLiteral("exclamationmark.triangle"));
        // An outcome that is neither "applied" nor "failed" gets a symbol of its own.
        QCOMPARE(StageAsk::outcomeSymbol(QStringLiteral("skipped")).first, QStringLiteral("minus.circle"));
    }
};

// No case here builds a widget: the action bar and the ask panel are reached only through
// functions that need no object.
TAVO_TEST_GUILESS_MAIN(EditorRulesTest)
#include "test_editor_rules.moc"
