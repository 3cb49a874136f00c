// The pieces around the library: the needs-you inbox and the running-job card, the episode brief card with
// its research, angle tag and clip reason, the cut playground's rules, the clamped label and the stage's
// small controls.
#include "../support/CommaLocale.h"
#include "LibraryFixture.h"

#include "Views/BrandButtonStyle.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/Group2.h"
#include "Views/Library/EpisodeBriefCard.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Playground/CutPlaygroundModel.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Shell/NeedsYou.h"
#include "Views/Stage/StageAutoEdits.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageStyle.h"
#include "Views/Stage/StageTabStrip.h"
#include "Week.h"

#include "../support/TestMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace tavo;

namespace {

// The error code and stage are fixed; the message is the caller's. Without one, j.error stays
// unset, which is how the tests reach the inbox's "Something went wrong." text. The id follows the
// video: "v1" gives "j-v1". runningRow() starts from this job too and overwrites its status.
Job failedJob(const QString &videoId, std::optional<QString> error)
{
    Job j;
    j.id = QStringLiteral("j-") + videoId;
    j.videoId = videoId;
    j.status = QStringLiteral("failed");
    j.stage = QStringLiteral("download");
    if (error)
        j.error = EngineErrorBody{QStringLiteral("download_failed"), *error};
    return j;
}

// The id carries the number of posts, so plan(2) is "p2" and its inbox row is found under
// "plan:p2". Two plans with the same number of posts would share an id.
PostingPlan plan(int posts, const QString &note = {})
{
    PostingPlan p;
    p.id = QStringLiteral("p%1").arg(posts);
    p.workspaceId = QStringLiteral("w1");
    p.weekStart = QStringLiteral("2026-12-07");
    p.status = QStringLiteral("proposed");
    // The parentheses choose QList's sized constructor, which makes that many default items. The
    // inbox tests look at the count alone, and plan(0) gives the empty plan whose "Approve" is
    // disabled.
    p.items = QList<PlanItem>(posts);
    p.note = note;
    return p;
}

// These values are the starting point the playground tests move away from, so a test's own value
// has to differ from the one here to be a change: changeCount() goes from 5 clips to 8, from 20 to
// 60 seconds to 10 to 30, and from "prefer" to "only". Changing a value here can turn such a case
// into no change at all.
Workspace clientWithDefaults()
{
    Workspace w = roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"));
    w.strategy.maxClips = 5;
    w.strategy.minS = 20;
    w.strategy.maxS = 60;
    w.strategy.focusMode = QStringLiteral("prefer");
    w.brand.layout = QStringLiteral("fill");
    w.brand.hook.seconds = 3;
    return w;
}

// Lets the sheet's layouts, which settle one level per pass, come to rest.
void settleSheet(QWidget *sheet)
{
    // A layout that settles can post a new request for the level above it, so one pass is not
    // enough for nested layouts. Each pass delivers the waiting layout requests first and then
    // lets the events that follow from them run.
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    sheet->update();
}

// Whether nothing is drawn along `widget`'s trailing edge: a line of text that runs past its end is cut
// there.
bool endsClear(QWidget *widget)
{
    // grab() renders the widget itself, whatever covers it on screen. The image is measured in its
    // own pixels, so the loop below also reaches the last column on a scaled display.
    const QImage shot = widget->grab().toImage();
    // The bottom left pixel stands for the background, so this works for widgets with a flat
    // ground and nothing drawn in that corner. One differing pixel in the last column, even a soft
    // edge of a letter, makes the answer false.
    const QColor ground = shot.pixelColor(0, shot.height() - 1);
    for (int y = 0; y < shot.height(); ++y) {
        if (shot.pixelColor(shot.width() - 1, y) != ground)
            return false;
    }
    return true;
}

// Whether `widget` lies whole inside the window and, inside a scroll area, across its visible width (a
// column scrolls up and down, never sideways).
bool inViewAcross(const QWidget *widget, const QWidget *window)
{
    // mapTo() requires `window` to be an ancestor of `widget`; the loop below relies on the same
    // chain of parents.
    const QRect inWindow(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        // Qt gives the viewport of its scroll areas this object name. The walk goes outward from
        // the widget, so the innermost scroll area decides.
        if (up->objectName() == u"qt_scrollarea_viewport") {
            const QRect inViewport(widget->mapTo(up, QPoint()), widget->size());
            // QRect::right() is left + width - 1, so "less than the width" is the exact bound: a
            // widget 100 wide at 0 in a viewport 100 wide has its right at 99 and passes. An empty
            // widget would fit anywhere, hence the check on its own width.
            return inViewport.left() >= 0 && inViewport.right() < up->width() && widget->width() > 0;
        }
    }
    // Reached when no scroll area lies between the two, and then the height counts as well.
    return window->rect().contains(inWindow) && widget->width() > 0;
}

// As above, and within the scroll area's visible height too: on screen as the sheet opens.
bool inView(const QWidget *widget, const QWidget *window)
{
    // This settles the sideways part, and for a widget outside a scroll area the whole question,
    // so the loop below has only the height inside a viewport left to decide.
    if (!inViewAcross(widget, window))
        return false;
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (up->objectName() == u"qt_scrollarea_viewport")
            return up->rect().contains(QRect(widget->mapTo(up, QPoint()), widget->size()));
    }
    return true;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of one that
// has data. A widget made as a local in a test is destroyed before cleanup() lets go of the store
// it was given. The _data functions run outside that pair, when there is no store, so they may
// build plain values only.
class PiecesTest : public QObject {
    Q_OBJECT

    librarytest::ShellStore m_shell;
    // Valid between init() and cleanup() only, since it dereferences the pointer that reset()
    // empties.
    AppModel &store() { return m_shell.store(); }

private Q_SLOTS:
    void init() { m_shell.renew(); }
    // renew() builds the new store before it drops an old one, so letting go here is what keeps
    // two stores from being alive at the same time.
    void cleanup() { m_shell.reset(); }

    // ---- the inbox

    void inboxRows_data()
    {
        // QFETCH needs the exact type given to addColumn, so a changed column type has to be
        // changed in inboxRows() too.
        QTest::addColumn<InboxItem>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("buttons");
        // Whether the last button can be pressed. The plan without posts is the one row where it
        // cannot.
        QTest::addColumn<bool>("lastEnabled");
        QTest::newRow("failed with error")
            << InboxItem::failed(QStringLiteral("v1"),
                                 failedJob(QStringLiteral("v1"), QStringLiteral("No way in.")))
            << QStringLiteral("Couldn't cut Episode one") << QStringLiteral("No way in.")
            << QStringList{"Open", "Try Again"} << true;
        QTest::newRow("failed without error")
            << InboxItem::failed(QStringLiteral("v1"), failedJob(QStringLiteral("v1"), std::nullopt))
            << QStringLiteral("Couldn't cut Episode one") << QStringLiteral("Something went wrong.")
            << QStringList{"Open", "Try Again"} << true;
        // The number in the title is the number of clip ids in the item: one gives "1 clip", three
        // give "3 clips". The video's title moves to the detail line here.
        QTest::newRow("changes on one clip")
            << InboxItem::changes(QStringLiteral("v1"), {QStringLiteral("c1")})
            << QStringLiteral("The client asked for changes on 1 clip") << QStringLiteral("Episode one")
            << QStringList{"Open"} << true;
        QTest::newRow("changes on three clips")
            << InboxItem::changes(QStringLiteral("v1"), {"c1", "c2", "c4"})
            << QStringLiteral("The client asked for changes on 3 clips") << QStringLiteral("Episode one")
            << QStringList{"Open"} << true;
        // Zero takes the plural, "0 posts". The expected text gets its week from Week::label(), so
        // these rows check the sentence around the week and not how a week is written.
        QTest::newRow("plan of none")
            << InboxItem::proposedPlan(plan(0))
            << QStringLiteral("Week of ") + Week::label(QStringLiteral("2026-12-07")) +
                   QStringLiteral(": 0 posts to approve")
            << QStringLiteral("Nothing goes out until you approve it.") << QStringList{"See Week", "Approve"}
            << false;
        // A note on the plan takes the place of the standing sentence about approval that the
        // plans without a note show.
        QTest::newRow("plan of one") << InboxItem::proposedPlan(plan(1, QStringLiteral("Light week.")))
                                     << QStringLiteral("Week of ") +
                                            Week::label(QStringLiteral("2026-12-07")) +
                                            QStringLiteral(": 1 post to approve")
                                     << QStringLiteral("Light week.") << QStringList{"See Week", "Approve"}
                                     << true;
        QTest::newRow("plan of four")
            << InboxItem::proposedPlan(plan(4))
            << QStringLiteral("Week of ") + Week::label(QStringLiteral("2026-12-07")) +
                   QStringLiteral(": 4 posts to approve")
            << QStringLiteral("Nothing goes out until you approve it.") << QStringList{"See Week", "Approve"}
            << true;
        Channel channel;
        channel.id = QStringLiteral("ch1");
        channel.title = QStringLiteral("Acme Shorts");
        channel.platform = QStringLiteral("youtube");
        QTest::newRow("reconnect") << InboxItem::reconnect(channel)
                                   << QStringLiteral("Acme Shorts needs signing in again")
                                   << QStringLiteral("Posts on it wait until it's connected.")
                                   << QStringList{"Sign In"} << true;
        // As with the clips, the title counts the ids in the item: one id reads "request", three
        // read "requests".
        QTest::newRow("one request put off")
            << InboxItem::putOff({QStringLiteral("r1")}) << QStringLiteral("1 picture request put off")
            << QStringLiteral("Clips wait for a picture, a link or a note.") << QStringList{"Show"} << true;
        QTest::newRow("three requests put off")
            << InboxItem::putOff({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")})
            << QStringLiteral("3 picture requests put off")
            << QStringLiteral("Clips wait for a picture, a link or a note.") << QStringList{"Show"} << true;
    }
    void inboxRows()
    {
        QFETCH(InboxItem, item);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QStringList, buttons);
        QFETCH(bool, lastEnabled);
        // No value means the item gets no row, so it is checked before anything is read from it.
        const std::optional<NeedsYou::Content> content = NeedsYou::content(store(), item);
        QVERIFY(content);
        QCOMPARE(content->title, title);
        QCOMPARE(content->detail, detail);
        QStringList texts;
        for (const NeedsYou::Button &b : content->buttons)
            texts << b.text;
        QCOMPARE(texts, buttons);
        // last() must not be called on an empty list. The comparison above has already ended the
        // test if the buttons differ, and no data row expects an empty list.
        QCOMPARE(content->buttons.last().enabled, lastEnabled);
    }

    // Rows for items whose video is gone are left out, but the heading still counts them; review items never
    // show. With nothing waiting the inbox takes no room.
    void inboxCountsEveryItem()
    {
        // Built while nothing waits, so the test also covers the inbox appearing by itself when a
        // later snapshot brings items.
        NeedsYou inbox(store());
        QVERIFY(inbox.isHidden());
        Snapshot s = roottest::twoClients(2);
        // Three kinds of item from one snapshot: a failed cut of v1, changes asked for on a clip,
        // and the proposed plan "p2". They make the 3 in the heading and the three rows, with the
        // failed cut first.
        s.videos[0].latestJob = failedJob(QStringLiteral("v1"), std::nullopt);
        s.clips[0].clientReview = QStringLiteral("changes");
        s.plans = QList<PostingPlan>{plan(2)};
        store().apply(s);
        QVERIFY(!inbox.isHidden());
        QCOMPARE(store().needsYouItems().size(), 3);
        QCOMPARE(inbox.group()->heading()->shownTrailing(), std::optional<QString>("3"));
        QCOMPARE(inbox.rows().size(), 3);
        QCOMPARE(inbox.rows().first()->titleLabel()->text(), QStringLiteral("Couldn't cut Episode one"));
        // A video the store does not hold gives no content, because there is no title to show.
        // This is asked of content() directly, as the snapshot above has no such item.
        QVERIFY(
            !NeedsYou::content(store(), InboxItem::failed(QStringLiteral("gone"), failedJob("gone", {}))));
        // The video exists this time, so it is the kind of the item that leaves it without a row.
        QVERIFY(!NeedsYou::content(store(), InboxItem::review(QStringLiteral("v1"), {QStringLiteral("c1")})));

        // "Approve" and "Try Again" run store operations (no engine here: the store's banner says so), "Open"
        // goes to the video, "See Week" to the calendar.
        NeedsYouRow *failed = inbox.row(QStringLiteral("failed:v1"));
        // Buttons are picked by position, in the order inboxRows() checks: "Open" is first and
        // "Try Again" last on a failed cut, "See Week" is first on a plan.
        failed->buttons().first()->click();
        QCOMPARE(store().selection(), std::optional(SidebarItem::video(QStringLiteral("v1"))));
        failed->buttons().last()->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
        inbox.row(QStringLiteral("plan:p2"))->buttons().first()->click();
        QCOMPARE(store().place(), Place::Calendar);

        // An answered item's row goes with the snapshot that no longer has it; the others stay as they are.
        NeedsYouRow *planRow = inbox.row(QStringLiteral("plan:p2"));
        // The revision goes up from 2 to 3 with the changed content. The job stays and only its
        // status changes, which is enough to end the item. `failed` must not be used after this
        // snapshot, because its row goes.
        s.rev = 3;
        s.videos[0].latestJob->status = QStringLiteral("succeeded");
        store().apply(s);
        QCOMPARE(inbox.rows().size(), 2);
        // Comparing pointers shows that the row is the same widget and was not built again with
        // the same text.
        QCOMPARE(inbox.row(QStringLiteral("plan:p2")), planRow);
    }

    // "Later" lasts across starts; the requests put off are found again here: "Show" hands them back to the
    // picture sheet, and the row goes once none is put off. A request answered meanwhile is not counted.
    void putOffRequestsAreFoundAgain()
    {
        Snapshot s = roottest::twoClients(2);
        const ResourceRequest open = roottest::logoRequest();
        ResourceRequest second = open;
        // The three requests are copies that differ in id, and the last one in status too, so
        // whatever the inbox and nextRequest() do differently with them comes from those two
        // fields and from later().
        second.id = QStringLiteral("r2");
        ResourceRequest answered = open;
        answered.id = QStringLiteral("r3");
        answered.status = QStringLiteral("answered");
        s.requests = QList<ResourceRequest>{open, second, answered};
        store().apply(s);
        NeedsYou inbox(store());
        // Requests that are merely open do not bring up the inbox; putting one off does.
        QVERIFY(inbox.isHidden());
        store().later(open);
        // The answered request is put off as well and still must not be counted: the title below
        // says 1 although later() was called twice.
        store().later(answered);
        QVERIFY(!inbox.isHidden());
        NeedsYouRow *row = inbox.row(QStringLiteral("put-off"));
        QVERIFY(row);
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("1 picture request put off"));
        // r1 is put off, so the next one offered is r2. Once r2 is put off too there is none, as
        // r3 is already answered.
        QCOMPARE(store().nextRequest()->id, QStringLiteral("r2"));
        store().later(second);
        QCOMPARE(store().nextRequest(), std::nullopt);
        // The row is looked up again because nothing here promises that a changed count keeps the
        // same widget, unlike the plan row in inboxCountsEveryItem().
        QCOMPARE(inbox.row(QStringLiteral("put-off"))->titleLabel()->text(),
                 QStringLiteral("2 picture requests put off"));

        inbox.row(QStringLiteral("put-off"))->buttons().first()->click();
        // "Show" empties the whole list of requests put off and not just the first entry, so r1 is
        // again the next to be asked.
        QVERIFY(store().laterRequests().isEmpty());
        QCOMPARE(store().nextRequest()->id, QStringLiteral("r1"));
        QVERIFY(!inbox.row(QStringLiteral("put-off")));
        QVERIFY(inbox.isHidden());
    }

    void runningRow()
    {
        // The stage stays "download" from the helper, yet the line below expects "Queued": without
        // a message the stage is not what is shown, and a running status does not change that.
        Job job = failedJob(QStringLiteral("v1"), std::nullopt);
        job.status = QStringLiteral("running");
        job.progress = 45;
        QCOMPARE(RunningRow::statusLine(job), QStringLiteral("Queued · 45%"));
        job.message = QStringLiteral("Rendering clip 2");
        QCOMPARE(RunningRow::statusLine(job), QStringLiteral("Rendering clip 2 · 45%"));
        QCOMPARE(RunningRow::title(store(), job), QStringLiteral("Episode one"));
        // A job can outlast its video in the store. The row then falls back to the word "Video"
        // and its stop button still reaches the store.
        job.videoId = QStringLiteral("gone");
        QCOMPARE(RunningRow::title(store(), job), QStringLiteral("Video"));
        RunningRow row(store(), job);
        QCOMPARE(row.titleLabel()->text(), QStringLiteral("Video"));
        row.stopButton()->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
    }

    // ---- the brief card

    void researchCount_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << QStringLiteral("999");
        QTest::newRow("1000") << qint64(1000) << QStringLiteral("1K");
        // Thousands are cut and not rounded: 1999 stays "1K", and 999999 reads "999K" and not
        // "1000K". From a million on there is one decimal, so 12345678 becomes "12.3M".
        QTest::newRow("1999") << qint64(1999) << QStringLiteral("1K");
        QTest::newRow("999999") << qint64(999999) << QStringLiteral("999K");
        QTest::newRow("1000000") << qint64(1000000) << QStringLiteral("1.0M");
        QTest::newRow("12345678") << qint64(12345678) << QStringLiteral("12.3M");
        // A negative number falls under none of the shortened forms and is written as it is.
        QTest::newRow("-5") << qint64(-5) << QStringLiteral("-5");
    }
    void researchCount()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(ResearchSummary::count(n), text);
    }

    // Counts and seconds written with one decimal read with a full stop whatever the process's numeric
    // locale, which printf-style formatting would follow.
    void oneDecimalTextsIgnoreTheNumericLocale()
    {
        // A named object, because a temporary would be destroyed at the end of this line, before
        // the comparisons it is meant to cover.
        const testsupport::CommaLocale comma;
        // The test is skipped, with the reason, where the comma locale could not be made active;
        // passing there would show nothing.
        if (!comma.active())
            QSKIP(qPrintable(comma.why()));
        QCOMPARE(ResearchSummary::count(12'345'678), QStringLiteral("12.3M"));
        // 1.25 is exact in binary and so lies right between 1.2 and 1.3. The expected text takes
        // the even digit, 1.2, where rounding halves up would give 1.3.
        QCOMPARE(StageColdOpen::lengthText(1.25, true), QStringLiteral("1.2 s \u00B7 plays once applied"));
        // The decimal is kept when it is zero: 2.96 rounds to "3.0" and not "3".
        QCOMPARE(oneDecimal(2.96), QStringLiteral("3.0"));
    }

    void researchSummary()
    {
        // Absent and empty parts are both left out, and no separator remains where they were.
        QCOMPARE(ResearchSummary::line({QStringLiteral("Ann"), std::nullopt, QString()}),
                 QStringLiteral("Ann"));
        VideoResearch research;
        ResearchShow show;
        show.name = QStringLiteral("The Show");
        show.host = QStringLiteral("Bo");
        research.show = show;
        ResearchPerformance performance;
        // The second and third figures are the ones that reach the text: 12500 is cut to "12K" and
        // 2300000 becomes "2.3M". The 40 appears in none of the lines.
        performance.shorts = ResearchTab{40, 12500, 2300000};
        performance.performs = QList<QString>{QStringLiteral("Cold opens")};
        research.performance = performance;
        const ResearchSummary summary(research);
        QCOMPARE(summary.texts(),
                 (QStringList{QStringLiteral("The Show · hosted by Bo"),
                              QStringLiteral("Their Shorts: median 12K views, the top tenth from 2.3M"),
                              QStringLiteral("Cold opens")}));

        // Research with only figures shows no button; a show named "" still does, with no show line.
        VideoResearch figures;
        // The performance copied here still holds "Cold opens" from above, so it is performance as
        // a whole that does not bring the button, even with a line of words in it.
        figures.performance = performance;
        QVERIFY(!EpisodeBriefCard::hasResearch(figures));
        VideoResearch unnamed;
        unnamed.show = ResearchShow{};
        unnamed.show->name = QString();
        QVERIFY(EpisodeBriefCard::hasResearch(unnamed));
        // The button and the lines follow different rules: hasResearch() accepts the empty name,
        // while the text leaves empty parts out. A summary can therefore be reached and have
        // nothing to say.
        QVERIFY(ResearchSummary(unnamed).texts().isEmpty());
    }

    void briefCard()
    {
        EpisodeBrief brief;
        brief.guest = QStringLiteral("Dr <b>Ann</b>");
        BriefTheme theme{QStringLiteral("Sleep"), QStringLiteral("<i>not</i> markup")};
        brief.themes = QList<BriefTheme>{theme};
        QList<TrailerLine> lines;
        // Three lines starting at 0, 65 and 130 seconds, each 4 seconds long. Only the first
        // carries the extra text, so both forms of a line are built.
        for (int i = 0; i < 3; ++i)
            lines << TrailerLine{QStringLiteral("Line %1").arg(i), double(i * 65), double(i * 65 + 4),
                                 i == 0 ? std::optional<QString>("big claim") : std::nullopt, std::nullopt};
        brief.trailer = lines;
        EpisodeBriefCard card(brief, std::nullopt);
        QVERIFY(!card.researchButton());
        // The button tells the number of lines while the list is closed and offers to hide them
        // once it is open.
        QCOMPARE(card.trailerButton()->text(), QStringLiteral("Trailer lines (3)"));
        QVERIFY(card.trailerList()->isHidden());
        // Engine text stays text: in a label and in a tooltip.
        QVERIFY(card.shownTexts().contains(QStringLiteral("Dr <b>Ann</b>")));
        const QList<QLabel *> labels = card.findChildren<QLabel *>();
        const auto sleep = std::find_if(labels.begin(), labels.end(),
                                        [](QLabel *l) { return l->text() == QStringLiteral("Sleep"); });
        // Checked before the iterator is dereferenced below; without a "Sleep" label it would
        // point past the end.
        QVERIFY(sleep != labels.end());
        // Qt shows a tooltip as rich text when it looks like markup, so the theme's text has to
        // arrive escaped there. The guest's name above is expected unescaped in the label.
        QVERIFY((*sleep)->toolTip().contains(QStringLiteral("&lt;i&gt;not&lt;/i&gt;")));

        card.trailerButton()->click();
        QCOMPARE(card.trailerButton()->text(), QStringLiteral("Hide trailer lines"));
        card.copyButtons().at(1)->click();
        // The button at index 1 copies the text of its own line alone, without its times.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Line 1"));
        auto copiedMarks = [&] {
            QList<bool> marks;
            for (QAbstractButton *b : card.copyButtons())
                marks << b->property("copied").toBool();
            return marks;
        };
        QCOMPARE(copiedMarks(), (QList<bool>{false, true, false}));
        card.copyButtons().at(2)->click();
        QCOMPARE(copiedMarks(), (QList<bool>{false, false, true}));

        // Without a brief and without research the card still shows its heading, and nothing else.
        const EpisodeBriefCard empty(std::nullopt, std::nullopt);
        QCOMPARE(empty.shownTexts(), QStringList{QStringLiteral("THE BRIEF")});
    }

    void clipWhy_data()
    {
        QTest::addColumn<std::optional<QString>>("angle");
        QTest::addColumn<std::optional<QString>>("why");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<bool>("tag");
        QTest::addColumn<QString>("line");
        // A reason made of spaces counts as no reason, so with no angle either there is nothing to
        // show.
        QTest::newRow("blank why, no angle")
            << std::optional<QString>() << std::optional<QString>("   ") << false << false << QString();
        // The tag capitalises each word and lowers the rest: "HOT take" is expected as "Hot Take"
        // in clipWhy().
        QTest::newRow("angle alone") << std::optional<QString>("HOT take") << std::optional<QString>() << true
                                     << true << QString();
        // An angle that is present but empty gives no tag. The reason loses the line break and
        // spaces around it before "Why: " is put in front.
        QTest::newRow("why trimmed") << std::optional<QString>("") << std::optional<QString>("\n It lands. ")
                                     << true << false << QStringLiteral("Why: It lands.");
    }
    void clipWhy()
    {
        QFETCH(std::optional<QString>, angle);
        QFETCH(std::optional<QString>, why);
        QFETCH(bool, shows);
        QFETCH(bool, tag);
        QFETCH(QString, line);
        ClipReasoning reasoning;
        reasoning.angle = angle;
        reasoning.why = why;
        QCOMPARE(ClipWhy::shows(reasoning), shows);
        const ClipWhy view(reasoning);
        QCOMPARE(view.tag() != nullptr, tag);
        // tag() is null in the rows that expect no tag, so the text is read only where one is
        // expected.
        if (tag)
            QCOMPARE(view.tag()->text(), QStringLiteral("Hot Take"));
        // A missing label and an empty one compare alike here; rows without a reason do not say
        // which of the two they get.
        QCOMPARE(view.whyLabel() ? view.whyLabel()->text() : QString(), line);
    }

    // ---- the cut playground's rules

    void changeCount_data()
    {
        // The group is the case number in changeCount()'s switch, so the two have to be changed
        // together. A number without a case would leave the copies unchanged and count 0.
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("count");
        QTest::newRow("clip count") << 0 << 1;
        QTest::newRow("both lengths count once") << 1 << 1;
        QTest::newRow("topics") << 2 << 1;
        QTest::newRow("protect text unset to set") << 3 << 1;
        // Pace is not counted although Playground::patch() does send a changed pace, as
        // submittedPatch() checks. The footer's number can thus be 0 while the cut still differs
        // from the client's defaults.
        QTest::newRow("pace counts nothing") << 4 << 0;
        QTest::newRow("brief counts nothing") << 5 << 0;
        QTest::newRow("captions and headline") << 6 << 2;
    }
    void changeCount()
    {
        QFETCH(int, group);
        QFETCH(int, count);
        const Workspace client = clientWithDefaults();
        // Both copies start out equal to the client's own values, so what is counted can only come
        // from the fields the case touches.
        Strategy s = client.strategy;
        BrandKit b = client.brand;
        switch (group) {
        case 0:
            s.maxClips = 8;
            break;
        case 1:
            s.minS = 10;
            s.maxS = 30;
            break;
        case 2:
            s.focusMode = QStringLiteral("only");
            break;
        case 3:
            b.protectText = false;
            break;
        case 4:
            b.pace = QStringLiteral("fast");
            break;
        case 5:
            s.brief = QStringLiteral("other");
            break;
        case 6:
            // Flipping the two switches instead of setting them makes a change whatever their
            // defaults are. Captions and headline count separately, which gives the 2.
            b.captions.uppercase = !b.captions.uppercase;
            b.hook.enabled = !b.hook.enabled;
            break;
        }
        QCOMPARE(Playground::changeCount(s, b, client), count);
        // With no client, or no copy of the strategy, there is nothing to compare. The result is 0
        // for every group, including those that count changes otherwise.
        QCOMPARE(Playground::changeCount(s, b, std::nullopt), 0);
        QCOMPARE(Playground::changeCount(std::nullopt, b, client), 0);
    }

    void readyAndAdd()
    {
        // Cutting again needs no other source, and neither does a chosen file. A link counts only
        // if something is left of it without the spaces and line breaks around it.
        QVERIFY(Playground::ready(true, std::nullopt, QString()));
        QVERIFY(Playground::ready(false, QStringLiteral("/a.mp4"), QString()));
        QVERIFY(!Playground::ready(false, std::nullopt, QStringLiteral(" \n\t")));
        QVERIFY(Playground::ready(false, std::nullopt, QStringLiteral(" x ")));

        QString prompt = Playground::add(QString(), QStringLiteral("Funniest moments only"));
        // The second sentence joins the result of the first call. The prompt ends with one full
        // stop after each addition, and a stop already there is not doubled.
        prompt = Playground::add(prompt, QStringLiteral("Under 30 seconds each"));
        QCOMPARE(prompt, QStringLiteral("Funniest moments only. Under 30 seconds each."));
        // What was typed is trimmed and closed with a full stop before the new sentence follows,
        // so "  keep it calm \n" becomes "keep it calm. " plus the addition.
        QCOMPARE(Playground::add(QStringLiteral("  keep it calm \n"), QStringLiteral("Lessons for founders")),
                 QStringLiteral("keep it calm. Lessons for founders."));
    }

    void submittedPatch()
    {
        const Workspace client = clientWithDefaults();
        // Unchanged copies: the brief alone, empty or not.
        JobOptionsPatch brief;
        // Assigning an empty string makes the brief present and empty, which is not the same as
        // leaving it out. The comparison below therefore checks that an empty brief is sent.
        brief.brief = QString();
        QCOMPARE(Playground::patch(QStringLiteral("  \n"), client.strategy, client.brand, client), brief);
        // A pace change sends the whole brand kit and leaves the strategy out.
        BrandKit paced = client.brand;
        paced.pace = QStringLiteral("fast");
        const JobOptionsPatch withPace =
            Playground::patch(QStringLiteral(" jokes "), client.strategy, paced, client);
        // The brand goes as the whole kit, with the client's other values in it, not as the one
        // field that changed. The strategy is compared on its own and stays out when it is
        // untouched.
        QCOMPARE(withPace.brand, std::optional(paced));
        QVERIFY(!withPace.strategy);
        QCOMPARE(withPace.brief, std::optional<QString>("jokes"));
        // No client: no copies, so neither.
        const JobOptionsPatch none = Playground::patch(QString(), std::nullopt, std::nullopt, std::nullopt);
        // Absent copies must not be sent as empty ones, which would read as a wish to change the
        // settings.
        QVERIFY(!none.strategy && !none.brand);
        // A file wins over a link; a video cut again over both.
        QCOMPARE(Playground::start(false, QStringLiteral("/a.mp4")), Playground::Start::AddFile);
        QCOMPARE(Playground::start(false, std::nullopt), Playground::Start::AddLink);
        QCOMPARE(Playground::start(true, QStringLiteral("/a.mp4")), Playground::Start::Recut);
    }

    // Cutting again starts from the last cut: its brief, its clip count and lengths over the client's
    // strategy, and its brand kit when one was recorded.
    void loadWhenCuttingAgain()
    {
        const Workspace client = clientWithDefaults();
        Video video =
            roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"));
        // The last job is a failed one on purpose or not, but its options are still taken: what is
        // read is the record of the cut, not how it ended.
        Job last = failedJob(QStringLiteral("v1"), std::nullopt);
        JobOptions options;
        options.brief = QStringLiteral("only the jokes");
        // The client has 5 clips of 20 to 60 seconds and this cut had 3 of 15 to 40, so each
        // number below shows where it came from. The angle is set to show that the rest of the old
        // strategy is not taken over.
        Strategy earlier;
        earlier.maxClips = 3;
        earlier.minS = 15;
        earlier.maxS = 40;
        earlier.angle = QStringLiteral("not taken");
        options.strategy = earlier;
        BrandKit kit;
        // The client's layout is "fill", so "fit" in the result can only come from the recorded
        // kit, which replaces the client's as a whole.
        kit.layout = QStringLiteral("fit");
        options.brand = kit;
        last.options = options;
        video.latestJob = last;
        PlaygroundRequest request;
        request.videoId = video.id;
        const Playground::Loaded loaded = Playground::load(request, video, client);
        QCOMPARE(loaded.prompt, QStringLiteral("only the jokes"));
        QCOMPARE(loaded.strategy->maxClips, 3);
        QCOMPARE(loaded.strategy->minS, 15);
        QCOMPARE(loaded.strategy->maxS, 40);
        QCOMPARE(loaded.strategy->angle, client.strategy.angle);
        QCOMPARE(loaded.brand, std::optional(kit));
        QVERIFY(loaded.promptFocused);

        // A request without a video starts from the client's own values. With no client either,
        // there is no strategy copy at all, the case in which changeCount() gives 0.
        const Playground::Loaded fresh = Playground::load(PlaygroundRequest{}, std::nullopt, client);
        QVERIFY(!fresh.promptFocused);
        QCOMPARE(fresh.strategy, std::optional(client.strategy));
        QCOMPARE(Playground::load(PlaygroundRequest{}, std::nullopt, std::nullopt).strategy, std::nullopt);
    }

    void clientNames()
    {
        QCOMPARE(Playground::footer(0, std::nullopt), QStringLiteral("Using the client's defaults"));
        QCOMPARE(Playground::footer(1, clientWithDefaults()),
                 QStringLiteral("1 setting changed for this video"));
        QCOMPARE(Playground::footer(2, clientWithDefaults()),
                 QStringLiteral("2 settings changed for this video"));
        QCOMPARE(
            Playground::subtitle(false, std::nullopt),
            QStringLiteral("Adding to this client. These settings apply to this video only; this client's "
                           "defaults stay as they are."));
        // A name shortened for room ends the sentence with its "…" alone.
        Workspace shortened = clientWithDefaults();
        // The name already ends in "…", so no full stop is added after it: "und… These settings"
        // and not "und…. These settings". The possessive later in the sentence keeps its "'s".
        shortened.name = QStringLiteral("Kanzlei Müller Rechtsanwälte und\u2026");
        QCOMPARE(Playground::subtitle(false, shortened),
                 QStringLiteral(
                     "Adding to Kanzlei Müller Rechtsanwälte und\u2026 These settings apply to this "
                     "video only; Kanzlei Müller Rechtsanwälte und\u2026's defaults stay as they are."));
    }

    // The sheet: nothing to cut until there is a source; Return in the link field does nothing; the footer
    // and the reset button follow the copies; a chip joins the prompt; reset keeps the prompt; a file takes
    // the link's place until cleared; without an engine a submit keeps the sheet open and says why.
    void playgroundSheet()
    {
        CutPlayground sheet(store(), PlaygroundRequest{});
        QVERIFY(roottest::showActive(&sheet));
        QVERIFY(sheet.isLoaded());
        QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("CUT A VIDEO"));
        QVERIFY(!sheet.promptEditor()->hasFocus());
        QVERIFY(!sheet.submitButton()->isEnabled());
        // Ctrl+Return is the sheet's submit key. With no source yet it must do nothing.
        QTest::keyClick(&sheet, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(sheet.isVisible());
        // Without a source the keyboard is in the link field: a path typed at once lands there.
        QVERIFY(sheet.linkField()->hasFocus());
        // The keys go to whatever widget has the focus and not to the link field by name, so the
        // text arriving there proves where the focus is.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/videos/talk.mp4"));
        QCOMPARE(sheet.linkField()->text(), QStringLiteral("/videos/talk.mp4"));
        sheet.linkField()->setText(QStringLiteral("https://youtu.be/x"));
        QVERIFY(sheet.submitButton()->isEnabled());
        QTest::keyClick(sheet.linkField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());

        QCOMPARE(sheet.footerLabel()->text(), QStringLiteral("Using Acme's defaults"));
        QVERIFY(!sheet.resetButton()->isVisibleTo(&sheet));
        QVERIFY(sheet.settingsColumn()->isVisibleTo(&sheet));
        // strategy() holds a value here because the store has a client; without one it would be
        // empty and could not be dereferenced.
        Strategy more = *sheet.strategy();
        // Adding one to the current number makes exactly one change, whatever the client's default
        // is.
        more.maxClips += 1;
        sheet.setStrategy(more);
        QCOMPARE(sheet.footerLabel()->text(), QStringLiteral("1 setting changed for this video"));
        QVERIFY(sheet.resetButton()->isVisibleTo(&sheet));
        sheet.chips().first()->click();
        QCOMPARE(sheet.promptEditor()->toPlainText(), QStringLiteral("Funniest moments only."));
        QVERIFY(sheet.promptEditor()->hasFocus());
        // Reset gives the strategy and brand copies back the client's values. The prompt is not a
        // setting and stays, which the last check here repeats.
        sheet.resetButton()->click();
        QCOMPARE(sheet.changeCount(), 0);
        QVERIFY(!sheet.resetButton()->isVisibleTo(&sheet));
        QCOMPARE(sheet.promptEditor()->toPlainText(), QStringLiteral("Funniest moments only."));

        sheet.setFile(QStringLiteral("/videos/talk.mp4"));
        QVERIFY(sheet.fileRow()->isVisibleTo(&sheet) && !sheet.linkRow()->isVisibleTo(&sheet));
        sheet.clearButton()->click();
        QVERIFY(sheet.linkRow()->isVisibleTo(&sheet));
        // Choosing a file hides the link row but does not clear the link, so clearing the file
        // brings the earlier link back.
        QCOMPARE(sheet.linkField()->text(), QStringLiteral("https://youtu.be/x"));

        // The same key as before, now with a source, so the submit gets as far as the store and
        // fails there for want of an engine.
        QTest::keyClick(&sheet, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
        // The sheet stays with what was typed, and says why under the source.
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.sourceErrorLabel()->text(), QStringLiteral("The engine isn't running yet."));
        QVERIFY(sheet.sourceErrorLabel()->isVisible());
        QCOMPARE(sheet.promptEditor()->toPlainText(), QStringLiteral("Funniest moments only."));
        // With the text kept and the button still enabled, the same cut can be tried again without
        // typing anything anew.
        QVERIFY(sheet.submitButton()->isEnabled());
    }

    // A sentence a little too long for the column goes on to a second line rather than running past its
    // end (a 28-character name in the sheet as a 1366 by 768 screen shows it).
    void theLookLinkWrapsWhereItsColumnEnds()
    {
        Snapshot named = roottest::twoClients(2);
        named.workspaces[0] = clientWithDefaults();
        named.workspaces[0].name = QStringLiteral("Kanzlei M\u00fcller Rechtsanw\u00e4lte");
        store().apply(named);
        CutPlayground sheet(store(), PlaygroundRequest{});
        sheet.resize(900, 680);
        QVERIFY(roottest::showActive(&sheet));
        settleSheet(&sheet);
        // A Qt button does not wrap its text, so the lines come from line breaks put into the text
        // itself. One break means two lines.
        QCOMPARE(sheet.lookLink()->text().count(u'\n'), 1);
        QVERIFY(endsClear(sheet.lookLink()));
    }

    // Cutting a video again: its own title and button, ready whatever the link holds; a video without a
    // latest job closes the sheet and sends nothing. The look link opens the client's page behind the sheet.
    void playgroundCutAgain()
    {
        PlaygroundRequest request;
        request.videoId = QStringLiteral("v1");
        CutPlayground sheet(store(), request);
        QVERIFY(roottest::showActive(&sheet));
        QCOMPARE(sheet.titleLabel()->text(), QStringLiteral("CUT AGAIN"));
        QCOMPARE(sheet.submitButton()->text(), QStringLiteral("Cut Again"));
        // The video's row takes the place of the link row, so the source cannot be swapped for
        // another one here.
        QVERIFY(sheet.videoRow()->isVisibleTo(&sheet) && !sheet.linkRow()->isVisibleTo(&sheet));
        QVERIFY(sheet.submitButton()->isEnabled());
        QVERIFY(sheet.promptEditor()->hasFocus());
        // The spy has to exist before the click, since it counts only the signals sent after it
        // was made.
        QSignalSpy opened(&WindowCommands::center(), &WindowCommands::tavoOpenClient);
        sheet.lookLink()->click();
        QCOMPARE(opened.count(), 1);
        QVERIFY(sheet.isVisible());
        sheet.submitButton()->click();
        QVERIFY(!sheet.isVisible());
        // An operation tried without an engine would have left its message in the banner, so no
        // banner means that nothing was sent.
        QVERIFY(!store().banner());
    }

    // Everything on the sheet stays in view and within reach with a very long client name, which gives way
    // with "…" in the lines that have room for one line only; the look link reads it whole, and a name with
    // "&" keeps it and makes no key of the look link.
    void playgroundWithALongName_data()
    {
        QTest::addColumn<QString>("name");
        // The phrase is 53 characters with its last space, so three of them are 159 and the cut at
        // 120 ends within the third: "Northwind & Pa". The name has many places to break and an
        // "&" in each repetition.
        QTest::newRow("words")
            << QStringLiteral("Northwind & Partners Audio Visual Production Studios ").repeated(3).left(120);
        // A name of 120 wide letters with no place to break, the one case where the look link too
        // has to shorten it.
        QTest::newRow("one word") << QString(120, u'W');
    }
    void playgroundWithALongName()
    {
        QFETCH(QString, name);
        Snapshot named = roottest::twoClients(2);
        named.workspaces[0] = clientWithDefaults();
        named.workspaces[0].name = name;
        store().apply(named);
        CutPlayground sheet(store(), PlaygroundRequest{});
        QVERIFY(roottest::showActive(&sheet));
        QTRY_VERIFY(sheet.findChild<ClipAmountPicker *>());
        settleSheet(&sheet);

        auto *picker = sheet.findChild<ClipAmountPicker *>();
        QList<QAbstractButton *> wanted;
        for (ChoiceTile *tile : picker->countTiles() + picker->lengthTiles())
            wanted << tile;
        // The count guards the loop below, which would pass without checking anything if the
        // picker had no tiles.
        QCOMPARE(wanted.size(), 7);
        wanted << sheet.submitButton() << sheet.cancelButton() << sheet.chooseButton();
        for (QAbstractButton *button : wanted)
            QVERIFY2(inView(button, &sheet), qPrintable(button->objectName() + u' ' + button->text()));
        // Other visible buttons may lie further down and be scrolled to, so they are only checked
        // sideways, while the ones gathered above must be on screen as the sheet opens.
        for (QAbstractButton *button : sheet.findChildren<QAbstractButton *>()) {
            if (button->isVisibleTo(&sheet))
                QVERIFY2(inViewAcross(button, &sheet),
                         qPrintable(button->objectName() + u' ' + button->text()));
        }
        QVERIFY(sheet.lookLink()->isVisibleTo(&sheet));
        // The look link reads whole, on more lines; only a word wider than the whole column gives way.
        const bool oneWord = !name.trimmed().contains(u' ');
        QCOMPARE(sheet.lookLink()->text().contains(u'\u2026'), oneWord);
        if (!oneWord) {
            QString shown = sheet.lookLink()->text();
            // Undoes what the link does to show the name: line breaks go back to spaces, and the
            // doubled "&&", Qt's way of writing a plain "&" on a button, back to one.
            shown.replace(u'\n', u' ').replace(QStringLiteral("&&"), QStringLiteral("&"));
            QVERIFY2(shown.contains(name.simplified()), qPrintable(shown));
        }
        QVERIFY(QKeySequence::mnemonic(sheet.lookLink()->text()).isEmpty());
        QVERIFY(endsClear(sheet.lookLink()));
        QVERIFY(sheet.footerLabel()->text().contains(u'\u2026'));
        const QFontMetrics metrics(sheet.subtitleLabel()->font());
        // Two lines of text at most, with 2 pixels of slack for rounding.
        QVERIFY(sheet.subtitleLabel()->height() <= 2 * metrics.lineSpacing() + 2);

        // The last length card answers a click.
        ChoiceTile *longest = picker->lengthTiles().last();
        // A real click at the middle of the tile, and not click(), goes through the tile's own
        // mouse handling. The longest card stands for at least 60 seconds, which the strategy copy
        // then holds.
        QTest::mouseClick(longest, Qt::LeftButton, {}, longest->rect().center());
        QCOMPARE(sheet.strategy()->minS, 60);
    }

    // The reset button's place is kept while it hides: when it shows, nothing below moves.
    void playgroundResetKeepsItsPlace()
    {
        Snapshot named = roottest::twoClients(2);
        named.workspaces[0] = clientWithDefaults();
        named.workspaces[0].name = QStringLiteral("Northwind Audio Visual Studios");
        store().apply(named);
        CutPlayground sheet(store(), PlaygroundRequest{});
        QVERIFY(roottest::showActive(&sheet));
        settleSheet(&sheet);
        QVERIFY(!sheet.resetButton()->isVisible());
        // Measured after the sheet has settled and with the button hidden, so a difference later
        // can only come from the button showing.
        const QSize subtitle = sheet.subtitleLabel()->size();
        const QPoint link = sheet.linkRow()->mapTo(&sheet, QPoint());
        Strategy more = *sheet.strategy();
        more.maxClips += 1;
        sheet.setStrategy(more);
        // The layouts have to run again before the second measurement, or the old positions would
        // be read and the test would pass whatever the button did.
        settleSheet(&sheet);
        QVERIFY(sheet.resetButton()->isVisible());
        QCOMPARE(sheet.subtitleLabel()->size(), subtitle);
        QCOMPARE(sheet.linkRow()->mapTo(&sheet, QPoint()), link);
    }

    // A chosen file's name fills the room its row has, shortened in the middle, and follows the row's width.
    void playgroundFileNameFitsItsRow()
    {
        CutPlayground sheet(store(), PlaygroundRequest{});
        QVERIFY(roottest::showActive(&sheet));
        const QString name =
            QStringLiteral("interview-with-the-founders-about-pricing-and-hiring-part-two.mp4");
        sheet.setFile(QStringLiteral("/videos/") + name);
        settleSheet(&sheet);
        ElidedLabel *label = sheet.fileNameLabel();
        // Measures the text as it is drawn at the time of the call, so it can be used again after
        // the label is resized.
        const auto shownWidth = [label] { return label->fontMetrics().horizontalAdvance(label->text()); };
        QCOMPARE(label->fullText(), name);
        QVERIFY(label->text().contains(u'\u2026'));
        QVERIFY(label->text().endsWith(QStringLiteral(".mp4")));
        // The upper bound keeps the name inside the label and the lower one keeps it from being
        // shortened more than needed: in a label 400 wide the text has to be between 301 and 400.
        QVERIFY2(shownWidth() > label->width() * 3 / 4 && shownWidth() <= label->width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(shownWidth()).arg(label->width())));
        // Resized directly, without the layout, to show that the label shortens its text again on
        // its own. The name has to fill more than half of the new width as well.
        label->resize(label->width() / 2, label->height());
        QVERIFY(shownWidth() <= label->width() && shownWidth() > label->width() / 2);
        sheet.setFile(QStringLiteral("/videos/talk.mp4"));
        settleSheet(&sheet);
        QCOMPARE(sheet.fileNameLabel()->text(), QStringLiteral("talk.mp4"));
    }

    // The sheet is a window of its own: its brand button takes the accent all the same.
    void playgroundTakesTheAccent()
    {
        // installTheme() changes the palette and font of the whole application, so both are kept
        // here and put back at the end for the tests that follow.
        const QPalette palette = QApplication::palette();
        const QFont font = QApplication::font();
        installTheme();
        {
            CutPlayground sheet(store(), PlaygroundRequest{});
            QVERIFY(roottest::showActive(&sheet));
            sheet.linkField()->setText(QStringLiteral("https://youtu.be/x"));
            QCOMPARE(sheet.submitButton()->palette().color(QPalette::Highlight),
                     Palette::mark.resolved(false));
            const auto look = BrandButtonStyle::instance()->currentLook(sheet.submitButton());
            // rgb() leaves the alpha out, so the colours are compared without their opacity.
            QCOMPARE(look.fill.rgb(), Palette::mark.resolved(false).rgb());
        }
        // The block above has ended by now, so the sheet is gone before the application's look
        // changes back.
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }

    // ---- kit and stage

    void clampedLabel()
    {
        const QFont font = Font::system(13);
        const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
        // Wide enough for three words and 2 pixels more. The slack also covers the fraction lost
        // where the width is turned into an int below, so "one two three" still fits on a line.
        const qreal width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("one two three")) + 2;
        const QStringList lines = ClampedLabel::shownLines(text, font, width, 2);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("one two three"));
        QVERIFY(lines.last().endsWith(u'\u2026'));
        // The number of lines is a maximum: short text gives one line, not two with an empty one.
        QCOMPARE(ClampedLabel::shownLines(QStringLiteral("short"), font, 400, 2), QStringList{"short"});
        ClampedLabel label(text, font, Foreground::Primary, 2);
        // At 10000 the text fits on a single line, and at the narrow width it would need more than
        // two. A height of exactly twice the single line shows that the limit applies to the size
        // too.
        QCOMPARE(label.heightForWidth(int(width)), label.heightForWidth(10000) * 2);
    }

    void stageControls()
    {
        Keycap one(QStringLiteral("O"), false);
        // A single letter gets the smallest cap, a square of 17. Longer text widens it to the
        // text's width plus 8, rounded up, and never below 17.
        QCOMPARE(one.sizeHint(), QSize(17, 17));
        Keycap two(QStringLiteral("Ctrl"), false);
        QCOMPARE(two.sizeHint().width(),
                 qMax(17, qCeil(QFontMetricsF(Font::system(10.5, QFont::Medium, Font::Design::Rounded))
                                    .horizontalAdvance(QStringLiteral("Ctrl")) +
                                8)));

        StageIconButton button(QStringLiteral("trash"), QStringLiteral("Delete"));
        QCOMPARE(button.toolTip(), QStringLiteral("Delete"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Delete"));
        button.setEnabled(false);
        // The event is made by hand so that the test does not depend on where the real pointer is.
        // A disabled button must show no hover background and keep its faint glyph.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
        QCOMPARE(button.backgroundColor(), QColor(Qt::transparent));
        QCOMPARE(button.glyphColor(), StageStyle::ghost.resolved(&button));

        // The stage's palette tokens are the palette's own colours.
        QCOMPARE(StageStyle::fill, Palette::fill);
        QCOMPARE(StageStyle::quiet.resolved(true), QColor::fromRgbF(1, 1, 1, 0.58f));
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its generated code has to be included at the
// end here; no other file would compile it, and linking would fail.
TAVO_TEST_MAIN(PiecesTest)
#include "test_pieces.moc"
