// The engine's state as the engine holds it, read straight from it through the store's client, for the
// benchmarks that compare what the store shows with what the engine stored.
#pragma once

#include "AppModel.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tavo::bench {

inline QCoro::Task<std::optional<Snapshot>> fetchState(std::shared_ptr<EngineClient> client)
{
    auto answer = co_await client->snapshot(std::nullopt, 0);
    if (!answer.ok())
        co_return std::nullopt;
    co_return std::move(answer).value();
}

// None while the engine cannot answer.
inline std::optional<Snapshot> engineState(const AppModel &store)
{
    const std::shared_ptr<EngineClient> client = store.client();
    if (!client || !store.engineState().isReady())
        return std::nullopt;
    return QCoro::waitFor(fetchState(client));
}

} // namespace tavo::bench
