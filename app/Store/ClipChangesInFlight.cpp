#include "ClipChangesInFlight.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

// Where earlier versions kept the review decisions the engine had not taken, by clip id alone.
const QString kEarlierDecisionsKey = QStringLiteral("decisionsToSend");

} // namespace

ClipChangesInFlight::ClipChangesInFlight(KeptChanges &kept)
    : m_kept(kept), m_decisionsToRestore(kept.decisions())
{
    // A decision kept by clip id alone cannot tell whether the clip of that id is still the one decided on (a
    // new library numbers its clips from the start again): it is let go rather than sent to another clip.
    QSettings defaults;
    if (!defaults.contains(kEarlierDecisionsKey))
        return;
    const QVariantMap earlier = defaults.value(kEarlierDecisionsKey).toMap();
    m_earlierFormLetGo = earlier.size();
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
        qCInfo(lcStore).noquote() << "a decision kept without its clip's identity is let go:" << it.key()
                                  << it.value().toString();
    defaults.remove(kEarlierDecisionsKey);
}

quint64 ClipChangesInFlight::add(const QString &clipId, std::function<void(Clip &)> change, Work work,
                                 std::function<void()> failed, bool withdrawsPosts,
                                 const QString &decisionKind, std::optional<KeptDecision> keep, bool waits)
{
    // The newest decision is the one that counts: an earlier one not on its way (waiting to be sent again, or
    // for its turn) goes, and one on its way is never sent again.
    const quint64 id = ++m_made;
    if (!decisionKind.isEmpty()) {
        m_changes.removeIf([&](const Change &c) {
            return (c.awaitingResend || c.sent == 0) && c.clipId == clipId && c.decisionKind == decisionKind;
        });
        m_newestOfKind.insert(kindKey(clipId, decisionKind), id);
        // This one is what the engine must end with now; it takes the watch over once the engine has it.
        m_takenOverLate.remove(kindKey(clipId, decisionKind));
    }
    if (keep) {
        // An earlier decision on the same clip still kept may reach the engine before this one: the engine
        // showing it is no one else's decision.
        const auto earlier = m_kept.decisions().constFind(clipId);
        if (earlier != m_kept.decisions().cend() && earlier->videoId == keep->videoId &&
            earlier->jobId == keep->jobId && earlier->createdAt == keep->createdAt) {
            for (const QString &review : earlier->replaces + QList<QString>{earlier->review}) {
                if (!keep->replaces.contains(review))
                    keep->replaces.append(review);
            }
        }
        m_kept.keep(*keep);
    }
    const bool kept = keep.has_value();
    m_changes.append(Change{id, clipId, std::move(change), std::nullopt, withdrawsPosts, decisionKind,
                            std::move(work), std::move(failed), 0, waits, kept, std::move(keep)});
    return id;
}

bool ClipChangesInFlight::sendsNow(quint64 id) const
{
    const auto it = find(id);
    return it != m_changes.cend() && !it->awaitingResend && !earlierOnItsWay(*it);
}

const ClipChangesInFlight::Change *ClipChangesInFlight::send(quint64 id)
{
    const auto it = find(id);
    if (it == m_changes.end())
        return nullptr;
    ++it->sent;
    it->awaitingResend = false;
    return &*it;
}

std::optional<quint64> ClipChangesInFlight::nextInTurn(const QString &clipId,
                                                       const QString &decisionKind) const
{
    if (decisionKind.isEmpty())
        return std::nullopt;
    const auto next = find(m_newestOfKind.value(kindKey(clipId, decisionKind)));
    if (next == m_changes.cend() || next->sent > 0 || next->awaitingResend || earlierOnItsWay(*next))
        return std::nullopt;
    return next->id;
}

void ClipChangesInFlight::waitForEngine(quint64 id)
{
    const auto it = find(id);
    if (it != m_changes.end())
        it->awaitingResend = true;
}

ClipChangesInFlight::Outcome ClipChangesInFlight::answered(quint64 id,
                                                           const std::optional<EngineFailure> &failure,
                                                           quint64 asked,
                                                           const std::weak_ptr<EngineClient> &sentTo)
{
    const auto it = find(id);
    if (it == m_changes.end())
        return Outcome::Gone;
    if (failure && failure->kind == EngineFailure::Kind::Transport && !it->decisionKind.isEmpty())
        m_unanswered.append(Unanswered{kindKey(it->clipId, it->decisionKind), it->change, sentTo});
    if (!failure) {
        // Taken: snapshots asked for from now on hold it, and one asked for before may still come without it.
        it->takenAt = asked;
        forget(*it);
        return Outcome::Taken;
    }
    // No answer came, so the engine may never have read it (it went away, or dropped the connection): a
    // change that may be sent twice waits for the engine to answer again, unless a newer one of its kind was
    // made since, in flight or already stored. A few times at most: an engine that never answers it must not
    // be asked forever.
    const bool unanswered = failure->kind == EngineFailure::Kind::Transport;
    if (unanswered && !isNewestOfKind(*it)) {
        drop(it);
        return Outcome::Superseded;
    }
    if (unanswered && !it->decisionKind.isEmpty() && it->sent < kSendsOfAnUnansweredChange) {
        it->awaitingResend = true;
        return Outcome::Resend;
    }
    drop(it);
    return Outcome::Dropped;
}

void ClipChangesInFlight::retireTaken(quint64 asked)
{
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        if (it->takenAt && *it->takenAt < asked) {
            const qsizetype at = it - m_changes.begin();
            const QString key = kindKey(it->clipId, it->decisionKind);
            const bool olderMayComeLate =
                std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
                            [&](const Unanswered &older) { return older.key == key; });
            if (!it->decisionKind.isEmpty() && isNewestOfKind(*it) && olderMayComeLate)
                m_takenOverLate.insert(key, *it);
            drop(it);
            it = m_changes.begin() + at;
        } else {
            ++it;
        }
    }
}

QList<ClipChangesInFlight::Change>
ClipChangesInFlight::overruledLate(const Snapshot &snapshot, const std::shared_ptr<EngineClient> &engine)
{
    QList<Change> again;
    const auto forgetOlder = [this](const QString &key) {
        m_unanswered.removeIf([&](const Unanswered &older) { return older.key == key; });
    };
    for (auto taken = m_takenOverLate.begin(); taken != m_takenOverLate.end();) {
        const QString key = taken.key();
        const auto clip = std::find_if(snapshot.clips.cbegin(), snapshot.clips.cend(),
                                       [&](const Clip &c) { return c.id == taken->clipId; });
        if (clip == snapshot.clips.cend()) {
            forgetOlder(key);
            taken = m_takenOverLate.erase(taken);
            continue;
        }
        Clip newest = *clip;
        taken->change(newest);
        if (newest == *clip) {
            ++taken;
            continue;
        }
        // What the engine shows is an older decision's, or no decision of the user's at all.
        const auto late =
            std::find_if(m_unanswered.cbegin(), m_unanswered.cend(), [&](const Unanswered &older) {
                if (older.key != key)
                    return false;
                Clip olderShown = *clip;
                older.change(olderShown);
                return olderShown == *clip;
            });
        if (late == m_unanswered.cend()) {
            // Someone else decided since: that is not the late sending's doing, and not undone here.
            forgetOlder(key);
        } else {
            qCInfo(lcStore).noquote()
                << "an older decision came late over the newest, which goes again:" << taken->clipId;
            m_unanswered.erase(late);
            again.append(*taken);
        }
        taken = m_takenOverLate.erase(taken);
    }
    // An engine that no longer answers takes nothing more: what it took before it ended shows in this first
    // snapshot of the next one.
    m_unanswered.removeIf([&](const Unanswered &older) { return older.sentTo.lock() != engine; });
    for (auto taken = m_takenOverLate.begin(); taken != m_takenOverLate.end();) {
        const bool olderMayComeLate =
            std::any_of(m_unanswered.cbegin(), m_unanswered.cend(),
                        [&](const Unanswered &older) { return older.key == taken.key(); });
        taken = olderMayComeLate ? std::next(taken) : m_takenOverLate.erase(taken);
    }
    return again;
}

QList<quint64> ClipChangesInFlight::toResend() const
{
    QList<quint64> waiting;
    for (const Change &change : m_changes) {
        if (change.awaitingResend)
            waiting.append(change.id);
    }
    return waiting;
}

bool ClipChangesInFlight::waitsToResend(quint64 id) const
{
    const auto it = find(id);
    return it != m_changes.cend() && it->awaitingResend && isNewestOfKind(*it) && !earlierOnItsWay(*it);
}

QList<quint64> ClipChangesInFlight::onTheirWay(const QString &decisionKind) const
{
    QList<quint64> ids;
    for (const Change &change : m_changes) {
        if (change.decisionKind == decisionKind && change.sent > 0 && !change.awaitingResend &&
            !change.takenAt)
            ids.append(change.id);
    }
    return ids;
}

bool ClipChangesInFlight::anyAwaitingResend() const
{
    return std::any_of(m_changes.cbegin(), m_changes.cend(),
                       [](const Change &c) { return c.awaitingResend; });
}

std::optional<Snapshot> ClipChangesInFlight::laidOver(const Snapshot &snapshot) const
{
    std::optional<Snapshot> laid;
    for (const Change &inFlight : m_changes) {
        // A decision replaced by a newer one is not shown again over it, also when the newer one is stored.
        if (!isNewestOfKind(inFlight))
            continue;
        const QList<Clip> &clips = laid ? laid->clips : snapshot.clips;
        const auto at = std::find_if(clips.cbegin(), clips.cend(),
                                     [&](const Clip &clip) { return clip.id == inFlight.clipId; });
        if (at == clips.cend())
            continue;
        Clip changed = *at;
        inFlight.change(changed);
        if (changed == *at)
            continue;
        const qsizetype index = at - clips.cbegin();
        if (!laid)
            laid = snapshot;
        laid->clips[index] = std::move(changed);
    }
    // A rejection in flight: the posts a snapshot still shows waiting stay withdrawn.
    for (const Change &inFlight : m_changes) {
        if (!inFlight.withdrawsPosts)
            continue;
        const Snapshot &from = laid ? *laid : snapshot;
        QList<Publication> publications = from.publications.value_or(QList<Publication>());
        QList<PostingPlan> plans = from.plans.value_or(QList<PostingPlan>());
        if (!withdrawPosts(inFlight.clipId, publications, plans))
            continue;
        if (!laid)
            laid = snapshot;
        if (laid->publications)
            laid->publications = std::move(publications);
        if (laid->plans)
            laid->plans = std::move(plans);
    }
    return laid;
}

bool ClipChangesInFlight::withdrawPosts(const QString &clipId, QList<Publication> &publications,
                                        QList<PostingPlan> &plans)
{
    // What the engine does with a rejected clip: its posts that have not gone out are cancelled and it
    // leaves the plans not set aside. Looked for first, so that lists it leaves alone are not copied.
    const auto waiting = [&](const Publication &p) {
        return p.clipId == clipId && p.status != u"published" && p.status != u"canceled";
    };
    const auto holds = [&](const PostingPlan &plan) {
        return plan.status != u"rejected" &&
               std::any_of(plan.items.cbegin(), plan.items.cend(),
                           [&](const PlanItem &item) { return item.clipId == clipId; });
    };
    if (std::none_of(publications.cbegin(), publications.cend(), waiting) &&
        std::none_of(plans.cbegin(), plans.cend(), holds))
        return false;
    for (Publication &publication : publications) {
        if (waiting(publication))
            publication.status = QStringLiteral("canceled");
    }
    for (PostingPlan &plan : plans) {
        if (holds(plan))
            plan.items.removeIf([&](const PlanItem &item) { return item.clipId == clipId; });
    }
    return true;
}

QHash<QString, KeptDecision> ClipChangesInFlight::takeDecisionsToRestore()
{
    QHash<QString, KeptDecision> restoring;
    const QHash<QString, KeptDecision> earlier = std::exchange(m_decisionsToRestore, {});
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        if (!m_newestOfKind.contains(kindKey(it.key(), reviewKind())))
            restoring.insert(it.key(), it.value());
    }
    return restoring;
}

QString ClipChangesInFlight::kindKey(const QString &clipId, const QString &decisionKind)
{
    return decisionKind + u'\n' + clipId;
}

bool ClipChangesInFlight::isNewestOfKind(const Change &change) const
{
    return change.decisionKind.isEmpty() ||
           m_newestOfKind.value(kindKey(change.clipId, change.decisionKind)) == change.id;
}

bool ClipChangesInFlight::earlierOnItsWay(const Change &change) const
{
    if (change.decisionKind.isEmpty())
        return false;
    return std::any_of(m_changes.cbegin(), m_changes.cend(), [&](const Change &c) {
        return c.id != change.id && c.clipId == change.clipId && c.decisionKind == change.decisionKind &&
               c.sent > 0 && !c.awaitingResend && !c.takenAt;
    });
}

QList<ClipChangesInFlight::Change>::iterator ClipChangesInFlight::find(quint64 id)
{
    return std::find_if(m_changes.begin(), m_changes.end(), [&](const Change &c) { return c.id == id; });
}

QList<ClipChangesInFlight::Change>::const_iterator ClipChangesInFlight::find(quint64 id) const
{
    return std::find_if(m_changes.cbegin(), m_changes.cend(), [&](const Change &c) { return c.id == id; });
}

void ClipChangesInFlight::drop(QList<Change>::iterator change)
{
    forget(*change);
    if (!change->decisionKind.isEmpty() && isNewestOfKind(*change))
        m_newestOfKind.remove(kindKey(change->clipId, change->decisionKind));
    m_changes.erase(change);
}

void ClipChangesInFlight::forget(Change &change)
{
    if (!change.kept || !isNewestOfKind(change))
        return;
    change.kept = false;
    forgetKept(change.clipId);
}

void ClipChangesInFlight::forgetKept(const QString &clipId)
{
    m_kept.forgetDecision(clipId);
}

} // namespace tavo
