#include "ClientSaves.h"

namespace tavo {

WorkspacePatch ClientSaves::patchOf(const Workspace &client)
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

bool ClientSaves::unsettled(const QString &clientId) const
{
    return m_refused.contains(clientId) || m_unsent.contains(clientId);
}

quint64 ClientSaves::start(const Workspace &client)
{
    const quint64 send = ++m_sends[client.id];
    m_unconfirmed.insert(client.id, UnsentSave{client, send});
    return send;
}

void ClientSaves::waitForEngine(const Workspace &client, quint64 send)
{
    m_unsent.insert(client.id, UnsentSave{client, send});
    m_refused.remove(client.id);
}

ClientSaves::Outcome ClientSaves::ended(const Workspace &client, quint64 send,
                                        const std::optional<EngineFailure> &failure)
{
    const bool newest = m_sends.value(client.id) == send;
    if (!failure) {
        // This copy holds every edit of an older one that is still waiting.
        const auto unsent = m_unsent.constFind(client.id);
        if (unsent != m_unsent.cend() && unsent->send <= send)
            m_unsent.erase(unsent);
        const auto unconfirmed = m_unconfirmed.constFind(client.id);
        if (unconfirmed != m_unconfirmed.cend() && unconfirmed->send <= send)
            m_unconfirmed.erase(unconfirmed);
        if (newest)
            m_refused.remove(client.id);
        return Outcome::Stored;
    }
    if (!newest)
        return Outcome::Older;
    // No answer (the engine died, hung or was stopped) is not a refusal: the copy goes to the next engine
    // that answers. An engine that answered with a failure is not asked again behind the user's back.
    if (failure->kind == EngineFailure::Kind::Transport || failure->isCancelled()) {
        waitForEngine(client, send);
        return Outcome::Unsent;
    }
    m_unsent.remove(client.id);
    m_unconfirmed.remove(client.id);
    m_refused.insert(client.id);
    return Outcome::Refused;
}

QList<Workspace> ClientSaves::toResend() const
{
    // A copy with a newer save on its way is left to that save, which carries its edits too.
    QList<Workspace> copies;
    for (const UnsentSave &save : m_unsent) {
        if (m_sends.value(save.client.id) == save.send)
            copies.append(save.client);
    }
    return copies;
}

void ClientSaves::keepUnsentEdits(QList<Workspace> &workspaces) const
{
    if (m_unsent.isEmpty())
        return;
    for (Workspace &w : workspaces) {
        const auto unsent = m_unsent.constFind(w.id);
        if (unsent != m_unsent.cend())
            w = withEditsOf(std::move(w), unsent->client);
    }
}

Workspace ClientSaves::withEditsOf(Workspace engines, const Workspace &copy)
{
    const WorkspacePatch patch = patchOf(copy);
    if (patch.name)
        engines.name = *patch.name;
    if (patch.color)
        engines.color = *patch.color;
    if (patch.brand)
        engines.brand = *patch.brand;
    if (patch.strategy)
        engines.strategy = *patch.strategy;
    if (patch.plan)
        engines.plan = patch.plan;
    if (patch.audience)
        engines.audience = patch.audience;
    return engines;
}

std::optional<Workspace> ClientSaves::unconfirmedCopy(const QString &clientId) const
{
    const auto unconfirmed = m_unconfirmed.constFind(clientId);
    if (unconfirmed == m_unconfirmed.cend())
        return std::nullopt;
    return unconfirmed->client;
}

} // namespace tavo
