// The video page's header and its two small forms: the texts and the action row as plain rules, then the
// widgets on a store fed by hand (an engine that holds requests where a button must reach it): lines that
// follow the store in place, the full and compact rows, the menu, the more-clips pop-up with its kept count
// and text, and the change-every-clip block from blank to sent to answered.
#include "../views_root/RootFixtures.h"
#include "Records/Json.h"

#include "../support/EventWatch.h"
#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Video/ChangeEveryClip.h"
#include "Views/Video/MoreClipsPopover.h"
#include "Views/Video/VideoHeader.h"

#include "../support/TestMain.h"
#include <QFontMetricsF>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// The data tables below carry jobs in columns of this type, which QTest stores and fetches through
// Qt's meta-type system. The macro has to stand at global scope, ahead of the first addColumn that
// uses the type.
Q_DECLARE_METATYPE(std::optional<tavo::Job>)

using namespace tavo;
using VideoHeaderTexts::Action;
using VideoHeaderTexts::ActionButton;

namespace {

// world() gives the video this folder and menuOpensTheVideosMenu expects it back as a file URL, so
// both must read the same constant.
const QString kFolder = QStringLiteral("/videos/Acme/episode-one");

// Uses the ids "j1" and "v1" that clipOf() and world() use too, so that job, clips and video of
// one snapshot belong together. A test that needs a later job has to change the id itself.
Job jobOf(const QString &status)
{
    Job j;
    j.id = QStringLiteral("j1");
    j.videoId = QStringLiteral("v1");
    j.status = status;
    // Only "succeeded" moves the stage to "done"; failed and canceled jobs stay at "find" like the
    // queued and running ones. The pill text "Find moments · 30%" below rests on this stage.
    j.stage = status == u"succeeded" ? QStringLiteral("done") : QStringLiteral("find");
    // A fixed number that does not follow the clips a test feeds: a snapshot with a single clip
    // still has a job that says 2.
    j.clipsReady = 2;
    return j;
}

// Takes the job by value and returns the changed copy, so one plain job can serve as the base of
// several table rows.
Job withFocus(Job job, const QString &mode, const QStringList &focus)
{
    Strategy strategy;
    strategy.focusMode = mode;
    strategy.focus = focus;
    strategy.maxClips = 3;
    JobOptions options;
    options.strategy = strategy;
    // Replaces the options as a whole; whatever the job had in them before is lost.
    job.options = options;
    return job;
}

Clip clipOf(const QString &id, const QString &status, const QString &review)
{
    Clip c = roottest::clip(id, QStringLiteral("v1"), status, review);
    c.jobId = QStringLiteral("j1");
    // The rank is the number after the id's first character: "c2" gives 2. An id with no number
    // there gives 0, because toLongLong returns 0 when it can't convert.
    c.rank = id.mid(1).toLongLong();
    c.posterPath = QStringLiteral("/posters/") + id + QStringLiteral(".jpg");
    return c;
}

// One client, "Acme", with the video "Episode one" under the given job and its clips.
Snapshot world(std::optional<Job> job, QList<Clip> clips, qint64 rev)
{
    Snapshot s;
    s.rev = rev;
    // The client's id "w1" is the one the video below is made with, which ties the two together.
    s.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"))};
    Video v = roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"));
    v.source = QStringLiteral("file");
    v.folder = kFolder;
    v.channel = QStringLiteral("Acme Talks");
    // 754 seconds are 12 × 60 + 34, which the source line shows as "12:34".
    v.durationS = 754;
    // An empty optional leaves the video without a job, which is a case of its own in the texts
    // and in the header.
    v.latestJob = std::move(job);
    s.videos = {v};
    s.clips = std::move(clips);
    return s;
}

// The row as text: titles in order, "!" after a disabled one, "|" before the trailing buttons.
QString describe(const QList<ActionButton> &row)
{
    QStringList parts;
    bool trailing = false;
    for (const ActionButton &b : row) {
        // The bar goes in at each step from a leading button to a trailing one. A row that mixed
        // the two groups would get a second bar and so fail its comparison.
        if (b.trailing && !trailing)
            parts << QStringLiteral("|");
        trailing = b.trailing;
        // Reads the title and not the text shown on the button, so the full and the compact form
        // of a row describe alike. For a disabled Publish this gives "Publish…!".
        parts << b.title + (b.enabled ? QString() : QStringLiteral("!"));
    }
    return parts.join(u' ');
}

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    // Separators become a dash so that a comparison also checks where the groups of the menu begin
    // and end.
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The cast gives null for a button that is not a QPushButton, and the callers use the result
// unchecked. The "…" button is a QToolButton and is reached through menuButton() instead.
QPushButton *pushButton(VideoActionRow *row, Action action)
{
    return qobject_cast<QPushButton *>(row->button(action));
}

} // namespace

// Each test works on a store of its own, made in init() and dropped in cleanup(). The widgets are
// locals of the test, or children of a local window, so they are gone before the store they refer
// to.
class VideoHeaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppModel> m_store;
    // Not reset between tests: QTest runs all of them on one object, so the revision keeps rising
    // for the whole run.
    qint64 m_rev = 1;

    // Valid only between init() and cleanup(); outside of them the pointer is empty.
    AppModel &store() { return *m_store; }
    void feed(std::optional<Job> job, QList<Clip> clips)
    {
        // The increment comes first, so the first snapshot fed has revision 2 and each later one a
        // higher number. Tests look at the widgets right after this call, without a turn of the
        // event loop, so a change has to reach them before apply() returns.
        store().apply(world(std::move(job), std::move(clips), ++m_rev));
    }

private Q_SLOTS:
    // QTest calls this before every test function, and for a data-driven one before every row, so
    // no state of the store passes from one case to the next.
    void init()
    {
        m_store = opstest::quietStore();
        roottest::enterShell(*m_store);
    }
    void cleanup() { m_store.reset(); }

    // ---- the texts

    void focusLine_data()
    {
        QTest::addColumn<std::optional<Job>>("job");
        QTest::addColumn<QString>("line");
        const Job plain = jobOf(QStringLiteral("succeeded"));
        QTest::newRow("no job") << std::optional<Job>() << "";
        QTest::newRow("no options") << std::optional<Job>(plain) << "";
        // A mode without topics says nothing, so the line stays away instead of reading "Only"
        // with nothing behind it.
        QTest::newRow("no topics") << std::optional<Job>(withFocus(plain, QStringLiteral("only"), {})) << "";
        // Two topics are joined by "or" alone; from three on there are commas, also before the
        // "or", as the next row shows.
        QTest::newRow("only two") << std::optional<Job>(
                                         withFocus(plain, QStringLiteral("only"), {"Pricing", "Hiring"}))
                                  << "Only Pricing or Hiring";
        QTest::newRow("prefer three")
            << std::optional<Job>(withFocus(plain, QStringLiteral("prefer"), {"Pricing", "Hiring", "Sales"}))
            << "Mostly Pricing, Hiring, or Sales";
        // The mode is compared with its case: "ONLY" is not "only", so it gets the "Mostly"
        // wording that every mode other than "only" falls back to.
        QTest::newRow("any other mode")
            << std::optional<Job>(withFocus(plain, QStringLiteral("ONLY"), {"Pricing"})) << "Mostly Pricing";
    }
    void focusLine()
    {
        QFETCH(std::optional<Job>, job);
        QFETCH(QString, line);
        // A missing line and an empty one count as the same here, so the rows that expect ""
        // accept either.
        QCOMPARE(VideoHeaderTexts::focusLine(job).value_or(QString()), line);
    }

    void sourceLine()
    {
        // The age is counted back from this fixed moment and not from the clock, so "added 3 hours
        // ago" holds on whatever day the test runs.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-01T13:00:00Z"), Qt::ISODate);
        Video v = world(std::nullopt, {}, 1).videos.first();
        QCOMPARE(VideoHeaderTexts::sourceLine(v, now),
                 QStringLiteral("Acme Talks · 12:34 source · added 3 hours ago"));
        // 3723 seconds are 3600 + 2 × 60 + 3. With an hour in front the minutes take two digits,
        // hence "1:02:03".
        v.durationS = 3723;
        v.channel = QString(); // an empty channel names nothing
        QCOMPARE(VideoHeaderTexts::sourceLine(v, now), QStringLiteral("1:02:03 source · added 3 hours ago"));
        // Without a duration the whole middle part goes, the word "source" and its separator
        // included.
        v.durationS.reset();
        v.channel.reset();
        QCOMPARE(VideoHeaderTexts::sourceLine(v, now), QStringLiteral("added 3 hours ago"));
        // A creation time that can't be read as a date drops the age part only; the channel still
        // shows, with no separator left hanging behind it.
        v.createdAt = QStringLiteral("yesterday");
        v.channel = QStringLiteral("Acme Talks");
        QCOMPARE(VideoHeaderTexts::sourceLine(v, now), QStringLiteral("Acme Talks"));
    }

    void approvalLine()
    {
        // With the first argument false there is no line at all, whatever the count. The checks
        // below it dereference the result, so they also require that there is one.
        QVERIFY(!VideoHeaderTexts::approvalLine(false, 3));
        QCOMPARE(*VideoHeaderTexts::approvalLine(true, 0),
                 QStringLiteral("Approve clips to publish or send them"));
        QCOMPARE(*VideoHeaderTexts::approvalLine(true, 1), QStringLiteral("1 approved clip"));
        QCOMPARE(*VideoHeaderTexts::approvalLine(true, 2), QStringLiteral("2 approved clips"));
    }

    void actionRow_data()
    {
        QTest::addColumn<std::optional<Job>>("job");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("approved");
        QTest::addColumn<QString>("row");
        // The cell must hold exactly the column's type, std::optional<Job>; QTest does not convert
        // a plain Job put into the row.
        const auto of = [](const char *status) {
            return std::optional<Job>(jobOf(QString::fromLatin1(status)));
        };
        QTest::newRow("no job") << std::optional<Job>() << false << 0 << "More";
        // The pair after the bar depends on the ready clips and not on the job. It is there even
        // without a job, and stays disabled until at least one clip is approved.
        QTest::newRow("no job, ready clips")
            << std::optional<Job>() << true << 0 << "More | Publish…! Send to Client…!";
        QTest::newRow("queued") << of("queued") << false << 0 << "Stop More";
        QTest::newRow("queued, ready clips")
            << of("queued") << true << 0 << "Stop More | Publish…! Send to Client…!";
        // A running job does not hold back publishing: one approved clip enables both trailing
        // buttons while "Stop" is still in the row.
        QTest::newRow("running, one approved")
            << of("running") << true << 1 << "Stop More | Publish… Send to Client…";
        // An ended job always offers "Cut Again…", but "More Clips…" and "Re-render" also need
        // ready clips, as the next row shows.
        QTest::newRow("succeeded, nothing ready") << of("succeeded") << false << 0 << "Cut Again… More";
        QTest::newRow("succeeded, none approved")
            << of("succeeded") << true << 0
            << "Cut Again… More Clips… Re-render More | Publish…! Send to Client…!";
        // A failed job gets the same buttons as a succeeded one, since the clips it left behind
        // can still be used.
        QTest::newRow("failed, two approved")
            << of("failed") << true << 2
            << "Cut Again… More Clips… Re-render More | Publish… Send to Client…";
        QTest::newRow("canceled") << of("canceled") << false << 0 << "Cut Again… More";
    }
    void actionRow()
    {
        QFETCH(std::optional<Job>, job);
        QFETCH(bool, ready);
        QFETCH(int, approved);
        QFETCH(QString, row);
        // The last argument picks the compact form. Both calls must give the same row: compact
        // changes what the buttons show, not which ones there are, their order or whether they are
        // enabled.
        QCOMPARE(describe(VideoHeaderTexts::actionRow(job, ready, approved, false)), row);
        QCOMPARE(describe(VideoHeaderTexts::actionRow(job, ready, approved, true)), row);
    }

    void helpTextsAndCompactLabels()
    {
        const std::optional<Job> done = jobOf(QStringLiteral("succeeded"));
        // Dereferences what find_if returns without checking for the end, so it may only be asked
        // for an action the row has. The rows used here, for an ended job with ready clips, have
        // all of those looked up.
        const auto find = [](const QList<ActionButton> &row, Action action) {
            return *std::find_if(row.begin(), row.end(),
                                 [&](const ActionButton &b) { return b.action == action; });
        };
        const QList<ActionButton> none = VideoHeaderTexts::actionRow(done, true, 0, false);
        // A disabled button explains what is missing; once a clip is approved the same button says
        // what it does.
        QCOMPARE(find(none, Action::Publish).help, QStringLiteral("Approve a clip first"));
        QCOMPARE(find(none, Action::Send).help, QStringLiteral("Approve a clip first"));
        QCOMPARE(find(none, Action::CutAgain).help,
                 QStringLiteral("Cut this video again with a new prompt or new settings"));
        QCOMPARE(find(none, Action::MoreClips).help,
                 QStringLiteral("Find more moments, keeping the clips you have"));
        QCOMPARE(find(none, Action::Rerender).help,
                 QStringLiteral("Keep these clips and render them again with the client's current look"));
        const QList<ActionButton> one = VideoHeaderTexts::actionRow(done, true, 1, false);
        QCOMPARE(find(one, Action::Publish).help,
                 QStringLiteral("Post this video's approved clips to YouTube"));
        QCOMPARE(
            find(one, Action::Send).help,
            QStringLiteral(
                "Upload this video's approved clips and get one link your client can approve them from"));

        QStringList full, compact;
        for (const ActionButton &b : one)
            full << b.shown;
        for (const ActionButton &b : VideoHeaderTexts::actionRow(done, true, 1, true))
            compact << b.shown;
        // The empty text in fourth place is "More", which shows no words in the full row either.
        QCOMPARE(full,
                 QStringList({"Cut Again…", "More Clips…", "Re-render", "", "Publish…", "Send to Client…"}));
        // Only "Send" keeps a word in the compact row; the other buttons show no text, so their
        // meaning rests on icon and tooltip.
        QCOMPARE(compact, QStringList({"", "", "", "", "", "Send…"}));
    }

    // ---- the header on a store fed by hand

    // A cut again or more clips that the person started and that made nothing new says so in a banner that
    // goes in seconds; the page keeps saying it, in the engine's words, until the next job replaces it.
    void theOutcomeOfAStartedJobStaysOnThePage()
    {
        Job done = jobOf(QStringLiteral("succeeded"));
        done.message = QStringLiteral("No new clips: the video holds no more clips of this length beside the "
                                      "ones you approved or rejected, so they stay as they are.");
        const QList<Clip> clips{
            clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))};
        feed(done, clips);
        VideoHeader header(store(), QStringLiteral("v1"));
        header.resize(700, 400);
        header.show();
        // isVisible() is true only inside a shown window. Before this point every part of the
        // header would count as invisible and the check below would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // Not told (a job of another session, or one the person did not start): the pill alone says it.
        QVERIFY(!header.outcomeText()->isVisible());

        // No new snapshot is fed here, so the header has to follow the list of told endings by
        // itself as well as the snapshots.
        store().setToldEndings({done.id});
        QVERIFY(header.outcomeText()->isVisible());
        QCOMPARE(header.outcomeText()->text(), *done.message);
        QVERIFY(header.outcomeText()->wordWrap());
        // The label must be at least as high as its text needs at its present width, or the last
        // wrapped lines would be cut off.
        QVERIFY(header.outcomeText()->height() >=
                header.outcomeText()->heightForWidth(header.outcomeText()->width()));
        // Other snapshots keep it.
        feed(done, clips);
        QVERIFY(header.outcomeText()->isVisible());

        // The next job takes its place.
        Job next = jobOf(QStringLiteral("running"));
        // A new id, because the told list still holds only "j1". That is why this job's message
        // stays hidden even after it has succeeded, until its own id is added.
        next.id = QStringLiteral("j2");
        feed(next, clips);
        QVERIFY(!header.outcomeText()->isVisible());
        next.status = QStringLiteral("succeeded");
        next.message = QStringLiteral("1 more clip ready");
        feed(next, clips);
        QVERIFY(!header.outcomeText()->isVisible());
        // Both endings are told now, yet only the second message shows: the page goes by the
        // video's latest job, not by the list.
        store().setToldEndings({done.id, next.id});
        QCOMPARE(header.outcomeText()->text(), QStringLiteral("1 more clip ready"));
    }

    void headerFollowsTheStoreInPlace()
    {
        feed(withFocus(jobOf(QStringLiteral("succeeded")), QStringLiteral("only"), {"Pricing", "Hiring"}),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("unreviewed")),
              clipOf(QStringLiteral("c2"), QStringLiteral("ready"), QStringLiteral("approved"))});
        VideoHeader header(store(), QStringLiteral("v1"));
        header.resize(1100, 400);
        header.show();
        QVERIFY(header.statusPill()->isVisible());
        QCOMPARE(header.statusPill()->text(), QStringLiteral("2 clips"));
        QCOMPARE(header.titleLabel()->text(), QStringLiteral("Episode one"));
        QCOMPARE(header.titleLabel()->maxLines(), 3);
        QCOMPARE(header.focusText()->text(), QStringLiteral("Only Pricing or Hiring"));
        // Only the beginning is compared, since the header counts the age from the real time.
        QVERIFY(header.sourceText()->text().startsWith(QStringLiteral("Acme Talks · 12:34 source · added ")));
        QCOMPARE(header.approvalText()->text(), QStringLiteral("1 approved clip"));

        // A second approval and a job that starts: the same widgets change.
        ThemedLabel *approval = header.approvalText();
        // Made without options, so this job has no topics and the focus line has to disappear
        // again.
        Job running = jobOf(QStringLiteral("running"));
        running.progress = 30;
        feed(running, {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved")),
                       clipOf(QStringLiteral("c2"), QStringLiteral("ready"), QStringLiteral("approved"))});
        // The same pointer as before the snapshot: the label was given a new text and not replaced
        // by a new one.
        QCOMPARE(header.approvalText(), approval);
        QCOMPARE(approval->text(), QStringLiteral("2 approved clips"));
        QCOMPARE(header.statusPill()->text(), QStringLiteral("Find moments · 30%"));
        QVERIFY(!header.focusLine()->isVisible());
        QCOMPARE(describe(header.actionRow()->buttons()),
                 QStringLiteral("Stop More | Publish… Send to Client…"));

        // Without a job: no pill, no approval line, only the menu.
        feed(std::nullopt, {});
        QVERIFY(!header.statusPill()->isVisible());
        QVERIFY(!header.approvalText()->isVisible());
        QCOMPARE(describe(header.actionRow()->buttons()), QStringLiteral("More"));
        QVERIFY(header.actionRow()->menuButton()->isVisible());
        // The button can still be looked up although the row no longer lists it; buttons that
        // leave the row are hidden, not deleted.
        QVERIFY(!pushButton(header.actionRow(), Action::Stop)->isVisible());
    }

    // The full row while it fits the header's width, else the compact one: icons, and "Send…". The two are
    // never shown at once, not even for the moment one takes over (showing lays the page out at once, and a
    // header placed a row taller moves what the reader looks at below it).
    void fullOrCompactByWidth()
    {
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))});
        // The header sits in a window's layout, so resizing the window sets its width the way the
        // page would.
        QWidget window;
        auto *header = new VideoHeader(store(), QStringLiteral("v1"), &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(header);
        window.resize(1200, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The limit is taken from the row's own size hint, because the width of the texts depends
        // on the font of the machine.
        const int fullWidth = header->fullRow()->sizeHint().width();
        QVERIFY(fullWidth > 500);
        int bothShown = 0;
        // Builds a callback that adds one if the other row is not hidden at that moment.
        // isHidden() reads the widget's own flag, so it tells a row that was put away from one
        // that is merely not on screen yet.
        const auto showing = [&](QWidget *other) {
            return [&bothShown, other] { bothShown += other->isHidden() ? 0 : 1; };
        };
        // The Show event comes while the row is being shown, so the count catches an overlap that
        // is over again before the test could look. For it to stay 0, the old row has to be hidden
        // before the new one is shown.
        testsupport::EventWatch fullShows(header->fullRow(), QEvent::Show, showing(header->compactRow()));
        testsupport::EventWatch compactShows(header->compactRow(), QEvent::Show, showing(header->fullRow()));
        // The choice of row may settle only once the layout has run, so this waits for it instead
        // of comparing once.
        QTRY_COMPARE(header->actionRow(), header->fullRow());
        QVERIFY(!header->compactRow()->isVisible());
        QCOMPARE(pushButton(header->fullRow(), Action::Send)->text(), QStringLiteral("Send to Client…"));

        // Forty pixels less than the full row asks for, so it can't fit whatever the font.
        window.resize(fullWidth - 40, 500);
        QTRY_COMPARE(header->actionRow(), header->compactRow());
        QVERIFY(!header->fullRow()->isVisible());
        VideoActionRow *compact = header->compactRow();
        QCOMPARE(pushButton(compact, Action::Send)->text(), QStringLiteral("Send…"));
        for (Action action : {Action::CutAgain, Action::MoreClips, Action::Rerender, Action::Publish}) {
            QPushButton *button = pushButton(compact, action);
            QVERIFY(button->isVisible());
            QVERIFY(button->text().isEmpty());
            QVERIFY(!button->icon().isNull());
            QVERIFY(!button->toolTip().isEmpty());
        }
        QVERIFY2(compact->width() <= header->width(), "the compact row fits");

        // Back to the wide window, so that both directions of the change have been watched when
        // the count is compared.
        window.resize(1200, 500);
        QTRY_COMPARE(header->actionRow(), header->fullRow());
        QCOMPARE(bothShown, 0);
    }

    // "…" opens at once without an indicator: "Show in Folder", then the video's own menu, which begins with
    // its own "Show in Folder".
    void menuOpensTheVideosMenu()
    {
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("unreviewed"))});
        QList<QUrl> revealed;
        // Catches the URL in a list, so the test can compare it and no file manager opens.
        store().setRevealer([&](const QUrl &url) { revealed << url; });
        VideoHeader header(store(), QStringLiteral("v1"));
        header.resize(1100, 400);
        header.show();
        QToolButton *button = header.actionRow()->menuButton();
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QVERIFY(button->text().isEmpty());
        QMenu *menu = button->menu();
        QVERIFY(menu);
        // Emits the signal the menu is filled on, without popping the menu up on the screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QCOMPARE(menuTexts(menu), QStringList({"Show in Folder", "—", "Show in Folder", "—", "Cut Again", "—",
                                               "Remove from Library", "Move to Trash"}));
        // The first entry is the header's own "Show in Folder"; the one after the separator
        // belongs to the video's menu.
        menu->actions().first()->trigger();
        QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(kFolder)});

        // An open menu stays as it is through a snapshot.
        const QList<QAction *> before = menu->actions();
        feed(jobOf(QStringLiteral("running")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))});
        // Compares the action pointers and not just the texts: refilling an open menu would
        // replace the entries under the pointer of the person using it.
        QCOMPARE(menu->actions(), before);
        // Opened again, it follows the job.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(menuTexts(menu).contains(QStringLiteral("Stop")));
    }

    void buttonsReachTheStore()
    {
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("unreviewed"))});
        VideoHeader header(store(), QStringLiteral("v1"));
        header.resize(1100, 400);
        header.show();
        VideoActionRow *row = header.actionRow();
        // Send and Publish leave the header as signals, while the other buttons act on the store
        // directly. Both are disabled at first because the only clip is unreviewed.
        QSignalSpy sends(&header, &VideoHeader::sendRequested);
        QSignalSpy publishes(&header, &VideoHeader::publishRequested);
        QVERIFY(!pushButton(row, Action::Send)->isEnabled());
        QVERIFY(!pushButton(row, Action::Publish)->isEnabled());

        pushButton(row, Action::CutAgain)->click();
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->videoId, QStringLiteral("v1"));
        // The playground opens on the video itself, so neither a link nor a file may be filled in.
        QVERIFY(store().playground()->link.isEmpty() && !store().playground()->file);

        pushButton(row, Action::Rerender)->click();
        QVERIFY(engine.waitForRequests(1));
        // The first request to arrive is the re-render, so "Cut Again…" before it only opened the
        // playground and asked the engine for nothing.
        QCOMPARE(engine.requests().at(0).target, QByteArray("/jobs/j1/rerender"));

        // One snapshot sets up both steps that follow: the running job brings "Stop", and the
        // approved clip enables Send and Publish.
        feed(jobOf(QStringLiteral("running")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))});
        pushButton(row, Action::Stop)->click();
        // The number is a total since the engine was made, not a count since the last wait.
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests().at(1).target, QByteArray("/jobs/j1/cancel"));

        QVERIFY(pushButton(row, Action::Send)->isEnabled());
        pushButton(row, Action::Send)->click();
        pushButton(row, Action::Publish)->click();
        QCOMPARE(sends.size(), 1);
        QCOMPARE(publishes.size(), 1);
    }

    // ---- the more-clips pop-up

    void popoverPlacement()
    {
        const QRect screen(0, 0, 1280, 800);
        const QSize size(320, 300);
        // Under the anchor, centred on it.
        QCOMPARE(MoreClipsPopover::placement(QRect(400, 100, 120, 32), size, screen),
                 QRect(300, 132, 320, 300));
        // Kept inside the screen at its right edge.
        QCOMPARE(MoreClipsPopover::placement(QRect(1200, 100, 60, 32), size, screen).right(), 1279);
        // Above the anchor when there is no room under it.
        QCOMPARE(MoreClipsPopover::placement(QRect(400, 700, 120, 32), size, screen).bottom(), 699);
    }

    // The count stops at 1 and 10; what was typed and the count stay when the pop-up closes and through
    // snapshots; "Find Them" sends both, empties the hint and keeps the count.
    void popoverKeepsItsCountAndText()
    {
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("unreviewed"))});
        QWidget window;
        auto *header = new VideoHeader(store(), QStringLiteral("v1"), &window);
        window.resize(1100, 400);
        header->setGeometry(0, 0, 1100, 400);
        // Key presses go to the field with focus, which needs an active window and not just a
        // visible one.
        QVERIFY(roottest::showActive(&window));
        // The pop-up is made at the first click; until then the header has none.
        QVERIFY(!header->moreClipsPopover());

        QPushButton *more = pushButton(header->actionRow(), Action::MoreClips);
        more->click();
        MoreClipsPopover *popover = header->moreClipsPopover();
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        QVERIFY(popover->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(popover->width(), 320);
        // A pop-up is a window of its own with its geometry in screen coordinates, so the button's
        // lower edge has to be mapped to the screen before the two can be compared.
        QCOMPARE(popover->geometry().top(), more->mapToGlobal(QPoint(0, more->height())).y());
        QCOMPARE(popover->count(), 3);

        QSpinBox *count = popover->countBox();
        count->setValue(10);
        // A step past the limit leaves the value at 10 and does not wrap round to 1; the same
        // holds below at the other end.
        count->stepUp();
        QCOMPARE(count->value(), 10);
        count->setValue(1);
        count->stepDown();
        QCOMPARE(count->value(), 1);
        count->setValue(7);
        QTest::keyClicks(popover->hintField(), QStringLiteral("the part about hiring"));

        // A snapshot leaves the open pop-up and its text alone.
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved")),
              clipOf(QStringLiteral("c2"), QStringLiteral("ready"), QStringLiteral("unreviewed"))});
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->hint(), QStringLiteral("the part about hiring"));

        // Closed without "Find Them", then opened again: the same count and text.
        QTest::keyClick(popover, Qt::Key_Escape);
        QVERIFY(!popover->isVisible());
        more->click();
        // The same object is shown again, which is how the count and the text outlast the closing.
        QCOMPARE(header->moreClipsPopover(), popover);
        QVERIFY(popover->isVisible());
        QCOMPARE(popover->count(), 7);
        QCOMPARE(popover->hint(), QStringLiteral("the part about hiring"));

        // Return is "Find Them".
        QTest::keyClick(popover->hintField(), Qt::Key_Return);
        QVERIFY(!popover->isVisible());
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests().at(0).target, QByteArray("/videos/v1/more"));
        // The whole body is compared, so a further field in the request would fail here too.
        QCOMPARE(engine.requests().at(0).json(),
                 QJsonObject({{"count", 7}, {"prompt", QStringLiteral("the part about hiring")}}));
        QCOMPARE(popover->hint(), QString());
        // Opened again after sending, with the hint now empty and the count still at 7; the click
        // on the button below needs it in this state.
        more->click();
        QCOMPARE(popover->count(), 7);

        // An empty hint still asks, with the count.
        popover->findButton()->click();
        QVERIFY(engine.waitForRequests(2));
        // The empty hint is sent as an empty string and not left out of the request.
        QCOMPARE(engine.requests().at(1).json(), QJsonObject({{"count", 7}, {"prompt", QString()}}));

        // The pop-up goes with its button when a job starts.
        more->click();
        QVERIFY(popover->isVisible());
        // A queued job takes "More Clips…" out of the row even though a clip is ready, and the
        // open pop-up must not stay behind without its button.
        feed(jobOf(QStringLiteral("queued")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))});
        QVERIFY(!popover->isVisible());
    }

    // ---- the change-every-clip block

    void changeHasText_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("blanks and line breaks") << "  \n\t " << false << false;
        QTest::newRow("words") << "No captions" << false << true;
        QTest::newRow("words while busy") << "No captions" << true << false;
    }
    void changeHasText()
    {
        QFETCH(QString, change);
        QFETCH(bool, busy);
        QFETCH(bool, sendable);
        // Two conditions have to hold: something other than blanks and line breaks in the text,
        // and no change under way.
        QCOMPARE(ChangeEveryClip::hasText(change, busy), sendable);
    }

    void changeBlockFromBlankToSentToAnswered()
    {
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("unreviewed"))});
        QWidget window;
        auto *block = new ChangeEveryClip(store(), QStringLiteral("v1"), &window);
        window.resize(700, 200);
        // The window has no layout, so the block keeps the size given here and has to be resized
        // by hand along with the window further down.
        block->setGeometry(0, 0, 700, 200);
        QVERIFY(roottest::showActive(&window));
        GrowingField *field = block->field();
        // Kept in a variable because the same line must come back once the engine has answered.
        const QString note =
            QStringLiteral("To change a single clip, open it. For new moments, use More Clips.");
        QCOMPARE(block->footLine()->text(), note);
        QCOMPARE(field->placeholderText(),
                 QStringLiteral("No captions, show the whole screen, keep the pauses…"));
        QCOMPARE(field->shownLines(), 1);
        // The text sits 12 by 8 pixels in from the field's edge, also once the style has polished it.
        QCOMPARE(field->viewport()->geometry().topLeft(), QPoint(12, 8));
        // 16 is the 8 pixels above and below the text, so a single line fits without being cut.
        QVERIFY(field->height() >= field->fontMetrics().lineSpacing() + 16);
        window.resize(420, 200);
        block->setGeometry(0, 0, 420, 200);
        QVERIFY(!field->verticalScrollBar()->isVisible());

        // Blank: the arrow is disabled and half-opaque, and Return sends nothing.
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("   "));
        QVERIFY(!block->sendButton()->isEnabled());
        // The alpha is compared with a small tolerance, because halving and storing it rounds the
        // value.
        QVERIFY(qAbs(block->sendButton()->arrowColor().alphaF() -
                     Palette::secondary(block->sendButton()).alphaF() * 0.5) < 0.01);
        QTest::keyClick(field, Qt::Key_Return);
        // The key is swallowed: the three blanks are still there and no line break was added.
        QCOMPARE(field->toPlainText(), QStringLiteral("   "));
        QVERIFY(store().editingVideos().isEmpty());
        // A look at the list of requests could come before one that is still on its way. Counting
        // up to a fence sent through the same client rules that out.
        QCOMPARE(engine.requestsUpToAFence(store().client()), 0);

        // The field grows to three lines at most.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("No captions"));
        // Taken while the field holds a single line, as the base for measuring how far it grows.
        const int oneLine = field->sizeHint().height();
        for (int i = 0; i < 4; ++i) {
            // Shift with Return breaks the line, while Return alone would send. Four rounds make
            // five lines of text, two more than the field shows.
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QStringLiteral("more"));
        }
        QCOMPARE(field->shownLines(), 3);
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded); // past three lines it scrolls
        // By two lines as the document lays them out, give or take the rounding to whole pixels.
        QVERIFY(qAbs(field->sizeHint().height() - oneLine - 2 * QFontMetricsF(field->font()).lineSpacing()) <=
                1);
        // With everything selected, the typing that follows replaces all five lines.
        field->selectAll();
        // The blanks on both sides are there on purpose: the request further down must hold "No
        // captions" without them.
        QTest::keyClicks(field, QStringLiteral("  No captions  "));
        QVERIFY(block->sendButton()->isEnabled());
        QCOMPARE(block->sendButton()->arrowColor(), Palette::mark.resolved(block->sendButton()));

        // Sent: emptied, unfocused, disabled, the busy line; the trimmed text reaches the engine.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->toPlainText(), QString());
        QVERIFY(!field->hasFocus());
        QVERIFY(!block->typing());
        // The engine holds the request until replyWith() is called, so the busy state lasts long
        // enough for these checks.
        QVERIFY(!field->isEnabled());
        QVERIFY(block->busy());
        QCOMPARE(block->footLine()->text(), QStringLiteral("Working out the change…"));
        QVERIFY(block->busySymbol()->isVisible());
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests().at(0).target, QByteArray("/videos/v1/edit"));
        QCOMPARE(engine.requests().at(0).json(), QJsonObject({{"prompt", QStringLiteral("No captions")}}));

        // A snapshot while busy changes nothing; text typed meanwhile would stay, but the field is off.
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("approved"))});
        // The snapshot must not switch the field back on; only the answer ends the busy state, or
        // a second change could be sent over the first.
        QVERIFY(!field->isEnabled());
        QVERIFY(!block->sendButton()->isEnabled());

        // The answer: its summary as a banner, the note and the field back.
        VideoEditResult answer;
        answer.note = QStringLiteral("Captions are off on every clip.");
        answer.job = jobOf(QStringLiteral("queued"));
        engine.replyWith(0, answer);
        // The reply comes in through the event loop, so the test has to wait for it before it
        // looks at the banner.
        QTRY_VERIFY(!block->busy());
        // The banner joins two parts: the note from the answer and a sentence saying that the
        // clips are being rendered again.
        QCOMPARE(store().banner()->message,
                 QStringLiteral("Captions are off on every clip. Rendering the clips again."));
        QVERIFY(!store().banner()->isError);
        QVERIFY(field->isEnabled());
        QCOMPARE(block->footLine()->text(), note);
        QVERIFY(!block->busySymbol()->isVisible());

        // Typed text and focus survive a snapshot.
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Keep the pauses"));
        feed(jobOf(QStringLiteral("succeeded")),
             {clipOf(QStringLiteral("c1"), QStringLiteral("ready"), QStringLiteral("rejected"))});
        QCOMPARE(field->toPlainText(), QStringLiteral("Keep the pauses"));
        // Replacing or disabling the field during the snapshot would take the focus away, even if
        // the text were put back.
        QVERIFY(field->hasFocus());
        QVERIFY(block->typing());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc file named after this source is
// included below it, where the class is already known.
TAVO_TEST_MAIN(VideoHeaderTest)
#include "test_video_header.moc"
