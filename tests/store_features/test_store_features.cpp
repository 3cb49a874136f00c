// The store's feature extensions on snapshots given to the store by hand, without an engine: navigation,
// the inbox and status lines, the agent's runs and prompt, watching, the calendar and the learnings.
#include "../support/TestMain.h"
#include "FeatureRecords.h"

#include "Store/Watch.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace tavo;
using namespace featuretest;

namespace {

// Compared as an exact string wherever an operation finds no engine, so rewording this text in the
// store breaks all those checks at once.
const QString kEngineDown = QStringLiteral("The engine isn't running yet.");

// Fills in only the revision and the clients. Everything else keeps its default, and each test
// adds just the records it needs before it calls apply().
Snapshot snapshot(qint64 rev, QList<Workspace> clients)
{
    Snapshot s;
    s.rev = rev;
    s.workspaces = std::move(clients);
    return s;
}

// Builds a store whose effects outside the process are cut off: an empty notifier and a revealer
// that fails the test. Nothing starts an engine, so operations that need one end in a banner. Each
// test makes its own store, and no model state passes from one test to the next.
std::unique_ptr<AppModel> newStore()
{
    auto store = std::make_unique<AppModel>();
    store->setNotifier({});
    // Both durations are 600,000 ms, ten minutes. A banner therefore cannot run out between the
    // call that raises it and the check that reads it.
    store->setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
    // QFAIL returns from this lambda only. The test is marked as failed but runs on, and a test
    // that expects a reveal has to install its own revealer first.
    store->setRevealer([](const QUrl &) { QFAIL("nothing is revealed unless a test says so"); });
    return store;
}

// The second value marks the banner as an error. The result is an optional so that it compares
// directly with store->banner(), and a missing banner then counts as a mismatch.
std::optional<Banner> errorBanner(const QString &message)
{
    return Banner{message, true};
}

} // namespace

// Qt Test runs the private slots: initTestCase once, init before each test function and each data
// row. A slot ending in _data feeds the slot of the same name. The only things shared between
// tests are m_home and the process-wide state, such as settings, default locale and TZ.
class StoreFeaturesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Home> m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Held in a member so that it lives until the test object is destroyed, and not only for
        // the length of this slot.
        m_home = std::make_unique<Home>();
        // The expected texts contain English weekdays, "PM" and amounts like "$1,234.50". Without
        // a set locale they would depend on the machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // watchLine() writes autopilot settings, and without this clearing they would still be there
    // for its next row and for later tests.
    void init() { QSettings().clear(); }

    // ---------------------------------------------------------------- navigation

    void screenFollowsPlaceAndSelection()
    {
        auto store = newStore();
        QCOMPARE(store->screen(), Screen::of(Screen::Kind::Library));

        // In these three places the selection alone decides the screen: none gives the library,
        // Billing gives billing. The selection is cleared at the start of each round because the
        // round before left Billing selected.
        for (Place place : {Place::Inbox, Place::Videos, Place::Learnings}) {
            store->setPlace(place);
            store->setSelection(std::nullopt);
            QCOMPARE(store->screen(), Screen::of(Screen::Kind::Library));
            store->setSelection(SidebarItem::of(SidebarItem::Kind::Billing));
            QCOMPARE(store->screen(), Screen::of(Screen::Kind::Billing));
        }
        // The calendar covers the selection without clearing it, so v1 is on screen again as soon
        // as the place goes back to Videos.
        store->setSelection(SidebarItem::video(QStringLiteral("v1")));
        store->setPlace(Place::Calendar);
        QCOMPARE(store->screen(), Screen::of(Screen::Kind::Calendar));
        store->setPlace(Place::Videos);
        QCOMPARE(store->screen(), Screen::video(QStringLiteral("v1")));
    }

    // The enum values travel as int, a type Qt Test can store and print without any registration.
    // In the row "client" the two kinds have different names: the screen Client belongs to the
    // sidebar item Workspace.
    void goSetsPlaceAndSelection_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("item");
        QTest::newRow("review") << int(Screen::Kind::Review) << int(SidebarItem::Kind::Review);
        QTest::newRow("approved") << int(Screen::Kind::Approved) << int(SidebarItem::Kind::Approved);
        QTest::newRow("library") << int(Screen::Kind::Library) << int(SidebarItem::Kind::Library);
        QTest::newRow("client") << int(Screen::Kind::Client) << int(SidebarItem::Kind::Workspace);
        QTest::newRow("billing") << int(Screen::Kind::Billing) << int(SidebarItem::Kind::Billing);
        QTest::newRow("performance") << int(Screen::Kind::Performance) << int(SidebarItem::Kind::Performance);
    }
    void goSetsPlaceAndSelection()
    {
        QFETCH(int, screen);
        QFETCH(int, item);
        auto store = newStore();
        // Starting away from Videos shows that go() moves the place itself; from Videos the check
        // on place() could pass without any move.
        store->setPlace(Place::Learnings);
        store->go(Screen::of(Screen::Kind(screen)));
        QCOMPARE(store->place(), Place::Videos);
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind(item))));
        QCOMPARE(store->screen(), Screen::of(Screen::Kind(screen)));
    }

    void goToCalendarAndBack()
    {
        auto store = newStore();
        store->go(Screen::video(QStringLiteral("v7")));
        QCOMPARE(store->selection(), std::optional(SidebarItem::video(QStringLiteral("v7"))));
        // Going to the calendar changes only the place. The selection stays on v7, so leaving the
        // calendar by setPlace() would show that video again.
        store->go(Screen::of(Screen::Kind::Calendar));
        QCOMPARE(store->place(), Place::Calendar);
        QCOMPARE(store->selection(), std::optional(SidebarItem::video(QStringLiteral("v7"))));
        // Any other screen sets both: the place returns to Videos, and Review replaces v7 as the
        // selection.
        store->go(Screen::of(Screen::Kind::Review));
        QCOMPARE(store->place(), Place::Videos);
        QCOMPARE(store->screen(), Screen::of(Screen::Kind::Review));

        // Going where the window already is tells nobody.
        QSignalSpy place(store.get(), &AppModel::placeChanged);
        // The spies are made after the moves above, so their counts cover only the repeated go().
        QSignalSpy selection(store.get(), &AppModel::selectionChanged);
        store->go(Screen::of(Screen::Kind::Review));
        QCOMPARE(place.count(), 0);
        QCOMPARE(selection.count(), 0);
    }

    void screensCompareByCaseAndVideo()
    {
        QCOMPARE(Screen::video("a"), Screen::video("a"));
        QVERIFY(Screen::video("a") != Screen::video("b"));
        QVERIFY(Screen::of(Screen::Kind::Review) != Screen::of(Screen::Kind::Approved));
        QCOMPARE(qHash(Screen::video("a")), qHash(Screen::video("a")));
        // Unequal values may share a hash in general. This asks for more: the kind must go into
        // the hash, or screens without a video would all collide.
        QVERIFY(qHash(Screen::of(Screen::Kind::Review)) != qHash(Screen::of(Screen::Kind::Approved)));
    }

    // ---------------------------------------------------------------- inbox and status lines

    void inboxItemsInTheirOrder()
    {
        // No client has been selected, so the first one in the snapshot, w1, is current. Its items
        // come grouped by kind: failed jobs, requested changes, clips to review, plans, then
        // channels to reconnect.
        auto store = newStore();
        QVERIFY(store->inboxItems().isEmpty());

        // Kept in a variable because the failed item carries the whole job as its payload and is
        // compared with it further down.
        const Job failed = job("j1", "v1", "failed");
        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        // v1's job failed, yet its clips are still offered for review: a failed job and waiting
        // clips give separate items for the same video.
        s.videos = {video("v1", "w1", failed), video("v2", "w1", job("j2", "v2", "succeeded")),
                    video("v3", "w2", job("j3", "v3", "failed"))};
        // c2 and c3 both carry a request for changes, but only c3, pending and unreviewed, is
        // listed; c2, ready and already rejected, is in neither item. v2 gets no item at all, as
        // each of its three clips drops out for its own reason.
        s.clips = {
            clip("c1", "v1", "j1", 2),
            clip("c2", "v1", "j1", 3, "ready", "rejected", true, QStringLiteral("changes")),
            clip("c3", "v1", "j1", 1, "pending", "unreviewed", true, QStringLiteral("changes")),
            clip("c4", "v2", "j2", 1, "ready", "unreviewed", false),  // not rendered yet
            clip("c5", "v2", "j2", 2, "failed", "unreviewed", true),  // failed render
            clip("c6", "v2", "j2", 3, "rendering", "approved", true), // decided already
            clip("c7", "v3", "j3", 1),                                // another client
        };
        // Only a proposed plan waits for a decision. Of w1's three plans p1 stays, while the
        // approved p2 and the rejected p4 drop out; p3 belongs to w2.
        s.plans = QList<PostingPlan>{
            plan("p1", "w1", "2025-01-06", "proposed"), plan("p2", "w1", "2025-01-13", "approved"),
            plan("p3", "w2", "2025-01-06", "proposed"), plan("p4", "w1", "2025-01-20", "rejected")};
        s.channels = QList<Channel>{channel("ch1", "w1", "active"), channel("ch2", "w1", "reconnect"),
                                    channel("ch3", "w2", "reconnect")};
        store->apply(s);

        const QList<InboxItem> items = store->inboxItems();
        QCOMPARE(idsOf(items),
                 (QStringList{"failed:v1", "changes:v1", "review:v1", "plan:p1", "reconnect:ch2"}));
        // Compares the payload too, so an item that named the right video but held another job
        // would fail here.
        QCOMPARE(items[0], InboxItem::failed("v1", failed));
        QCOMPARE(items[1].clipIds, QList<QString>{"c3"});
        // Clips of the video's latest job by rank: the pending one asked for changes and still waits.
        QCOMPARE(items[2].clipIds, (QList<QString>{"c3", "c1"}));
        QCOMPARE(items[3].plan->id, QStringLiteral("p1"));
        QCOMPARE(items[4].channel->id, QStringLiteral("ch2"));
        // The same list in the same order, less the clips to review.
        QCOMPARE(idsOf(store->needsYouItems()),
                 (QStringList{"failed:v1", "changes:v1", "plan:p1", "reconnect:ch2"}));

        // Items compare and hash by their payload.
        QCOMPARE(qHash(items[2]), qHash(InboxItem::review("v1", {"c3", "c1"})));
        // The order of the clip ids is part of an item's identity: c3 has rank 1 and c1 rank 2, so
        // the reversed list is a different item.
        QVERIFY(items[2] != InboxItem::review("v1", {"c1", "c3"}));

        // The other client's inbox.
        store->select(client("w2"));
        // Selecting the client is enough; no new snapshot is applied. v3 shows both a failed job
        // and a clip to review, as v1 did for w1.
        QCOMPARE(idsOf(store->inboxItems()),
                 (QStringList{"failed:v3", "review:v3", "plan:p3", "reconnect:ch3"}));
    }

    void needsYouWithOnlyClipsToReview()
    {
        // The two lists can disagree on being empty: one waiting clip fills the inbox but leaves
        // nothing in needsYouItems().
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1")});
        s.videos = {video("v1", "w1", job("j1", "v1", "succeeded"))};
        s.clips = {clip("c1", "v1", "j1", 1)};
        store->apply(s);
        QCOMPARE(idsOf(store->inboxItems()), QStringList{"review:v1"});
        QVERIFY(store->needsYouItems().isEmpty());
    }

    void statusLine()
    {
        using Dot = AppModel::StatusDot;
        // Goes through the line's order of precedence: the state of the engine, then whether a
        // snapshot has arrived, then video jobs, then agent runs, and "Ready" only when none of
        // these has something to say.
        auto store = newStore();
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "Starting"}));
        store->setEngineState(
            EngineState::settingUp({QStringLiteral("runtime"), QStringLiteral("Getting ready")}));
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "Setting up"}));
        store->setEngineState(EngineState::failed(QStringLiteral("uv is missing")));
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Stop, "Engine stopped"}));
        // A ready engine is not enough. The line waits for the first snapshot, and an empty one
        // will do.
        store->setEngineState(EngineState::ready());
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "Reading the library"}));
        store->apply(snapshot(1, {}));
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Go, "Ready"}));

        // The revision is 1 again, as in the empty snapshot just applied, and the new runs must
        // still show. r0 is done and is passed over.
        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        s.agentRuns = QList<AgentRun>{run("r0", "w1", "done", "1", "Finished"),
                                      run("r1", "w2", "running", "2", "First"),
                                      run("r2", "w1", "running", "3", "Second")};
        store->apply(s);
        // A run of another client shows too: the first running one.
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "First"}));

        s.rev = 2;
        // The agent runs are still in the snapshot as running, so this also shows that a job goes
        // before a run. v1's job has succeeded and is skipped; v2's gives "Working · 40%",
        // although its client w2 is not the current one.
        s.videos = {video("v1", "w2", job("j1", "v1", "succeeded")),
                    video("v2", "w2", job("j2", "v2", "running", 40)),
                    video("v3", "w1", job("j3", "v3", "queued", 5, QStringLiteral("Reading the words")))};
        store->apply(s);
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "Working · 40%"}));
        s.rev = 3;
        // Index 1 is v2. Without it the queued job of v3 is left, and that job brings its own
        // text, which replaces "Working" in front of the 5%.
        s.videos.removeAt(1);
        store->apply(s);
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Wait, "Reading the words · 5%"}));
    }

    // The first row traced: 15:30:00.250 UTC is 16:30 in Berlin on the same day, so the line gives
    // "4:30 PM" with no weekday, seconds or fraction. The space before AM and PM is U+202F, a
    // narrow no-break space; an ordinary one would not match.
    void quotaLine_data()
    {
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("line"); // empty: none
        // Now is 10:00 UTC on Monday 6 January 2025, 11:00 in Berlin.
        QTest::newRow("later today, time only") << "2025-01-06T15:30:00.250Z"
                                                << "YouTube paused until 4:30\u202FPM";
        // 23:30 UTC on Monday is 00:30 on Tuesday in Berlin. Whether a weekday is needed is
        // decided on the local date, not on the UTC date.
        QTest::newRow("today in UTC but tomorrow here") << "2025-01-06T23:30:00Z"
                                                        << "YouTube paused until Tuesday 12:30\u202FAM";
        // The offset in the text counts: 07:05+01:00 is 06:05 UTC, which is 7:05 again in Berlin.
        QTest::newRow("another day, with its weekday") << "2025-01-08T07:05:00+01:00"
                                                       << "YouTube paused until Wednesday 7:05\u202FAM";
        QTest::newRow("already past") << "2025-01-06T09:59:59Z"
                                      << "";
        // Equal to the clock to the second. The pause has to end strictly later than now to be
        // shown.
        QTest::newRow("now is not later") << "2025-01-06T10:00:00Z"
                                          << "";
        // Text that does not parse as a time gives no line, and the raw text is not shown in its
        // place.
        QTest::newRow("not a date") << "soon"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void quotaLine()
    {
        QFETCH(QString, until);
        QFETCH(QString, line);
        auto store = newStore();
        // The clock is pinned before any quota is set, since the line depends on now both for
        // being shown at all and for its weekday.
        store->setClock([] { return QDateTime::fromString("2025-01-06T10:00:00Z", Qt::ISODate); });
        QVERIFY(!store->quotaLine());
        store->setQuota(QuotaPause{until, QStringLiteral("quota"), std::nullopt});
        // A missing line becomes an empty string here, to match the rows whose expected text is
        // empty.
        QCOMPARE(store->quotaLine().value_or(QString()), line);
    }

    void spendLine()
    {
        // The third value of Spend decides whether there is a line: 4.0 with a zero there shows
        // nothing, while 0.0 with a one shows "$0.00". An amount of 0.004 would round to "$0.00"
        // and look free, so it reads "<$0.01".
        auto store = newStore();
        QVERIFY(!store->spendLine());
        store->setSpend(Spend{QStringLiteral("2025-01"), 4.0, 0, 0, {}});
        QVERIFY(!store->spendLine());
        store->setSpend(Spend{QStringLiteral("2025-01"), 0.0, 1, 0, {}});
        QCOMPARE(store->spendLine(), std::optional<QString>("$0.00 this month"));
        store->setSpend(Spend{QStringLiteral("2025-01"), 0.004, 3, 0, {}});
        QCOMPARE(store->spendLine(), std::optional<QString>("<$0.01 this month"));
        store->setSpend(Spend{QStringLiteral("2025-01"), 1234.5, 9, 0, {}});
        QCOMPARE(store->spendLine(), std::optional<QString>("$1,234.50 this month"));
    }

    // ---------------------------------------------------------------- agent

    void runsOfTheClientAndTheFollowedRun()
    {
        // recentRuns() gives the current client's runs together with those of no client, newest
        // first. For w1 that leaves out c. The runs b and d share 2025-01-03 and come out in the
        // order of the snapshot.
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        s.agentRuns = QList<AgentRun>{
            run("a", "w1", "done", "2025-01-02"), run("b", std::nullopt, "done", "2025-01-03"),
            run("c", "w2", "done", "2025-01-04"), run("d", "w1", "proposed", "2025-01-03"),
            run("e", "w1", "done", "2025-01-01")};
        store->apply(s);
        QCOMPARE(idsOf(store->recentRuns()), (QStringList{"b", "d", "a", "e"}));
        store->select(client("w2"));
        QCOMPARE(idsOf(store->recentRuns()), (QStringList{"c", "b"}));

        QVERIFY(!store->currentRun());
        // The followed copy has the id of a run in the snapshot but another summary. currentRun()
        // looks the id up and returns the snapshot's version, so a stale copy is not shown.
        AgentRun followed = run("d", "w1", "proposed", "2025-01-03", "An older copy");
        store->setAgentRun(followed);
        QCOMPARE(store->currentRun()->plan.summary, QStringLiteral("Do a thing."));
        // No run in the snapshot has this id, so the followed copy itself is returned. A run just
        // started is visible before any snapshot lists it.
        store->setAgentRun(run("new", "w1", "proposed", "2025-01-05"));
        QCOMPARE(store->currentRun()->id, QStringLiteral("new"));
    }

    void runsWithoutAnyClient()
    {
        // With no current client only runs without a client remain: b is kept, and a, which names
        // w1, is not, even though it is newer.
        auto store = newStore();
        Snapshot s = snapshot(1, {});
        s.agentRuns = QList<AgentRun>{run("a", "w1", "done", "2"), run("b", std::nullopt, "done", "1")};
        store->apply(s);
        QCOMPARE(idsOf(store->recentRuns()), QStringList{"b"});
    }

    void promptWithoutAnEngine()
    {
        auto store = newStore();
        QSignalSpy banners(store.get(), &AppModel::bannerChanged);

        // Blank text is ignored before anything else happens: no banner, and the field keeps its
        // spaces and line breaks as typed.
        store->setPrompt(QStringLiteral(" \n  "));
        store->submitPrompt();
        QCOMPARE(store->prompt(), QStringLiteral(" \n  "));
        QCOMPARE(banners.count(), 0);
        QVERIFY(!store->playground());

        // A link opens the cut playground, engine or not.
        store->setPrompt(QStringLiteral("  https://example.com/episode-12 \n"));
        store->submitPrompt();
        QCOMPARE(store->prompt(), QString());
        QVERIFY(store->playground());
        // The link arrives without the spaces and the line break around it. The file and the video
        // id stay unset because the playground was opened from a link alone.
        QCOMPARE(store->playground()->link, QStringLiteral("https://example.com/episode-12"));
        QVERIFY(!store->playground()->file);
        QVERIFY(!store->playground()->videoId);
        QCOMPARE(banners.count(), 0);

        // Ordinary text needs the engine. When that fails the text stays in the field, so the user
        // can try again without retyping it.
        store->setPrompt(QStringLiteral("make the captions bigger"));
        store->submitPrompt();
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
        QCOMPARE(store->prompt(), QStringLiteral("make the captions bigger"));
        // Asking must be false again after a failure, since a submit is ignored for as long as it
        // is true.
        QCOMPARE(store->asking(), false);

        // While asking, nothing is sent and the text stays, even a link.
        store->setBanner(std::nullopt);
        // The banner and the playground are cleared here so that the checks below can only see
        // what this submit does. The asking check has to come before the link check, or the link
        // would open the playground.
        store->setAsking(true);
        store->setPrompt(QStringLiteral("https://example.com/x"));
        store->setPlayground(std::nullopt);
        store->submitPrompt();
        QCOMPARE(store->prompt(), QStringLiteral("https://example.com/x"));
        QVERIFY(!store->playground());
        QVERIFY(!store->banner());
    }

    void planDecisionsWithoutAnEngine()
    {
        // runCurrentPlan() goes on to the engine only when a run is followed, its status is
        // proposed and nothing is being asked. Each condition is broken in turn, and a missing
        // banner shows that the call stopped before it looked for an engine.
        auto store = newStore();
        store->runCurrentPlan(); // nothing followed
        QVERIFY(!store->banner());

        store->setAgentRun(run("r1", "w1", "running", "1"));
        store->runCurrentPlan();
        QVERIFY(!store->banner());
        QCOMPARE(store->asking(), false);

        store->setAgentRun(run("r1", "w1", "proposed", "1"));
        store->setAsking(true);
        store->runCurrentPlan();
        QVERIFY(!store->banner());
        store->setAsking(false);
        store->runCurrentPlan();
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
        QCOMPARE(store->asking(), false);

        // A run that ended is only dismissed: no request, no banner.
        store->setBanner(std::nullopt);
        store->setAgentRun(run("r1", "w1", "done", "1"));
        store->cancelCurrentPlan();
        QVERIFY(!store->agentRun());
        QVERIFY(!store->banner());

        // Cancelling a proposed run needs the engine. When the request cannot be made, r2 stays
        // followed, so the plan is not lost from view while it is still open.
        store->setAgentRun(run("r2", "w1", "proposed", "1"));
        store->cancelCurrentPlan();
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
        QCOMPARE(store->agentRun()->id, QStringLiteral("r2"));

        // Only a finished run that can be undone is asked about.
        store->setBanner(std::nullopt);
        // Both conditions are tried apart, first done but not undoable, then undoable but running,
        // before the pair that gets as far as the engine.
        AgentRun done = run("r3", "w1", "done", "1");
        store->undo(done);
        QVERIFY(!store->banner());
        done.undoable = true;
        done.status = QStringLiteral("running");
        store->undo(done);
        QVERIFY(!store->banner());
        done.status = QStringLiteral("done");
        store->undo(done);
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
    }

    // ---------------------------------------------------------------- channels, watching

    void operationsWithoutAClient()
    {
        // The missing client is noticed before the missing engine, so not even the engine's banner
        // appears. The callback of watchAccount() is not called either, not even with false.
        auto store = newStore();
        QSignalSpy banners(store.get(), &AppModel::bannerChanged);
        int calls = 0;
        store->connectChannel(QStringLiteral("youtube"));
        store->watchAccount(QStringLiteral("https://youtube.com/@someone"), [&](bool) { ++calls; });
        store->draftShownWeek();
        QCOMPARE(banners.count(), 0);
        QCOMPARE(calls, 0);
        QVERIFY(!store->watching());
    }

    void watchAccountWithoutAnEngine()
    {
        auto store = newStore();
        store->apply(snapshot(1, {client("w1")}));
        // Blank input and a failed request end differently: blank text returns without calling
        // back, while a real address calls back with false. A caller must not wait for the
        // callback after blank input.
        QList<bool> results;
        store->watchAccount(QStringLiteral("  \n "), [&](bool ok) { results.append(ok); });
        QVERIFY(results.isEmpty());
        QVERIFY(!store->banner());
        store->watchAccount(QStringLiteral("https://youtube.com/@someone"),
                            [&](bool ok) { results.append(ok); });
        // At once, before the call returns.
        QCOMPARE(results, QList<bool>{false});
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
    }

    void channelOperationsWithoutAnEngine()
    {
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1")});
        s.channels = QList<Channel>{channel("ch1", "w1")};
        store->apply(s);
        // The two member functions must keep the same signature, or the type of this list can no
        // longer be deduced.
        for (auto operation : {&AppModel::importHistory, &AppModel::forget}) {
            // Without this the second operation could pass on the banner left by the first.
            store->setBanner(std::nullopt);
            (store.get()->*operation)(store->channels().first());
            QCOMPARE(store->banner(), errorBanner(kEngineDown));
        }
        // The channel is still listed after forget() failed, so the store does not drop it ahead
        // of the engine's answer.
        QCOMPARE(idsOf(store->channels()), QStringList{"ch1"});
    }

    void watchLine_data()
    {
        QTest::addColumn<QString>("mode"); // empty: never set
        QTest::addColumn<QList<Channel>>("channels");
        QTest::addColumn<QString>("line"); // empty: none
        // Only channel a counts here: b is for clips, c has to be reconnected and d belongs to w2.
        // With a single match the line gives the channel's name.
        const QList<Channel> one{channel("a", "w1", "active", "main"), channel("b", "w1", "active", "clips"),
                                 channel("c", "w1", "reconnect", "main"),
                                 channel("d", "w2", "active", "main")};
        // Channel e, with "test" in the last value, counts just as a main channel does, so the
        // line changes from a name to "2 channels".
        const QList<Channel> two{channel("a", "w1", "active", "main"), channel("e", "w1", "active", "test")};
        QTest::newRow("never configured") << "" << one << "";
        QTest::newRow("off") << "off" << one << "";
        QTest::newRow("watch, one channel") << "watch" << one << "Watching Channel a";
        QTest::newRow("full, one channel") << "full" << one << "Cutting new episodes on Channel a";
        QTest::newRow("watch, two channels") << "watch" << two << "Watching 2 channels";
        // The stored mode is matched with its case: "Full" is not "full", and an unknown value
        // counts as off.
        QTest::newRow("stored in capitals is off") << "Full" << one << "";
        QTest::newRow("only clip channels")
            << "full" << QList<Channel>{channel("b", "w1", "active", "clips")} << "";
        QTest::newRow("none active") << "watch" << QList<Channel>{channel("c", "w1", "reconnect", "main")}
                                     << "";
    }
    void watchLine()
    {
        QFETCH(QString, mode);
        QFETCH(QList<Channel>, channels);
        QFETCH(QString, line);
        auto store = newStore();
        QVERIFY(!store->watchLine());
        // Written straight to the settings, since the row "Full" holds text that the Autopilot
        // enum cannot express. For an empty mode no key is written at all, which is the state of a
        // client that was never configured.
        if (!mode.isEmpty())
            QSettings().setValue(Watch::autopilotKey("w1"), mode);
        // Settings of another client change nothing here.
        Watch::shared().setAutopilot(Watch::Autopilot::Full, QStringLiteral("w2"));
        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        s.channels = channels;
        store->apply(s);
        QCOMPARE(store->watchLine().value_or(QString()), line);
    }

    void watchingOfTheCurrentClient()
    {
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        // The two records must differ in more than order: the snapshot lists w2 first while w1 is
        // current, so taking the first record instead of matching workspaceId would fail.
        Watching w1;
        w1.workspaceId = QStringLiteral("w1");
        Watching w2;
        w2.workspaceId = QStringLiteral("w2");
        WatchedAccount account;
        account.id = QStringLiteral("acc");
        w2.accounts = {account};
        s.watching = QList<Watching>{w2, w1};
        store->apply(s);
        QCOMPARE(store->watching(), std::optional(w1));
        store->select(client("w2"));
        QCOMPARE(store->watching(), std::optional(w2));
    }

    // ---------------------------------------------------------------- calendar

    void calendarOfTheCurrentClient()
    {
        auto store = newStore();
        store->setClock([] { return QDateTime::fromString("2025-03-05T12:00:00Z", Qt::ISODate); });
        // Without plans the week is that of the clock: Wednesday 5 March 2025 gives Monday 3
        // March. Weeks are named by the date of their Monday throughout.
        QCOMPARE(store->shownWeek(), QStringLiteral("2025-03-03"));

        Snapshot s = snapshot(1, {client("w1"), client("w2")});
        s.videos = {video("v1", "w1", job("j1", "v1", "succeeded"))};
        Clip planned = clip("k1", "v1", "j1", 1, "ready", "approved");
        Clip waiting = clip("k2", "v1", "j1", 2, "ready", "approved");
        s.clips = {planned, waiting};
        s.channels = QList<Channel>{channel("other", "w2"), channel("side", "w1", "active", "clips"),
                                    channel("main", "w1", "active", "main")};
        s.plans = QList<PostingPlan>{plan("p1", "w1", "2025-01-06", "proposed",
                                          {PlanItem{"k1", "main", "2025-01-07T18:05:00Z", "why", {}}}),
                                     plan("p2", "w1", "2025-01-13", "approved"),
                                     plan("p3", "w2", "2025-02-03", "proposed")};
        store->apply(s);

        // Now the proposed plan p1 leads, ahead of the clock's week, of w1's later but approved p2
        // and of w2's later p3.
        QCOMPARE(store->shownWeek(), QStringLiteral("2025-01-06"));
        store->setCalendarWeek(QStringLiteral("2025-01-13"));
        QCOMPARE(store->shownWeek(), QStringLiteral("2025-01-13"));
        // Clearing the chosen week hands the choice back to the store, which the checks on the
        // week of 6 January do not depend on, as they name it themselves.
        store->setCalendarWeek(std::nullopt);

        // The channel "other" of w2 and the clips channel "side" stand earlier in the list, so
        // taking the first channel, or the client's first, would be wrong.
        QCOMPARE(store->mainChannel()->id, QStringLiteral("main"));
        QCOMPARE(store->plan("2025-01-06")->id, QStringLiteral("p1"));
        QVERIFY(!store->plan("2025-02-03")); // another client's week
        const QList<CalendarEntry> entries = store->entries("2025-01-06");
        QCOMPARE(entries.size(), 1);
        // Days count from 0 on Monday, so 7 January in the week of 6 January is day 1. The time
        // 18:05 lands in the row of 18:00.
        QCOMPARE(store->cell(entries.first(), "2025-01-06"), (CalendarCell{1, "18:00"}));
        // Unplanned is meant per week: k1 is in p1 and is left out here, but it is offered again
        // for the week of 13 January.
        QCOMPARE(idsOf(store->unplannedClips("2025-01-06")), QStringList{"k2"});
        QCOMPARE(idsOf(store->unplannedClips("2025-01-13")), (QStringList{"k1", "k2"}));
        QCOMPARE(store->clip("k2"), std::optional(waiting));
        QVERIFY(!store->clip("none"));
    }

    // A post on a channel without a zone of its own is on its day in this computer's zone: when that zone
    // changes between two revisions, the week's entries follow at the next ask (a channel's own zone holds).
    void calendarEntriesFollowTheSystemZone()
    {
        // Read before anything changes TZ, because the variable belongs to the whole process and
        // later tests format local times as well.
        const QByteArray saved = qgetenv("TZ");
        // A failing QCOMPARE returns from the function at once. The guard puts the zone back on
        // that path too.
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", saved);
            tzset();
        });
        // Setting the variable alone is not enough: tzset() makes the C library read TZ again.
        const auto useZone = [](const char *zone) {
            qputenv("TZ", zone);
            tzset();
        };
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1")});
        Channel unzoned = channel("main", "w1");
        // A name that is no known zone is treated like having none, so this channel falls back to
        // the computer's zone.
        unzoned.schedule.timezone = QStringLiteral("Not/A_Zone");
        s.channels = QList<Channel>{unzoned, channel("side", "w1", "active", "clips")};
        // Sunday 23:30 in UTC is Monday 00:30 of the next week in Berlin.
        const auto post = [](const char *id, const char *channelId) {
            Publication p;
            p.id = QLatin1String(id);
            p.workspaceId = QStringLiteral("w1");
            p.clipId = QStringLiteral("k1");
            p.channelId = QLatin1String(channelId);
            p.status = QStringLiteral("scheduled");
            p.scheduledAt = QStringLiteral("2025-01-12T23:30:00Z");
            return p;
        };
        s.publications = QList<Publication>{post("unzoned", "main"), post("zoned", "side")};
        store->apply(s);
        // Asks the store anew each time and applies no snapshot in between. Entries remembered
        // from the previous zone would show up here as the wrong week.
        const auto idsIn = [&](const char *week) {
            QStringList ids;
            for (const CalendarEntry &entry : store->entries(QLatin1String(week)))
                ids << entry.id;
            return ids;
        };

        const QStringList both{"pub/unzoned", "pub/zoned"};
        useZone("UTC");
        QCOMPARE(idsIn("2025-01-06"), both);
        useZone("Europe/Berlin");
        // Only the post on the unzoned channel moves to the next week. The other has the same
        // instant but is placed by its channel's zone and stays.
        QCOMPARE(idsIn("2025-01-06"), QStringList{"pub/zoned"});
        QCOMPARE(idsIn("2025-01-13"), QStringList{"pub/unzoned"});
        // Going back checks the other direction: the post must leave the later week as well as
        // return to the earlier one.
        useZone("UTC");
        QCOMPARE(idsIn("2025-01-13"), QStringList());
        QCOMPARE(idsIn("2025-01-06"), both);
    }

    void placingNeedsAProposedPlan()
    {
        auto store = newStore();
        // Wednesday 8 January 2025 is in the week of 6 January, so the shown week is the one p1
        // covers.
        store->setClock([] { return QDateTime::fromString("2025-01-08T12:00:00Z", Qt::ISODate); });
        Snapshot s = snapshot(1, {client("w1")});
        s.channels = QList<Channel>{channel("main", "w1")};
        s.plans = QList<PostingPlan>{plan("p1", "w1", "2025-01-06", "approved")};
        store->apply(s);
        // An approved plan takes no more clips, and the message asks for a draft. Removing a clip
        // in the same state does nothing and shows nothing.
        store->place(QStringLiteral("k1"), store->channels().first(), 0, QStringLiteral("09:00"));
        QCOMPARE(store->banner(), errorBanner(QStringLiteral("Draft a plan for this week first.")));

        store->setBanner(std::nullopt);
        store->removeFromPlan(QStringLiteral("k1"));
        QVERIFY(!store->banner());

        // A proposed plan: what makes no time is dropped without a word; the rest goes to the runner.
        s.rev = 2;
        s.plans = QList<PostingPlan>{plan("p1", "w1", "2025-01-06", "proposed")};
        store->apply(s);
        // Day 9 lies outside the week's 0 to 6, and "noon" is not a time of day. Both calls return
        // before the engine is needed, which the missing banner shows.
        store->place(QStringLiteral("k1"), store->channels().first(), 9, QStringLiteral("09:00"));
        store->place(QStringLiteral("k1"), store->channels().first(), 0, QStringLiteral("noon"));
        QVERIFY(!store->banner());
        // Day 0 at 09:00 is Monday 6 January, before the clock's Wednesday, and the call still
        // gets as far as the engine.
        store->place(QStringLiteral("k1"), store->channels().first(), 0, QStringLiteral("09:00"));
        QCOMPARE(store->banner(), errorBanner(kEngineDown));
    }

    void recentLiftOfAChannel()
    {
        auto store = newStore();
        // One day after the post was published, so it falls within a window of 7 days but not
        // within one of 0 days.
        store->setClock([] { return QDateTime::fromString("2025-01-31T00:00:00Z", Qt::ISODate); });
        Snapshot s = snapshot(1, {client("w1")});
        s.channels = QList<Channel>{channel("main", "w1")};
        Publication p;
        p.id = QStringLiteral("p");
        p.workspaceId = QStringLiteral("w1");
        p.status = QStringLiteral("published");
        p.publishedAt = QStringLiteral("2025-01-30T00:00:00Z");
        Outcome o;
        o.views = 10;
        o.logRel = 0.5;
        p.outcomes = QList<Outcome>{o};
        s.publications = QList<Publication>{p};
        store->apply(s);
        const auto lift = store->recentLift(store->channels().first(), 7);
        QVERIFY(lift);
        QCOMPARE(lift->clips, 1);
        // The outcome holds a logarithm and the lift is a factor: exp(0.5) is about 1.65, which
        // means 65% above the baseline. The comparison allows for rounding.
        QVERIFY(qFuzzyCompare(lift->lift, std::exp(0.5)));
        QVERIFY(!store->recentLift(store->channels().first(), 0));
        QCOMPARE(AppModel::latestOutcome(p), std::optional(o));
    }

    // ---------------------------------------------------------------- learnings and the notes vault

    void findingsAndScopeLabels()
    {
        auto store = newStore();
        Snapshot s = snapshot(1, {client("w1", "Acme"), client("w2", "Other")});
        s.channels = QList<Channel>{channel("ch1", "w1", "active", "main", QStringLiteral("@acme")),
                                    channel("ch2", "w2")};
        s.findings = QList<Finding>{finding("f1", "workspace", "w1", "tentative", "2025-01-05"),
                                    finding("f2", "channel", "ch1", "supported", "2025-01-01"),
                                    finding("f3", "workspace", "w2", "supported", "2025-01-09"),
                                    finding("f4", "global", "", "supported", "2025-01-09")};
        store->apply(s);
        // Without a report only findings of the client and of its own channels count, so f3 of w2
        // and the global f4 are left out. The supported f2 stands ahead of the newer but tentative
        // f1.
        QCOMPARE(idsOf(store->shownFindings()), (QStringList{"f2", "f1"}));
        LearningReport report;
        report.workspaceId = QStringLiteral("w1");
        // The report's f1 replaces the snapshot's copy with the same id instead of appearing
        // twice, and the global f4 comes in through the report. f2 is only in the snapshot and is
        // kept.
        report.findings = {finding("f4", "global", "", "supported", "2025-01-09"),
                           finding("f1", "workspace", "w1", "supported", "2025-01-06")};
        store->setLearningReport(report);
        QCOMPARE(idsOf(store->shownFindings()), (QStringList{"f4", "f1", "f2"}));

        QCOMPARE(store->scopeLabel("global", "x"), QStringLiteral("everywhere"));
        // Both separators, the underscore and the slash, turn into a middle dot between the parts.
        QCOMPARE(store->scopeLabel("niche_geo", "fitness_us/ca"), QStringLiteral("fitness · us · ca"));
        QCOMPARE(store->scopeLabel("channel", "ch1"), QStringLiteral("@acme"));
        // Labels are looked up among all channels and clients, not just the current client's: ch2
        // belongs to w2. Only an id that is nowhere in the snapshot gets the general wording.
        QCOMPARE(store->scopeLabel("channel", "ch2"), QStringLiteral("Channel ch2"));
        QCOMPARE(store->scopeLabel("channel", "gone"), QStringLiteral("this channel"));
        QCOMPARE(store->scopeLabel("workspace", "w2"), QStringLiteral("Other"));
        QCOMPARE(store->scopeLabel("workspace", "gone"), QStringLiteral("this client"));
    }

    void experimentsOfTheReport()
    {
        auto store = newStore();
        QVERIFY(store->experiments().isEmpty());
        LearningReport report;
        Posterior leader;
        leader.factor = QStringLiteral("hook");
        leader.value = QStringLiteral("question");
        leader.n = 20;
        leader.mean = 1;
        // Copied so that the factor stays the same. Two values of one factor are what makes a pair
        // to compare, and the pair gives one experiment, not two.
        Posterior challenger = leader;
        challenger.value = QStringLiteral("number");
        challenger.n = 7.5;
        challenger.mean = 0.5;
        report.posteriors = {leader, challenger};
        store->setLearningReport(report);
        QCOMPARE(store->experiments().size(), 1);
        QCOMPARE(store->experiments().first().progress(), 0.5);
    }

    void captionStyleById()
    {
        auto store = newStore();
        // A catalogue entry with no id of its own. Asking with an empty id must not find it, or a
        // clip without a style would seem to have one.
        CaptionStyleInfo unnamed;
        CaptionStyleInfo lime;
        lime.id = QStringLiteral("simple_lime");
        store->setCaptionStyles({unnamed, lime});
        QCOMPARE(store->captionStyle(QStringLiteral("simple_lime")), std::optional(lime));
        QVERIFY(!store->captionStyle(QString()));
        QVERIFY(!store->captionStyle(std::nullopt));
        QVERIFY(!store->captionStyle(QStringLiteral("bold_box")));
        // Loading needs an engine: nothing happens, and the catalogue stays.
        store->loadCaptionStyles();
        store->loadLearnings();
        QCOMPARE(store->captionStyles().size(), 2);
    }

    void notesOfTheVault()
    {
        // The folder is removed with everything in it when this object goes out of scope, also
        // after a failed check.
        QTemporaryDir vault;
        QDir(vault.path()).mkpath(QStringLiteral("ideas"));
        QFile file(vault.filePath(QStringLiteral("ideas/hook-length.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Short hooks hold.\n");
        // Closing writes out the buffered text; the store opens the file by its path and could
        // otherwise read it empty.
        file.close();

        // Until an index is set the store knows no vault folder, so each lookup gives nothing
        // although the file already exists on disk.
        auto store = newStore();
        QVERIFY(!store->noteURL(QStringLiteral("ideas/hook-length.md")));
        QVERIFY(!store->noteText(QStringLiteral("ideas/hook-length.md")));
        QVERIFY(!store->note(QStringLiteral("Hook-Length")));
        store->revealNote(QStringLiteral("ideas/hook-length.md")); // no index: nothing to show

        KnowledgeIndex index;
        index.path = vault.path();
        index.exists = true;
        KnowledgeIndex::Note note;
        note.path = QStringLiteral("ideas/hook-length.md");
        index.notes = {note};
        store->setKnowledgeIndex(index);

        QCOMPARE(store->noteText(QStringLiteral("ideas/hook-length.md")),
                 std::optional<QString>("Short hooks hold.\n"));
        QVERIFY(!store->noteText(QStringLiteral("ideas/missing.md")));
        // A link as written in a note: the part after the bar is only its label, and the rest
        // matches the file name without regard to case, folder or the .md ending.
        QCOMPARE(store->note(QStringLiteral("Hook-Length|the hook note")), std::optional(note));

        QList<QUrl> revealed;
        // Takes the place of the revealer that fails the test, and collects the addresses in the
        // order of the calls.
        store->setRevealer([&](const QUrl &url) { revealed.append(url); });
        store->revealNote(QStringLiteral("ideas/hook-length.md"));
        store->revealNote(std::nullopt);
        // A path that leads out of the vault is not followed. It ends at the vault folder, just as
        // a call without a path does.
        store->revealNote(QStringLiteral("../outside.md"));
        // The trailing slash matters, because QUrl compares the path as text and the store gives
        // the folder with it.
        const QUrl folder = QUrl::fromLocalFile(vault.path() + u'/');
        QCOMPARE(revealed,
                 (QList<QUrl>{QUrl::fromLocalFile(vault.filePath("ideas/hook-length.md")), folder, folder}));

        QSignalSpy opened(store.get(), &AppModel::openNotePathChanged);
        store->openNote(QStringLiteral("ideas/hook-length.md"));
        QCOMPARE(store->openNotePath(), std::optional<QString>("ideas/hook-length.md"));
        store->openNote(std::nullopt);
        QVERIFY(!store->openNotePath());
        // One signal for opening the note and one for closing it.
        QCOMPARE(opened.count(), 2);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after it
// in this same file; without that the meta-object is missing at link time.
TAVO_TEST_GUILESS_MAIN(StoreFeaturesTest)
#include "test_store_features.moc"
