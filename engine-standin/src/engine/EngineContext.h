// What every operation of the stand-in engine reaches: its configuration, its state and the cutting worker.
#pragma once

#include "StateStore.h"
#include "Switches.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tavo::standin {

class Cutter;

struct EngineConfig {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string token; // TAVO_ENGINE_TOKEN; never logged
    QString home;      // TAVO_HOME: engine.db and the engine's own files
    QString library;   // TAVO_LIBRARY: the rendered clips
    QString logLevel = QStringLiteral("warning");
    bool accessLog = true; // at "info", a line for each request
    QString journalPath; // TAVO_STANDIN_JOURNAL
    Switches switches;

    bool verbose() const { return logLevel == QLatin1String("info") || logLevel == QLatin1String("debug"); }
    bool logsRequests() const { return verbose() && accessLog; }
};

// The snapshot's answers. Building one holds the whole state several times over (its rows, its records,
// its JSON), for a large state hundreds of MB: they are built one at a time, and a request that waited while
// another was built takes that one, so an app asking again and again makes one answer at a time, not one a
// server thread. Each answer is sent from the one buffer it was built in, which goes with its last sending.
struct SnapshotAnswers {
    std::mutex building;                    // held while an answer is built
    std::mutex mutex;                       // guards the rest
    quint64 begun = 0;                      // answers begun so far
    quint64 newestBuild = 0;                // which of them `newest` is
    std::weak_ptr<const QByteArray> newest; // the newest answer, while some request still sends it
};

struct EngineContext {
    EngineConfig config;
    StateStore store;
    Cutter *cutter = nullptr;
    SnapshotAnswers snapshots;
    // Test control: the next this many snapshot requests fail with 500.
    std::atomic<int> failSnapshots{0};
    // Test control: the next this many snapshot answers break off halfway, their connection closed.
    std::atomic<int> cutSnapshots{0};
    // Test control: the next this many health checks fail with 503, as an engine that no longer answers
    // its checks would.
    std::atomic<int> failHealth{0};

    // Test control: the next `count` jobs to reach "find" fail there with this error code and message.
    void failNextJobs(const QString &code, const QString &message, int count)
    {
        std::lock_guard lock(m_failJobsMutex);
        m_failJobs = {code, message};
        m_failJobsLeft = std::max(0, count);
    }
    // The error the job now reaching "find" fails with, counted off; none when no failure is ordered.
    std::optional<std::pair<QString, QString>> takeJobFailure()
    {
        std::lock_guard lock(m_failJobsMutex);
        if (m_failJobsLeft <= 0)
            return std::nullopt;
        --m_failJobsLeft;
        return m_failJobs;
    }

private:
    std::mutex m_failJobsMutex;
    std::pair<QString, QString> m_failJobs;
    int m_failJobsLeft = 0;
};

} // namespace tavo::standin
