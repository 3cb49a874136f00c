#include "StateStore.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavo::standin {

namespace {

std::string systemText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// What went wrong in the system's words: a full disk reads "No space left on device" (SQLite keeps no
// system error for it), a refused file its errno, anything else SQLite's own text.
std::string causeOf(sqlite3 *db, int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL)
        return systemText(ENOSPC);
    const int system = db ? sqlite3_system_errno(db) : 0;
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
                        primary == SQLITE_PERM))
        return systemText(system);
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

StoreError failure(sqlite3 *db, int rc, const std::string &doing)
{
    const std::string cause = causeOf(db, rc);
    return StoreError(doing + ": " + cause, cause, rc);
}

// The sentence that refuses a store file that is there but cannot serve, with what helps: the engine must
// not start afresh over it.
StoreError refusal(const QString &path, const QString &what, const QString &helps)
{
    return StoreError(QStringLiteral("The engine's store %1 %2, so the engine leaves it as it is and does "
                                     "not start: %3")
                          .arg(path, what, helps)
                          .toStdString());
}

// A file that cannot serve as a store is for the person to restore or move away.
StoreError refused(const QString &path, const QString &what)
{
    return refusal(path, what,
                   QStringLiteral("restore it from a backup, or move it away to start afresh."));
}

// A store the engine may not reach: nothing says it is damaged, so a restore or a fresh start would only
// give up what it holds; it serves again once it can be reached.
StoreError unreachable(const QString &path, const QString &what)
{
    return refusal(path, what,
                   QStringLiteral("nothing in it was changed. Once it can be read and written again, "
                                  "try again."));
}

// A store SQLite could open for reading only. A disk mounted read-only is the disk's to mend, not the
// file's: it is said as such, with what helps, rather than as a refused file.
StoreError notWritable(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    int error = EACCES;
    if (::access(native.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0)
        error = errno == EROFS ? EROFS : EACCES;
    const QString cause = QString::fromStdString(systemText(error));
    if (error == EROFS)
        return refusal(path, QStringLiteral("is on a disk that is read-only (%1)").arg(cause),
                       QStringLiteral("nothing in it was changed. Mount the disk so that it can be "
                                      "written, then try again."));
    return unreachable(path, QStringLiteral("cannot be written (%1)").arg(cause));
}

// Whether the store failed for want of room on its disk.
bool diskFull(const StoreError &e)
{
    return e.sqliteCode != 0 && e.cause == systemText(ENOSPC);
}

// The sentence that says the store cannot be opened for want of room: nothing is wrong with the file, and
// the engine starts with it once there is room again.
StoreError fullDisk(const QString &path, const std::string &cause)
{
    const QString sentence =
        QStringLiteral("The disk holding the engine's store %1 is full (%2), so the engine "
                       "does not start: make room on it, then try again.")
            .arg(path, QString::fromStdString(cause));
    return StoreError(sentence.toStdString());
}

// Whether a store file is there; throws the refusal when it is there but empty, unreadable or not a
// database. Looks at the file without changing it.
bool checkExisting(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return false; // a new install
        throw unreachable(path,
                      QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(systemText(errno))));
    }
    if (!S_ISREG(info.st_mode))
        throw refused(path, QStringLiteral("is not a file"));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unreachable(path,
                      QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(systemText(errno))));
    char header[16] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    const int readError = errno;
    ::close(fd);
    if (got < 0)
        throw unreachable(
            path, QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(systemText(readError))));
    if (info.st_size == 0 || got == 0)
        throw refused(path, QStringLiteral("is empty (0 bytes)"));
    if (got != sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0)
        throw refused(path, QStringLiteral("is not a database"));
    return true;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); rc != SQLITE_OK)
            throw failure(db, rc, "cannot prepare");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, std::string_view text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, const QByteArray &bytes)
    {
        check(sqlite3_bind_text(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, const QString &text) { bind(index, text.toUtf8()); }
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(m_stmt, index, value)); }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw failure(m_db, rc, "database step failed");
    }
    QByteArray bytes(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw failure(m_db, rc, "cannot bind");
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

StateStore::~StateStore()
{
    shutdown();
    std::lock_guard lock(m_mutex);
    if (m_db)
        sqlite3_close(m_db);
}

void StateStore::exec(const char *sql)
{
    if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw failure(m_db, rc, "database error");
}

void StateStore::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    const QString file = QFileInfo(path).absoluteFilePath();
    const bool existed = checkExisting(file);
    try {
        openChecked(file, existed);
    } catch (const StoreError &e) {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        // A store this start made holds nothing yet. Left behind, the next start would refuse it as empty.
        if (!existed) {
            for (const char *suffix : {"-wal", "-shm", ""})
                QFile::remove(file + QLatin1String(suffix));
        }
        if (diskFull(e))
            throw fullDisk(file, e.cause);
        throw;
    }
    std::lock_guard waitLock(m_waitMutex);
    m_waitRevision = m_revision;
}

void StateStore::openChecked(const QString &file, bool existed)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        rc != SQLITE_OK) {
        const std::string message = causeOf(m_db, rc);
        throw StoreError("cannot open " + file.toStdString() + ": " + message, message, rc);
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (existed) {
        // Before anything writes: a damaged file is refused as it is.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw notWritable(file);
        std::string verdict;
        try {
            Statement check(m_db, "PRAGMA quick_check(1)");
            if (check.step())
                verdict = check.bytes(0).toStdString();
        } catch (const StoreError &e) {
            // Only SQLite's word for a broken file is damage: a full disk or a refused file is not.
            const int primary = e.sqliteCode & 0xff;
            if (diskFull(e))
                throw;
            if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
                throw unreachable(file,
                              QStringLiteral("cannot be opened (%1)").arg(QString::fromStdString(e.cause)));
            verdict = e.cause;
        }
        if (verdict != "ok")
            throw refused(file, QStringLiteral("is damaged (%1)")
                                    .arg(QString::fromStdString(verdict)
                                             .remove(QStringLiteral("*** in database main ***"))
                                             .simplified()));
    }
    // Write-ahead logging with full syncs: a commit that returned is on disk.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS items (kind TEXT NOT NULL, id TEXT NOT NULL, pos INTEGER NOT NULL, "
         "body TEXT NOT NULL, PRIMARY KEY (kind, id))");
    Statement rev(m_db, "SELECT value FROM meta WHERE key = 'rev'");
    m_revision = rev.step() ? rev.integer(0) : 0;
}

qint64 StateStore::revision() const
{
    std::lock_guard lock(m_waitMutex);
    return m_waitRevision;
}

qint64 StateStore::waitForChange(qint64 since, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_waitMutex);
    m_changedCondition.wait_for(lock, wait, [&] { return m_shutdown || m_waitRevision != since; });
    return m_waitRevision;
}

void StateStore::shutdown()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_shutdown = true;
    }
    m_changedCondition.notify_all();
}

bool StateStore::shuttingDown() const
{
    std::lock_guard lock(m_waitMutex);
    return m_shutdown;
}

void StateStore::begin()
{
    if (!m_db)
        throw StoreError("the database is not open");
    exec("BEGIN IMMEDIATE");
}

void StateStore::commit(Tx &tx)
{
    // A transaction that changes nothing writes nothing, on a full disk too.
    if (m_diskFull && (tx.m_changed || !m_kept.empty()) && m_diskFull())
        throw failure(m_db, SQLITE_FULL, "database error");
    exec("COMMIT");
    m_kept.clear(); // replayed in this transaction, now on disk
    const std::vector<std::function<void()>> after = std::move(tx.m_afterCommit);
    tx.m_afterCommit.clear();
    for (const auto &fn : after)
        fn();
    if (tx.m_changed)
        moveRevision(tx.m_revision);
}

void StateStore::moveRevision(qint64 revision)
{
    m_revision = revision;
    {
        std::lock_guard lock(m_waitMutex);
        m_waitRevision = m_revision;
    }
    m_changedCondition.notify_all();
}

bool StateStore::writeOrKeep(std::function<void(Tx &)> fn)
{
    try {
        write(fn);
        return true;
    } catch (const StoreError &e) {
        if (e.sqliteCode == 0)
            throw; // a record that does not decode: no later write would do better
        std::lock_guard lock(m_mutex);
        m_kept.push_back(std::move(fn));
        moveRevision(m_revision + 1); // readers see the kept change now
        return false;
    }
}

void StateStore::replayKept(Tx &tx)
{
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        exec("SAVEPOINT kept");
        try {
            (*it)(tx);
            exec("RELEASE kept");
            ++it;
        } catch (const StoreError &e) {
            if (e.sqliteCode != 0)
                throw; // still cannot be stored: this write fails, the kept changes stay kept
            std::fprintf(stderr, "tavo stand-in engine: a change kept in memory was dropped: %s\n", e.what());
            exec("ROLLBACK TO kept");
            exec("RELEASE kept");
            it = m_kept.erase(it);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "tavo stand-in engine: a change kept in memory was dropped: %s\n", e.what());
            exec("ROLLBACK TO kept");
            exec("RELEASE kept");
            it = m_kept.erase(it);
        }
    }
}

void StateStore::showKept(Tx &tx)
{
    if (m_kept.empty())
        return;
    // The read rolls back whatever this writes; it shows the revision readers were told of.
    const qint64 revision = tx.m_revision;
    if (sqlite3_exec(m_db, "SAVEPOINT shown", nullptr, nullptr, nullptr) == SQLITE_OK) {
        try {
            for (const auto &fn : m_kept)
                fn(tx);
        } catch (const std::exception &) {
            sqlite3_exec(m_db, "ROLLBACK TO shown", nullptr, nullptr, nullptr);
        }
        sqlite3_exec(m_db, "RELEASE shown", nullptr, nullptr, nullptr);
    }
    tx.m_revision = revision;
    tx.m_changed = false;
    tx.m_afterCommit.clear();
}

void StateStore::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StateStore::Tx::markChanged()
{
    if (m_changed)
        return;
    m_changed = true;
    ++m_revision;
    Statement st(m_store.m_db, "INSERT INTO meta (key, value) VALUES ('rev', ?1) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    st.bind(1, m_revision);
    st.step();
}

std::optional<QByteArray> StateStore::Tx::get(std::string_view kind, const QString &id) const
{
    Statement st(m_store.m_db, "SELECT body FROM items WHERE kind = ?1 AND id = ?2");
    st.bind(1, kind);
    st.bind(2, id);
    if (!st.step())
        return std::nullopt;
    return st.bytes(0);
}

QList<std::pair<QString, QByteArray>> StateStore::Tx::list(std::string_view kind) const
{
    Statement st(m_store.m_db, "SELECT id, body FROM items WHERE kind = ?1 ORDER BY pos");
    st.bind(1, kind);
    QList<std::pair<QString, QByteArray>> rows;
    while (st.step())
        rows.append({QString::fromUtf8(st.bytes(0)), st.bytes(1)});
    return rows;
}

void StateStore::Tx::put(std::string_view kind, const QString &id, const QByteArray &json)
{
    if (get(kind, id) == json)
        return; // nothing changes, and so neither does the revision
    markChanged();
    Statement st(m_store.m_db, "INSERT INTO items (kind, id, pos, body) VALUES (?1, ?2, "
                               "(SELECT COALESCE(MAX(pos), 0) + 1 FROM items), ?3) "
                               "ON CONFLICT(kind, id) DO UPDATE SET body = excluded.body");
    st.bind(1, kind);
    st.bind(2, id);
    st.bind(3, json);
    st.step();
}

bool StateStore::Tx::remove(std::string_view kind, const QString &id)
{
    Statement st(m_store.m_db, "DELETE FROM items WHERE kind = ?1 AND id = ?2");
    st.bind(1, kind);
    st.bind(2, id);
    st.step();
    if (sqlite3_changes(m_store.m_db) == 0)
        return false;
    markChanged();
    return true;
}

qint64 StateStore::Tx::number(std::string_view key) const
{
    Statement st(m_store.m_db, "SELECT value FROM meta WHERE key = ?1");
    st.bind(1, key);
    return st.step() ? st.integer(0) : 0;
}

void StateStore::Tx::setNumber(std::string_view key, qint64 value)
{
    Statement st(m_store.m_db, "INSERT INTO meta (key, value) VALUES (?1, ?2) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    st.bind(1, key);
    st.bind(2, value);
    st.step();
}

QString StateStore::Tx::newId(const QString &prefix)
{
    const qint64 next = number("next_id") + 1;
    setNumber("next_id", next);
    return prefix + QLatin1Char('_') + QString::number(next);
}

} // namespace tavo::standin
