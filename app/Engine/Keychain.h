// The key store: the few credentials the engine needs, kept in keys.json in the support folder, readable by
// the user alone. Every operation is safe from any thread.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavo {

class Keychain {
public:
    Keychain() = delete;

    // The entries the app knows; each one's name in the file is its textName().
    enum class Account { AccountToken, Stripe, YouTubeClientId, YouTubeClientSecret };

    static QString textName(Account account);
    // The engine variable an entry becomes.
    static QString envName(Account account);

    // Engine variables that are never passed on from the app's own environment any more.
    static const QStringList &retiredEnvNames();

    // keys.json in the support folder.
    static QString filePath();

    // The entry's value; none when the file or the entry is missing, or the file is not an object of strings.
    static std::optional<QString> read(Account account);
    // Stores the trimmed value, or removes the entry when it is none or blank. True when the file was
    // written.
    static bool write(Account account, const std::optional<QString> &value);
    // The engine variables of the entries present.
    static QMap<QString, QString> environment();
};

} // namespace tavo
