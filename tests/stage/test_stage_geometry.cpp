// The stage's pure parts: the flow of transcript pieces, word states and their look, hit testing and drags,
// the action bar's place, paragraph stamps and scroll targets, the jumps and their summary, and the
// timeline lane's geometry, picks, scrub targets, playhead and shapes.
#include "../support/TestMain.h"
#include "Views/Stage/StageFlow.h"
#include "Views/Stage/StageJumps.h"
#include "Views/Stage/StageLane.h"
#include "Views/Stage/StageStyle.h"

#include <QTest>

using namespace tavo;

using Ranges = QList<QList<double>>;

namespace {

// Sets only the fields the geometry tests vary; fixes, emphasis, kept removals and inserts stay at
// their defaults until a test fills them in.
StageDraft draftOf(double start, double end, Ranges cuts = {}, QList<double> teaser = {})
{
    StageDraft draft;
    draft.start = start;
    draft.end = end;
    draft.cuts = std::move(cuts);
    draft.teaser = std::move(teaser);
    return draft;
}

// The removed flag defaults to true; passing false makes an item that was found but not taken out,
// which the jump list must skip.
StageAutoEdit removal(qsizetype id, StageAutoEdit::Kind kind, double s, double e, bool removed = true,
                      QList<QString> words = {})
{
    StageAutoEdit edit;
    edit.id = id;
    edit.kind = kind;
    edit.s = s;
    edit.e = e;
    edit.removed = removed;
    edit.words = std::move(words);
    return edit;
}

// Ten words of 0.4 s, 0.1 s apart, from 10 s: word i runs from 10 + 0.5 i.
QList<TranscriptWord> tenWords()
{
    // Word i has its midpoint at 10.2 + 0.5 i, so word 3 is at 11.7 and word 7 at 13.7. The tests
    // below place fixes, stars, cuts and teasers by these midpoints.
    QList<TranscriptWord> words;
    for (int i = 0; i < 10; ++i)
        words.append({QStringLiteral("w%1").arg(i), 10 + 0.5 * i, 10 + 0.5 * i + 0.4});
    return words;
}

// Keeps the drawing order, so tests can address the shapes of one kind by index.
QList<StageLane::Shape> ofKind(const QList<StageLane::Shape> &shapes, StageLane::Shape::Kind kind)
{
    QList<StageLane::Shape> out;
    for (const StageLane::Shape &shape : shapes) {
        if (shape.kind == kind)
            out.append(shape);
    }
    return out;
}

} // namespace

// Checks the stage's calculations with literal inputs and expected numbers, without creating any
// view. The class has no fields, so each test builds its own draft, words or lane and can run
// alone or in any order. Where a test has a partner ending in _data, Qt Test runs it once per row,
// and the column names there must match the QFETCH names.
class StageGeometryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- the flow

    void flowBreaksLinesLikeText()
    {
        // The 8 is the space between lines, not between pieces: the second piece starts at 120,
        // right where the first ends.
        const StageFlow flow{8};
        const QList<QSizeF> sizes{{120, 20}, {120, 20}, {80, 30}};
        const QList<StageFlow::Row> rows = flow.arrange(sizes, 300);
        // 120 + 120 = 240 fits in 300, but adding 80 makes 320, so the third piece wraps. Its line
        // starts at 20 + 8 = 28, and with its height of 30 the whole is 58 high.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].indices, (QList<qsizetype>{0, 1}));
        QCOMPARE(rows[0].xs, (QList<qreal>{0, 120}));
        QCOMPARE(rows[1].indices, QList<qsizetype>{2});
        QCOMPARE(rows[1].y, 28.0);
        QCOMPARE(flow.sizeThatFits(sizes, 300), QSizeF(300, 58));
        // Without a proposed width the same pieces share one 600-point line.
        QCOMPARE(flow.arrange(sizes, StageFlow::kUnproposedWidth).size(), 1);
        // All three pieces take 320 of the 600 points, so the height is that of the tallest, 30.
        QCOMPARE(flow.sizeThatFits(sizes, std::nullopt), QSizeF(600, 30));
        // No pieces give no height, but the proposed width is still reported.
        QCOMPARE(flow.sizeThatFits({}, 300), QSizeF(300, 0));
    }

    void flowEdgesOfALine()
    {
        const StageFlow flow{8};
        // A piece ending exactly at the width stays; one wider than the line sits alone and overflows.
        QCOMPARE(flow.arrange({{100, 10}, {200, 10}}, 300).size(), 1);
        const QList<StageFlow::Row> rows = flow.arrange({{100, 10}, {350, 10}, {10, 10}}, 300);
        // The 10-point piece cannot join the overflowing line, so it starts a third one.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].indices, QList<qsizetype>{1});
        // An oversized first piece must not leave an empty line above itself.
        QCOMPARE(flow.arrange({{350, 10}}, 300).size(), 1);
        // Pieces of a line are centred on it.
        const QList<QPointF> at = flow.place({{50, 20}, {30, 30}, {290, 10}}, QRectF(10, 100, 300, 0));
        // The first line is 30 high, so the 20-high piece moves down by 5 to 105 while the 30-high
        // one stays at 100. 50 + 30 + 290 exceeds 300, so the last piece wraps to 100 + 30 + 8 =
        // 138.
        QCOMPARE(at[0], QPointF(10, 105));
        QCOMPARE(at[1], QPointF(60, 100));
        QCOMPARE(at[2], QPointF(10, 138));
    }

    // ---- word states and their look

    void wordStates()
    {
        const QList<TranscriptWord> words = tenWords();
        // By midpoint, word 4 (12.2) is in both the cut and the teaser, word 3 (11.7) is in the
        // clip but ahead of the teaser, and word 0 (10.2) is before the clip.
        StageDraft draft = draftOf(11, 14, {{12, 13}}, {11.9, 13.4});
        // The fix and the star are stored as times, here the midpoints of words 7 and 3, not as
        // word indices.
        draft.fixes = {WordFix{13.7, QStringLiteral("Tavo")}};
        draft.emphasis = {11.7};
        StageAutoEdits removed;
        removed.items = {removal(0, StageAutoEdit::Kind::filler, 13.5, 13.9, true, {QStringLiteral("um")})};
        // Ties word 7 to removal 0; this map is how a word finds the automatic removal that covers
        // it.
        removed.byWord.insert(7, 0);

        // Before the clip, and in a cut there.
        StageWordState before = StageWordState::of(0, words, draft, std::nullopt, std::nullopt, removed);
        QCOMPARE(before.region, StageRegion::before);
        QVERIFY(!before.teaser);
        // Cut and selected: the band and ink, no line through it.
        StageWordState cut = StageWordState::of(4, words, draft, WordRange{4, 4}, std::nullopt, removed);
        // One word is in three states at once, so the look has to rank them: selection wins over
        // the teaser's band and the cut's strike.
        QVERIFY(cut.cut && cut.selected && cut.teaser);
        StageWordLook look = StageWordLook::of(cut);
        QCOMPARE(look.band, StageWordLook::Band::selected);
        QCOMPARE(look.foreground, Palette::ink);
        QVERIFY(!look.strike);
        // A selection of a single word is both the start and the end of its band, so both sides
        // are rounded.
        QCOMPARE(look.leftRadius, 5.0);
        QCOMPARE(look.rightRadius, 5.0);
        // Only the selection is lifted, which lets the strike and the teaser band return from the
        // same state.
        cut.selected = false;
        look = StageWordLook::of(cut);
        QCOMPARE(look.strike, std::optional<ThemeColor>(StageStyle::faint));
        QCOMPARE(look.foreground, StageStyle::faint);
        QCOMPARE(look.band, StageWordLook::Band::teaser);
        // A cut word gets a weaker teaser tint than the 0.13 of an uncut one, checked in
        // bandsJoinAcrossRuns.
        QCOMPARE(look.bandOpacity, 0.06);
        // Starred, fixed, taken out by the render.
        const StageWordState starred =
            StageWordState::of(3, words, draft, std::nullopt, std::nullopt, removed);
        QVERIFY(starred.starred && StageWordLook::of(starred).starDot);
        const StageWordState fixed = StageWordState::of(7, words, draft, std::nullopt, std::nullopt, removed);
        QCOMPARE(fixed.text, QStringLiteral("Tavo"));
        QVERIFY(fixed.fixed && fixed.taken);
        // The tooltip text comes from the removal itself; the argument says whether the edit keeps
        // it.
        QCOMPARE(fixed.why, std::optional<QString>(removed.items[0].help(false)));
        look = StageWordLook::of(fixed);
        QVERIFY(look.dottedUnderline);
        // A word taken out automatically is struck in ghost, one cut by hand in faint, so the two
        // can be told apart.
        QCOMPARE(look.strike, std::optional<ThemeColor>(StageStyle::ghost));
        QCOMPARE(look.foreground, StageStyle::quiet);
        // Kept in by the edit: no longer taken, and the tooltip says so.
        draft.keepAuto = {{13.5, 13.9}};
        const StageWordState kept =
            StageWordState::of(7, words, draft, WordRange{7, 7}, std::nullopt, removed);
        QVERIFY(!kept.taken);
        QCOMPARE(kept.why, std::optional<QString>(removed.items[0].help(true)));
        // The word is still fixed, but it is now also selected and kept in, and the dotted
        // underline is gone.
        QVERIFY(!StageWordLook::of(kept).dottedUnderline);
        QVERIFY(!StageWordLook::of(kept).starDot);
    }

    void wordLooksOutsideTheClip()
    {
        const QList<TranscriptWord> words = tenWords();
        // The clip starts at 12 and the cut covers word 0 (10 to 10.4), so that word is outside
        // the clip and cut at the same time.
        const StageDraft draft = draftOf(12, 14, {{10, 10.45}});
        const StageWordState before = StageWordState::of(0, words, draft, std::nullopt, std::nullopt, {});
        QVERIFY(before.cut);
        const StageWordLook look = StageWordLook::of(before);
        QCOMPARE(look.foreground, StageStyle::ghost);
        QCOMPARE(look.foregroundOpacity, 0.7);
        QCOMPARE(look.strike, std::optional<ThemeColor>(StageStyle::faint));
        // Word 9 has its midpoint at 14.7, past the end at 14, and no cut touches it, so it is
        // drawn at full opacity.
        const StageWordState after = StageWordState::of(9, words, draft, std::nullopt, std::nullopt, {});
        QCOMPARE(after.region, StageRegion::after);
        QCOMPARE(StageWordLook::of(after).foregroundOpacity, 1.0);
    }

    void bandsJoinAcrossRuns()
    {
        const QList<TranscriptWord> words = tenWords();
        // Three selected words read as one band with rounded ends.
        const StageDraft plain = draftOf(10, 15);
        const auto selected = [&](qsizetype i) {
            return StageWordLook::of(StageWordState::of(i, words, plain, WordRange{2, 4}, std::nullopt, {}));
        };
        // A radius of 5 marks an end of the run and 0 a side that continues into the neighbour.
        QCOMPARE((QPair<qreal, qreal>(selected(2).leftRadius, selected(2).rightRadius)),
                 (QPair<qreal, qreal>(5, 0)));
        QCOMPARE((QPair<qreal, qreal>(selected(3).leftRadius, selected(3).rightRadius)),
                 (QPair<qreal, qreal>(0, 0)));
        QCOMPARE((QPair<qreal, qreal>(selected(4).leftRadius, selected(4).rightRadius)),
                 (QPair<qreal, qreal>(0, 5)));
        // The spoken word keeps its own band inside a cold-open run; its neighbours keep the tint and join
        // it.
        const StageDraft teaser = draftOf(10, 15, {}, {11, 12.4});
        const auto inRun = [&](qsizetype i) {
            return StageWordLook::of(StageWordState::of(i, words, teaser, std::nullopt, 3, {}));
        };
        QCOMPARE(inRun(3).band, StageWordLook::Band::current);
        // The spoken word is rounded on both sides although its neighbours belong to the same run.
        QCOMPARE(inRun(3).leftRadius, 5.0);
        QCOMPARE(inRun(3).rightRadius, 5.0);
        QVERIFY(inRun(3).currentBar);
        QCOMPARE(inRun(2).band, StageWordLook::Band::teaser);
        QCOMPARE(inRun(2).bandOpacity, 0.13);
        // Word 2 stays square towards word 3, since the run is judged by the teaser and not by the
        // band actually drawn there.
        QCOMPARE(inRun(2).rightRadius, 0.0);
        QCOMPARE(inRun(4).leftRadius, 0.0);
        QCOMPARE(inRun(4).rightRadius, 5.0);
    }

    // ---- hit testing, drags, the bar, stamps, scrolling

    void hitTesting_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("nearest");
        QTest::addColumn<int>("word"); // -1: none
        // The frames are two lines: words 0 and 1 at y 0 to 20, words 2 and 3 at y 28 to 48. A
        // click reaches slightly beyond a frame, further vertically than sideways.
        QTest::newRow("inside") << QPointF(20, 10) << false << 0;
        QTest::newRow("2 above the top") << QPointF(10, -2) << false << 0;
        QTest::newRow("4 above the top") << QPointF(10, -4) << false << -1;
        QTest::newRow("1 beyond the side") << QPointF(81, 10) << false << 1;
        QTest::newRow("2 beyond the right, a click") << QPointF(82, 10) << false << -1;
        // With nearest set, a point level with a line picks from that line however far sideways it
        // is.
        QTest::newRow("right margin, a drag: the line's last word") << QPointF(300, 10) << true << 1;
        QTest::newRow("left margin of line two") << QPointF(-30, 36) << true << 2;
        // The point is level with no line, so distance decides: word 3 ends at x 100 and word 2 at
        // x 40, both 72 above the point.
        QTest::newRow("far below: the nearest by distance") << QPointF(200, 120) << true << 3;
        QTest::newRow("far above") << QPointF(45, -60) << true << 1;
    }

    void hitTesting()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, nearest);
        QFETCH(int, word);
        const QMap<qsizetype, QRectF> frames{{0, QRectF(0, 0, 40, 20)},
                                             {1, QRectF(40, 0, 40, 20)},
                                             {2, QRectF(0, 28, 40, 20)},
                                             {3, QRectF(40, 28, 60, 20)}};
        const std::optional<qsizetype> hit = StageTranscriptGeometry::indexAt(frames, point, nearest);
        // The -1 of the table becomes an empty optional, because the function reports a miss that
        // way.
        QCOMPARE(hit, word < 0 ? std::nullopt : std::optional<qsizetype>(word));
        // Without any frames even a nearest search finds nothing.
        QVERIFY(!StageTranscriptGeometry::indexAt({}, point, true));
    }

    void dragsGoBothWays()
    {
        // The first argument is where the drag began, the second where it is now; the result is
        // ordered low to high, with both ends included.
        QCOMPARE(StageTranscriptGeometry::dragged(7, 3), (WordRange{3, 7}));
        QCOMPARE(StageTranscriptGeometry::dragged(3, 7), (WordRange{3, 7}));
        QCOMPARE(StageTranscriptGeometry::dragged(4, 4), (WordRange{4, 4}));
    }

    void barSitsUnderTheLastLine()
    {
        // A selection over three lines: only its last line counts.
        const QMap<qsizetype, QRectF> frames{{0, QRectF(300, 0, 50, 20)},
                                             {1, QRectF(0, 28, 200, 20)},
                                             {2, QRectF(0, 56, 40, 20)},
                                             {3, QRectF(40, 56.5, 40, 20)},
                                             {4, QRectF(80, 56, 40, 20)}};
        const std::optional<QRectF> bounds =
            StageTranscriptGeometry::selectionBounds(frames, WordRange{0, 3});
        // Word 3 starts half a point lower than word 2 and still counts as the same line, so the
        // union runs from 56 to 76.5. Word 4 shares the line but is not selected, so the width
        // stops at 80.
        QCOMPARE(bounds, std::optional<QRectF>(QRectF(0, 56, 80, 20.5)));
        // Selected words without a frame give no bounds, and so no place for the bar.
        QVERIFY(!StageTranscriptGeometry::selectionBounds(frames, WordRange{7, 9}));
        // Centred under it, 10 below; pushed in from the right edge; the left edge wins when too narrow.
        QCOMPARE(StageTranscriptGeometry::barOrigin(600, QSizeF(120, 30), QRectF(100, 56, 80, 20)),
                 QPointF(80, 86));
        // Centring would give 280, but the bar must end 16 before the right edge: 400 - 200 - 16 =
        // 184.
        QCOMPARE(StageTranscriptGeometry::barOrigin(400, QSizeF(200, 30), QRectF(340, 0, 80, 20)),
                 QPointF(184, 30));
        // The right limit would be 100 - 200 - 16 = -116, so the left margin of 16 has to be
        // applied last.
        QCOMPARE(StageTranscriptGeometry::barOrigin(100, QSizeF(200, 30), QRectF(0, 0, 20, 20)),
                 QPointF(16, 30));
    }

    void stamps_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("the first paragraph") << 100.0 << QStringLiteral("0:00");
        // Less than half a second early shows as zero and must not carry a minus sign.
        QTest::newRow("0.4 s before") << 99.6 << QStringLiteral("0:00");
        // The sign is the typographic minus U+2212, so comparing with an ASCII hyphen would fail.
        QTest::newRow("12 s before") << 88.0 << QStringLiteral("\u22120:12");
        QTest::newRow("75 s before") << 25.0 << QStringLiteral("\u22121:15");
        QTest::newRow("65 s in") << 165.0 << QStringLiteral("1:05");
    }

    void stamps()
    {
        QFETCH(double, at);
        QFETCH(QString, stamp);
        // The second argument is the time the stamps count from: 165 against 100 is 65 seconds,
        // shown as 1:05.
        QCOMPARE(StageTranscriptGeometry::stamp(at, 100), stamp);
    }

    void scrollTargets()
    {
        const QRectF word(40, 1000, 50, 24);
        // Placement leaves 110 above the word's top (1000 - 110) and a reveal 90. Near the start,
        // 60 - 110 would be negative, so the offset stops at 0.
        QCOMPARE(StageTranscriptGeometry::placementOffset(word), 890.0);
        QCOMPARE(StageTranscriptGeometry::placementOffset(QRectF(0, 60, 10, 10)), 0.0);
        QCOMPARE(StageTranscriptGeometry::revealOffset(word), 910.0);
        // The view shows 800 to 1300, so the middle 60 % runs from 900 to 1200 and 30 % from the
        // top is 150.
        const QRectF visible(0, 800, 400, 500);
        // Inside the middle 60 %: stays. Below 80 %: to 30 % from the top.
        QVERIFY(!StageTranscriptGeometry::followOffset(word, visible));
        // The word reaches down to 1208, yet its centre at 1198 is inside the middle part, so
        // nothing scrolls.
        QVERIFY(!StageTranscriptGeometry::followOffset(QRectF(0, 1188, 10, 20), visible));
        // Here the centre is 1205, just outside, although the word's top is still inside.
        QCOMPARE(StageTranscriptGeometry::followOffset(QRectF(0, 1195, 10, 20), visible),
                 std::optional<qreal>(1195 - 150));
        // The same holds upwards: the centre at 890 is above the limit of 900.
        QCOMPARE(StageTranscriptGeometry::followOffset(QRectF(0, 880, 10, 20), visible),
                 std::optional<qreal>(880 - 150));
    }

    // ---- jumps

    void jumpsOfAnEdit()
    {
        // Only cuts 1 and 5 become jumps. Cut 0 starts 0.03 after the clip's start, too close to
        // be seen as a jump, while 0.06 is enough; cut 2 lies before the clip, cut 3 has three
        // numbers and cut 4 ends before it starts.
        StageDraft draft =
            draftOf(10, 40, {{10.03, 11}, {12, 13}, {4, 5}, {20, 21, 22}, {25, 24}, {10.06, 10.5}});
        StageAutoEdits removed;
        // Removal 0 starts together with cut 1 to test the tie, removal 2 was not taken out, and
        // removal 3 starts 0.04 before the clip's end; the last two give no jump.
        removed.items = {removal(0, StageAutoEdit::Kind::pause, 12, 12.8),
                         removal(1, StageAutoEdit::Kind::filler, 15, 15.3, true, {QStringLiteral("um")}),
                         removal(2, StageAutoEdit::Kind::pause, 17, 18, false),
                         removal(3, StageAutoEdit::Kind::pause, 39.96, 40.5)};
        draft.keepAuto = {{15, 15.3}};
        const QList<StageJump> jumps = StageJumps::list(draft, removed);
        QCOMPARE(jumps.size(), 4);
        // In source order, numbered by position; a cut before an automatic removal at the same start.
        QCOMPARE(jumps[0].cause, StageJump::Cause::ofCut(5));
        QCOMPARE(jumps[0].s, 10.06);
        QCOMPARE(jumps[1].cause, StageJump::Cause::ofCut(1));
        QCOMPARE(jumps[2].cause, StageJump::Cause::ofRemoval(removed.items[0]));
        QCOMPARE(jumps[3].cause, StageJump::Cause::ofRemoval(removed.items[1]));
        // A removal the edit keeps in stays in the list, flagged as kept, so its mark does not
        // vanish.
        QVERIFY(jumps[3].kept);
        QVERIFY(!jumps[2].kept);
        // The id is the position in the sorted list, while the cause holds the index in the
        // draft's cuts; here jump 0 comes from cut 5.
        for (qsizetype n = 0; n < jumps.size(); ++n)
            QCOMPARE(jumps[n].id, n);
    }

    void jumpOrderAndSummary()
    {
        // The cuts are given out of order, so jump 0 must refer to cut 1.
        const QList<StageJump> jumps = StageJumps::list(draftOf(0, 30, {{12, 13}, {4, 5}}), {});
        QCOMPARE(jumps.size(), 2);
        QCOMPARE(jumps[0].id, 0);
        QCOMPARE(jumps[0].cause, StageJump::Cause::ofCut(1));
        QCOMPARE(jumps[1].cause, StageJump::Cause::ofCut(0));
        // None, one and several each have their own wording.
        QCOMPARE(StageJumps::summary(StageJumps::list(draftOf(0, 30), {}).size()),
                 QStringLiteral("The picture never jumps."));
        QCOMPARE(StageJumps::summary(1), QStringLiteral("1 jump. Click its mark to hear it."));
        QCOMPARE(StageJumps::summary(12), QStringLiteral("12 jumps. Click a mark to hear one."));
    }

    // ---- the lane

    void laneGeometry()
    {
        // 300 points over 30 s make 10 points a second, so x 150 is 15 s into the clip, source
        // time 25.
        const StageLane plain{draftOf(10, 40), 300};
        QCOMPARE(plain.teaserWidth(), 0.0);
        QCOMPARE(plain.gap(), 0.0);
        QCOMPARE(plain.x(10), 0.0);
        QCOMPARE(plain.x(40), 300.0);
        QCOMPARE(plain.source(150), 25.0);
        // A cold open takes its share of the width, at least 22 points, and a 5-point gap.
        const StageLane teaser{draftOf(10, 40, {}, {50, 53}), 330};
        QCOMPARE(teaser.teaserWidth(), 30.0);
        QCOMPARE(teaser.gap(), 5.0);
        QCOMPARE(teaser.x(10), 35.0);
        QCOMPARE(teaser.x(40), 330.0);
        // 0.2 s would get only about 2 points, so the minimum of 22 applies and the body starts at
        // 22 + 5 = 27.
        const StageLane tiny{draftOf(10, 40, {}, {50, 50.2}), 330};
        QCOMPARE(tiny.teaserWidth(), 22.0);
        QCOMPARE(tiny.bodyLeft(), 27.0);
        // A degenerate edit divides by nothing.
        const StageLane flat{draftOf(5, 5), 0};
        QCOMPARE(flat.bodyWidth(), 1.0);
        QVERIFY(std::isfinite(flat.x(7)));
        QVERIFY(std::isfinite(flat.source(3)));
    }

    void picks_data()
    {
        QTest::addColumn<qreal>("x");
        QTest::addColumn<int>("picked"); // -1: none
        QTest::newRow("on the mark") << qreal(100) << 0;
        QTest::newRow("11 points away") << qreal(111) << 0;
        // The reach lies between 11 and 12 points from the mark's centre.
        QTest::newRow("12 points away") << qreal(88) << -1;
        QTest::newRow("the second") << qreal(140) << 1;
    }

    void picks()
    {
        QFETCH(qreal, x);
        QFETCH(int, picked);
        // Marks at 100 and 150 on a lane of 300 points over 0..30 s.
        const StageLane lane{draftOf(0, 30), 300};
        // A mark sits at the middle of its jump: 9.5 to 10.5 s is centred on 10 s, at x 100.
        const QList<StageJump> jumps{StageJump{0, StageJump::Cause::ofCut(0), 9.5, 10.5, false},
                                     StageJump{1, StageJump::Cause::ofCut(1), 14.5, 15.5, false}};
        QCOMPARE(lane.pick(x, jumps), picked < 0 ? std::nullopt : std::optional<qsizetype>(picked));
        QVERIFY(!lane.pick(x, {}));
        // Two marks at the same distance: the earlier in the list.
        const QList<StageJump> close{StageJump{0, StageJump::Cause::ofCut(0), 9.5, 10.5, false},
                                     StageJump{1, StageJump::Cause::ofCut(1), 10.5, 11.5, false}};
        // The marks are at 100 and 110, both 5 points from 105.
        QCOMPARE(lane.pick(105, close), std::optional<qsizetype>(0));
    }

    void scrubTargets()
    {
        // No cold open: the body's mapping, clamped to the clip.
        const StageDraft plain = draftOf(10, 40, {{20, 25}});
        const StageTiming plainTiming = StageTiming::of(plain);
        const StageLane lane{plain, 300};
        // Points left or right of the lane are clamped to the clip's start and end before they are
        // turned into render time.
        QCOMPARE(lane.scrubTarget(-20, plainTiming), plainTiming.render(10));
        QCOMPARE(lane.scrubTarget(0, plainTiming), plainTiming.render(10));
        QCOMPARE(lane.scrubTarget(400, plainTiming), plainTiming.render(40));
        // x 150 is source time 25, the end of the cut; the timing then maps it to render time,
        // where the cut takes no room.
        QCOMPARE(lane.scrubTarget(150, plainTiming), plainTiming.render(25));
        // With a rendered cold open: across its block by its rendered length; the gap lands just past it.
        const StageDraft withTeaser = draftOf(10, 40, {}, {50, 53});
        StageTiming rendered = StageTiming::of(withTeaser);
        // Stands for a finished render of 33 s: the cold open from source 50 to 53 comes first,
        // then the body from 10 to 40.
        rendered.rendered = 33;
        rendered.segments = {RenderSegment{0, 3, 50, 53, QStringLiteral("cold_open")},
                             RenderSegment{3, 33, 10, 40, std::nullopt}};
        const StageLane teaser{withTeaser, 330};
        QCOMPARE(teaser.scrubTarget(0, rendered), 0.0);
        // Half of the 30-point block is half of its 3 s.
        QCOMPARE(teaser.scrubTarget(15, rendered), 1.5);
        // x 32 is in the gap between 30 and 35. The block's scale simply continues, giving 3.2 s,
        // which is past the cold open's end at 3.
        QCOMPARE(teaser.scrubTarget(32, rendered), 32.0 / 30 * 3);
        QVERIFY(teaser.scrubTarget(32, rendered) > rendered.teaserRendered());
        QCOMPARE(teaser.scrubTarget(35, rendered), rendered.render(10));
        // The applied edit has no cold open yet: the block seeks to the clip's start.
        const StageTiming applied = StageTiming::of(draftOf(10, 40));
        QCOMPARE(teaser.scrubTarget(0, applied), applied.render(10));
        QCOMPARE(teaser.scrubTarget(32, applied), applied.render(10));
    }

    void playhead()
    {
        const StageDraft withTeaser = draftOf(10, 40, {}, {50, 53});
        StageTiming rendered = StageTiming::of(withTeaser);
        rendered.rendered = 33;
        rendered.segments = {RenderSegment{0, 3, 50, 53, QStringLiteral("cold_open")},
                             RenderSegment{3, 33, 10, 40, std::nullopt}};
        const StageLane lane{withTeaser, 330};
        QCOMPARE(lane.playheadX(0, rendered), 0.0);
        // The inverse of scrubbing: 1.5 of 3 s is half of the 30-point block.
        QCOMPARE(lane.playheadX(1.5, rendered), 15.0);
        // Up to its last moment the cold open keeps the playhead within its block and out of the
        // gap.
        QVERIFY(lane.playheadX(2.999, rendered) <= 30.0);
        // 18 s is 15 s after the body begins at 3, which is source time 25.
        QCOMPARE(lane.playheadX(18, rendered), lane.x(25));
        // Past the body the playhead stays at its end.
        const StageLane plain{draftOf(10, 40), 300};
        QCOMPARE(plain.playheadX(99, StageTiming::of(draftOf(10, 40))), 300.0);
    }

    void laneShapes()
    {
        using Kind = StageLane::Shape::Kind;
        // At 10 points a second the cut of 0.01 s would be 0.1 points wide and the insert of 0.05
        // s half a point; both are widened to a minimum, 1.5 and 3, to stay visible.
        StageDraft draft = draftOf(10, 40, {{5, 12}, {30, 30.01}, {20, 25}});
        draft.inserts = {ClipInsert{15, 15.05}};
        const StageLane lane{draft, 300};
        QList<TranscriptWord> words{{QString(40, u'x'), 16, 17},    // long word
                                    {QStringLiteral("at"), 24, 26}, // midpoint at the cut's end
                                    {QStringLiteral("in"), 19, 21}, // midpoint at the cut's start
                                    {QStringLiteral("gone"), 2, 3},
                                    {QStringLiteral("\U0001F3AC"), 33, 34}}; // one character, two units
        // Ticks come out in the order of the word list, not by time, which is what the indices
        // below rely on.
        const QList<StageLane::Shape> shapes = lane.shapes(words, {}, {}, std::nullopt, std::nullopt, false);
        const QList<StageLane::Shape> cuts = ofKind(shapes, Kind::cut);
        QCOMPARE(cuts.size(), 3);
        QCOMPARE(cuts[0].rect.left(), 0.0); // a cut from before the clip starts at the body's edge
        QCOMPARE(cuts[1].rect.width(), 1.5);
        const QList<StageLane::Shape> ticks = ofKind(shapes, Kind::tick);
        QCOMPARE(ticks.size(), 4); // the word before the clip has none
        // Forty characters reach the height limit of 12.
        QCOMPARE(ticks[0].rect.height(), 12.0);
        // A cut includes its start but not its end: the word centred on 25 keeps its full tick,
        // the one centred on 20 is dimmed to 0.14.
        QCOMPARE(ticks[1].opacity, 0.45);
        QCOMPARE(ticks[2].opacity, 0.14);
        // Length counts characters, not UTF-16 units; otherwise the emoji would get the tick of a
        // two-letter word.
        QCOMPARE(ticks[3].rect.height(), 6.3);
        QCOMPARE(ofKind(shapes, Kind::insert).first().rect.width(), 3.0);
        QVERIFY(ofKind(shapes, Kind::teaser).isEmpty());
        QCOMPARE(ofKind(shapes, Kind::body).first().opacity, 0.09);
        // The same lane with the last flag set draws its body a little stronger, 0.12 instead of
        // 0.09.
        QCOMPARE(
            ofKind(lane.shapes(words, {}, {}, std::nullopt, std::nullopt, true), Kind::body).first().opacity,
            0.12);
    }

    void laneMarksAndSelection()
    {
        using Kind = StageLane::Shape::Kind;
        using Tone = StageLane::Shape::Tone;
        const StageDraft draft = draftOf(0, 30);
        const StageLane lane{draft, 300};
        // The marks fall at x 100, 150 and 200; the second jump is kept, and the third is picked
        // in the call below.
        const QList<StageJump> jumps{StageJump{0, StageJump::Cause::ofCut(0), 9.5, 10.5, false},
                                     StageJump{1, StageJump::Cause::ofCut(1), 14.5, 15.5, true},
                                     StageJump{2, StageJump::Cause::ofCut(2), 19.5, 20.5, false}};
        const QList<StageLane::Shape> shapes = lane.shapes({}, {}, jumps, 2, TimeSpan{35, 40}, false);
        const QList<StageLane::Shape> marks = ofKind(shapes, Kind::mark);
        QCOMPARE(marks.size(), 3);
        // Three tones for three cases: an ordinary jump, one kept in by the edit, and the picked
        // one.
        QCOMPARE(marks[0].tone, Tone::faint);
        QCOMPARE(marks[1].tone, Tone::mark);
        QCOMPARE(marks[2].tone, Tone::text);
        // The triangle points down, 4.5 to each side of the mark's x.
        QCOMPARE(marks[0].triangle, QPolygonF({QPointF(95.5, 1), QPointF(104.5, 1), QPointF(100, 9.5)}));
        const QList<StageLane::Shape> lines = ofKind(shapes, Kind::pickLine);
        QCOMPARE(lines.size(), 1);
        // Only the picked jump gets a line, 1 point wide and centred on x 200.
        QCOMPARE(lines[0].rect, QRectF(199.5, 18, 1, 24));
        // A selection wholly after the clip draws nothing; one inside does.
        QVERIFY(ofKind(shapes, Kind::selection).isEmpty());
        const QList<StageLane::Shape> selection =
            ofKind(lane.shapes({}, {}, {}, std::nullopt, TimeSpan{5, 5.1}, false), Kind::selection);
        QCOMPARE(selection.size(), 1);
        // 0.1 s would be 1 point wide, so the selection is widened to 2, starting at its true left
        // edge of 50.
        QCOMPARE(selection[0].rect, QRectF(50, 19, 2, 22));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
TAVO_TEST_MAIN(StageGeometryTest)
#include "test_stage_geometry.moc"
