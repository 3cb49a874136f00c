// One tavo per user: later processes hand their link or a reopen request to the running one and exit.
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Platform/SingleInstance.h"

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

#include <memory>
#include <signal.h>
#include <sys/resource.h>

using namespace tavo;

namespace {

// One run of the probe executable, which starts the way tavo does.
class Probe {
public:
    Probe(const QString &runtimeDir, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        m_process.setProcessEnvironment(env);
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

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_runtime;

    QString runtime() const { return m_runtime->path(); }
    QString socketPath() const { return runtime() + QStringLiteral("/tavo/instance.socket"); }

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
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void laterProcessHandsItsLinkOver()
    {
        Probe first(runtime(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));

        const QString link =
            QStringLiteral("tavo://add?url=https%3A%2F%2Fexample.com%2Fv%3Fa%3D1&focus=a,%20b");
        Probe second(runtime(), {link});
        QCOMPARE(second.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(first.nextLine(), QStringLiteral("url ") + link);
    }

    void laterProcessWithoutLinkAsksForTheWindow()
    {
        Probe first(runtime(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        for (int i = 0; i < 2; ++i) {
            Probe second(runtime(), {QStringLiteral("--no-link-here")});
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
        Probe first(runtime(), {});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        Probe second(runtime(), {link});
        QCOMPARE(second.finish(), QStringList{failed});
        QCOMPARE(second.process().exitCode(), 1);
        // The next line the running one prints is the next good link's.
        Probe third(runtime(), {QStringLiteral("tavo://review")});
        QCOMPARE(third.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
    }

    void firstProcessRefusesSuchALinkToo()
    {
        Probe alone(runtime(), {QStringLiteral("tavo://add?url=a\nb")});
        QCOMPARE(alone.finish(), QStringList{QStringLiteral("failed ") + SingleInstance::unusableLinkText()});
        QCOMPARE(alone.process().exitCode(), 1);
        QVERIFY(!QFileInfo::exists(socketPath())); // nothing listens
    }

    void runningProcessTakesItsOwnLink()
    {
        Probe first(runtime(), {QStringLiteral("tavo://review")});
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        QCOMPARE(first.nextLine(), QStringLiteral("url tavo://review"));
    }

    void crashedInstanceLeavesNoLock()
    {
        {
            Probe crashed(runtime(), {});
            QCOMPARE(crashed.nextLine(), QStringLiteral("running"));
            ::kill(pid_t(crashed.process().processId()), SIGKILL);
            crashed.process().waitForFinished(5000);
        }
        QVERIFY(QFileInfo::exists(socketPath())); // left behind

        Probe next(runtime(), {});
        QCOMPARE(next.nextLine(), QStringLiteral("running"));
        Probe later(runtime(), {QStringLiteral("tavo://approved")});
        QCOMPARE(later.finish(), QStringList{QStringLiteral("handed-over")});
        QCOMPARE(next.nextLine(), QStringLiteral("url tavo://approved"));
    }

    void simultaneousStartsMakeOneInstance()
    {
        auto a = std::make_unique<Probe>(runtime(), QStringList{});
        auto b = std::make_unique<Probe>(runtime(), QStringList{});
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
        SingleInstance instance(runtime() + QStringLiteral("/tavo"));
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
        SingleInstance instance(runtime() + QStringLiteral("/tavo"));
        const SingleInstance::Claim claim = instance.claim(std::nullopt);
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QVERIFY(!claim.message.isEmpty());
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("instance.socket"))));
    }

    void badRequestsAreRefused()
    {
        SingleInstance instance(runtime() + QStringLiteral("/tavo"));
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
        // Something listens but never answers (a running tavo that hangs): no second tavo starts.
        QVERIFY(QDir(runtime()).mkdir(QStringLiteral("tavo")));
        QLocalServer hung;
        QVERIFY(hung.listen(socketPath()));
        SingleInstance instance(runtime() + QStringLiteral("/tavo"));
        const SingleInstance::Claim claim = instance.claim(QStringLiteral("tavo://library"));
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QCOMPARE(claim.message, QStringLiteral("tavo is already running but didn't answer."));
        QVERIFY(hung.isListening());
    }

    // A lock file that can't be written (here: no file may grow, as on a full disk) is not another start:
    // the claim fails naming the folder, at once, and leaves no lock behind.
    void anUnwritableLockSaysSo()
    {
        const auto ignored = ::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        rlimit none = before;
        none.rlim_cur = 0;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &none) == 0);
        QElapsedTimer took;
        took.start();
        SingleInstance instance(runtime() + QStringLiteral("/tavo"));
        const SingleInstance::Claim claim = instance.claim(std::nullopt);
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, ignored);
        QCOMPARE(claim.role, SingleInstance::Role::Failed);
        QCOMPARE(claim.message, QStringLiteral("tavo couldn't write its lock file in %1.")
                                    .arg(runtime() + QStringLiteral("/tavo")));
        QVERIFY(took.elapsed() < 4000); // not the wait for another start's lock
        QVERIFY(!QFileInfo::exists(runtime() + QStringLiteral("/tavo/instance.lock")));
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
