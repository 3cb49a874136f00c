// The unsaved edit, source and render time, automatic edits, jumps and formats: values in, values out.
#include "../support/TestMain.h"
#include "Views/Stage/StageAutoEdits.h"
#include "Views/Stage/StageCapability.h"
#include "Views/Stage/StageDraft.h"
#include "Views/Stage/StageJumps.h"
#include "Views/Stage/StageTabs.h"
#include "Views/Stage/StageTiming.h"

#include <QTest>

#include <functional>

using namespace tavo;

using Ranges = QList<QList<double>>;
using Edit = std::function<void(StageDraft &)>;

namespace {

// Only the range and the cuts are set; every other part keeps its default, so two drafts built
// from the same arguments differ in nothing. The cuts go in as given, unsorted, unmerged and with
// malformed lists such as {7} left in, which wordLookUps relies on.
StageDraft draftOf(double start, double end, Ranges cuts = {})
{
    StageDraft draft;
    draft.start = start;
    draft.end = end;
    draft.cuts = std::move(cuts);
    return draft;
}

// Words of `length` seconds, one after another, `gap` apart, from `at`.
QList<TranscriptWord> evenWords(int count, double at = 0, double length = 0.25, double gap = 0.25,
                                const QString &text = QStringLiteral("word"))
{
    QList<TranscriptWord> words;
    for (int i = 0; i < count; ++i) {
        // The word is stored before `at` moves on by length plus gap. With the defaults that is
        // 0.5 s a word, a step a double holds exactly, so tests can compare times without rounding
        // noise.
        words.append({text, at, at + length});
        at += length + gap;
    }
    return words;
}

// The id is 0 for each edit made here; a test that needs to tell several apart has to number them
// itself, as paragraphItems does. The defaults describe an edit the render reported and took out.
StageAutoEdit autoEdit(StageAutoEdit::Kind kind, double s, double e, QList<QString> words = {},
                       bool removed = true, bool guessed = false)
{
    return {0, kind, s, e, std::move(words), removed, guessed};
}

// Flattens a paragraph to one string so that the order, kind and index of its items are checked in
// a single comparison. A word is its bare index, a removal is r and its index, a restore is back,
// the cut, @ and the word it follows, and the clip's bounds are brackets.
QString itemsText(const StageParagraph &p)
{
    QStringList out;
    for (const StageItem &item : p.items) {
        switch (item.kind) {
        case StageItem::Kind::word:
            out << QString::number(item.index);
            break;
        case StageItem::Kind::removed:
            out << QStringLiteral("r%1").arg(item.index);
            break;
        case StageItem::Kind::restore:
            out << QStringLiteral("back%1@%2").arg(item.index).arg(item.after);
            break;
        case StageItem::Kind::start:
            out << QStringLiteral("[");
            break;
        case StageItem::Kind::end:
            out << QStringLiteral("]");
            break;
        }
    }
    return out.join(u' ');
}

} // namespace

// Data columns are stored through Qt's meta-type system, so the types that addColumn and QFETCH
// carry are declared to it. The macro specialises a Qt template and must stand outside any
// namespace, hence after the unnamed one has closed.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(StageTiming)
Q_DECLARE_METATYPE(StageAutoEdit)
Q_DECLARE_METATYPE(std::optional<double>)

class StageValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merged_data()
    {
        QTest::addColumn<Ranges>("ranges");
        QTest::addColumn<Ranges>("expected");
        // The result is sorted by start, and ranges that merely share an end point join: {1, 2}
        // and {2, 3} become {1, 3}, while {5, 6} stays on its own.
        QTest::newRow("touching merge, a one-number list is dropped")
            << Ranges{{5, 6}, {1, 2}, {2, 3}, {7}} << Ranges{{1, 3}, {5, 6}};
        // The joined range must keep the larger end, 10. Taking the end of the last range merged
        // would shrink it to {1, 3}.
        QTest::newRow("inside another") << Ranges{{1, 10}, {2, 3}} << Ranges{{1, 10}};
        QTest::newRow("apart stay apart") << Ranges{{4, 5}, {1, 2}} << Ranges{{1, 2}, {4, 5}};
        // A list counts as a range only with exactly two numbers; a longer one is dropped whole,
        // not read by its first two.
        QTest::newRow("three numbers ignored") << Ranges{{1, 2, 3}} << Ranges{};
    }
    void merged()
    {
        QFETCH(Ranges, ranges);
        QFETCH(Ranges, expected);
        QCOMPARE(StageDraft::merged(ranges), expected);
    }

    void changesCountsPartsNotEntries_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("changes");
        QTest::newRow("nothing") << Edit([](StageDraft &) {}) << 0;
        // Start and end together are one part, and two cuts are one part too, so four edited
        // values count as 2.
        QTest::newRow("start, end and cuts") << Edit([](StageDraft &d) {
            d.start = 1;
            d.end = 9;
            d.cuts = {{2, 3}, {4, 5}};
        }) << 2;
        QTest::newRow("a headline set where none was") << Edit([](StageDraft &d) { d.headline = "H"; }) << 1;
        // Eleven fields are set and each belongs to a different part, the end standing for the
        // clip's range. A new part of the draft needs a line here and a higher total.
        QTest::newRow("every part") << Edit([](StageDraft &d) {
            d.end = 11;
            d.cuts = {{2, 3}};
            d.keepAuto = {{4, 5}};
            d.fixes = {{2.5, "x"}};
            d.emphasis = {3};
            d.teaser = {6, 8};
            d.inserts = {ClipInsert{}};
            d.look = "bold";
            d.captionStyle = "pop";
            d.format = "bar";
            d.headline = "H";
        }) << 11;
    }
    void changesCountsPartsNotEntries()
    {
        QFETCH(Edit, edit);
        QFETCH(int, changes);
        const StageDraft base = draftOf(0, 10);
        StageDraft draft = base;
        edit(draft);
        // The count is checked in both directions: a part that was set and is then cleared is as
        // much a change as one newly set.
        QCOMPARE(draft.changes(base), changes);
        QCOMPARE(base.changes(draft), changes);
    }

    // The request itself is the records' (tested there); the edit sends exactly it.
    void bodyIsTheRecordsDifference()
    {
        StageDraft base = draftOf(0, 10);
        base.captionStyle = "pop";
        StageDraft draft = base;
        // An untouched draft must give an empty body, the sign that there is nothing to send.
        QVERIFY(draft.body(base).isEmpty());
        draft.end = 12;
        draft.captionStyle = "none";
        draft.look = "karaoke";
        const ClipCutBody body = draft.body(base);
        // Only the end was moved, yet both bounds are sent: the start goes along with its
        // unchanged 0.
        QCOMPARE(body.startS, std::optional(0.0));
        QCOMPARE(body.endS, std::optional(12.0));
        // Turning captions off travels in the look field. It displaces the "karaoke" picked above,
        // and captionStyle stays unset even though the draft's value differs from the base.
        QCOMPARE(body.look, std::optional<QString>("none"));
        QVERIFY(!body.captionStyle);
    }

    void fillFromClip()
    {
        Clip clip;
        clip.startS = 3;
        clip.endS = 20;
        clip.title = "T";
        clip.captionStyle = "pop";
        // Nothing in this clip names a format, so the draft falls back to "full"; likewise the
        // headline falls back to the clip's title.
        QCOMPARE(StageDraft(clip).format, std::optional<QString>("full"));
        QCOMPARE(StageDraft(clip).headline, std::optional<QString>("T"));
        clip.overrides = ClipOverrides{};
        clip.overrides->captions = ClipCaptions{};
        // Captions switched off in the overrides outweigh the style the clip itself carries: "pop"
        // is still set, but the draft must read "none". captionStyleOf has to agree with the
        // constructor.
        clip.overrides->captions->enabled = false;
        QCOMPARE(StageDraft(clip).captionStyle, std::optional<QString>("none"));
        QCOMPARE(StageDraft::captionStyleOf(clip), std::optional<QString>("none"));
    }

    void keepingAnAutomaticEdit()
    {
        StageDraft draft = draftOf(0, 10);
        const StageAutoEdit pause = autoEdit(StageAutoEdit::Kind::pause, 1.23449, 2.0006);
        QVERIFY(!draft.keeps(pause));
        draft.toggleKeep(pause);
        // The kept range is stored in whole milliseconds: 1.23449 becomes 1.234 and 2.0006 becomes
        // 2.001. keeps() must still recognise the unrounded edit, or the second toggle would add
        // it again instead of letting it go.
        QCOMPARE(draft.keepAuto, (Ranges{{1.234, 2.001}}));
        QVERIFY(draft.keeps(pause));
        draft.toggleKeep(pause);
        QCOMPARE(draft.keepAuto, Ranges{});

        // Halves go away from zero.
        QCOMPARE(roundToMillisecond(2.0625), 2.063);
        // 2.0625 is 2 + 1/16, which a double holds exactly, so both signs meet a true tie.
        // Rounding halves upwards would pass the positive case but give -2.062 here.
        QCOMPARE(roundToMillisecond(-2.0625), -2.063);
    }

    // A kept pause and a kept filler that touch merge into one range; letting the filler go keeps the pause.
    void lettingOneKeptEditGoKeepsItsNeighbour()
    {
        StageDraft draft = draftOf(0, 10);
        const StageAutoEdit pause = autoEdit(StageAutoEdit::Kind::pause, 1, 2);
        const StageAutoEdit filler = autoEdit(StageAutoEdit::Kind::filler, 2, 2.5, {"um"});
        draft.toggleKeep(pause);
        draft.toggleKeep(filler);
        QCOMPARE(draft.keepAuto, (Ranges{{1, 2.5}}));
        // No entry equals the filler any more, since it was merged into {1, 2.5}. Letting it go
        // therefore means taking 2 to 2.5 out of that range, which leaves {1, 2}; dropping the
        // whole entry would lose the pause as well.
        draft.toggleKeep(filler);
        QVERIFY(!draft.keeps(filler));
        QVERIFY(draft.keeps(pause));
        QCOMPARE(draft.keepAuto, (Ranges{{1, 2}}));
    }

    void wordLookUps()
    {
        // The first two cuts overlap on purpose and {7} is no range. A word belongs to a cut by
        // its midpoint, not by touching it.
        StageDraft draft = draftOf(0, 10, {{1, 2}, {1.5, 3}, {7}});
        draft.fixes = {{0.4, "a"}, {5.12, "b"}};
        const TranscriptWord inCut{"x", 1.5, 1.75}; // midpoint 1.625
        // 1.625 lies in both overlapping cuts, and the answer is index 0.
        QCOMPARE(draft.cutIndex(inCut), std::optional<qsizetype>(0));
        QCOMPARE(draft.cutIndex({"x", 0.5, 1.5}),
                 std::optional<qsizetype>(0));                            // midpoint 1.0: start included
        QCOMPARE(draft.cutIndex({"x", 2.5, 3.5}), std::nullopt);          // midpoint 3.0: end excluded
        QCOMPARE(draft.fix({"w", 5.14, 5.5}).value().text, QString("b")); // 0.02 before the start
        // A fix is matched to a word by time with a small tolerance: the fix at 5.12 still belongs
        // to a word starting 0.02 s later, but not to one starting 0.03 s later.
        QCOMPARE(draft.fix({"w", 5.15, 5.5}), std::nullopt);

        const QList<TranscriptWord> words{{"a", 1, 1.5}, {"b", 2, 2.5}, {"c", 3, 3.5}};
        // The reach around a word is lopsided. After its end a time still names it at 0.3 s but no
        // longer at 0.4 s; before the first word 0.01 s is accepted and 0.03 s is not.
        QCOMPARE(StageDraft::word(3.5 + 0.3, words), std::optional<qsizetype>(2));
        QCOMPARE(StageDraft::word(3.5 + 0.4, words), std::nullopt);
        QCOMPARE(StageDraft::word(0.99, words), std::optional<qsizetype>(0));
        QCOMPARE(StageDraft::word(0.97, words), std::nullopt);
        QCOMPARE(StageDraft::word(1.75, words), std::optional<qsizetype>(0)); // a short pause names the word
        // Without words there is nothing to name, so the look-up must return no index.
        QCOMPARE(StageDraft::word(1, {}), std::nullopt);
    }

    void paragraphBreaks_data()
    {
        QTest::addColumn<QList<TranscriptWord>>("words");
        QTest::addColumn<QList<qsizetype>>("starts");
        // No word here ends a sentence and the gaps are 0.05 s, so only the cap of 90 words can
        // break the text. Expected values are the indices of the words that open a paragraph.
        QTest::newRow("100 words run on: split after the 90th")
            << evenWords(100, 0, 0.25, 0.05) << QList<qsizetype>{0, 90};
        QList<TranscriptWord> sentence = evenWords(3, 0, 0.25, 0.25);
        sentence[0].w = "end.";
        // The first word ends at 0.25, so this start leaves a pause of exactly 0.75 s, the value
        // that still breaks after a sentence end. The next gap, 1.25 to 1.5, is too short to
        // matter.
        sentence[1] = {"next", 0.25 + 0.75, 1.25};
        sentence[2] = {"on", 1.5, 1.75};
        QTest::newRow("a sentence end and a 0.75 s pause") << sentence << QList<qsizetype>{0, 1};
        // Now "next" starts 0.5 s after the full stop, too soon for a break. The pause behind it
        // grows to 0.5 s as well, but no sentence ends there.
        sentence[1] = {"next", 0.25 + 0.5, 1.0};
        QTest::newRow("a sentence end and a 0.5 s pause") << sentence << QList<qsizetype>{0};
        // The gaps of 0.25 s never break by themselves, so this row tests only the length rule:
        // index 41 is the 42nd word, and the next paragraph opens at 42.
        QList<TranscriptWord> long_ = evenWords(45, 0, 0.25, 0.25);
        long_[40].w = "end."; // the 41st word: the paragraph goes on
        long_[41].w = "end."; // the 42nd: it ends
        QTest::newRow("a sentence end after 42 words") << long_ << QList<qsizetype>{0, 42};
        // From 1 to 2.6 there is silence and no full stop: a gap this long breaks the text without
        // a sentence end.
        QTest::newRow("a 1.6 s gap") << (QList<TranscriptWord>{{"a", 0, 1}, {"b", 2.6, 3}})
                                     << QList<qsizetype>{0, 1};
        QTest::newRow("no words") << QList<TranscriptWord>{} << QList<qsizetype>{};
    }
    void paragraphBreaks()
    {
        QFETCH(QList<TranscriptWord>, words);
        QFETCH(QList<qsizetype>, starts);
        // The clip is far longer than any row's words. The clip's bounds also split paragraphs, so
        // a shorter one would add breaks that these rows don't expect.
        const StageDraft draft = draftOf(0, 1000);
        QList<qsizetype> found;
        for (const StageParagraph &p : draft.paragraphs(words, {}))
            found.append(p.id);
        QCOMPARE(found, starts);
    }

    // Words before the clip, inside it with a three-word cut and a removed pause, and after it.
    void paragraphItems()
    {
        // Words 0.5 s apart from 0: word i at [i/2, i/2 + 0.25].
        const QList<TranscriptWord> words = evenWords(12);
        // Words 4 to 8 are inside; the cut holds the midpoints of words 6, 7 and 8 (3.125, 3.625, 4.125).
        const StageDraft draft = draftOf(1.9, 4.5, {{2.9, 4.2}});
        StageAutoEdits removed;
        removed.items = {autoEdit(StageAutoEdit::Kind::pause, 0.25, 0.5), // passed before the clip: dropped
                         autoEdit(StageAutoEdit::Kind::pause, 2.25, 2.5), // before word 5
                         autoEdit(StageAutoEdit::Kind::pause, 9, 9.5)};   // never passed: at the end
        // Ids follow list positions, as they do in the lists StageAutoEdits builds, so r1 and r2
        // in the expected text can be traced to one pause each.
        for (qsizetype i = 0; i < removed.items.size(); ++i)
            removed.items[i].id = i;
        const QList<StageParagraph> paragraphs = draft.paragraphs(words, removed);
        QCOMPARE(paragraphs.size(), 3);
        QCOMPARE(paragraphs[0].region, StageRegion::before);
        // Word 3 ends at 1.75, before the clip's start at 1.9. The pause at 0.25 falls between
        // words 0 and 1 and leaves no item.
        QCOMPARE(itemsText(paragraphs[0]), QString("0 1 2 3"));
        QCOMPARE(paragraphs[1].region, StageRegion::inside);
        // A paragraph's id is the index of its first word, and `at` is that word's start, 2.0, not
        // the clip's start at 1.9.
        QCOMPARE(paragraphs[1].id, 4);
        QCOMPARE(paragraphs[1].at, 2.0);
        // Word 4 ends at 2.25, where the pause begins, so r1 stands before word 5. Cut words stay
        // listed, and the way to restore cut 0 follows its last word, 8. The closing bracket comes
        // after that, as the clip ends at 4.5, where word 9 starts.
        QCOMPARE(itemsText(paragraphs[1]), QString("[ 4 r1 5 6 7 8 back0@8 ]"));
        QCOMPARE(paragraphs[2].region, StageRegion::after);
        // The last word ends at 5.75, so no word ever reaches the pause at 9 s; it must be added
        // after the loop over the words or it would vanish.
        QCOMPARE(itemsText(paragraphs[2]), QString("9 10 11 r2"));
    }

    void spansAndLength_data()
    {
        QTest::addColumn<StageTiming>("timing");
        QTest::addColumn<Ranges>("spans");
        QTest::addColumn<double>("length");
        // The first two cuts act as one from 15 to 25. What is left is 5 s before it and 15 s
        // after it, 20 s in all.
        QTest::newRow("overlapping cuts merge, a cut past the end is ignored")
            << StageTiming{10, 40, {{15, 20}, {18, 25}, {40, 50}}, {}, {}, {}} << Ranges{{10, 15}, {25, 40}}
            << 20.0;
        // Cuts are clipped to the clip's range, leaving 12 to 38, or 26 s. The cold open from 1 to
        // 4 repeats 3 s, which makes 29.
        QTest::newRow("a cut over the start and one over the end")
            << StageTiming{10, 40, {{5, 12}, {38, 45}}, {1, 4}, {}, {}} << Ranges{{12, 38}} << 29.0;
        // A cold open that ends before it starts adds 0 s; without that floor the length would
        // come to 7.
        QTest::newRow("a reversed cold open counts nothing")
            << StageTiming{0, 10, {}, {4, 1}, {}, {}} << Ranges{{0, 10}} << 10.0;
    }
    void spansAndLength()
    {
        QFETCH(StageTiming, timing);
        QFETCH(Ranges, spans);
        QFETCH(double, length);
        QCOMPARE(timing.spans(), spans);
        QCOMPARE(timing.length(), length);
    }

    // Without segments: the cold open first, then the kept stretches at the render's speed.
    void mappingWithoutSegments_data()
    {
        QTest::addColumn<std::optional<double>>("rendered");
        QTest::addColumn<double>("source");
        QTest::addColumn<double>("render");
        // 3 s cold open [100, 103], clip 10 .. 40 with [15, 25] cut: 20 s kept.
        QTest::newRow("unrendered, in the first stretch") << std::optional<double>() << 12.0 << 5.0;
        // All times inside a cut collapse to one render time: 3 s of cold open plus the 5 s from
        // 10 to 15.
        QTest::newRow("inside a cut: the cut's start") << std::optional<double>() << 18.0 << 8.0;
        // 30 is 5 s into the second stretch, so 3 + 5 + 5 = 13.
        QTest::newRow("after the cut") << std::optional<double>() << 30.0 << 13.0;
        QTest::newRow("rendered 23: speed 1") << std::optional<double>(23) << 30.0 << 13.0;
        // The speed is render seconds per kept source second, with the cold open left out: (8 - 3)
        // / 20 = 0.25, raised to 0.5. The 10 kept seconds before 30 then take 5, giving 3 + 5 = 8.
        QTest::newRow("rendered 8: speed held at 0.5") << std::optional<double>(8) << 30.0 << 8.0;
        // (30 - 3) / 20 = 1.35 is lowered to 1.15, so the same 10 kept seconds take 11.5 and end
        // at 14.5.
        QTest::newRow("rendered 30: speed held at 1.15") << std::optional<double>(30) << 30.0 << 14.5;
    }
    void mappingWithoutSegments()
    {
        QFETCH(std::optional<double>, rendered);
        QFETCH(double, source);
        QFETCH(double, render);
        const StageTiming timing{10, 40, {{15, 25}}, {100, 103}, rendered, {}};
        QCOMPARE(timing.render(source), render);
        // The cold open keeps its own 3 s whatever the rendered length is; only the kept stretches
        // are scaled.
        QCOMPARE(timing.teaserRendered(), 3.0);
        const StageTiming::Moment back = timing.source(render);
        QCOMPARE(back.teaser, false);
        // The way back can't recover a time inside a cut. Render time 8 is both the end of the
        // first stretch and the start of the second, and the earlier one wins: 15, not 25.
        QCOMPARE(back.time, source == 18.0 ? 15.0 : source);
    }

    void sourceOfRenderTime()
    {
        const StageTiming timing{10, 40, {{15, 25}}, {100, 103}, {}, {}};
        QCOMPARE(timing.source(1), (StageTiming::Moment{101, true}));
        // The cold open's end is exclusive: at exactly 3 s the clip itself has begun.
        QCOMPARE(timing.source(3), (StageTiming::Moment{10, false}));
        // A time past the end is held at the clip's end instead of running on into the source.
        QCOMPARE(timing.source(1000), (StageTiming::Moment{40, false}));

        // Segments: a 2 s cold open, a stretch at speed 1, one played at double speed, one of 0.5 ms.
        StageTiming rendered{10, 40, {}, {30, 32}, 9, {}};
        // Each segment gives its render range, then its source range, then its part. Only
        // "cold_open" counts as the cold open; "body" and an absent part are both the clip.
        rendered.segments = {{0, 2, 30, 32, QString("cold_open")},
                             {2, 6, 10, 14, std::nullopt},
                             {6, 8, 20, 24, QString("body")},
                             {8, 8.5, 26, 26.0005, std::nullopt}};
        QCOMPARE(rendered.teaserRendered(), 2.0);
        QCOMPARE(rendered.source(1), (StageTiming::Moment{31, true}));
        // Segments are mapped in proportion: 7 is halfway through 6 to 8, so the source is halfway
        // through 20 to 24.
        QCOMPARE(rendered.source(7), (StageTiming::Moment{22, false}));
        QCOMPARE(rendered.source(8.25), (StageTiming::Moment{26.0005, false})); // rate 1, held at the end
        QCOMPARE(rendered.source(99), (StageTiming::Moment{26.0005, false}));
        // Two seconds into the segment from 10 to 14, which starts at render time 2. The reported
        // segments decide, not the speed worked out from the total length.
        QCOMPARE(rendered.render(12), 4.0);
        QCOMPARE(rendered.render(16), 6.0); // between segments: the next one's start
        QCOMPARE(rendered.render(22), 7.0);
        // In proportion, 0.0002 of 0.0005 s would be stretched over the half second to 8.2; rate 1
        // avoids dividing by so tiny a span.
        QCOMPARE(rendered.render(26.0002), 8.0002); // a source span under 1 ms maps at rate 1
        // Past the last segment the answer is that segment's end, 8.5, not the 9 s given as the
        // rendered length.
        QCOMPARE(rendered.render(50), 8.5);
    }

    void guessedEdits_data()
    {
        QTest::addColumn<QList<TranscriptWord>>("words");
        QTest::addColumn<Ranges>("cuts");
        QTest::addColumn<QString>("expected"); // kind@s-e, ids in order
        // The match ignores case and trailing punctuation. The 0.25 s before the word is too short
        // to add a pause of its own.
        QTest::newRow("Um with a comma is a filler")
            << QList<TranscriptWord>{{"So", 1, 1.25}, {"Um,", 1.5, 1.75}} << Ranges{} << "filler@1.5-1.75";
        QTest::newRow("a longer word beginning with um is not")
            << QList<TranscriptWord>{{"umbrella", 1, 1.5}} << Ranges{} << "";
        // The word's midpoint, 1.25, lies in the cut. Listing it would offer to keep something the
        // user has already cut.
        QTest::newRow("a filler inside a cut is not")
            << QList<TranscriptWord>{{"uh", 1, 1.5}} << Ranges{{1, 2}} << "";
        QTest::newRow("0.75 s apart: a pause")
            << QList<TranscriptWord>{{"a", 1, 1.25}, {"b", 2, 2.5}} << Ranges{} << "pause@1.25-2";
        // 1.99 - 1.25 is just under the limit, which the row above shows to be inclusive at 0.75
        // s.
        QTest::newRow("0.74 s apart: none")
            << QList<TranscriptWord>{{"a", 1, 1.25}, {"b", 1.99, 2.5}} << Ranges{} << "";
        // The cut covers only part of "a" but holds its midpoint, 1.125, so the word counts as cut
        // and the silence after it is not offered.
        QTest::newRow("next to a cut word: none")
            << QList<TranscriptWord>{{"a", 1, 1.25}, {"b", 2, 2.5}} << Ranges{{1, 1.2}} << "";
        QTest::newRow("a pause before a filler comes first")
            << QList<TranscriptWord>{{"a", 1, 1.25}, {"erm.", 2, 2.5}} << Ranges{}
            << "pause@1.25-2 filler@2-2.5";
        // The clip is 0 to 10. Neither the "um" at 50 nor the 1.5 s of silence after it belongs to
        // it.
        QTest::newRow("outside the clip: none")
            << QList<TranscriptWord>{{"um", 50, 50.5}, {"b", 52, 52.5}} << Ranges{} << "";
    }
    void guessedEdits()
    {
        QFETCH(QList<TranscriptWord>, words);
        QFETCH(Ranges, cuts);
        QFETCH(QString, expected);
        // No timeline is passed, which forces guessing from the words. The true given last comes
        // out as `removed` on each edit below.
        const StageAutoEdits edits(std::nullopt, words, draftOf(0, 10, cuts), true);
        QVERIFY(edits.guessed);
        QStringList found;
        for (qsizetype i = 0; i < edits.items.size(); ++i) {
            const StageAutoEdit &e = edits.items[i];
            QCOMPARE(e.id, i);
            QVERIFY(e.guessed && e.removed);
            found << QStringLiteral("%1@%2-%3")
                         .arg(e.kind == StageAutoEdit::Kind::pause ? "pause" : "filler")
                         .arg(e.s)
                         .arg(e.e);
        }
        QCOMPARE(found.join(u' '), expected);
    }

    void reportedEdits()
    {
        const QList<TranscriptWord> words{{"the", 5, 5.25}, {"the", 5.5, 5.75}, {"um", 7, 7.5}};
        RenderTimeline timeline;
        timeline.autoEdits = QList<AutoEdit>{};
        // An empty report is no report: the edits are guessed.
        QVERIFY(StageAutoEdits(timeline, words, draftOf(0, 10), false).guessed);
        timeline.autoEdits = QList<AutoEdit>{{"stumble", 5, 5.5, {"the", "the"}},
                                             {"breath", 2, 3, {"hm"}},
                                             {"pause", -1, 0, {}},    // ends at the start: dropped
                                             {"filler", -1, 0.5, {}}, // starts before, ends inside: kept
                                             {"pause", 4, 4, {}}};    // empty: dropped
        const StageAutoEdits edits(timeline, words, draftOf(0, 10), false);
        QVERIFY(!edits.guessed);
        // Two of the five reports are dropped and the rest are sorted by start: -1, 2, 5. The
        // stumble was reported first but comes last.
        QCOMPARE(edits.items.size(), 3);
        QCOMPARE(edits.items[0].kind, StageAutoEdit::Kind::filler);
        QCOMPARE(edits.items[1].kind, StageAutoEdit::Kind::pause); // an unknown kind is a pause
        QCOMPARE(edits.items[2].kind, StageAutoEdit::Kind::stumble);
        // The constructor was given false as its last argument, yet a reported edit is still
        // marked removed: the report itself says the render took it out.
        QVERIFY(edits.items[2].removed && !edits.items[2].guessed);
        // removal() takes a word's index and looks for the edit holding its midpoint, here 5.125
        // in 5 to 5.5. The id is the position after sorting and dropping, not the place in the
        // report.
        QCOMPARE(edits.removal(0)->id, 2);
        QCOMPARE(edits.removal(1), std::nullopt); // midpoint 5.625 is past the stumble's end
        QCOMPARE(edits.removal(2), std::nullopt);
        // The length is 3 - 2, always with one decimal, and the reported "hm" is not quoted, since
        // a pause's text names only its length.
        QCOMPARE(edits.items[1].help(false),
                 QString("A pause of 1.0 s, taken out of the render. Click to keep it in."));
    }

    void labelsAndHelp_data()
    {
        QTest::addColumn<StageAutoEdit>("edit");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("jump");
        QTest::addColumn<QString>("help");
        using K = StageAutoEdit::Kind;
        // The empty word is skipped when quoting; joining it too would leave two spaces between
        // the others.
        QTest::newRow("reported stumble")
            << autoEdit(K::stumble, 1, 1.5, {"the", "", "the"}) << false << "stumble"
            << "Stumble, \u201Cthe the\u201D"
            << "\u201Cthe the\u201D, said twice, taken out of the render. Click to keep "
               "it in.";
        // 0.84 s is shown as 0.8. Keeping the edit changes only the help; the label and the jump
        // text stay the same.
        QTest::newRow("0.84 s pause, kept")
            << autoEdit(K::pause, 1, 1.84) << true << "0.8 s pause"
            << "Pause, 0.8 s out"
            << "A pause of 0.8 s. It stays in. Click to let the render take it out "
               "again.";
        QTest::newRow("guessed filler") << autoEdit(K::filler, 1, 2, {"Um,"}, true, true) << false << "filler"
                                        << "Filler, \u201CUm,\u201D"
                                        << "\u201CUm,\u201D, worked out from the words. Click to keep it in.";
        // With `removed` false there is nothing to click, so the help only explains why the edit
        // stays. Without words the jump shows the bare name in capitals, with no empty quotation
        // marks.
        QTest::newRow("false start without words, not tightened")
            << autoEdit(K::falseStart, 1, 2, {}, false, true) << false << "false start"
            << "False Start"
            << "A false start. It stays in: this clip's pauses aren't tightened.";
        QTest::newRow("filler without words")
            << autoEdit(K::filler, 2, 1) << false << "filler"
            << "Filler"
            << "A filler word, taken out of the render. Click to keep it in.";
        // A range that runs backwards shows 0.0 s, never a negative length.
        QTest::newRow("reversed pause") << autoEdit(K::pause, 2, 1) << false << "0.0 s pause"
                                        << "Pause, 0.0 s out"
                                        << "A pause of 0.0 s, taken out of the render. Click to keep it in.";
    }
    void labelsAndHelp()
    {
        QFETCH(StageAutoEdit, edit);
        QFETCH(bool, kept);
        QFETCH(QString, label);
        QFETCH(QString, jump);
        QFETCH(QString, help);
        QCOMPARE(edit.label(), label);
        QCOMPARE(edit.help(kept), help);
        // The jump gets its wording from the edit through ofRemoval, while its length comes from
        // the times passed beside it; both must describe the same edit.
        const StageJump removal{0, StageJump::Cause::ofRemoval(edit), edit.s, edit.e, kept};
        QCOMPARE(removal.label(), jump);
    }

    void cutJumpLabel()
    {
        QCOMPARE((StageJump{1, StageJump::Cause::ofCut(0), 3, 3.84, false}.label()),
                 QString("Cut, 0.8 s out"));
        // 0.25 is an exact tie in binary, and one decimal shows it as 0.2, unlike
        // roundToMillisecond, which takes halves away from zero.
        QCOMPARE((StageJump{1, StageJump::Cause::ofCut(0), 3, 3.25, false}.label()),
                 QString("Cut, 0.2 s out"));
    }

    void formats()
    {
        const QList<Choice> none = Capability::formats(Clip{}, std::nullopt);
        QStringList ids;
        for (const Choice &c : none)
            ids << c.id;
        // The order matters to the checks below, which pick formats by position: index 4 is
        // "stack", the only one that depends on the brand kit.
        QCOMPARE(ids, (QStringList{"full", "card", "bar", "duo", "stack"}));
        QCOMPARE(none[4].name, QString("Over a video"));
        QCOMPARE(none[4].available, false);
        QCOMPARE(none[4].reason, std::optional<QString>("No background video is set for this client yet."));
        for (int i = 0; i < 4; ++i)
            QVERIFY(none[i].available && !none[i].reason);

        BrandKit brand;
        // A path of nothing but white space counts as no video, so testing for an empty string
        // would not be enough.
        brand.stackVideo = " \n";
        QVERIFY(!Capability::formats(Clip{}, brand)[4].available);
        brand.stackVideo = "/b.mp4";
        QVERIFY(Capability::formats(Clip{}, brand)[4].available);
    }

    void lapsedFormat()
    {
        Clip clip;
        QCOMPARE(Capability::lapsed(clip, std::nullopt), std::nullopt);
        clip.edit = ClipEdit{};
        clip.edit->plan = ClipPlan{};
        clip.edit->plan->format = "card";
        // "card" needs no background video, so a missing brand kit can't make it lapse.
        QCOMPARE(Capability::lapsed(clip, std::nullopt), std::nullopt);
        clip.edit->plan->format = "stack";
        QVERIFY(Capability::lapsed(clip, std::nullopt));
        clip.overrides = ClipOverrides{};
        clip.overrides->format = "stack";
        // The override still says "stack" while the plan now says "card", and the message appears
        // all the same: the override takes precedence over the plan.
        clip.edit->plan->format = "card";
        // The end of this sentence is the reason from Capability::formats with a small first
        // letter, so a change of wording there shows up in both tests.
        QCOMPARE(
            Capability::lapsed(clip, std::nullopt),
            std::optional<QString>("This clip was rendered over a background video. That isn't possible now "
                                   "\u2014 no background video is set for this client yet."));
        BrandKit brand;
        brand.stackVideo = "/b.mp4";
        // Once the kit has a video the format is possible again and the message goes, with the
        // clip itself unchanged.
        QCOMPARE(Capability::lapsed(clip, brand), std::nullopt);
    }

    void tabs()
    {
        QStringList raws;
        for (StageTab tab : allStageTabs())
            raws << rawValue(tab) + u':' + title(tab);
        // Pins the order of the tabs along with both names; the raw value is the one that stageTab
        // reads back.
        QCOMPARE(raws, (QStringList{"words:Words", "look:Look", "visuals:Visuals", "ask:Ask"}));
        QCOMPARE(stageTab("visuals"), std::optional(StageTab::visuals));
        // The look-up is by raw value and case-sensitive, so a tab's title does not find it.
        // Unknown and empty text give no tab rather than a default one.
        QCOMPARE(stageTab("Visuals"), std::nullopt);
        QCOMPARE(stageTab(""), std::nullopt);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included at the very end, where
// the class is already complete.
TAVO_TEST_GUILESS_MAIN(StageValuesTest)
#include "test_stage_values.moc"
