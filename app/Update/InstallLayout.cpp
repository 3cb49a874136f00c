/*
 * Works out whether the running program sits in a versioned install it may change, and swaps
 * versions there. locate() hands out a layout once its checks pass; the other methods build their
 * paths from its versions folder and keep no other state. An update calls makeStaging(), has the
 * new tree put there, then calls activate(); removeVersion() clears old trees. Failures come back
 * as texts, empty values or false.
 */
#include "InstallLayout.h"

#include "Version.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace tavo::update {

namespace fs = std::filesystem;

namespace {

const QString kStagingPrefix = QStringLiteral(".staging-");

fs::path pathOf(const QString &text)
{
    return fs::path(text.toStdString());
}

} // namespace

bool removeTree(const QString &path)
{
    // A path that isn't there is no error to remove_all(), so it counts as removed.
    std::error_code error;
    fs::remove_all(pathOf(path), error); // links are removed, never followed
    return !error;
}

QString InstallLayout::cannotUpdateText()
{
    return QStringLiteral(
        "tavo can't update itself where it is installed. Rebuild it from the repository instead.");
}

InstallLayout::Located InstallLayout::locate(const QString &programFolder, const QString &version,
                                             const QString &root, bool allowRoot)
{
    Located result;
    if (::geteuid() == 0 && !allowRoot) {
        result.problem = QStringLiteral("running as root");
        return result;
    }
    if (!Version::parse(version)) {
        result.problem = QStringLiteral("the running version is not a release version");
        return result;
    }
    QString versions;
    if (!root.isEmpty()) {
        versions = QDir(root).absoluteFilePath(QStringLiteral("lib/tavo"));
    } else {
        // <prefix>/lib/tavo/<version>/bin
        const QDir bin(programFolder);
        // With version 1.4.0, /opt/lib/tavo/1.4.0/bin gives /opt/lib/tavo: the folder above bin
        // must carry the running version's name and the one above that must be tavo.
        QDir versionDir(bin.absolutePath());
        if (bin.dirName() != QLatin1String("bin") || !versionDir.cdUp() || versionDir.dirName() != version) {
            result.problem = QStringLiteral("the program is not inside lib/tavo/<version>/bin");
            return result;
        }
        QDir parent(versionDir.absolutePath());
        parent.cdUp();
        versions = parent.absolutePath();
        if (parent.dirName() != QLatin1String("tavo")) {
            result.problem = QStringLiteral("the program is not inside lib/tavo/<version>/bin");
            return result;
        }
    }
    const QFileInfo current(QDir(versions).filePath(QStringLiteral("current")));
    const QString expected = QFileInfo(QDir(versions).filePath(version)).canonicalFilePath();
    // canonicalFilePath() is empty for a path that doesn't exist, so a missing version folder is
    // refused before two empty paths could compare equal.
    if (!current.isSymLink() || expected.isEmpty() || current.canonicalFilePath() != expected) {
        result.problem = QStringLiteral("lib/tavo/current does not point at the running version");
        return result;
    }
    if (::access(QFile::encodeName(versions).constData(), W_OK | X_OK) != 0) {
        result.problem = QStringLiteral("lib/tavo is not writable");
        return result;
    }
    InstallLayout layout;
    layout.m_versions = versions;
    result.layout = layout;
    return result;
}

QString InstallLayout::versionFolder(const QString &version) const
{
    return QDir(m_versions).filePath(version);
}

QString InstallLayout::currentLink() const
{
    return QDir(m_versions).filePath(QStringLiteral("current"));
}

QString InstallLayout::makeStaging(const QString &version) const
{
    const QString name = kStagingPrefix + version + QLatin1Char('-') +
                         QString::number(QRandomGenerator::system()->generate64(), 36);
    const QString path = QDir(m_versions).filePath(name);
    std::error_code error;
    // create_directory() returns false without an error when the folder is already there, so an
    // existing one is never handed out as new.
    if (!fs::create_directory(pathOf(path), error) || error)
        return {};
    // The umask cuts the mode a folder is created with, but not one set afterwards.
    fs::permissions(pathOf(path), fs::perms(0755), error);
    return path;
}

void InstallLayout::removeLeftoverStaging() const
{
    // The names start with a dot, so QDir::Hidden is needed to see them. Folders of every version
    // match, even one still being filled, so this must not run between makeStaging() and
    // activate().
    const QStringList names =
        QDir(m_versions)
            .entryList({kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names)
        removeTree(QDir(m_versions).filePath(name));
}

QString InstallLayout::activate(const QString &staging, const QString &version) const
{
    if (!Version::parse(version))
        return QStringLiteral("The update's version can't name a folder.");
    const QString target = versionFolder(version);
    const QFileInfo currentTarget(currentLink());
    // Without exists(), a missing target and a dangling `current` would both give an empty path
    // and pass for the same version.
    if (QFileInfo(target).canonicalFilePath() == currentTarget.canonicalFilePath() && currentTarget.exists())
        return QStringLiteral("That version is the one running.");
    // A folder a stopped earlier attempt left at that name is replaced.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        removeTree(target);
    std::error_code error;
    fs::rename(pathOf(staging), pathOf(target), error);
    if (error)
        return QStringLiteral("tavo couldn't put the new version in place: %1.")
            .arg(QString::fromStdString(error.message()));
    // The link is made under a spare name and renamed over `current`, since create_symlink() can't
    // replace an existing one. A spare left by a stopped attempt goes first for the same reason.
    // The target is the bare version, such as 1.4.0, read relative to the versions folder.
    const QString fresh = QDir(m_versions).filePath(QStringLiteral(".current-new"));
    fs::remove(pathOf(fresh), error);
    fs::create_symlink(pathOf(version), pathOf(fresh), error);
    if (!error)
        fs::rename(pathOf(fresh), pathOf(currentLink()), error);
    if (error) {
        const QString reason = QString::fromStdString(error.message());
        std::error_code ignored;
        fs::remove(pathOf(fresh), ignored);
        return QStringLiteral("tavo couldn't switch to the new version: %1.").arg(reason);
    }
    return {};
}

bool InstallLayout::removeVersion(const QString &version) const
{
    if (!Version::parse(version))
        return false;
    const QString folder = versionFolder(version);
    const QFileInfo info(folder);
    // exists() follows links, so a dangling link needs isSymLink() to count as still there.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.canonicalFilePath() == QFileInfo(currentLink()).canonicalFilePath())
        return false;
    return removeTree(folder);
}

} // namespace tavo::update
