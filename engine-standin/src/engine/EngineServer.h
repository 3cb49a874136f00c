// The stand-in engine's HTTP side: 127.0.0.1 only, a wide thread pool so a held long poll never blocks
// other requests, the bearer token on everything but "health", the error envelopes, the journal and the
// test-only control routes under "_standin/".
#pragma once

#include "EngineContext.h"
#include "Journal.h"
#include "Router.h"

#include <httplib.h>

#include <atomic>
#include <memory>

namespace tavo::standin {

class EngineServer {
public:
    explicit EngineServer(EngineContext &context);

    // Binds to the configured host and port; false with a reason when that fails.
    bool bind(QString *error);
    // Serves until stop(); blocks.
    void serve();
    void stop();

    Router &router() { return m_router; }

private:
    void dispatch(const httplib::Request &req, httplib::Response &res);
    void addControlRoutes();

    EngineContext &m_context;
    Journal m_journal;
    Router m_router;
    httplib::Server m_server;
    std::atomic<int> m_exitCode{-1}; // set by the exit route, acted on once its answer is written
};

// Each area of the engine adds its operations (one file per area).
void addSnapshotRoutes(Router &router, EngineContext &context);
void addVideoRoutes(Router &router, EngineContext &context);
void addClipRoutes(Router &router, EngineContext &context);
void addWorkspaceRoutes(Router &router, EngineContext &context);
void addPublishingRoutes(Router &router, EngineContext &context);
void addKnowledgeRoutes(Router &router, EngineContext &context);

} // namespace tavo::standin
