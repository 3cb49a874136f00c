// One tavo per home: later processes of the same home hand their link or a reopen request to the running
// one and exit; a tavo of another home runs on its own.
#include "../support/FileChecks.h"
#include "../support/PermissionOverride.h"
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Platform/SingleInstance.h"
#include "SignedUpdater.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavo;

namespace {

// Locks `path` as a running tavo holds its home's lock; the descriptor, or -1.
int holdLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One run of the probe executable, which starts the way tavo does.
class Probe {
public:
    // `dataHome`: the user's data folder, which holds the home (the engine's data) in "tavo".
    Probe(const QString &runtimeDir, const QString &dataHome, const QStringList &arguments,
          std::function<void()> inChild = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_process.setProcessEnvironment(env);
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(testsupport::testPath(testsupport::instanceProbe), arguments);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for the next line of output; empty when none came in time.
    QString nextLine(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return m_process.canReadLine() ? nextLine(0) : QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Waits for the process to end; the rest of its output.
    QStringList finish()
    {
        m_process.waitForFinished(10000);
        QStringList lines;
        while (m_process.canReadLine())
            lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        return lines;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// A probe run killed and held at its end, as the system holds a killed tavo while one of its threads finishes
// a call into it (a copy's sync to disk, for many seconds): it holds the home and its socket and answers
// nothing. Started without QProcess, whose own wait for its children would take the stop this waits for.
class KilledProbe {
public:
    KilledProbe(const QString &runtimeDir, const QString &dataHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QList<QByteArray> strings;
        for (const QString &entry : env.toStringList())
            strings.append(entry.toLocal8Bit());
        std::vector<char *> environment;
        for (QByteArray &entry : strings)
            environment.push_back(entry.data());
        environment.push_back(nullptr);
        QByteArray program = QFile::encodeName(testsupport::testPath(testsupport::instanceProbe));
        char *const argv[] = {program.data(), nullptr};
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execve(argv[0], argv, environment.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~KilledProbe()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            release();
        }
        if (m_input >= 0)
            ::close(m_input);
        if (m_output >= 0)
            ::close(m_output);
    }

    // The first line it says; empty when none came in time.
    QByteArray firstLine()
    {
        QByteArray line;
        pollfd ready{m_output, POLLIN, 0};
        char c = 0;
        while (m_output >= 0 && ::poll(&ready, 1, 10000) == 1 && ::read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Kills it and holds it at its end; false (with why()) where this system lets no process trace its
    // child.
    bool killAndHold()
    {
        if (::ptrace(PTRACE_SEIZE, m_pid, nullptr, PTRACE_O_TRACEEXIT) != 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::kill(m_pid, SIGKILL);
        int status = 0;
        if (::waitpid(m_pid, &status, __WALL) != m_pid) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (WIFSTOPPED(status) && (status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
            return true;
        m_reaped = WIFEXITED(status) || WIFSIGNALED(status);
        m_why = QStringLiteral("it was not held at its end (status %1)").arg(status, 0, 16);
        return false;
    }
    QString why() const { return m_why; }

    // Lets it end, and waits until it has.
    void release()
    {
        ::ptrace(PTRACE_CONT, m_pid, nullptr, nullptr);
        int status = 0;
        while (!m_reaped && ::waitpid(m_pid, &status, __WALL) == m_pid)
            m_reaped = WIFEXITED(status) || WIFSIGNALED(status);
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_reaped = false;
    QString m_why;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_data;

    QString runtime() const { return m_runtime->path(); }
    QString data() const { return m_data->path(); }
    QString home() const { return data() + QStringLiteral("/tavo"); }
    QString socketPath() const
    {
        return SingleInstance(home(), runtime() + QStringLiteral("/tavo")).socketPath();
    }

    // A raw client of the running instance: what it answers to `message`.
    static QByteArray ask(const QString &path, const QByteArray &message)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(2000))
            return "not connected";
        socket.write(message);
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            socket.waitForReadyRead(20);
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    }

private Q_SLOTS:
    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void laterProcessHandsItsLinkOver()
    {
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));

        const QString link =
            QStringLiteral("tavo://add?url=https%3A%2F%2Fexample.com%2Fv%3Fa%3D1&focus=a,%20b");
        Probe second(runtime(), data(), {link});
        QCOMPARE(second.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(first.nextLine(), QStringLiteral("url ") + link);
    }

    void laterProcessWithoutLinkAsksForTheWindow()
    {
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        for (int i = 0; i < 2; ++i) {
            Probe second(runtime(), data(), {QStringLiteral("--no-link-here")});
            // It never goes on to start anything of its own.
            QCOMPARE(second.finish(), QStringList{QStringLiteral("handed-over")});
            QCOMPARE(second.process().exitCode(), 0);
            QCOMPARE(first.nextLine(), QStringLiteral("reopen"));
        }
    }

    // A link with a line break or an escape code can't be handed over whole: the later process says so and
    // fails, and the running one gets nothing of it.
    void linkWithAControlCharacterIsRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("line break") << QStringLiteral("tavo://add?url=https://a.example/1\ntavo://add?url=b");
        QTest::newRow("carriage return") << QStringLiteral("tavo://add?url=a\rb");
        QTest::newRow("escape code") << QStringLiteral("tavo://add?url=a\x1b[2Jb");
        QTest::newRow("C1 control") << QStringLiteral("tavo://add?url=a") + QChar(0x9b) + QStringLiteral("b");
    }
    void linkWithAControlCharacterIsRefused()
    {
        QFETCH(QString, link);
        const QString failed = QStringLiteral("failed ") + SingleInstance::unusableLinkText();
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        Probe second(runtime(), data(), {link});
        QCOMPARE(second.finish(), QStringList{failed});
        QCOMPARE(second.process().exitCode(), 1);
        // The next line the running one prints is the next good link's.
        Probe third(runtime(), data(), {QStringLiteral("tavo://review")});
        QCOMPARE(third.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
    }

    void firstProcessRefusesSuchALinkToo()
    {
        Probe alone(runtime(), data(), {QStringLiteral("tavo://add?url=a\nb")});
        QCOMPARE(alone.finish(), QStringList{QStringLiteral("failed ") + SingleInstance::unusableLinkText()});
        QCOMPARE(alone.process().exitCode(), 1);
        QVERIFY(!QFileInfo::exists(socketPath())); // nothing listens
    }

    void runningProcessTakesItsOwnLink()
    {
        Probe first(runtime(), data(), {QStringLiteral("tavo://review")});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
    }

    void crashedInstanceLeavesNoLock()
    {
        {
            Probe crashed(runtime(), data(), {});
            QCOMPARE(crashed.nextLine(), QStringLiteral("running"));
            ::kill(pid_t(crashed.process().processId()), SIGKILL);
            crashed.process().waitForFinished(5000);
        }
        QVERIFY(QFileInfo::exists(socketPath())); // left behind

        Probe next(runtime(), data(), {});
        QCOMPARE(next.nextLine(), QStringLiteral("running"));
        Probe later(runtime(), data(), {QStringLiteral("tavo://approved")});
        QCOMPARE(later.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(next.nextLine(), QStringLiteral("url tavo://approved"));
    }

    void simultaneousStartsMakeOneInstance()
    {
        auto a = std::make_unique<Probe>(runtime(), data(), QStringList{});
        auto b = std::make_unique<Probe>(runtime(), data(), QStringList{});
        const QString first = a->nextLine();
        const QString second = b->nextLine();
        QStringList claims{first, second};
        claims.sort();
        QCOMPARE(claims, (QStringList{QStringLiteral("handed-over"), QStringLiteral("running")}));
        Probe &running = first == QStringLiteral("running") ? *a : *b;
        QCOMPARE(running.nextLine(), QStringLiteral("reopen"));
    }

    void socketIsPrivate()
    {
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
        SingleInstance instance(home(), runtime() + QStringLiteral("/tavo"));
        QVERIFY(QDir(runtime()).mkdir(QStringLiteral("tavo")));
        QFile::setPermissions(instance.directory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::ExeOther);
        QCOMPARE(instance.claim(std::nullopt).role, SingleInstance::Role::Running);

        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(instance.directory()).permissions() & others, QFile::Permissions());
        QVERIFY(QFileInfo::exists(instance.socketPath()));
        QCOMPARE(QFileInfo(instance.socketPath()).permissions() & others, QFile::Permissions());
    }

    void refusesALinkedFolder()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), runtime() + QStringLiteral("/tavo")));
        SingleInstance instance(home(), runtime() + QStringLiteral("/tavo"));
        const SingleInstance::Claim claim = instance.claim(std::nullopt);
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QVERIFY(!claim.message.isEmpty());
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void badRequestsAreRefused()
    {
        SingleInstance instance(home(), runtime() + QStringLiteral("/tavo"));
        QCOMPARE(instance.claim(std::nullopt).role, SingleInstance::Role::Running);
        QSignalSpy urls(&instance, &SingleInstance::linkReceived);
        QSignalSpy reopens(&instance, &SingleInstance::reopenRequested);

        QCOMPARE(ask(instance.socketPath(), "hello\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open https://example.com/\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open tavo://exa mple\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), QByteArray(70 * 1024, 'x')), QByteArray()); // dropped
        // One request is one line and nothing after it; a link holds no control character.
        QCOMPARE(ask(instance.socketPath(), "open tavo://approved\nreopen\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open tavo://add?url=a\nb\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open tavo://add?url=a\rb\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open tavo://add?url=a\x1b[2Jb\n"), QByteArray("no\n"));
        QCOMPARE(ask(instance.socketPath(), "open tavo://add?url=a\x7f\n"), QByteArray("no\n"));
        QCOMPARE(urls.size(), 0);
        QCOMPARE(reopens.size(), 0);

        // And it still serves the next one.
        QCOMPARE(ask(instance.socketPath(), "open tavo://library\n"), QByteArray("ok\n"));
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.first().first().toString(), QStringLiteral("tavo://library"));
        QCOMPARE(ask(instance.socketPath(), "reopen\n"), QByteArray("ok\n"));
        QCOMPARE(reopens.size(), 1);
    }

    void hungInstanceIsNotReplaced()
    {
        // The home's tavo listens but never answers (it hangs): no second tavo starts.
        QVERIFY(QDir(runtime()).mkdir(QStringLiteral("tavo")));
        QVERIFY(QDir().mkpath(home()));
        SingleInstance instance(home(), runtime() + QStringLiteral("/tavo"));
        const int held = holdLock(instance.lockPath());
        QVERIFY(held >= 0);
        QLocalServer hung;
        QVERIFY(hung.listen(socketPath()));
        const SingleInstance::Claim claim = instance.claim(QStringLiteral("tavo://library"));
        ::close(held);
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QCOMPARE(claim.message,
                 QStringLiteral("tavo is already running but didn't answer. Quit it (or end it "
                                "if it doesn't respond), then start tavo again."));
        QVERIFY(hung.isListening());
    }

    // A second tavo on the same home but with another runtime folder (another log-in, or none) can't reach
    // the first: it says so and starts nothing, for as long as the first runs.
    void oneHomeWithTwoRuntimeFolders()
    {
        QTemporaryDir otherRuntime;
        QVERIFY(otherRuntime.isValid());
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        Probe second(otherRuntime.path(), data(), {QStringLiteral("tavo://review")});
        QCOMPARE(second.finish(),
                 QStringList{QStringLiteral("failed tavo is already running in another "
                                            "session. Quit tavo there, then start it again.")});
        QCOMPARE(second.process().exitCode(), 1);
        QVERIFY(QDir(otherRuntime.path() + QStringLiteral("/tavo")).entryList(QDir::System).isEmpty());

        // Ended, the first lets go of the home.
        first.process().closeWriteChannel();
        QVERIFY(first.process().waitForFinished(10000));
        Probe third(otherRuntime.path(), data(), {});
        QCOMPARE(third.nextLine(), QStringLiteral("running"));
    }

    // Another home on the same runtime folder is a tavo of its own: it runs, and each takes its own links.
    void anotherHomeOnTheSameRuntimeFolder()
    {
        QTemporaryDir otherData;
        QVERIFY(otherData.isValid());
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        Probe other(runtime(), otherData.path(), {});
        QCOMPARE(other.nextLine(), QStringLiteral("running"));

        Probe toFirst(runtime(), data(), {QStringLiteral("tavo://review")});
        QCOMPARE(toFirst.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
        Probe toOther(runtime(), otherData.path(), {QStringLiteral("tavo://library")});
        QCOMPARE(toOther.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(other.nextLine(), QStringLiteral("url tavo://library"));
    }

    // A later start writes nothing to hand its link over: on a runtime folder where no file may grow (as on a
    // full disk) it still reaches the running tavo.
    void aLaterStartWritesNothing()
    {
        Probe first(runtime(), data(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        Probe second(runtime(), data(), {QStringLiteral("tavo://review")}, [] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        });
        QCOMPARE(second.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
    }

    // A lock that can't be made is not another start: the claim fails naming the folder, at once, and
    // nothing listens.
    void anUnusableLockSaysSo()
    {
        QVERIFY(QDir().mkpath(home() + QStringLiteral("/instance.lock")));
        QElapsedTimer took;
        took.start();
        SingleInstance instance(home(), runtime() + QStringLiteral("/tavo"));
        const SingleInstance::Claim claim = instance.claim(std::nullopt);
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QVERIFY2(
            claim.message.startsWith(QStringLiteral("tavo couldn't write its lock file in %1: ").arg(home())),
            qPrintable(claim.message));
        QVERIFY(
            claim.message.endsWith(QStringLiteral("Check that you can write to the folder, then start tavo "
                                                  "again.")));
        QVERIFY(took.elapsed() < 4000); // not the wait for another start
        QVERIFY(!QFileInfo::exists(instance.socketPath()));
    }

    // A tavo of this home that is still ending (killed, one of its threads still in the system; or past its
    // main thread's end) answers nothing: a later start waits for its end, then says that it is ending, not
    // that it hangs, and runs once it has ended.
    void anInstanceThatIsStillEndingIsSaid_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed, held at its end") << true;
        QTest::newRow("its main thread ended") << false;
    }
    void anInstanceThatIsStillEndingIsSaid()
    {
        QFETCH(bool, killed);
        const QStringList ending{
            QStringLiteral("failed tavo is still ending. Start tavo again in a moment.")};
        // Past the wait for its end, which a killed tavo held there outlasts.
        const QString shortWait = QStringLiteral("--ending-wait=300");
        if (killed) {
            KilledProbe first(runtime(), data());
            QCOMPARE(first.firstLine(), QByteArray("running"));
            if (!first.killAndHold())
                QSKIP(qPrintable(
                    QStringLiteral("a killed process could not be held at its end: %1").arg(first.why())));
            Probe second(runtime(), data(), {QStringLiteral("tavo://review"), shortWait});
            QCOMPARE(second.finish(), ending);
            QCOMPARE(second.process().exitCode(), 1);
            first.release();
        } else {
            Probe first(runtime(), data(), {QStringLiteral("--end-main-thread")});
            QCOMPARE(first.nextLine(), QStringLiteral("running"));
            const QString status = QStringLiteral("/proc/%1/status").arg(first.process().processId());
            QTRY_VERIFY(
                QString::fromLatin1(filecheck::readAll(status)).contains(QStringLiteral("State:\tZ")));
            Probe second(runtime(), data(), {shortWait});
            QCOMPARE(second.finish(), ending);
            first.process().closeWriteChannel();
            QVERIFY(first.process().waitForFinished(10000));
        }
        Probe next(runtime(), data(), {});
        QCOMPARE(next.nextLine(), QStringLiteral("running"));
    }

    // A launch while tavo is ending (its quit decided, the end's steps running the event loop) is not handed
    // to it, which would take the link and exit: the launch waits for the end and then runs, or, past its
    // wait, says that tavo is still ending.
    void aLaunchDuringTheEndWaitsForIt_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("ended within the wait") << "slow-end" << 1500 << 20000;
        QTest::newRow("its end holds its event loop") << "held-end" << 1500 << 20000;
        QTest::newRow("still ending after the wait") << "slow-end" << 4000 << 300;
    }
    void aLaunchDuringTheEndWaitsForIt()
    {
        QFETCH(QString, end);
        QFETCH(int, endMs);
        QFETCH(int, waitMs);
        Probe first(runtime(), data(), {QStringLiteral("--%1=%2").arg(end).arg(endMs)});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        first.process().closeWriteChannel();
        QCOMPARE(first.nextLine(), QStringLiteral("ending"));
        Probe second(runtime(), data(),
                     {QStringLiteral("tavo://review"), QStringLiteral("--ending-wait=%1").arg(waitMs)});
        if (waitMs > endMs) {
            QCOMPARE(second.nextLine(20000), QStringLiteral("running"));
            QCOMPARE(second.nextLine(), QStringLiteral("url tavo://review"));
        } else {
            QCOMPARE(second.finish(), QStringList{QStringLiteral(
                                          "failed tavo is still ending. Start tavo again in a moment.")});
            QCOMPARE(second.process().exitCode(), 1);
        }
        QCOMPARE(first.finish(), QStringList());
        QCOMPARE(first.process().exitCode(), 0);
    }

    // Two launches during one end: both wait for it, the first to take the home runs, and the other hands its
    // link to that one rather than waiting on for a home that is taken, and failing.
    void twoLaunchesDuringAnEndMakeOneTavo_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("its end runs the event loop") << "--slow-end=3000";
        QTest::newRow("its end holds its event loop") << "--held-end=3000";
        QTest::newRow("its main thread ended") << "--end-main-thread";
    }
    void twoLaunchesDuringAnEndMakeOneTavo()
    {
        QFETCH(QString, end);
        Probe first(runtime(), data(), {end});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        const bool marked = end != QLatin1String("--end-main-thread");
        if (marked) {
            first.process().closeWriteChannel();
            QCOMPARE(first.nextLine(), QStringLiteral("ending"));
        } else {
            const QString status = QStringLiteral("/proc/%1/status").arg(first.process().processId());
            QTRY_VERIFY(
                QString::fromLatin1(filecheck::readAll(status)).contains(QStringLiteral("State:\tZ")));
        }
        const QString wait = QStringLiteral("--ending-wait=60000");
        const QStringList links{QStringLiteral("tavo://review"), QStringLiteral("tavo://approved")};
        Probe a(runtime(), data(), {links[0], wait});
        Probe b(runtime(), data(), {links[1], wait});
        if (!marked) {
            QTest::qWait(3000); // both are waiting for it
            first.process().closeWriteChannel();
        }
        QTRY_VERIFY_WITH_TIMEOUT(a.process().state() == QProcess::NotRunning ||
                                     b.process().state() == QProcess::NotRunning,
                                 60000);
        const bool aRuns = a.process().state() != QProcess::NotRunning;
        Probe &running = aRuns ? a : b;
        Probe &handing = aRuns ? b : a;
        QCOMPARE(handing.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(handing.process().exitCode(), 0);
        QCOMPARE(running.nextLine(), QStringLiteral("running"));
        QCOMPARE(running.nextLine(), QStringLiteral("url ") + links[aRuns ? 0 : 1]);
        QCOMPARE(running.nextLine(), QStringLiteral("url ") + links[aRuns ? 1 : 0]);
        QCOMPARE(first.finish(), QStringList());
        QCOMPARE(first.process().exitCode(), 0);
    }

    // A tavo started by an update waits for the one it replaces however long that one's quit takes (its
    // question may stay open for minutes, far past any wait for an end), and runs once it has ended: handed
    // over to the one about to quit, its reopen would have ended with it, leaving no tavo.
    void aRelaunchRunsOnceTheReplacedTavoEnded()
    {
        Probe previous(runtime(), data(), {});
        QCOMPARE(previous.nextLine(), QStringLiteral("running"));
        qputenv(update::SignedUpdater::kPreviousProcessVariable,
                QByteArray::number(previous.process().processId()));
        Probe relaunched(runtime(), data(), {});
        qunsetenv(update::SignedUpdater::kPreviousProcessVariable);
        // The question stays open for longer than a launch ever waits for a tavo that is ending.
        QCOMPARE(relaunched.nextLine(40000), QString());
        QCOMPARE(relaunched.process().state(), QProcess::Running);
        previous.process().closeWriteChannel(); // "Quit Anyway"
        QCOMPARE(relaunched.nextLine(), QStringLiteral("running"));
        QCOMPARE(previous.finish(), QStringList());
    }

    // A home that is there but takes no file: the claim says the system's own reason.
    void aHomeThatCannotBeWrittenSaysWhy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission to write") << "permissions"
                                                << "Permission denied";
        QTest::newRow("a read-only file system") << "read-only"
                                                 << "Read-only file system";
    }
    void aHomeThatCannotBeWrittenSaysWhy()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(home()));
        const QByteArray folder = QFile::encodeName(home());
        if (how == u"read-only") {
            if (::mount("tmpfs", folder.constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
                QSKIP(qPrintable(QStringLiteral("a read-only file system could not be mounted (%1): the test "
                                                "runs as root")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        } else {
            QVERIFY(QFile::setPermissions(home(), QFile::ReadOwner | QFile::ExeOwner));
        }
        Probe probe(runtime(), data(), {}, testsupport::dropPermissionOverride);
        const QStringList said = probe.finish();
        if (how == u"read-only")
            ::umount2(folder.constData(), MNT_DETACH);
        QFile::setPermissions(home(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(said, QStringList{QStringLiteral("failed tavo couldn't write its lock file in %1: %2. Check "
                                                  "that you can write to the folder, then start tavo again.")
                                       .arg(home(), reason)});
        QCOMPARE(probe.process().exitCode(), 1);
    }

    void linkArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none
        QTest::newRow("none") << QStringList{"tavo"} << "";
        QTest::newRow("link") << QStringList{"tavo", "tavo://library"} << "tavo://library";
        QTest::newRow("after an option")
            << QStringList{"tavo", "--x", "tavo://add?url=a"} << "tavo://add?url=a";
        QTest::newRow("other scheme") << QStringList{"tavo", "https://example.com"} << "";
        QTest::newRow("a file") << QStringList{"tavo", "/home/a/video.mp4"} << "";
        QTest::newRow("program name is not a link") << QStringList{"tavo://library"} << "";
    }
    void linkArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const std::optional<QString> found = SingleInstance::linkArgument(arguments);
        QCOMPARE(found.has_value(), !link.isEmpty());
        if (found)
            QCOMPARE(*found, link);
    }

    void desktopEntry()
    {
        const QString path = testsupport::testPath(testsupport::buildDir, "/share/applications/tavo.desktop");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("MimeType=x-scheme-handler/tavo;")));
        QVERIFY(lines.contains(QStringLiteral("Exec=") +
                               testsupport::testPath(testsupport::buildDir, "/bin/tavo %u")));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(10000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }
};

TAVO_TEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
