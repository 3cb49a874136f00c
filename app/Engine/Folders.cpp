/*
 * Locates the product's folder under the user's data, cache and videos locations, and carries over
 * what an earlier install left there. The first call of inside() runs moveEarlierFolders() on the
 * real paths; parent() and currentMigration() do not go through inside(), so they can run during
 * that move. When one parent has work, all three are tried and then the preferences are copied. A
 * failed rename is logged and does not stop the rest.
 */
#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <syslog.h>

namespace tavo {

namespace {

QString join(const QString &parent, const QString &child)
{
    return QDir(parent).filePath(child);
}

// An earlier app on this platform is a plain process without a quit request we could send it, so the move
// starts at once; a folder it still holds open moves all the same (a rename does not care).
void moveOne(const QString &parent, bool isSupport, const Folders::Migration &migration)
{
    // An existing product folder is never merged with or replaced by an earlier one.
    if (parent.isEmpty() || QFileInfo(join(parent, Folders::name)).isDir())
        return;
    // With Varnook and Tessaly both present and no tavo, Varnook becomes tavo and Tessaly stays
    // where it is.
    for (const QString &earlier : Folders::earlierNames()) {
        const QString from = join(parent, earlier);
        if (!QFileInfo(from).isDir())
            continue;
        const QString to = join(parent, Folders::name);
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            // The moved environment points into the old folder; the next set-up rebuilds it.
            if (isSupport)
                QDir(join(to, QStringLiteral("engine-env"))).removeRecursively();
        } else if (migration.log) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            migration.log(QStringLiteral("tavo: could not move %1: %2").arg(from, reason));
        }
        return; // the other earlier folder is not tried
    }
}

// Uses the same tests as moveOne() without changing anything; the two must stay in step, or moves
// would be skipped or started for nothing.
bool needsMove(const QString &parent)
{
    if (parent.isEmpty() || QFileInfo(join(parent, Folders::name)).isDir())
        return false;
    for (const QString &earlier : Folders::earlierNames()) {
        if (QFileInfo(join(parent, earlier)).isDir())
            return true;
    }
    return false;
}

// Returns a value only so that it can initialise the static in inside(). Nothing called from here
// may call inside(): entering that initialisation again from the same thread is undefined
// behaviour.
bool migrated()
{
    Folders::moveEarlierFolders(Folders::currentMigration());
    return true;
}

} // namespace

const QStringList &Folders::earlierNames()
{
    static const QStringList names{QStringLiteral("Varnook"), QStringLiteral("Tessaly")};
    return names;
}

QString Folders::parent(Root root)
{
    switch (root) {
    case Root::Support:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case Root::Caches:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    case Root::Movies:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    return {};
}

QString Folders::inside(Root root)
{
    // Function-local static: thread-safe once-only initialisation; other callers wait for the move.
    [[maybe_unused]] static const bool moved = migrated();
    return join(parent(root), name);
}

Folders::Migration Folders::currentMigration()
{
    Migration migration;
    migration.supportParent = parent(Root::Support);
    migration.cachesParent = parent(Root::Caches);
    migration.moviesParent = parent(Root::Movies);
    migration.earlierPreferences = QSettings(QStringLiteral("varnook"), QStringLiteral("varnook")).fileName();
    migration.ownPreferences = QSettings(QStringLiteral("tavo"), QStringLiteral("tavo")).fileName();
    // The text goes in as an argument, not as the format, because a path may contain a percent
    // sign.
    migration.log = [](const QString &line) { syslog(LOG_WARNING, "%s", line.toLocal8Bit().constData()); };
    return migration;
}

void Folders::moveEarlierFolders(const Migration &migration)
{
    const QString parents[] = {migration.supportParent, migration.cachesParent, migration.moviesParent};
    bool work = false;
    for (const QString &p : parents)
        work = work || needsMove(p);
    if (!work)
        return;
    moveOne(migration.supportParent, true, migration);
    moveOne(migration.cachesParent, false, migration);
    moveOne(migration.moviesParent, false, migration);
    movePreferences(migration.earlierPreferences, migration.ownPreferences);
}

void Folders::movePreferences(const QString &earlierFile, const QString &ownFile)
{
    const auto flag = QStringLiteral("movedEarlierPreferences");
    QSettings own(ownFile, QSettings::IniFormat);
    if (own.value(flag, false).toBool())
        return;
    if (earlierFile.isEmpty() || !QFileInfo::exists(earlierFile))
        return;
    QSettings earlier(earlierFile, QSettings::IniFormat);
    const QStringList ownKeys = own.allKeys();
    const QStringList earlierKeys = earlier.allKeys();
    for (const QString &key : earlierKeys) {
        // A value this app already has wins over the earlier one. The prefix test is
        // case-sensitive and looks at the full key, group included.
        if (ownKeys.contains(key) || key.startsWith(QLatin1String("NS")) ||
            key.startsWith(QLatin1String("SU")))
            continue;
        own.setValue(key, earlier.value(key));
    }
    // Set after the copying, so later calls return early and a key removed since then does not
    // come back.
    own.setValue(flag, true);
    own.sync();
}

} // namespace tavo
