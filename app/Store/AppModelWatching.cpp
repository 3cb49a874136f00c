// Other creators' public accounts that the engine watches for a client.
#include "AppModel.h"
#include "Records/Json.h"

#include <QPointer>

namespace tavo {

// Finds the selected client's watching record and sends the engine requests to watch an account,
// check it again or stop. The requests do not touch m_allWatching, so watching() shows their
// effect once that list is updated. Each one runs as a small coroutine that returns the engine's
// failure, or none, to perform.
std::optional<Watching> AppModel::watching() const
{
    const std::optional<Workspace> client = workspace();
    if (!client)
        return std::nullopt;
    for (const Watching &record : m_allWatching) {
        if (record.workspaceId == client->id)
            return record;
    }
    return std::nullopt;
}

void AppModel::watchAccount(const QString &url, std::function<void(bool)> done)
{
    const std::optional<Workspace> client = workspace();
    // Trimmed first, so an address of spaces alone counts as empty and nothing is sent.
    const QString address = url.trimmed();
    if (!client || address.isEmpty())
        return;
    QPointer<AppModel> self(this);
    perform(
        std::nullopt,
        [self, id = client->id, address, done](std::shared_ptr<EngineClient> engine) {
            // The lambda captures nothing and takes all it needs as parameters. Those are copied
            // into the coroutine and last through the wait, while captures would go with the
            // lambda object, which is destroyed once this call returns.
            return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine, QString workspaceId,
                      QString account,
                      std::function<void(bool)> finished) -> QCoro::Task<std::optional<EngineFailure>> {
                EngineResult<WatchedAccount> watched = co_await engine->watch(workspaceId, account);
                // Returned without calling finished, because the callback given to perform for
                // failures reports false.
                if (!watched.ok())
                    co_return watched.failure();
                // The account itself arrives with the next snapshot.
                if (store && finished)
                    finished(true);
                co_return std::nullopt;
            }(self, engine, id, address, done);
        },
        [done] {
            if (done)
                done(false);
        });
}

void AppModel::checkAgain(const WatchedAccount &account)
{
    // The title is used at once for the notice; the closure needs just the id.
    perform(QStringLiteral("Checking ") + account.title + QStringLiteral(" again"),
            [id = account.id](std::shared_ptr<EngineClient> engine) {
                return [](std::shared_ptr<EngineClient> engine,
                          QString accountId) -> QCoro::Task<std::optional<EngineFailure>> {
                    co_return AppModel::failureOf(co_await engine->checkWatched(accountId));
                }(engine, id);
            });
}

void AppModel::stopWatching(const WatchedAccount &account)
{
    // The account stays listed until a snapshot no longer reports it.
    perform(QStringLiteral("Stopped watching ") + account.title,
            [id = account.id](std::shared_ptr<EngineClient> engine) {
                return [](std::shared_ptr<EngineClient> engine,
                          QString accountId) -> QCoro::Task<std::optional<EngineFailure>> {
                    // The answer to the deletion has no content of use, so just its failure, if
                    // there is one, is passed on.
                    co_return AppModel::failureOf(
                        co_await engine->send<Empty>("DELETE", EnginePath("watched").id(accountId)));
                }(engine, id);
            });
}

} // namespace tavo
