// Clients: creating, saving and removing them, their logo, reference clips, YouTube connection and channel
// history, and the engine's draft of a strategy.
#include "AppModel.h"
#include "Records/Json.h"

#include <algorithm>
#include <chrono>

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
                                     // the user can choose a client meanwhile: that choice stands.
                                     if (self->m_workspaceChoices == choices) {
                                         self->placeWorkspaceId(created.id);
                                         self->setSelection(SidebarItem::of(SidebarItem::Kind::Workspace));
                                     }
                                     return std::nullopt;
                                 });
    });
}

namespace {

WorkspacePatch patchOf(const Workspace &client)
{
    WorkspacePatch patch;
    patch.name = client.name;
    patch.color = client.color;
    patch.brand = client.brand;
    patch.strategy = client.strategy;
    patch.plan = client.plan;
    // The client page edits the audience with the rest of the client; left out, an edit would be gone at
    // the next snapshot.
    patch.audience = client.audience;
    return patch;
}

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
    // A refused copy stays in place, so sending the same copy again is no repeat.
    if (stored == m_workspaces.cend() || (*stored == client && !m_refusedSaves.contains(client.id)))
        return;
    replaceWorkspaceInPlace(client);
    QPointer<AppModel> self(this);
    perform(
        std::nullopt,
        [self, id = client.id, patch = patchOf(client)](std::shared_ptr<EngineClient> engine) {
            auto call = engine->updateWorkspace(id, patch);
            return settle<Workspace>(std::move(engine), std::move(call),
                                     [self, id](const Workspace &) -> std::optional<EngineFailure> {
                                         if (self)
                                             self->m_refusedSaves.remove(id);
                                         return std::nullopt;
                                     });
        },
        [self, id = client.id, failed = std::move(failed)] {
            if (self)
                self->m_refusedSaves.insert(id);
            if (failed)
                failed();
        });
}

void AppModel::saveAndCreateInvoice(const Workspace &client)
{
    const auto stored = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                     [&](const Workspace &w) { return w.id == client.id; });
    if (stored == m_workspaces.cend())
        return;
    std::optional<WorkspacePatch> patch;
    if (*stored != client) {
        replaceWorkspaceInPlace(client);
        patch = patchOf(client);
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
    DraftBody body;
    body.prompt = std::move(prompt);
    body.workspaceId = client.id;
    co_return co_await engine->send<Strategy>("POST", EnginePath("strategy/draft"), {}, body, 120s);
}

} // namespace tavo
