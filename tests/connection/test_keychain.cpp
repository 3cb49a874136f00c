// The key store file: trimming, entries it does not know, unreadable files, permissions and safe replacement.
#include "../support/FileChecks.h"
#include "../support/TestMain.h"
#include "Engine/Keychain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using tavo::Keychain;
using Account = Keychain::Account;

namespace {

// Reads the store without going through Keychain, so tests can compare the file itself with what
// the class reports. A missing file, invalid JSON and a top-level array all give an empty object,
// so an empty result does not prove that the file exists.
QJsonObject fileObject()
{
    QFile file(Keychain::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Plants any bytes as the store, valid or not, creating the folder if needed. Truncating matters
// when a test calls this twice, as a shorter text would otherwise keep the tail of the longer one.
void writeRaw(const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(Keychain::filePath()).absolutePath());
    QFile file(Keychain::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// The Keychain calls take no path, so the tests share state through HOME and the file below it
// rather than through an object.
class KeychainTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString folder() const { return QFileInfo(Keychain::filePath()).absolutePath(); }

private Q_SLOTS:
    // Runs once before all tests and points HOME at the temporary folder. The final comparison is
    // a guard: if the path still led elsewhere, this function would fail and Qt Test would skip
    // the tests instead of letting them write to a real store.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(Keychain::filePath(), m_home.path() + QStringLiteral("/.local/share/tavo/keys.json"));
    }

    // Removes the store's folder too, so each test starts as on a first launch. Files placed
    // directly in the home folder survive this.
    void init() { QDir(m_home.filePath(QStringLiteral(".local"))).removeRecursively(); }

    // In each row, value is what gets written and stored is what a read must return afterwards; an
    // empty optional in stored means that the entry is gone.
    void writeTrimsAndRemoves_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("plain") << std::optional<QString>(QStringLiteral("tok_1"))
                               << std::optional<QString>(QStringLiteral("tok_1"));
        QTest::newRow("spaces and line break") << std::optional<QString>(QStringLiteral("  tok_2\n"))
                                               << std::optional<QString>(QStringLiteral("tok_2"));
        // Only the ends are trimmed: the tab and the line break go, the space between a and b
        // stays.
        QTest::newRow("inner space kept") << std::optional<QString>(QStringLiteral("\ta b\r\n"))
                                          << std::optional<QString>(QStringLiteral("a b"));
        // This is an optional that holds an empty string, unlike the last row, which holds
        // nothing. Both must remove the entry.
        QTest::newRow("empty removes") << std::optional<QString>(QString()) << std::optional<QString>();
        QTest::newRow("blank removes")
            << std::optional<QString>(QStringLiteral(" \n\t")) << std::optional<QString>();
        QTest::newRow("none removes") << std::optional<QString>() << std::optional<QString>();
    }
    void writeTrimsAndRemoves()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(std::optional<QString>, stored);
        // A neighbouring entry and an old value are stored first, so a removal has something to
        // remove and damage to the other entry would show.
        QVERIFY(Keychain::write(Account::Stripe, QStringLiteral("sk_keep")));
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("old")));
        // The file is (re)written, and reports success, whether the entry is set or removed.
        QVERIFY(Keychain::write(Account::AccountToken, value));
        QCOMPARE(Keychain::read(Account::AccountToken), stored);
        // Checked in the file itself: a removed entry loses its key and is not kept with an empty
        // or null value.
        QCOMPARE(fileObject().contains(QStringLiteral("account")), stored.has_value());
        QCOMPARE(Keychain::read(Account::Stripe), std::optional<QString>(QStringLiteral("sk_keep")));
    }

    // Even removing an entry from a store that does not exist creates the file, holding an empty
    // object. Existence is checked separately because fileObject() would return the same empty
    // object for a missing file.
    void firstWriteCreatesAPrivateFileInAPrivateFolder()
    {
        QVERIFY(!QFileInfo::exists(folder()));
        QVERIFY(Keychain::write(Account::AccountToken, std::nullopt));
        QVERIFY(QFileInfo::exists(Keychain::filePath()));
        QCOMPARE(filecheck::modeOf(Keychain::filePath()), 0600);
        QCOMPARE(filecheck::modeOf(folder()), 0700);
        QCOMPARE(fileObject(), QJsonObject());
    }

    void widerFileAndFolderAreNarrowed()
    {
        writeRaw(R"({"account":"a"})");
        // The wider modes are set explicitly, so the starting point does not depend on the umask.
        // A single ordinary write must then narrow both the file and its folder.
        QVERIFY(::chmod(QFile::encodeName(Keychain::filePath()).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("b")));
        QCOMPARE(filecheck::modeOf(Keychain::filePath()), 0600);
        QCOMPARE(filecheck::modeOf(folder()), 0700);
    }

    void unknownEntriesAreKeptAndIgnored()
    {
        writeRaw(R"({"gemini":"g-1","stripe":"sk"})");
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("acct")));
        const QJsonObject object = fileObject();
        QCOMPARE(object.value(QStringLiteral("gemini")).toString(), QStringLiteral("g-1"));
        QCOMPARE(object.value(QStringLiteral("account")).toString(), QStringLiteral("acct"));
        // The whole map is compared, so a variable made from the unknown gemini entry would fail
        // the test even though the entry stays in the file.
        const QMap<QString, QString> expected{{QStringLiteral("TAVO_ACCOUNT_TOKEN"), QStringLiteral("acct")},
                                              {QStringLiteral("STRIPE_API_KEY"), QStringLiteral("sk")}};
        QCOMPARE(Keychain::environment(), expected);
    }

    void environmentNamesEveryEntry()
    {
        writeRaw(R"({"account":"a","stripe":"s","youtube_client_id":"i","youtube_client_secret":"x"})");
        const QMap<QString, QString> expected{
            {QStringLiteral("TAVO_ACCOUNT_TOKEN"), QStringLiteral("a")},
            {QStringLiteral("STRIPE_API_KEY"), QStringLiteral("s")},
            {QStringLiteral("TAVO_YOUTUBE_CLIENT_ID"), QStringLiteral("i")},
            {QStringLiteral("TAVO_YOUTUBE_CLIENT_SECRET"), QStringLiteral("x")}};
        QCOMPARE(Keychain::environment(), expected);

        // The file is replaced behind the class's back, so environment() has to read it again.
        // Entries that are absent give no variable at all, not an empty one.
        writeRaw(R"({"account":"only"})");
        const QMap<QString, QString> one{{QStringLiteral("TAVO_ACCOUNT_TOKEN"), QStringLiteral("only")}};
        QCOMPARE(Keychain::environment(), one);
    }

    void unreadableFilesReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("account=abc");
        QTest::newRow("array") << QByteArray(R"(["account"])");
        // One value that is not a string spoils the whole file: account is a valid string here,
        // yet it must not be returned either.
        QTest::newRow("number value") << QByteArray(R"({"account":"a","stripe":4})");
        QTest::newRow("null value") << QByteArray(R"({"account":null})");
        QTest::newRow("empty file") << QByteArray();
    }
    void unreadableFilesReadAsEmpty()
    {
        QFETCH(QByteArray, content);
        writeRaw(content);
        QCOMPARE(Keychain::read(Account::AccountToken), std::nullopt);
        QVERIFY(Keychain::environment().isEmpty());
        // A write starts from the empty store: only the new entry remains.
        QVERIFY(Keychain::write(Account::Stripe, QStringLiteral("sk")));
        // Nothing is salvaged from the old content. In the "number value" row account was "a", and
        // after the write only stripe is left.
        QCOMPARE(fileObject(), QJsonObject({{QStringLiteral("stripe"), QStringLiteral("sk")}}));
    }

    void missingFileReadsAsEmpty()
    {
        QCOMPARE(Keychain::read(Account::AccountToken), std::nullopt);
        QVERIFY(Keychain::environment().isEmpty());
    }

    // Both hard links name the same file at first. Replacing the store gives its path a new file,
    // so the link still shows "first" while read() returns "second"; writing in place would show
    // "second" through both.
    void aWriteReplacesTheFileWhole()
    {
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("first")));
        // A second name for the old file: an in-place rewrite would change what it shows.
        const QString link = m_home.filePath(QStringLiteral("old-keys.json"));
        // ::link fails if the name is taken, and init() does not clear files at this level.
        QFile::remove(link);
        QVERIFY(::link(QFile::encodeName(Keychain::filePath()).constData(),
                       QFile::encodeName(link).constData()) == 0);
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("second")));
        QFile old(link);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(old.readAll()).object().value(QStringLiteral("account")).toString(),
                 QStringLiteral("first"));
        QCOMPARE(Keychain::read(Account::AccountToken), std::optional<QString>(QStringLiteral("second")));
    }

    void aFullDiskKeepsTheStoredCredentials()
    {
        QVERIFY(Keychain::write(Account::AccountToken, QStringLiteral("kept")));
        // A file size limit makes every larger write fail the way a full disk does.
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit returns an error that the code under test can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. Eight
        // bytes are far too few for the 200-character token.
        tight.rlim_cur = 8;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
        // The result is kept and checked after the restore. A failing QVERIFY here would return at
        // once and leave the limit and the ignored signal in force for the whole process.
        const bool written = Keychain::write(Account::AccountToken, QString(200, u'z'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QCOMPARE(Keychain::read(Account::AccountToken), std::optional<QString>(QStringLiteral("kept")));
        // Nothing half-written is left beside the file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("keys.json")});
    }

    // Both accounts share one file, and each write has to carry the other entry along. If two
    // writes overlapped between reading and replacing, one could put back an older value of the
    // other's entry. Each thread owns one account and counts from 0 to 24, so the final values
    // must be acct-24 and sk-24. The threads belong to one process, so nothing is shown about
    // separate processes.
    void concurrentWritesKeepEachOthersEntries()
    {
        const auto writer = [](Account account, const QString &prefix) {
            for (int i = 0; i < 25; ++i)
                Keychain::write(account, prefix + QString::number(i));
        };
        std::thread a(writer, Account::AccountToken, QStringLiteral("acct-"));
        std::thread b(writer, Account::Stripe, QStringLiteral("sk-"));
        // Both threads must finish before the comparisons, which would otherwise see a value from
        // the middle of the run.
        a.join();
        b.join();
        QCOMPARE(Keychain::read(Account::AccountToken), std::optional<QString>(QStringLiteral("acct-24")));
        QCOMPARE(Keychain::read(Account::Stripe), std::optional<QString>(QStringLiteral("sk-24")));
    }
};

TAVO_TEST_GUILESS_MAIN(KeychainTest)
#include "test_keychain.moc"
