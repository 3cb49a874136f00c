// How tavo's process ends when it is not asked through its own Quit: a log-out's SIGTERM, a closed
// terminal's SIGHUP and a terminal's Ctrl+C run the same quit, so what was typed a moment before is kept for
// the next start; a fatal signal leaves a line and a backtrace in the log. Each in a process of its own,
// started as tavo's main starts.
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "KeptChanges.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tavo;

class EndTest : public QObject {
    Q_OBJECT

    // The probe started in a home of its own; its first line once it is up.
    static QString start(QProcess &probe, const QTemporaryDir &home, const QString &mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(environment);
        probe.start(testsupport::testPath(testsupport::endProbe), {mode});
        if (!probe.waitForStarted(20000))
            return QStringLiteral("not started");
        while (!probe.canReadLine()) {
            if (!probe.waitForReadyRead(60000))
                return QStringLiteral("no line");
        }
        return QString::fromUtf8(probe.readLine()).trimmed();
    }

private Q_SLOTS:
    // The brief typed a moment before the signal, not yet saved (saves wait for a pause in the typing) and
    // with no engine to take it: the quit finishes the field and keeps the copy for the next start, and the
    // process ends on its own.
    void aSignalRunsTheQuit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM: a log-out") << int(SIGTERM);
        QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
        QTest::newRow("SIGINT: Ctrl+C in the terminal") << int(SIGINT);
    }
    void aSignalRunsTheQuit()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString typed = start(probe, home, QStringLiteral("typing"));
        QVERIFY2(typed.startsWith(u"typed "), qPrintable(typed));
        QCOMPARE(::kill(pid_t(probe.processId()), signal), 0);
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        const KeptChanges kept(home.filePath(QStringLiteral("config/tavo/waiting-for-the-engine.json")));
        QCOMPARE(kept.clientCopies().value(QStringLiteral("w1")).client.strategy.brief, typed.mid(6));
    }

    // Whatever ends the process, the log says so: one line naming the signal, then where it happened.
    void aFatalSignalIsLogged_data()
    {
        QTest::addColumn<QString>("signal");
        for (const char *name : {"SIGSEGV", "SIGBUS", "SIGABRT", "SIGFPE", "SIGILL"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void aFatalSignalIsLogged()
    {
        QFETCH(QString, signal);
        QTemporaryDir home;
        QProcess probe;
        QCOMPARE(start(probe, home, signal), QStringLiteral("running"));
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        const QStringList log = QString::fromUtf8(probe.readAllStandardError()).split(u'\n');
        const qsizetype line = log.indexOf(
            QRegularExpression(QStringLiteral("^tavo: ended by %1 \\(.+\\); backtrace:$").arg(signal)));
        QVERIFY2(line >= 0, qPrintable(log.join(u'\n')));
        // The frames follow, the probe's own among them.
        QVERIFY2(log.mid(line + 1).join(u'\n').contains(QStringLiteral("tavo-end-probe")),
                 qPrintable(log.join(u'\n')));
    }
};

TAVO_TEST_MAIN(EndTest)
#include "test_end.moc"
