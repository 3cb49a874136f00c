// The changes of clips the store shows before the engine's answer, and what becomes of each one.
//
// A snapshot built before the engine took a change (a refusal's whole state, a change of something else) must
// not show it undone meanwhile: each change is laid over every snapshot until it is refused, or until a
// snapshot asked for after the engine took it. A decision (a change that sets what it sets whatever the
// engine held) that got no answer is kept and sent again once the engine answers again; the newest decision
// of a kind for a clip is the one that counts, and an older one is never sent again over it. A clip's next
// decision of a kind goes only once the one before has its answer: two on their way at once may reach the
// engine in either order, and the older one stored last would undo what the user did last. A review decision
// is also kept for the next start until the engine has it (or refuses it), so that one a quit or a crash cut
// off is sent then, to the same clip.
//
// A decision whose sending got no answer may still be taken by the engine, late (it was only slow): taken
// after the newer decision of its kind, it would undo what the user did last. The list remembers such
// sendings, and once the engine shows what one of them set over the newest decision it took, that decision
// goes again.
//
// The store sends the changes and tells this list how each sending ended; the list decides what stays.
#pragma once

#include "EngineClient.h"
#include "KeptChanges.h"
#include "Records/Records.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class ClipChangesInFlight {
public:
    // The engine calls that send a change (the store's operation work).
    using Work = std::function<QCoro::Task<std::optional<EngineFailure>>(std::shared_ptr<EngineClient>)>;

    struct Change {
        quint64 id = 0;
        QString clipId;
        std::function<void(Clip &)> change;
        std::optional<quint64> takenAt; // the snapshot requests started when the engine's answer came
        bool withdrawsPosts = false;    // a rejection: the clip's waiting posts and plan places go too
        // Set for a decision, which may be sent again when no answer came; sent again, it replaces an earlier
        // one of the same kind for the same clip.
        QString decisionKind;
        Work work;
        std::function<void()> failed; // what the change's view does when the engine refuses it
        int sent = 0;
        // Sent, but no answer came, or made while the engine starts: sent once the engine answers again.
        bool awaitingResend = false;
        bool kept = false; // it holds the decision kept for the next start
        std::optional<KeptDecision> keep; // what was kept for it, to keep again when it is sent anew
    };

    // How a sending of a change ended, as far as the list is concerned.
    enum class Outcome {
        Gone,       // no longer on the list (taken and retired, or replaced): nothing to do
        Taken,      // the engine has it; it stays laid over snapshots asked for before the answer
        Superseded, // no answer, and a newer one of its kind was made since: it goes, and no failure is told
        Resend,     // no answer: it stays shown and is sent again once the engine answers
        Dropped,    // refused, or never answered after the last sending: the engine's state shows again
    };

    // The kind of a review decision, the one kept across runs.
    static QString reviewKind() { return QStringLiteral("review"); }
    // How many times a decision that gets no answer is sent before it is given up.
    static constexpr int kSendsOfAnUnansweredChange = 3;

    // Takes the review decisions an earlier run kept unsent from `kept`, which keeps them from now on.
    explicit ClipChangesInFlight(KeptChanges &kept);

    // Puts a change on the list, the newest of its kind for the clip when it has a `decisionKind` (an earlier
    // one of that kind not yet on its way goes), and keeps `keep` for the next start. One that `waits` is not
    // sent now but once the engine answers. Returns its id.
    quint64 add(const QString &clipId, std::function<void(Clip &)> change, Work work,
                std::function<void()> failed, bool withdrawsPosts, const QString &decisionKind,
                std::optional<KeptDecision> keep, bool waits);
    // Whether the change may be sent now: it does not wait for the engine, nor for the answer to an earlier
    // one of its kind.
    bool sendsNow(quint64 id) const;
    // Counts a sending of the change; none when it is no longer on the list.
    const Change *send(quint64 id);
    // The change of the clip's kind that waited for the answer that just came, once none is on its way.
    std::optional<quint64> nextInTurn(const QString &clipId, const QString &decisionKind) const;
    // The change is sent once the engine answers again.
    void waitForEngine(quint64 id);
    // Settles a sending of the change: `failure` is how it ended (none when the engine took it), `asked` the
    // snapshot requests started so far.
    // `sentTo` is the engine it was sent to.
    Outcome answered(quint64 id, const std::optional<EngineFailure> &failure, quint64 asked,
                     const std::weak_ptr<EngineClient> &sentTo = {});
    // Lets go of the changes the engine took before the snapshot request `asked` was started.
    void retireTaken(quint64 asked);

    // The newest decisions the engine took that `snapshot`, from `engine`, shows undone by an older decision
    // of their kind that got no answer and was taken late: each is to be made again. Also lets go of what
    // can no longer come late: sendings to an engine that is no longer the one answering, and those of a
    // clip that is gone or that someone else decided on since.
    QList<Change> overruledLate(const Snapshot &snapshot, const std::shared_ptr<EngineClient> &engine);

    // The changes to send again now, by id (a sending that ends at once takes its change off the list).
    QList<quint64> toResend() const;
    // Whether the change is still on the list waiting to be sent again, still the newest of its kind, and no
    // earlier one of its kind is on its way.
    bool waitsToResend(quint64 id) const;
    // Whether a decision of the kind for the clip is on the list: made since one that was let go.
    bool decidedAgain(const QString &clipId, const QString &decisionKind) const
    {
        return m_newestOfKind.contains(kindKey(clipId, decisionKind));
    }
    // Whether any change waits to be sent again.
    bool anyAwaitingResend() const;
    // The decisions of the kind sent and not answered yet, by id.
    QList<quint64> onTheirWay(const QString &decisionKind) const;

    // The snapshot with the changes laid over its clips (and a rejection's posts withdrawn), or none when it
    // shows them all.
    std::optional<Snapshot> laidOver(const Snapshot &snapshot) const;
    // What rejecting a clip does to `publications` and `plans`; whether anything changed.
    static bool withdrawPosts(const QString &clipId, QList<Publication> &publications,
                              QList<PostingPlan> &plans);

    // The review decisions an earlier run kept, once: by clip, without those decided again in this run (that
    // decision is the newer one). Each either gets decided again or is let go with forgetKept.
    QHash<QString, KeptDecision> takeDecisionsToRestore();
    bool hasDecisionsToRestore() const { return !m_decisionsToRestore.isEmpty(); }
    // How many decisions an earlier version kept in its own form were let go, unsent.
    qsizetype earlierFormLetGo() const { return m_earlierFormLetGo; }
    void forgetKept(const QString &clipId);

private:
    static QString kindKey(const QString &clipId, const QString &decisionKind);
    bool isNewestOfKind(const Change &change) const;
    // Whether another change of its kind for its clip is on its way: sent, and not answered yet.
    bool earlierOnItsWay(const Change &change) const;
    QList<Change>::iterator find(quint64 id);
    QList<Change>::const_iterator find(quint64 id) const;
    // Takes a change off the list.
    void drop(QList<Change>::iterator change);
    // Only the newest decision for the clip holds the kept one: an older one ending leaves it.
    void forget(Change &change);

    // A sending of a decision that ended with no answer: the engine may still take it.
    struct Unanswered {
        QString key; // kindKey of its clip and kind
        std::function<void(Clip &)> change;
        std::weak_ptr<EngineClient> sentTo;
    };

    KeptChanges &m_kept;
    QList<Unanswered> m_unanswered;
    // The newest decision of a kind the engine took, by kindKey, while an older one may still come late.
    QHash<QString, Change> m_takenOverLate;
    QList<Change> m_changes;
    quint64 m_made = 0;
    // The newest change of each kind made for a clip, by clip and kind, while it is on the list: an older one
    // is never sent again over it, whether the newer one is still in flight or already stored.
    QHash<QString, quint64> m_newestOfKind;
    QHash<QString, KeptDecision> m_decisionsToRestore;
    qsizetype m_earlierFormLetGo = 0;
};

} // namespace tavo
