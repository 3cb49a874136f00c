// What the account server tells tavo about the signed-in account, and how tavo describes this computer to it.
//
// The account server spells its JSON keys out per field ("allowance_cents", "youtube_client"), so these
// records are read and written by hand with Qt's JSON classes, not with the engine's snake-case codec.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo {

// Why an answer of the account server did not fit the record asked for, and where ("account.used_cents").
struct AccountReadError {
    QString path;
    QString problem;

    QString description() const;
    void under(const QString &key);
};

// The account's monthly allowance, its use and the number of devices counted on it.
struct AccountStanding {
    std::optional<QString> email;
    qint64 allowanceCents = 0; // US cents
    qint64 usedCents = 0;      // US cents, this month
    QString resetsOn;          // "yyyy-MM-dd"
    qint64 devices = 0;

    bool operator==(const AccountStanding &) const = default;

    // Strict: a missing required key or a value of another JSON type fails the whole record.
    static std::optional<AccountStanding> fromJson(const QJsonValue &value, AccountReadError &error);
    // Leaves "email" out when there is none.
    QJsonObject toJson() const;
};

// The answer to the standing request: the standing and the hosted applications' client credentials,
// through which the engine connects YouTube and Instagram channels.
struct AccountMe {
    struct Client {
        QString id;
        QString secret;
        bool operator==(const Client &) const = default;
        static std::optional<Client> fromJson(const QJsonValue &value, AccountReadError &error);
    };

    AccountStanding account;
    std::optional<Client> youtubeClient;
    std::optional<Client> instagramClient;

    static std::optional<AccountMe> fromJson(const QJsonValue &value, AccountReadError &error);
};

// This computer as the account server sees it: a stable identifier and a few plain facts.
struct Device {
    QString id; // 43 characters of the base64url alphabet
    QString name;
    QString model;
    QString os;
    QString appVersion;

    bool operator==(const Device &) const = default;

    // Made once, at first use, from any thread; the same value for the rest of the process.
    static const Device &current();

    // The description sent to the account server: exactly "id", "name", "model", "os" and "app_version".
    QJsonObject json() const;

    // Where the machine's own identifier is read, first to last.
    static QStringList machineIdFiles();

    // Builds a description from the machine identifier in the first of `idFiles` that holds a valid one,
    // else from the identifier stored under "deviceID" in the user's settings (made and stored on first
    // need). current() is this with machineIdFiles().
    static Device describe(const QStringList &idFiles);

    // The identifier for a hardware identity: base64url of SHA-256 over "tavo-device:" + hardware.
    static QString identifierFor(const QString &hardware);
};

// `bytes` as base64url without "=" padding, the form identifiers, verifiers and challenges take.
QString base64Url(const QByteArray &bytes);

} // namespace tavo
