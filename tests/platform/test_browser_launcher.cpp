// Opening the browser through xdg-open: a failure after the start is reported, a browser that keeps running
// is not, and a launcher going away neither waits for xdg-open nor takes the browser with it.
#include "../support/TestMain.h"
#include "Platform/BrowserLauncher.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>

using namespace tavo;

namespace {

const QUrl kPage(QStringLiteral("https://accounts.example/account/connect?challenge=c%2Bd&state=s"));

QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

} // namespace

class BrowserLauncherTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_bin; // holds the stand-in xdg-open, first on PATH
    QByteArray m_path;

    // Makes the stand-in xdg-open run `body` after it wrote its argument to "argument" in its folder.
    void writeXdgOpen(const QByteArray &body, const QByteArray &interpreter = "/bin/sh")
    {
        QFile script(m_bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!" + interpreter + "\nprintf '%s' \"$1\" > '" + m_bin.path().toUtf8() +
                     "/argument'\n" + body + '\n');
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QByteArray fileInBin(const QString &name)
    {
        QFile file(m_bin.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        m_path = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_path);
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void init() { QFile::remove(m_bin.filePath(QStringLiteral("argument"))); }

    void reportsHowXdgOpenEnds_data()
    {
        QTest::addColumn<QByteArray>("interpreter");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failure");
        QTest::newRow("opened") << QByteArray("/bin/sh") << QByteArray("exit 0") << false;
        QTest::newRow("no method available") << QByteArray("/bin/sh") << QByteArray("exit 3") << true;
        QTest::newRow("action failed") << QByteArray("/bin/sh") << QByteArray("exit 4") << true;
        QTest::newRow("crashed") << QByteArray("/bin/sh") << QByteArray("kill -SEGV $$") << true;
        QTest::newRow("cannot start") << QByteArray("/nonexistent/sh") << QByteArray("exit 0") << true;
    }
    void reportsHowXdgOpenEnds()
    {
        QFETCH(QByteArray, interpreter);
        QFETCH(QByteArray, body);
        QFETCH(bool, failure);
        writeXdgOpen(body, interpreter);
        BrowserLauncher launcher;
        int failures = 0;
        QVERIFY(launcher.open(kPage, [&] { ++failures; }));
        QCOMPARE(failures, 0); // never inside open()
        if (failure) {
            QTRY_COMPARE(failures, 1);
        } else {
            QTRY_COMPARE(fileInBin(QStringLiteral("argument")), kPage.toString(QUrl::FullyEncoded).toUtf8());
            QTRY_VERIFY(launcher.findChildren<QObject *>().isEmpty()); // xdg-open is done
        }
        QTest::qWait(100);
        QCOMPARE(failures, failure ? 1 : 0);
    }

    // xdg-open that runs the browser in the foreground runs as long as the browser does: no failure. The
    // launcher going away stops xdg-open at once, quietly, and leaves the browser running.
    void browserInTheForeground()
    {
        const QByteArray pidFile = m_bin.filePath(QStringLiteral("browser.pid")).toUtf8();
        writeXdgOpen("sh -c 'echo $$ > \"" + pidFile + "\"; exec sleep 120'\nexit 4");
        auto launcher = std::make_unique<BrowserLauncher>();
        int failures = 0;
        QVERIFY(launcher->open(kPage, [&] { ++failures; }));
        QTRY_VERIFY(!fileInBin(QStringLiteral("browser.pid")).trimmed().isEmpty());
        const pid_t browser = fileInBin(QStringLiteral("browser.pid")).trimmed().toInt();
        QVERIFY(browser > 0);
        QTest::qWait(300);
        QCOMPARE(failures, 0);

        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        QElapsedTimer gone;
        gone.start();
        launcher.reset();
        qInstallMessageHandler(previous);
        QVERIFY2(gone.elapsed() < 5000, "destroying the launcher waited for xdg-open");
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QTest::qWait(100);
        QCOMPARE(failures, 0);
        const bool browserRuns = ::kill(browser, 0) == 0;
        ::kill(browser, SIGKILL);
        QVERIFY2(browserRuns, "the browser went with xdg-open");
    }

    // Without xdg-open, the browser BROWSER names runs as xdg-open would and is heard the same way: one that
    // ends with a failure (BROWSER=false) is reported rather than waited for without end; one that keeps
    // running is no failure, and the launcher going away leaves it running.
    void browserNamedByTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("browser");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failure");
        QTest::newRow("BROWSER=false") << QByteArray("false") << QByteArray() << true;
        QTest::newRow("opened") << QByteArray("browser") << QByteArray("exit 0") << false;
        QTest::newRow("refused") << QByteArray("browser") << QByteArray("exit 1") << true;
        QTest::newRow("runs on") << QByteArray("browser") << QByteArray("exec /bin/sleep 120") << false;
    }
    void browserNamedByTheEnvironment()
    {
        QFETCH(QByteArray, browser);
        QFETCH(QByteArray, body);
        QFETCH(bool, failure);
        QTemporaryDir bin; // PATH without xdg-open
        QVERIFY(bin.isValid());
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/false"), bin.filePath(QStringLiteral("false"))));
        QFile script(bin.filePath(QStringLiteral("browser")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > '" + bin.path().toUtf8() + "/pid'\nprintf '%s' \"$1\" > '" +
                     bin.path().toUtf8() + "/argument'\n" + body + '\n');
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        qputenv("BROWSER", browser);
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            qunsetenv("BROWSER");
        });
        const auto read = [&](const char *name) {
            QFile file(bin.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        auto launcher = std::make_unique<BrowserLauncher>();
        int failures = 0;
        QVERIFY(launcher->open(kPage, [&] { ++failures; }));
        QCOMPARE(failures, 0);
        if (failure) {
            QTRY_COMPARE(failures, 1);
            return;
        }
        QTRY_COMPARE(read("argument"), kPage.toString(QUrl::FullyEncoded).toUtf8());
        QTest::qWait(300);
        QCOMPARE(failures, 0);
        const pid_t pid = read("pid").trimmed().toInt();
        QVERIFY(pid > 0);
        launcher.reset();
        const bool runs = ::kill(pid, 0) == 0;
        if (runs)
            ::kill(pid, SIGKILL);
        // The one left running stays so when tavo stops listening.
        QCOMPARE(runs, body.startsWith("exec /bin/sleep"));
    }
};

TAVO_TEST_GUILESS_MAIN(BrowserLauncherTest)
#include "test_browser_launcher.moc"
