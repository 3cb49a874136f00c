// The per-user folders named after the product, and the one-time move of an earlier install's folders.
#pragma once

#include <QString>
#include <functional>

namespace tavo {

class Folders {
public:
    Folders() = delete;

    // The parents the product keeps a folder in: data (~/.local/share), caches (~/.cache), videos (~/Videos).
    enum class Root { Support, Caches, Movies };

    static inline const QString name = QStringLiteral("tavo");

    // The product folder inside `root` (not created: writers create it before writing). The first call in a
    // process moves an earlier install's folders into place first; later calls touch no file.
    static QString inside(Root root);

    // The parent folder of `root` as the platform names it for this user.
    static QString parent(Root root);

    // The two names the product was shipped under before, tried in this order.
    static const QStringList &earlierNames();

    // Everything the one-time move needs, so that it can run on any tree.
    struct Migration {
        QString supportParent;
        QString cachesParent;
        QString moviesParent;
        QString earlierPreferences;               // settings file of the earlier app
        QString ownPreferences;                   // settings file of this app
        std::function<void(const QString &)> log; // one line for the system log
    };
    static Migration currentMigration();

    // Moves the first earlier folder into each missing product folder, then copies the earlier preferences.
    // Does nothing (and copies nothing) when no parent has an earlier folder beside a missing product folder.
    static void moveEarlierFolders(const Migration &migration);
    // Copies the earlier app's preferences once; tried again later while the earlier file is missing.
    static void movePreferences(const QString &earlierFile, const QString &ownFile);
};

} // namespace tavo
