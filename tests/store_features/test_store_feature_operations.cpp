// The store's feature operations against the stand-in engine: what each sends (read back from the engine's
// request journal), what it puts in the store before the next snapshot, and the banners it shows.
#include "../support/TestMain.h"
#include "FeatureRecords.h"
#include "Records/Json.h"

#include "../support/TestPaths.h"
#include "Store/Week.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tavo;
using namespace featuretest;

namespace {

// Blocks on one engine request (an engine result has no empty value to wait into).
template <class T> EngineResult<T> wait(QCoro::Task<EngineResult<T>> request)
{
    // The task comes in as a parameter, not a capture: a coroutine keeps its parameters in its own
    // frame, so the request lives as long as the wrapper awaiting it.
    auto held = [](QCoro::Task<EngineResult<T>> task) -> QCoro::Task<std::optional<EngineResult<T>>> {
        co_return co_await std::move(task);
    };
    // Dereferencing is fine because the wrapper ends by returning a filled optional. A failed
    // request is also a filled one: the failure sits inside the EngineResult, and callers look at
    // ok(). The wait runs an event loop, so other work of the store can move on meanwhile.
    return *QCoro::waitFor(held(std::move(request)));
}

// Whether every operation the store runs has ended, its answer applied: what a late answer would change
// has changed by then.
bool operationsEnded(const AppModel &store)
{
    // Events are processed while waiting, which is what lets the answers come in. After 20 s it
    // gives up with false, so callers wrap it in QVERIFY before they check that something did not
    // change.
    return QTest::qWaitFor([&] { return store.operationsRunning() == 0; }, 20000);
}

// One request as the engine received it.
struct Sent {
    // Compared exactly by sentTo(), so the upper-case spelling the tests pass has to match the
    // journal's.
    QString method;
    QString path;
    QString query;
    // Undefined differs from null and from an empty object, so isUndefined() tells a request
    // without a body from one that sent "{}".
    QJsonValue body = QJsonValue(QJsonValue::Undefined); // without a body
    // Header names without their values, lower-cased by journal(); look them up in lower case.
    QStringList headers;
};

// The stand-in engine on a free loopback port, with its own home and library.
class StandinEngine {
public:
    // Asks the engine to end, waits up to 10 s, then kills it. The last wait lets the killed
    // process be reaped before QProcess is destroyed; it returns at once when the process has
    // ended already.
    ~StandinEngine()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Picks a port, launches the engine with it and returns true once the engine answers a health
    // request. m_client is set only after the process has launched, so client() is null before
    // that.
    bool start()
    {
        {
            // Listening on port 0 makes the system choose a free port. The inner block closes the
            // probe before the engine starts, since the engine has to bind the same port itself.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
        }
        // Starts from the test's own environment, so that the child keeps PATH and the like; the
        // inserts below replace values of the same name that the developer's shell may have set.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Must be the token the client and journal() present, hence the one shared constant.
        env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), QString::fromLatin1(kToken));
        env.insert(QStringLiteral("TAVO_HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TAVO_LIBRARY"), m_dir.filePath(QStringLiteral("library")));
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        m_process.setProcessEnvironment(env);
        // The engine's error output appears among the test's own, while its standard output stays
        // in the QProcess.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(testsupport::testPath(testsupport::buildDir, "/bin/tavo-standin-engine"),
                        {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                         QString::number(m_port), QStringLiteral("--log-level"), QStringLiteral("warning")});
        // This only says that the process was launched. Whether it listens yet is found out by the
        // health loop below.
        if (!m_process.waitForStarted(10000))
            return false;
        m_client = EngineClient::create(m_port, QString::fromLatin1(kToken));
        // Asks every 50 ms for up to a minute. The loop also stops when the process is no longer
        // running, so an engine that exits at startup fails the test at once and not after the
        // full minute.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (QCoro::waitFor(m_client->health()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Shared ownership: the store of each test gets the same client that the helpers here use
    // directly.
    const std::shared_ptr<EngineClient> &client() const { return m_client; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The requests received since the last clear, oldest first.
    QList<Sent> journal() const
    {
        // Stays empty on a timeout or an unreadable answer too, so an empty list alone does not
        // prove that nothing was sent.
        QList<Sent> out;
        // Read as plain JSON: the journal is the stand-in's own, not an engine record.
        QNetworkAccessManager network;
        // The leading slash makes the path absolute, so resolving it replaces whatever path the
        // base URL has.
        QNetworkRequest request(m_client->baseUrl().resolved(QUrl(QStringLiteral("/_standin/journal"))));
        // This request goes around EngineClient, so the token has to be added by hand.
        request.setRawHeader("Authorization", QByteArray("Bearer ") + kToken);
        QNetworkReply *reply = network.get(request);
        // Waiting through the event loop is needed for the reply to make progress, as it is
        // delivered in this same thread.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000)) {
            delete reply;
            return out;
        }
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        for (const QJsonValue &value : answer.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject entry = value.toObject();
            // Leaves out the harness's own traffic, such as clearing the journal, so the tests
            // count only what was sent to the engine proper.
            if (entry.value(QStringLiteral("path")).toString().startsWith(u"/_standin"))
                continue;
            Sent sent;
            sent.method = entry.value(QStringLiteral("method")).toString();
            sent.path = entry.value(QStringLiteral("path")).toString();
            sent.query = entry.value(QStringLiteral("query")).toString();
            const QString body = entry.value(QStringLiteral("body")).toString();
            // A JSON object is parsed, so comparing bodies does not depend on key order or
            // spacing. Other content stays as text: a body of [1,2] becomes the string "[1,2]",
            // not an array.
            if (!body.isEmpty())
                sent.body = QJsonDocument::fromJson(body.toUtf8()).isObject()
                                ? QJsonValue(QJsonDocument::fromJson(body.toUtf8()).object())
                                : QJsonValue(body);
            // Header names are case-insensitive in HTTP; one spelling lets the tests use a plain
            // contains().
            for (const QJsonValue &name : entry.value(QStringLiteral("headers")).toArray())
                sent.headers.append(name.toString().toLower());
            out.append(sent);
        }
        return out;
    }
    // Blocks until the answer is in, so a request sent after this call cannot be removed by it.
    void clearJournal() const { wait(m_client->send<Empty>("DELETE", EnginePath("_standin/journal"))); }

    // The requests to one path, oldest first.
    QList<Sent> sentTo(const QString &method, const QString &path) const
    {
        // The path has to match in full and the query is kept apart, so asking for "/knowledge"
        // does not count "/knowledge/brief". Each call fetches the journal anew, which is why it
        // can be polled inside the QTRY macros.
        QList<Sent> out;
        for (const Sent &sent : journal()) {
            if (sent.method == method && sent.path == path)
                out.append(sent);
        }
        return out;
    }

private:
    // Given to the child process, to the client and to the hand-made journal request; the three
    // have to agree.
    static constexpr const char *kToken = "feature-test-token-0123456789";
    // Declared before m_process and so destroyed after it: the directory with the engine's home
    // and library is removed once the process is gone.
    QTemporaryDir m_dir;
    QProcess m_process;
    // 0 until start() has found a free port.
    int m_port = 0;
    std::shared_ptr<EngineClient> m_client;
};

// Makes a test video with ffmpeg, a minute long: room for two clips of a new client's 20 to 60 s; empty
// when it cannot.
QString makeVideo(const QString &path)
{
    // Both inputs are generated by ffmpeg itself, a test picture and a 440 Hz tone, so no media
    // file has to be kept with the tests. "-y" overwrites an existing file without asking.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=10"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"),
                  QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-shortest"), path});
    // There is no time limit here. The wait also returns false when ffmpeg could not be started,
    // for example because it is not installed.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

} // namespace

class StoreFeatureOperationsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Home> m_home;
    // Made once in initTestCase() and kept to the end; clients, channels and plans that one test
    // creates are still there in the next.
    std::unique_ptr<StandinEngine> m_engine;
    // Exists between init() and cleanup() only.
    std::unique_ptr<AppModel> m_store;
    // Addresses the store asked to open, collected by the opener that init() installs and followed
    // by connectChannel().
    QList<QUrl> m_opened;
    // A client with one video cut by the engine, made once for the tests that need clips.
    std::optional<Workspace> m_library;
    // The engine's id of the video in m_library, set by useLibrary().
    QString m_videoId;

    // Dereferences m_store unchecked, so the helpers that use it cannot be called from
    // initTestCase().
    AppModel &store() { return *m_store; }
    const std::shared_ptr<EngineClient> &engine() { return m_engine->client(); }

    // Hands the engine's state to the store, as the poll loop would.
    void sync()
    {
        // On a failure the store is left as it was. QVERIFY2 returns from this helper only: the
        // test is marked failed, but the caller goes on.
        auto snapshot = wait(engine()->snapshot(std::nullopt, 0));
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.ok() ? QString() : snapshot.failure().description()));
        store().apply(snapshot.value());
    }

    // A new client of the engine's, made current in the store.
    Workspace newClient(const QString &name)
    {
        auto made = wait(engine()->createWorkspace(name, QStringLiteral("#336699")));
        if (!made.ok())
            return {};
        // Comes before select(), so that the store already holds the client it is told to make
        // current.
        sync();
        store().select(made.value());
        return made.value();
    }

    // Connects a channel of the current client through the store, completing the browser step by hand.
    std::optional<Channel> connectChannel(const QString &platform)
    {
        // Addresses of an earlier connection must go, because the first entry is taken below as
        // the one for this channel.
        m_opened.clear();
        // The new channel is recognised as the one whose id was not there before, which works even
        // when the client already has channels.
        const QList<QString> before = idsOf(store().channels());
        store().connectChannel(platform);
        if (!QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 20000))
            return std::nullopt;
        QNetworkAccessManager browser;
        // Fetching the address plays the part of the user agreeing in the browser. The engine is
        // asked for its state only after the page has been answered.
        QNetworkReply *page = browser.get(QNetworkRequest(m_opened.first()));
        if (!QTest::qWaitFor([&] { return page->isFinished(); }, 20000))
            return std::nullopt;
        delete page;
        // The store learns of the new channel here; it shows up in no earlier answer this helper
        // waits for.
        sync();
        for (const Channel &channel : store().channels()) {
            if (!before.contains(channel.id))
                return channel;
        }
        return std::nullopt;
    }

    // The shared client with a cut video, made current; false when the engine could not cut it.
    bool useLibrary()
    {
        // Cutting the video is slow, so it is done once. The store is new in each test, though,
        // and has to be given the engine's state again before the client can be selected.
        if (m_library) {
            sync();
            store().select(*m_library);
            return true;
        }
        const QString file = makeVideo(m_engine->filePath(QStringLiteral("talk.mp4")));
        if (file.isEmpty())
            return false;
        m_library = newClient(QStringLiteral("Library"));
        auto added = wait(engine()->addVideoFile(file, m_library->id));
        if (!added.ok())
            return false;
        m_videoId = added.value().id;
        // Up to four minutes, as the engine downloads nothing but still has to work through the
        // video; the job's state is read every 200 ms.
        QDeadlineTimer deadline(240000);
        while (!deadline.hasExpired()) {
            sync();
            const std::optional<Video> video = store().video(m_videoId);
            // Both conditions are needed: the tests go on to take clips().first(), which requires
            // a list that is not empty.
            if (video && video->latestJob && video->latestJob->status == u"succeeded" &&
                !store().clips(m_videoId).isEmpty())
                return true;
            // A failed job will not produce clips, so there is no point in sitting out the
            // deadline.
            if (video && video->latestJob && video->latestJob->status == u"failed")
                return false;
            QTest::qWait(200);
        }
        return false;
    }

    // Marks clips approved in the engine and hands the new state to the store.
    void approveInEngine(const QList<Clip> &clips)
    {
        // Goes to the engine directly, without the store, so the approval tests nothing of the
        // store's own operations. A failed request returns from this helper before the sync.
        for (const Clip &clip : clips) {
            ClipPatch patch;
            patch.review = QStringLiteral("approved");
            QVERIFY(
                wait(engine()->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {}, EngineBody(patch)))
                    .ok());
        }
        sync();
    }

    // The message and the error flag both have to match. A banner already showing with the same
    // content counts at once, so a test that expects one again has to clear it first.
    bool waitForBanner(const Banner &banner, int timeoutMs = 30000)
    {
        const bool shown = QTest::qWaitFor([&] { return store().banner() == banner; }, timeoutMs);
        // QVERIFY would only report "false"; the message that is really showing tells why.
        if (!shown)
            qWarning() << "banner now:"
                       << (store().banner() ? store().banner()->message : QStringLiteral("none"));
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo(testsupport::testPath(testsupport::buildDir, "/bin/tavo-standin-engine"))
                 .isExecutable())
            QSKIP("the stand-in engine is not built");
        m_home = std::make_unique<Home>();
        // Fixed so that numbers and dates formatted with the default locale do not depend on the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_engine = std::make_unique<StandinEngine>();
        // A failure in initTestCase() keeps the test functions from running, so they can rely on a
        // healthy engine.
        QVERIFY(m_engine->start());
    }

    void init()
    {
        // Before the store is constructed, so that it does not start from settings the previous
        // test's store left behind.
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        m_store->setNotifier({});
        // Ten minutes each, 600000 ms, far beyond the 30 s waits below: a banner stays until the
        // test has looked at it and does not vanish between two polls.
        m_store->setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
        // Keeps the addresses from reaching a real browser and gives them to connectChannel().
        m_store->setBrowserOpener([this](const QUrl &url) { m_opened.append(url); });
        m_store->setRevealer([](const QUrl &) {});
        m_store->setClient(m_engine->client());
        m_opened.clear();
        // Last, so that the exact counts in a test cover its own requests and not those of the
        // test before.
        m_engine->clearJournal();
    }

    // Qt Test calls this after failed tests too, so one store is gone before the next is made.
    void cleanup() { m_store.reset(); }

    // ---------------------------------------------------------------- channels

    void channelsAreConnectedChangedImportedAndForgotten()
    {
        const Workspace client = newClient(QStringLiteral("Channels"));
        const std::optional<Channel> channel = connectChannel(QStringLiteral("youtube"));
        QVERIFY(channel);
        const QList<Sent> connect = m_engine->sentTo("POST", "/workspaces/" + client.id + "/channels");
        QCOMPARE(connect.size(), 1);
        // The whole body is compared, so a field sent in addition would fail here as well.
        QCOMPARE(connect.first().body, QJsonValue(QJsonObject{{"platform", "youtube"}}));
        QVERIFY(!store().banner());

        // A change is in the store as soon as the engine answers, before any snapshot.
        QSignalSpy changed(&store(), &AppModel::allChannelsChanged);
        // Only what is set goes out: the two std::nullopt members of the schedule are absent from
        // the body expected below, which holds "slots" alone.
        ChannelPatch patch;
        patch.handle = QStringLiteral("@acme");
        patch.schedule = ChannelPatch::Schedule{QList<QString>{"08:00", "17:30"}, std::nullopt, std::nullopt};
        store().update(*channel, patch);
        QTRY_COMPARE_WITH_TIMEOUT(store().channels().first().handle, std::optional<QString>("@acme"), 20000);
        QCOMPARE(store().channels().first().schedule.slots, (QList<QString>{"08:00", "17:30"}));
        // Handle and schedule change together, so one answer gives one signal and not one per
        // field.
        QCOMPARE(changed.count(), 1);
        const QList<Sent> patched = m_engine->sentTo("PATCH", "/channels/" + channel->id);
        QCOMPARE(patched.size(), 1);
        QCOMPARE(patched.first().body,
                 QJsonValue(QJsonObject{{"handle", "@acme"},
                                        {"schedule", QJsonObject{{"slots", QJsonArray{"08:00", "17:30"}}}}}));
        QVERIFY(!store().banner());

        store().importHistory(store().channels().first());
        QVERIFY(waitForBanner({QStringLiteral("Reading what the channel has posted"), false}));
        // No sync() has run since the import, so the refreshed time can only come from the
        // engine's answer.
        QVERIFY(store().channels().first().audience.refreshedAt);
        const QList<Sent> imported = m_engine->sentTo("POST", "/channels/" + channel->id + "/import");
        QCOMPARE(imported.size(), 1);
        // A POST without content has neither a body nor a content type; the agent test checks the
        // opposite case, where a body is sent.
        QVERIFY(imported.first().body.isUndefined());
        QVERIFY(!imported.first().headers.contains(QStringLiteral("content-type")));

        // Passes the store's current copy; the older copy in "channel" is kept for the second
        // attempt below.
        store().forget(store().channels().first());
        QVERIFY(waitForBanner({QStringLiteral("Channel disconnected"), false}));
        QVERIFY(store().channels().isEmpty()); // before the next snapshot
        const QList<Sent> deleted = m_engine->sentTo("DELETE", "/channels/" + channel->id);
        QCOMPARE(deleted.size(), 1);
        QVERIFY(deleted.first().body.isUndefined());

        // Forgetting it again: the engine no longer knows it.
        store().forget(*channel);
        // The text is the engine's own reason, shown as an error.
        QVERIFY(waitForBanner({QStringLiteral("No channel with the id \"%1\".").arg(channel->id), true}));
    }

    void anAnswerForAChannelNoLongerHeldIsDropped()
    {
        newClient(QStringLiteral("Dropped"));
        const std::optional<Channel> channel = connectChannel(QStringLiteral("instagram"));
        QVERIFY(channel);
        // A snapshot that no longer reports the channel arrives before the engine's answer.
        auto snapshot = wait(engine()->snapshot(std::nullopt, 0));
        QVERIFY(snapshot.ok());
        Snapshot without = snapshot.value();
        // A higher revision than the engine's own, so that the altered snapshot counts as the
        // newer one.
        without.rev += 1;
        without.channels->removeIf([&](const Channel &c) { return c.id == channel->id; });
        store().apply(without);
        // Taken after the snapshot without the channel was applied; this is the state the late
        // answer must leave alone.
        const QList<Channel> before = store().allChannels();

        // Created after apply(), so the signal for the channel's removal is not counted.
        QSignalSpy changed(&store(), &AppModel::allChannelsChanged);
        ChannelPatch patch;
        patch.niche = QStringLiteral("fitness");
        store().update(*channel, patch);
        // First the request has to reach the engine, then operationsEnded() waits for its answer
        // to be dealt with. Without both, the checks that nothing changed could pass simply by
        // being too early.
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("PATCH", "/channels/" + channel->id).size(), 1, 20000);
        QVERIFY(operationsEnded(store()));
        QCOMPARE(store().allChannels(), before);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!store().banner());
    }

    // ---------------------------------------------------------------- watched accounts

    void accountsAreWatchedCheckedAndLeft()
    {
        const Workspace client = newClient(QStringLiteral("Watching"));
        QList<bool> done;
        // The surrounding spaces and the line break are there on purpose: the body checked below
        // holds the bare address.
        store().watchAccount(QStringLiteral("  https://www.youtube.com/@someone \n"),
                             [&](bool ok) { done.append(ok); });
        // Comparing the whole list checks the number of calls as well: one call, with true.
        QTRY_COMPARE_WITH_TIMEOUT(done, QList<bool>{true}, 20000);
        QVERIFY(!store().banner());
        const QList<Sent> watch = m_engine->sentTo("POST", "/workspaces/" + client.id + "/watched");
        QCOMPARE(watch.size(), 1);
        QCOMPARE(watch.first().body, QJsonValue(QJsonObject{{"url", "https://www.youtube.com/@someone"}}));

        QVERIFY(!store().watching() || store().watching()->accounts.isEmpty()); // not kept from the answer
        sync();
        QVERIFY(store().watching());
        QCOMPARE(store().watching()->accounts.size(), 1);
        // A copy, since the entry leaves the store's list further down while its id and title are
        // still needed.
        const WatchedAccount account = store().watching()->accounts.first();

        store().checkAgain(account);
        QVERIFY(
            waitForBanner({QStringLiteral("Checking ") + account.title + QStringLiteral(" again"), false}));
        QCOMPARE(m_engine->sentTo("POST", "/watched/" + account.id + "/check").size(), 1);

        store().stopWatching(account);
        QVERIFY(waitForBanner({QStringLiteral("Stopped watching ") + account.title, false}));
        QCOMPARE(m_engine->sentTo("DELETE", "/watched/" + account.id).size(), 1);
        QCOMPARE(store().watching()->accounts.size(), 1); // until the next snapshot
        sync();
        QVERIFY(store().watching()->accounts.isEmpty());

        // A failed request calls back with false after the error banner.
        store().watchAccount(QStringLiteral("https://www.youtube.com/@again"),
                             [&](bool ok) { done.append(ok); });
        // Waits for the second call before asking for the same address again; the list then grows
        // from {true, true} to {true, true, false}.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        store().watchAccount(QStringLiteral("https://www.youtube.com/@again"),
                             [&](bool ok) { done.append(ok); });
        QTRY_COMPARE_WITH_TIMEOUT(done, (QList<bool>{true, true, false}), 20000);
        // Read without waiting: the banner is set before the callback runs, and the callback has
        // been seen.
        QCOMPARE(store().banner(),
                 std::optional(Banner{QStringLiteral("That account is watched already."), true}));
    }

    // ---------------------------------------------------------------- agent

    void aQuestionIsAskedBackAndCancelled()
    {
        const Workspace client = newClient(QStringLiteral("Agent"));
        // No video is selected, which is why the body below has no "video_id" at all, while
        // "clip_ids" is sent as an empty list.
        store().setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        store().setPrompt(QStringLiteral("  hello there \n"));
        store().submitPrompt();
        // The flag is set within submitPrompt() itself, before the event loop runs; that is what
        // holds back the second prompt.
        QCOMPARE(store().asking(), true);
        // A second prompt while the first is out is not sent.
        store().submitPrompt();
        QTRY_COMPARE_WITH_TIMEOUT(store().asking(), false, 20000);
        // The prompt is cleared once the ask succeeded; aFailedAskKeepsThePrompt() covers the
        // other outcome.
        QCOMPARE(store().prompt(), QString());
        QVERIFY(store().agentRun());
        const AgentRun asked = *store().agentRun();
        QCOMPARE(asked.status, QStringLiteral("proposed"));

        const QList<Sent> asks = m_engine->sentTo("POST", "/agent/ask");
        // One request although submitPrompt() was called twice.
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks.first().body,
                 QJsonValue(QJsonObject{
                     {"prompt", "hello there"}, {"workspace_id", client.id}, {"clip_ids", QJsonArray{}}}));
        QVERIFY(asks.first().headers.contains(QStringLiteral("content-type")));
        // A question is not started.
        QVERIFY(m_engine->sentTo("POST", "/agent/runs/" + asked.id + "/run").isEmpty());

        const auto question = AppModel::question(*store().currentRun());
        QVERIFY(question);
        QCOMPARE(question->choices,
                 (QList<QString>{"approve the clip", "reject the clip", "find more clips"}));

        // Confirming a question: the engine refuses, the runner shows it and the prompt bar is free again.
        store().runCurrentPlan();
        QCOMPARE(store().asking(), true);
        QVERIFY(waitForBanner({QStringLiteral("This run asks a question; there is nothing to run."), true}));
        // Checked straight after the banner: by the time the refusal shows, the prompt bar is
        // free.
        QCOMPARE(store().asking(), false);
        QCOMPARE(m_engine->sentTo("POST", "/agent/runs/" + asked.id + "/run").first().body,
                 QJsonValue(QJsonObject{{"confirm", true}}));

        store().cancelCurrentPlan();
        // The status changes from the answer to the cancel request, as no snapshot has been
        // applied yet.
        QTRY_COMPARE_WITH_TIMEOUT(store().agentRun()->status, QStringLiteral("canceled"), 20000);
        const QList<Sent> cancel = m_engine->sentTo("POST", "/agent/runs/" + asked.id + "/cancel");
        QCOMPARE(cancel.size(), 1);
        QVERIFY(cancel.first().body.isUndefined());

        // After the snapshot the engine's copy is the one followed; a cancelled run is only dismissed.
        sync();
        QCOMPARE(store().currentRun()->status, QStringLiteral("canceled"));
        QCOMPARE(idsOf(store().recentRuns()).first(), asked.id);
    }

    void aFailedAskKeepsThePrompt()
    {
        newClient(QStringLiteral("Agent failure"));
        // The engine does not know this id and so refuses the ask. The last check of this test
        // makes sure that it really was sent.
        store().setStageVideoId(QStringLiteral("no-such-video"));
        store().setPrompt(QStringLiteral("make more clips"));
        store().submitPrompt();
        QTRY_COMPARE_WITH_TIMEOUT(store().asking(), false, 20000);
        QVERIFY(store().banner() && store().banner()->isError);
        // Kept word for word, so that the user can try again without typing it anew.
        QCOMPARE(store().prompt(), QStringLiteral("make more clips"));
        QVERIFY(!store().agentRun());
        QCOMPARE(m_engine->sentTo("POST", "/agent/ask").first().body.toObject().value("video_id").toString(),
                 QStringLiteral("no-such-video"));
    }

    void aFreePlanRunsAtOnceAndIsUndone()
    {
        QVERIFY(useLibrary());
        // Copied before anything is approved: its review value is what the undo has to bring back
        // at the end.
        const Clip first = store().clips(m_videoId).first();
        store().setStageVideoId(m_videoId);
        // The staged video and clip are what fill "video_id" and "clip_ids" in the request.
        store().setStageClipId(first.id);
        store().setPrompt(QStringLiteral("approve this one"));
        store().submitPrompt();
        // Asking covers both steps, the ask and the run that follows by itself, so the run is
        // already "done" when the flag drops.
        QTRY_COMPARE_WITH_TIMEOUT(store().asking(), false, 20000);
        QVERIFY(store().agentRun());
        const AgentRun done = *store().agentRun();
        QCOMPARE(done.status, QStringLiteral("done"));
        QVERIFY(done.undoable);

        const QList<Sent> asks = m_engine->sentTo("POST", "/agent/ask");
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks.first().body, QJsonValue(QJsonObject{{"prompt", "approve this one"},
                                                           {"workspace_id", m_library->id},
                                                           {"video_id", m_videoId},
                                                           {"clip_ids", QJsonArray{first.id}}}));
        const QList<Sent> started = m_engine->sentTo("POST", "/agent/runs/" + done.id + "/run");
        QCOMPARE(started.size(), 1);
        // Started by the store and not by the user, hence false; runCurrentPlan() sends true.
        QCOMPARE(started.first().body, QJsonValue(QJsonObject{{"confirm", false}}));

        sync();
        QCOMPARE(store().clip(first.id)->review, QStringLiteral("approved"));
        // Placed after sync(), so that the count below belongs to the undo alone.
        QSignalSpy runs(&store(), &AppModel::agentRunsChanged);
        store().undo(*store().currentRun());
        QVERIFY(waitForBanner({QStringLiteral("Undone"), false}));
        // Both the followed run and its entry among the runs change before the next snapshot.
        QCOMPARE(store().agentRun()->status, QStringLiteral("undone"));
        QCOMPARE(runs.count(), 1);
        for (const AgentRun &run : store().agentRuns()) {
            if (run.id == done.id)
                QCOMPARE(run.status, QStringLiteral("undone"));
        }
        QCOMPARE(m_engine->sentTo("POST", "/agent/runs/" + done.id + "/undo").size(), 1);
        sync();
        // Compared with the value from before the approval, not with a fixed one, as tests share
        // these clips.
        QCOMPARE(store().clip(first.id)->review, first.review);
    }

    void aPlanThatCostsWaitsForTheUser()
    {
        QVERIFY(useLibrary());
        // With the stage empty, the video for the request has to come from the sidebar selection
        // made below.
        store().setStageVideoId(std::nullopt);
        store().setStageClipId(std::nullopt);
        store().setSelection(SidebarItem::video(m_videoId));
        store().setPrompt(QStringLiteral("find more"));
        store().submitPrompt();
        QTRY_COMPARE_WITH_TIMEOUT(store().asking(), false, 20000);
        const AgentRun proposed = *store().agentRun();
        QCOMPARE(proposed.status, QStringLiteral("proposed"));
        // The costly plan stays "proposed" and no run request is sent until runCurrentPlan() is
        // called.
        QVERIFY(m_engine->sentTo("POST", "/agent/runs/" + proposed.id + "/run").isEmpty());
        QCOMPARE(m_engine->sentTo("POST", "/agent/ask").first().body,
                 QJsonValue(QJsonObject{{"prompt", "find more"},
                                        {"workspace_id", m_library->id},
                                        {"video_id", m_videoId},
                                        {"clip_ids", QJsonArray{}}}));
        // Being "proposed" is shared by questions and plans; this shows that the run is a plan,
        // which can be confirmed.
        QVERIFY(!AppModel::question(proposed));

        store().runCurrentPlan();
        QCOMPARE(store().asking(), true);
        // Confirmed, the plan runs: a "more" run stays running while its job cuts the new clips (the
        // stand-in's contract test follows it to "done").
        QTRY_COMPARE_WITH_TIMEOUT(store().asking(), false, 20000);
        // The status is read from what the store holds without a sync(), so it has moved on
        // through the run request's answer.
        QTRY_VERIFY_WITH_TIMEOUT(store().agentRun()->status != QStringLiteral("proposed"), 20000);
        QVERIFY(store().agentRun()->status == QStringLiteral("running") ||
                store().agentRun()->status == QStringLiteral("done"));
        QVERIFY(!store().banner());
        QCOMPARE(m_engine->sentTo("POST", "/agent/runs/" + proposed.id + "/run").first().body,
                 QJsonValue(QJsonObject{{"confirm", true}}));
        // Running it again: nothing is proposed any more.
        store().runCurrentPlan();
        QCOMPARE(m_engine->sentTo("POST", "/agent/runs/" + proposed.id + "/run").size(), 1);
    }

    // ---------------------------------------------------------------- weekly plans

    void aWeekIsDraftedEditedAndDecided()
    {
        QVERIFY(useLibrary());
        // The library client is shared, so it may have a channel already; one is connected only
        // when it does not.
        std::optional<Channel> channel = store().mainChannel();
        if (!channel)
            channel = connectChannel(QStringLiteral("youtube"));
        QVERIFY(channel);
        ChannelPatch patch;
        patch.schedule =
            ChannelPatch::Schedule{QList<QString>{"18:00", "09:00"}, QStringLiteral("Europe/Berlin"), 1};
        store().update(*channel, patch);
        // Once the new zone is in the store the answer has been applied. The channel is then read
        // again, because "channel" still holds the old schedule.
        QTRY_COMPARE_WITH_TIMEOUT(store().mainChannel()->schedule.timezone, QStringLiteral("Europe/Berlin"),
                                  20000);
        channel = store().mainChannel();
        const QList<Clip> clips = store().clips(m_videoId);
        // Two clips are approved to give the draft something to plan.
        QVERIFY(clips.size() >= 2);
        approveInEngine(clips.mid(0, 2));

        // A week of its own, far enough ahead that nothing else lands in it.
        const QString week = Week::shifted(Week::monday(QDateTime::currentDateTimeUtc()), 40);
        store().setCalendarWeek(week);
        store().draftShownWeek();
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("POST", "/workspaces/" + m_library->id + "/plans").size(),
                                  1, 20000);
        QCOMPARE(m_engine->sentTo("POST", "/workspaces/" + m_library->id + "/plans").first().body,
                 QJsonValue(QJsonObject{{"week_start", week}}));
        // The comma expression syncs on each try, so the plan is looked for in a fresh snapshot
        // until the engine has drafted it.
        QTRY_VERIFY_WITH_TIMEOUT((sync(), store().plan(week).has_value()), 20000);
        PostingPlan drafted = *store().plan(week);
        QCOMPARE(drafted.status, QStringLiteral("proposed"));

        // Putting a clip on Wednesday evening, in the channel's zone.
        const QString clipId = clips.last().id;
        // Days count from 0 for Monday, so 2 is Wednesday; the time is local to the channel.
        store().place(clipId, *channel, 2, QStringLiteral("18:00"));
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("PATCH", "/plans/" + drafted.id).size(), 1, 20000);
        // Plan items hold their time in UTC. 18:00 in Berlin is 17:00 UTC in winter and 16:00 in
        // summer, so the expected value is computed for that week and not written out.
        const QString wednesday =
            *Week::utc(Week::days(week).at(2), QStringLiteral("18:00"), QTimeZone("Europe/Berlin"));
        QJsonArray sentItems = m_engine->sentTo("PATCH", "/plans/" + drafted.id)
                                   .first()
                                   .body.toObject()
                                   .value("items")
                                   .toArray();
        // An edit sends the full list of items, not just the change. From a draft of two items,
        // three are sent when the clip is new to the plan and two when it was in it already and is
        // only moved.
        QCOMPARE(sentItems.size(),
                 drafted.items.size() + (std::any_of(drafted.items.cbegin(), drafted.items.cend(),
                                                     [&](const PlanItem &i) { return i.clipId == clipId; })
                                             ? 0
                                             : 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            (sync(), std::any_of(store().plan(week)->items.cbegin(), store().plan(week)->items.cend(),
                                 [&](const PlanItem &i) { return i.clipId == clipId && i.at == wednesday; })),
            20000);
        // Stays default-constructed when no entry has the clip, and the id check below then fails.
        CalendarEntry entry;
        for (const CalendarEntry &e : store().entries(week)) {
            if (e.clipId == clipId)
                entry = e;
        }
        QCOMPARE(entry.id, QStringLiteral("item/") + clipId + u'/' + channel->id);
        QVERIFY(entry.planned);
        // The way back: the UTC time of the item has to land in the same cell, day 2 at 18:00,
        // that was given to place().
        QCOMPARE(store().cell(entry, week), (CalendarCell{2, "18:00"}));
        QVERIFY(!idsOf(store().unplannedClips(week)).contains(clipId));

        // Placing it again moves it; removing it takes it out.
        store().place(clipId, *channel, 4, QStringLiteral("09:00"));
        // Counting exactly one item for Friday at 09:00, day 4, shows that the clip is there once
        // at its new time.
        QTRY_VERIFY_WITH_TIMEOUT(
            (sync(), std::count_if(store().plan(week)->items.cbegin(), store().plan(week)->items.cend(),
                                   [&](const PlanItem &i) {
                                       return i.clipId == clipId &&
                                              i.at == *Week::utc(Week::days(week).at(4), "09:00",
                                                                 QTimeZone("Europe/Berlin"));
                                   }) == 1),
            20000);
        store().removeFromPlan(clipId);
        QTRY_VERIFY_WITH_TIMEOUT(
            (sync(), std::none_of(store().plan(week)->items.cbegin(), store().plan(week)->items.cend(),
                                  [&](const PlanItem &i) { return i.clipId == clipId; })),
            20000);
        QVERIFY(!store().banner());

        // Approving tells how many posts were scheduled; a second decision is refused by the engine.
        const PostingPlan ready = *store().plan(week);
        // The expected text follows the number of items left in the plan: 1 gives "1 post
        // scheduled", 2 gives "2 posts scheduled".
        const QString scheduled = ready.items.size() == 1 ? QStringLiteral("1 post scheduled")
                                                          : QString::number(ready.items.size()) +
                                                                QStringLiteral(" posts scheduled");
        store().approve(ready);
        QVERIFY(waitForBanner({scheduled, false}));
        QCOMPARE(m_engine->sentTo("POST", "/plans/" + ready.id + "/approve").size(), 1);
        // "ready" is the copy from before the approval, so the request goes out and it is the
        // engine that refuses.
        store().reject(ready);
        QVERIFY(waitForBanner({QStringLiteral("The plan was decided already."), true}));

        // Placing on an approved week is refused by the store itself.
        sync();
        // Removes the refusal from above, so the comparison below sees only the banner that
        // place() sets.
        store().setBanner(std::nullopt);
        store().place(clipId, *channel, 0, QStringLiteral("09:00"));
        // Compared without waiting, because the store decides this within the call, from the
        // approved plan the sync brought in.
        QCOMPARE(store().banner(),
                 std::optional(Banner{QStringLiteral("Draft a plan for this week first."), true}));

        // Another week, set aside.
        const QString next = Week::shifted(week, 1);
        store().setCalendarWeek(next);
        store().draftShownWeek();
        QTRY_VERIFY_WITH_TIMEOUT((sync(), store().plan(next).has_value()), 20000);
        store().reject(*store().plan(next));
        QVERIFY(waitForBanner({QStringLiteral("Plan set aside"), false}));
        sync();
        // A rejected plan stays in the store with its status; it does not disappear from the week.
        QCOMPARE(store().plan(next)->status, QStringLiteral("rejected"));
    }

    // ---------------------------------------------------------------- learnings

    void learningsAndTheVault()
    {
        QVERIFY(useLibrary());
        // The store is new, so nothing is held until loadLearnings() has been answered.
        QVERIFY(!store().learningReport());
        store().loadLearnings();
        // The report and the index come from two requests, so both have to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(store().learningReport() && store().knowledgeIndex(), 20000);
        QCOMPARE(store().learningReport()->workspaceId, m_library->id);
        QCOMPARE(m_engine->sentTo("GET", "/workspaces/" + m_library->id + "/learning").size(), 1);
        QCOMPARE(m_engine->sentTo("GET", "/knowledge").size(), 1);

        store().learnNow();
        QTRY_VERIFY_WITH_TIMEOUT(store().banner().has_value(), 30000);
        // The numbers depend on what earlier tests left in the engine, so only the form is
        // checked. "Learned from 3 new results, 2 notes." fits, and so does the sentence for
        // nothing new.
        static const QRegularExpression learned(
            QStringLiteral("^(Learned from (\\d+ new results|\\d+ findings|\\d+ notes)(, (\\d+ findings|\\d+ "
                           "notes))*\\.|Nothing new to learn from yet\\.)$"));
        QVERIFY2(learned.match(store().banner()->message).hasMatch(), qPrintable(store().banner()->message));
        QVERIFY(!store().banner()->isError);
        const QList<Sent> run = m_engine->sentTo("POST", "/learning/run");
        QCOMPARE(run.size(), 1);
        QVERIFY(run.first().body.isUndefined());
        // The learnings are loaded again afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("GET", "/knowledge").size(), 2, 20000);

        // The next wait is for a banner of whatever text, so the one from learning has to be gone
        // first.
        store().setBanner(std::nullopt);
        store().rebuildVault();
        QTRY_VERIFY_WITH_TIMEOUT(store().banner().has_value(), 30000);
        // Group 1 is the number written, group 2 the noun and group 3 the number indexed.
        static const QRegularExpression wrote(
            QStringLiteral("^Wrote (\\d+) (note|notes), (\\d+) indexed\\.$"));
        const QRegularExpressionMatch match = wrote.match(store().banner()->message);
        QVERIFY2(match.hasMatch(), qPrintable(store().banner()->message));
        // Singular exactly when the number is 1: "1 note" and "12 notes" pass, "1 notes" and "12
        // note" fail.
        QCOMPARE(match.captured(2) == u"note", match.captured(1) == u"1");
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("GET", "/knowledge").size(), 3, 20000);
        // Retried because the banner can show before the reloaded index has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(QString::number(store().knowledgeIndex()->notes.size()), match.captured(3),
                                  20000);

        // A note of the index reads through the store.
        if (!store().knowledgeIndex()->notes.isEmpty()) {
            const QString path = store().knowledgeIndex()->notes.first().path;
            QVERIFY(store().noteText(path));
            QCOMPARE(store().note(path), std::optional(store().knowledgeIndex()->notes.first()));
        }

        // A report that arrives after the user switched clients is not kept.
        const std::optional<LearningReport> held = store().learningReport();
        const Workspace other = newClient(QStringLiteral("Switched"));
        store().select(*m_library);
        // The load starts for the library client and the switch follows with no event loop turn
        // between them, so the answer can only arrive when the other client is current.
        store().loadLearnings();
        store().select(other);
        QTRY_COMPARE_WITH_TIMEOUT(m_engine->sentTo("GET", "/knowledge").size(), 4, 20000);
        // The journal shows that the request was received, not that its answer was handled, so
        // this wait has to come before the report is compared.
        QVERIFY(operationsEnded(store()));
        QCOMPARE(store().learningReport(), held);

        // The brief of a stage, for the current client.
        const std::optional<DecisionBrief> brief = QCoro::waitFor(store().brief(QStringLiteral("finder")));
        QVERIFY(brief);
        QCOMPARE(brief->stage, QStringLiteral("finder"));
        const QList<Sent> briefs = m_engine->sentTo("GET", "/knowledge/brief");
        QCOMPARE(briefs.size(), 1);
        // The query is compared as text, so the order counts: the client first, then the stage.
        // The id is that of the client switched to, not the library's.
        QCOMPARE(briefs.first().query,
                 QStringLiteral("workspace_id=") + other.id + QStringLiteral("&stage=finder"));
    }

    void captionStylesAreLoadedOnce()
    {
        store().loadCaptionStyles();
        // Compares the order of the styles as well as their names.
        QTRY_COMPARE_WITH_TIMEOUT(idsOf(store().captionStyles()),
                                  (QStringList{"simple_lime", "bold_box", "quiet_white", "news_bar",
                                               "sweep_gold", "soft_card", "neon_pop", "ink_keyword"}),
                                  20000);
        store().loadCaptionStyles();
        // Gives a second request, had one been started, the time to reach the journal; otherwise
        // the count of 1 could be read too early.
        QVERIFY(operationsEnded(store()));
        QCOMPARE(m_engine->sentTo("GET", "/captions/styles").size(), 1);
        QCOMPARE(store().captionStyle(QStringLiteral("bold_box"))->id, QStringLiteral("bold_box"));
    }

    void noEngineNoBrief()
    {
        // init() has set a client, so it is taken away here. The brief then has to end with an
        // empty value and not wait for an engine.
        store().setClient(nullptr);
        QVERIFY(!QCoro::waitFor(store().brief(QStringLiteral("finder"))));
    }
};

TAVO_TEST_GUILESS_MAIN(StoreFeatureOperationsTest)
#include "test_store_feature_operations.moc"
