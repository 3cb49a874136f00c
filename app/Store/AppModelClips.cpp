// One clip: the review decision, its names, a headline, a change asked in plain words, the editor's cut, an
// earlier version, and the words the editor works on.
#include "AppModel.h"
#include "Records/Json.h"

#include <QLoggingCategory>
#include <QSettings>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

constexpr int kSendsOfAnUnansweredChange = 3;
const QString kReviewKind = QStringLiteral("review");
// The review decisions the engine has not taken yet, by clip.
const QString kDecisionsKey = QStringLiteral("decisionsToSend");

EnginePath clipPath(const QString &clipId)
{
    return EnginePath("clips").id(clipId);
}

} // namespace

void AppModel::changeClipInPlace(const QString &clipId, const std::function<void(Clip &)> &change)
{
    const auto found = std::find_if(m_allClips.cbegin(), m_allClips.cend(),
                                    [&](const Clip &clip) { return clip.id == clipId; });
    if (found == m_allClips.cend())
        return;
    const qsizetype at = found - m_allClips.cbegin();
    // One clip changed where it stands: the lists made from the client's clips are mended, not made again
    // from every clip, and the lists let go are freed off the GUI thread.
    QList<Clip> next = m_allClips;
    change(next[at]);
    Retired retired;
    if (!mendClientClips(next, {at}))
        retired.emplace_back(std::exchange(m_clientClips, {}));
    if (m_clipIndex.of.isSharedWith(m_allClips))
        retired.emplace_back(std::exchange(m_clipIndex.of, next));
    retired.emplace_back(std::exchange(m_allClips, std::move(next)));
    Q_EMIT allClipsChanged();
    release(std::move(retired));
}

void AppModel::replaceClipInPlace(const QString &clipId, const Clip &clip)
{
    changeClipInPlace(clipId, [&](Clip &stored) { stored = clip; });
}

void AppModel::changeClipInFlight(const QString &clipId, std::function<void(Clip &)> change, Work work,
                                  std::function<void()> failed, bool withdrawsPosts,
                                  const QString &decisionKind, const QString &value)
{
    changeClipInPlace(clipId, change);
    if (withdrawsPosts)
        withdrawPostsInPlace(clipId);
    // A decision made while the engine starts again (its page stays meanwhile) waits for it; anything else
    // needs an engine now.
    const bool waits = !m_client && !decisionKind.isEmpty() && m_knowsEngineState &&
                       m_engineState.kind == EngineState::Kind::Starting;
    if (!m_client && !waits) {
        perform(std::nullopt, std::move(work), std::move(failed));
        return;
    }
    // The newest decision is the one that counts: an earlier one still waiting to be sent again goes, and one
    // still in flight is never sent again.
    const quint64 id = ++m_clipChangesMade;
    if (!decisionKind.isEmpty()) {
        m_clipChangesInFlight.removeIf([&](const ClipChangeInFlight &c) {
            return c.awaitingResend && c.clipId == clipId && c.decisionKind == decisionKind;
        });
        m_newestOfKind.insert(kindKey(clipId, decisionKind), id);
    }
    if (!value.isEmpty())
        keepDecision(clipId, value);
    m_clipChangesInFlight.append(ClipChangeInFlight{id, clipId, std::move(change), std::nullopt,
                                                    withdrawsPosts, decisionKind, std::move(work),
                                                    std::move(failed), 0, false, value});
    // Shown, it waits for the new engine, as one that got no answer does.
    if (waits) {
        m_clipChangesInFlight.last().awaitingResend = true;
        return;
    }
    sendClipChange(m_clipChangesInFlight.last());
}

QString AppModel::kindKey(const QString &clipId, const QString &decisionKind)
{
    return decisionKind + u'\n' + clipId;
}

bool AppModel::isNewestOfKind(const ClipChangeInFlight &change) const
{
    return change.decisionKind.isEmpty() ||
           m_newestOfKind.value(kindKey(change.clipId, change.decisionKind)) == change.id;
}

void AppModel::dropClipChange(QList<ClipChangeInFlight>::iterator change)
{
    forgetDecision(*change);
    if (!change->decisionKind.isEmpty() && isNewestOfKind(*change))
        m_newestOfKind.remove(kindKey(change->clipId, change->decisionKind));
    m_clipChangesInFlight.erase(change);
}

void AppModel::keepDecision(const QString &clipId, const QString &review)
{
    QSettings defaults;
    QVariantMap kept = defaults.value(kDecisionsKey).toMap();
    kept.insert(clipId, review);
    defaults.setValue(kDecisionsKey, kept);
}

void AppModel::forgetDecision(ClipChangeInFlight &change)
{
    // Only the newest decision for the clip holds the kept one: an older one ending leaves it.
    if (change.value.isEmpty() || !isNewestOfKind(change))
        return;
    change.value.clear();
    forgetKeptDecision(change.clipId);
}

void AppModel::forgetKeptDecision(const QString &clipId)
{
    QSettings defaults;
    QVariantMap kept = defaults.value(kDecisionsKey).toMap();
    if (kept.remove(clipId) == 0)
        return;
    if (kept.isEmpty())
        defaults.remove(kDecisionsKey);
    else
        defaults.setValue(kDecisionsKey, kept);
}

QHash<QString, QString> AppModel::keptDecisions()
{
    QHash<QString, QString> kept;
    const QVariantMap stored = QSettings().value(kDecisionsKey).toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!it.value().toString().isEmpty())
            kept.insert(it.key(), it.value().toString());
    }
    return kept;
}

void AppModel::restoreDecisions()
{
    if (m_decisionsToRestore.isEmpty() || !m_rev)
        return;
    const QHash<QString, QString> restoring = std::exchange(m_decisionsToRestore, {});
    for (auto it = restoring.cbegin(); it != restoring.cend(); ++it) {
        const QString &clipId = it.key();
        const QString &review = it.value();
        // Decided again in this run already: that decision is the newer one.
        if (m_newestOfKind.contains(kindKey(clipId, kReviewKind)))
            continue;
        const std::optional<Clip> found = clip(clipId);
        if (found && found->review != review) {
            qCInfo(lcStore).noquote() << "sending a decision an earlier run kept:" << clipId << review;
            setReview(*found, review);
            continue;
        }
        if (!found)
            qCInfo(lcStore).noquote() << "a kept decision's clip is gone:" << clipId << review;
        forgetKeptDecision(clipId);
    }
}

const QString &AppModel::sentWhenBack()
{
    static const QString message =
        QStringLiteral("The engine isn't answering. This will be sent again when it does.");
    return message;
}

void AppModel::clearSentWhenBackOnceSent()
{
    // The banner promised that what waited would be sent: once all of it has been, it no longer holds.
    if (!m_banner || m_banner->message != sentWhenBack() || !m_unsentSaves.isEmpty())
        return;
    if (std::any_of(m_clipChangesInFlight.cbegin(), m_clipChangesInFlight.cend(),
                    [](const ClipChangeInFlight &c) { return c.awaitingResend; }))
        return;
    setBanner(std::nullopt);
}

void AppModel::sendClipChange(ClipChangeInFlight &change)
{
    ++change.sent;
    change.awaitingResend = false;
    perform(
        std::nullopt,
        [store = QPointer<AppModel>(this), id = change.id,
         work = change.work](std::shared_ptr<EngineClient> engine) {
            return settleInFlight(store, id, work, std::move(engine));
        },
        change.failed);
}

void AppModel::resendUnansweredClipChanges()
{
    if (!m_client)
        return;
    restoreDecisions();
    // By id: a sending that ends at once takes its change off the list being walked.
    QList<quint64> waiting;
    for (const ClipChangeInFlight &change : std::as_const(m_clipChangesInFlight)) {
        if (change.awaitingResend)
            waiting.append(change.id);
    }
    for (const quint64 id : std::as_const(waiting)) {
        const auto it = std::find_if(m_clipChangesInFlight.begin(), m_clipChangesInFlight.end(),
                                     [&](const ClipChangeInFlight &c) { return c.id == id; });
        if (it != m_clipChangesInFlight.end() && it->awaitingResend && isNewestOfKind(*it))
            sendClipChange(*it);
    }
}

QCoro::Task<std::optional<EngineFailure>> AppModel::settleInFlight(QPointer<AppModel> store, quint64 change,
                                                                   Work work,
                                                                   std::shared_ptr<EngineClient> engine)
{
    std::optional<EngineFailure> failure = co_await work(std::move(engine));
    if (!store)
        co_return failure;
    auto &inFlight = store->m_clipChangesInFlight;
    const auto it = std::find_if(inFlight.begin(), inFlight.end(),
                                 [&](const ClipChangeInFlight &c) { return c.id == change; });
    if (it == inFlight.end())
        co_return failure;
    if (!failure) {
        // Taken: snapshots asked for from now on hold it, and one asked for before may still come without it.
        it->takenAt = store->m_snapshotsAsked;
        store->forgetDecision(*it);
        store->clearSentWhenBackOnceSent();
        co_return failure;
    }
    // No answer came, so the engine may never have read it (it went away, or dropped the connection): a
    // change that may be sent twice waits for the engine to answer again, unless a newer one of its kind
    // was made since, in flight or already stored. A few times at most: an engine that never answers it
    // must not be asked forever.
    const bool unanswered = failure->kind == EngineFailure::Kind::Transport;
    const bool superseded = !store->isNewestOfKind(*it);
    if (unanswered && superseded) {
        // The user's later choice is what counts, and it has gone on its own: this one's end is not a
        // failure of anything the user still holds.
        qCInfo(lcStore).noquote() << "a replaced decision got no answer:" << failure->message;
        store->dropClipChange(it);
        co_return std::nullopt;
    }
    if (unanswered && !it->decisionKind.isEmpty() && it->sent < kSendsOfAnUnansweredChange) {
        it->awaitingResend = true;
        qCInfo(lcStore).noquote() << "kept to send again:" << failure->message;
        failure->message = sentWhenBack();
        co_return failure;
    }
    // Refused: the engine's state shows again.
    store->dropClipChange(it);
    co_return failure;
}

void AppModel::retireTakenChanges(quint64 asked)
{
    for (auto it = m_clipChangesInFlight.begin(); it != m_clipChangesInFlight.end();) {
        if (it->takenAt && *it->takenAt < asked) {
            const qsizetype at = it - m_clipChangesInFlight.begin();
            dropClipChange(it);
            it = m_clipChangesInFlight.begin() + at;
        } else {
            ++it;
        }
    }
}

std::optional<Snapshot> AppModel::withChangesInFlight(const Snapshot &snapshot) const
{
    std::optional<Snapshot> laid;
    for (const ClipChangeInFlight &inFlight : m_clipChangesInFlight) {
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
    for (const ClipChangeInFlight &inFlight : m_clipChangesInFlight) {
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

bool AppModel::withdrawPosts(const QString &clipId, QList<Publication> &publications,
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

void AppModel::withdrawPostsInPlace(const QString &clipId)
{
    QList<Publication> publications = m_allPublications;
    QList<PostingPlan> plans = m_allPlans;
    if (!withdrawPosts(clipId, publications, plans))
        return;
    setAllPublications(std::move(publications));
    setAllPlans(std::move(plans));
}

void AppModel::setReview(const Clip &clip, const QString &review)
{
    // The decision shows at once and stays while it is in flight; a refusal brings the engine's state back
    // (the runner asks for it). A rejected clip's waiting posts go with it, and stay gone while it is in
    // flight.
    ClipPatch patch;
    patch.review = review;
    changeClipInFlight(
        clip.id, [review](Clip &stored) { stored.review = review; },
        [id = clip.id, patch](std::shared_ptr<EngineClient> engine) {
            auto call = engine->send<Clip>("PATCH", clipPath(id), {}, patch);
            return settle<Clip>(std::move(engine), std::move(call));
        },
        {}, review == u"rejected", kReviewKind, review);
}

void AppModel::rename(const Clip &clip, const QString &title, const QString &description,
                      const std::optional<QString> &hook, std::function<void()> failed)
{
    const bool hookChanged = hook && *hook != clip.hook.value_or(QString());
    if (title == clip.title && description == clip.description && !hookChanged)
        return;
    ClipPatch patch;
    patch.title = title;
    patch.description = description;
    if (hookChanged)
        patch.hook = hook;
    changeClipInFlight(
        clip.id,
        [title, description, hook, hookChanged](Clip &stored) {
            stored.title = title;
            stored.description = description;
            if (hookChanged)
                stored.hook = hook;
        },
        [id = clip.id, patch](std::shared_ptr<EngineClient> engine) {
            auto call = engine->send<Clip>("PATCH", clipPath(id), {}, patch);
            return settle<Clip>(std::move(engine), std::move(call));
        },
        std::move(failed));
}

void AppModel::useHeadline(const Clip &clip, const QString &headline)
{
    if (headline == clip.title)
        return;
    changeClipInPlace(clip.id, [&](Clip &stored) { stored.title = headline; });
    changeClipInPlace(clip.id, [&](Clip &stored) { stored.hook = headline; });
    changeClip(std::nullopt, clip.id, [id = clip.id, headline](const EngineClient &engine) {
        return engine.useHeadline(id, headline);
    });
}

void AppModel::edit(const Clip &clip, const QString &prompt)
{
    const QString asked = prompt.trimmed();
    if (asked.isEmpty() || m_editing.contains(clip.id))
        return;
    if (!m_client) {
        show(EngineError::engineDown().message, true);
        return;
    }
    QSet<QString> editing = m_editing;
    editing.insert(clip.id);
    setEditing(std::move(editing));
    runClipEdit(QPointer<AppModel>(this), m_client, clip.id, asked);
}

QCoro::Task<> AppModel::runClipEdit(QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                                    QString clipId, QString prompt)
{
    const Running running(store);
    const EngineResult<ClipEditResult> result = co_await engine->editClip(clipId, prompt);
    if (!store)
        co_return;
    if (result.ok())
        store->replaceClipInPlace(clipId, result.value().clip);
    else
        store->show(result.failure().description(), true);
    QSet<QString> editing = store->m_editing;
    editing.remove(clipId);
    store->setEditing(std::move(editing));
}

void AppModel::cut(const Clip &clip, const ClipCutBody &body, std::function<void()> failed)
{
    changeClip(
        std::nullopt, clip.id,
        [id = clip.id, body](const EngineClient &engine) { return engine.cutClip(id, body); },
        std::move(failed));
}

void AppModel::restore(const Clip &clip, const ClipVersion &version)
{
    changeClip(QStringLiteral("Back to the earlier version."), clip.id,
               [id = clip.id, version = version.id](const EngineClient &engine) {
                   return engine.restoreVersion(id, version);
               });
}

void AppModel::changeClip(std::optional<QString> confirmation, const QString &clipId,
                          std::function<EngineClient::Op<HeadlineResult>(const EngineClient &)> request,
                          std::function<void()> failed)
{
    QPointer<AppModel> self(this);
    perform(
        std::move(confirmation),
        [self, id = clipId, request = std::move(request)](std::shared_ptr<EngineClient> engine) {
            auto call = request(*engine);
            return settle<HeadlineResult>(
                std::move(engine), std::move(call),
                [self, id](const HeadlineResult &answer) -> std::optional<EngineFailure> {
                    if (self)
                        self->replaceClipInPlace(id, answer.clip);
                    return std::nullopt;
                });
        },
        std::move(failed));
}

QCoro::Task<std::optional<QList<TranscriptWord>>> AppModel::transcript(Clip clip)
{
    const std::shared_ptr<EngineClient> engine = m_client;
    if (!engine)
        co_return std::nullopt;
    const EngineResult<ClipTranscript> answer = co_await engine->transcript(clip.id);
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.value().words;
}

} // namespace tavo
