// The set-up and the start through the real code path: first with a small fake `uv` that fails on demand and
// records what it was given, then end to end with the stand-in engine laid out in the build's resources.
#include "../support/AwaitTask.h"
#include "../support/FileChecks.h"
#include "../support/MountedDisk.h"
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Engine/EngineClient.h"
#include "EngineTree.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <csignal>

using tavo::EngineProcess;
using Progress = EngineProcess::SetupProgress;

namespace {

// Records its arguments, environment and folder under $FAKE_RECORD; fails where FAKE_* says so.
const QByteArray kFakeUv = R"sh(#!/bin/sh
rec="$FAKE_RECORD"
echo "$*" >> "$rec/args"
case "$1" in
sync)
  printf 'Using CPython 3.11\nResolved 3 packages\rInstalled 3 packages\n'
  if [ "$FAKE_SYNC" = fail ]; then echo 'error: no network'; exit 2; fi
  mkdir -p "$UV_PROJECT_ENVIRONMENT"
  exit 0 ;;
run)
  case "$*" in
  *app.engine.prefetch*)
    printf 'STEP speech fetching speech\nspeech 50%%\nSTEP aligner fetching aligner\naligner 42%%'
    if [ "$FAKE_PREFETCH" = fail ]; then exit 3; fi
    exit 0 ;;
  *uvicorn*)
    env > "$rec/env-engine"
    pwd > "$rec/cwd"
    echo "$TAVO_ENGINE_TOKEN" >> "$rec/tokens"
    echo $$ >> "$rec/pids"
    echo "engine: to standard output"
    echo "engine: to standard error" >&2
    port=$(echo "$*" | sed -n 's/.* --port \([0-9]*\) .*/\1/p')
    running="INFO:     Uvicorn running on http://127.0.0.1:$port (Press CTRL+C to quit)"
    case "$FAKE_ENGINE" in
    hang) exec sleep 60 ;;
    ramble) head -c 1000 /dev/zero | tr '\0' 'x'; echo ;;
    listen) echo "$running"; exec sleep 60 ;;
    slow-to-end)
      # Ends a second after it is asked to, as an engine finishing its work does; says when, in order.
      trap 'sleep 1; echo "ended $$" >> "$rec/events"; exit 0' TERM
      echo "started $$" >> "$rec/events"
      echo "$running"
      while :; do sleep 0.1; done ;;
    deaf) trap '' TERM; echo "started $$" >> "$rec/events"; echo "$running"; while :; do sleep 0.1; done ;;
    chatty)
      # A long line with no break, the line that matters in two pieces, and much more once it listens.
      head -c 300000 /dev/zero | tr '\0' 'a'; echo
      printf 'INFO:     Uvicorn running on http://127.0.0.1:'; sleep 0.3; echo "$port (Press CTRL+C to quit)"
      head -c 4000000 /dev/zero | tr '\0' 'b'; echo
      touch "$rec/printed"
      exec sleep 60 ;;
    esac
    exit 4 ;;
  esac ;;
esac
exit 9
)sh";

const QString kStoppedEarly = QStringLiteral("The engine stopped during startup. Details are in engine.log.");
// The fake engine's start that ends by itself: its last line says why.
const QString kEndedSaying = QStringLiteral(
    "The engine stopped during startup: \u201cengine: to standard error\u201d. Details are in engine.log.");
const QString kTimedOut =
    QStringLiteral("The engine didn't start within 3 minutes. Details are in engine.log.");

// The port on an engine command line.
quint16 portIn(const QString &commandLine)
{
    return commandLine.section(QStringLiteral(" --port "), 1).section(u' ', 0, 0).toUShort();
}

QStringList lines(const QString &path)
{
    return QString::fromUtf8(filecheck::readAll(path)).split(u'\n', Qt::SkipEmptyParts);
}

// The message of an error that may be missing (QVERIFY2 builds its message even when the check passes).
QString textOf(const std::optional<EngineProcess::LaunchError> &error)
{
    return error ? error->message : QString();
}

QStringList describe(const QList<Progress> &reports)
{
    QStringList out;
    for (const Progress &p : reports)
        out << p.step + u'|' + p.detail;
    return out;
}

// Runs the set-up to its end and collects its reports.
std::optional<EngineProcess::LaunchError> runSetup(EngineProcess &engine, QList<Progress> *reports)
{
    return QCoro::waitFor(engine.setup([reports](const Progress &p) { reports->append(p); }));
}

// An engine that has begun its answer to every request and keeps it coming, a byte at a time, never ending
// it: a check that waits for the end waits forever, and one that waits for silence waits forever as well.
class TricklingEngine : public QTcpServer {
public:
    TricklingEngine()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++m_answered;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                auto *drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                drip->start(250);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int answered() const { return m_answered; }

private:
    int m_answered = 0;
};

// Answers 200 to every request and keeps what it was sent: another program on the engine's port, or the
// socket of a fake engine.
class AlwaysOk : public QTcpServer {
public:
    AlwaysOk()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    m_heads << head;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QByteArrayList heads() const { return m_heads; }
    bool sawToken() const
    {
        return std::any_of(m_heads.begin(), m_heads.end(),
                           [](const QByteArray &head) { return head.toLower().contains("authorization:"); });
    }

private:
    QByteArrayList m_heads;
};

EngineProcess::StartResult runStart(EngineProcess &engine, QMap<QString, QString> keys = {})
{
    return QCoro::waitFor(engine.start(std::move(keys)));
}

} // namespace

class EngineProcessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineTree> m_tree;

    QString record(const QString &name) const { return m_tree->path(QStringLiteral("record/") + name); }
    QString work() const { return m_tree->support() + QStringLiteral("/engine"); }

    // The machine with an engine in the resources, the fake uv beside it and the working copy a set-up made.
    EngineProcess::Context fakeContext(const QString &fault = QString())
    {
        QDir().mkpath(work());
        auto context = m_tree->context();
        context.environment.insert(QStringLiteral("FAKE_RECORD"), m_tree->path(QStringLiteral("record")));
        if (!fault.isEmpty())
            context.environment.insert(fault.section(u'=', 0, 0), fault.section(u'=', 1));
        return context;
    }

private Q_SLOTS:
    void init()
    {
        // A running engine is asked to end and left to do so; its process object never goes first.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while process")));
        m_tree = std::make_unique<EngineTree>();
        QVERIFY(m_tree->isValid());
        QVERIFY(m_tree->addBundledEngine("locked deps\n"));
        QVERIFY(EngineTree::writeExecutable(m_tree->path(QStringLiteral("res/bin/uv")), kFakeUv));
        QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("record"))));
    }
    void cleanup() { m_tree.reset(); }

    void setupInstallsAndMarksTheEngine()
    {
        // A stale working copy from an earlier build is replaced.
        QVERIFY(EngineTree::writeFile(work() + QStringLiteral("/stale.py"), "old"));
        EngineProcess engine(fakeContext());
        QVERIFY(engine.needsSetup());

        QList<Progress> reports;
        const auto error = runSetup(engine, &reports);
        QVERIFY2(!error, qPrintable(textOf(error)));

        const QStringList expected{
            "runtime|Preparing",     "runtime|Preparing",        "runtime|Downloading",
            "runtime|Installing",    "speech|Starting download", "speech|fetching speech",
            "speech|50% downloaded", "aligner|fetching aligner", "aligner|42% downloaded",
        };
        QCOMPARE(describe(reports), expected);

        QCOMPARE(lines(record(QStringLiteral("args"))),
                 QStringList({QStringLiteral("sync --frozen --no-dev --project ") + work(),
                              QStringLiteral("run --frozen --no-sync --project ") + work() +
                                  QStringLiteral(" python -m app.engine.prefetch")}));
        QVERIFY(QFileInfo::exists(work() + QStringLiteral("/pyproject.toml")));
        QVERIFY(!QFileInfo::exists(work() + QStringLiteral("/stale.py")));

        const QString stamp =
            EngineProcess::setupStamp(m_tree->path(QStringLiteral("res/engine")), QStringLiteral("1.0.0"));
        QCOMPARE(QString::fromUtf8(filecheck::readAll(engine.readyMarkerPath())), stamp);
        QVERIFY(!engine.needsSetup());
        QVERIFY(engine.isUpdating());

        const QString log =
            QString::fromUtf8(filecheck::readAll(m_tree->support() + QStringLiteral("/engine.log")));
        const QRegularExpression shape(QStringLiteral("^\\n--- setup [0-9: -]+ \\+0000\\nUsing CPython "
                                                      "3.11\\nResolved 3 packages\\rInstalled 3 packages\\n"
                                                      "STEP speech fetching speech\\n.*aligner 42%$"),
                                       QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(shape.match(log).hasMatch(), qPrintable(log));
    }

    void setupFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("environment install fails")
            << "FAKE_SYNC=fail"
            << "Setup couldn't download what tavo needs. Check your internet connection and try again.";
        QTest::newRow("model download fails")
            << "FAKE_PREFETCH=fail"
            << "Setup couldn't download the speech model. Check your internet connection and try again.";
        QTest::newRow("no installer")
            << "no-uv"
            << "This copy of tavo is missing its installer (uv). Download tavo again.";
    }
    void setupFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        if (fault == QLatin1String("no-uv"))
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("res/bin/uv"))));
        EngineProcess engine(fakeContext(fault));
        QList<Progress> reports;
        const auto error = runSetup(engine, &reports);
        QVERIFY(error);
        QCOMPARE(textOf(error), message);
        // A failed set-up never leaves a marker: the next start-up sets up again.
        QVERIFY(!QFileInfo::exists(engine.readyMarkerPath()));
        QVERIFY(engine.needsSetup());
    }

    // A fresh home on a disk that cannot take the engine's working copy: the set-up says what is wrong with
    // the disk and what helps, in one sentence, as the engine says it of its store, not the bare system word.
    void aDiskThatCannotTakeTheSetUpIsSaid_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("full") << false
                              << "The disk holding %1 is full (No space left on device), so the engine does "
                                 "not start: make room on it, then try again.";
        QTest::newRow("read-only")
            << true
            << "The disk holding %1 is read-only (Read-only file system), so the engine "
               "does not start: mount it so that it can be written, then try again.";
    }
    void aDiskThatCannotTakeTheSetUpIsSaid()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, sentence);
        QVERIFY(QDir().mkpath(m_tree->support()));
        testsupport::MountedDisk disk(m_tree->support(), "1m");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("a filesystem could not be mounted (%1): the test runs as root")
                                 .arg(disk.why())));
        QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill());
        EngineProcess engine(m_tree->context());
        QList<Progress> reports;
        const auto error = runSetup(engine, &reports);
        QCOMPARE(textOf(error), sentence.arg(work()));
        QVERIFY(!QFileInfo::exists(engine.readyMarkerPath()));
    }

    void setupOfACheckoutDoesNothing()
    {
        QVERIFY(m_tree->addProject(m_tree->path(QStringLiteral("backend"))));
        auto context = fakeContext();
        context.environment.insert(QStringLiteral("TAVO_BACKEND"), m_tree->path(QStringLiteral("backend")));
        QVERIFY(QDir(m_tree->support()).removeRecursively());
        EngineProcess engine(context);
        QList<Progress> reports;
        QVERIFY(!runSetup(engine, &reports));
        QVERIFY(reports.isEmpty());
        QVERIFY(!QFileInfo::exists(m_tree->support()));
        QVERIFY(!QFileInfo::exists(record(QStringLiteral("args"))));
    }

    void anEngineThatExitsAtOnce()
    {
        auto context = fakeContext();
        context.environment.insert(QStringLiteral("TAVO_ACCOUNT_TOKEN"), QStringLiteral("inherited"));
        context.environment.insert(QStringLiteral("GEMINI_API_KEY"), QStringLiteral("retired"));
        EngineProcess engine(context);
        const auto result =
            runStart(engine, {{QStringLiteral("STRIPE_API_KEY"), QStringLiteral("sk_from_keys")}});
        QVERIFY(!result.ok());
        QCOMPARE(textOf(result.error), kEndedSaying);
        QVERIFY(!engine.client());

        const QStringList args = lines(record(QStringLiteral("args")));
        QCOMPARE(args.size(), 1);
        const QRegularExpression command(
            QStringLiteral("^run --quiet --frozen --no-sync --project %1 uvicorn "
                           "app\\.engine\\.server:app --host 127\\.0\\.0\\.1 --port "
                           "(\\d+) --log-level info --no-access-log$")
                .arg(QRegularExpression::escape(work())));
        const auto match = command.match(args.first());
        QVERIFY2(match.hasMatch(), qPrintable(args.first()));
        const QString port = match.captured(1);

        QCOMPARE(lines(record(QStringLiteral("cwd"))), QStringList{work()});
        const QStringList env = lines(record(QStringLiteral("env-engine")));
        const auto valueOf = [&env](const QString &name) {
            for (const QString &line : env) {
                if (line.startsWith(name + u'='))
                    return line.mid(name.size() + 1);
            }
            return QStringLiteral("<absent>");
        };
        QCOMPARE(valueOf(QStringLiteral("TAVO_ENGINE_TOKEN")).size(), 72);
        QCOMPARE(valueOf(QStringLiteral("TAVO_ACCOUNT_TOKEN")), QStringLiteral("<absent>"));
        QCOMPARE(valueOf(QStringLiteral("GEMINI_API_KEY")), QStringLiteral("<absent>"));
        QCOMPARE(valueOf(QStringLiteral("STRIPE_API_KEY")), QStringLiteral("sk_from_keys"));
        QCOMPARE(valueOf(QStringLiteral("UV_PROJECT_ENVIRONMENT")),
                 m_tree->support() + QStringLiteral("/engine-env"));

        // The header with the port, then what the engine printed on both of its outputs; no secret.
        const QString log =
            QString::fromUtf8(filecheck::readAll(m_tree->support() + QStringLiteral("/engine.log")));
        const QRegularExpression shape(
            QStringLiteral("^\\n--- engine start port %1 [0-9: -]+ \\+0000\\n"
                           "engine: to standard output\\nengine: to standard error\\n$")
                .arg(port));
        QVERIFY2(shape.match(log).hasMatch(), qPrintable(log));
        QVERIFY(!log.contains(valueOf(QStringLiteral("TAVO_ENGINE_TOKEN"))));
        QVERIFY(!log.contains(QStringLiteral("sk_from_keys")));
    }

    // An engine whose last words are long: the start's error quotes their beginning, the log holds them all.
    void aLongLastLineIsCut()
    {
        EngineProcess engine(fakeContext(QStringLiteral("FAKE_ENGINE=ramble")));
        const QString cut = QString(240, u'x');
        QCOMPARE(textOf(runStart(engine).error),
                 QStringLiteral(
                     "The engine stopped during startup: \u201c%1\u2026\u201d. Details are in engine.log.")
                     .arg(cut));
        const QString log =
            QString::fromUtf8(filecheck::readAll(m_tree->support() + QStringLiteral("/engine.log")));
        QVERIFY(log.contains(QString(1000, u'x')));
    }

    void aCheckoutRunsWithItsOwnProject()
    {
        QVERIFY(m_tree->addProject(m_tree->path(QStringLiteral("backend"))));
        auto context = fakeContext();
        context.environment.insert(QStringLiteral("TAVO_BACKEND"), m_tree->path(QStringLiteral("backend")));
        EngineProcess engine(context);
        QCOMPARE(textOf(runStart(engine).error), kEndedSaying);
        const QStringList args = lines(record(QStringLiteral("args")));
        QCOMPARE(args.size(), 1);
        QVERIFY2(
            args.first().startsWith(QStringLiteral("run --quiet --project %1 uvicorn app.engine.server:app")
                                        .arg(m_tree->path(QStringLiteral("backend")))),
            qPrintable(args.first()));
        QCOMPARE(lines(record(QStringLiteral("cwd"))), QStringList{m_tree->path(QStringLiteral("backend"))});
    }

    void anEngineThatNeverAnswers()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=hang"));
        context.startTimeout = std::chrono::milliseconds(1500);
        EngineProcess engine(context);
        const auto result = runStart(engine);
        QVERIFY(!result.ok());
        QCOMPARE(textOf(result.error), kTimedOut);
        // The engine was stopped before the error was reported.
        QVERIFY(!engine.isRunning());
    }

    void anEngineThatNeverEndsItsAnswerIsGivenUpOnAtTheDeadline()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=listen"));
        context.startTimeout = std::chrono::seconds(3);
        EngineProcess engine(context);
        QElapsedTimer clock;
        clock.start();
        std::optional<EngineProcess::StartResult> result;
        QEventLoop unused;
        auto waiting = testsupport::collectInto(engine.start({}), &result, &unused);
        // The engine says at once that it listens on the port of its command line; its socket there is this
        // test's server.
        QTRY_COMPARE(lines(record(QStringLiteral("args"))).size(), 1);
        const quint16 port = portIn(lines(record(QStringLiteral("args"))).first());
        TricklingEngine trickling;
        QVERIFY(trickling.listen(QHostAddress::LocalHost, port));
        // Given up at the deadline, a health check in flight with it; the time beyond is the slack of a
        // loaded machine, not a wait for the answer, which never ends.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 3000 + 5000);
        QVERIFY(clock.elapsed() >= 3000);
        QVERIFY(trickling.answered() >= 1);
        QCOMPARE(textOf(result->error), kTimedOut);
        QVERIFY(!engine.isRunning());
    }

    void aStopEndsAWaitingStart()
    {
        EngineProcess engine(fakeContext(QStringLiteral("FAKE_ENGINE=hang")));
        auto task = engine.start({});
        QVERIFY(engine.isRunning());
        engine.stop();
        QVERIFY(!engine.isRunning());
        const auto result = QCoro::waitFor(std::move(task));
        QCOMPARE(textOf(result.error), kStoppedEarly);
        engine.stop(); // nothing left to stop
    }

    void aSecondStartReplacesTheFirst()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=hang"));
        context.startTimeout = std::chrono::milliseconds(1500);
        EngineProcess engine(context);
        auto first = engine.start({});
        // Once the first engine runs, a second start stops it and launches another.
        QTRY_COMPARE(lines(record(QStringLiteral("tokens"))).size(), 1);
        auto second = engine.start({});
        QCOMPARE(textOf(QCoro::waitFor(std::move(first)).error), kStoppedEarly);
        QCOMPARE(textOf(QCoro::waitFor(std::move(second)).error), kTimedOut);

        const QStringList args = lines(record(QStringLiteral("args")));
        QCOMPARE(args.size(), 2);
        QVERIFY(portIn(args[0]) != portIn(args[1]));
        QTRY_COMPARE(lines(record(QStringLiteral("tokens"))).size(), 2);
        const QStringList tokens = lines(record(QStringLiteral("tokens")));
        QVERIFY(tokens[0] != tokens[1]);
    }

    // A restart starts its engine only once the one it stopped has ended, so two never run on one home.
    void aRestartWaitsForTheStoppedEngineToEnd()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=slow-to-end"));
        context.startTimeout = std::chrono::seconds(4);
        EngineProcess engine(context);
        auto first = engine.start({});
        QTRY_COMPARE(lines(record(QStringLiteral("events"))).size(), 1);
        auto second = engine.start({});
        QCOMPARE(textOf(QCoro::waitFor(std::move(first)).error), kStoppedEarly);
        QTRY_COMPARE_WITH_TIMEOUT(lines(record(QStringLiteral("events"))).size(), 3, 10000);
        const QStringList pids = lines(record(QStringLiteral("pids")));
        QCOMPARE(pids.size(), 2);
        QCOMPARE(lines(record(QStringLiteral("events"))),
                 (QStringList{QStringLiteral("started ") + pids[0], QStringLiteral("ended ") + pids[0],
                              QStringLiteral("started ") + pids[1]}));
        QCOMPARE(textOf(QCoro::waitFor(std::move(second)).error), kTimedOut);
    }

    // At quit the engine has ended before the app lets go of the home: waited for while it finishes, and
    // killed when it does not end within its grace.
    void theEndOfTheAppWaitsForTheEngine_data()
    {
        QTest::addColumn<QString>("engineKind");
        QTest::addColumn<bool>("endsByItself");
        QTest::newRow("ends a second after the terminate") << "slow-to-end" << true;
        QTest::newRow("ignores the terminate") << "deaf" << false;
    }
    void theEndOfTheAppWaitsForTheEngine()
    {
        QFETCH(QString, engineKind);
        QFETCH(bool, endsByItself);
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=") + engineKind);
        context.stopGrace = std::chrono::milliseconds(2500);
        EngineProcess engine(context);
        auto starting = engine.start({});
        QTRY_COMPARE(lines(record(QStringLiteral("events"))).size(), 1); // its trap is set
        const pid_t pid = lines(record(QStringLiteral("pids"))).first().toInt();
        QElapsedTimer took;
        took.start();
        engine.stopAndWait();
        const int signalled = ::kill(pid, 0);
        const int why = errno;
        QCOMPARE(signalled, -1);
        QCOMPARE(why, ESRCH); // ended and reaped, not only asked to end
        QCOMPARE(lines(record(QStringLiteral("events"))).contains(QStringLiteral("ended %1").arg(pid)),
                 endsByItself);
        if (!endsByItself)
            QVERIFY(took.elapsed() >= 2500);
        QCOMPARE(textOf(QCoro::waitFor(std::move(starting)).error), kStoppedEarly);
    }

    // A closed terminal hangs up its process group (and a Ctrl+C in it interrupts it): the engine is in a
    // session of its own, out of the app's group and without its terminal, so those reach the app alone,
    // whose quit stops the engine; the terminate of that stop still reaches it, and it ends by itself.
    void theEngineIsOutOfTheAppsTerminal()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=slow-to-end"));
        context.stopGrace = std::chrono::milliseconds(5000);
        EngineProcess engine(context);
        auto starting = engine.start({});
        QTRY_COMPARE(lines(record(QStringLiteral("events"))).size(), 1); // its trap is set
        const pid_t pid = lines(record(QStringLiteral("pids"))).first().toInt();
        QCOMPARE(::getsid(pid), pid);
        QCOMPARE(::getpgid(pid), pid);
        QVERIFY(::getpgid(pid) != ::getpgrp());
        // The seventh field of its status: its controlling terminal, none.
        const QByteArray status = filecheck::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = status.mid(status.lastIndexOf(')') + 2).split(' ');
        QCOMPARE(fields.value(4), QByteArray("0"));
        engine.stopAndWait();
        QCOMPARE(lines(record(QStringLiteral("events"))),
                 (QStringList{QStringLiteral("started %1").arg(pid), QStringLiteral("ended %1").arg(pid)}));
        QCOMPARE(textOf(QCoro::waitFor(std::move(starting)).error), kStoppedEarly);
    }

    // An engine that does not end after a stop is killed at the end of its grace, though nobody waits.
    void aStoppedEngineThatDoesNotEndIsKilled()
    {
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=deaf"));
        context.stopGrace = std::chrono::milliseconds(1000);
        EngineProcess engine(context);
        auto starting = engine.start({});
        QTRY_COMPARE(lines(record(QStringLiteral("events"))).size(), 1);
        const pid_t pid = lines(record(QStringLiteral("pids"))).first().toInt();
        engine.stop();
        QTest::qWait(500);
        QCOMPARE(::kill(pid, 0), 0); // still there within its grace
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
        QCOMPARE(textOf(QCoro::waitFor(std::move(starting)).error), kStoppedEarly);
    }

    // Once the engine's process has ended, its client sends nothing more, not even to a program that now
    // listens on its port: requests fail as to an engine that does not answer.
    void theClientGoesWithItsEngine()
    {
        AlwaysOk socket;
        QVERIFY(socket.listen(QHostAddress::LocalHost, 0));
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=listen"));
        context.choosePort = [&socket] { return socket.serverPort(); };
        EngineProcess engine(context);
        const auto result = runStart(engine);
        QVERIFY2(result.ok(), qPrintable(textOf(result.error)));
        const std::shared_ptr<tavo::EngineClient> client = result.client;
        // What the program there answers is no engine's settings; what counts is that the request went out.
        testsupport::awaitTask(client->settings(), std::chrono::seconds(10));
        QVERIFY(socket.sawToken());

        const qsizetype before = socket.heads().size();
        const pid_t pid = lines(record(QStringLiteral("pids"))).first().toInt();
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QTRY_VERIFY(engine.hasEnded());
        QVERIFY(!engine.client());
        const auto after = testsupport::awaitTask(client->settings(), std::chrono::seconds(10));
        QVERIFY(!after.ok());
        QCOMPARE(after.failure().kind, tavo::EngineFailure::Kind::Transport);
        QVERIFY(!QCoro::waitFor(client->health()));
        QTest::qWait(100);
        QCOMPARE(socket.heads().size(), before);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("message");
        QTest::newRow("no engine") << "no-engine"
                                   << "tavo couldn't find its engine. Download tavo again.";
        QTest::newRow("no uv") << "no-uv"
                               << "tavo is missing part of its engine. Download tavo again.";
        QTest::newRow("uv cannot be started") << "broken-uv"
                                              << "<uv>: ";
    }
    void startFailures()
    {
        QFETCH(QString, machine);
        QFETCH(QString, message);
        const QString uv = m_tree->path(QStringLiteral("res/bin/uv"));
        if (machine == QLatin1String("no-engine"))
            QVERIFY(QDir(m_tree->path(QStringLiteral("res/engine"))).removeRecursively());
        if (machine == QLatin1String("no-uv"))
            QVERIFY(QFile::remove(uv));
        if (machine == QLatin1String("broken-uv"))
            QVERIFY(EngineTree::writeExecutable(uv, "#!/nonexistent/interpreter\n"));
        EngineProcess engine(fakeContext());
        const auto result = runStart(engine);
        QVERIFY(!result.ok());
        message.replace(QStringLiteral("<uv>"), uv);
        QVERIFY2(textOf(result.error).startsWith(message), qPrintable(textOf(result.error)));
        QVERIFY(!engine.isRunning());
    }

    // However much the engine prints, before it listens and after, its output flows into the log and it never
    // waits on a full pipe; a line with no end and the listening line in two pieces are read as they come.
    void anEngineThatPrintsMuch()
    {
        AlwaysOk socket;
        QVERIFY(socket.listen(QHostAddress::LocalHost, 0));
        auto context = fakeContext(QStringLiteral("FAKE_ENGINE=chatty"));
        context.choosePort = [&socket] { return socket.serverPort(); };
        EngineProcess engine(context);
        const auto result = runStart(engine);
        QVERIFY2(result.ok(), qPrintable(textOf(result.error)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record(QStringLiteral("printed"))), 20000);
        const QString log = m_tree->support() + QStringLiteral("/engine.log");
        QTRY_VERIFY(QFileInfo(log).size() > 4300000);
        QVERIFY(filecheck::readAll(log).contains(
            QByteArrayLiteral("\nINFO:     Uvicorn running on http://127.0.0.1:") +
            QByteArray::number(socket.serverPort()) + QByteArrayLiteral(" (Press CTRL+C to quit)\nbbb")));
        engine.stop();
    }

    // Another program takes the port between the check and the engine's bind: the engine cannot listen and
    // ends. The start never asks that program anything; it starts the engine on another port, or says that
    // the engine stopped once every try found its port taken.
    void aPortTakenBeforeTheEngineBindsIt_data()
    {
        QTest::addColumn<bool>("takenEveryTime");
        QTest::newRow("taken once") << false;
        QTest::newRow("taken at every try") << true;
    }
    void aPortTakenBeforeTheEngineBindsIt()
    {
        QFETCH(bool, takenEveryTime);
        const QString resources = testsupport::testPath(testsupport::buildDir, "/share/tavo");
        if (!QFileInfo(resources + QStringLiteral("/bin/uv")).isExecutable())
            QSKIP("the stand-in engine is not built");
        AlwaysOk squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        const int taken = squatter.serverPort();

        // The stand-in from the build's resources, run as a developer's checkout: no set-up needed.
        auto context = m_tree->context();
        context.resourcesDir = resources;
        context.environment.insert(QStringLiteral("TAVO_BACKEND"), resources + QStringLiteral("/engine"));
        QList<int> ports;
        context.choosePort = [&ports, taken, takenEveryTime] {
            ports << (takenEveryTime || ports.isEmpty() ? taken : EngineProcess::freePort());
            return ports.last();
        };
        EngineProcess engine(context);
        const auto result = runStart(engine);

        if (takenEveryTime) {
            QCOMPARE(
                textOf(result.error),
                QStringLiteral("The engine stopped during startup: the engine's port was in use. Details "
                               "are in engine.log."));
            QVERIFY(!engine.client());
            QVERIFY(!engine.isRunning());
        } else {
            QVERIFY2(result.ok(), qPrintable(textOf(result.error)));
            QCOMPARE(result.client->baseUrl().port(), ports.last());
            QVERIFY(ports.last() != taken);
            // The token goes to the engine that was started, and it answers.
            const auto settings = testsupport::awaitTask(result.client->settings(), std::chrono::seconds(30));
            QVERIFY(settings.ok());
            engine.stop();
        }
        QVERIFY2(squatter.heads().isEmpty(), squatter.heads().join("\n---\n").constData());
        QVERIFY(!squatter.sawToken());

        // Each try has its header; the log says why the engine on the taken port ended.
        const QString log =
            QString::fromUtf8(filecheck::readAll(m_tree->support() + QStringLiteral("/engine.log")));
        QVERIFY2(log.contains(QStringLiteral("\n--- engine start port %1 ").arg(taken)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("address already in use")), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("\n--- engine start port ")), ports.size());
    }

    // The whole first run with the stand-in engine and its uv from the build's resources, from a fresh home.
    void firstRunWithTheStandInEngine()
    {
        const QString uv = testsupport::testPath(testsupport::buildDir, "/share/tavo/bin/uv");
        if (!QFileInfo(uv).isExecutable())
            QSKIP("the stand-in engine is not built");
        const QString home = m_tree->path(QStringLiteral("fresh-home"));
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TAVO_BACKEND",
                                 "VIRTUAL_ENV", "TAVO_STANDIN"})
            qunsetenv(name);

        EngineProcess::Context context = EngineProcess::Context::current();
        QCOMPARE(QDir::cleanPath(context.resourcesDir),
                 QDir::cleanPath(testsupport::testPath(testsupport::buildDir, "/share/tavo")));
        QCOMPARE(context.supportDir, home + QStringLiteral("/.local/share/tavo"));
        context.systemUvFolders.clear();

        {
            EngineProcess engine(context);
            QVERIFY(!engine.isUpdating());
            QVERIFY(engine.needsSetup());
            QList<Progress> reports;
            const auto error = runSetup(engine, &reports);
            QVERIFY2(!error, qPrintable(textOf(error)));
            const QStringList seen = describe(reports);
            QCOMPARE(seen.first(), QStringLiteral("runtime|Preparing"));
            QVERIFY(seen.contains(QStringLiteral("runtime|Installing")));
            QVERIFY(seen.contains(QStringLiteral("speech|Starting download")));
            QVERIFY(seen.contains(QStringLiteral("speech|35% downloaded")));
            QVERIFY(seen.contains(QStringLiteral("aligner|100% downloaded")));
            QVERIFY(!engine.needsSetup());

            const auto started =
                runStart(engine, {{QStringLiteral("TAVO_ACCOUNT_TOKEN"), QStringLiteral("acct")}});
            QVERIFY2(started.ok(), qPrintable(textOf(started.error)));
            QVERIFY(started.client);
            QCOMPARE(engine.client(), started.client);
            QVERIFY(engine.isRunning());
            QVERIFY(QCoro::waitFor(started.client->health()));

            engine.stop();
            QVERIFY(!engine.client());
            QVERIFY(!engine.isRunning());
            // The stopped engine goes away by itself.
            QTRY_VERIFY_WITH_TIMEOUT(!QCoro::waitFor(started.client->health()), 10000);
        }

        // The second run finds the marker and goes straight to the start.
        {
            EngineProcess engine(context);
            QVERIFY(engine.isUpdating());
            QVERIFY(!engine.needsSetup());
            const auto started = runStart(engine);
            QVERIFY2(started.ok(), qPrintable(textOf(started.error)));
            engine.stop();
        }

        // A new build changes the stamp: set up again.
        {
            auto newer = context;
            newer.version = context.version + QStringLiteral("-next");
            EngineProcess engine(newer);
            QVERIFY(engine.needsSetup());
            QList<Progress> reports;
            QVERIFY(!runSetup(engine, &reports));
            QVERIFY(!engine.needsSetup());
            QVERIFY(EngineProcess(context).needsSetup());
        }

        const QString log =
            QString::fromUtf8(filecheck::readAll(context.supportDir + QStringLiteral("/engine.log")));
        QCOMPARE(log.count(QStringLiteral("\n--- setup ")), 2);
        QCOMPARE(log.count(QStringLiteral("\n--- engine start port ")), 2);
        QVERIFY(!log.contains(QStringLiteral("acct")));
    }
};

TAVO_TEST_GUILESS_MAIN(EngineProcessTest)
#include "test_engine_process.moc"
