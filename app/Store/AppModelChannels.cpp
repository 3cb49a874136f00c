// A client's publishing channels: connecting, changing, importing their history and disconnecting.
#include "AppModel.h"
#include "Records/Json.h"

#include <QPointer>

namespace tavo {

// Asks the engine to start a connection for the current client and opens the address it answers
// with. Nothing is added to m_allChannels here. Without a client the call does nothing.
void AppModel::connectChannel(const QString &platform)
{
    const std::optional<Workspace> client = workspace();
    if (!client)
        return;
    QPointer<AppModel> self(this);
    perform(std::nullopt, [self, id = client->id, platform](std::shared_ptr<EngineClient> engine) {
        // A lambda without captures, given its values as parameters: these are copied into the
        // coroutine's frame and outlive the lambda object while the request is under way.
        return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine, QString workspaceId,
                  QString platformName) -> QCoro::Task<std::optional<EngineFailure>> {
            EngineResult<ConnectStart> started = co_await engine->connectChannel(workspaceId, platformName);
            if (!started.ok())
                co_return started.failure();
            // The user grants access in the browser; the channel arrives with a later snapshot.
            if (const std::optional<QUrl> address = started.value().authAddress(); address && store)
                store->openInBrowser(*address);
            // An answer without an address also ends here as a success, with no browser opened.
            co_return std::nullopt;
        }(self, engine, id, platform);
    });
}

// The change shows only once the engine has answered: its returned record, not the patch, replaces
// the stored channel. A failure leaves the list untouched.
void AppModel::update(const Channel &channel, const ChannelPatch &patch)
{
    QPointer<AppModel> self(this);
    // The id and the patch are copied, as the caller's references need not last until the answer.
    perform(std::nullopt, [self, id = channel.id, patch](std::shared_ptr<EngineClient> engine) {
        return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine, QString channelId,
                  ChannelPatch change) -> QCoro::Task<std::optional<EngineFailure>> {
            EngineResult<Channel> changed = co_await engine->updateChannel(channelId, change);
            if (!changed.ok())
                co_return changed.failure();
            if (store)
                store->replaceChannelInPlace(changed.value());
            co_return std::nullopt;
        }(self, engine, id, patch);
    });
}

void AppModel::importHistory(const Channel &channel)
{
    QPointer<AppModel> self(this);
    perform(QStringLiteral("Reading what the channel has posted"),
            [self, id = channel.id](std::shared_ptr<EngineClient> engine) {
                return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                          QString channelId) -> QCoro::Task<std::optional<EngineFailure>> {
                    EngineResult<Channel> changed = co_await engine->importChannel(channelId);
                    if (!changed.ok())
                        co_return changed.failure();
                    // The engine's answer is complete even if the store has gone; only the update
                    // of the list is skipped.
                    if (store)
                        store->replaceChannelInPlace(changed.value());
                    co_return std::nullopt;
                }(self, engine, id);
            });
}

// The channel stays in the list until the engine confirms the removal, so a refused one needs no
// putting back.
void AppModel::forget(const Channel &channel)
{
    QPointer<AppModel> self(this);
    perform(QStringLiteral("Channel disconnected"),
            [self, id = channel.id](std::shared_ptr<EngineClient> engine) {
                return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                          QString channelId) -> QCoro::Task<std::optional<EngineFailure>> {
                    EngineResult<Empty> removed =
                        co_await engine->send<Empty>("DELETE", EnginePath("channels").id(channelId));
                    if (!removed.ok())
                        co_return removed.failure();
                    if (store)
                        store->removeChannelInPlace(channelId);
                    co_return std::nullopt;
                }(self, engine, id);
            });
}

void AppModel::replaceChannelInPlace(const Channel &channel)
{
    // Iterating by non-const reference detaches m_allChannels from the copy held in
    // m_calendarEntries. The entries() check with isSharedWith then fails, and the calendar is
    // built again with the changed channel.
    for (Channel &held : m_allChannels) {
        if (held.id == channel.id) {
            held = channel;
            Q_EMIT allChannelsChanged();
            return;
        }
    }
    // A channel the latest snapshot no longer holds stays gone.
}

// Removing an id that is no longer in the list is harmless, for example when a snapshot dropped it
// first; the signal is sent either way.
void AppModel::removeChannelInPlace(const QString &channelId)
{
    m_allChannels.removeIf([&](const Channel &held) { return held.id == channelId; });
    Q_EMIT allChannelsChanged();
}

} // namespace tavo
