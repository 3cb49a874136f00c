#include "StateStore.h"

#include <sqlite3.h>

#include <QFileInfo>

namespace tavo::standin {

namespace {

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw StoreError(std::string("cannot prepare: ") + sqlite3_errmsg(db));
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
        throw StoreError(std::string("database step failed: ") + sqlite3_errmsg(m_db));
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
            throw StoreError(std::string("cannot bind: ") + sqlite3_errmsg(m_db));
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
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StoreError("database error: " + text);
    }
}

void StateStore::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError("cannot open " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // Write-ahead logging with full syncs: a commit that returned is on disk.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS items (kind TEXT NOT NULL, id TEXT NOT NULL, pos INTEGER NOT NULL, "
         "body TEXT NOT NULL, PRIMARY KEY (kind, id))");
    Statement rev(m_db, "SELECT value FROM meta WHERE key = 'rev'");
    m_revision = rev.step() ? rev.integer(0) : 0;
    std::lock_guard waitLock(m_waitMutex);
    m_waitRevision = m_revision;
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
    exec("COMMIT");
    if (!tx.m_changed)
        return;
    m_revision = tx.m_revision;
    {
        std::lock_guard lock(m_waitMutex);
        m_waitRevision = m_revision;
    }
    m_changedCondition.notify_all();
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
