// The store against the stand-in engine, started through its own start-up: the first run, the long-poll
// mirror, and the restarts when the engine fails or dies.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"
#include "Records/Json.h"

#include "Keychain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

using namespace tavo;
using opstest::ask;
using opstest::enginesOf;
using opstest::StandinStore;

// The bodies of the stand-in's fault routes.
namespace tavo {
struct FailSnapshotsBody {
    qint64 count = 0;
    bool operator==(const FailSnapshotsBody &) const = default;
};
TAVO_RECORD(FailSnapshotsBody, count)
struct ExitBody {
    qint64 code = 0;
    bool operator==(const ExitBody &) const = default;
};
TAVO_RECORD(ExitBody, code)
} // namespace tavo

namespace {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Ready again on an engine other than `before`, with the first snapshot mirrored.
bool readyOnAnotherEngine(const AppModel &store, const std::shared_ptr<EngineClient> &before, int timeoutMs)
{
    return waitUntil(
        [&] {
            return store.engineState().isReady() && store.client() && store.client() != before &&
                   store.rev().has_value();
        },
        timeoutMs);
}

// Another program on a port: it answers 200 "{}" to everything, which no snapshot decodes, and keeps what it
// was sent.
class Squatter : public QTcpServer {
public:
    Squatter()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_heads << socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    const QByteArrayList &heads() const { return m_heads; }

private:
    QByteArrayList m_heads;
};

} // namespace

class StoreEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not laid out in this build");
    }

    // From an empty home: set-up, start, ready, and the first snapshot mirrored. A change made through the
    // engine then arrives through the held poll, and a snapshot whose collections are equal emits nothing.
    void firstRunAndTheHeldPoll()
    {
        opstest::Home home;
        StandinStore standin;
        AppModel &store = *standin.store;
        QList<EngineState::Kind> kinds;
        connect(&store, &AppModel::engineStateChanged, this, [&] { kinds.append(store.engineState().kind); });
        QVERIFY(standin.start());
        QVERIFY(kinds.contains(EngineState::Kind::SettingUp));
        QVERIFY(kinds.indexOf(EngineState::Kind::Ready) > kinds.lastIndexOf(EngineState::Kind::SettingUp));
        QCOMPARE(store.workspaces().size(), 1);
        QCOMPARE(store.workspaces().first().name, QStringLiteral("My channel"));
        QCOMPARE(store.workspaceId(), std::optional<QString>(store.workspaces().first().id));
        QVERIFY(store.settings().has_value());
        QCOMPARE(enginesOf(home.path()).size(), 1);

        QSignalSpy workspaces(&store, &AppModel::workspacesChanged);
        QSignalSpy videos(&store, &AppModel::allVideosChanged);
        QSignalSpy rev(&store, &AppModel::revChanged);
        const std::optional<qint64> before = store.rev();
        const auto created = opstest::waitFor(
            store.client()->createWorkspace(QStringLiteral("Second client"), QStringLiteral("#3366ff")));
        QVERIFY(created.value);
        // Far sooner than the poll's own wait of 25 s runs out: the held poll answered the change.
        QVERIFY(waitUntil([&] { return store.workspaces().size() == 2; }, 10000));
        QVERIFY(store.rev() > before);
        QVERIFY(workspaces.count() >= 1);
        QVERIFY(rev.count() >= 1);
        QCOMPARE(videos.count(), 0);
        QVERIFY(std::any_of(store.workspaces().begin(), store.workspaces().end(),
                            [](const Workspace &w) { return w.name == u"Second client"; }));
    }

    // A restart asked for while the first-run set-up runs waits for that set-up and keeps showing its
    // progress, then takes its outcome: the engine it starts, or the set-up's failure (no second set-up, no
    // engine).
    void restartDuringFirstRun_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QByteArray>("switches");
        QTest::newRow("restart, the set-up succeeds") << true << QByteArray();
        QTest::newRow("restart, the set-up fails") << true << QByteArray("sync-fail");
        QTest::newRow("no restart, the set-up fails") << false << QByteArray("sync-fail");
    }
    void restartDuringFirstRun()
    {
        QFETCH(bool, restart);
        QFETCH(QByteArray, switches);
        const bool fails = !switches.isEmpty();
        opstest::Home home;
        qputenv("TAVO_STANDIN", switches);
        StandinStore standin;
        qunsetenv("TAVO_STANDIN");
        AppModel &store = *standin.store;
        QSignalSpy setupsEnded(&store, &AppModel::setupEnded);

        store.start();
        QCOMPARE(store.engineState().kind, EngineState::Kind::SettingUp);
        QList<EngineState> states;
        connect(&store, &AppModel::engineStateChanged, this, [&] { states.append(store.engineState()); });
        if (restart) {
            const EngineState before = store.engineState();
            store.restartEngine();
            QCOMPARE(store.engineState(), before);
        }

        const auto settled = [&] {
            return store.engineState().isReady() || store.engineState().kind == EngineState::Kind::Failed;
        };
        QVERIFY(waitUntil(settled, 180000));
        QCOMPARE(setupsEnded.count(), 1);
        // Until the set-up ended the state showed the set-up and each of its reports, never "starting".
        const auto firstStarting = std::find_if(states.begin(), states.end(), [](const EngineState &s) {
            return s.kind != EngineState::Kind::SettingUp;
        });
        QVERIFY(firstStarting != states.end());
        if (!fails)
            QVERIFY2(firstStarting != states.begin(), "no set-up progress was shown");
        if (fails) {
            QCOMPARE(firstStarting->kind, EngineState::Kind::Failed);
            QVERIFY(!firstStarting->message.isEmpty());
            QTest::qWait(500);
            QCOMPARE(store.engineState(), *firstStarting);
            QVERIFY(!store.client());
            QCOMPARE(setupsEnded.count(), 1);
            QVERIFY(enginesOf(home.path()).isEmpty());
        } else {
            QCOMPARE(firstStarting->kind, EngineState::Kind::Starting);
            QVERIFY(waitUntil([&] { return store.rev().has_value(); }, 30000));
            QCOMPARE(enginesOf(home.path()).size(), 1);
        }
    }

    // A set-up report never overrides a failure: once something else has been shown, the reports that
    // still come are dropped.
    void reportsNeverOverrideAFailure()
    {
        opstest::Home home;
        StandinStore standin;
        AppModel &store = *standin.store;
        std::optional<EngineState> atTheEnd;
        connect(&store, &AppModel::setupEnded, this, [&] { atTheEnd = store.engineState(); });
        store.start();
        QCOMPARE(store.engineState().kind, EngineState::Kind::SettingUp);
        const EngineState failed = EngineState::failed(QStringLiteral("Stopped by the test."));
        store.setEngineState(failed);
        QVERIFY(waitUntil([&] { return atTheEnd.has_value(); }, 180000));
        QCOMPARE(*atTheEnd, failed);
        // The start goes on once its set-up has ended; the store ends with the test only once it is done, as
        // a start still waiting for the engine's process when its store goes is never resumed.
        QVERIFY(waitUntil([&] { return store.engineState().kind == EngineState::Kind::Ready; }, 180000));
    }

    // Failed snapshots, and answers that break off before their end, are asked for again after a pause, and
    // from the first one on the state shown is said not to be up to date (the status is not "Ready"). At the
    // fifth in a row the engine's health is asked: one that answers keeps its work, one that does not is
    // restarted. An engine that died is restarted.
    void failuresAndDeath_data()
    {
        QTest::addColumn<QString>("fault"); // "fail-snapshots", "cut-snapshots", or the engine exits
        QTest::addColumn<int>("failedSnapshots");
        QTest::addColumn<int>("failedHealth");
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<int>("healthChecks"); // asked of the engine that keeps running
        QTest::newRow("four failed snapshots") << "fail-snapshots" << 4 << 0 << false << 0;
        QTest::newRow("five failed snapshots, the engine healthy")
            << "fail-snapshots" << 5 << 0 << false << 1;
        QTest::newRow("five failed snapshots, the engine unhealthy")
            << "fail-snapshots" << 5 << 1 << true << 0;
        QTest::newRow("four answers cut off") << "cut-snapshots" << 4 << 0 << false << 0;
        QTest::newRow("five answers cut off, the engine healthy") << "cut-snapshots" << 5 << 0 << false << 1;
        QTest::newRow("five answers cut off, the engine unhealthy") << "cut-snapshots" << 5 << 1 << true << 0;
        QTest::newRow("the engine dies") << "exit" << 0 << 0 << true << 0;
    }
    void failuresAndDeath()
    {
        QFETCH(QString, fault);
        QFETCH(int, failedSnapshots);
        QFETCH(int, failedHealth);
        QFETCH(bool, restarts);
        QFETCH(int, healthChecks);
        opstest::Home home;
        StandinStore standin;
        AppModel &store = *standin.store;
        QVERIFY(standin.start());
        const std::shared_ptr<EngineClient> before = store.client();
        const qint64 pidBefore = enginesOf(home.path()).value(0);

        QList<EngineState::Kind> kinds;
        connect(&store, &AppModel::engineStateChanged, this, [&] { kinds.append(store.engineState().kind); });
        QStringList unread;
        QStringList statusWhileUnread;
        connect(&store, &AppModel::stateUnreadChanged, this, [&] {
            if (!store.stateUnread())
                return;
            unread.append(*store.stateUnread());
            statusWhileUnread.append(store.statusLine().text);
        });
        standin.clearJournal();
        if (failedHealth > 0)
            opstest::waitFor(before->send<QJsonObject>("POST", EnginePath("_standin/fail-health"), {},
                                                       FailSnapshotsBody{failedHealth}));
        // Wake the held poll so the failures are met at once: a change moves the revision.
        if (failedSnapshots > 0)
            opstest::waitFor(before->send<QJsonObject>("POST",
                                                       EnginePath("_standin").then(fault.toStdString()), {},
                                                       FailSnapshotsBody{failedSnapshots}));
        else
            opstest::waitFor(before->send<QJsonObject>("POST", EnginePath("_standin/exit"), {}, ExitBody{1}));
        opstest::waitFor(before->createWorkspace(QStringLiteral("Wake the poll"), QStringLiteral("#3366ff")));

        if (restarts) {
            QVERIFY(readyOnAnotherEngine(store, before, 60000));
            QVERIFY(kinds.contains(EngineState::Kind::Starting));
            const QList<qint64> engines = enginesOf(home.path());
            QCOMPARE(engines.size(), 1);
            QVERIFY(engines.first() != pidBefore);
        } else {
            // Pauses of a second, then the mirror goes on with the same engine.
            QVERIFY(waitUntil([&] { return store.workspaces().size() == 2; }, 20000));
            QCOMPARE(store.client(), before);
            QVERIFY(!kinds.contains(EngineState::Kind::Starting));
            QCOMPARE(enginesOf(home.path()), QList<qint64>{pidBefore});
            QVERIFY(!store.stateUnread());
            const auto journal = ask<QJsonObject>(store.client(), "GET", "_standin/journal");
            QVERIFY(journal);
            const QJsonArray entries = journal->value(QStringLiteral("entries")).toArray();
            const auto checks = std::count_if(entries.begin(), entries.end(), [](const QJsonValue &entry) {
                return entry.toObject().value(QStringLiteral("path")).toString() == u"/health";
            });
            QCOMPARE(int(checks), healthChecks);
        }
        if (fault == u"exit") {
            // The poll may meet the closed connection before the process's end is known: said for that
            // moment, or not at all.
            QVERIFY2(unread.size() <= 1, qPrintable(unread.join(u'|')));
        } else {
            // Said at the first failure, in the failure's own words, and said once while it lasts.
            QCOMPARE(unread.size(), 1);
            if (fault == u"fail-snapshots")
                QCOMPARE(unread.first(), QStringLiteral("A snapshot failed on purpose."));
            QCOMPARE(statusWhileUnread, QStringList{QStringLiteral("Can't read the engine's state")});
        }
    }

    // The engine dies while the poll waits to ask again after a failed snapshot, and another program takes
    // its port: the poll asks it nothing (the token is the engine's), and the engine is started again.
    void anEngineThatEndedIsNotAskedThroughItsPort()
    {
        opstest::Home home;
        StandinStore standin;
        AppModel &store = *standin.store;
        QVERIFY(standin.start());
        const std::shared_ptr<EngineClient> before = store.client();
        const qint64 pid = enginesOf(home.path()).value(0);
        QVERIFY(pid > 0);
        opstest::waitFor(before->send<QJsonObject>("POST", EnginePath("_standin/fail-snapshots"), {},
                                                   FailSnapshotsBody{1}));
        opstest::waitFor(before->createWorkspace(QStringLiteral("Wake the poll"), QStringLiteral("#3366ff")));
        // The failed snapshot has come: the poll pauses a second before it asks again.
        QTest::qWait(200);

        // Killed and its port taken before the application hears of either.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        Squatter squatter;
        QDeadlineTimer deadline(5000);
        while (!squatter.listen(QHostAddress::LocalHost, quint16(before->baseUrl().port())) &&
               !deadline.hasExpired())
            QThread::msleep(10);
        QVERIFY(squatter.isListening());

        // Work begun before the death holds the old client: it sends nothing more either.
        QVERIFY(waitUntil([&] { return before->isRetired(); }, 10000));
        const auto late =
            opstest::waitFor(before->createWorkspace(QStringLiteral("Too late"), QStringLiteral("#3366ff")));
        QVERIFY(!late.value);

        QVERIFY(readyOnAnotherEngine(store, before, 60000));
        QVERIFY2(squatter.heads().isEmpty(), squatter.heads().join("\n---\n").constData());
    }

    // The end of the app ends its engine before it returns: the app's claim on the home goes only after.
    void shutdownEndsTheEngineFirst()
    {
        opstest::Home home;
        StandinStore standin;
        QVERIFY(standin.start());
        QCOMPARE(enginesOf(home.path()).size(), 1);
        standin.store->shutdown();
        QCOMPARE(enginesOf(home.path()), QList<qint64>());
    }

    // Restarts asked for one after another end with one engine, ready, started with the newest environment.
    void overlappingRestarts()
    {
        opstest::Home home;
        StandinStore standin;
        AppModel &store = *standin.store;
        QVERIFY(standin.start());
        const std::shared_ptr<EngineClient> before = store.client();

        store.restartEngine();
        QTest::qWait(50);
        store.restartEngine();
        QVERIFY(Keychain::write(Keychain::Account::Stripe, QStringLiteral("sk_test_overlap")));
        store.restartEngine();

        QVERIFY(readyOnAnotherEngine(store, before, 60000));
        // Give a superseded start-up the time to misbehave, should it still be running.
        QTest::qWait(1500);
        QVERIFY(store.engineState().isReady());
        QCOMPARE(enginesOf(home.path()).size(), 1);
        const auto env = ask<QJsonObject>(store.client(), "GET", "_standin/env");
        QVERIFY(env);
        const QJsonArray secrets = env->value(QStringLiteral("secrets")).toArray();
        QVERIFY2(secrets.contains(QStringLiteral("STRIPE_API_KEY")),
                 QJsonDocument(*env).toJson(QJsonDocument::Compact).constData());
        // The store still mirrors the engine it now talks to.
        QVERIFY(opstest::waitFor(store.client()->createWorkspace(QStringLiteral("After the restarts"),
                                                                 QStringLiteral("#3366ff")))
                    .value);
        QVERIFY(waitUntil([&] { return store.workspaces().size() == 2; }, 10000));
    }
};

TAVO_TEST_MAIN(StoreEngineTest)
#include "test_store_engine.moc"
