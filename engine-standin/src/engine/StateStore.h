// The stand-in engine's whole state: one SQLite file ($TAVO_HOME/engine.db) holding every collection as
// rows of encoded records, behind one revision number that moves with every committed change.
//
// Every change runs inside one transaction together with its revision step, so a crash loses nothing that
// was committed and never leaves a change without its revision. Long polls wait on a condition that every
// commit and the shutdown signal.
//
// A store that cannot be written (a full disk) keeps the changes that must not be lost, a job's failure
// above all, in memory: readers see them at once, and every later write carries them to the file first.
#pragma once

#include "Http.h"

#include <Records/Json.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace tavo::standin {

// `cause` is what the system said ("No space left on device", "Permission denied"), for the user; the
// whole text also says what the store was doing.
// `sqliteCode` is SQLite's result when the database itself failed (0 for a record that does not decode).
struct StoreError : std::runtime_error {
    explicit StoreError(const std::string &what, std::string cause = {}, int sqliteCode = 0)
        : std::runtime_error(what), cause(cause.empty() ? what : std::move(cause)), sqliteCode(sqliteCode)
    {
    }
    std::string cause;
    int sqliteCode = 0;
};

class StateStore {
public:
    StateStore() = default;
    ~StateStore();
    StateStore(const StateStore &) = delete;
    StateStore &operator=(const StateStore &) = delete;

    // Opens the database file, or creates it where there is none. A file that is there but empty, not a
    // database, unreadable or damaged is refused with a sentence that says so, and left as it is: the
    // engine must not start afresh over what it held. A disk without room is said as such; a store file
    // this call made is removed again when it fails. Throws StoreError.
    void open(const QString &path);

    qint64 revision() const;

    // A test's full disk (the stand-in's full-disk switch): while `full` answers true, every write that
    // would change the file fails as SQLite's does when the disk has no room. Set before the engine serves.
    void setDiskFull(std::function<bool()> full) { m_diskFull = std::move(full); }

    // Blocks until the revision is no longer `since`, `wait` has passed or the store shuts down, and
    // answers the revision then.
    qint64 waitForChange(qint64 since, std::chrono::milliseconds wait);
    // Wakes every waiter and makes later waits return at once.
    void shutdown();
    bool shuttingDown() const;

    // Access to the rows inside one transaction.
    class Tx {
    public:
        std::optional<QByteArray> get(std::string_view kind, const QString &id) const;
        // Every row of a kind, in the order of first insertion.
        QList<std::pair<QString, QByteArray>> list(std::string_view kind) const;
        // Inserts or replaces; a replaced row keeps its place in the order.
        void put(std::string_view kind, const QString &id, const QByteArray &json);
        bool remove(std::string_view kind, const QString &id);
        // A new identifier "<prefix>_<n>", n counting up across the whole store.
        QString newId(const QString &prefix);
        // A stored number of the store's own (counters), 0 when never set.
        qint64 number(std::string_view key) const;
        void setNumber(std::string_view key, qint64 value);

        // Typed access through the records' codec.
        template <class T> std::optional<T> read(std::string_view kind, const QString &id) const
        {
            const auto json = get(kind, id);
            if (!json)
                return std::nullopt;
            auto decoded = json::decode<T>(*json);
            if (!decoded)
                throw StoreError("stored " + std::string(kind) + " " + id.toStdString() +
                                 " does not decode: " + decoded.error().description().toStdString());
            return std::move(decoded).value();
        }
        template <class T>
        T require(std::string_view kind, const QString &id, const QString &notFoundMessage) const
        {
            auto value = read<T>(kind, id);
            if (!value)
                throw HttpError::notFound(notFoundMessage);
            return std::move(*value);
        }
        template <class T> QList<T> readAll(std::string_view kind) const
        {
            QList<T> all;
            for (const auto &[id, json] : list(kind)) {
                auto decoded = json::decode<T>(json);
                if (!decoded)
                    throw StoreError("stored " + std::string(kind) + " " + id.toStdString() +
                                     " does not decode: " + decoded.error().description().toStdString());
                all.append(std::move(decoded).value());
            }
            return all;
        }
        template <class T> void write(std::string_view kind, const QString &id, const T &value)
        {
            const auto encoded = json::encode(value);
            if (!encoded)
                throw StoreError("cannot encode " + std::string(kind) + ": " +
                                 encoded.error->description().toStdString());
            put(kind, id, encoded.json);
        }

        // The revision this transaction commits with (moves on the first change).
        qint64 revision() const { return m_revision; }
        bool changed() const { return m_changed; }

        // Runs `fn` once the transaction has committed, never when it rolls back: a file that goes with a
        // row (a clip's video) goes only once the row's change is on disk. `fn` must not use the store.
        void afterCommit(std::function<void()> fn) { m_afterCommit.push_back(std::move(fn)); }

    private:
        friend class StateStore;
        explicit Tx(StateStore &store, qint64 revision) : m_store(store), m_revision(revision) {}
        void markChanged();
        StateStore &m_store;
        qint64 m_revision;
        bool m_changed = false;
        std::vector<std::function<void()>> m_afterCommit;
    };

    // Runs `fn` as write() does. When the store cannot take it (StoreError: a full disk), `fn` is kept in
    // memory instead: readers see its change from now on, the revision moves for them, and every later
    // write replays it first, so the change reaches the file with the first write that commits. Answers
    // false when it was kept. `fn` must be fit to run again on a later state (it checks what it changes).
    // Other exceptions pass on.
    bool writeOrKeep(std::function<void(Tx &)> fn);

    // Runs `fn(Tx &)` in one transaction and answers what it answers. When it changed anything the revision
    // moves by one in the same transaction. An exception rolls everything back and is passed on.
    // Changes kept in memory first (writeOrKeep) go in before `fn`'s, in the same transaction.
    template <class F> auto write(F &&fn)
    {
        std::unique_lock lock(m_mutex);
        begin();
        Tx tx(*this, m_revision);
        RollbackGuard guard{this};
        replayKept(tx);
        if constexpr (std::is_void_v<decltype(fn(tx))>) {
            fn(tx);
            commit(tx);
            guard.done = true;
        } else {
            auto result = fn(tx);
            commit(tx);
            guard.done = true;
            return result;
        }
    }

    // Runs `fn(const Tx &)` against one consistent state, with the changes kept in memory.
    template <class F> auto read(F &&fn)
    {
        std::unique_lock lock(m_mutex);
        begin();
        Tx tx(*this, m_revision);
        RollbackGuard guard{this};
        showKept(tx);
        const Tx &view = tx;
        return fn(view);
    }

private:
    struct RollbackGuard {
        StateStore *store;
        bool done = false;
        ~RollbackGuard()
        {
            if (!done)
                store->rollback();
        }
    };
    void exec(const char *sql);
    // open() past the look at an existing file: opens it, refuses it when SQLite finds it damaged, and
    // makes its tables. Throws StoreError and leaves closing to open().
    void openChecked(const QString &file, bool existed);
    void begin();
    void commit(Tx &tx);
    void rollback();
    // Applies the changes kept in memory inside a write; throws StoreError when they cannot be stored.
    void replayKept(Tx &tx);
    // Applies them inside a read, which rolls back; never throws (a read then shows the file as it is).
    void showKept(Tx &tx);
    void moveRevision(qint64 revision);

    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex; // one connection, one transaction at a time
    qint64 m_revision = 0;      // guarded by m_mutex and mirrored in m_waitRevision
    mutable std::mutex m_waitMutex;
    std::condition_variable m_changedCondition;
    qint64 m_waitRevision = 0; // guarded by m_waitMutex
    bool m_shutdown = false;   // guarded by m_waitMutex
    // Changes the file could not take yet, oldest first; guarded by m_mutex.
    std::vector<std::function<void(Tx &)>> m_kept;
    std::function<bool()> m_diskFull;
};

} // namespace tavo::standin
