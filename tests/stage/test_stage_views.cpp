// The stage's widgets as a user meets them: clicks, drags, capsules and restore buttons in the transcript,
// following the spoken word, manual scrolling and reveals; picks and scrubs on the timeline; the jump row,
// the tab strip and the cold-open card.
#include "../support/TestMain.h"
#include "ScriptedBackend.h"

#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageJumpRow.h"
#include "Views/Stage/StageStyle.h"
#include "Views/Stage/StageTabStrip.h"
#include "Views/Stage/StageTimeline.h"
#include "Views/Stage/StageTranscript.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace tavo;

namespace {

// `count` words of 0.3 s, 0.1 s apart from 0 s, a sentence ending every seventh.
QList<TranscriptWord> talk(int count)
{
    // Word i starts at 0.4 * i, so a time divided by 0.4 gives the word's index: word 10 runs from
    // 4.0 to 4.3 s. The tests below pick their clip limits and cuts by this. Full stops fall on
    // words 6, 13, 20 and so on.
    QList<TranscriptWord> words;
    for (int i = 0; i < count; ++i) {
        const double s = 0.4 * i;
        words.append({QStringLiteral("word%1%2").arg(i).arg(i % 7 == 6 ? QStringLiteral(".") : QString()), s,
                      s + 0.3});
    }
    return words;
}

StageDraft clipDraft(double start, double end)
{
    // Everything but the two ends keeps its default; a test that needs cuts adds them to the
    // returned draft.
    StageDraft draft;
    draft.start = start;
    draft.end = end;
    return draft;
}

// A transcript on screen with its inputs, the editor's side played by the test.
struct Transcript {
    StageTranscript view;
    QList<TranscriptWord> words;
    StageDraft draft;
    StageAutoEdits removed;
    qint64 clock = 100000;

    // The words are made first and the view is fed before it is shown, at its final size, so the
    // first layout already has all the inputs and the opening scroll position is worked out for
    // the right viewport.
    Transcript(int count, StageDraft edit, StageAutoEdits edits = {}, QSize size = QSize(420, 320))
        : words(talk(count)), draft(std::move(edit)), removed(std::move(edits))
    {
        // The view asks this clock for milliseconds, so a test can step past the hold after manual
        // scrolling without waiting. The lambda keeps a pointer to this object, which therefore
        // must stay where it was built.
        view.setClock([this] { return clock; });
        view.resize(size);
        feed();
        view.show();
    }

    void feed()
    {
        // To change the inputs, a test assigns words, draft or removed and calls this again. The
        // paragraphs are computed from the same three values, so after the last call all four
        // inputs agree.
        view.setWords(words);
        view.setDraft(draft);
        view.setRemoved(removed);
        view.setParagraphs(draft.paragraphs(words, removed));
    }

    QWidget *content() const { return view.content(); }
    // A word without a frame gives an empty rectangle and so the point (0, 0), not an error; ask
    // only for words that are laid out.
    QPoint centre(qsizetype word) const { return view.frames().value(word).center().toPoint(); }

    // Returns the first piece of that kind in the content's order, or null when there is none. The
    // pointer leads into the content's own list, so look the piece up again after anything that
    // lays the text out anew.
    const StageTranscriptContent::Piece *piece(StageItem::Kind kind) const
    {
        for (const StageTranscriptContent::Piece &piece : view.content()->pieces()) {
            if (piece.item.kind == kind)
                return &piece;
        }
        return nullptr;
    }

    void wheel()
    {
        const QPointF at(50, 50);
        // An angle of -120 is one notch of an ordinary wheel, scrolling down. The event goes
        // straight to the viewport, where the scroll area receives its wheel events.
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }
};

StageAutoEdit autoEdit(qsizetype id, StageAutoEdit::Kind kind, double s, double e, bool removed)
{
    StageAutoEdit edit;
    // The edit's words are left empty; a test that checks how they are named fills them in itself.
    edit.id = id;
    edit.kind = kind;
    edit.s = s;
    edit.e = e;
    edit.removed = removed;
    return edit;
}

} // namespace

class StageViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- the transcript

    void clicksAndDrags()
    {
        // Words 0 to 4 lie before the clip, as word 4 ends at 1.9 s; word 5 starts exactly at 2.0
        // s and is the first inside. The last inside is word 24, ending at 9.9 s.
        Transcript t(40, clipDraft(2, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        QSignalSpy taps(&t.view, &StageTranscript::tapped);
        QSignalSpy clears(&t.view, &StageTranscript::cleared);
        QSignalSpy drags(&t.view, &StageTranscript::selectionDragged);

        // A press and release that moves 3 points is a click on that word.
        QTest::mousePress(t.content(), Qt::LeftButton, {}, t.centre(8));
        QTest::mouseMove(t.content(), t.centre(8) + QPoint(3, 0));
        QTest::mouseRelease(t.content(), Qt::LeftButton, {}, t.centre(8) + QPoint(3, 0));
        QCOMPARE(taps.size(), 1);
        // Taking each tap out of the spy empties it, so the later checks for size 0 mean that no
        // tap has come since.
        QCOMPARE(taps.takeFirst().first().value<qsizetype>(), 8);
        QCOMPARE(drags.size(), 0);
        // 2 points above a word's top still hits it.
        const QRectF word = t.view.frames().value(9);
        QTest::mouseClick(t.content(), Qt::LeftButton, {},
                          QPoint(int(word.center().x()), int(word.top()) - 2));
        QCOMPARE(taps.takeFirst().first().value<qsizetype>(), 9);
        // Far right of the last word of a paragraph: nothing there.
        const QRectF last = t.view.frames().value(4); // the last word before the clip
        QTest::mouseClick(t.content(), Qt::LeftButton, {},
                          QPoint(int(last.right()) + 12, int(last.center().y())));
        QCOMPARE(clears.size(), 1);
        QCOMPARE(taps.size(), 0);

        // A drag selects whole words, whichever way it goes, and never taps.
        QTest::mousePress(t.content(), Qt::LeftButton, {}, t.centre(12));
        // The pointer first goes back to 11 and then on to 15. The range stays tied to the pressed
        // word 12, so word 11 drops out again and the result is 12 to 15.
        QTest::mouseMove(t.content(), t.centre(11));
        QTest::mouseMove(t.content(), t.centre(15));
        QTest::mouseRelease(t.content(), Qt::LeftButton, {}, t.centre(15));
        QCOMPARE(drags.last().first().value<WordRange>(), (WordRange{12, 15}));
        // The same words dragged from the far end: the range still comes out with the lower index
        // first.
        QTest::mousePress(t.content(), Qt::LeftButton, {}, t.centre(15));
        QTest::mouseMove(t.content(), t.centre(12));
        QTest::mouseRelease(t.content(), Qt::LeftButton, {}, t.centre(12));
        QCOMPARE(drags.last().first().value<WordRange>(), (WordRange{12, 15}));
        // To the empty margin right of a line: up to that line's last word.
        QTest::mousePress(t.content(), Qt::LeftButton, {}, t.centre(3));
        QTest::mouseMove(t.content(), QPoint(t.content()->width() - 4, t.centre(3).y()));
        QTest::mouseRelease(t.content(), Qt::LeftButton, {},
                            QPoint(t.content()->width() - 4, t.centre(3).y()));
        const WordRange toMargin = drags.last().first().value<WordRange>();
        QCOMPARE(toMargin.lo, 3);
        // Where a line wraps depends on the font, so the last word's index can't be written down.
        // Instead, that word must share its top with word 3, and the next word, if there is one,
        // must lie on a lower line.
        QCOMPARE(t.view.frames().value(toMargin.hi).top(), t.view.frames().value(3).top());
        QVERIFY(!t.view.frames().contains(toMargin.hi + 1) ||
                t.view.frames().value(toMargin.hi + 1).top() > t.view.frames().value(3).top());
        QCOMPARE(taps.size(), 0);
    }

    void capsulesAndRestoreButtonsTakeTheirOwnClicks()
    {
        // A removed filler, a pause left in, and a cut with its restore button.
        StageDraft draft = clipDraft(0, 12);
        // The cut covers words 10 and 11 exactly, 4.0 to 4.3 s and 4.4 to 4.7 s, and so gets one
        // restore button.
        draft.cuts = {{4.0, 4.7}};
        StageAutoEdits removed;
        // Both edits lie in gaps between words: the filler between word 3, ending at 1.5 s, and
        // word 4, starting at 1.6 s; the pause right after word 5, which ends at 2.3 s. Only the
        // filler is marked as removed.
        removed.items = {autoEdit(0, StageAutoEdit::Kind::filler, 1.5, 1.6, true),
                         autoEdit(1, StageAutoEdit::Kind::pause, 2.3, 2.38, false)};
        Transcript t(30, draft, removed);
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        QSignalSpy keeps(&t.view, &StageTranscript::keepRequested);
        QSignalSpy restores(&t.view, &StageTranscript::restoreRequested);
        QSignalSpy taps(&t.view, &StageTranscript::tapped);
        QSignalSpy clears(&t.view, &StageTranscript::cleared);
        QSignalSpy drags(&t.view, &StageTranscript::selectionDragged);

        const auto *capsule = t.piece(StageItem::Kind::removed);
        QVERIFY(capsule);
        QCOMPARE(capsule->item.index, 0);
        const QPoint onCapsule = capsule->body.center().toPoint();
        QTest::mouseMove(t.content(), onCapsule);
        // This compares pointers, so the hovered piece has to be the very entry piece() found, not
        // an equal copy.
        QCOMPARE(t.view.content()->hovered(), capsule);
        // A press that starts on it is its click even when the pointer wanders, not a drag.
        QTest::mousePress(t.content(), Qt::LeftButton, {}, onCapsule);
        QTest::mouseMove(t.content(), onCapsule + QPoint(30, 0));
        QTest::mouseMove(t.content(), onCapsule);
        QTest::mouseRelease(t.content(), Qt::LeftButton, {}, onCapsule);
        QCOMPARE(keeps.size(), 1);
        QCOMPARE(keeps.first().first().value<StageAutoEdit>(), removed.items[0]);
        QCOMPARE(drags.size(), 0);
        QCOMPARE(taps.size(), 0);

        // The pause the render leaves in takes no click and shows no hover.
        const auto &pieces = t.view.content()->pieces();
        // piece() would stop at the filler, which is of the same kind and comes first, so the
        // pause is looked up by its index.
        const auto pause = std::find_if(pieces.begin(), pieces.end(), [](const auto &p) {
            return p.item.kind == StageItem::Kind::removed && p.item.index == 1;
        });
        QVERIFY(pause != pieces.end());
        QVERIFY(!t.view.content()->clickable(removed.items[1]));
        QTest::mouseMove(t.content(), pause->body.center().toPoint());
        QCOMPARE(t.view.content()->hovered(), nullptr);
        QTest::mouseClick(t.content(), Qt::LeftButton, {}, pause->body.center().toPoint());
        QCOMPARE(keeps.size(), 1);

        const auto *restore = t.piece(StageItem::Kind::restore);
        QVERIFY(restore);
        QTest::mouseClick(t.content(), Qt::LeftButton, {}, restore->body.center().toPoint());
        QCOMPARE(restores.size(), 1);
        // The signal carries the index of the cut in the draft, 0 for the only one.
        QCOMPARE(restores.first().first().value<qsizetype>(), 0);
        QCOMPARE(t.view.content()->toolTipAt(restore->body.center()),
                 std::optional<QString>("Put these words back"));
        QCOMPARE(t.view.content()->toolTipAt(capsule->body.center()),
                 std::optional<QString>(removed.items[0].help(false)));
        const auto *start = t.piece(StageItem::Kind::start);
        QCOMPARE(t.view.content()->toolTipAt(start->body.center()),
                 std::optional<QString>("The clip starts here. Select a word and press [ to move it."));

        // Screen readers see the markers, the capsules and the restore button, and can press the buttons.
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(t.content());
        QVERIFY(text);
        QStringList names;
        for (int i = 0; i < text->childCount(); ++i) {
            QAccessibleInterface *child = text->child(i);
            // Assistive tools walk the tree both ways, so looking up a child's index and its
            // parent must lead back to where the walk came from.
            QCOMPARE(text->indexOfChild(child), i);
            QCOMPARE(child->parent(), text);
            names.append(child->text(QAccessible::Name));
        }
        // The children come in reading order, not grouped by kind, and the numbers used below
        // depend on it: 1 is the filler, 2 the pause, 3 the restore button. The pause lasts 0.08
        // s, which is shown rounded as 0.1 s.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Clip starts here"), QStringLiteral("filler, taken out"),
                              QStringLiteral("0.1 s pause, kept in"), QStringLiteral("Put these words back"),
                              QStringLiteral("Clip ends here")}));
        QCOMPARE(text->child(1)->text(QAccessible::Help), QStringLiteral("Keep it in"));
        QCOMPARE(text->child(1)->role(), QAccessible::Button);
        QCOMPARE(text->child(2)->role(), QAccessible::StaticText);
        // The pause takes no click, so it offers no action either; a screen reader must not
        // announce a button that does nothing.
        QVERIFY(!text->child(2)->actionInterface());
        // Accessible rectangles are in screen coordinates, so the button's centre has to be mapped
        // from the content first.
        QVERIFY(text->child(3)->rect().contains(t.content()->mapToGlobal(restore->body.center().toPoint())));
        // Pressing through the accessibility interface must send the same signals as the mouse, so
        // each count goes from 1 to 2.
        text->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(restores.size(), 2);
        text->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(keeps.size(), 2);
    }

    void opensOnTheClipAndFollowsTheSpokenWord()
    {
        Transcript t(300, clipDraft(40, 80));
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        // The clip's first word sits 110 points below the top, without animation.
        const qsizetype first = 100; // 40 s / 0.4 s
        QVERIFY(t.view.placed());
        QCOMPARE(t.view.verticalScrollBar()->value(), int(t.view.frames().value(first).top() - 110));
        // Later layouts leave the text where it is.
        const int placed = t.view.verticalScrollBar()->value();
        // A new width can wrap the lines differently, but the opening position is set just once;
        // otherwise each resize would throw the reader back to the clip's start.
        t.view.resize(440, 320);
        QCOMPARE(t.view.verticalScrollBar()->value(), placed);

        // Not following while paused.
        t.view.setCurrent(180);
        QCOMPARE(t.view.scrollTarget(), placed);
        t.view.setFollowing(true);
        t.view.setCurrent(181);
        const QRectF word = t.view.frames().value(181);
        // A followed word is brought to 30 % of the viewport's height below its top. The target is
        // known as soon as setCurrent() returns, while the scroll bar takes time to get there,
        // which is why only the bar is waited for.
        const int followed = int(word.top() - 0.3 * t.view.viewport()->height());
        QCOMPARE(t.view.scrollTarget(), followed);
        QTRY_COMPARE(t.view.verticalScrollBar()->value(), followed);
        // A word that stays inside the band moves nothing.
        t.view.setCurrent(182);
        QCOMPARE(t.view.scrollTarget(), followed);

        // Scrolling by hand holds following off for 2.5 s after the last scroll.
        t.wheel();
        t.view.setCurrent(260);
        // Word 260 is far below the view, yet the target equals the present position, so no scroll
        // is under way.
        QCOMPARE(t.view.scrollTarget(), t.view.verticalScrollBar()->value());
        // Exactly 2500 ms after the scroll the hold still applies; it ends only beyond that. Each
        // step uses a new word, so an unchanged value can't be the reason the text stays still.
        t.clock += 2500;
        t.view.setCurrent(261);
        QCOMPARE(t.view.scrollTarget(), t.view.verticalScrollBar()->value());
        // A scroll bar step counts as scrolling by hand just as the wheel does, and starts the
        // hold again. The 2501 ms are counted from here, and then word 262 is followed.
        t.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        t.clock += 2501;
        t.view.setCurrent(262);
        QCOMPARE(t.view.scrollTarget(),
                 int(t.view.frames().value(262).top() - 0.3 * t.view.viewport()->height()));
    }

    void revealsScrollEvenWhenVisible()
    {
        Transcript t(200, clipDraft(0, 60));
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        QSignalSpy served(&t.view, &StageTranscript::revealServed);
        // The first word is on screen already; revealing it still scrolls it to 90 points below the top.
        QCOMPARE(t.view.verticalScrollBar()->value(), 0);
        // Word 20 is revealed as soon as it is asked for, because it already has a frame. The
        // request is then dropped, so a later layout can't scroll to it a second time.
        t.view.setReveal(20);
        QCOMPARE(served.size(), 1);
        QVERIFY(!t.view.pendingReveal());
        QCOMPARE(t.view.scrollTarget(), int(t.view.frames().value(20).top() - 90));
        // A word without a place yet is kept and served once it has one.
        t.view.setReveal(250);
        QCOMPARE(served.size(), 1);
        QCOMPARE(t.view.pendingReveal(), std::optional<qsizetype>(250));
        t.words = talk(260);
        t.feed();
        QCOMPARE(served.size(), 2);
        QVERIFY(!t.view.pendingReveal());
        // Word 250 is close to the end of the text, where there may be too little below it to put
        // it 90 points from the top; the target then stops at the scroll bar's maximum.
        QCOMPARE(t.view.scrollTarget(),
                 std::min(int(t.view.frames().value(250).top() - 90), t.view.verticalScrollBar()->maximum()));
    }

    void inputsOutOfStepShowWhatFits()
    {
        // The editor sets one input after another: paragraphs of a longer transcript may arrive first.
        Transcript t(30, clipDraft(0, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        // The current word 45 and the end of the selection at 50 both lie beyond the 30 words the
        // view has.
        t.view.setCurrent(45);
        t.view.setSelection(WordRange{20, 50});
        t.view.setParagraphs(t.draft.paragraphs(talk(60), {}));
        // repaint() paints at once, so an index past the end of the words would show up here and
        // not at some later event.
        t.view.content()->repaint();
        // The paragraphs name words up to 59, but only 0 to 29 have text and so get a frame.
        QCOMPARE(t.view.frames().size(), 30);
        QCOMPARE(t.view.frames().lastKey(), 29);
        t.words = talk(60);
        t.feed();
        QCOMPARE(t.view.frames().size(), 60);
        t.view.content()->repaint();
    }

    void theBarFloatsUnderTheSelection()
    {
        Transcript t(40, clipDraft(0, 16));
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        auto *bar = new QLabel(QStringLiteral("bar"));
        bar->setFixedSize(120, 30);
        // The bar is made without a parent. setBar() puts it into the content, as checked below,
        // so it moves with the text and is deleted with its parent.
        t.view.setBar(bar);
        QVERIFY(!bar->isVisible());
        t.view.setSelection(WordRange{3, 5});
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->parentWidget(), t.content());
        QTRY_VERIFY(!bar->graphicsEffect()); // faded in
        // Words 3 to 5 are laid out, so the bounds exist and can be dereferenced; a range without
        // frames would not be sure to have any.
        const QRectF bounds = *StageTranscriptGeometry::selectionBounds(t.view.frames(), WordRange{3, 5});
        QCOMPARE(bar->pos(),
                 StageTranscriptGeometry::barOrigin(t.content()->width(), QSizeF(120, 30), bounds).toPoint());
        // Selected words have the band, ink text and no strike.
        QVERIFY(t.view.content()->wordState(4).selected);
        // It fades out, then goes.
        t.view.setSelection(std::nullopt);
        // The bar stays visible while it fades, so its going has to be waited for. The effect must
        // be gone as well, or the next showing would start with the old one.
        QTRY_VERIFY(!bar->isVisible());
        QVERIFY(!bar->graphicsEffect());
    }

    // ---- the timeline

    void timelinePicksOnlyWhatDiffers()
    {
        StageTimeline timeline;
        timeline.resize(340, 120);
        StageDraft draft = clipDraft(0, 30);
        // Two cuts of 1.0 s each in a 30-second clip, with no automatic edits, give the jumps 0
        // and 1, one mark for each.
        draft.cuts = {{9.5, 10.5}, {19.5, 20.5}};
        timeline.setDraft(draft);
        timeline.setTiming(StageTiming::of(draft));
        timeline.setJumps(StageJumps::list(draft, {}));
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        QSignalSpy picks(&timeline, &StageTimeline::pickChanged);
        const StageLane lane = timeline.lane()->lane();
        // A press at y = 5 falls on the marks, while the scrub test presses at y = 30 to reach the
        // body below them.
        const QPoint onMark(int(lane.markX(StageJumps::list(draft, {})[1])), 5);
        QTest::mouseClick(timeline.lane(), Qt::LeftButton, {}, onMark);
        QCOMPARE(picks.size(), 1);
        QCOMPARE(picks.first().first().value<std::optional<qsizetype>>(), std::optional<qsizetype>(1));
        // The timeline only reports a pick; the test hands it back as the editor would. With jump
        // 1 set, the click 3 points beside the mark finds the same jump and sends nothing.
        timeline.setPicked(1);
        QCOMPARE(timeline.jumpRow()->text()->text(), QStringLiteral("Cut, 1.0 s out"));
        QTest::mouseClick(timeline.lane(), Qt::LeftButton, {}, onMark + QPoint(3, 0));
        QCOMPARE(picks.size(), 1);
        // Away from every mark the pick clears; a drag that began on the marks keeps picking.
        QTest::mouseClick(timeline.lane(), Qt::LeftButton, {}, QPoint(onMark.x() + 60, 5));
        QCOMPARE(picks.size(), 2);
        QCOMPARE(picks.last().first().value<std::optional<qsizetype>>(), std::nullopt);
    }

    void timelineScrubsAndPlays()
    {
        auto *backend = new ScriptedBackend;
        StagePlayback playback(0, std::unique_ptr<StagePlaybackBackend>(backend));
        playback.load(QUrl::fromLocalFile(QStringLiteral("/clips/a.mp4")), QStringLiteral("a"));
        // 28 s is what the draft below leaves: 40 - 10 = 30 s, less the 2 s cut from 20 to 22.
        backend->length = 28;
        backend->report();
        StageTimeline timeline;
        timeline.resize(340, 120);
        StageDraft draft = clipDraft(10, 40);
        draft.cuts = {{20, 22}};
        const StageTiming timing = StageTiming::of(draft);
        timeline.setDraft(draft);
        timeline.setTiming(timing);
        timeline.setPlayback(&playback);
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        QCOMPARE(timeline.lengthText(), QStringLiteral("0:28"));
        // Right of the body: the clip's end; a drag keeps scrubbing when it moves up over the marks.
        QTest::mousePress(timeline.lane(), Qt::LeftButton, {}, QPoint(timeline.lane()->width() - 1, 30));
        QTest::mouseMove(timeline.lane(), QPoint(0, 2));
        // x = 0 lies left of the body and is taken as the clip's start, 10 s in the talk, which
        // render() turns into a time in the rendered video. The height of 2 would be on the marks,
        // but the press began on the body and decides what the drag does.
        QCOMPARE(playback.time(), timing.render(10));
        QTest::mouseMove(timeline.lane(), QPoint(timeline.lane()->width() + 40, 2));
        QTest::mouseRelease(timeline.lane(), Qt::LeftButton, {}, QPoint(timeline.lane()->width() + 40, 2));
        // 40 points beyond the widget's right edge still gives the end of the clip and not a time
        // past it.
        QCOMPARE(playback.time(), 28.0);
        QVERIFY(!playback.isPlaying());
        QCOMPARE(timeline.timeText(), QStringLiteral("0:28"));
        QCOMPARE(timeline.playButton()->toolTip(), QStringLiteral("Play (Space)"));
        QTest::mouseClick(timeline.playButton(), Qt::LeftButton);
        QVERIFY(playback.isPlaying());
        QCOMPARE(backend->seeks.last(), 0.0); // at the end, play starts again
        QCOMPARE(timeline.playButton()->toolTip(), QStringLiteral("Pause (Space)"));
        QCOMPARE(timeline.playButton()->accessibleName(), QStringLiteral("Pause"));
        // Scrubbing while playing goes on playing.
        QTest::mouseClick(timeline.lane(), Qt::LeftButton, {}, QPoint(timeline.lane()->width() / 2, 30));
        // The seek made by a scrub passes on the state it finds: paused stayed paused above,
        // playing stays playing here.
        QVERIFY(playback.isPlaying());
    }

    void jumpRow()
    {
        StageJumpRow row;
        QCOMPARE(row.text()->text(), QStringLiteral("The picture never jumps."));
        StageAutoEdit filler = autoEdit(0, StageAutoEdit::Kind::filler, 5, 5.3, true);
        filler.words = {QStringLiteral("um")};
        // The number each jump starts with is its id, and setPicked() goes by that. The cut's
        // length in the text comes from its ends, 2.8 - 2 = 0.8 s.
        const QList<StageJump> jumps{StageJump{0, StageJump::Cause::ofCut(0), 2, 2.8, false},
                                     StageJump{1, StageJump::Cause::ofRemoval(filler), 5, 5.3, true}};
        row.setJumps(jumps);
        QCOMPARE(row.text()->text(), QStringLiteral("2 jumps. Click a mark to hear one."));
        QCOMPARE(row.text()->toolTip(), row.text()->text());
        // The row is never shown in this test, so isVisible() would be false for every child;
        // isHidden() tells whether the button itself was hidden.
        QVERIFY(row.playButton()->isHidden());
        // No jump has the id 7, so the row falls back to the summary. This can happen when a
        // picked jump has just been put back.
        row.setPicked(7);
        QCOMPARE(row.text()->text(), QStringLiteral("2 jumps. Click a mark to hear one."));
        row.setPicked(0);
        QCOMPARE(row.text()->text(), QStringLiteral("Cut, 0.8 s out"));
        QCOMPARE(row.putBackButton()->symbol(), QStringLiteral("arrow.uturn.backward"));
        QCOMPARE(row.putBackButton()->toolTip(),
                 QStringLiteral("Put it back, so the picture doesn't jump here"));
        row.setPicked(1);
        QCOMPARE(row.text()->text(), QStringLiteral("Filler, \u201Cum\u201D"));
        QCOMPARE(row.putBackButton()->symbol(), QStringLiteral("arrow.uturn.forward"));
        QCOMPARE(row.putBackButton()->toolTip(),
                 QStringLiteral("Take it out again, so the clip stays tight"));
        QSignalSpy plays(&row, &StageJumpRow::playAcross);
        QSignalSpy backs(&row, &StageJumpRow::putBack);
        // Both signals carry the whole picked jump, so the receiver needn't look it up by its id.
        row.playButton()->click();
        row.putBackButton()->click();
        QCOMPARE(plays.first().first().value<StageJump>(), jumps[1]);
        QCOMPARE(backs.first().first().value<StageJump>(), jumps[1]);
    }

    // ---- tabs and the cold open

    void tabs()
    {
        StageTabs tabs;
        QSignalSpy chosen(&tabs, &StageTabs::tabChosen);
        QCOMPARE(tabs.button(StageTab::words)->toolTip(), QStringLiteral("Words (Ctrl+1)"));
        QCOMPARE(tabs.button(StageTab::ask)->toolTip(), QStringLiteral("Ask (Ctrl+4)"));
        const QString reason =
            QStringLiteral("Nothing nameable in this clip, so there are no pictures to show.");
        // Having a reason is what blocks the tab: the click below sends nothing, and the same
        // sentence goes to the tooltip and to screen readers, so the user learns why.
        tabs.setVisualsReason(reason);
        StageTabButton *visuals = tabs.button(StageTab::visuals);
        QCOMPARE(visuals->toolTip(), reason);
        QCOMPARE(visuals->accessibleDescription(), reason);
        QCOMPARE(visuals->titleColor(), StageStyle::ghost.resolved(visuals));
        visuals->click();
        QCOMPARE(chosen.size(), 0);
        tabs.button(StageTab::look)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<StageTab>(), StageTab::look);
        // A click only reports the choice. The strip keeps showing the old tab until setTab() is
        // called, so it can't disagree with the editor.
        QCOMPARE(tabs.tab(), StageTab::words); // the editor decides

        // Taking the reason away brings the shortcut tooltip back. No count has been set yet, so
        // none is shown, which is different from showing 0.
        tabs.setVisualsReason(std::nullopt);
        QCOMPARE(visuals->toolTip(), QStringLiteral("Visuals (Ctrl+3)"));
        QVERIFY(!visuals->shownCount());
        tabs.setVisuals(3);
        QCOMPARE(visuals->shownCount(), std::optional<int>(3));
        QCOMPARE(visuals->countColor(), StageStyle::faint.resolved(visuals));
        tabs.setTab(StageTab::visuals);
        // The count is faint on a tab in the background and takes the full text colour along with
        // the title once its tab is chosen.
        QCOMPARE(visuals->countColor(), StageStyle::text.resolved(visuals));
        QCOMPARE(visuals->titleColor(), StageStyle::text.resolved(visuals));
        QCOMPARE(tabs.button(StageTab::words)->titleColor(), StageStyle::quiet.resolved(visuals));
    }

    void coldOpenCard()
    {
        QCOMPARE(StageColdOpen::lengthText(3.96, false),
                 QStringLiteral("4.0 s, then the clip from its start"));
        // 1.25 is exact in binary, so it is a true tie between 1.2 and 1.3, and the expected text
        // has the even digit. A change in the way of rounding would show here first.
        QCOMPARE(StageColdOpen::lengthText(1.25, true), QStringLiteral("1.2 s \u00B7 plays once applied"));
        // A negative length is shown as 0.0 and never with a minus sign.
        QCOMPARE(StageColdOpen::lengthText(-2, false), QStringLiteral("0.0 s, then the clip from its start"));
        StageColdOpen card;
        // The line comes from spoken words and must appear as typed; the tags have to survive as
        // plain characters between the curly quotes.
        card.setLine(QStringLiteral("<b>Right</b> now."));
        card.setLength(3.96);
        // Pending is set after the length, and the text has to be made again from the 3.96 already
        // stored, with the other ending.
        card.setPending(true);
        QCOMPARE(card.shownLine(), QStringLiteral("\u201C<b>Right</b> now.\u201D"));
        QCOMPARE(card.shownLength(), QStringLiteral("4.0 s \u00B7 plays once applied"));
        QSignalSpy plays(&card, &StageColdOpen::playRequested);
        QSignalSpy shows(&card, &StageColdOpen::showRequested);
        QSignalSpy removes(&card, &StageColdOpen::removeRequested);
        card.playButton()->click();
        card.showButton()->click();
        card.removeButton()->click();
        QCOMPARE(plays.size(), 1);
        QCOMPARE(shows.size(), 1);
        QCOMPARE(removes.size(), 1);
        // The card doesn't follow the player itself; it is told when the cold open plays and
        // passes that on to its button.
        card.setPlaying(true);
        QVERIFY(card.playButton()->playing());
    }
};

TAVO_TEST_MAIN(StageViewsTest)
#include "test_stage_views.moc"
