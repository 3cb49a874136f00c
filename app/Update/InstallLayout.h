// Where an installed tavo lives and how a new version takes its place.
//
//   <prefix>/lib/tavo/<version>/     one folder per installed version (bin/, share/tavo/ ...)
//   <prefix>/lib/tavo/current        a relative link to the running version's folder
//   <prefix>/bin/tavo                a link to ../lib/tavo/current/bin/tavo
//
// A new version is unpacked into a staging folder beside the versions, renamed to its version, and the
// `current` link is replaced in one rename(), so a tavo started at any moment finds a whole tree.
#pragma once

#include <QString>

#include <optional>

namespace tavo::update {

class InstallLayout {
public:
    // The layout of the running program (its folder is `programFolder`) when it is installed as above at
    // `version` and this user may change it; else the reason it can't update itself. Running as root is
    // refused: an update is never installed with root's rights. `root`, when given, names the prefix
    // directly, and `allowRoot` lifts the refusal of root; both are for tests, which may run as root.
    struct Located;
    static Located locate(const QString &programFolder, const QString &version, const QString &root = {},
                          bool allowRoot = false);

    QString versionsFolder() const { return m_versions; } // <prefix>/lib/tavo
    QString versionFolder(const QString &version) const;
    QString currentLink() const;
    // A new, empty staging folder for `version` (mode 0755), or an empty text when it can't be made.
    QString makeStaging(const QString &version) const;
    // Removes staging folders a stopped update left behind.
    void removeLeftoverStaging() const;
    // Renames `staging` to the version's folder and points `current` at it. An error text on failure, with
    // `current` unchanged.
    QString activate(const QString &staging, const QString &version) const;
    // Removes an old version's folder, never the one `current` points to. Whether it is gone.
    bool removeVersion(const QString &version) const;

    static QString cannotUpdateText();

private:
    QString m_versions;
};

struct InstallLayout::Located {
    std::optional<InstallLayout> layout;
    QString problem; // for the log; the user sees cannotUpdateText()
};

// Removes a folder and everything in it without following links out of it.
bool removeTree(const QString &path);

} // namespace tavo::update
