// The store's state, derived values, mirror, notifications, banners and the runner without an engine.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"
#include "AppModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace tavo;

namespace {

Workspace client(const QString &id)
{
    Workspace w;
    w.id = id;
    w.name = id;
    return w;
}

Video video(const QString &id, std::optional<QString> workspaceId, std::optional<QString> jobId = {},
            QString status = QStringLiteral("running"))
{
    Video v;
    v.id = id;
    v.workspaceId = std::move(workspaceId);
    v.title = QStringLiteral("Title of ") + id;
    if (jobId) {
        Job job;
        job.id = *jobId;
        job.videoId = id;
        job.status = std::move(status);
        v.latestJob = job;
    }
    return v;
}

Clip clip(const QString &id, const QString &videoId, const QString &jobId, qint64 rank,
          QString status = QStringLiteral("ready"), QString review = QStringLiteral("unreviewed"),
          bool hasFile = true, QString createdAt = QStringLiteral("2024-01-01T00:00:00Z"))
{
    Clip c;
    c.id = id;
    c.videoId = videoId;
    c.jobId = jobId;
    c.rank = rank;
    c.status = std::move(status);
    c.review = std::move(review);
    if (hasFile)
        c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.createdAt = std::move(createdAt);
    return c;
}

QStringList ids(const QList<Clip> &clips)
{
    QStringList out;
    for (const Clip &c : clips)
        out << c.id;
    return out;
}

// Every list the store makes from the current client's clips, as the views read them.
QStringList readLists(const AppModel &store)
{
    QStringList read;
    read << ids(store.clips()) << "|" << ids(store.clips("v1")) << "|" << ids(store.clips("v2")) << "|"
         << ids(store.reviewQueue()) << "|" << ids(store.approved()) << "|"
         << QString::number(store.reviewQueueCount()) << QString::number(store.approvedCount())
         << QString::number(store.countClips([](const Clip &c) { return c.title == u"Picked"; }));
    for (const Clip &c : store.clips())
        read << c.title << c.review << QString::number(c.rank);
    return read;
}

Snapshot snapshot(qint64 rev, QList<Workspace> workspaces, QList<Video> videos, QList<Clip> clips = {})
{
    Snapshot s;
    s.rev = rev;
    s.workspaces = std::move(workspaces);
    s.videos = std::move(videos);
    s.clips = std::move(clips);
    return s;
}

} // namespace

class AppModelTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The user defaults and the key store live in a home of the test's own.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
    }

    void init() { QSettings().clear(); }

    void firstLaunchState()
    {
        AppModel store;
        QCOMPARE(store.onboardingDone(), false);
        QCOMPARE(store.workspaceId(), std::nullopt);
        QCOMPARE(store.selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QCOMPARE(store.place(), Place::Inbox);
        QCOMPARE(store.engineState(), EngineState::starting());

        QSettings().setValue("onboardingDone", true);
        QSettings().setValue("workspace", "w2");
        AppModel again;
        QCOMPARE(again.onboardingDone(), true);
        QCOMPARE(again.workspaceId(), std::optional<QString>("w2"));
    }

    // A settings file that cannot be read whole is said in the log when the store starts, also when
    // something else (the updater, at the app's start) read the settings before it; a whole one is not.
    void aDamagedSettingsFileIsLogged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("damaged");
        const QByteArray whole("[General]\nonboardingDone=true\nworkspace=w2\n");
        QTest::newRow("whole") << whole << false;
        QTest::newRow("cut in half") << whole.left(whole.size() / 2 + 3) << true;
        QTest::newRow("cut in a section's name") << whole + QByteArray("\n[wat") << true;
        QTest::newRow("junk") << QByteArray("\x01\x7f\xfe garbage\n\xff\xfe", 14) << true;
    }
    void aDamagedSettingsFileIsLogged()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        const QString path = QSettings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        // Read before the store, as the app's start does.
        QSettings().value(QStringLiteral("anything"));
        const QRegularExpression said(QStringLiteral("^the settings in .* are damaged: "));
        if (damaged) {
            QTest::ignoreMessage(QtWarningMsg, said);
        } else {
            QTest::failOnWarning(said);
        }
        const AppModel store;
    }

    void workspaceIdAlwaysWritesTheDefault()
    {
        AppModel store;
        QSignalSpy spy(&store, &AppModel::workspaceIdChanged);
        store.setWorkspaceId(QString("w1"));
        QSettings().remove("workspace");
        store.setWorkspaceId(QString("w1")); // equal: no notice, but the default is written again
        QCOMPARE(spy.count(), 1);
        QCOMPARE(QSettings().value("workspace").toString(), QString("w1"));
        store.setWorkspaceId(std::nullopt);
        QVERIFY(!QSettings().contains("workspace"));
    }

    void noticesOnlyOnRealChange()
    {
        AppModel store;
        QSignalSpy clips(&store, &AppModel::allClipsChanged);
        QSignalSpy banner(&store, &AppModel::bannerChanged);
        QSignalSpy playground(&store, &AppModel::playgroundChanged);
        store.setAllClips({clip("c1", "v1", "j1", 1)});
        store.setAllClips({clip("c1", "v1", "j1", 1)});
        QCOMPARE(clips.count(), 1);
        store.setBanner(Banner{"Saved.", false});
        store.setBanner(Banner{"Saved.", false});
        QCOMPARE(banner.count(), 1);
        PlaygroundRequest a{.link = "https://example.com/v"};
        PlaygroundRequest b{.link = "https://example.com/v"};
        QVERIFY(a.id != b.id);
        store.setPlayground(a);
        store.setPlayground(a);
        QCOMPARE(playground.count(), 2);
    }

    void currentClientAndItsLists()
    {
        AppModel store;
        // No clients at all: every video counts, per-client lists are empty.
        store.setAllVideos({video("v1", std::nullopt), video("v2", QString("w1"))});
        QCOMPARE(store.workspace(), std::nullopt);
        QCOMPARE(store.videos().size(), 2);

        store.setWorkspaces({client("w1"), client("w2")});
        store.setWorkspaceId(QString("gone"));
        QCOMPARE(store.workspace()->id, QString("w1")); // a vanished client falls back to the first
        QCOMPARE(store.videos().size(), 1);             // a video without a client shows only without clients
        store.setWorkspaceId(QString("w2"));
        QVERIFY(store.videos().isEmpty());
    }

    void clipsOfOneVideo()
    {
        AppModel store;
        store.setAllVideos({video("v1", QString("w1"), QString("j2")), video("v2", QString("w1"))});
        // The latest job has made nothing yet: the earlier job's clips show, by rank, equal ranks in order.
        store.setAllClips({clip("a", "v1", "j1", 2), clip("b", "v1", "j1", 1), clip("c", "v1", "j1", 1)});
        QCOMPARE(ids(store.clips("v1")), QStringList({"b", "c", "a"}));
        // Once it has: its clips and those the earlier job left (a cut again keeps judged clips and those
        // it could not replace), all by rank.
        store.setAllClips({clip("a", "v1", "j1", 2), clip("d", "v1", "j2", 1), clip("e", "v1", "j2", 3)});
        QCOMPARE(ids(store.clips("v1")), QStringList({"d", "a", "e"}));
        QVERIFY(store.clips("v2").isEmpty()); // no latest job
        QVERIFY(store.clips("nope").isEmpty());
    }

    void reviewQueueApprovedAndCounts()
    {
        AppModel store;
        const Workspace w1 = client("w1");
        store.setWorkspaces({w1});
        store.setAllVideos({video("v1", QString("w1"), QString("j1")), video("v2", QString("w1"), QString("j2"))});
        store.setAllClips({
            clip("late", "v2", "j2", 1),
            clip("rendering", "v1", "j1", 3, "rendering"),
            clip("first", "v1", "j1", 2),
            clip("nofile", "v1", "j1", 1, "ready", "unreviewed", false),
            clip("failed", "v1", "j1", 1, "failed"),
            clip("old", "v1", "j1", 4, "ready", "approved", true, "2024-01-01T00:00:00Z"),
            clip("new", "v1", "j1", 5, "ready", "approved", true, "2024-02-01T00:00:00Z"),
            clip("other", "v2", "j2", 0, "ready", "approved", true, "2024-03-01T00:00:00Z"),
        });
        QCOMPARE(ids(store.reviewQueue()), QStringList({"first", "rendering", "late"}));
        QCOMPARE(ids(store.approved()), QStringList({"other", "new", "old"}));
        QCOMPARE(ids(store.approved("v1")), QStringList({"old", "new"}));
        QCOMPARE(store.reviewCount(w1), 2); // re-rendering clips are not counted
        QCOMPARE(store.activeJobs().size(), 2);
    }

    // The client's lists are made once and kept while what they come from stays: each kind of change must
    // still reach them, whether a snapshot, the client or a local edit made it.
    void clientListsFollowEveryChange()
    {
        AppModel store;
        store.setNotifier({});
        QList<Video> videos{video("v1", QString("w1"), QString("j1")), video("v2", QString("w2"), QString("j2"))};
        QList<Clip> clips{clip("a", "v1", "j1", 1), clip("b", "v1", "j1", 2, "ready", "approved"),
                          clip("c", "v2", "j2", 1)};
        store.apply(snapshot(1, {client("w1"), client("w2")}, videos, clips));
        // Counts are read before the lists at each step, as the sidebar does: counted from the store's clips,
        // not taken from a list already made.
        const auto approved = [](const Clip &c) { return c.review == u"approved"; };
        const auto counts = [&] {
            return QList<qsizetype>{store.reviewQueueCount(), store.approvedCount(),
                                    store.countClips(approved)};
        };
        QCOMPARE(counts(), QList<qsizetype>({1, 1, 1}));
        const quint64 generation = store.clipsGeneration();
        QCOMPARE(ids(store.clips()), QStringList({"a", "b"}));
        QCOMPARE(ids(store.reviewQueue()), QStringList({"a"}));
        QCOMPARE(ids(store.approved()), QStringList({"b"}));
        QCOMPARE(ids(store.clips("v1")), QStringList({"a", "b"}));

        // A job's progress: the same lists.
        videos[0].latestJob->progress = 50;
        store.apply(snapshot(2, {client("w1"), client("w2")}, videos, clips));
        QCOMPARE(store.clipsGeneration(), generation);
        QCOMPARE(counts(), QList<qsizetype>({1, 1, 1}));
        QCOMPARE(ids(store.reviewQueue()), QStringList({"a"}));
        QCOMPARE(store.video("v1")->latestJob->progress, 50);

        // A clip decided in a snapshot.
        clips[0].review = "approved";
        clips[0].createdAt = "2025-01-01T00:00:00Z";
        store.apply(snapshot(3, {client("w1"), client("w2")}, videos, clips));
        QVERIFY(store.clipsGeneration() != generation);
        QCOMPARE(counts(), QList<qsizetype>({0, 2, 2}));
        QVERIFY(store.reviewQueue().isEmpty());
        QCOMPARE(ids(store.approved()), QStringList({"a", "b"}));
        QCOMPARE(store.clips("v1").first().review, QString("approved"));

        // A recut: the video's latest job has clips of its own, beside those the earlier job left.
        videos[0].latestJob->id = "j3";
        clips.append(clip("d", "v1", "j3", 1));
        store.apply(snapshot(4, {client("w1"), client("w2")}, videos, clips));
        QCOMPARE(counts(), QList<qsizetype>({1, 2, 2}));
        QCOMPARE(ids(store.clips("v1")), QStringList({"a", "d", "b"}));
        QCOMPARE(ids(store.reviewQueue()), QStringList({"d"}));

        // A video moved to the other client, in a snapshot whose clips are the same.
        videos[1].workspaceId = "w1";
        store.apply(snapshot(5, {client("w1"), client("w2")}, videos, clips));
        QCOMPARE(counts(), QList<qsizetype>({2, 2, 2}));
        QCOMPARE(ids(store.reviewQueue()), QStringList({"d", "c"}));

        // Another client chosen; then a local edit of the clips.
        store.setWorkspaceId(QString("w2"));
        QCOMPARE(counts(), QList<qsizetype>({0, 0, 0}));
        QVERIFY(store.clips().isEmpty());
        store.setWorkspaceId(QString("w1"));
        QList<Clip> edited = store.allClips();
        edited[2].review = "rejected"; // "c"
        store.setAllClips(edited);
        QCOMPARE(counts(), QList<qsizetype>({1, 2, 2}));
        QCOMPARE(ids(store.reviewQueue()), QStringList({"d"}));
        QCOMPARE(store.clips("v2").first().review, QString("rejected"));

        // Every video and clip gone: nothing read before may linger.
        QVERIFY(store.video("v1"));
        store.apply(snapshot(6, {client("w1"), client("w2")}, {}, {}));
        QCOMPARE(counts(), QList<qsizetype>({0, 0, 0}));
        QVERIFY(store.videos().isEmpty());
        QVERIFY(!store.video("v1"));
        QVERIFY(store.clips("v1").isEmpty());
        QVERIFY(store.reviewQueue().isEmpty());
    }

    void selectingAClient()
    {
        AppModel store;
        store.setWorkspaces({client("w1"), client("w2")});
        store.setWorkspaceId(QString("w1"));
        store.setSelection(SidebarItem::video("v1"));
        store.select(client("w1"));
        QCOMPARE(store.selection(), std::optional(SidebarItem::video("v1")));
        store.select(client("w2"));
        QCOMPARE(store.selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        store.setSelection(SidebarItem::of(SidebarItem::Kind::Billing));
        store.select(client("w1"));
        QCOMPARE(store.selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));
    }

    void needsOnboarding()
    {
        AppModel store;
        QCOMPARE(store.needsOnboarding(), false); // not checked yet
        store.setAccountChecked(true);
        QCOMPARE(store.needsOnboarding(), true); // signed out
        store.setSignedIn(true);
        QCOMPARE(store.needsOnboarding(), false); // the library not read yet: not known to be empty
        store.apply(snapshot(1, {client("w1")}, {}, {}));
        QCOMPARE(store.needsOnboarding(), true); // no videos yet
        store.setAllVideos({video("v1", QString("w1"))});
        QCOMPARE(store.needsOnboarding(), false);
        store.setAllVideos({});
        store.setOnboardingDone(true);
        QCOMPARE(store.needsOnboarding(), false);
        QCOMPARE(store.shareReady(), false);
    }

    void applyMirrorsAndRepairs()
    {
        AppModel store;
        QList<QPair<QString, QString>> posted;
        store.setNotifier([&](const QString &t, const QString &b) { posted.append({t, b}); });
        store.setWorkspaceId(QString("gone"));
        store.setSelection(SidebarItem::video("v9"));

        Snapshot first = snapshot(1, {client("w1"), client("w2")}, {video("v1", QString("w1"), QString("j1"))});
        first.reviews = QList<Review>{};
        first.quota = QuotaPause{};
        store.apply(first);
        QCOMPARE(store.rev(), std::optional<qint64>(1));
        QCOMPARE(store.workspaceId(), std::optional<QString>("w1"));
        QCOMPARE(store.selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QVERIFY(store.quota().has_value());
        QVERIFY(posted.isEmpty()); // the first snapshot only records statuses

        // The same revision while clients are held changes nothing.
        QSignalSpy videos(&store, &AppModel::allVideosChanged);
        QSignalSpy workspaces(&store, &AppModel::workspacesChanged);
        store.apply(snapshot(1, {}, {}));
        QCOMPARE(store.workspaces().size(), 2);

        // A new revision with equal collections notifies nobody; absent optional lists empty the store.
        store.apply(snapshot(2, {client("w1"), client("w2")}, {video("v1", QString("w1"), QString("j1"))}));
        QCOMPARE(videos.count(), 0);
        QCOMPARE(workspaces.count(), 0);
        QCOMPARE(store.quota(), std::nullopt);

        // A selected video of another client falls back to the library; one of the current client stays.
        store.setSelection(SidebarItem::video("v1"));
        store.setWorkspaceId(QString("w2"));
        store.apply(snapshot(3, {client("w1"), client("w2")}, {video("v1", QString("w1"), QString("j1"))}));
        QCOMPARE(store.selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));

        // The last client deleted: no current client; with no clients and the video gone the selection stays.
        store.setSelection(SidebarItem::video("v1"));
        store.apply(snapshot(4, {}, {}));
        QCOMPARE(store.workspaceId(), std::nullopt);
        QCOMPARE(store.selection(), std::optional(SidebarItem::video("v1")));
    }

    // One engine revision announces only the lists that changed, whether the store compares them itself or
    // takes a worker's comparison (the poll's way); a list the store changed after the worker compared it is
    // compared again.
    void applyAnnouncesOnlyWhatChanged_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("announced");
        const QStringList progress{"allVideosChanged", "revChanged"};
        const QStringList rename{"allClipsChanged", "revChanged"};
        for (const bool prepared : {false, true}) {
            const QByteArray way = prepared ? "compared off the GUI thread: " : "compared by the store: ";
            QTest::newRow(way + "one job's progress") << prepared << "progress" << progress;
            QTest::newRow(way + "one clip renamed") << prepared << "rename" << rename;
            QTest::newRow(way + "same lists, new revision") << prepared << "none" << QStringList{"revChanged"};
            QTest::newRow(way + "a local change the engine undoes")
                << prepared << "local" << QStringList{"allClipsChanged", "revChanged"};
        }
    }

    void applyAnnouncesOnlyWhatChanged()
    {
        QFETCH(bool, prepared);
        QFETCH(QString, change);
        QFETCH(QStringList, announced);

        Snapshot first = snapshot(1, {client("w1"), client("w2")},
                                  {video("v1", QString("w1"), QString("j1")), video("v2", QString("w2"), QString("j2"))},
                                  {clip("c1", "v1", "j1", 1), clip("c2", "v1", "j1", 2), clip("c3", "v2", "j2", 1)});
        Review review;
        review.id = "r1";
        review.workspaceId = "w1";
        review.clipIds = {"c1"};
        first.reviews = QList<Review>{review};
        first.publications = QList<Publication>{};
        AppModel store;
        store.setNotifier({});
        store.apply(first);

        // The next revision, as decoded apart from the first: equal records, none of their data shared.
        Snapshot next = snapshot(2, {client("w1"), client("w2")},
                                 {video("v1", QString("w1"), QString("j1")), video("v2", QString("w2"), QString("j2"))},
                                 {clip("c1", "v1", "j1", 1), clip("c2", "v1", "j1", 2), clip("c3", "v2", "j2", 1)});
        next.reviews = QList<Review>{review};
        next.publications = QList<Publication>{};
        if (change == "progress")
            next.videos[1].latestJob->progress = 40;
        else if (change == "rename")
            next.clips[2].title = "A better title";

        const Snapshot held = store.held();
        if (prepared)
            AppModel::shareUnchanged(next, held);
        if (change == "local") {
            // Changed in the store after the worker compared (a decision the engine has not taken yet).
            QList<Clip> clips = store.allClips();
            clips[0].review = "approved";
            store.setAllClips(clips);
        }

        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject &meta = AppModel::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name().endsWith("Changed"))
                spies.emplace_back(QString::fromLatin1(method.name()),
                                   std::make_unique<QSignalSpy>(&store, ("2" + method.methodSignature()).constData()));
        }
        QVERIFY(spies.size() > 20);
        if (prepared)
            store.apply(next, held);
        else
            store.apply(next);

        QStringList emitted;
        for (const auto &[name, spy] : spies) {
            if (spy->count())
                emitted << name + (spy->count() > 1 ? QString(" x%1").arg(spy->count()) : QString());
        }
        emitted.sort();
        QCOMPARE(emitted, announced);
        QCOMPARE(store.allVideos(), next.videos);
        QCOMPARE(store.allClips(), next.clips);
        QCOMPARE(store.allReviews(), *next.reviews);
    }

    // The poll's worker judges whether every clip kept its place and which ones changed; the apply then
    // mends the lists made from the client's clips instead of making them again. Whatever it mends must
    // read as a store that took the same revision from scratch, also when the store changed its clips after
    // the worker judged them (the verdict is then stale and judged again).
    void judgedApplyMendsTheClientsLists_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("clientsClipsMoved");
        QTest::newRow("a clip renamed") << "rename" << true;
        QTest::newRow("a clip approved") << "approve" << true;
        QTest::newRow("an approved clip back in the queue") << "unapprove" << true;
        QTest::newRow("a clip ranked again") << "rank" << true;
        QTest::newRow("a clip of another client") << "other" << false;
        QTest::newRow("stale: a clip the store removed after the worker judged") << "removed" << true;
        QTest::newRow("stale: a clip the store changed after the worker judged") << "local" << true;
    }

    void judgedApplyMendsTheClientsLists()
    {
        QFETCH(QString, change);
        QFETCH(bool, clientsClipsMoved);

        const auto state = [](qint64 rev) {
            return snapshot(rev, {client("w1"), client("w2")},
                            {video("v1", QString("w1"), QString("j1")),
                             video("v2", QString("w1"), QString("j2")),
                             video("v3", QString("w2"), QString("j3"))},
                            {clip("c1", "v1", "j1", 2), clip("c2", "v1", "j1", 1, "ready", "approved"),
                             clip("c3", "v2", "j2", 1), clip("c4", "v3", "j3", 1),
                             clip("c5", "v2", "j2", 2, "ready", "approved", true, "2024-02-01T00:00:00Z")});
        };
        const auto readAll = readLists;
        AppModel store;
        store.setNotifier({});
        store.setWorkspaceId(QString("w1"));
        store.apply(state(1));
        readAll(store);
        const quint64 generation = store.clipsGeneration();

        Snapshot next = state(2);
        const Snapshot held = store.held();
        // Decoded against the held state, as the poll does: the records that stayed are the held ones.
        AppModel::shareUnchanged(next, held);
        for (qsizetype i = 0; i < next.clips.size(); ++i)
            next.clips[i] = held.clips[i];
        if (change == "rename" || change == "removed" || change == "local") {
            next.clips[0].title = "Picked";
        } else if (change == "approve") {
            next.clips[2].review = "approved";
            next.clips[2].title = "Picked";
        } else if (change == "unapprove") {
            next.clips[1].review = "unreviewed";
        } else if (change == "rank") {
            next.clips[0].rank = 0;
        } else if (change == "other") {
            next.clips[3].title = "Picked";
        }
        const AppModel::Verdict verdict = AppModel::judge(next, held);
        QVERIFY(verdict.clipPlacesKept);
        QCOMPARE(verdict.changedClips.size(), 1);
        if (change == "removed") {
            QList<Clip> clips = store.allClips();
            clips.removeAt(1);
            store.setAllClips(clips);
            readAll(store);
        } else if (change == "local") {
            QList<Clip> clips = store.allClips();
            clips[4].review = "unreviewed";
            store.setAllClips(clips);
        }
        store.apply(next, held, verdict);

        AppModel fresh;
        fresh.setNotifier({});
        fresh.setWorkspaceId(QString("w1"));
        fresh.apply(next);
        QCOMPARE(readAll(store), readAll(fresh));
        QCOMPARE(store.clipsGeneration() != generation, clientsClipsMoved);
    }

    // A decision or a new title shows at once, before the engine has it: the store changes that one clip
    // where it stands and mends the lists made from the client's clips. They must read as a store that took
    // the same clips from scratch, and a list a view read before keeps what it held.
    void aChangeInPlaceMendsTheClientsLists_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("clientsClipsMoved");
        QTest::newRow("the first clip in the queue approved") << "approve" << true;
        QTest::newRow("the last clip in the queue rejected") << "reject" << true;
        QTest::newRow("an approved clip back in the queue") << "unapprove" << true;
        QTest::newRow("a clip in the queue renamed") << "rename" << true;
        QTest::newRow("a clip of another client approved") << "other" << false;
    }

    void aChangeInPlaceMendsTheClientsLists()
    {
        QFETCH(QString, change);
        QFETCH(bool, clientsClipsMoved);

        const Snapshot state =
            snapshot(1, {client("w1"), client("w2")},
                     {video("v1", QString("w1"), QString("j1")), video("v2", QString("w1"), QString("j2")),
                      video("v3", QString("w2"), QString("j3"))},
                     {clip("c1", "v1", "j1", 2), clip("c2", "v1", "j1", 1, "ready", "approved"),
                      clip("c3", "v2", "j2", 1), clip("c4", "v3", "j3", 1),
                      clip("c5", "v2", "j2", 2, "ready", "approved", true, "2024-02-01T00:00:00Z"),
                      clip("c6", "v2", "j2", 3)});
        AppModel store;
        store.setNotifier({});
        store.setWorkspaceId(QString("w1"));
        store.apply(state);
        readLists(store);
        const QList<Clip> heldQueue = store.reviewQueue();
        QCOMPARE(ids(heldQueue), QStringList({"c1", "c3", "c6"}));
        const quint64 generation = store.clipsGeneration();
        const auto stored = [&](const QString &id) {
            for (const Clip &c : store.allClips()) {
                if (c.id == id)
                    return c;
            }
            return Clip{};
        };
        // The engine holds every request: each change stays the one made in place while it is in flight.
        opstest::HeldEngine engine;
        store.setClient(engine.client());
        if (change == "approve")
            store.setReview(stored("c1"), QStringLiteral("approved"));
        else if (change == "reject")
            store.setReview(stored("c6"), QStringLiteral("rejected"));
        else if (change == "unapprove")
            store.setReview(stored("c2"), QStringLiteral("unreviewed"));
        else if (change == "rename")
            store.rename(stored("c3"), QStringLiteral("Picked"), QString(), std::nullopt);
        else if (change == "other")
            store.setReview(stored("c4"), QStringLiteral("approved"));

        Snapshot same = state;
        same.clips = store.allClips();
        QVERIFY(same.clips != state.clips);
        AppModel fresh;
        fresh.setNotifier({});
        fresh.setWorkspaceId(QString("w1"));
        fresh.apply(same);
        QCOMPARE(readLists(store), readLists(fresh));
        QCOMPARE(store.clipsGeneration() != generation, clientsClipsMoved);
        QCOMPARE(ids(heldQueue), QStringList({"c1", "c3", "c6"}));
    }

    // Without an engine a change is refused at once, and nothing of it shows: no snapshot comes to take it
    // back while there is none, so a name or a decision shown in place would stand as if the engine had it.
    // Only a decision made while the engine starts again waits for it, and shows meanwhile.
    void aChangeRefusedAtOnceNeverShows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<EngineState>("engine");
        QTest::addColumn<bool>("shows");
        const EngineState failed = EngineState::failed(QStringLiteral("The engine stopped."));
        QTest::newRow("rename, engine failed") << "rename" << failed << false;
        QTest::newRow("rename, engine restarting") << "rename" << EngineState::starting() << false;
        QTest::newRow("headline, engine restarting") << "headline" << EngineState::starting() << false;
        QTest::newRow("approve, engine failed") << "approve" << failed << false;
        QTest::newRow("reject, engine failed") << "reject" << failed << false;
        QTest::newRow("approve, engine restarting") << "approve" << EngineState::starting() << true;
    }

    void aChangeRefusedAtOnceNeverShows()
    {
        QFETCH(QString, change);
        QFETCH(EngineState, engine);
        QFETCH(bool, shows);

        AppModel store;
        store.setNotifier({});
        store.setWorkspaceId(QString("w1"));
        store.apply(snapshot(1, {client("w1")}, {video("v1", QString("w1"), QString("j1"))},
                             {clip("c1", "v1", "j1", 1)}));
        store.setEngineState(engine);
        const Clip before = *store.clip("c1");
        int refused = 0;
        if (change == "rename")
            store.rename(before, QStringLiteral("Typed while the engine was away"), QString(), std::nullopt,
                         [&] { ++refused; });
        else if (change == "headline")
            store.useHeadline(before, QStringLiteral("A headline"));
        else
            store.setReview(before,
                            change == "approve" ? QStringLiteral("approved") : QStringLiteral("rejected"));

        if (shows) {
            QCOMPARE(store.clip("c1")->review, QStringLiteral("approved"));
            QCOMPARE(store.banner(), std::nullopt);
            return;
        }
        QCOMPARE(*store.clip("c1"), before);
        QVERIFY(store.banner());
        QCOMPARE(store.banner()->message, QStringLiteral("The engine isn't running yet."));
        QCOMPARE(refused, change == "rename" ? 1 : 0);
    }

    // "Create Invoice" while the engine is away: the invoice is refused at once, and what was typed into the
    // client waits for the engine as any client edit does, over the snapshots that come meanwhile.
    void anInvoiceWithoutAnEngineKeepsTheTypedClient()
    {
        AppModel store;
        store.setNotifier({});
        store.setWorkspaceId(QString("w1"));
        store.apply(snapshot(1, {client("w1")}, {}, {}));
        store.setEngineState(EngineState::starting());
        Workspace typed = store.workspaces().value(0);
        typed.name = QStringLiteral("Typed for the invoice");
        store.saveAndCreateInvoice(typed);
        QVERIFY(store.banner());
        QCOMPARE(store.banner()->message, QStringLiteral("The engine isn't running yet."));
        store.apply(snapshot(2, {client("w1")}, {}, {}));
        QCOMPARE(store.workspaces().value(0).name, QStringLiteral("Typed for the invoice"));
    }

    void notificationsForStatusChanges()
    {
        AppModel store;
        QList<QPair<QString, QString>> posted;
        store.setNotifier([&](const QString &t, const QString &b) { posted.append({t, b}); });
        auto videosWith = [](QString s1, QString s2, QString s3) {
            QList<Video> vs{video("v1", QString("w1"), QString("j1"), s1), video("v2", QString("w1"), QString("j2"), s2),
                            video("v3", QString("w1"), QString("j3"), s3)};
            vs[0].latestJob->clipsReady = 1;
            vs[1].latestJob->error = EngineErrorBody{"render_failed", "The render stopped."};
            return vs;
        };
        store.apply(snapshot(1, {client("w1")}, videosWith("running", "running", "running")));
        QVERIFY(posted.isEmpty());
        store.apply(snapshot(2, {client("w1")}, videosWith("succeeded", "failed", "canceled")));
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted[0], qMakePair(QString("1 clip ready"), QString("Title of v1")));
        QCOMPARE(posted[1], qMakePair(QString("Couldn't cut this video"), QString("The render stopped.")));

        // A job seen for the first time never posts; a failure without an error names the video.
        QList<Video> more = videosWith("succeeded", "failed", "canceled");
        more.append(video("v4", QString("w1"), QString("j4"), "succeeded"));
        more.append(video("v5", QString("w1"), QString("j5"), "running"));
        store.apply(snapshot(3, {client("w1")}, more));
        QCOMPARE(posted.size(), 2);
        more[4].latestJob->status = "failed";
        store.apply(snapshot(4, {client("w1")}, more));
        QCOMPARE(posted.size(), 3);
        QCOMPARE(posted[2].second, QString("Title of v5"));
    }

    void bannerTimers()
    {
        AppModel store;
        store.setBannerDurations(200, 400);
        store.show("A");
        QTest::qWait(50);
        store.show("B");
        QCOMPARE(store.banner()->message, QString("B"));
        QTest::qWait(180); // A's timer has run out and found B
        QCOMPARE(store.banner()->message, QString("B"));
        QTRY_COMPARE_WITH_TIMEOUT(store.banner(), std::nullopt, 400);

        // The same text twice disappears at the first timer.
        store.show("Same");
        QTest::qWait(100);
        store.show("Same");
        QTRY_COMPARE_WITH_TIMEOUT(store.banner(), std::nullopt, 150);

        // Information then an error with the same text: the information timer leaves the error alone.
        store.show("Text");
        store.show("Text", true);
        QTest::qWait(250);
        QCOMPARE(store.banner(), std::optional(Banner{"Text", true}));
    }

    void performWithoutEngine()
    {
        AppModel store;
        bool ran = false;
        bool failed = false;
        store.perform(
            QString("Done."),
            [&ran](std::shared_ptr<EngineClient>) -> QCoro::Task<std::optional<EngineFailure>> {
                ran = true;
                co_return std::nullopt;
            },
            [&] { failed = true; });
        QVERIFY(failed); // before perform returned
        QVERIFY(!ran);
        QCOMPARE(store.banner(), std::optional(Banner{"The engine isn't running yet.", true}));
    }

    // A client saved while no engine runs (it restarts) keeps its edits over snapshots, which cannot know
    // them yet; what the save does not write still follows the engine. The copy waits for the next engine:
    // the editor hears it is not saved yet, and no banner calls it a failure.
    void unsentClientEditsOutliveSnapshots()
    {
        AppModel store;
        Workspace stored = client("w1");
        stored.folder = QStringLiteral("/clients/w1");
        store.apply(snapshot(1, {stored}, {}));
        Workspace edited = stored;
        edited.name = QStringLiteral("Edited");
        edited.strategy.brief = QStringLiteral("Founders who record weekly");
        int failures = 0;
        store.save(edited, [&] { ++failures; });
        QCOMPARE(failures, 1);
        QCOMPARE(store.banner(), std::nullopt);

        Workspace moved = stored;
        moved.folder = QStringLiteral("/elsewhere/w1");
        store.apply(snapshot(2, {moved, client("w2")}, {}));
        QCOMPARE(store.workspaces().size(), 2);
        const Workspace shown = store.workspaces().first();
        QCOMPARE(shown.name, QStringLiteral("Edited"));
        QCOMPARE(shown.strategy.brief, QStringLiteral("Founders who record weekly"));
        QCOMPARE(shown.folder, QStringLiteral("/elsewhere/w1"));
        QCOMPARE(store.workspaces().last(), client("w2"));

        store.save(edited, [&] { ++failures; });
        QCOMPARE(failures, 2);
        QCOMPARE(store.banner(), std::nullopt);
    }
};

TAVO_TEST_GUILESS_MAIN(AppModelTest)
#include "test_app_model.moc"
