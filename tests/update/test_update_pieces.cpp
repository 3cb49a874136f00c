// The update engine's pieces: version order, the feed and what it offers, addresses, signatures, safe
// unpacking and the install layout.
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "InstallLayout.h"
#include "PackageUnpacker.h"
#include "Signature.h"
#include "UpdateFeed.h"
#include "Version.h"

#include "UpdateFixtures.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavo::update;
using namespace updatetest;

namespace {
// The tests may run as root (CI does); the layout's own rules are what is tested here.
constexpr bool AllowRoot = true;
} // namespace

// Checks the parts an update goes through one at a time: comparing versions, choosing a feed
// entry, checking addresses and signatures, unpacking a package and switching the install to it.
// Packages, keys and installs come from the fixtures, so a test can spoil one detail and expect a
// refusal. unpack, activate and refusal answer with a problem text that is empty on success, while
// the parsing and locating calls give back a value that tests false. The tests with a _data twin
// run once for each of its rows.
class UpdatePiecesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Parts are compared as numbers: 10 is above 9, though as text "1.10" would sort before
        // "1.9".
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1;
        QTest::newRow("missing counts as 0") << "1.4"
                                             << "1.4.0" << 0;
        QTest::newRow("patch") << "1.4.1"
                               << "1.4" << 1;
        QTest::newRow("major") << "2"
                               << "1.99.99" << 1;
        QTest::newRow("older") << "0.9.9"
                               << "1.0" << -1;
        QTest::newRow("leading zeros") << "1.010"
                                       << "1.10" << 0;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto x = Version::parse(a);
        const auto y = Version::parse(b);
        // Both must have parsed before they are dereferenced below.
        QVERIFY(x && y);
        QCOMPARE(Version::compare(*x, *y), order);
        // Swapping the sides must turn the sign, so a table row covers both directions: 1.4.1
        // against 1.4 gives 1, the reverse -1.
        QCOMPARE(Version::compare(*y, *x), -order);
    }

    void versionsThatAreNot()
    {
        // A version also becomes a folder's name in the install, so slashes and dots that lead
        // elsewhere must fail to parse, as must a line break at the end, which a loose pattern
        // match lets through. One part of ten digits is refused too.
        for (const char *text : {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2 ", "1/2", "../1",
                                 "1234567890", "1.1.0\n", "1\n"})
            QVERIFY2(!Version::parse(QString::fromLatin1(text)), text);
    }

    void feedOffersNewestForThisArchitecture()
    {
        const QByteArray sha(64, 'a');
        const QList<Published> list = {
            {"1.9", "a.tar.gz", "x", "x86_64", "nine", {}, sha},
            {"1.10", "b.tar.gz", "x", "x86_64", "ten", {}, sha},
            {"1.11", "c.tar.gz", "x", "arm64", "", {}, sha},
            {"1.12", "https://elsewhere.example/d.tar.gz", "x", "x86_64", "", {}, sha},
            {"2.0", "", "x", "x86_64", "", {}, sha},          // no address: passed over
            {"3.0", "e.tar.gz", "x", "x86_64", "", 0, sha},   // no length: passed over
            {"4.0", "f.tar.gz", "x", "x86_64", "", {}, "zz"}, // no digest: passed over
            {"beta", "g.tar.gz", "x", "x86_64", "", {}, sha}, // no version: passed over
            // A line break after a whole version or digest: passed over, never a folder's name.
            {"5.0\n", "h.tar.gz", "x", "x86_64", "", {}, sha},
            {"6.0", "i.tar.gz", "x", "x86_64", "", {}, sha + "\n"},
        };
        const QUrl feed(QStringLiteral("https://updates.example/tavo/feed.json"));
        const auto entries = UpdateFeed::parse(feedJson(list), feed);
        QVERIFY(entries);
        // Of the ten entries 1.9, 1.10, 1.11 and 1.12 remain. A bad entry is dropped by itself and
        // doesn't spoil the feed.
        QCOMPARE(entries->size(), 4);
        // A relative address is resolved against the feed's own: a.tar.gz beside /tavo/feed.json
        // becomes /tavo/a.tar.gz. A full address, as in the fourth entry, is kept even on another
        // host.
        QCOMPARE(entries->at(0).url, QUrl(QStringLiteral("https://updates.example/tavo/a.tar.gz")));
        QCOMPARE(entries->at(3).url, QUrl(QStringLiteral("https://elsewhere.example/d.tar.gz")));

        const auto offer = [&](const QString &current, const QString &arch, const QString &skipped = {}) {
            const auto e = UpdateFeed::offered(*entries, current, arch, skipped);
            return e ? e->version : QStringLiteral("nothing");
        };
        // 1.10 is newer than 1.9 too, but the highest match wins; 1.11 is out because it is for
        // arm64.
        QCOMPARE(offer("1.9", "x86_64"), QStringLiteral("1.12"));
        QCOMPARE(offer("1.12", "x86_64"), QStringLiteral("nothing"));
        // 1.12.0 equals 1.12, so the same release isn't offered again; from 1.13 there is no way
        // back to 1.12 either.
        QCOMPARE(offer("1.12.0", "x86_64"), QStringLiteral("nothing"));
        QCOMPARE(offer("1.13", "x86_64"), QStringLiteral("nothing"));
        QCOMPARE(offer("1.0", "arm64"), QStringLiteral("1.11"));
        QCOMPARE(offer("1.0", "riscv64"), QStringLiteral("nothing"));
        // A background check passes over the skipped version.
        QCOMPARE(offer("1.9", "x86_64", "1.12"), QStringLiteral("1.10"));
        // A build whose version can't be read is offered nothing.
        QCOMPARE(offer("0.1.0-abc", "x86_64"), QStringLiteral("nothing"));

        // Here the whole document is refused, not just an entry: text that isn't JSON, an array at
        // the top, and entries that isn't a list.
        QVERIFY(!UpdateFeed::parse("not json", feed));
        QVERIFY(!UpdateFeed::parse("[]", feed));
        QVERIFY(!UpdateFeed::parse("{\"entries\": 3}", feed));
    }

    // Plain http is allowed only to this machine, by number or by name; another host needs https,
    // and an address without a scheme is refused.
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example/feed.json" << true;
        QTest::newRow("http to loopback") << "http://127.0.0.1:8080/feed.json" << true;
        QTest::newRow("http to localhost") << "http://localhost/feed.json" << true;
        QTest::newRow("http elsewhere") << "http://updates.example/feed.json" << false;
        QTest::newRow("file") << "file:///tmp/feed.json" << false;
        QTest::newRow("ftp") << "ftp://updates.example/feed.json" << false;
        QTest::newRow("relative") << "feed.json" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateFeed::refusal(QUrl(address, QUrl::StrictMode)).isEmpty(), allowed);
    }

    void signatures()
    {
        const KeyPair key;
        const KeyPair other;
        const QByteArray feed = "{\"entries\":[]}";
        const QByteArray sig = key.sign(feed);
        QVERIFY(Signature::isPublicKey(key.publicKey()));
        // 32 bytes make 44 characters of base64. So do the 33 bytes tried below, which is why the
        // decoded length has to be checked, not the text's.
        QCOMPARE(key.publicKey().size(), 44);
        QVERIFY(Signature::verify(key.publicKey(), feed, sig));
        // A line break after the signature is tolerated, unlike one after a version or digest in
        // the feed.
        QVERIFY(Signature::verify(key.publicKey(), feed, sig + "\n"));
        QVERIFY(!Signature::verify(other.publicKey(), feed, sig));
        QByteArray flipped = feed;
        flipped[3] = char(flipped[3] ^ 1);
        QVERIFY(!Signature::verify(key.publicKey(), flipped, sig));
        QVERIFY(!Signature::verify(key.publicKey(), feed, other.sign(feed)));
        QVERIFY(!Signature::verify(key.publicKey(), feed, "not base64!"));
        QVERIFY(!Signature::verify(key.publicKey(), feed, QByteArray()));
        // Not Ed25519 public keys: wrong length, not base64, empty.
        QVERIFY(!Signature::isPublicKey(QString::fromLatin1(QByteArray(33, 'k').toBase64())));
        QVERIFY(!Signature::isPublicKey(QStringLiteral("not a key at all, but forty characters long")));
        QVERIFY(!Signature::isPublicKey(QString()));
    }

    void unpacksAWholeTree()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath("p.tar.gz");
        QList<Entry> entries = tavoTree("1.1.0");
        // A link's target is read from the link's own folder, so VERSION here means
        // share/tavo/VERSION. This link and the next stay inside the tree and are accepted.
        entries.append(linkTo("share/tavo/latest", "VERSION"));
        entries.append(linkTo("lib-link", "share/tavo"));
        // The leading ./ is dropped from the path, and mode 0775 gives the check at the end a
        // group write bit to lose.
        entries.append(file("./share/tavo/tool", "#!/bin/sh\n", 0775));
        QVERIFY(writePackage(package, entries));
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        QCOMPARE(PackageUnpacker::unpack(package, out), QString());
        QVERIFY(QFileInfo(out + "/bin/tavo").isExecutable());
        QCOMPARE(QFileInfo(out + "/share/tavo/latest").symLinkTarget(),
                 QFileInfo(out + "/share/tavo/VERSION").absoluteFilePath());
        QFile version(out + "/share/tavo/VERSION");
        QVERIFY(version.open(QIODevice::ReadOnly));
        QCOMPARE(version.readAll(), QByteArray("1.1.0"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out + "/share/tavo/tool").constData(), &st), 0);
        // 0775 becomes 0755. The mask 07777 keeps the set-id and sticky bits in view, so one of
        // them left on would fail as well.
        QCOMPARE(int(st.st_mode & 07777), 0755); // never writable by others
    }

    // Each row is added to a sound tree, so the extra entries alone can be the reason for the
    // refusal.
    void refusesHostilePackages_data()
    {
        QTest::addColumn<QList<Entry>>("extra");
        QTest::newRow("absolute name") << QList<Entry>{file("/tmp/tavo-escape", "x")};
        QTest::newRow("dot dot") << QList<Entry>{file("share/../../escape", "x")};
        QTest::newRow("link out") << QList<Entry>{linkTo("share/out", "../../..")};
        QTest::newRow("absolute link") << QList<Entry>{linkTo("share/etc", "/etc")};
        // Read as text, d/up/.. is just d. But d/up leads to the root of the tree, and one step up
        // from there is outside, so links must be followed when a target is judged.
        QTest::newRow("link through a link")
            << QList<Entry>{folder("d"), linkTo("d/up", ".."), linkTo("d/out", "up/..")};
        QTest::newRow("write through a link") << QList<Entry>{linkTo("d", "."), file("d/../../x", "x")};
        // Written through the link, the second entry would replace the contents of VERSION.
        QTest::newRow("file over a link")
            << QList<Entry>{linkTo("share/tavo/v", "VERSION"), file("share/tavo/v", "y")};
        QTest::newRow("dangling link") << QList<Entry>{linkTo("share/nothing", "missing")};
        QTest::newRow("hard link") << QList<Entry>{
            Entry{Entry::HardLink, "share/hard", {}, 0644, "bin/tavo"}};
        QTest::newRow("fifo") << QList<Entry>{Entry{Entry::Fifo, "share/fifo", {}, 0644, {}}};
        QTest::newRow("device") << QList<Entry>{Entry{Entry::Device, "share/null", {}, 0644, {}}};
        QTest::newRow("set-uid") << QList<Entry>{file("share/suid", "x", 04755)};
        QTest::newRow("set-gid") << QList<Entry>{file("share/sgid", "x", 02755)};
        QTest::newRow("line break in a name") << QList<Entry>{file("share/a\nb", "x")};
        QTest::newRow("escape code in a name") << QList<Entry>{file("share/\x1b[31mred", "x")};
        // The bytes c2 9b are U+009B in UTF-8, a one-character form of ESC [. The literal is split
        // since the compiler would read the digits 31 as part of the hex escape.
        QTest::newRow("C1 control in a name")
            << QList<Entry>{file(QByteArray("share/\xc2\x9b") + "31m", "x")};
        QTest::newRow("line break in a folder's name")
            << QList<Entry>{folder("share/a\r"), file("share/a\r/x", "x")};
        QTest::newRow("program twice") << QList<Entry>{file("bin/tavo", "#!/bin/sh\nexit 1\n", 0755)};
        QTest::newRow("folder over a file") << QList<Entry>{folder("share/tavo/VERSION")};
        QTest::newRow("file over a folder") << QList<Entry>{file("share/tavo", "x")};
        // Deeper than the system can name whole: the tree could be neither checked nor removed.
        QTest::newRow("deep path") << QList<Entry>{file(QByteArray("d/").repeated(2100) + "f", "x")};
    }
    void refusesHostilePackages()
    {
        QFETCH(QList<Entry>, extra);
        QTemporaryDir dir;
        const QString package = dir.filePath("p.tar.gz");
        QVERIFY(writePackage(package, tavoTree("1.1.0") + extra));
        // out lies inside a folder of its own, so a file that climbs one level lands where the
        // listing below finds it. What is left inside out isn't checked.
        const QString out = dir.filePath("stage/out");
        QVERIFY(QDir().mkpath(out));
        const QString problem = PackageUnpacker::unpack(package, out);
        QVERIFY2(!problem.isEmpty(), "unpacked");
        // Nothing was written beside the staging folder.
        QCOMPARE(QDir(dir.filePath("stage")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"out"});
        QVERIFY(!QFileInfo::exists("/tmp/tavo-escape"));
    }

    // Declared sizes count, before a byte is written: a sparse entry at its full size, and an entry that
    // claims more than the cap is refused, not written until the cap is reached.
    void refusesBombsBeforeWriting_data()
    {
        // The shift is done in 64 bits: 10 GiB doesn't fit a 32-bit int.
        constexpr qint64 GiB = qint64(1) << 30;
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QStringList>("written"); // what share/ holds afterwards
        QTest::newRow("sparse entry of 1 TiB")
            << packageBytes(tavoTree("1.1.0") << sparse("share/hole", 1024 * GiB, "data"))
            << QStringList{"tavo"};
        // 5 GiB passes by itself, and a is written. With b the sum is 10 GiB and the refusal comes
        // before b is created, so the sizes must be added up over the package.
        QTest::newRow("sparse entries adding up past the cap")
            << packageBytes(tavoTree("1.1.0")
                            << sparse("share/a", 5 * GiB, "a") << sparse("share/b", 5 * GiB, "b"))
            << QStringList{"a", "tavo"};
        // Only 64 KiB follow a header that claims 10 GiB. An unpacker that wrote first and counted
        // later would leave share/bomb behind.
        QTest::newRow("entry declaring 10 GiB")
            << headOfPackage(tavoTree("1.1.0"), "share/bomb", 10 * GiB, QByteArray(64 * 1024, '\0'))
            << QStringList{"tavo"};
    }
    void refusesBombsBeforeWriting()
    {
        QFETCH(QByteArray, package);
        QFETCH(QStringList, written);
        QVERIFY(!package.isEmpty());
        QTemporaryDir dir;
        QFile archive(dir.filePath("p.tar"));
        QVERIFY(archive.open(QIODevice::WriteOnly) && archive.write(package) == package.size());
        archive.close();
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // The exact text matters: the package that breaks off could also be refused for being
        // incomplete, which would prove nothing about its declared size.
        QCOMPARE(PackageUnpacker::unpack(archive.fileName(), out),
                 QStringLiteral("the package unpacks to more than tavo believes"));
        QCOMPARE(QDir(out + "/share").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 written);
    }

    void refusesWhatIsNoPackage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("#!/bin/sh\necho tavo\n");
        QTest::newRow("compressed text") << gzipped(QByteArray(4096, 'x'));
        // Two 512-byte blocks of zeros end a tar archive, so this one can be read but holds no
        // entry.
        QTest::newRow("end of an archive only") << QByteArray(1024, '\0');
        QTest::newRow("a package cut short") << packageBytes(tavoTree("1.1.0")).left(100);
    }
    void refusesWhatIsNoPackage()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile archive(dir.filePath("p.tar.gz"));
        QVERIFY(archive.open(QIODevice::WriteOnly) && archive.write(bytes) == bytes.size());
        archive.close();
        QTemporaryDir out;
        QVERIFY(!PackageUnpacker::unpack(archive.fileName(), out.path()).isEmpty());
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void needsAnExecutableProgram()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath("p.tar.gz");
        // bin/tavo is in turn absent, not executable, a folder, and a link to the bin folder. The
        // last two need more than a look at the mode, as folders carry execute bits too.
        for (const QList<Entry> &entries :
             {QList<Entry>{file("share/tavo/VERSION", "1")},
              QList<Entry>{file("bin/tavo", "#!/bin/sh\n", 0644)}, QList<Entry>{folder("bin/tavo")},
              QList<Entry>{file("bin/other", "x", 0755), linkTo("bin/tavo", ".")}}) {
            QVERIFY(writePackage(package, entries));
            QTemporaryDir out;
            QCOMPARE(PackageUnpacker::unpack(package, out.path()),
                     QStringLiteral("the package has no executable bin/tavo"));
        }
        QVERIFY(QFile(package).resize(10));
        QTemporaryDir out;
        QVERIFY(!PackageUnpacker::unpack(package, out.path()).isEmpty());
    }

    void locatesTheInstall()
    {
        const Install install("1.0.0");
        const QString programs = install.versions() + "/1.0.0/bin";
        // Root never updates an install; the tests themselves may run as root.
        QCOMPARE(bool(InstallLayout::locate(programs, "1.0.0").layout), ::geteuid() != 0);
        const auto found = InstallLayout::locate(programs, "1.0.0", {}, AllowRoot);
        QVERIFY2(found.layout, qPrintable(found.problem));
        QCOMPARE(found.layout->versionsFolder(), install.versions());
        QVERIFY(InstallLayout::locate({}, "1.0.0", install.root(), AllowRoot).layout);

        // A build tree, another version, or a current link elsewhere can't be updated.
        QVERIFY(!InstallLayout::locate(testsupport::testPath(testsupport::buildDir, "/bin"), "1.0.0", {},
                                       AllowRoot)
                     .layout);
        // The folder is named 1.0.0, so a program that says it is 1.0.1 doesn't belong to it.
        QVERIFY(!InstallLayout::locate(programs, "1.0.1", {}, AllowRoot).layout);
        QVERIFY(!InstallLayout::locate(programs, "0.1.0-abc", {}, AllowRoot).layout);
        QVERIFY(QFile::remove(install.versions() + "/current"));
        QVERIFY(QFile::link("/tmp", install.versions() + "/current"));
        QVERIFY(!InstallLayout::locate(programs, "1.0.0", {}, AllowRoot).layout);
    }

    void refusesAnInstallThatIsNotWritable()
    {
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        const Install install("1.0.0");
        QFile::setPermissions(install.versions(), QFile::ReadOwner | QFile::ExeOwner);
        const auto found = InstallLayout::locate({}, "1.0.0", install.root());
        // Write permission comes back before the first check: a failing QVERIFY returns at once,
        // and nothing can be deleted from a folder that isn't writable.
        QFile::setPermissions(install.versions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!found.layout);
        QCOMPARE(
            InstallLayout::cannotUpdateText(),
            QStringLiteral(
                "tavo can't update itself where it is installed. Rebuild it from the repository instead."));
    }

    void activatesAndRemovesVersions()
    {
        const Install install("1.0.0");
        const auto layout = *InstallLayout::locate({}, "1.0.0", install.root(), AllowRoot).layout;
        const QString staging = layout.makeStaging("1.1.0");
        QVERIFY(!staging.isEmpty());
        QVERIFY(QDir().mkpath(staging + "/bin"));
        QCOMPARE(layout.activate(staging, "1.1.0"), QString());
        QCOMPARE(install.current(), QStringLiteral("1.1.0"));
        // The staging folder is gone from the listing: activate turned it into 1.1.0 and moved
        // current over to it. The old version stays until it is removed.
        QCOMPARE(install.entries(), (QStringList{"1.0.0", "1.1.0", "current"}));
        // bin/tavo leads through current into 1.1.0, whose bin is empty; canonicalFilePath gives
        // an empty text for a path that ends nowhere.
        QVERIFY(QFileInfo(install.root() + "/bin/tavo")
                    .canonicalFilePath()
                    .isEmpty());                 // 1.1.0 has no program yet
        QVERIFY(!layout.removeVersion("1.1.0")); // the current one stays
        // This isn't a version, and as a path it would leave the versions folder.
        QVERIFY(!layout.removeVersion("../1.1.0"));
        QVERIFY(layout.removeVersion("1.0.0"));
        QCOMPARE(install.entries(), (QStringList{"1.1.0", "current"}));

        // Never activated, this folder stands for an update that broke off. The clean-up takes it
        // and leaves the version and the link alone.
        const QString left = layout.makeStaging("1.2.0");
        QVERIFY(QFileInfo(left).isDir());
        layout.removeLeftoverStaging();
        QCOMPARE(install.entries(), (QStringList{"1.1.0", "current"}));
    }
};

TAVO_TEST_GUILESS_MAIN(UpdatePiecesTest)
#include "test_update_pieces.moc"
