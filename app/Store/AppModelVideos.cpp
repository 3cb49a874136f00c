// Source videos and their cutting jobs: adding, cutting again, asking for changes or more clips, stopping,
// starting again, rendering again and deleting.
#include "AppModel.h"

#include <QFileInfo>

namespace tavo {

namespace {

// Starts engine work on videos and follows the jobs that come of it. Typed text is sorted into a
// file or a link, and an accepted single add selects the new video; a list of items goes through
// addInTurn instead. Recutting, asking for more clips and retrying pass awaiting() to settle,
// which leads to awaitEnd: it has tellEnd report a job that is already over, or keeps the id in
// m_awaitedJobs. A prompt edit runs as its own coroutine, with m_editingVideos holding the videos
// being edited.
std::optional<QString> idOf(const std::optional<Workspace> &client)
{
    return client ? std::optional<QString>(client->id) : std::nullopt;
}

} // namespace

void AppModel::add(const QString &input, std::optional<JobOptionsPatch> options, AddEnded ended)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return;
    QPointer<AppModel> self(this);
    // A sheet that sent the text and closed: the text goes back to whoever can show it again, with the
    // banner's reason. One that waits for the answer hears it itself.
    const auto refused = [self, text, ended] {
        if (!self)
            return;
        // Read when the refusal comes, not when the text was sent; without a banner the reason is
        // an empty string.
        const QString why = self->banner() ? self->banner()->message : QString();
        if (ended)
            ended(why);
        else
            Q_EMIT self->linkRefused(text, why);
    };
    // The caller's callback gets no value for success and the reason for a refusal, so one
    // function can hear both ends.
    const auto added = [ended] {
        if (ended)
            ended(std::nullopt);
    };
    if (text.startsWith(u'/') || text.startsWith(QLatin1String("file://"))) {
        QString path = text;
        if (text.startsWith(QLatin1String("file://"))) {
            const QUrl address(text);
            if (address.isValid())
                path = address.path(QUrl::FullyDecoded);
        }
        // The refusal callback still holds the typed text, so a file that fails is handed back
        // just as a link is.
        add(QUrl::fromLocalFile(path), std::move(options), refused, added);
        return;
    }
    perform(
        QStringLiteral("Adding video"),
        [self, text, client = idOf(workspace()), options, added](std::shared_ptr<EngineClient> engine) {
            auto call = engine->addVideoLink(text, client, options);
            return settle<Video>(std::move(engine), std::move(call),
                                 [self, added](const Video &video) -> std::optional<EngineFailure> {
                                     // Selected before the callback runs, so whoever hears of the
                                     // success finds the new video already chosen.
                                     if (self)
                                         self->setSelection(SidebarItem::video(video.id));
                                     added();
                                     return std::nullopt;
                                 });
        },
        refused);
}

void AppModel::add(const QUrl &file, std::optional<JobOptionsPatch> options, std::function<void()> failed,
                   std::function<void()> added)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.path(QUrl::FullyDecoded);
    QPointer<AppModel> self(this);
    // The client's id is taken while the closure is made, so changing the selected client later
    // does not move the video to another one.
    perform(
        QStringLiteral("Adding ") + QFileInfo(path).fileName(),
        [self, path, client = idOf(workspace()), options, added](std::shared_ptr<EngineClient> engine) {
            auto call = engine->addVideoFile(path, client, options);
            return settle<Video>(std::move(engine), std::move(call),
                                 [self, added](const Video &video) -> std::optional<EngineFailure> {
                                     if (self)
                                         self->setSelection(SidebarItem::video(video.id));
                                     // Unlike the wrapper the text version passes, a caller's own
                                     // function may be empty, and calling an empty std::function
                                     // throws.
                                     if (added)
                                         added();
                                     return std::nullopt;
                                 });
        },
        std::move(failed));
}

// Hands the job an operation started to the store, which tells how it ends.
std::function<std::optional<EngineFailure>(const Job &)> AppModel::awaiting(QPointer<AppModel> store)
{
    // Having no failure to return, the callback leaves a successful answer a success, even when
    // the store is gone.
    return [store](const Job &job) -> std::optional<EngineFailure> {
        if (store)
            store->awaitEnd(job);
        return std::nullopt;
    };
}

void AppModel::awaitEnd(const Job &job)
{
    // A job may have ended before its answer came: the snapshot that showed it is told now.
    if (const std::optional<Video> video = this->video(job.videoId)) {
        // The ids must match, since the video's latest job may be a different one. A job still
        // active makes tellEnd return false, and it is then awaited below.
        if (video->latestJob && video->latestJob->id == job.id && tellEnd(*video->latestJob))
            return;
    }
    m_awaitedJobs.insert(job.id);
}

// True means the job is over, not that something was shown: a success without a message, or a
// status other than succeeded and failed, ends silently.
bool AppModel::tellEnd(const Job &job)
{
    if (job.isActive())
        return false;
    m_awaitedJobs.remove(job.id);
    if (job.status == u"succeeded" && job.message && !job.message->isEmpty()) {
        show(*job.message, false);
        // Just the successes whose message was shown are recorded here; failures are not.
        QSet<QString> told = m_toldEndings;
        told.insert(job.id);
        setToldEndings(std::move(told));
    } else if (job.status == u"failed")
        show(job.error ? job.error->message : job.message.value_or(QStringLiteral("The cut failed.")), true);
    return true;
}

void AppModel::add(const QList<QUrl> &items, const QString &leftOut)
{
    if (items.isEmpty())
        return;
    QPointer<AppModel> self(this);
    perform(std::nullopt,
            [self, items, client = idOf(workspace()), leftOut](std::shared_ptr<EngineClient> engine) {
                return addInTurn(self, std::move(engine), items, client, leftOut);
            });
}

// The parameters are taken by value because the coroutine is suspended at each add; references
// could outlive what the caller passed.
QCoro::Task<std::optional<EngineFailure>> AppModel::addInTurn(QPointer<AppModel> self,
                                                              std::shared_ptr<EngineClient> engine,
                                                              QList<QUrl> items,
                                                              std::optional<QString> client, QString leftOut)
{
    // One after the other, so the engine makes them in the order given (adds sent together are taken in
    // whatever order they arrive); the first one added is shown, and the others do not take the window
    // from it. A refused item is said and the rest still go.
    bool shown = false;
    for (const QUrl &item : std::as_const(items)) {
        // A placeholder, replaced in both branches before it is read.
        EngineResult<Video> result = EngineResult<Video>(EngineFailure{});
        QString name;
        if (item.isLocalFile()) {
            const QString path = item.toLocalFile();
            name = QFileInfo(path).fileName();
            result = co_await engine->addVideoFile(path, client, std::nullopt);
        } else {
            const QString text = item.toString(QUrl::FullyEncoded);
            name = text;
            result = co_await engine->addVideoLink(text, client, std::nullopt);
        }
        // The model may have been destroyed during the wait; the items left are then not sent.
        if (!self)
            co_return std::nullopt;
        if (!result.ok()) {
            // Said here because the coroutine itself returns no failure. Skipping the rest of the
            // turn leaves shown false, so if the first item is refused and the second accepted,
            // the second is selected.
            self->show(result.failure().description(), true);
            continue;
        }
        self->show(QStringLiteral("Adding ") + name, false);
        if (!shown) {
            shown = true;
            self->setSelection(SidebarItem::video(result.value().id));
        }
    }
    if (!leftOut.isEmpty())
        self->show(leftOut, true);
    co_return std::nullopt;
}

void AppModel::recut(const Video &video, const JobOptionsPatch &options)
{
    // The recut is a retry of the latest job with new options, so a video without a job has
    // nothing to start from.
    if (!video.latestJob)
        return;
    perform(QStringLiteral("Cutting again"), [self = QPointer<AppModel>(this), job = video.latestJob->id,
                                              options](std::shared_ptr<EngineClient> engine) {
        auto call = engine->retry(job, options);
        return settle<Job>(std::move(engine), std::move(call), awaiting(self));
    });
}

void AppModel::editVideo(const Video &video, const QString &prompt)
{
    const QString asked = prompt.trimmed();
    // One edit at a time for each video: a second prompt is ignored until runVideoEdit takes the
    // id out of the set.
    if (asked.isEmpty() || m_editingVideos.contains(video.id))
        return;
    // This edit does not go through perform, so it has to check for an engine itself, before the
    // video is marked as being edited.
    if (!m_client) {
        show(EngineError::engineDown().message, true);
        return;
    }
    QSet<QString> editing = m_editingVideos;
    editing.insert(video.id);
    setEditingVideos(std::move(editing));
    runVideoEdit(QPointer<AppModel>(this), m_client, video.id, asked);
}

QCoro::Task<> AppModel::runVideoEdit(QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                                     QString videoId, QString prompt)
{
    // A local of the coroutine: it lives through the wait and is destroyed on either way out.
    const Running running(store);
    const EngineResult<VideoEditResult> result = co_await engine->editVideo(videoId, prompt);
    if (!store)
        co_return;
    if (result.ok()) {
        const VideoEditResult &answer = result.value();
        store->show(answer.job ? answer.note + QStringLiteral(" Rendering the clips again.") : answer.note,
                    false);
    } else {
        store->show(result.failure().description(), true);
    }
    // The set is read again after the wait. Edits of other videos may have started or ended
    // meanwhile, and writing back an older copy would undo that.
    QSet<QString> editing = store->m_editingVideos;
    editing.remove(videoId);
    store->setEditingVideos(std::move(editing));
}

void AppModel::swapHostAndGuest(const Video &video)
{
    if (!video.cast)
        return;
    const std::optional<CastPerson> host = video.cast->host();
    const std::optional<CastPerson> guest = video.cast->guest();
    // Both are needed, as changing one alone would leave two people in the same role.
    if (!host || !guest)
        return;
    // If a is the host and b the guest, a is sent as guest and b as host, together in one call.
    const QList<CastChange> people{CastChange{host->id, QStringLiteral("guest"), std::nullopt},
                                   CastChange{guest->id, QStringLiteral("host"), std::nullopt}};
    perform(QStringLiteral("Swapped the host and the guest. Re-render to reframe the clips."),
            [id = video.id, people](std::shared_ptr<EngineClient> engine) {
                auto call = engine->correctCast(id, people);
                return settle<Video>(std::move(engine), std::move(call));
            });
}

void AppModel::moreClips(const Video &video, qint64 count, const QString &prompt)
{
    // A count of 1 reads "Looking for 1 more clip", and 3 reads "Looking for 3 more clips".
    const QString done = QStringLiteral("Looking for ") + QString::number(count) + QStringLiteral(" more ") +
                         (count == 1 ? QStringLiteral("clip") : QStringLiteral("clips"));
    perform(done, [self = QPointer<AppModel>(this), id = video.id, count,
                   asked = prompt.trimmed()](std::shared_ptr<EngineClient> engine) {
        auto call = engine->moreClips(id, count, asked);
        return settle<Job>(std::move(engine), std::move(call), awaiting(self));
    });
}

void AppModel::cancel(const Job &job)
{
    perform(std::nullopt, [id = job.id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->cancel(id);
        return settle<Job>(std::move(engine), std::move(call));
    });
}

void AppModel::retry(const Job &job)
{
    perform(QStringLiteral("Starting again"),
            [self = QPointer<AppModel>(this), id = job.id](std::shared_ptr<EngineClient> engine) {
                auto call = engine->retry(id);
                return settle<Job>(std::move(engine), std::move(call), awaiting(self));
            });
}

void AppModel::rerender(const Video &video)
{
    // The job of the first rendered clip: the one the clips now on screen came from.
    const QList<Clip> ofVideo = clips(video.id);
    // Clips that are not ready or have no path are passed over; if none is left, there is no job
    // to render again.
    const auto rendered = std::find_if(ofVideo.cbegin(), ofVideo.cend(), [](const Clip &c) {
        return c.status == u"ready" && c.path.has_value();
    });
    if (rendered == ofVideo.cend())
        return;
    perform(QStringLiteral("Rendering again with the current look"),
            [job = rendered->jobId](std::shared_ptr<EngineClient> engine) {
                auto call = engine->rerender(job);
                return settle<Job>(std::move(engine), std::move(call));
            });
}

void AppModel::delete_(const Video &video, bool moveFiles)
{
    // The page of a video that is going away is left at once, whatever the engine answers.
    if (m_selection && *m_selection == SidebarItem::video(video.id))
        setSelection(SidebarItem::of(SidebarItem::Kind::Library));
    // The same flag picks the notice and tells the engine whether to move the files.
    perform(moveFiles ? QStringLiteral("Moved to Trash") : QStringLiteral("Removed from library"),
            [id = video.id, moveFiles](std::shared_ptr<EngineClient> engine) {
                auto call = engine->deleteVideo(id, moveFiles);
                return settle<Empty>(std::move(engine), std::move(call));
            });
}

} // namespace tavo
