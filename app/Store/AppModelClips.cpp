// One clip: the review decision, its names, a headline, a change asked in plain words, the editor's cut, an
// earlier version, and the words the editor works on.
#include "AppModel.h"
#include "Common/LocaleFormat.h"
#include "Records/Json.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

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

void AppModel::changeClipInFlight(QString clipId, std::function<void(Clip &)> change, Work work,
                                  std::function<void()> failed, bool withdrawsPosts, QString decisionKind,
                                  std::optional<KeptDecision> keep)
{
    // A decision made while the engine starts again (its page stays meanwhile) waits for it; anything else
    // needs an engine now, and one refused at once never shows: no snapshot comes to take it back while
    // there is no engine, so it would stand as if taken.
    const bool waits = !m_client && !decisionKind.isEmpty() && m_knowsEngineState &&
                       m_engineState.kind == EngineState::Kind::Starting;
    if (!m_client && !waits) {
        perform(std::nullopt, std::move(work), std::move(failed));
        return;
    }
    // Held by value: the change is shown first, and a view that gave its clip's record by reference moves on
    // to another clip as it sees it (Review shows the next one), before the change is laid over snapshots.
    changeClipInPlace(clipId, change);
    if (withdrawsPosts)
        withdrawPostsInPlace(clipId);
    // Shown, one that waits for the new engine is sent once it answers, as one that got no answer is, and one
    // that waits for the answer to the clip's decision before it once that answer comes.
    const quint64 id = m_clipChanges.add(clipId, std::move(change), std::move(work), std::move(failed),
                                         withdrawsPosts, decisionKind, std::move(keep), waits);
    if (m_clipChanges.sendsNow(id))
        sendClipChange(id);
}

bool AppModel::inKeptLibrary(const std::optional<QString> &library) const
{
    // Told only when both the kept change and this engine's settings name one.
    return !library || !m_settings || !m_settings->library || *m_settings->library == *library;
}

void AppModel::restoreDecisions()
{
    if (!m_clipChanges.hasDecisionsToRestore() || !m_rev)
        return;
    const QHash<QString, KeptDecision> restoring = m_clipChanges.takeDecisionsToRestore();
    for (const KeptDecision &kept : restoring) {
        const std::optional<Clip> found = clip(kept.clipId);
        // Sent only to the clip it was made for, while the engine shows it as the decision found it: another
        // clip under the same id (a new library), or one someone decided on since, is not the user's choice.
        const bool same = found && found->videoId == kept.videoId && found->jobId == kept.jobId &&
                          found->createdAt == kept.createdAt && inKeptLibrary(kept.library);
        if (same && found->review != kept.review && kept.replaces.contains(found->review)) {
            qCInfo(lcStore).noquote()
                << "sending a decision an earlier run kept:" << kept.clipId << kept.review;
            setReview(*found, kept.review);
            continue;
        }
        qCInfo(lcStore).noquote() << "a kept decision is let go:" << kept.clipId << kept.review
                                  << (!found                         ? "(its clip is gone)"
                                      : !same                        ? "(another clip has its id)"
                                      : found->review == kept.review ? "(the engine has it)"
                                                                     : "(decided since)");
        m_clipChanges.forgetKept(kept.clipId);
    }
}

void AppModel::sayWhatWasNotRead()
{
    // Said once, where the user works, when what was read of it is sent: the first snapshot.
    if (!m_rev || std::exchange(m_notReadSaid, true))
        return;
    QStringList unread;
    if (!m_kept.readProblem().isEmpty())
        unread.append(m_kept.readProblem());
    if (const qsizetype earlier = m_clipChanges.earlierFormLetGo(); earlier > 0)
        unread.append(earlier == 1
                          ? QStringLiteral("A review decision an earlier version of tavo kept could "
                                           "not be matched to its clip and was not sent.")
                          : QStringLiteral("%1 review decisions an earlier version of tavo kept could "
                                           "not be matched to their clips and were not sent.")
                                .arg(earlier));
    // What is lost is not to be missed: it stays until the user closes it.
    if (!unread.isEmpty())
        showUntilClosed(unread.join(u' '), true);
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
    if (!m_banner || m_banner->message != sentWhenBack() || m_clientSaves.anyUnsent())
        return;
    if (m_clipChanges.anyAwaitingResend())
        return;
    setBanner(m_bannerUntilClosed);
}

void AppModel::sendClipChange(quint64 id)
{
    const ClipChangesInFlight::Change *change = m_clipChanges.send(id);
    if (!change)
        return;
    // The review the engine showed before the user decided: where the clip goes back to when the engine
    // refuses the decision.
    const QString before = change->keep ? change->keep->replaces.value(0) : QString();
    perform(
        std::nullopt,
        [store = QPointer<AppModel>(this), id, work = change->work, clip = change->clipId,
         kind = change->decisionKind, before](std::shared_ptr<EngineClient> engine) {
            return settleInFlight(store, id, clip, kind, before, work, std::move(engine));
        },
        change->failed);
}

void AppModel::sendNextInTurn(const QString &clipId, const QString &decisionKind)
{
    const std::optional<quint64> next = m_clipChanges.nextInTurn(clipId, decisionKind);
    if (!next)
        return;
    if (m_client)
        sendClipChange(*next);
    else
        m_clipChanges.waitForEngine(*next);
}

void AppModel::resendUnansweredClipChanges()
{
    if (!m_client)
        return;
    sayWhatWasNotRead();
    restoreClientCopies();
    restoreDecisions();
    for (const quint64 id : m_clipChanges.toResend()) {
        if (m_clipChanges.waitsToResend(id))
            sendClipChange(id);
    }
}

QCoro::Task<std::optional<EngineFailure>> AppModel::settleInFlight(QPointer<AppModel> store, quint64 change,
                                                                   QString clipId, QString decisionKind,
                                                                   QString before, Work work,
                                                                   std::shared_ptr<EngineClient> engine)
{
    const std::weak_ptr<EngineClient> sentTo = engine;
    std::optional<EngineFailure> failure = co_await work(std::move(engine));
    if (!store)
        co_return failure;
    const ClipChangesInFlight::Outcome outcome =
        store->m_clipChanges.answered(change, failure, store->m_snapshotsAsked, sentTo);
    // This one has its answer: the clip's decision made after it goes now, and reaches the engine after it.
    store->sendNextInTurn(clipId, decisionKind);
    switch (outcome) {
    case ClipChangesInFlight::Outcome::Taken:
        store->clearSentWhenBackOnceSent();
        break;
    case ClipChangesInFlight::Outcome::Superseded:
        // The user's later choice is what counts, and it has gone on its own: this one's end is not a
        // failure of anything the user still holds.
        qCInfo(lcStore).noquote() << "a replaced decision got no answer:" << failure->message;
        co_return std::nullopt;
    case ClipChangesInFlight::Outcome::Resend:
        qCInfo(lcStore).noquote() << "kept to send again:" << failure->message;
        failure->message = sentWhenBack();
        break;
    case ClipChangesInFlight::Outcome::Dropped: // refused: the engine's state shows again
        // A refused review decision of a clip that is still there, and that the user has not decided on
        // again since, goes back to where it was at once: the state the runner asks for may be slow to come
        // from an engine that refuses (its store held by another program refuses reads too). The clip is
        // named, as several may go back at once. A store that does not poll leaves what it showed.
        if (failure && !failure->isCancelled() && decisionKind == ClipChangesInFlight::reviewKind() &&
            failure->engine.code != u"not_found" && !before.isEmpty() && store->m_pollCancel &&
            store->clip(clipId) && !store->m_clipChanges.decidedAgain(clipId, decisionKind)) {
            store->changeClipInPlace(clipId, [&before](Clip &stored) { stored.review = before; });
            failure->message = store->notStored(change, clipId, before, failure->message);
        }
        break;
    case ClipChangesInFlight::Outcome::Gone:
        break;
    }
    co_return failure;
}

QString AppModel::notStored(quint64 change, const QString &clipId, const QString &back, const QString &why)
{
    // A burst of refusals (the engine's store held by another program) comes one answer at a time, each after
    // the engine's own wait for its store: seconds apart, longer than a banner shows. The banner names every
    // clip refused while it shows, and every one whose decision was on its way at the refusal before.
    const bool sameBurst =
        (m_banner && m_banner->message == m_notStoredShown) || m_notStoredBurst.contains(change);
    if (!sameBurst)
        m_notStored.clear();
    m_notStoredBurst = m_clipChanges.onTheirWay(ClipChangesInFlight::reviewKind());
    const std::optional<Clip> found = clip(clipId);
    const QString title = found && !found->title.trimmed().isEmpty()
                              ? u'\u201c' + found->title.trimmed() + u'\u201d'
                              : QStringLiteral("an untitled clip");
    m_notStored.removeIf([&](const NotStored &named) { return named.clipId == clipId; });
    m_notStored.append(NotStored{clipId, title, back});
    // A clip decided again since its refusal is no longer where the refusal took it: not named.
    m_notStored.removeIf([this](const NotStored &named) {
        const std::optional<Clip> now = clip(named.clipId);
        return !now || now->review != named.back ||
               m_clipChanges.decidedAgain(named.clipId, ClipChangesInFlight::reviewKind());
    });
    QStringList titles;
    bool fromReview = true;
    for (const NotStored &named : std::as_const(m_notStored)) {
        if (!titles.contains(named.title))
            titles.append(named.title);
        fromReview = fromReview && named.back == u"unreviewed";
    }
    const bool one = titles.size() == 1;
    const QString what =
        one ? QStringLiteral("Your decision on %1 wasn't stored").arg(titles.first())
            : QStringLiteral("Your decisions on %1 weren't stored").arg(LocaleFormat::andList(titles));
    const QString where = fromReview ? (one ? QStringLiteral("so the clip is back in Review")
                                            : QStringLiteral("so the clips are back in Review"))
                                     : (one ? QStringLiteral("so the clip is as it was")
                                            : QStringLiteral("so the clips are as they were"));
    m_notStoredShown = QStringLiteral("%1, %2. %3").arg(what, where, why);
    return m_notStoredShown;
}

void AppModel::makeAgainOverLate(const Snapshot &snapshot, const std::shared_ptr<EngineClient> &engine)
{
    for (ClipChangesInFlight::Change &newest : m_clipChanges.overruledLate(snapshot, engine)) {
        std::optional<KeptDecision> keep = std::move(newest.keep);
        if (keep && newest.decisionKind == ClipChangesInFlight::reviewKind()) {
            // The engine shows the late one now: the kept decision goes over it at the next start too.
            const auto shown = std::find_if(snapshot.clips.cbegin(), snapshot.clips.cend(),
                                            [&](const Clip &c) { return c.id == newest.clipId; });
            if (shown != snapshot.clips.cend() && !keep->replaces.contains(shown->review))
                keep->replaces.append(shown->review);
        }
        // Laid over the snapshot being applied, so the late one never shows.
        const quint64 id = m_clipChanges.add(newest.clipId, std::move(newest.change), std::move(newest.work),
                                             std::move(newest.failed), newest.withdrawsPosts,
                                             newest.decisionKind, std::move(keep), false);
        if (m_clipChanges.sendsNow(id))
            sendClipChange(id);
    }
}

void AppModel::withdrawPostsInPlace(const QString &clipId)
{
    QList<Publication> publications = m_allPublications;
    QList<PostingPlan> plans = m_allPlans;
    if (!ClipChangesInFlight::withdrawPosts(clipId, publications, plans))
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
    // Kept for the next start with what tells this clip from another of its id, and the review it replaces.
    KeptDecision keep;
    keep.clipId = clip.id;
    keep.review = review;
    const std::optional<Clip> stored = this->clip(clip.id);
    keep.replaces = {stored ? stored->review : clip.review};
    keep.videoId = clip.videoId;
    keep.jobId = clip.jobId;
    keep.createdAt = clip.createdAt;
    if (m_settings)
        keep.library = m_settings->library;
    changeClipInFlight(
        clip.id, [review](Clip &stored) { stored.review = review; },
        [id = clip.id, patch](std::shared_ptr<EngineClient> engine) {
            auto call = engine->send<Clip>("PATCH", clipPath(id), {}, patch);
            return settle<Clip>(std::move(engine), std::move(call));
        },
        {}, review == u"rejected", ClipChangesInFlight::reviewKind(), std::move(keep));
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
    if (!m_client) {
        show(EngineError::engineDown().message, true);
        return;
    }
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

QCoro::Task<std::optional<QList<TranscriptWord>>> AppModel::transcript(Clip clip, EngineCancelToken cancel)
{
    const std::shared_ptr<EngineClient> engine = m_client;
    if (!engine)
        co_return std::nullopt;
    const EngineResult<ClipTranscript> answer = co_await engine->transcript(clip.id, std::move(cancel));
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.value().words;
}

} // namespace tavo
