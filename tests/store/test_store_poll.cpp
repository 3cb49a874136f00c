// The store's side of an engine it is handed, against an engine that holds every request until the test
// answers it: the settings at start-up, answers the app cannot read, and the job watch across engines.
#include "../store_ops/Fixtures.h"
#include "../support/FileChecks.h"
#include "../support/TestMain.h"
#include "KeptChanges.h"
#include "Records/Json.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

using namespace tavo;
using opstest::HeldEngine;

namespace {

Workspace pollClient(const QString &id)
{
    Workspace w;
    w.id = id;
    w.name = id;
    w.color = QStringLiteral("#112233");
    return w;
}

Snapshot withJob(qint64 rev, const QString &status)
{
    Job job;
    job.id = QStringLiteral("j1");
    job.videoId = QStringLiteral("v1");
    job.status = status;
    job.stage = QStringLiteral("done");
    job.clipsReady = 3;
    Video video;
    video.id = QStringLiteral("v1");
    video.workspaceId = QStringLiteral("w1");
    video.title = QStringLiteral("Interview");
    video.latestJob = job;
    Snapshot s;
    s.rev = rev;
    s.workspaces = {pollClient(QStringLiteral("w1"))};
    s.videos = {video};
    return s;
}

bool isSnapshot(const HeldEngine::Request &request)
{
    return request.target.startsWith("/snapshot");
}

// The engine's state for the refusals: a client with one cut video, one clip of it waiting for review and
// one open picture request.
Snapshot waitingClip(qint64 rev)
{
    Snapshot s = withJob(rev, QStringLiteral("succeeded"));
    Clip clip;
    clip.id = QStringLiteral("c1");
    clip.videoId = QStringLiteral("v1");
    clip.jobId = QStringLiteral("j1");
    clip.title = QStringLiteral("The engine's title");
    clip.status = QStringLiteral("ready");
    clip.review = QStringLiteral("unreviewed");
    clip.path = QStringLiteral("/clips/c1.mp4");
    s.clips = {clip};
    ResourceRequest request;
    request.id = QStringLiteral("r1");
    request.workspaceId = QStringLiteral("w1");
    request.videoId = QStringLiteral("v1");
    request.clipId = QStringLiteral("c1");
    request.kind = QStringLiteral("logo");
    request.status = QStringLiteral("open");
    s.requests = QList<ResourceRequest>{request};
    return s;
}

// The engine's state for a burst of decisions: `count` clips of one cut video, none reviewed.
Snapshot clipsToReview(qint64 rev, int count)
{
    Snapshot s = withJob(rev, QStringLiteral("succeeded"));
    for (int i = 0; i < count; ++i) {
        Clip clip;
        clip.id = QStringLiteral("c%1").arg(i);
        clip.videoId = QStringLiteral("v1");
        clip.jobId = QStringLiteral("j1");
        clip.title = clip.id;
        clip.status = QStringLiteral("ready");
        clip.review = QStringLiteral("unreviewed");
        clip.path = QStringLiteral("/clips/%1.mp4").arg(clip.id);
        s.clips.append(clip);
    }
    return s;
}

// What the user sees of the store, as far as the refusals go.
struct Shown {
    QString review;
    QString title;
    qsizetype queued = 0;
    qsizetype approved = 0;
    qsizetype requests = 0;
    QString clientName;
    bool operator==(const Shown &) const = default;
};

Shown shown(const AppModel &store)
{
    Shown s;
    if (!store.allClips().isEmpty()) {
        s.review = store.allClips().first().review;
        s.title = store.allClips().first().title;
    }
    s.queued = store.reviewQueue().size();
    s.approved = store.approvedCount();
    s.requests = store.resourceRequests().size();
    s.clientName = store.workspace() ? store.workspace()->name : QString();
    return s;
}

// Ends with no answer every decision sent from `from` on (the HTTP layer may send one again on a new
// connection by itself) until `done` holds; false if it does not within 10 s of the last request.
bool dropDecisionsUntil(HeldEngine &engine, qsizetype from, const std::function<bool()> &done)
{
    qsizetype seen = from;
    while (!done()) {
        if (engine.requests().size() > seen) {
            if (engine.requests()[seen].method == "PATCH")
                engine.drop(seen);
            ++seen;
            continue;
        }
        if (!QTest::qWaitFor([&] { return engine.requests().size() > seen || done(); }, 10000))
            return false;
    }
    return true;
}

// The first request from `from` on with `method` whose target starts with `path`, once it has come; -1 when
// none comes within 10 s.
qsizetype nextRequest(HeldEngine &engine, const QByteArray &method, const QByteArray &path, qsizetype from)
{
    const auto find = [&]() -> qsizetype {
        for (qsizetype i = from; i < engine.requests().size(); ++i) {
            if (engine.requests()[i].method == method && engine.requests()[i].target.startsWith(path))
                return i;
        }
        return -1;
    };
    if (!QTest::qWaitFor([&] { return find() >= 0; }, 10000))
        return -1;
    return find();
}

// A post of `clipId` scheduled on the first client.
Publication scheduledPost(const QString &id, const QString &clipId)
{
    Publication post;
    post.id = id;
    post.workspaceId = QStringLiteral("w1");
    post.clipId = clipId;
    post.status = QStringLiteral("scheduled");
    post.scheduledAt = QStringLiteral("2026-12-19T17:00:00Z");
    return post;
}

} // namespace

namespace QTest {
template <> inline char *toString(const Shown &s)
{
    return qstrdup(
        QStringLiteral("review %1, title \"%2\", %3 queued, %4 approved, %5 requests, client \"%6\"")
            .arg(s.review, s.title)
            .arg(s.queued)
            .arg(s.approved)
            .arg(s.requests)
            .arg(s.clientName)
            .toUtf8()
            .constData());
}
} // namespace QTest

namespace {

} // namespace

class StorePollTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

    static std::unique_ptr<AppModel> newStore() { return opstest::quietStore(); }

    // Hands the store the engine and lets its settings request fail; the poll's first request follows.
    static bool handOver(AppModel &store, HeldEngine &engine)
    {
        const qsizetype seen = engine.requests().size();
        store.useEngine(engine.client());
        if (!engine.waitForRequests(seen + 1) || engine.requests()[seen].target != "/settings")
            return false;
        engine.reply(seen, 500, QByteArrayLiteral("{\"detail\":\"Not today.\"}"));
        return engine.waitForRequests(seen + 2) && isSnapshot(engine.requests()[seen + 1]);
    }

    // The changes a new run sends once it has the engine's state `shown`, each answered as taken: the target
    // and what it sets (a clip's review, a client's name), then "shown" and what `shownAfter` reads of the
    // store when that is not `meant`.
    static QStringList patchesOfARun(const Snapshot &shown,
                                     const std::function<QString(const AppModel &)> &shownAfter,
                                     const QString &meant)
    {
        HeldEngine engine;
        const auto store = newStore();
        if (!handOver(*store, engine))
            return QStringList{QStringLiteral("no snapshot asked for")};
        engine.replyWith(1, shown);
        if (!QTest::qWaitFor([&] { return store->rev() == shown.rev; }, 10000))
            return QStringList{QStringLiteral("no snapshot shown")};
        QStringList sent;
        qsizetype seen = 2;
        const auto answerChanges = [&](qsizetype upTo) {
            for (; seen < upTo; ++seen) {
                const auto &request = engine.requests()[seen];
                if (request.method != "PATCH")
                    continue;
                if (request.target.startsWith("/clips/")) {
                    Clip taken = shown.clips.value(1);
                    taken.review = request.json().value(u"review").toString();
                    sent.append(QString::fromUtf8(request.target) + u' ' + taken.review);
                    engine.replyWith(seen, taken);
                } else {
                    Workspace stored = shown.workspaces.value(0);
                    stored.name = request.json().value(u"name").toString();
                    sent.append(QString::fromUtf8(request.target) + u' ' + stored.name);
                    engine.replyWith(seen, stored);
                }
            }
        };
        // A change sent counts as running from then on, but its connection may reach the engine after a fence
        // sent later on a connection of its own: each is answered as it comes in.
        while (store->operationsRunning() > 0) {
            if (!QTest::qWaitFor(
                    [&] { return engine.requests().size() > seen || store->operationsRunning() == 0; },
                    10000))
                break;
            answerChanges(engine.requests().size());
        }
        answerChanges(engine.requestsUpToAFence(engine.client()));
        if (!opstest::allAnswered(*store))
            sent.append(QStringLiteral("unanswered"));
        if (!sent.isEmpty() && shownAfter(*store) != meant)
            sent.append(QStringLiteral("shown ") + shownAfter(*store));
        store->shutdown();
        return sent;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    // Settings that cannot be had leave none, and the engine is ready all the same; the poll's first request
    // carries no revision.
    void settingsFailureStillReady()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setSettings(EngineSettings{});
        QVERIFY(handOver(*store, engine));
        QVERIFY(store->engineState().isReady());
        QCOMPARE(store->settings(), std::nullopt);
        QCOMPARE(engine.requests()[1].target, QByteArray("/snapshot"));
        QCOMPARE(store->banner(), std::nullopt);
        store->shutdown();
    }

    // An answer the app cannot read is shown once per distinct text and does not restart the engine; the
    // loop asks again and mirrors the next good answer.
    void unreadableSnapshotsKeepPolling()
    {
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        const auto client = store->client();

        engine.reply(1, 200, QByteArrayLiteral("{\"rev\": \"seven\"}"));
        QTRY_VERIFY(store->banner().has_value());
        const Banner first = *store->banner();
        QVERIFY(first.isError);
        QVERIFY2(first.message.contains(u"rev"), qPrintable(first.message));

        // The same text again shows nothing; another text does.
        QVERIFY(engine.waitForRequests(3));
        QVERIFY(isSnapshot(engine.requests()[2]));
        store->setBanner(std::nullopt);
        engine.reply(2, 200, QByteArrayLiteral("{\"rev\": \"seven\"}"));
        QVERIFY(engine.waitForRequests(4));
        QCOMPARE(store->banner(), std::nullopt);
        engine.reply(3, 200, QByteArrayLiteral("[]"));
        QTRY_VERIFY(store->banner().has_value());
        QVERIFY(store->banner()->isError);
        QVERIFY(store->banner()->message != first.message);

        QVERIFY(engine.waitForRequests(5));
        engine.replyWith(4, withJob(4, QStringLiteral("running")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(4));
        QCOMPARE(store->workspaces().size(), 1);
        QVERIFY(store->engineState().isReady());
        QCOMPARE(store->client(), client);
        store->shutdown();
    }

    // Until its first state is read, a ready engine's library is being read, not empty: the status says so
    // rather than "Ready", and a user who has not finished onboarding is not sent to it. The first state
    // decides, one with no client at all too (it changes no list, and is said all the same).
    void aStateNotYetReadIsNoEmptyHome()
    {
        using Dot = AppModel::StatusDot;
        HeldEngine engine;
        const auto store = newStore();
        store->setAccountChecked(true);
        store->setSignedIn(true);
        store->setOnboardingDone(false);
        QSignalSpy read(store.get(), &AppModel::knowsEngineStateChanged);
        QVERIFY(handOver(*store, engine));
        QVERIFY(store->engineState().isReady());
        const AppModel::StatusLine reading{Dot::Wait, QStringLiteral("Reading the library")};
        QCOMPARE(store->statusLine(), reading);
        QVERIFY(!store->needsOnboarding());
        QCOMPARE(read.size(), 0);

        Snapshot nothing;
        nothing.rev = opstest::nextRev();
        engine.replyWith(1, nothing);
        QTRY_COMPARE(read.size(), 1);
        QVERIFY(store->knowsEngineState());
        QCOMPARE(store->statusLine(), (AppModel::StatusLine{Dot::Go, QStringLiteral("Ready")}));
        QVERIFY(store->needsOnboarding());

        QVERIFY(engine.waitForRequests(3));
        engine.replyWith(2, withJob(opstest::nextRev(), QStringLiteral("running")));
        QTRY_VERIFY(!store->needsOnboarding());
        QCOMPARE(read.size(), 1);
        store->shutdown();
    }

    // A start whose first state cannot be read holds no state, and says so: its status is not "Ready", and
    // a user who has not finished onboarding is not taken for one without videos. A state that cannot be
    // read after one was read keeps what was read, and the job's last progress is no longer the status.
    void aStateThatCannotBeReadIsNoEmptyHome()
    {
        using Dot = AppModel::StatusDot;
        HeldEngine engine;
        const auto store = newStore();
        store->setAccountChecked(true);
        store->setSignedIn(true);
        store->setOnboardingDone(false);
        QVERIFY(handOver(*store, engine));
        QVERIFY(!store->needsOnboarding()); // nothing read yet: no empty home either

        engine.reply(1, 200, QByteArrayLiteral("{\"rev\": \"seven\"}"));
        const AppModel::StatusLine unreadable{Dot::Stop, QStringLiteral("Can't read the engine's state")};
        QTRY_COMPARE(store->statusLine(), unreadable);
        QVERIFY(store->engineState().isReady());
        QVERIFY(!store->knowsEngineState());
        QVERIFY(!store->needsOnboarding());

        QVERIFY(engine.waitForRequests(3));
        Snapshot running = withJob(opstest::nextRev(), QStringLiteral("running"));
        running.videos[0].latestJob->message = QStringLiteral("Rendering clip 3 of 3");
        running.videos[0].latestJob->progress = 82;
        engine.replyWith(2, running);
        const AppModel::StatusLine progress{Dot::Wait, QStringLiteral("Rendering clip 3 of 3 · 82%")};
        QTRY_COMPARE(store->statusLine(), progress);
        QVERIFY(store->knowsEngineState());

        QVERIFY(engine.waitForRequests(4));
        engine.reply(3, 200, QByteArrayLiteral("[]"));
        QTRY_COMPARE(store->statusLine(), unreadable);
        QCOMPARE(store->allVideos(), running.videos);
        QVERIFY(!store->needsOnboarding());

        // Read again, the state is current again.
        QVERIFY(engine.waitForRequests(5));
        engine.replyWith(4, running);
        QTRY_COMPARE(store->statusLine(), progress);
        store->shutdown();
    }

    // An operation whose effect the store shows before the engine answers, refused by the engine (a full
    // disk answers 500): the engine's state shows again at once, not at its next unrelated change. The poll
    // asks for everything without waiting, and the store takes it although its revision is the one it has.
    void refusalsShowTheEnginesStateAtOnce_data()
    {
        QTest::addColumn<std::function<void(AppModel &)>>("operation");
        QTest::addColumn<QString>("told"); // the engine's sentence, or with the clip a decision was on
        const Clip clip = waitingClip(1).clips.first();
        const QString engines = QStringLiteral("No space left on device");
        QTest::newRow("review decision")
            << std::function<void(AppModel &)>(
                   [clip](AppModel &s) { s.setReview(clip, QStringLiteral("approved")); })
            << QStringLiteral(
                   "Your decision on \u201cThe engine's title\u201d wasn't stored, so the clip is back "
                   "in Review. No space left on device");
        QTest::newRow("clip name") << std::function<void(AppModel &)>([clip](AppModel &s) {
            s.rename(clip, QStringLiteral("Typed title"), clip.description, std::nullopt);
        }) << engines;
        QTest::newRow("headline") << std::function<void(AppModel &)>([clip](AppModel &s) {
            s.useHeadline(clip, QStringLiteral("A headline"));
        }) << engines;
        QTest::newRow("picture request skipped")
            << std::function<void(AppModel &)>([](AppModel &s) { s.skip(s.resourceRequests().first()); })
            << engines;
        QTest::newRow("client saved") << std::function<void(AppModel &)>([](AppModel &s) {
            Workspace client = *s.workspace();
            client.name = QStringLiteral("Renamed");
            s.save(client);
        }) << engines;
    }
    void refusalsShowTheEnginesStateAtOnce()
    {
        QFETCH(std::function<void(AppModel &)>, operation);
        QFETCH(QString, told);
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        engine.replyWith(1, waitingClip(1));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        const Shown engines = shown(*store);
        QCOMPARE(engines.queued, 1);
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change

        operation(*store);
        QVERIFY(shown(*store) != engines); // shown before the answer
        QVERIFY(engine.waitForRequests(4));
        QVERIFY(!isSnapshot(engine.requests()[3]));
        engine.reply(3, 500, QByteArrayLiteral("{\"detail\":\"No space left on device\"}"));
        QTRY_COMPARE(store->banner(), std::optional(Banner{told, true}));

        // The refusal changed nothing in the engine, so no change of its own would come.
        QVERIFY(engine.waitForRequests(5, 2000));
        QCOMPARE(engine.requests()[4].target, QByteArray("/snapshot"));
        engine.replyWith(4, waitingClip(1));
        QTRY_COMPARE(shown(*store), engines);
        QVERIFY(opstest::allAnswered(*store));
        store->shutdown();
    }

    // Another program holds the engine's store: each decision is refused after the engine's own wait for the
    // store, one after the other, seconds apart, longer than a banner shows. The last refusal's banner names
    // every decision of the burst (all on their way together) but one decided again since; a refusal after
    // the burst is told on its own.
    void refusalsOfOneBurstAreNamedTogether_data()
    {
        QTest::addColumn<bool>("decidedAgain");
        QTest::newRow("both back in Review") << false;
        QTest::newRow("the first decided again meanwhile") << true;
    }
    void refusalsOfOneBurstAreNamedTogether()
    {
        QFETCH(bool, decidedAgain);
        HeldEngine engine;
        const auto store = newStore();
        store->setBannerDurations(200, 400);
        QVERIFY(handOver(*store, engine));
        const Snapshot engines = clipsToReview(1, 3);
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        const auto bannerText = [&] { return store->banner() ? store->banner()->message : QString(); };
        // The next decision on `clipId` the store sent that has no answer yet.
        QSet<qsizetype> answered;
        const auto sent = [&](const QString &clipId) -> qsizetype {
            const QByteArray target = "/clips/" + clipId.toUtf8();
            for (qsizetype i = 3;; ++i) {
                if (!engine.waitForRequests(i + 1))
                    return -1;
                const auto &request = engine.requests()[i];
                if (request.method == "PATCH" && request.target == target && !answered.contains(i)) {
                    answered.insert(i);
                    return i;
                }
            }
        };
        const QByteArray locked("{\"detail\":\"database is locked\"}");
        const auto refuse = [&](const QString &clipId) {
            const qsizetype at = sent(clipId);
            if (at >= 0)
                engine.reply(at, 500, locked);
            return at >= 0;
        };

        store->setReview(engines.clips[0], QStringLiteral("approved"));
        store->setReview(engines.clips[1], QStringLiteral("rejected"));
        QVERIFY(refuse(QStringLiteral("c0")));
        QTRY_COMPARE(bannerText(),
                     QStringLiteral("Your decision on \u201cc0\u201d wasn't stored, so the clip is "
                                    "back in Review. database is locked"));
        QTRY_COMPARE(store->banner(), std::nullopt);
        if (decidedAgain)
            store->setReview(store->allClips().value(0), QStringLiteral("rejected"));
        QVERIFY(refuse(QStringLiteral("c1")));
        QTRY_COMPARE(bannerText(),
                     decidedAgain
                         ? QStringLiteral("Your decision on \u201cc1\u201d wasn't stored, so the clip is "
                                          "back in Review. database is locked")
                         : QStringLiteral("Your decisions on \u201cc0\u201d and \u201cc1\u201d weren't "
                                          "stored, so the clips are back in Review. database is locked"));
        if (decidedAgain) {
            Clip taken = engines.clips[0];
            taken.review = QStringLiteral("rejected");
            const qsizetype at = sent(QStringLiteral("c0"));
            QVERIFY(at >= 0);
            engine.replyWith(at, taken);
        }
        QTRY_COMPARE(store->banner(), std::nullopt);

        // The burst is over: a later refusal is told alone.
        store->setReview(store->allClips().value(2), QStringLiteral("approved"));
        QVERIFY(refuse(QStringLiteral("c2")));
        QTRY_COMPARE(bannerText(),
                     QStringLiteral("Your decision on \u201cc2\u201d wasn't stored, so the clip is "
                                    "back in Review. database is locked"));
        store->shutdown();
    }

    // A burst of refused decisions (a full disk): the store asks for the engine's whole state once, and once
    // more for the refusals that came while it was on its way, not once per refusal. A decision still on its
    // way meanwhile is never shown undone by those answers, which the engine built before it took it.
    void aBurstOfRefusalsAsksForTheWholeStateTwiceAtMost()
    {
        constexpr int refusedCount = 50;
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        const Snapshot engines = clipsToReview(1, refusedCount + 1);
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change

        const QString lastId = QStringLiteral("c%1").arg(refusedCount);
        QSet<QString> inFlight;
        int shownUndone = 0;
        const auto countUndone = [&] {
            for (const Clip &clip : store->allClips())
                shownUndone += inFlight.contains(clip.id) && clip.review != u"approved" ? 1 : 0;
        };
        connect(store.get(), &AppModel::allClipsChanged, this, countUndone);
        for (const Clip &clip : engines.clips) {
            inFlight.insert(clip.id);
            store->setReview(clip, QStringLiteral("approved"));
        }
        QCOMPARE(store->approvedCount(), refusedCount + 1);

        // The engine refuses all but the last decision, which it holds; the whole state it is asked for comes
        // only once every refusal is in, as from an engine slowed by them.
        int refused = 0;
        QList<qsizetype> whole;
        std::optional<qsizetype> last;
        qsizetype next = 3;
        while (refused < refusedCount || whole.isEmpty() || !last) {
            QVERIFY2(engine.waitForRequests(next + 1), qPrintable(QStringLiteral("%1 refused").arg(refused)));
            const HeldEngine::Request &request = engine.requests()[next];
            if (request.method == "PATCH") {
                const QString id = QString::fromUtf8(request.target.mid(request.target.lastIndexOf('/') + 1));
                if (id == lastId) {
                    last = next;
                } else {
                    inFlight.remove(id);
                    engine.reply(next, 500, QByteArrayLiteral("{\"detail\":\"No space left on device\"}"));
                    ++refused;
                }
            } else if (request.target == "/snapshot") {
                whole.append(next);
            }
            ++next;
        }
        QCOMPARE(whole.size(), 1);
        QVERIFY(last);
        engine.replyWith(whole.first(), engines);
        // One more for the refusals that came meanwhile, and then the poll again.
        QVERIFY(engine.waitForRequests(next + 1));
        QCOMPARE(engine.requests()[next].target, QByteArray("/snapshot"));
        engine.replyWith(next, engines);
        QVERIFY(engine.waitForRequests(next + 2));
        QVERIFY(engine.requests()[next + 1].target.startsWith("/snapshot?since=1"));
        QCOMPARE(store->approvedCount(), 1); // the decision in flight, and no refused one

        Clip taken = engines.clips.last();
        taken.review = QStringLiteral("approved");
        inFlight.remove(lastId);
        engine.replyWith(*last, taken);
        QTRY_VERIFY(opstest::allAnswered(*store));
        QCOMPARE(store->approvedCount(), 1);
        QCOMPARE(shownUndone, 0);
        store->shutdown();
    }

    // Rejecting a clip withdraws its waiting post at once; a snapshot the engine built before it took the
    // rejection (the poll's answer to another change) still shows the post waiting, and must not bring it
    // back until the engine has answered.
    void aRejectionInFlightKeepsItsPostWithdrawn()
    {
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        Snapshot engines = clipsToReview(1, 1);
        engines.clips[0].review = QStringLiteral("approved");
        engines.publications = QList<Publication>{scheduledPost(QStringLiteral("p1"), engines.clips[0].id)};
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        const auto postStatus = [&] { return store->allPublications().value(0).status; };
        QCOMPARE(postStatus(), QStringLiteral("scheduled"));

        int shownWaiting = 0;
        connect(store.get(), &AppModel::allPublicationsChanged, this,
                [&] { shownWaiting += postStatus() == u"scheduled" ? 1 : 0; });
        store->setReview(engines.clips[0], QStringLiteral("rejected"));
        QCOMPARE(postStatus(), QStringLiteral("canceled"));
        QVERIFY(engine.waitForRequests(4));
        QCOMPARE(engine.requests()[3].method, QByteArray("PATCH"));

        // Another change in the engine, from before it took the rejection.
        Snapshot before = engines;
        before.rev = 2;
        engine.replyWith(2, before);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));
        QCOMPARE(postStatus(), QStringLiteral("canceled"));

        Clip rejected = engines.clips[0];
        rejected.review = QStringLiteral("rejected");
        engine.replyWith(3, rejected);
        QTRY_VERIFY(opstest::allAnswered(*store));
        Snapshot after = before;
        after.rev = 3;
        after.clips[0] = rejected;
        after.publications->first().status = QStringLiteral("canceled");
        QVERIFY(engine.waitForRequests(5));
        engine.replyWith(4, after);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(3));
        QCOMPARE(postStatus(), QStringLiteral("canceled"));
        QCOMPARE(shownWaiting, 0);
        store->shutdown();
    }

    // A decision whose connection ended with no answer may never have been read: it stays shown, the user is
    // told it waits, and it goes again once the engine answers (setting a review twice is harmless). A newer
    // decision for the clip made meanwhile replaces it; one the engine never takes is given up after a few
    // sendings, and the engine's state shows again.
    void aDecisionTheEngineNeverAnsweredIsSentAgain_data()
    {
        QTest::addColumn<bool>("decidedAgain");
        QTest::addColumn<bool>("neverTaken");
        QTest::newRow("sent again") << false << false;
        QTest::newRow("a newer decision replaces it") << true << false;
        QTest::newRow("given up") << false << true;
    }

    void aDecisionTheEngineNeverAnsweredIsSentAgain()
    {
        QFETCH(bool, decidedAgain);
        QFETCH(bool, neverTaken);
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        const Snapshot engines = clipsToReview(1, 2);
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        const auto review = [&] { return store->allClips().value(0).review; };
        const auto bannerText = [&] { return store->banner() ? store->banner()->message : QString(); };
        const QString waits =
            QStringLiteral("The engine isn't answering. This will be sent again when it does.");

        // Drops every request for the clip until the store reports it; the poll and anything else are left.
        qsizetype seen = 3;
        QList<QByteArray> dropped;
        const auto dropUntilReported = [&](const QString &expected) {
            while (bannerText() != expected) {
                if (engine.requests().size() > seen) {
                    const auto &request = engine.requests()[seen];
                    if (request.method == "PATCH") {
                        dropped.append(request.body);
                        engine.drop(seen);
                    }
                    ++seen;
                    continue;
                }
                if (!QTest::qWaitFor(
                        [&] { return engine.requests().size() > seen || bannerText() == expected; }, 10000))
                    return false;
            }
            return true;
        };

        store->setReview(engines.clips[0], QStringLiteral("approved"));
        QVERIFY(dropUntilReported(waits));
        QVERIFY(!dropped.isEmpty());
        QCOMPARE(review(), QStringLiteral("approved"));

        // The store asks for the whole state, which does not hold the decision: it stays shown.
        QString decided = QStringLiteral("approved");
        if (decidedAgain) {
            decided = QStringLiteral("rejected");
            store->setReview(store->allClips().value(0), decided);
        }
        const auto nextOf = [&](const QByteArray &method, qsizetype from) -> qsizetype {
            if (!QTest::qWaitFor(
                    [&] {
                        for (qsizetype i = from; i < engine.requests().size(); ++i) {
                            if (engine.requests()[i].method == method)
                                return true;
                        }
                        return false;
                    },
                    10000))
                return -1;
            for (qsizetype i = from; i < engine.requests().size(); ++i) {
                if (engine.requests()[i].method == method)
                    return i;
            }
            return -1;
        };
        const qsizetype afterDrop = seen;
        if (decidedAgain) {
            // The newer decision goes at once; the one waiting is not sent after it.
            const qsizetype newer = nextOf("PATCH", seen);
            QVERIFY(newer >= 0);
            QCOMPARE(engine.requests()[newer].json().value(u"review").toString(), decided);
            Clip rejected = engines.clips[0];
            rejected.review = decided;
            engine.replyWith(newer, rejected);
        }
        const qsizetype whole = nextOf("GET", afterDrop);
        QVERIFY(whole >= 0);
        QVERIFY(!engine.requests()[whole].target.contains("rev="));
        Snapshot unchanged = engines;
        engine.replyWith(whole, unchanged);
        QTRY_VERIFY(engine.requests().size() > whole + 1);
        QCOMPARE(review(), decided);

        if (neverTaken) {
            // Every sending ends with no answer, and every whole state asked for holds no decision: after the
            // last sending the engine's state shows again.
            seen = whole + 1;
            while (review() == decided) {
                QVERIFY(QTest::qWaitFor(
                    [&] { return review() != decided || engine.requests().size() > seen; }, 10000));
                for (; seen < engine.requests().size(); ++seen) {
                    const auto &request = engine.requests()[seen];
                    if (request.method == "PATCH")
                        engine.drop(seen);
                    else if (!request.target.contains("rev="))
                        engine.replyWith(seen, unchanged);
                }
                QVERIFY(seen < 100);
            }
            QCOMPARE(review(), QStringLiteral("unreviewed"));
            QVERIFY(bannerText() != waits);
            store->shutdown();
            return;
        }

        if (!decidedAgain) {
            const qsizetype again = nextOf("PATCH", whole + 1);
            QVERIFY(again >= 0);
            QCOMPARE(engine.requests()[again].json().value(u"review").toString(), decided);
            Clip approved = engines.clips[0];
            approved.review = decided;
            engine.replyWith(again, approved);
        }
        QTRY_VERIFY(opstest::allAnswered(*store));
        // What the banner promised has been sent: it promises it no longer.
        QCOMPARE(bannerText(), QString());
        // One decision went after the drop, the newest: the fence sees no other.
        const qsizetype upToFence = engine.requestsUpToAFence(engine.client());
        QStringList sent;
        for (qsizetype i = afterDrop; i < upToFence; ++i) {
            if (engine.requests()[i].method == "PATCH")
                sent.append(engine.requests()[i].json().value(u"review").toString());
        }
        QCOMPARE(sent, QStringList{decided});
        QCOMPARE(review(), decided);
        store->shutdown();
    }

    // A view gives the record of the clip it shows, and moves on to the next clip as soon as it sees the
    // decision (Review does): the decision stays with the clip it was made for, shown over the engine's
    // state until the engine has it, and a rejection withdraws that clip's posts, not the next one's.
    void aDecisionStaysWithItsClipWhenTheViewMovesOn_data()
    {
        QTest::addColumn<QString>("review");
        QTest::newRow("approved") << QStringLiteral("approved");
        QTest::newRow("rejected") << QStringLiteral("rejected");
    }
    void aDecisionStaysWithItsClipWhenTheViewMovesOn()
    {
        QFETCH(QString, review);
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        Snapshot engines = clipsToReview(1, 2);
        engines.publications = QList<Publication>{scheduledPost(QStringLiteral("p0"), engines.clips[0].id)};
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3));

        Clip shown = store->allClips()[1];
        const auto movesOn = connect(store.get(), &AppModel::allClipsChanged, this, [&] {
            for (const Clip &c : store->allClips()) {
                if (c.review == u"unreviewed")
                    shown = c;
            }
        });
        store->setReview(shown, review);
        disconnect(movesOn);
        QCOMPARE(shown.id, QStringLiteral("c0"));
        QVERIFY(engine.waitForRequests(4));
        QCOMPARE(engine.requests()[3].target, QByteArray("/clips/c1"));

        // A change in the engine from before it took the decision.
        engines.rev = 2;
        engine.replyWith(2, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));
        const auto reviews = [&] {
            QStringList out;
            for (const Clip &c : store->allClips())
                out << c.id + u' ' + c.review;
            return out;
        };
        QCOMPARE(reviews(), QStringList({QStringLiteral("c0 unreviewed"), QStringLiteral("c1 ") + review}));
        QCOMPARE(store->allPublications().value(0).status, QStringLiteral("scheduled"));
        QCOMPARE(store->reviewQueueCount(), 1);
        // Taken, so that no decision is kept for a later run.
        Clip taken = engines.clips[1];
        taken.review = review;
        engine.replyWith(3, taken);
        QTRY_VERIFY(opstest::allAnswered(*store));
        store->shutdown();
    }

    // A decision still waiting to be sent when the app quits outlives the quit: the next run sends it once
    // the engine's state shows the clip, and, once the engine has it, the run after that sends nothing. It is
    // sent only to the clip it was made for, while the engine shows that clip as the user found it: not to a
    // clip of a new library under the same id, nor over a decision someone made since.
    void aDecisionWaitingAtQuitIsSentAtTheNextStart_data()
    {
        QTest::addColumn<QString>("nextEngine");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the same clip") << "same" << QStringList{"/clips/c1 approved"};
        QTest::newRow("a new library: another clip of that id") << "new library" << QStringList();
        QTest::newRow("decided since") << "decided since" << QStringList();
    }
    void aDecisionWaitingAtQuitIsSentAtTheNextStart()
    {
        QFETCH(QString, nextEngine);
        QFETCH(QStringList, expected);
        const QString waits =
            QStringLiteral("The engine isn't answering. This will be sent again when it does.");
        Snapshot engines = clipsToReview(1, 2);
        for (Clip &clip : engines.clips)
            clip.createdAt = QStringLiteral("2026-12-16T10:00:00.000Z");
        Snapshot next = engines;
        if (nextEngine == u"new library")
            next.clips[1].createdAt = QStringLiteral("2026-12-17T08:30:00.000Z");
        if (nextEngine == u"decided since")
            next.clips[1].review = QStringLiteral("rejected");
        {
            HeldEngine engine;
            const auto store = newStore();
            QVERIFY(handOver(*store, engine));
            engine.replyWith(1, engines);
            QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
            QVERIFY(engine.waitForRequests(3));
            store->setReview(engines.clips[1], QStringLiteral("approved"));
            QVERIFY(engine.waitForRequests(4));
            QCOMPARE(engine.requests()[3].method, QByteArray("PATCH"));
            QVERIFY(dropDecisionsUntil(engine, 3,
                                       [&] { return store->banner() && store->banner()->message == waits; }));
            store->shutdown();
        }
        const auto shownApproved = [](const AppModel &store) { return store.allClips().value(1).review; };
        QCOMPARE(patchesOfARun(next, shownApproved, "approved"), expected);
        // Taken or let go, it is no longer kept: the run after that sends nothing of it.
        QCOMPARE(patchesOfARun(next, shownApproved, "approved"), QStringList());
    }

    // A decision that cannot be kept for the next start (the settings folder cannot be written) is said to be
    // so while the clip shows it and it waits for the engine: a quit would lose it.
    void aDecisionThatCannotBeKeptIsSaid()
    {
        filecheck::BlockedSettingsFolder blocked;
        QVERIFY(blocked.isBlocked());
        HeldEngine engine;
        const auto store = newStore();
        // Shown until something takes it back, however slow the machine.
        store->setBannerDurations(600000, 600000);
        QVERIFY(handOver(*store, engine));
        engine.replyWith(1, clipsToReview(1, 1));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3));
        store->setReview(store->allClips().value(0), QStringLiteral("rejected"));
        QVERIFY(engine.waitForRequests(4));
        QCOMPARE(store->allClips().value(0).review, QStringLiteral("rejected"));
        QTRY_VERIFY(store->banner() && store->banner()->isError &&
                    store->banner()->message.startsWith(
                        u"What waits for the engine could not be kept for the next start: "));
        // Said again when the user quits, before the quit drops it.
        const QString lost = store->lostByAQuit(std::chrono::seconds(10));
        QVERIFY2(
            lost.startsWith(u"What waits for the engine could not be kept for the next start (") &&
                lost.contains(u"): 1 review decision. If tavo quits before the engine has it, it is lost."),
            qPrintable(lost));
        // The folder back, the quit asks of the disk as it is now: written, nothing is lost, and the word
        // that it could not be kept goes.
        const auto saysNotKept = [&] {
            return store->banner() &&
                   store->banner()->message.startsWith(u"What waits for the engine could not be kept");
        };
        QVERIFY(blocked.unblock());
        store->keepAgain();
        QCOMPARE(store->lostByAQuit(std::chrono::seconds(10)), QString());
        QVERIFY(QFile::exists(KeptChanges::defaultPath()));
        QTRY_VERIFY(!saysNotKept());
        // Failing again, it is said again.
        {
            filecheck::BlockedSettingsFolder again;
            QVERIFY(again.isBlocked());
            store->setReview(store->allClips().value(0), QStringLiteral("approved"));
            QTRY_VERIFY(saysNotKept());
            QVERIFY(again.unblock());
            store->keepAgain();
            QTRY_VERIFY(!saysNotKept());
        }
        store->shutdown();
        QVERIFY(QFile::remove(KeptChanges::defaultPath()));
    }

    // A kept file the next start cannot read is said once, where the user works, when the engine's first
    // state comes: not dropped without a word, and not gone before the user closes it. A banner of something
    // else shows over it for its time.
    void aKeptFileThatCannotBeReadIsSaid()
    {
        const QString kept = KeptChanges::defaultPath();
        QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
        QFile damaged(kept);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"version\":1,\"decisions\":[{\"clip_id\":\"c1\",\"rev");
        damaged.close();
        const auto cleanUp = qScopeGuard([&] { QFile::remove(kept + QStringLiteral(".unread")); });
        HeldEngine engine;
        const auto store = newStore();
        store->setBannerDurations(30, 60);
        QVERIFY(handOver(*store, engine));
        QVERIFY(!store->banner());
        engine.replyWith(1, clipsToReview(1, 1));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(store->banner() && store->banner()->isError);
        const Banner said = *store->banner();
        QVERIFY2(said.message.startsWith(u"What waited for the engine at the last quit could not be "
                                         u"read (the file is damaged), so it was not sent"),
                 qPrintable(said.message));
        QTest::qWait(300);
        QCOMPARE(store->banner(), said);
        store->show(QStringLiteral("Reference read"));
        QCOMPARE(store->banner()->message, QStringLiteral("Reference read"));
        QTRY_COMPARE(store->banner(), said);
        store->closeBanner();
        QCOMPARE(store->banner(), std::nullopt);
        QTest::qWait(100);
        QCOMPARE(store->banner(), std::nullopt);
        QVERIFY(engine.waitForRequests(3));
        QVERIFY(isSnapshot(engine.requests()[2]));
        engine.replyWith(2, clipsToReview(2, 1));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));
        QVERIFY(!store->banner());
        store->shutdown();
    }

    // A client copy that got no answer waits for the engine, and outlives a quit as a decision does: the next
    // run sends it while the engine still shows that client (not another of a new library under its id), and
    // once it is stored the run after that sends nothing. So does one still on its way at the quit (an engine
    // that does not answer at all): no answer ever comes to say it waits.
    void aClientCopyWaitingAtQuitIsSentAtTheNextStart_data()
    {
        QTest::addColumn<QString>("atQuit");
        QTest::addColumn<QString>("nextEngine");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the same client") << "no answer"
                                         << "same" << QStringList{"/workspaces/w1 Typed before the quit"};
        QTest::newRow("a new library: another client of that id") << "no answer"
                                                                  << "new library" << QStringList();
        QTest::newRow("on its way at the quit")
            << "on its way"
            << "same" << QStringList{"/workspaces/w1 Typed before the quit"};
    }
    void aClientCopyWaitingAtQuitIsSentAtTheNextStart()
    {
        QFETCH(QString, atQuit);
        QFETCH(QString, nextEngine);
        QFETCH(QStringList, expected);
        const QString waits =
            QStringLiteral("The engine isn't answering. This will be sent again when it does.");
        Snapshot engines = withJob(1, QStringLiteral("succeeded"));
        engines.workspaces[0].createdAt = QStringLiteral("2026-12-16T09:00:00.000Z");
        Snapshot next = engines;
        if (nextEngine == u"new library")
            next.workspaces[0].createdAt = QStringLiteral("2026-12-17T08:30:00.000Z");
        {
            HeldEngine engine;
            const auto store = newStore();
            QVERIFY(handOver(*store, engine));
            engine.replyWith(1, engines);
            QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
            QVERIFY(engine.waitForRequests(3));
            Workspace typed = store->workspaces().value(0);
            typed.name = QStringLiteral("Typed before the quit");
            store->save(typed);
            QVERIFY(engine.waitForRequests(4));
            QCOMPARE(engine.requests()[3].target, QByteArray("/workspaces/w1"));
            if (atQuit == u"no answer")
                QVERIFY(dropDecisionsUntil(
                    engine, 3, [&] { return store->banner() && store->banner()->message == waits; }));
            store->shutdown();
        }
        const auto shownName = [](const AppModel &store) {
            return store.workspaces().isEmpty() ? QString() : store.workspaces().first().name;
        };
        QCOMPARE(patchesOfARun(next, shownName, "Typed before the quit"), expected);
        QCOMPARE(patchesOfARun(next, shownName, "Typed before the quit"), QStringList());
    }

    // A client save that got no answer waits, and goes once the engine answers again: the next state read
    // sends it, whether polls failed meanwhile or (as here) none did.
    void aClientSaveWithNoAnswerGoesWhenTheEngineAnswersAgain()
    {
        const QString waits =
            QStringLiteral("The engine isn't answering. This will be sent again when it does.");
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        Snapshot engines = withJob(1, QStringLiteral("succeeded"));
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3));
        Workspace typed = store->workspaces().value(0);
        typed.name = QStringLiteral("Typed while the engine was silent");
        store->save(typed);
        const qsizetype first = nextRequest(engine, "PATCH", "/workspaces/w1", 3);
        QVERIFY(first >= 0);
        QVERIFY(dropDecisionsUntil(engine, first,
                                   [&] { return store->banner() && store->banner()->message == waits; }));
        QCOMPARE(store->workspaces().value(0).name, typed.name);

        // The engine's state, asked for in whole after the save failed, comes: the engine answers again.
        qsizetype whole = -1;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (qsizetype i = first + 1; i < engine.requests().size() && whole < 0; ++i) {
                    if (engine.requests()[i].method == "GET" && engine.requests()[i].target == "/snapshot")
                        whole = i;
                }
                return whole >= 0;
            },
            10000));
        engines.rev = 2;
        engine.replyWith(whole, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));
        QCOMPARE(store->workspaces().value(0).name, typed.name);

        const qsizetype again = nextRequest(engine, "PATCH", "/workspaces/w1", whole + 1);
        QVERIFY2(again >= 0, "the waiting save was not sent again");
        QCOMPARE(engine.requests()[again].json().value(u"name").toString(), typed.name);
        Workspace stored = engines.workspaces.value(0);
        stored.name = typed.name;
        engine.replyWith(again, stored);
        QTRY_VERIFY(opstest::allAnswered(*store));
        // What the banner promised has been sent.
        QVERIFY(!store->banner() || store->banner()->message != waits);
        store->shutdown();
    }

    // Two quick decisions for one clip (a double press): the later one goes only once the earlier one has its
    // answer, so that the engine takes them in the order made and ends with what the user did last, however
    // late the earlier one's answer comes. An earlier one that gets no answer is not sent again after it, and
    // its end is no failure the user has to hear of; the rejection's withdrawn post stays withdrawn.
    void aClipsDecisionsReachTheEngineInTheOrderMade_data()
    {
        QTest::addColumn<bool>("olderAnswered"); // the approval gets its answer late, or none
        QTest::newRow("the approval answered late") << true;
        QTest::newRow("the approval never answered") << false;
    }
    void aClipsDecisionsReachTheEngineInTheOrderMade()
    {
        QFETCH(bool, olderAnswered);
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        Snapshot engines = clipsToReview(1, 1);
        engines.publications = QList<Publication>{scheduledPost(QStringLiteral("p0"), engines.clips[0].id)};
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        const auto review = [&] { return store->allClips().value(0).review; };
        const auto patches = [&](qsizetype from, qsizetype to) {
            QStringList sent;
            for (qsizetype i = from; i < to; ++i) {
                if (engine.requests()[i].method == "PATCH")
                    sent.append(engine.requests()[i].json().value(u"review").toString());
            }
            return sent;
        };

        store->setReview(engines.clips[0], QStringLiteral("approved"));
        QVERIFY(engine.waitForRequests(4));
        const qsizetype older = 3;
        store->setReview(store->allClips().value(0), QStringLiteral("rejected"));
        QCOMPARE(review(), QStringLiteral("rejected"));
        QCOMPARE(store->allPublications().value(0).status, QStringLiteral("canceled"));
        // Nothing more goes while the approval waits for its answer.
        QCOMPARE(patches(older, engine.requestsUpToAFence(engine.client())), QStringList{"approved"});

        Clip approved = engines.clips[0];
        approved.review = QStringLiteral("approved");
        if (olderAnswered)
            engine.replyWith(older, approved);
        else
            engine.drop(older);
        // The rejection follows (an approval the HTTP layer sends again on a new connection goes unanswered).
        qsizetype newer = older + 1;
        for (;; ++newer) {
            QVERIFY(engine.waitForRequests(newer + 1));
            const HeldEngine::Request &request = engine.requests()[newer];
            if (request.method != "PATCH")
                continue;
            if (request.json().value(u"review").toString() == u"rejected")
                break;
            QVERIFY(!olderAnswered);
            engine.drop(newer);
        }
        Clip rejected = engines.clips[0];
        rejected.review = QStringLiteral("rejected");
        engine.replyWith(newer, rejected);
        QVERIFY(opstest::allAnswered(*store));
        QCOMPARE(store->banner(), std::nullopt);

        // The engine took them in that order: its state shows the rejection and the post withdrawn.
        Snapshot stored = engines;
        stored.rev = 2;
        stored.clips[0] = rejected;
        (*stored.publications)[0].status = QStringLiteral("canceled");
        engine.replyWith(2, stored);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));
        QCOMPARE(review(), QStringLiteral("rejected"));
        QCOMPARE(store->allPublications().value(0).status, QStringLiteral("canceled"));
        // Nothing is sent after it.
        const qsizetype ended = newer + 1;
        QCOMPARE(patches(ended, engine.requestsUpToAFence(engine.client())), QStringList());
        store->shutdown();
    }

    // A decision whose sending ended with no answer (the client's time-out, or a dropped connection) may
    // still be taken by the engine late, after the newer decision made meanwhile. The engine's state then
    // shows the older one: the newest goes again, laid over that state so the older one never shows, and the
    // engine ends with what the user did last. A late sending counts once: a later change of the clip is
    // someone else's, and is not fought.
    void theNewestDecisionWinsOverALateOlderOne()
    {
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        const Snapshot engines = clipsToReview(1, 1);
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        const qsizetype held = 2;
        const auto review = [&] { return store->allClips().value(0).review; };
        const auto withReview = [&](qint64 rev, const QString &value) {
            Snapshot s = engines;
            s.rev = rev;
            s.clips[0].review = value;
            return s;
        };
        QStringList seenByUser;
        connect(store.get(), &AppModel::allClipsChanged, this, [&] {
            if (seenByUser.isEmpty() || seenByUser.last() != review())
                seenByUser.append(review());
        });

        store->setReview(engines.clips[0], QStringLiteral("approved"));
        const qsizetype older = nextRequest(engine, "PATCH", "/clips/", held + 1);
        QVERIFY(older >= 0);
        store->setReview(store->allClips().value(0), QStringLiteral("rejected"));
        // No answer comes to the approval; the engine holds on to it all the same.
        engine.drop(older);
        qsizetype newer = older + 1;
        for (;; ++newer) {
            newer = nextRequest(engine, "PATCH", "/clips/", newer);
            QVERIFY(newer >= 0);
            if (engine.requests()[newer].json().value(u"review").toString() == u"rejected")
                break;
            engine.drop(newer); // the HTTP layer's own second try of the approval
        }
        engine.replyWith(newer, withReview(0, QStringLiteral("rejected")).clips[0]);
        QTRY_VERIFY(opstest::allAnswered(*store));
        engine.replyWith(held, withReview(2, QStringLiteral("rejected")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(2));

        // The approval is stored only now: the next state shows it.
        const qsizetype next = nextRequest(engine, "GET", "/snapshot", held + 1);
        QVERIFY(next >= 0);
        engine.replyWith(next, withReview(3, QStringLiteral("approved")));
        const qsizetype again = nextRequest(engine, "PATCH", "/clips/", newer + 1);
        QVERIFY2(again >= 0, "the newest decision was not sent again");
        QCOMPARE(engine.requests()[again].json().value(u"review").toString(), QStringLiteral("rejected"));
        QCOMPARE(store->rev(), std::optional<qint64>(3));
        QCOMPARE(review(), QStringLiteral("rejected"));
        engine.replyWith(again, withReview(0, QStringLiteral("rejected")).clips[0]);
        QTRY_VERIFY(opstest::allAnswered(*store));
        const qsizetype after = nextRequest(engine, "GET", "/snapshot", next + 1);
        QVERIFY(after >= 0);
        engine.replyWith(after, withReview(4, QStringLiteral("rejected")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(4));
        QCOMPARE(review(), QStringLiteral("rejected"));
        QCOMPARE(seenByUser, (QStringList{"approved", "rejected"}));

        // Approved again later, by someone else: that stands.
        const qsizetype later = nextRequest(engine, "GET", "/snapshot", after + 1);
        QVERIFY(later >= 0);
        engine.replyWith(later, withReview(5, QStringLiteral("approved")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(5));
        QCOMPARE(review(), QStringLiteral("approved"));
        const qsizetype fence = engine.requestsUpToAFence(engine.client());
        for (qsizetype i = again + 1; i < fence; ++i)
            QVERIFY2(engine.requests()[i].method != "PATCH", "a decision was sent over someone else's");
        store->shutdown();
    }

    // Decisions the engine refuses (its store held by another program: each refusal comes after the
    // engine's own wait for it) are not lost unsaid: one banner names every clip refused while it shows, and
    // the clips are back in the Review queue.
    void refusedDecisionsNameTheirClips()
    {
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        Snapshot engines = clipsToReview(1, 3);
        const QStringList titles{"The first hook", "Second take", "Third"};
        for (qsizetype i = 0; i < titles.size(); ++i)
            engines.clips[i].title = titles[i];
        engine.replyWith(1, engines);
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        QVERIFY(engine.waitForRequests(3)); // the poll waits for the next change
        QCOMPARE(store->reviewQueue().size(), 3);

        // Decided one after the other, as Review offers them.
        const QStringList decisions{"approved", "rejected", "approved"};
        for (const QString &decision : decisions)
            store->setReview(store->reviewQueue().value(0), decision);
        QCOMPARE(store->reviewQueue().size(), 0);

        const QByteArray locked = QByteArrayLiteral(
            R"({"error":{"code":"store_failed","message":"The engine could not save this: database is locked."}})");
        const QString told = QStringLiteral(
            "Your decisions on \u201cThe first hook\u201d, \u201cSecond take\u201d, and \u201cThird\u201d "
            "weren't "
            "stored, so the clips are back in Review. The engine could not save this: database is locked.");
        const auto bannerText = [&] { return store->banner() ? store->banner()->message : QString(); };
        // Each refusal brings the engine's whole state, in which no clip is decided.
        qsizetype seen = 3;
        int refused = 0;
        while (refused < 3 || !opstest::allAnswered(*store)) {
            QVERIFY(QTest::qWaitFor([&] { return engine.requests().size() > seen; }, 10000));
            for (; seen < engine.requests().size(); ++seen) {
                const HeldEngine::Request &request = engine.requests()[seen];
                if (request.method == "PATCH") {
                    engine.reply(seen, 500, locked);
                    ++refused;
                    if (refused == 1)
                        QTRY_VERIFY(bannerText().startsWith(u"Your decision on \u201c"));
                } else if (!request.target.contains("rev=")) {
                    engine.replyWith(seen, engines);
                }
            }
        }
        QCOMPARE(refused, 3);
        QCOMPARE(bannerText(), told);
        QVERIFY(store->banner()->isError);
        QTRY_COMPARE(store->reviewQueue().size(), 3);
        store->shutdown();
    }

    // Quitting shuts the store down as the event loop ends: the held poll ends there and then, letting go of
    // its request and its engine client, instead of waiting for a call no loop would deliver any more. Only
    // the poll is ended: a call queued for anything else is left where it waits.
    void shutdownEndsThePollAtOnce()
    {
        HeldEngine engine;
        const auto store = newStore();
        QVERIFY(handOver(*store, engine));
        const std::weak_ptr<EngineClient> client = store->client();
        QVERIFY(client.use_count() > 1); // the store, and the poll with its held request
        QObject elsewhere;
        bool delivered = false;
        QMetaObject::invokeMethod(
            &elsewhere, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        store->shutdown();
        QCOMPARE(client.use_count(), 1); // the store alone
        QVERIFY(!delivered);
        QTRY_VERIFY(delivered); // still there for a loop that runs on
    }

    // The statuses seen before an engine change stay: the new engine's first snapshot is compared with them
    // and posts the finished cut. Handing over aborts the old engine's held request without a restart.
    void jobWatchAcrossEngines()
    {
        const auto store = newStore();
        QList<QPair<QString, QString>> posted;
        store->setNotifier([&](const QString &title, const QString &body) { posted.append({title, body}); });

        HeldEngine before;
        QVERIFY(handOver(*store, before));
        before.replyWith(1, withJob(9, QStringLiteral("running")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(9));
        QVERIFY(before.waitForRequests(3));
        QVERIFY(posted.isEmpty());

        HeldEngine after;
        QVERIFY(handOver(*store, after));
        QCOMPARE(after.requests()[1].target, QByteArray("/snapshot"));
        after.replyWith(1, withJob(1, QStringLiteral("succeeded")));
        QTRY_COMPARE(store->rev(), std::optional<qint64>(1));
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("3 clips ready"), QStringLiteral("Interview")}};
        QCOMPARE(posted, expected);

        // The aborted request of the first engine ended its loop: nothing restarted.
        QVERIFY(after.waitForRequests(3));
        QVERIFY(store->engineState().isReady());
        QCOMPARE(before.requests().size(), 3);
        store->shutdown();
    }
};

TAVO_TEST_GUILESS_MAIN(StorePollTest)
#include "test_store_poll.moc"
