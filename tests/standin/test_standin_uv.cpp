// The stand-in `uv` runs the app's exact set-up and start command lines, with the environment the app
// builds for its bundled engine, and refuses every other command line.
#include "Harness.h"

#include "../support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

using namespace standintest;

namespace {

// The defaults stand for a process that never finished: -1 and CrashExit match none of the results
// the tests expect, so a timeout shows up as a failed comparison.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

} // namespace

// The tests share one temporary directory, and with it the working copy and the engine-env folder
// that sync makes. The copy is made once in initTestCase; a test that needs the environment runs
// sync itself, so the tests don't lean on each other's order.
class StandinUvTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The project copy, the environment, the managed python and the engine's database all lie
    // under this folder.
    QString support() const { return m_dir.path() + QStringLiteral("/support/tavo"); }
    QString caches() const { return m_dir.path() + QStringLiteral("/caches/tavo"); }
    QString project() const { return support() + QStringLiteral("/engine"); }
    QString uv() const { return resources() + QStringLiteral("/bin/uv"); }

    // The environment the app gives its engine in the resources, written out.
    QProcessEnvironment bundledEnvironment() const
    {
        // The test's own environment is the base, so the two variables that would change the
        // outcome are taken out first: sync is refused when VIRTUAL_ENV is set, and TAVO_STANDIN
        // switches on faults.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VIRTUAL_ENV"));
        env.remove(QStringLiteral("TAVO_STANDIN"));
        env.insert(QStringLiteral("PATH"),
                   QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin"));
        env.insert(QStringLiteral("TAVO_HOME"), support());
        env.insert(QStringLiteral("TAVO_LIBRARY"), m_dir.path() + QStringLiteral("/Videos/tavo"));
        env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
        // The environment lies beside the project folder, not inside it. Tests delete this folder
        // to get back to the state before set-up.
        env.insert(QStringLiteral("UV_PROJECT_ENVIRONMENT"), support() + QStringLiteral("/engine-env"));
        env.insert(QStringLiteral("UV_PYTHON_INSTALL_DIR"), support() + QStringLiteral("/python"));
        env.insert(QStringLiteral("UV_CACHE_DIR"), caches() + QStringLiteral("/uv"));
        env.insert(QStringLiteral("UV_PYTHON_PREFERENCE"), QStringLiteral("only-managed"));
        env.insert(QStringLiteral("UV_PYTHON"), QStringLiteral("3.11"));
        env.insert(QStringLiteral("UV_NO_CONFIG"), QStringLiteral("1"));
        return env;
    }

    // The words and their order both count: the same words with --no-dev before --frozen are
    // refused, as is the line without --no-dev.
    QStringList syncArgs() const
    {
        return {QStringLiteral("sync"), QStringLiteral("--frozen"), QStringLiteral("--no-dev"),
                QStringLiteral("--project"), project()};
    }
    // With --no-sync the run doesn't make the environment itself, so sync has to come first;
    // without it this line ends with exit code 1.
    QStringList prefetchArgs() const
    {
        return {QStringLiteral("run"),
                QStringLiteral("--frozen"),
                QStringLiteral("--no-sync"),
                QStringLiteral("--project"),
                project(),
                QStringLiteral("python"),
                QStringLiteral("-m"),
                QStringLiteral("app.engine.prefetch")};
    }
    // The tail that the bundled and the development start have in common. The port is written as a
    // plain decimal; the same number with a leading zero is refused.
    static QStringList serverArgs(int port)
    {
        return {QStringLiteral("uvicorn"),        QStringLiteral("app.engine.server:app"),
                QStringLiteral("--host"),         QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"),         QString::number(port),
                QStringLiteral("--log-level"),    QStringLiteral("info"),
                QStringLiteral("--no-access-log")};
    }
    QStringList bundledStartArgs(int port) const
    {
        return QStringList{QStringLiteral("run"),       QStringLiteral("--quiet"),
                           QStringLiteral("--frozen"),  QStringLiteral("--no-sync"),
                           QStringLiteral("--project"), project()} +
               serverArgs(port);
    }

    Run run(const QStringList &args, const QProcessEnvironment &env) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(uv(), args);
        Run result;
        if (!process.waitForFinished(20000))
            return result;
        result.exitCode = process.exitCode();
        result.exitStatus = process.exitStatus();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // A copy of the engine project in the resources, as the set-up makes it.
    void makeWorkingCopy() const
    {
        // A failed check in this helper returns from the helper alone, not from its caller, so
        // nothing that relies on the copy should follow the call in initTestCase.
        QVERIFY(QDir().mkpath(project()));
        for (const QString &name : {QStringLiteral("pyproject.toml"), QStringLiteral("uv.lock")}) {
            // QFile::copy doesn't overwrite, so a file from an earlier copy has to go first.
            QFile::remove(project() + u'/' + name);
            QVERIFY(QFile::copy(resources() + QStringLiteral("/engine/") + name, project() + u'/' + name));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo(uv()).isExecutable(), qPrintable(uv()));
        QVERIFY(QFileInfo::exists(resources() + QStringLiteral("/engine/pyproject.toml")));
        QVERIFY(QFileInfo::exists(resources() + QStringLiteral("/engine/uv.lock")));
        QVERIFY(QFileInfo(resources() + QStringLiteral("/bin/tavo-standin-engine")).isExecutable());
        makeWorkingCopy();
    }

    void setupRunsWithTheAppsCommandLines()
    {
        // Starting without the folder makes the isDir check below prove that this sync created it.
        QDir(support() + QStringLiteral("/engine-env")).removeRecursively();
        const Run sync = run(syncArgs(), bundledEnvironment());
        QCOMPARE(sync.exitCode, 0);
        // Progress belongs on standard output; a successful sync leaves the error stream empty.
        QVERIFY2(sync.err.isEmpty(), sync.err.constData());
        // Lines of the shapes the set-up words: resolving, then installing; one redrawn with a carriage
        // return.
        QVERIFY(sync.out.contains("Resolved"));
        QVERIFY(sync.out.contains('\r'));
        QVERIFY(sync.out.contains("Installed"));
        QVERIFY(QFileInfo(support() + QStringLiteral("/engine-env")).isDir());

        const Run prefetch = run(prefetchArgs(), bundledEnvironment());
        QCOMPARE(prefetch.exitCode, 0);
        const QList<QByteArray> lines = prefetch.out.split('\n');
        // The speech step has to open the output, with nothing before it. The aligner step is
        // searched with a leading newline, so it must start a line of its own.
        QVERIFY(lines.first().startsWith("STEP speech "));
        QVERIFY(prefetch.out.contains("\nSTEP aligner "));
        QVERIFY(prefetch.out.contains("100%"));
    }

    void prefetchNeedsTheEnvironmentFirst()
    {
        QDir(support() + QStringLiteral("/engine-env")).removeRecursively();
        const Run prefetch = run(prefetchArgs(), bundledEnvironment());
        // Exit code 1 means the command line was accepted but the step failed; a refused command
        // line gives 2.
        QCOMPARE(prefetch.exitCode, 1);
        // Puts the environment back for whatever runs next on the shared directory.
        QVERIFY(run(syncArgs(), bundledEnvironment()).exitCode == 0);
    }

    void faultSwitchesFailTheSetUpSteps_data()
    {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<bool>("prefetch");
        QTest::newRow("sync") << QStringLiteral("sync-fail") << false;
        QTest::newRow("prefetch") << QStringLiteral("prefetch-fail") << true;
    }
    void faultSwitchesFailTheSetUpSteps()
    {
        QFETCH(QString, switches);
        QFETCH(bool, prefetch);
        // The prefetch row needs the environment in place: without it prefetch would also end with
        // 1, and the test would pass without the switch having done anything.
        QVERIFY(run(syncArgs(), bundledEnvironment()).exitCode == 0);
        QProcessEnvironment env = bundledEnvironment();
        // The switch goes into this copy of the environment alone; bundledEnvironment() leaves the
        // variable out, so the sync above and the other tests run without faults.
        env.insert(QStringLiteral("TAVO_STANDIN"), switches);
        const Run result = run(prefetch ? prefetchArgs() : syncArgs(), env);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.out.isEmpty()); // progress came before the failure
    }

    void wrongCommandLinesAreRefused_data()
    {
        // Each row is a command line plus at most one change to the bundled environment:
        // unsetVariable is removed, or variable is set to value. Empty strings leave the
        // environment as the app builds it, so the arguments alone are at fault.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("unsetVariable");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        const QString p = project();
        QTest::newRow("nothing") << QStringList{} << QString() << QString() << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QString() << QString()
                                 << QString();
        QTest::newRow("sync without --no-dev")
            << QStringList{QStringLiteral("sync"), QStringLiteral("--frozen"), QStringLiteral("--project"), p}
            << QString() << QString() << QString();
        QTest::newRow("sync with another order")
            << QStringList{QStringLiteral("sync"), QStringLiteral("--no-dev"), QStringLiteral("--frozen"),
                           QStringLiteral("--project"), p}
            << QString() << QString() << QString();
        QTest::newRow("prefetch of another module") << QStringList{QStringLiteral("run"),
                                                                   QStringLiteral("--frozen"),
                                                                   QStringLiteral("--no-sync"),
                                                                   QStringLiteral("--project"),
                                                                   p,
                                                                   QStringLiteral("python"),
                                                                   QStringLiteral("-m"),
                                                                   QStringLiteral("app.engine.server")}
                                                    << QString() << QString() << QString();
        // The app's start command line with one of its words changed, or left out.
        const auto startWith = [this](const QString &word, const QString &instead) {
            // Port 4000 is just text to search for here; these rows expect a refusal, so nothing
            // should come to listen on it.
            QStringList args = bundledStartArgs(4000);
            // Finds the first argument equal to the whole word, so the word must be one that
            // bundledStartArgs(4000) contains: an index of -1 can't be used below.
            const qsizetype at = args.indexOf(word);
            if (instead.isEmpty())
                args.removeAt(at);
            else
                args[at] = instead;
            return args;
        };
        QTest::newRow("start on every interface")
            << startWith(QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0")) << QString() << QString()
            << QString();
        QTest::newRow("start with another log level")
            << startWith(QStringLiteral("info"), QStringLiteral("warning")) << QString() << QString()
            << QString();
        // The empty second argument makes startWith drop the word instead of replacing it.
        QTest::newRow("start with the access log")
            << startWith(QStringLiteral("--no-access-log"), QString()) << QString() << QString() << QString();
        // "04000" has the same numeric value as 4000, so this row fails if the port is merely
        // converted to a number and not compared as text.
        QTest::newRow("start with a port that is not one")
            << startWith(QStringLiteral("4000"), QStringLiteral("04000")) << QString() << QString()
            << QString();
        // That folder holds the same pyproject.toml and uv.lock, so the refusal rests on the path
        // and not on what the project contains.
        QTest::newRow("sync of the resources instead of the working copy")
            << QStringList{QStringLiteral("sync"), QStringLiteral("--frozen"), QStringLiteral("--no-dev"),
                           QStringLiteral("--project"), resources() + QStringLiteral("/engine")}
            << QString() << QString() << QString();
        // From here on the command lines are the app's own and a single variable is off, which
        // shows that the environment is checked as strictly as the arguments.
        QTest::newRow("sync with another python")
            << syncArgs() << QString() << QStringLiteral("UV_PYTHON") << QStringLiteral("3.12");
        QTest::newRow("sync with the developer's virtual environment")
            << syncArgs() << QString() << QStringLiteral("VIRTUAL_ENV") << QStringLiteral("/tmp/venv");
        // A missing variable must be refused just like one with a wrong value.
        QTest::newRow("sync without UV_NO_CONFIG")
            << syncArgs() << QStringLiteral("UV_NO_CONFIG") << QString() << QString();
        QTest::newRow("prefetch with a system python preferred")
            << prefetchArgs() << QString() << QStringLiteral("UV_PYTHON_PREFERENCE")
            << QStringLiteral("system");
        QTest::newRow("bundled start with the environment elsewhere")
            << bundledStartArgs(4000) << QString() << QStringLiteral("UV_PROJECT_ENVIRONMENT")
            << QStringLiteral("/tmp/elsewhere");
    }
    void wrongCommandLinesAreRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, unsetVariable);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QProcessEnvironment env = bundledEnvironment();
        if (!unsetVariable.isEmpty())
            env.remove(unsetVariable);
        if (!variable.isEmpty())
            env.insert(variable, value);
        const Run result = run(args, env);
        // Tells a real refusal from a run that crashed or timed out, for which run() reports
        // CrashExit.
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains("uv (tavo stand-in)"));
        // Nothing on standard output means the refusal came before any set-up progress, unlike the
        // fault switches, which fail midway.
        QVERIFY(result.out.isEmpty());
    }

    void startBecomesTheEngineInTheSameProcess_data()
    {
        QTest::addColumn<bool>("bundled");
        QTest::newRow("bundled") << true;
        QTest::newRow("development") << false;
    }
    void startBecomesTheEngineInTheSameProcess()
    {
        QFETCH(bool, bundled);
        // The bundled start line carries --no-sync, so the environment must already be there.
        QVERIFY(run(syncArgs(), bundledEnvironment()).exitCode == 0);
        const int port = freePort();
        QProcessEnvironment env = bundledEnvironment();
        if (!bundled) {
            // A developer's checkout keeps its own settings: none of the bundled ones are needed.
            for (const QString &name : env.keys()) {
                // keys() returns a list of its own, so removing entries from env inside the loop
                // doesn't disturb the iteration.
                if (name.startsWith(QLatin1String("UV_")))
                    env.remove(name);
            }
            // The bundled environment is refused with this variable set; a development start must
            // work with it.
            env.insert(QStringLiteral("VIRTUAL_ENV"), m_dir.path() + QStringLiteral("/venv"));
        }
        env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), QStringLiteral("start-token"));
        // The development line lacks --frozen and --no-sync but ends in the same server arguments,
        // so both rows can be checked in the same way from here on.
        const QStringList args = bundled ? bundledStartArgs(port)
                                         : QStringList{QStringLiteral("run"), QStringLiteral("--quiet"),
                                                       QStringLiteral("--project"), project()} +
                                               serverArgs(port);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(project());
        // The engine writes straight to the test's own output, which keeps its messages visible on
        // a failure and leaves no pipe to be read while it runs.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(uv(), args);
        QVERIFY(process.waitForStarted());

        const QString health = QStringLiteral("http://127.0.0.1:%1/health").arg(port);
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        // Asks until the engine answers. The loop also ends when the process dies, so a failed
        // start is reported at once and not after the full minute.
        while (timer.elapsed() < 60000 && process.state() == QProcess::Running &&
               (status = request("GET", health, {}, std::nullopt, 2000).status) != 200)
            QTest::qWait(50);
        QCOMPARE(status, 200);
        // Health answered without a token; the snapshot is asked for with the one passed in
        // TAVO_ENGINE_TOKEN.
        QCOMPARE(
            request("GET", QStringLiteral("http://127.0.0.1:%1/snapshot").arg(port), "start-token").status,
            200);
        // The database lands in the folder named by TAVO_HOME, which both rows keep, since only
        // the UV_ variables are taken out for development.
        QVERIFY(QFileInfo::exists(support() + QStringLiteral("/engine.db")));

        // The process the app started is the engine itself: its terminate ends the engine.
        timer.restart();
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        // A status of 0 means no HTTP answer came. Had uv started the engine as a child and merely
        // waited for it, terminating uv could have left that child still answering here.
        QCOMPARE(request("GET", health, {}, std::nullopt, 2000).status, 0);
    }

    // At the level the app asks for, the engine says as its server does that it listens, naming the port,
    // once its socket listens, and logs no request; a port another program holds is refused in that
    // server's words, and the engine ends.
    void startSaysWhetherItListens_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("free port") << false;
        QTest::newRow("port held by another program") << true;
    }
    void startSaysWhetherItListens()
    {
        QFETCH(bool, taken);
        QVERIFY(run(syncArgs(), bundledEnvironment()).exitCode == 0);
        // Declared at function level so that it holds the port until the test ends. Listening on
        // port 0 lets the system pick a free one, which serverPort() then gives.
        QTcpServer other;
        if (taken)
            QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        const int port = taken ? other.serverPort() : freePort();
        QProcessEnvironment env = bundledEnvironment();
        env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), QStringLiteral("start-token"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(project());
        // Both streams go into one buffer, so the checks below hold whichever stream a line is
        // written to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(uv(), bundledStartArgs(port));
        QVERIFY(process.waitForStarted());

        // The closing newline is part of the match, so the loop below stops only on the complete
        // line.
        const QByteArray running =
            "INFO:     Uvicorn running on http://127.0.0.1:" + QByteArray::number(port) +
            " (Press CTRL+C to quit)\n";
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        // Output is gathered piece by piece and searched as a whole, so a line split over two
        // reads is still found. The loop ends on that line, on the end of the process or after a
        // minute; the checks below tell which it was.
        while (!output.contains(running) && process.state() == QProcess::Running && timer.elapsed() < 60000) {
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        if (taken) {
            // The state is looked at first because waitForFinished() returns false for a process
            // that has already ended, as it may have during the loop.
            QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(15000));
            // Takes in what was written between the last read and the end; the error line may be
            // in it.
            output += process.readAll();
            // The command line itself was right, so this is the server's failure code 1 and not
            // the 2 of a refusal by uv.
            QCOMPARE(process.exitCode(), 1);
            // 98 is the number Linux gives to "address already in use"; the whole line is compared
            // literally, port included.
            const QByteArray refused =
                "ERROR:    [Errno 98] error while attempting to bind on address ('127.0.0.1', " +
                QByteArray::number(port) + "): address already in use\n";
            QVERIFY2(output.contains(refused), output.constData());
            QVERIFY2(!output.contains("Uvicorn running"), output.constData());
            return;
        }
        QVERIFY2(output.contains(running), output.constData());
        // Said once it listens: the first requests after the line are answered.
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        QCOMPARE(request("GET", base + QStringLiteral("health"), {}, std::nullopt, 2000).status, 200);
        QCOMPARE(request("GET", base + QStringLiteral("snapshot"), "start-token").status, 200);
        process.terminate();
        QVERIFY(process.waitForFinished(15000));
        // Read after the end, so anything logged for the two requests is in the buffer before it
        // is searched.
        output += process.readAll();
        // An access log line would carry the request's path, so the word "snapshot" would give it
        // away.
        QVERIFY2(!output.contains("snapshot"), output.constData());
    }
};

TAVO_TEST_GUILESS_MAIN(StandinUvTest)
#include "test_standin_uv.moc"
