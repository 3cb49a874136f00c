/*
 * Keeps the engine's credentials as one flat JSON object and hands them out singly or as a set of
 * environment variables. Each operation loads the whole file anew under one process-wide lock;
 * nothing is cached, so a change made to the file between calls is seen. write() keeps the lock
 * from load() through save(), while readers release it before they look at the entries.
 */
#include "Keychain.h"

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryFile>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace tavo {

namespace {

using Entries = QMap<QString, QString>;

// One lock for the file: a write holds it for its whole read, change and save, so two writes never lose
// each other's entries. Not re-entrant; nothing calls back into the store while holding it.
QMutex &fileLock()
{
    static QMutex lock;
    return lock;
}

// environment() walks this list, so a new Account value must be added here as well as to
// textName() and envName(), or its variable is left out without notice.
constexpr Keychain::Account allAccounts[] = {Keychain::Account::AccountToken, Keychain::Account::Stripe,
                                             Keychain::Account::YouTubeClientId,
                                             Keychain::Account::YouTubeClientSecret};

// Anything but a JSON object of strings reads as an empty store.
Entries load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    Entries entries;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another type discards all: {"stripe":"a","account":1} yields no entries,
        // not just stripe.
        if (!it.value().isString())
            return {};
        entries.insert(it.key(), it.value().toString());
    }
    return entries;
}

// The folder holding the credentials is the user's alone.
bool makePrivateFolder(const QString &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(QFile::encodeName(folder).toStdString());
    fs::create_directories(path, error);
    if (error)
        return false;
    const fs::perms perms = fs::status(path, error).permissions();
    if (error)
        return false;
    // Only the last folder is tightened, not its parents. 0755 has group and other bits and
    // becomes 0700; 0700 passes the test and is left untouched.
    if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
    return !error;
}

// Called with the lock held. The entries go to a fresh 0600 file beside keys.json, which then replaces it in
// one rename: a crash or a full disk leaves the previous credentials in place, never a half-written file.
bool save(const QString &path, const Entries &entries)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(folder))
        return false;

    QJsonObject object;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // The temporary file must be in the same folder, since rename() cannot cross file systems.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".keys.json.XXXXXX")));
    if (!temporary.open()) // created 0600
        return false;
    if (!temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // flush() hands Qt's buffer to the system and fsync() puts it on disk; both must precede the
    // rename, or a crash could leave the final name on incomplete data.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return false;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return false;
    // From here the file lives on as keys.json, so the object must not try to delete its former
    // name. On the failure returns above, auto-removal is still on and clears the temporary file.
    temporary.setAutoRemove(false);
    return true;
}

} // namespace

QString Keychain::textName(Account account)
{
    // These are the keys in the file: changing one makes a value stored under the old name
    // unreachable.
    switch (account) {
    case Account::AccountToken:
        return QStringLiteral("account");
    case Account::Stripe:
        return QStringLiteral("stripe");
    case Account::YouTubeClientId:
        return QStringLiteral("youtube_client_id");
    case Account::YouTubeClientSecret:
        return QStringLiteral("youtube_client_secret");
    }
    return {};
}

QString Keychain::envName(Account account)
{
    switch (account) {
    case Account::AccountToken:
        return QStringLiteral("TAVO_ACCOUNT_TOKEN");
    case Account::Stripe:
        return QStringLiteral("STRIPE_API_KEY");
    case Account::YouTubeClientId:
        return QStringLiteral("TAVO_YOUTUBE_CLIENT_ID");
    case Account::YouTubeClientSecret:
        return QStringLiteral("TAVO_YOUTUBE_CLIENT_SECRET");
    }
    return {};
}

const QStringList &Keychain::retiredEnvNames()
{
    static const QStringList names{
        QStringLiteral("GEMINI_API_KEY"),         QStringLiteral("ANTHROPIC_API_KEY"),
        QStringLiteral("ANTHROPIC_WORKSPACE_ID"), QStringLiteral("YOUTUBE_API_KEY"),
        QStringLiteral("TAVO_SHARE_KEY"),         QStringLiteral("PEXELS_API_KEY"),
        QStringLiteral("PIXABAY_API_KEY"),        QStringLiteral("OPENROUTER_API_KEY"),
    };
    return names;
}

QString Keychain::filePath()
{
    return QDir(Folders::inside(Folders::Root::Support)).filePath(QStringLiteral("keys.json"));
}

std::optional<QString> Keychain::read(Account account)
{
    const QString path = filePath();
    Entries entries;
    {
        QMutexLocker locker(&fileLock());
        entries = load(path);
    }
    const auto it = entries.constFind(textName(account));
    if (it == entries.constEnd())
        return std::nullopt;
    return *it;
}

bool Keychain::write(Account account, const std::optional<QString> &value)
{
    // Resolved before locking, because the first call may move whole folders and other threads
    // need not wait on this lock meanwhile.
    const QString path = filePath();
    QMutexLocker locker(&fileLock());
    // Starts from the loaded entries, so names outside Account are written back too.
    Entries entries = load(path);
    const QString trimmed = value ? value->trimmed() : QString();
    if (trimmed.isEmpty())
        entries.remove(textName(account));
    else
        entries.insert(textName(account), trimmed);
    return save(path, entries);
}

QMap<QString, QString> Keychain::environment()
{
    const QString path = filePath();
    Entries entries;
    {
        QMutexLocker locker(&fileLock());
        entries = load(path);
    }
    QMap<QString, QString> variables;
    // Goes by the known accounts, so an unknown name in the file never becomes a variable.
    for (Account account : allAccounts) {
        const auto it = entries.constFind(textName(account));
        if (it != entries.constEnd())
            variables.insert(envName(account), *it);
    }
    return variables;
}

} // namespace tavo
