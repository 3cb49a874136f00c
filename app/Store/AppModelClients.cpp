// Clients: creating, saving and removing them, their logo, reference clips, YouTube connection and channel
// history, and the engine's draft of a strategy.
#include "AppModel.h"
#include "Records/Json.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

using namespace std::chrono_literals;

void AppModel::replaceWorkspaceInPlace(const Workspace &client)
{
    for (Workspace &stored : m_workspaces) {
        if (stored.id == client.id) {
            stored = client;
            Q_EMIT workspacesChanged();
            return;
        }
    }
}

void AppModel::createWorkspace(const QString &name, const QString &color)
{
    QPointer<AppModel> self(this);
    const quint64 choices = m_workspaceChoices;
    perform(std::nullopt, [self, name, color, choices](std::shared_ptr<EngineClient> engine) {
        auto call = engine->createWorkspace(name, color);
        return settle<Workspace>(std::move(engine), std::move(call),
                                 [self, choices](const Workspace &created) -> std::optional<EngineFailure> {
                                     if (!self)
                                         return std::nullopt;
                                     // The new client's page shows before the next snapshot brings it. A
                                     // snapshot that was quicker than this answer holds it already.
                                     const bool listed =
                                         std::any_of(self->m_workspaces.cbegin(), self->m_workspaces.cend(),
                                                     [&](const Workspace &w) { return w.id == created.id; });
                                     if (listed) {
                                         self->replaceWorkspaceInPlace(created);
                                     } else {
                                         self->m_workspaces.append(created);
                                         self->m_createdNotListed.insert(created.id);
                                         Q_EMIT self->workspacesChanged();
                                     }
                                     // A snapshot can list the new client before this answer comes, and
                                     // the user can choose a client meanwhile: that choice stands. Its page
                                     // opens only now: an add that fails leaves the user where they were.
                                     if (self->m_workspaceChoices == choices) {
                                         self->placeWorkspaceId(created.id);
                                         self->go(Screen::of(Screen::Kind::Client));
                                     }
                                     return std::nullopt;
                                 });
    });
}

namespace {

QCoro::Task<std::optional<EngineFailure>>
saveThenRaiseInvoice(std::shared_ptr<EngineClient> engine, QString id, std::optional<WorkspacePatch> patch)
{
    if (patch) {
        const EngineResult<Workspace> saved = co_await engine->updateWorkspace(id, *patch);
        if (!saved.ok())
            co_return saved.failure();
    }
    const EngineResult<Invoice> raised = co_await engine->createInvoice(id);
    if (!raised.ok())
        co_return raised.failure();
    co_return std::nullopt; // the invoice itself comes with the next snapshot
}

} // namespace

void AppModel::save(const Workspace &client, std::function<void()> failed)
{
    const auto stored = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                     [&](const Workspace &w) { return w.id == client.id; });
    // A copy refused or never taken stays in place, so sending the same copy again is no repeat.
    if (stored == m_workspaces.cend() || (*stored == client && !m_clientSaves.unsettled(client.id)))
        return;
    replaceWorkspaceInPlace(client);
    sendClient(client, std::move(failed));
}

void AppModel::sendClient(const Workspace &client, std::function<void()> failed)
{
    const quint64 send = m_clientSaves.start(client);
    // Kept before it goes: a quit while the engine does not answer would otherwise end with no answer, and
    // the copy nowhere.
    keepUnconfirmedCopy(client.id);
    // Without an engine (it restarts) the copy waits for the next one, which takes it once it answers. The
    // editor hears that it is not saved yet; no banner calls it a failure, as nothing of it is lost.
    if (!m_client) {
        m_clientSaves.waitForEngine(client, send);
        if (failed)
            failed();
        return;
    }
    QPointer<AppModel> self(this);
    perform(
        std::nullopt,
        [self, client, send](std::shared_ptr<EngineClient> engine) {
            return runClientSave(self, std::move(engine), client, send);
        },
        std::move(failed));
}

QCoro::Task<std::optional<EngineFailure>> AppModel::runClientSave(QPointer<AppModel> store,
                                                                  std::shared_ptr<EngineClient> engine,
                                                                  Workspace client, quint64 send)
{
    const EngineResult<Workspace> saved =
        co_await engine->updateWorkspace(client.id, ClientSaves::patchOf(client));
    engine.reset();
    std::optional<EngineFailure> failure = failureOf(saved);
    if (!store)
        co_return failure;
    const ClientSaves::Outcome outcome = store->m_clientSaves.ended(client, send, failure);
    store->keepUnconfirmedCopy(client.id);
    switch (outcome) {
    case ClientSaves::Outcome::Stored:
        store->clearSentWhenBackOnceSent();
        break;
    case ClientSaves::Outcome::Unsent:
        // The copy is kept, not lost: said as a decision that waits says it.
        failure->message = sentWhenBack();
        break;
    case ClientSaves::Outcome::Older:
    case ClientSaves::Outcome::Refused:
        break;
    }
    co_return failure;
}

void AppModel::keepUnconfirmedCopy(const QString &clientId)
{
    // What the user typed outlives a quit until the engine has stored it; an earlier run's copy not yet
    // looked at stays kept until it is.
    if (const std::optional<Workspace> copy = m_clientSaves.unconfirmedCopy(clientId))
        m_kept.keep(KeptClientCopy{*copy, m_settings ? m_settings->library : std::nullopt});
    else if (!m_copiesToRestore.contains(clientId))
        m_kept.forgetClientCopy(clientId);
}

void AppModel::restoreClientCopies()
{
    if (m_copiesToRestore.isEmpty() || !m_rev)
        return;
    for (const KeptClientCopy &kept : std::exchange(m_copiesToRestore, {})) {
        const QString &id = kept.client.id;
        // A copy saved in this run is the newer one: it alone is kept, until the engine has it.
        if (m_clientSaves.saving(id)) {
            if (!m_clientSaves.unconfirmedCopy(id))
                m_kept.forgetClientCopy(id);
            continue;
        }
        const auto stored = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                         [&](const Workspace &w) { return w.id == id; });
        // Sent only to the client it was typed for: another under the same id (a new library) is not it.
        const bool same = stored != m_workspaces.cend() && stored->createdAt == kept.client.createdAt &&
                          inKeptLibrary(kept.library);
        if (!same) {
            qCInfo(lcStore).noquote()
                << "a kept client copy is let go: the engine shows no such client" << id;
            m_kept.forgetClientCopy(id);
            continue;
        }
        const Workspace copy = ClientSaves::withEditsOf(*stored, kept.client);
        if (copy == *stored) {
            m_kept.forgetClientCopy(id);
            continue;
        }
        qCInfo(lcStore).noquote() << "sending a client copy an earlier run kept:" << id;
        save(copy);
    }
}

void AppModel::resendUnsentSaves()
{
    // Copied first: a send without an engine puts its copy back at once.
    for (const Workspace &copy : m_clientSaves.toResend())
        sendClient(copy);
}

void AppModel::saveAndCreateInvoice(const Workspace &client)
{
    const auto stored = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                     [&](const Workspace &w) { return w.id == client.id; });
    if (stored == m_workspaces.cend())
        return;
    if (!m_client) {
        // The invoice needs the engine now; what was typed into the client waits for it as any client edit
        // does, rather than showing as saved until the next snapshot takes it back.
        save(client);
        show(EngineError::engineDown().message, true);
        return;
    }
    std::optional<WorkspacePatch> patch;
    if (*stored != client) {
        replaceWorkspaceInPlace(client);
        patch = ClientSaves::patchOf(client);
    }
    perform(QStringLiteral("Invoice created"), [id = client.id, patch](std::shared_ptr<EngineClient> engine) {
        return saveThenRaiseInvoice(std::move(engine), id, patch);
    });
}

void AppModel::delete_(const Workspace &client)
{
    QPointer<AppModel> self(this);
    perform(QStringLiteral("Removed ") + client.name, [self,
                                                       id = client.id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<Empty>("DELETE", EnginePath("workspaces").id(id));
        return settle<Empty>(
            std::move(engine), std::move(call), [self, id](const Empty &) -> std::optional<EngineFailure> {
                if (!self)
                    return std::nullopt;
                self->m_workspaces.removeIf([&](const Workspace &w) { return w.id == id; });
                Q_EMIT self->workspacesChanged();
                if (self->m_workspaceId == id) {
                    self->placeWorkspaceId(self->m_workspaces.isEmpty()
                                               ? std::nullopt
                                               : std::optional<QString>(self->m_workspaces.first().id));
                }
                self->setSelection(SidebarItem::of(SidebarItem::Kind::Library));
                return std::nullopt;
            });
    });
}

void AppModel::setLogo(const Workspace &client, const std::optional<QUrl> &file)
{
    std::optional<QString> path;
    if (file)
        path = file->isLocalFile() ? file->toLocalFile() : file->path(QUrl::FullyDecoded);
    QPointer<AppModel> self(this);
    perform(std::nullopt, [self, id = client.id, path](std::shared_ptr<EngineClient> engine) {
        auto call = path ? engine->setLogo(id, *path) : engine->removeLogo(id);
        return settle<Workspace>(std::move(engine), std::move(call),
                                 [self](const Workspace &changed) -> std::optional<EngineFailure> {
                                     if (self)
                                         self->replaceWorkspaceInPlace(changed);
                                     return std::nullopt;
                                 });
    });
}

void AppModel::addReference(const Workspace &client, const QString &source, const QString &label)
{
    const QString link = source.trimmed();
    if (link.isEmpty())
        return;
    setMeasuringReference(true);
    QPointer<AppModel> self(this);
    perform(
        QStringLiteral("Reference read"),
        [self, id = client.id, link, label](std::shared_ptr<EngineClient> engine) {
            auto call = engine->addReference(id, link, label);
            return settle<ClipReference>(
                std::move(engine), std::move(call),
                [self](const ClipReference &reference) -> std::optional<EngineFailure> {
                    if (self)
                        self->setMeasuringReference(false);
                    // A clip the engine could not measure: its note says why, as an error and without the
                    // confirmation.
                    if (!(reference.seconds > 0))
                        return EngineFailure::of(EngineFailure::Kind::Engine, reference.note);
                    return std::nullopt;
                });
        },
        [self] {
            if (self)
                self->setMeasuringReference(false);
        });
}

void AppModel::removeReference(const Workspace &client, const ClipReference &reference)
{
    perform(std::nullopt, [id = client.id, reference = reference.id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->removeReference(id, reference);
        return settle<ReferenceSet>(std::move(engine), std::move(call));
    });
}

void AppModel::connectYouTube(const Workspace &client)
{
    QPointer<AppModel> self(this);
    perform(std::nullopt, [self, id = client.id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->connectYouTube(id);
        return settle<ConnectStart>(std::move(engine), std::move(call),
                                    [self](const ConnectStart &start) -> std::optional<EngineFailure> {
                                        // The connection completes in the browser and in the engine.
                                        if (const std::optional<QUrl> address = start.authAddress();
                                            address && self)
                                            self->openInBrowser(*address);
                                        return std::nullopt;
                                    });
    });
}

void AppModel::importChannelHistory(const Workspace &client)
{
    QPointer<AppModel> self(this);
    perform(QStringLiteral("Reading the channel's Shorts"),
            [self, id = client.id](std::shared_ptr<EngineClient> engine) {
                auto call = engine->importYouTubeHistory(id);
                return settle<Workspace>(std::move(engine), std::move(call),
                                         [self](const Workspace &changed) -> std::optional<EngineFailure> {
                                             if (self)
                                                 self->replaceWorkspaceInPlace(changed);
                                             return std::nullopt;
                                         });
            });
}

QCoro::Task<EngineResult<Strategy>> AppModel::draftStrategy(QString prompt, Workspace client)
{
    const std::shared_ptr<EngineClient> engine = m_client;
    if (!engine)
        co_return EngineFailure::fromEngine(EngineError::engineDown());
    const Running running(this);
    DraftBody body;
    body.prompt = std::move(prompt);
    body.workspaceId = client.id;
    co_return co_await engine->send<Strategy>("POST", EnginePath("strategy/draft"), {}, body, 120s);
}

} // namespace tavo
