// tavo-standin-engine: the stand-in for the local engine service.
//
//   tavo-standin-engine --host 127.0.0.1 --port <port> [--log-level warning|info|debug] [--no-access-log]
//
// Environment: TAVO_ENGINE_TOKEN (the bearer token, required), TAVO_HOME (engine.db lives there),
// TAVO_LIBRARY (rendered clips go there), TAVO_STANDIN (test-only fault switches), TAVO_STANDIN_JOURNAL
// (a file to append the request journal to).
#include "Cutter.h"
#include "EngineServer.h"
#include "Http.h"
#include "Seed.h"

#include <QDir>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tavo::standin;

namespace {

int usage(const char *why)
{
    std::fprintf(stderr,
                 "tavo-standin-engine: %s\n"
                 "usage: tavo-standin-engine --host 127.0.0.1 --port <port> [--log-level <level>] "
                 "[--no-access-log]\n"
                 "environment: TAVO_ENGINE_TOKEN, TAVO_HOME and TAVO_LIBRARY must be set\n",
                 why);
    return 2;
}

// Ends the wait of main() once: a signal, the end of stdin or a failed server.
struct StopLatch {
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        condition.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        condition.wait(lock, [this] { return stopped; });
    }
};

} // namespace

int main(int argc, char **argv)
{
    EngineConfig config;
    config.switches = Switches::fromEnvironment();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue) {
            config.host = argv[++i];
        } else if (arg == "--port" && hasValue) {
            bool ok = false;
            config.port = QString::fromLatin1(argv[++i]).toInt(&ok);
            if (!ok || config.port <= 0 || config.port > 65535)
                return usage("the port should be a number from 1 to 65535");
        } else if (arg == "--log-level" && hasValue) {
            config.logLevel = QString::fromLatin1(argv[++i]);
        } else if (arg == "--no-access-log") {
            config.accessLog = false;
        } else {
            return usage("unexpected argument");
        }
    }
    if (config.port == 0)
        return usage("--port is required");
    if (!isLoopbackHost(config.host))
        return usage("the stand-in engine listens on 127.0.0.1 only");

    config.token = qEnvironmentVariable("TAVO_ENGINE_TOKEN").toStdString();
    config.home = qEnvironmentVariable("TAVO_HOME");
    config.library = qEnvironmentVariable("TAVO_LIBRARY");
    config.journalPath = qEnvironmentVariable("TAVO_STANDIN_JOURNAL");
    if (config.token.empty())
        return usage("TAVO_ENGINE_TOKEN is not set");
    if (config.home.isEmpty() || config.library.isEmpty())
        return usage("TAVO_HOME and TAVO_LIBRARY must be set");

    if (config.switches.exitAtStart) {
        std::fprintf(stderr, "tavo stand-in engine: exiting at start (TAVO_STANDIN=exit-at-start)\n");
        return 1;
    }

    // Each thread that allocates would otherwise get a glibc arena of its own (up to eight a core), and an
    // arena keeps what it once held: the 32 server threads, each building a large answer now and then,
    // would keep gigabytes. A few arenas are enough for a server on loopback.
    ::mallopt(M_ARENA_MAX, 2);

    // Signals go to one waiting thread only; every thread started below inherits this mask.
    sigset_t signals = blockStopSignals();

    if (!QDir().mkpath(config.home) || !QDir().mkpath(config.library)) {
        std::fprintf(stderr, "tavo stand-in engine: cannot create %s or %s\n", qPrintable(config.home),
                     qPrintable(config.library));
        return 1;
    }

    EngineContext context;
    context.config = config;
    try {
        context.store.open(config.home + QStringLiteral("/engine.db"));
        if (config.switches.fullDiskFlag)
            context.store.setDiskFull([switches = config.switches] { return switches.storeFull(); });
        seedIfEmpty(context);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tavo stand-in engine: %s\n", e.what());
        return 1;
    }

    Cutter cutter(context);
    context.cutter = &cutter;
    EngineServer server(context);
    QString bindError;
    if (!server.bind(&bindError)) {
        std::fprintf(stderr, "ERROR:    %s\n", qPrintable(bindError));
        return 1;
    }
    cutter.start();

    static StopLatch latch; // outlives main(): detached threads may still signal it
    std::thread signalThread([&] {
        int received = 0;
        sigwait(&signals, &received);
        latch.stop();
    });
    signalThread.detach();

    // Under the app the engine's stdin is a pipe that the app holds open; its end means the app is gone.
    struct stat in {};
    if (fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode)) {
        std::thread([] {
            char buffer[256];
            while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            latch.stop();
        }).detach();
    }

    std::atomic<bool> served{false};
    std::thread serveThread([&] {
        server.serve();
        served = true;
        latch.stop();
    });
    // As the server the app starts says it at "info", once its socket listens: the app talks to the port
    // only after this line.
    if (config.verbose())
        std::fprintf(stderr, "INFO:     Uvicorn running on http://%s:%d (Press CTRL+C to quit)\n",
                     config.host.c_str(), config.port);

    latch.wait();
    // A terminated engine is gone within a second. The cutter stops its tools and downloads at once, but
    // idle keep-alive connections can hold the server's workers for a few seconds and a tool can be slow
    // to die; what matters is committed already, so a shutdown that takes longer than that ends the
    // process at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    context.store.shutdown(); // answers every held long poll now
    server.stop();
    const bool cutterStopped = cutter.stopWithin(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    while (!served && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!cutterStopped || !served) {
        std::fflush(stderr);
        _exit(0);
    }
    serveThread.join();
    return 0;
}
