// Whole updates through the signed update engine, served by the stand-in account server: an install at
// 1.0.0 updates to 1.1.0 and the new version removes the old; bad updates and a cancel install nothing and
// leave nothing behind.
#include "FakeFramework.h"
#include "SignedUpdater.h"
#include "UpdateFixtures.h"

#include <QDirIterator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

using namespace tavo;
using namespace updatetest;
using Kind = AppUpdater::Phase::Kind;
using Phase = AppUpdater::Phase;

namespace {

// An update state over the real engine, for an install under `root` at `version`.
struct Updating {
    QTemporaryDir cache;
    FakePanel panel;
    std::unique_ptr<AppUpdater> updater;
    int quits = 0;

    Updating(const QString &key, const QString &feed, const QString &version, const QString &root)
    {
        AppUpdater::Setup setup;
        setup.publicKey = key;
        setup.feed = feed;
        setup.currentVersion = version;
        setup.launchCheckDelayMs = 600000;
        setup.framework = [=, this](update::UserDriver &driver, update::FeedDelegate &delegate) {
            update::SignedUpdater::Setup s;
            s.publicKey = key;
            s.feed = feed;
            s.currentVersion = version;
            s.architecture = QStringLiteral("x86_64");
            s.installRoot = root;
            s.cacheFolder = cache.path();
            s.allowRoot = true; // CI runs the tests as root
            s.launch = update::SignedUpdater::defaultSetup(cache.path()).launch;
            s.quit = [this] { ++quits; };
            return std::make_unique<update::SignedUpdater>(s, driver, delegate);
        };
        updater = std::make_unique<AppUpdater>(setup);
        updater->installPanel([this]() -> UpdatePanel * { return &panel; });
        updater->start();
    }
    // Files the engine left in the cache.
    QStringList cached() const
    {
        QStringList files;
        QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    bool settled() const
    {
        const Kind k = updater->phase().kind;
        return k == Kind::Available || k == Kind::Failed || k == Kind::UpToDate || k == Kind::Ready;
    }
};

// Answers a download with a header promising more than it sends, then stalls.
class StallingServer : public QTcpServer {
public:
    StallingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    socket->write(QByteArray(4096, 'x'));
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/package").arg(serverPort()); }
};

} // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    KeyPair m_key;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
    }
    void init() { QSettings().clear(); }

    void updatesAndRelaunches()
    {
        Site site;
        const QByteArray package = packageBytes(tavoTree("1.1.0"));
        QVERIFY(site.publish({{"1.1.0", "tavo-1.1.0.tar.gz", package, "x86_64", "Faster cuts.\n"},
                              {"1.2.0", "tavo-1.2.0.tar.gz", package, "arm64", ""}},
                             m_key));
        UpdateServer server(site.path());
        QVERIFY(server.running());
        const Install install("1.0.0");
        QTemporaryDir records;
        const QString record = records.filePath("started");
        qputenv("TAVO_TEST_START_RECORD", QFile::encodeName(record));

        Updating old(m_key.publicKey(), server.url("feed.json"), "1.0.0", install.root());
        QList<Kind> seen;
        connect(old.updater.get(), &AppUpdater::phaseChanged, this,
                [&] { seen.append(old.updater->phase().kind); });
        old.updater->checkNow();
        QTRY_VERIFY_WITH_TIMEOUT(old.settled(), 30000);
        QCOMPARE(old.updater->phase(), Phase::available("1.1.0"));
        QCOMPARE(old.updater->notes(), std::optional<QString>("Faster cuts."));
        QVERIFY(old.updater->lastChecked());
        old.updater->onInstall();
        QTRY_COMPARE_WITH_TIMEOUT(old.updater->phase().kind, Kind::Ready, 30000);
        QVERIFY(seen.contains(Kind::Downloading) && seen.contains(Kind::Preparing));
        QCOMPARE(old.cached(), QStringList()); // the download is gone once unpacked
        QCOMPARE(install.current(), QStringLiteral("1.0.0"));

        old.updater->onInstall();
        QTRY_COMPARE_WITH_TIMEOUT(old.quits, 1, 30000);
        QCOMPARE(old.updater->phase().kind, Kind::Installing);
        QCOMPARE(install.current(), QStringLiteral("1.1.0"));
        QCOMPARE(QFileInfo(install.root() + "/bin/tavo").canonicalFilePath(),
                 QFileInfo(install.versions() + "/1.1.0/bin/tavo").canonicalFilePath());
        // The new program started from the new tree, told which process it replaces.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 30000);
        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(started.readAll()).trimmed(),
                 QStringLiteral("%1 %2 1.1.0")
                     .arg(QFileInfo(install.versions() + "/1.1.0/bin/tavo").canonicalFilePath())
                     .arg(::getpid()));

        // 1.1.0 finds itself noted, reports it installed and removes 1.0.0.
        Updating fresh(m_key.publicKey(), server.url("feed.json"), "1.1.0", install.root());
        QTRY_COMPARE_WITH_TIMEOUT(install.entries(), (QStringList{"1.1.0", "current"}), 10000);
        QVERIFY(!fresh.updater->availableVersion());
        QCOMPARE(fresh.panel.presented, 0);
        QVERIFY(!QSettings().contains("update/installedVersion"));
    }

    void badUpdatesInstallNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message"); // empty: the check finds nothing newer
        const QString mismatch = update::SignedUpdater::mismatchText();
        const QString unsignedFeed = update::SignedUpdater::unsignedText();
        const QString refused =
            QStringLiteral("The update package holds something tavo won't install, so nothing "
                           "was installed.");
        QTest::newRow("flipped byte") << "flipped byte" << mismatch;
        QTest::newRow("longer than promised") << "longer" << mismatch;
        QTest::newRow("shorter than promised") << "shorter" << mismatch;
        QTest::newRow("another key") << "another key" << unsignedFeed;
        QTest::newRow("bad signature") << "bad signature" << unsignedFeed;
        QTest::newRow("no signature") << "no signature" << unsignedFeed;
        QTest::newRow("hostile entries") << "hostile" << refused;
        QTest::newRow("no bin/tavo") << "no program" << refused;
        QTest::newRow("not newer") << "not newer" << QString();
        QTest::newRow("other architecture") << "other architecture" << QString();
        QTest::newRow("empty feed override") << "empty override" << update::SignedUpdater::addressText();
        QTest::newRow("plain http elsewhere") << "insecure package" << update::SignedUpdater::addressText();
    }
    void badUpdatesInstallNothing()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        Site site;
        QByteArray package = packageBytes(tavoTree("1.1.0"));
        Published entry{"1.1.0", "tavo-1.1.0.tar.gz", package, "x86_64", ""};
        KeyPair other;
        if (problem == "flipped byte")
            entry.sha256 = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        else if (problem == "longer")
            entry.length = package.size() - 1;
        else if (problem == "shorter")
            entry.length = package.size() + 1;
        else if (problem == "hostile")
            entry.package = packageBytes(tavoTree("1.1.0") << linkTo("share/out", "../../../.."));
        else if (problem == "no program")
            entry.package = packageBytes({file("share/tavo/VERSION", "1.1.0")});
        else if (problem == "not newer")
            entry.version = "1.0";
        else if (problem == "other architecture")
            entry.architecture = "arm64";
        else if (problem == "insecure package")
            entry.url = "http://updates.example/tavo-1.1.0.tar.gz";
        QVERIFY(site.publish({entry}, problem == "another key" ? other : m_key));
        if (problem == "flipped byte") {
            package[package.size() / 2] = char(package[package.size() / 2] ^ 1);
            QVERIFY(site.put(entry.url, package));
        } else if (problem == "bad signature") {
            QVERIFY(site.put("feed.json.sig", m_key.sign("something else")));
        } else if (problem == "no signature") {
            QVERIFY(QFile::remove(site.path() + "/feed.json.sig"));
        } else if (problem == "empty override") {
            QSettings().setValue(FeedOverride::key, QString());
        }
        UpdateServer server(site.path());
        QVERIFY(server.running());
        const Install install("1.0.0");

        Updating updating(m_key.publicKey(), server.url("feed.json"), "1.0.0", install.root());
        updating.updater->checkNow();
        QTRY_VERIFY_WITH_TIMEOUT(updating.settled(), 30000);
        if (updating.updater->phase().kind == Kind::Available) {
            updating.updater->onInstall();
            QTRY_VERIFY_WITH_TIMEOUT(updating.updater->phase().kind != Kind::Available && updating.settled(),
                                     30000);
        }
        if (message.isEmpty())
            QCOMPARE(updating.updater->phase().kind, Kind::UpToDate);
        else
            QCOMPARE(updating.updater->phase(), Phase::failed(message));
        QCOMPARE(install.entries(), (QStringList{"1.0.0", "current"}));
        QCOMPARE(install.current(), QStringLiteral("1.0.0"));
        QCOMPARE(updating.cached(), QStringList());
        QCOMPARE(updating.quits, 0);
        // Done ends the update; a new check can start.
        updating.updater->onAcknowledge();
        QTRY_VERIFY(!updating.updater->updater()->sessionInProgress());
    }

    void cancelledDownloadLeavesNothing()
    {
        StallingServer stalling;
        Site site;
        Published entry{"1.1.0", stalling.url(), QByteArray(100000, 'x'), "x86_64", ""};
        QVERIFY(site.publish({entry}, m_key));
        UpdateServer server(site.path());
        QVERIFY(server.running());
        const Install install("1.0.0");
        // Plain http to the loopback is allowed, so the stalling server may serve the package.
        Updating updating(m_key.publicKey(), server.url("feed.json"), "1.0.0", install.root());
        updating.updater->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(updating.updater->phase().kind, Kind::Available, 30000);
        updating.updater->onInstall();
        QTRY_VERIFY_WITH_TIMEOUT(updating.updater->phase().received > 0, 30000);
        QCOMPARE(updating.cached().size(), 1);
        QVERIFY(updating.updater->onCancel);
        updating.updater->onCancel();
        QTRY_VERIFY(!updating.updater->updater()->sessionInProgress());
        QVERIFY(!updating.panel.visible);
        QCOMPARE(updating.cached(), QStringList());
        QCOMPARE(install.entries(), (QStringList{"1.0.0", "current"}));
    }

    void refusesAnInstallItCannotChange()
    {
        Site site;
        QVERIFY(site.publish({{"1.1.0", "tavo-1.1.0.tar.gz", packageBytes(tavoTree("1.1.0")), "x86_64", ""}},
                             m_key));
        UpdateServer server(site.path());
        QVERIFY(server.running());
        // The build tree is not an install.
        Updating updating(m_key.publicKey(), server.url("feed.json"), "1.0.0", QString());
        updating.updater->checkNow();
        QTRY_COMPARE_WITH_TIMEOUT(updating.updater->phase().kind, Kind::Available, 30000);
        updating.updater->onInstall();
        QTRY_COMPARE_WITH_TIMEOUT(updating.updater->phase().kind, Kind::Failed, 30000);
        QCOMPARE(
            updating.updater->phase().message,
            QStringLiteral(
                "tavo can't update itself where it is installed. Rebuild it from the repository instead."));
        QCOMPARE(updating.cached(), QStringList());
    }

    void refusesAKeyThatIsNotEd25519()
    {
        const Install install("1.0.0");
        Updating updating(QString(44, 'k'), QStringLiteral("https://updates.example/feed.json"), "1.0.0",
                          install.root());
        QCOMPARE(updating.updater->phase().kind, Kind::Failed);
        QVERIFY(updating.updater->phase().message.contains("Ed25519"));
    }
};

QTEST_GUILESS_MAIN(UpdateEndToEndTest)
#include "test_update_end_to_end.moc"
