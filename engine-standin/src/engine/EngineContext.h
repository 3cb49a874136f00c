// What every operation of the stand-in engine reaches: its configuration, its state and the cutting worker.
#pragma once

#include "StateStore.h"
#include "Switches.h"

#include <QString>

#include <atomic>
#include <string>

namespace tavo::standin {

class Cutter;

struct EngineConfig {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string token; // TAVO_ENGINE_TOKEN; never logged
    QString home;      // TAVO_HOME: engine.db and the engine's own files
    QString library;   // TAVO_LIBRARY: the rendered clips
    QString logLevel = QStringLiteral("warning");
    QString journalPath; // TAVO_STANDIN_JOURNAL
    Switches switches;

    bool verbose() const { return logLevel == QLatin1String("info") || logLevel == QLatin1String("debug"); }
};

struct EngineContext {
    EngineConfig config;
    StateStore store;
    Cutter *cutter = nullptr;
    // Test control: the next this many snapshot requests fail with 500.
    std::atomic<int> failSnapshots{0};
};

} // namespace tavo::standin
