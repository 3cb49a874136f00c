// The product folders and the one-time move of an earlier install, on temporary trees.
#include "../support/TestMain.h"
#include "Engine/Folders.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using tavo::Folders;

namespace {

// Missing parents are created too, so one call can plant a nested path such as
// Varnook/engine-env/lib. A failing QVERIFY returns from this helper only: the failure is
// recorded, but the calling test runs on.
void makeFolder(const QString &path)
{
    QVERIFY(QDir().mkpath(path));
}

// The parent folder must exist already, because QFile does not create it. An existing file is
// truncated, and the content reaches the disk when the local QFile is destroyed on return.
void touch(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class FoldersTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Parents in which the earlier folders and the product folder sit side by side. init() sets
    // them again before each test.
    QString m_support, m_caches, m_movies;
    // Collects what the migration passes to its log callback, so a test can check both the text
    // and the number of lines.
    QStringList m_logged;

    // Builds a fresh description on each call, with every path below m_dir so that a move cannot
    // reach the real user's folders. Tests also call it just to get the two preference paths. The
    // config folder is not created here, so a test that writes preferences has to make it first.
    Folders::Migration migration()
    {
        Folders::Migration m;
        m.supportParent = m_support;
        m.cachesParent = m_caches;
        m.moviesParent = m_movies;
        m.earlierPreferences = m_dir.filePath(QStringLiteral("config/varnook.conf"));
        m.ownPreferences = m_dir.filePath(QStringLiteral("config/tavo.conf"));
        m.log = [this](const QString &line) { m_logged << line; };
        return m;
    }
    QString under(const QString &parent, const QString &name) const { return QDir(parent).filePath(name); }

private Q_SLOTS:
    // Qt Test runs this before each test function. One temporary folder serves the whole class, so
    // it is emptied here to keep a moved folder or a preference file from leaking into the next
    // test.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        // The removal above takes the top folder away as well, so it is made again under the same
        // path.
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_support = m_dir.filePath(QStringLiteral("share"));
        m_caches = m_dir.filePath(QStringLiteral("cache"));
        m_movies = m_dir.filePath(QStringLiteral("Videos"));
        for (const QString &p : {m_support, m_caches, m_movies})
            makeFolder(p);
        m_logged.clear();
    }

    void insideFollowsTheUsersFolders()
    {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        makeFolder(home);
        qputenv("HOME", QFile::encodeName(home));
        // Values from the session running the tests would override the defaults below HOME, so
        // they are cleared before the default locations are compared.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(Folders::inside(Folders::Root::Support), home + QStringLiteral("/.local/share/tavo"));
        QCOMPARE(Folders::inside(Folders::Root::Caches), home + QStringLiteral("/.cache/tavo"));
        QCOMPARE(Folders::inside(Folders::Root::Movies), home + QStringLiteral("/Videos/tavo"));
        // Nothing is created by asking.
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.local/share/tavo")));

        const QString data = m_dir.filePath(QStringLiteral("xdg-data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QCOMPARE(Folders::inside(Folders::Root::Support), data + QStringLiteral("/tavo"));
        // Environment changes last for the whole process, so the override is taken back before
        // other tests run.
        qunsetenv("XDG_DATA_HOME");
    }

    void noEarlierInstallChangesNothing()
    {
        touch(under(m_support, QStringLiteral("unrelated")));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        // Earlier preferences are present on purpose: the test shows that they alone do not
        // trigger a copy.
        touch(migration().earlierPreferences, "[General]\nlook=1\n");
        Folders::moveEarlierFolders(migration());
        QVERIFY(!QFileInfo::exists(under(m_support, QStringLiteral("tavo"))));
        // Without folders to move the preferences are not copied either.
        QVERIFY(!QFileInfo::exists(migration().ownPreferences));
        QVERIFY(m_logged.isEmpty());
    }

    void firstEarlierFolderWinsAndLosesItsEnvironment()
    {
        makeFolder(under(m_support, QStringLiteral("Varnook/engine-env/lib")));
        touch(under(m_support, QStringLiteral("Varnook/keys.json")));
        makeFolder(under(m_support, QStringLiteral("Tessaly")));
        Folders::moveEarlierFolders(migration());
        QVERIFY(QFileInfo::exists(under(m_support, QStringLiteral("tavo/keys.json"))));
        QVERIFY(!QFileInfo::exists(under(m_support, QStringLiteral("tavo/engine-env"))));
        QVERIFY(!QFileInfo::exists(under(m_support, QStringLiteral("Varnook"))));
        QVERIFY(QFileInfo(under(m_support, QStringLiteral("Tessaly"))).isDir());
    }

    // Each parent is judged separately. In the support parent a tavo folder exists, so Varnook is
    // neither moved nor stripped of its engine-env. In the movies parent there is none, and
    // Tessaly is moved although Varnook, the name that wins when both exist, is absent.
    void existingProductFolderIsLeftAlone()
    {
        makeFolder(under(m_support, QStringLiteral("tavo")));
        makeFolder(under(m_support, QStringLiteral("Varnook/engine-env")));
        makeFolder(under(m_movies, QStringLiteral("Tessaly")));
        Folders::moveEarlierFolders(migration());
        QVERIFY(QFileInfo::exists(under(m_support, QStringLiteral("Varnook/engine-env"))));
        // The Movies parent had work to do.
        QVERIFY(QFileInfo(under(m_movies, QStringLiteral("tavo"))).isDir());
        QVERIFY(!QFileInfo::exists(under(m_movies, QStringLiteral("Tessaly"))));
    }

    void onlyCachesHoldsAnEarlierFolder()
    {
        makeFolder(under(m_caches, QStringLiteral("Tessaly/engine-env")));
        // A folder with an unrelated name must not be taken for an earlier install.
        makeFolder(under(m_support, QStringLiteral("Other")));
        Folders::moveEarlierFolders(migration());
        // Only the support folder loses its environment.
        QVERIFY(QFileInfo(under(m_caches, QStringLiteral("tavo/engine-env"))).isDir());
        QVERIFY(!QFileInfo::exists(under(m_support, QStringLiteral("tavo"))));
        QVERIFY(!QFileInfo::exists(under(m_movies, QStringLiteral("tavo"))));
    }

    void aFailedMoveIsLoggedAndTheOtherNameNotTried()
    {
        // A file where the product folder should go: the rename fails.
        touch(under(m_support, QStringLiteral("tavo")));
        makeFolder(under(m_support, QStringLiteral("Varnook")));
        makeFolder(under(m_support, QStringLiteral("Tessaly")));
        Folders::moveEarlierFolders(migration());
        // Exactly one line shows that Tessaly was not attempted after Varnook failed; a second
        // failing rename would have logged again.
        QCOMPARE(m_logged.size(), 1);
        const QString expected =
            QStringLiteral("tavo: could not move %1: ").arg(under(m_support, QStringLiteral("Varnook")));
        QVERIFY2(m_logged.first().startsWith(expected), qPrintable(m_logged.first()));
        // Being longer than the prefix means that some reason follows the colon. Its wording is
        // left open.
        QVERIFY(m_logged.first().size() > expected.size());
        QVERIFY(QFileInfo(under(m_support, QStringLiteral("Varnook"))).isDir());
        QVERIFY(QFileInfo(under(m_support, QStringLiteral("Tessaly"))).isDir());
    }

    void preferencesAreCopiedOnce()
    {
        // A folder to move is needed here, since preferences are not copied without one.
        makeFolder(under(m_support, QStringLiteral("Varnook")));
        makeFolder(m_dir.filePath(QStringLiteral("config")));
        {
            // QSettings writes its pending values when destroyed, so this block puts both files on
            // disk before the migration reads them.
            QSettings earlier(migration().earlierPreferences, QSettings::IniFormat);
            earlier.setValue(QStringLiteral("onboardingDone"), true);
            earlier.setValue(QStringLiteral("workspace"), QStringLiteral("ws_old"));
            earlier.setValue(QStringLiteral("clipLayout"), QStringLiteral("grid"));
            earlier.setValue(QStringLiteral("NSWindowFrame"), QStringLiteral("1 2 3 4"));
            earlier.setValue(QStringLiteral("SUEnableAutomaticChecks"), true);
            QSettings own(migration().ownPreferences, QSettings::IniFormat);
            // The same key holds ws_old in the earlier file. The product's own value must win, so
            // workspace is still ws_new after the copy.
            own.setValue(QStringLiteral("workspace"), QStringLiteral("ws_new"));
        }
        Folders::moveEarlierFolders(migration());
        {
            QSettings own(migration().ownPreferences, QSettings::IniFormat);
            QCOMPARE(own.value(QStringLiteral("onboardingDone")).toBool(), true);
            QCOMPARE(own.value(QStringLiteral("clipLayout")).toString(), QStringLiteral("grid"));
            QCOMPARE(own.value(QStringLiteral("workspace")).toString(), QStringLiteral("ws_new"));
            // These two keys were set in the earlier file but must not come across, so the copy is
            // selective.
            QVERIFY(!own.contains(QStringLiteral("NSWindowFrame")));
            QVERIFY(!own.contains(QStringLiteral("SUEnableAutomaticChecks")));
            QCOMPARE(own.value(QStringLiteral("movedEarlierPreferences")).toBool(), true);
        }
        // Once the flag is set nothing more is copied.
        {
            QSettings earlier(migration().earlierPreferences, QSettings::IniFormat);
            earlier.setValue(QStringLiteral("later"), 1);
        }
        // Called directly because the folder has been moved by now: another moveEarlierFolders()
        // would find nothing to move and skip the preferences anyway. This way the flag alone
        // decides.
        Folders::movePreferences(migration().earlierPreferences, migration().ownPreferences);
        QSettings own(migration().ownPreferences, QSettings::IniFormat);
        QVERIFY(!own.contains(QStringLiteral("later")));
    }

    // The folder move goes ahead without an earlier preference file. The flag must stay unset
    // then, because once set it blocks copying for good.
    void missingEarlierPreferencesLeaveTheFlagUnset()
    {
        makeFolder(under(m_support, QStringLiteral("Varnook")));
        Folders::moveEarlierFolders(migration());
        QVERIFY(QFileInfo(under(m_support, QStringLiteral("tavo"))).isDir());
        QSettings own(migration().ownPreferences, QSettings::IniFormat);
        QVERIFY(!own.contains(QStringLiteral("movedEarlierPreferences")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it.
TAVO_TEST_GUILESS_MAIN(FoldersTest)
#include "test_folders.moc"
