// Whole updates through the signed update engine, served by the stand-in account server: an install at
// 1.0.0 updates to 1.1.0 and the new version removes the old; bad updates and a cancel install nothing and
// leave nothing behind.
#include "../support/TestMain.h"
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
    // Declared ahead of the updater because members are destroyed in reverse order: the engine
    // keeps this folder's path and the updater can ask for the panel, so both have to outlive it.
    QTemporaryDir cache;
    FakePanel panel;
    std::unique_ptr<AppUpdater> updater;
    int quits = 0;

    // Builds the state, gives it its panel and starts it, so a test only has to call checkNow()
    // and watch the phase.
    Updating(const QString &key, const QString &feed, const QString &version, const QString &root)
    {
        AppUpdater::Setup setup;
        setup.publicKey = key;
        setup.feed = feed;
        setup.currentVersion = version;
        // Ten minutes, far beyond the longest single wait in these tests (30 s), so the checks
        // under test are those started by checkNow().
        setup.launchCheckDelayMs = 600000;
        // The factory may run after this constructor's reference parameters are gone, so it copies
        // the strings. It also holds `this` for the cache and the quit counter, which ties the
        // engine to this object's address: an Updating must not be moved or copied.
        setup.framework = [=, this](update::UserDriver &driver, update::FeedDelegate &delegate) {
            update::SignedUpdater::Setup s;
            s.publicKey = key;
            s.feed = feed;
            s.currentVersion = version;
            s.architecture = QStringLiteral("x86_64");
            s.installRoot = root;
            s.cacheFolder = cache.path();
            s.allowRoot = true; // CI runs the tests as root
            // Starting the new program is left to the engine's default launcher, while quitting is
            // replaced by a counter. The test process therefore survives its own update and can
            // look at what the update left.
            s.launch = update::SignedUpdater::defaultSetup(cache.path()).launch;
            s.quit = [this] { ++quits; };
            return std::make_unique<update::SignedUpdater>(s, driver, delegate);
        };
        updater = std::make_unique<AppUpdater>(setup);
        updater->installPanel([this]() -> UpdatePanel * { return &panel; });
        // Comes last, once the panel is in place. refusesAKeyThatIsNotEd25519 reads the phase
        // straight after this constructor, so a bad key has to show as a failure by the time it
        // returns.
        updater->start();
    }
    // Files the engine left in the cache.
    QStringList cached() const
    {
        // Hidden files and subfolders are searched too, so a partial download under a dotted name
        // still counts. Empty folders do not.
        QStringList files;
        QDirIterator it(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    // Whether the phase is one that waits for the user or ends the check. Available counts as
    // settled, so a wait that follows onInstall() must also ask for a kind other than Available,
    // or it would succeed before the download has begun.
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
        // Port 0 lets the system pick a free port, so test runs side by side do not collide; url()
        // reads the chosen one back.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    // 4096 of the 100000 promised bytes: enough for the download to report
                    // progress, never enough for it to finish, so the test has time to cancel it.
                    socket->write(QByteArray(4096, 'x'));
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/package").arg(serverPort()); }
};

// A loopback web server that answers each path as the test says, also in ways the stand-in server never
// does: a length announced and not sent, or a body without end. It counts the bytes it put on the wire.
class AnsweringServer : public QTcpServer {
public:
    // What one path gets, written in place by the cases. Answer{body, body.size()} is a complete
    // reply; Answer{feed.left(100), 300000000} sends 100 bytes and then keeps the connection open;
    // Answer{body, {}, true} announces no length and goes on with filler.
    struct Answer {
        QByteArray body;
        std::optional<qint64> announced; // the Content-Length sent; none: the connection's end ends the body
        bool endless = false;            // after the body, more bytes until the client goes (at most 512 MiB)
        QByteArray movedTo;              // when set, a 307 to this path on the same server instead
    };

    AnsweringServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The lambdas below use the socket as their context object, so they are
                // disconnected when it is deleted.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                // Fires as queued data leaves the socket's buffer. That is when bytes are counted,
                // and for an endless answer it is also the cue to refill, which keeps the stream
                // going without a timer or a blocking loop.
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 bytes) {
                    m_sent += bytes;
                    if (socket->property("endless").toBool())
                        more(socket);
                });
            }
        });
    }
    // A second answer for a path replaces the first, so a test can set up good answers everywhere
    // and then spoil one.
    void answer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    // The total over all connections, response heads included. Bytes still queued in a socket are
    // left out.
    qint64 sent() const { return m_sent; }

private:
    static constexpr qint64 kChunk = 64 * 1024;
    // Bounds the run if the client never hangs up. It lies far above the 32 MiB that
    // oversizeAnswersAreStopped tolerates, so a client that reads everything fails there instead
    // of filling memory.
    static constexpr qint64 kMostEndless = qint64(512) * 1024 * 1024;

    // Collects the request across reads, since TCP may deliver it in pieces, and answers once the
    // blank line that ends the head has arrived. The "answered" property keeps later data on the
    // same connection from getting a second reply.
    void read(QTcpSocket *socket)
    {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The second word of the request line: "GET /feed.json HTTP/1.1" gives "/feed.json". A
        // malformed line gives an empty path, which ends in the 404 below unless a test has set an
        // answer for it.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        if (!m_answers.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Closes only after the queued bytes are written, so the reply is not cut off. The
            // other calls in this function rely on the same.
            socket->disconnectFromHost();
            return;
        }
        // The contains() check above keeps operator[] from inserting an empty answer here.
        const Answer &a = m_answers[path];
        if (!a.movedTo.isEmpty()) {
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + a.movedTo +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        // Without this header the client takes the end of the connection as the end of the body,
        // which is why such an answer must either close or be endless.
        if (a.announced)
            head += "Content-Length: " + QByteArray::number(*a.announced) + "\r\n";
        socket->write(head + "\r\n" + a.body);
        if (a.endless) {
            socket->setProperty("endless", true);
            more(socket);
        } else if (!a.announced || *a.announced == a.body.size()) {
            socket->disconnectFromHost();
        } // else: it stalls, the rest never coming
    }
    // Tops the socket's queue up to 256 KiB (4 chunks of 64 KiB) and returns; the next
    // bytesWritten calls it again. Writing only queues data, so without that bound the loop would
    // pile up memory faster than the client reads.
    void more(QTcpSocket *socket)
    {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * kChunk) {
            // Queued bytes count towards the cap as well, since they will be sent before the
            // connection closes.
            if (m_sent + socket->bytesToWrite() >= kMostEndless) {
                socket->disconnectFromHost();
                return;
            }
            // Spaces, because trailing white space leaves JSON valid: an endless feed has to fail
            // for its size and not for its content.
            socket->write(QByteArray(kChunk, ' '));
        }
    }

    QHash<QString, Answer> m_answers;
    qint64 m_sent = 0;
};

// What the update engine logs while it lives.
class UpdateLog {
public:
    // The handler Qt accepts is a plain function without an object, so the target list and the
    // previous handler are static. Hence only one UpdateLog may live at a time.
    UpdateLog()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&UpdateLog::handle);
    }
    ~UpdateLog()
    {
        // The old handler goes back first, so no new message is routed here once the list pointer
        // is cleared.
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }
    // Whether a line holds a line break, an escape code or another control character.
    bool forged() const
    {
        // Each logged message is one entry however many lines it would print, so a line break
        // inside an entry came unescaped from the message itself. The control category covers line
        // feed and escape, and also tab.
        for (const QString &line : m_lines) {
            for (const QChar c : line) {
                if (c.category() == QChar::Other_Control)
                    return true;
            }
        }
        return false;
    }

private:
    // Keeps the text of messages in the "tavo.update" category and passes every message on to the
    // previous handler, so the test's normal output stays complete.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines && context.category && qstrcmp(context.category, "tavo.update") == 0)
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

} // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Signs the feeds in all tests, and its public half is what the updaters are given; a feed
    // signed by another pair must be refused.
    KeyPair m_key;

private Q_SLOTS:
    void initTestCase()
    {
        // Points settings at a temporary folder before the first QSettings is made, so the tests
        // neither read nor clear the real settings of whoever runs them. The two names below are
        // what a default QSettings() uses to find its file.
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
    }
    // Runs before each test and each data row, so a feed override or an installed-version note
    // from one case cannot reach the next.
    void init() { QSettings().clear(); }

    void updatesAndRelaunches()
    {
        Site site;
        // Both entries carry the same bytes. The 1.2.0 one is newer but for arm64, so the x86_64
        // engine must pass it over and offer 1.1.0.
        const QByteArray package = packageBytes(tavoTree("1.1.0"));
        QVERIFY(site.publish({{"1.1.0", "tavo-1.1.0.tar.gz", package, "x86_64", "Faster cuts.\n"},
                              {"1.2.0", "tavo-1.2.0.tar.gz", package, "arm64", ""}},
                             m_key));
        UpdateServer server(site.path());
        QVERIFY(server.running());
        const Install install("1.0.0");
        QTemporaryDir records;
        const QString record = records.filePath("started");
        // Set before the update starts, so that the program launched later can find it in its
        // environment. The file then tells which program ran, which process it was given and its
        // version.
        qputenv("TAVO_TEST_START_RECORD", QFile::encodeName(record));

        Updating old(m_key.publicKey(), server.url("feed.json"), "1.0.0", install.root());
        QList<Kind> seen;
        // Records every phase as it changes. Downloading and Preparing can pass between two polls
        // of a QTRY macro, so polling alone could miss them.
        connect(old.updater.get(), &AppUpdater::phaseChanged, this,
                [&] { seen.append(old.updater->phase().kind); });
        old.updater->checkNow();
        QTRY_VERIFY_WITH_TIMEOUT(old.settled(), 30000);
        QCOMPARE(old.updater->phase(), Phase::available("1.1.0"));
        // The notes were published with a trailing line break and are expected without it.
        QCOMPARE(old.updater->notes(), std::optional<QString>("Faster cuts."));
        QVERIFY(old.updater->lastChecked());
        // The first onInstall() downloads and unpacks, up to Ready. The install itself is still
        // untouched then, as the check of current() below shows.
        old.updater->onInstall();
        QTRY_COMPARE_WITH_TIMEOUT(old.updater->phase().kind, Kind::Ready, 30000);
        QVERIFY(seen.contains(Kind::Downloading) && seen.contains(Kind::Preparing));
        QCOMPARE(old.cached(), QStringList()); // the download is gone once unpacked
        QCOMPARE(install.current(), QStringLiteral("1.0.0"));

        // From Ready the same call does the second half: it switches the install to 1.1.0, starts
        // the new program and asks to quit. The phase stays at Installing because quitting only
        // counts here.
        old.updater->onInstall();
        QTRY_COMPARE_WITH_TIMEOUT(old.quits, 1, 30000);
        QCOMPARE(old.updater->phase().kind, Kind::Installing);
        QCOMPARE(install.current(), QStringLiteral("1.1.0"));
        // Canonical paths resolve links on both sides, so this holds only if the root's bin/tavo
        // really leads into the 1.1.0 tree.
        QCOMPARE(QFileInfo(install.root() + "/bin/tavo").canonicalFilePath(),
                 QFileInfo(install.versions() + "/1.1.0/bin/tavo").canonicalFilePath());
        // The new program started from the new tree, told which process it replaces.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 30000);
        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        // The process id expected is this test's own, since the old version's engine runs inside
        // the test process.
        QCOMPARE(QString::fromUtf8(started.readAll()).trimmed(),
                 QStringLiteral("%1 %2 1.1.0")
                     .arg(QFileInfo(install.versions() + "/1.1.0/bin/tavo").canonicalFilePath())
                     .arg(::getpid()));

        // 1.1.0 finds itself noted, reports it installed and removes 1.0.0.
        Updating fresh(m_key.publicKey(), server.url("feed.json"), "1.1.0", install.root());
        // No check is started on the second updater: removing the old version is the work of
        // start() alone, and it must happen without showing the panel or offering an update.
        QTRY_COMPARE_WITH_TIMEOUT(install.entries(), (QStringList{"1.1.0", "current"}), 10000);
        QVERIFY(!fresh.updater->availableVersion());
        QCOMPARE(fresh.panel.presented, 0);
        QVERIFY(!QSettings().contains("update/installedVersion"));
    }

    void badUpdatesInstallNothing_data()
    {
        // Names the way the update is spoiled; the test matches on this text, so a name changed
        // here must be changed there too.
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
        QTest::newRow("line break in a name") << "line break" << refused;
        // This name is refused because it climbs out of the tree with "..", and not just for its
        // line break; the log must escape it on that path as well.
        QTest::newRow("line break in a name refused otherwise") << "leaving name" << refused;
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
        // Each case spoils one thing in a good entry. These changes are made before signing, so
        // the feed's signature stays good and the named fault has to be caught. With a package of
        // N bytes, "longer" promises N - 1 and "shorter" N + 1. "not newer" offers 1.0 to an
        // install at 1.0.0, which must count as the same version.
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
        else if (problem == "line break")
            entry.package = packageBytes(tavoTree("1.1.0") << file("share/a\nupdate stopped: forged", "x"));
        else if (problem == "leaving name")
            entry.package = packageBytes(tavoTree("1.1.0") << file("../a\nupdate stopped: forged", "x"));
        else if (problem == "not newer")
            entry.version = "1.0";
        else if (problem == "other architecture")
            entry.architecture = "arm64";
        else if (problem == "insecure package")
            entry.url = "http://updates.example/tavo-1.1.0.tar.gz";
        QVERIFY(site.publish({entry}, problem == "another key" ? other : m_key));
        // These cases change files after the feed was signed. Flipping the lowest bit of the
        // middle byte keeps the package's length, so only the hash, taken above from the intact
        // bytes, can give it away.
        if (problem == "flipped byte") {
            package[package.size() / 2] = char(package[package.size() / 2] ^ 1);
            QVERIFY(site.put(entry.url, package));
        } else if (problem == "bad signature") {
            // A genuine signature by the right key, but over other text.
            QVERIFY(site.put("feed.json.sig", m_key.sign("something else")));
        } else if (problem == "no signature") {
            QVERIFY(QFile::remove(site.path() + "/feed.json.sig"));
        } else if (problem == "empty override") {
            QSettings().setValue(FeedOverride::key, QString());
        }
        UpdateServer server(site.path());
        QVERIFY(server.running());
        const Install install("1.0.0");
        // Created before the updater and so destroyed after it, which lets it catch messages
        // logged while the engine shuts down.
        const UpdateLog log;

        Updating updating(m_key.publicKey(), server.url("feed.json"), "1.0.0", install.root());
        updating.updater->checkNow();
        QTRY_VERIFY_WITH_TIMEOUT(updating.settled(), 30000);
        // Faults in the feed end the check; faults in the package show only once the user
        // installs. The second wait excludes Available because settled() accepts it.
        if (updating.updater->phase().kind == Kind::Available) {
            updating.updater->onInstall();
            QTRY_VERIFY_WITH_TIMEOUT(updating.updater->phase().kind != Kind::Available && updating.settled(),
                                     30000);
        }
        if (message.isEmpty())
            QCOMPARE(updating.updater->phase().kind, Kind::UpToDate);
        else
            QCOMPARE(updating.updater->phase(), Phase::failed(message));
        // Compares the whole listing, so a half-unpacked tree or a temporary folder left beside
        // the versions would fail too.
        QCOMPARE(install.entries(), (QStringList{"1.0.0", "current"}));
        QCOMPARE(install.current(), QStringLiteral("1.0.0"));
        QCOMPARE(updating.cached(), QStringList());
        QCOMPARE(updating.quits, 0);
        // Names and servers' words reach the log escaped, one line each.
        QVERIFY2(!log.forged(), qPrintable(log.lines().join(u'|')));
        // The escaped form is expected literally, a backslash followed by n, which proves the name
        // was logged and not simply dropped.
        if (problem == "line break" || problem == "leaving name")
            QVERIFY(log.lines().join(u'|').contains("a\\nupdate stopped: forged"));
        // Done ends the update; a new check can start.
        updating.updater->onAcknowledge();
        QTRY_VERIFY(!updating.updater->updater()->sessionInProgress());
    }

    // The feed's and the signature's limits hold for the bytes that arrive, and a length announced beyond a
    // limit or the promised one is refused before anything is read.
    void oversizeAnswersAreStopped_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message"); // empty: the update is offered
        const QString unreadable = update::SignedUpdater::unreadableText();
        const QString unsignedFeed = update::SignedUpdater::unsignedText();
        QTest::newRow("feed of 1 MiB") << "feed of 1 MiB" << QString();
        QTest::newRow("feed over 1 MiB") << "feed over 1 MiB" << unreadable;
        QTest::newRow("feed announced over 1 MiB") << "feed announced" << unreadable;
        QTest::newRow("endless feed") << "endless feed" << unreadable;
        QTest::newRow("signature over 4 KiB") << "signature over 4 KiB" << unsignedFeed;
        QTest::newRow("signature announced over 4 KiB") << "signature announced" << unsignedFeed;
        QTest::newRow("endless signature") << "endless signature" << unsignedFeed;
        QTest::newRow("package announced over its length")
            << "package announced" << update::SignedUpdater::mismatchText();
        // The feed and its package are published where the feed says: a redirect, even on the same server,
        // is not followed (Qt would read what it leads to on a transfer that no limit reaches).
        QTest::newRow("feed behind a redirect") << "feed moved" << update::SignedUpdater::unreachableText();
        QTest::newRow("package behind a redirect")
            << "package moved" << update::SignedUpdater::unreachableText();
    }
    void oversizeAnswersAreStopped()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);
        constexpr qint64 MiB = 1024 * 1024;
        AnsweringServer server;
        QVERIFY(server.isListening());
        const QByteArray package = packageBytes(tavoTree("1.1.0"));
        Published entry{"1.1.0", server.url("/package"), package, "x86_64", ""};
        QByteArray feed = feedJson({entry});
        // Pads the notes with one-byte letters until the feed has exactly the wanted size: 1048576
        // bytes must still pass, 1460000 must not. The comparison below guards the arithmetic
        // against changes in how the feed is written.
        if (problem == "feed of 1 MiB" || problem == "feed over 1 MiB") {
            const qint64 size = problem == "feed of 1 MiB" ? MiB : 1460000;
            entry.notes = QString(size - feed.size(), u'n');
            feed = feedJson({entry});
            QCOMPARE(feed.size(), size);
        }
        // Signed after the padding, so an oversized feed is still correctly signed and its size is
        // the only reason to refuse it.
        const QByteArray signature = m_key.sign(feed);
        using Answer = AnsweringServer::Answer;
        // All three paths start with complete, good answers; the branches below replace just the
        // one under test.
        server.answer("/feed.json", Answer{feed, feed.size()});
        server.answer("/feed.json.sig", Answer{signature, signature.size()});
        server.answer("/package", Answer{package, package.size()});
        if (problem == "feed announced")
            server.answer("/feed.json", Answer{feed.left(100), 300 * 1000 * 1000});
        else if (problem == "endless feed")
            server.answer("/feed.json", Answer{feed, {}, true});
        else if (problem == "signature over 4 KiB") // still a good signature once its spaces are trimmed
            server.answer("/feed.json.sig", Answer{signature + QByteArray(MiB, ' '), signature.size() + MiB});
        else if (problem == "signature announced")
            server.answer("/feed.json.sig", Answer{signature, 300 * 1000 * 1000});
        else if (problem == "endless signature")
            server.answer("/feed.json.sig", Answer{signature, {}, true});
        else if (problem == "package announced")
            server.answer("/package", Answer{package.left(100), 300 * 1000 * 1000});
        else if (problem == "feed moved") {
            // The redirect's target holds the genuine feed, so an engine that followed it would
            // succeed and fail this test.
            server.answer("/moved/feed.json", Answer{feed, feed.size()});
            server.answer("/feed.json", Answer{{}, {}, false, "/moved/feed.json"});
        } else if (problem == "package moved") {
            server.answer("/moved/package", Answer{package, package.size()});
            server.answer("/package", Answer{{}, {}, false, "/moved/package"});
        }
        const Install install("1.0.0");

        // Each case ends well within the transfer's idle time-out of 30 s.
        Updating updating(m_key.publicKey(), server.url("/feed.json"), "1.0.0", install.root());
        updating.updater->checkNow();
        // Shorter than the idle time-out on purpose: a transfer that merely stalled until it timed
        // out would come too late to pass as a refusal.
        QTRY_VERIFY_WITH_TIMEOUT(updating.settled(), 10000);
        // Only these two cases have a sound feed and a bad package, so only they go on to install.
        if (problem == "package announced" || problem == "package moved") {
            QCOMPARE(updating.updater->phase().kind, Kind::Available);
            updating.updater->onInstall();
            QTRY_VERIFY_WITH_TIMEOUT(updating.updater->phase().kind != Kind::Available && updating.settled(),
                                     10000);
        }
        if (message.isEmpty())
            QCOMPARE(updating.updater->phase(), Phase::available("1.1.0"));
        else
            QCOMPARE(updating.updater->phase(), Phase::failed(message));
        // Stopped near the limit: what the kernel's and the network layer's buffers hold, far from all.
        QVERIFY2(server.sent() < 32 * MiB, qPrintable(QString::number(server.sent())));
        QCOMPARE(updating.cached(), QStringList());
        QCOMPARE(install.current(), QStringLiteral("1.0.0"));
    }

    void cancelledDownloadLeavesNothing()
    {
        StallingServer stalling;
        Site site;
        // The promised length equals the one the stalling server announces, so the download starts
        // instead of being refused for its length.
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
        // One file has to be there now; otherwise the empty cache after the cancel would prove
        // nothing.
        QCOMPARE(updating.cached().size(), 1);
        QVERIFY(updating.updater->onCancel);
        updating.updater->onCancel();
        // Cancelling may finish later, through the event loop, so the panel and the cache are
        // checked only once the session has ended.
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
        // An empty install root does not stop the check from offering the update; the refusal
        // comes here, and it must leave no download behind.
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
        // Checked without waiting and without a server: the key is judged while the updater is set
        // up, before any feed is fetched.
        QCOMPARE(updating.updater->phase().kind, Kind::Failed);
        QVERIFY(updating.updater->phase().message.contains("Ed25519"));
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output must be included below, after
// the class is defined.
TAVO_TEST_GUILESS_MAIN(UpdateEndToEndTest)
#include "test_update_end_to_end.moc"
