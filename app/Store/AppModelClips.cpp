// One clip: the review decision, its names, a headline, a change asked in plain words, the editor's cut, an
// earlier version, and the words the editor works on.
#include "AppModel.h"
#include "Records/Json.h"

namespace tavo {

namespace {

EnginePath clipPath(const QString &clipId)
{
    return EnginePath("clips").id(clipId);
}

} // namespace

void AppModel::changeClipInPlace(const QString &clipId, const std::function<void(Clip &)> &change)
{
    for (Clip &clip : m_allClips) {
        if (clip.id == clipId) {
            change(clip);
            Q_EMIT allClipsChanged();
            return;
        }
    }
}

void AppModel::replaceClipInPlace(const QString &clipId, const Clip &clip)
{
    changeClipInPlace(clipId, [&](Clip &stored) { stored = clip; });
}

void AppModel::withdrawPostsInPlace(const QString &clipId)
{
    // What the engine does with a rejected clip: its posts that have not gone out are cancelled and it
    // leaves the plans not set aside.
    QList<Publication> publications = m_allPublications;
    for (Publication &publication : publications) {
        if (publication.clipId == clipId && publication.status != u"published" &&
            publication.status != u"canceled")
            publication.status = QStringLiteral("canceled");
    }
    setAllPublications(std::move(publications));
    QList<PostingPlan> plans = m_allPlans;
    for (PostingPlan &plan : plans) {
        if (plan.status != u"rejected")
            plan.items.removeIf([&](const PlanItem &item) { return item.clipId == clipId; });
    }
    setAllPlans(std::move(plans));
}

void AppModel::setReview(const Clip &clip, const QString &review)
{
    // The decision shows at once; a refusal brings the engine's state back (the runner asks for it).
    changeClipInPlace(clip.id, [&](Clip &stored) { stored.review = review; });
    if (review == u"rejected")
        withdrawPostsInPlace(clip.id);
    ClipPatch patch;
    patch.review = review;
    perform(std::nullopt, [id = clip.id, patch](std::shared_ptr<EngineClient> engine) {
        auto call = engine->send<Clip>("PATCH", clipPath(id), {}, patch);
        return settle<Clip>(std::move(engine), std::move(call));
    });
}

void AppModel::rename(const Clip &clip, const QString &title, const QString &description,
                      const std::optional<QString> &hook, std::function<void()> failed)
{
    const bool hookChanged = hook && *hook != clip.hook.value_or(QString());
    if (title == clip.title && description == clip.description && !hookChanged)
        return;
    changeClipInPlace(clip.id, [&](Clip &stored) {
        stored.title = title;
        stored.description = description;
        if (hookChanged)
            stored.hook = hook;
    });
    ClipPatch patch;
    patch.title = title;
    patch.description = description;
    if (hookChanged)
        patch.hook = hook;
    perform(
        std::nullopt,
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
