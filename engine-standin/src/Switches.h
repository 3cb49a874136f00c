// Test-only fault switches, read once from the environment variable TAVO_STANDIN: a comma-separated list
// such as "sync-fail,slow=200". The app passes its own environment on to `uv` and the engine, so a test
// that sets the variable for the app reaches both. Unknown words are ignored.
#pragma once

#include <QString>

#include <optional>

namespace tavo::standin {

struct Switches {
    bool syncFail = false;        // `uv sync` exits 1 after its progress lines
    bool prefetchFail = false;    // the prefetch run exits 1 after its progress lines
    bool exitAtStart = false;     // the engine exits 1 before it listens
    bool noHealth = false;        // GET health answers 503 for ever
    int slowMs = 0;               // every answer of the engine waits this long first
    std::optional<int> jobStepMs; // the pause between two steps of a cutting job
    bool publishFail = false;     // a due publication fails instead of uploading
    bool noAnalytics = false;     // a connected YouTube channel does not grant its analytics
    // While this file exists the engine's disk counts as full: its renders fail as ffmpeg does on a full disk
    // and so do its store's writes, unless the file holds the word "renders" (the store's write-ahead log
    // still has room, as it often has on a disk that filled up).
    std::optional<QString> fullDiskFlag;
    // The invoicing mode the engine reports: "test" (the default), "live", or none for "off".
    std::optional<QString> stripe = QStringLiteral("test");

    // What the full-disk switch says now: whether renders fail, and whether the store's writes do too.
    bool rendersFull() const;
    bool storeFull() const;

    static Switches fromEnvironment();
    static Switches parse(const QString &text);
};

} // namespace tavo::standin
