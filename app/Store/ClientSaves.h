// The saves of whole client copies on their way to the engine, and what each one's end leaves behind.
//
// Only the outcome of a client's newest save decides: a copy that reached no engine (none ran, or none
// answered) waits, its edits outliving snapshots, and is sent again once an engine answers; a copy the engine
// refused stays in place, and sending it again is no repeat. Until the engine has stored or refused it, the
// newest copy is the one to keep for the next start: a quit while it is on its way may never see its answer.
#pragma once

#include "EngineError.h"
#include "Records/Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavo {

class ClientSaves {
public:
    // How a save ended, as far as the client's copies are concerned.
    enum class Outcome {
        Stored,  // the engine has this copy, and every edit of an older one still waiting
        Older,   // a newer save is on its way: this one's end says nothing about that copy
        Unsent,  // no answer: the copy waits and is sent again once an engine answers
        Refused, // the engine answered with a failure: the copy stays, and is not sent behind the user's back
    };

    // What a save of `client` writes.
    static WorkspacePatch patchOf(const Workspace &client);
    // The engine's copy of a client with what a save of `copy` writes, as the engine will hold it once the
    // save is in.
    static Workspace withEditsOf(Workspace engines, const Workspace &copy);

    // Whether a copy equal to the stored one is still to be sent: the engine refused it or never took it.
    bool unsettled(const QString &clientId) const;
    // Counts a new save of `client`, the copy it sends; the number its end is told with.
    quint64 start(const Workspace &client);
    // The save `send` of `client` found no engine: the copy waits for the next one.
    void waitForEngine(const Workspace &client, quint64 send);
    // Settles the save `send` of `client`: `failure` is how it ended, none when the engine stored it.
    Outcome ended(const Workspace &client, quint64 send, const std::optional<EngineFailure> &failure);

    // The copies to send again: those no engine has taken that no newer save carries.
    QList<Workspace> toResend() const;
    bool anyUnsent() const { return !m_unsent.isEmpty(); }
    // The client's newest copy the engine has neither stored nor refused (on its way, or waiting for an
    // engine), if any.
    std::optional<Workspace> unconfirmedCopy(const QString &clientId) const;
    // Whether a save of the client was started in this run.
    bool saving(const QString &clientId) const { return m_sends.contains(clientId); }
    // Gives the clients of a snapshot the edits of their unsent copies.
    void keepUnsentEdits(QList<Workspace> &workspaces) const;

private:
    struct UnsentSave {
        Workspace client;
        quint64 send = 0;
    };
    QHash<QString, UnsentSave> m_unsent;
    // Each client's newest copy, until the engine stores or refuses it.
    QHash<QString, UnsentSave> m_unconfirmed;
    // Counts each client's saves: only the outcome of the newest one decides what stays unsent or refused.
    QHash<QString, quint64> m_sends;
    QSet<QString> m_refused; // clients whose stored copy the engine refused when it was sent
};

} // namespace tavo
