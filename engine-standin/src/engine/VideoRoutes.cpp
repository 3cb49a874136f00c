// Videos and their jobs: adding a video starts a cut; retry, re-cut, re-render, more clips and the prompt
// edit start new jobs on the same machinery; cancel stops one; delete takes a video out of the library.
#include "Cutter.h"
#include "EngineServer.h"
#include "Model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tavo::standin {

namespace {

// The options a new cut runs with: the client's current strategy and brand kit, then whatever the patch
// carries, so a field the patch leaves out means the client's default (a re-cut included).
JobOptions optionsFor(const Tx &tx, const EngineConfig &config, const std::optional<QString> &workspaceId,
                      const std::optional<JobOptionsPatch> &patch)
{
    JobOptions options;
    options.llm = currentSettings(tx, config).llm;
    if (workspaceId) {
        const Workspace ws = requireWorkspace(tx, *workspaceId);
        options.brand = ws.brand;
        options.strategy = ws.strategy;
    }
    if (patch) {
        if (patch->strategy)
            options.strategy = patch->strategy;
        if (patch->brand)
            options.brand = patch->brand;
        if (patch->brief)
            options.brief = patch->brief;
    }
    return options;
}

// A web link's video is named after where it points: its host and path ("example.com/talks/one").
QString titleForLink(const QUrl &url)
{
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString title = url.host() + path;
    return title.isEmpty() ? url.toString() : title;
}

// A link a video can come from: a web address (http or https, with a host) or a file on this computer
// (a "file://" address). Anything else ("javascript:…", "mailto:…", words) is refused before a video is made
// of it, in a sentence shown to the user as it stands: in the words of the field they typed it into.
void requireVideoLink(const QString &link)
{
    const QString text = link.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool spaced = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    if (url.isValid() && !spaced && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return;
    if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty()) {
        if (!QFileInfo(url.toLocalFile()).isFile())
            throw HttpError::badRequest(
                QStringLiteral("There is no video file at %1.").arg(url.toLocalFile()));
        return;
    }
    throw HttpError::unprocessable(
        QStringLiteral("“%1” is not a web link. Paste a YouTube link or choose a video file.")
            .arg(text.left(80)));
}

void requireIdle(const Tx &tx, const QString &videoId)
{
    const Video video = requireVideo(tx, videoId);
    if (video.latestJob && video.latestJob->isActive())
        throw HttpError::conflict(
            QStringLiteral("The video is still being cut. Wait for the job to end or stop it."));
}

Job requireEndedJob(const Tx &tx, const QString &jobId)
{
    const Job job = requireJob(tx, jobId);
    if (job.isActive())
        throw HttpError::conflict(QStringLiteral("The job is still running."));
    return job;
}

// Qt falls back to the home trash when a folder's own filesystem has none, but makes only its last folder:
// where the data folder is missing it files the folder and its trash record under the working directory
// instead. The home trash is made whole first, so a trashed folder lands in a trash or is not moved at all.
bool moveToTrash(const QString &folder)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data + QStringLiteral("/Trash")))
        return false;
    return QFile::moveToTrash(folder);
}

} // namespace

Job stopJob(Tx &tx, const QString &jobId)
{
    Job job = requireJob(tx, jobId);
    if (!job.isActive())
        throw HttpError::conflict(QStringLiteral("The job has already ended."));
    job.status = QStringLiteral("canceled");
    job.message = QStringLiteral("Stopped");
    job.finishedAt = nowIso();
    saveJob(tx, job);
    leaveUnfinished(tx, job);
    return job;
}

void addVideoRoutes(Router &router, EngineContext &context)
{
    router.add("POST", "videos", [&context](Call &call) {
        const auto body = call.body<AddVideoBody>();
        if (body.url.has_value() == body.path.has_value())
            throw HttpError::unprocessable(
                QStringLiteral("Send either \"url\" or \"path\", not both and not neither."));
        std::optional<QString> localFile;
        if (body.path) {
            if (!QFileInfo(*body.path).isFile())
                throw HttpError::badRequest(QStringLiteral("There is no video file at %1.").arg(*body.path));
            localFile = QFileInfo(*body.path).absoluteFilePath();
        } else {
            requireVideoLink(*body.url);
        }
        const Video video = context.store.write([&](Tx &tx) {
            if (body.workspaceId)
                requireWorkspace(tx, *body.workspaceId);
            Video video;
            video.id = tx.newId(QStringLiteral("vid"));
            video.workspaceId = body.workspaceId;
            video.folder = videoFolder(context.config, body.workspaceId, video.id);
            video.createdAt = nowIso();
            if (localFile) {
                video.source = QStringLiteral("file");
                video.sourcePath = localFile;
                video.title = QFileInfo(*localFile).completeBaseName();
            } else {
                const QUrl url(*body.url);
                video.source = QStringLiteral("url");
                video.url = body.url;
                video.title = url.isLocalFile() ? QFileInfo(url.toLocalFile()).completeBaseName()
                                                : titleForLink(url);
            }
            QDir().mkpath(video.folder);
            tx.write(kind::videos, video.id, video);
            queueJob(tx, video.id, QStringLiteral("cut"),
                     optionsFor(tx, context.config, body.workspaceId, body.options));
            return requireVideo(tx, video.id);
        });
        context.cutter->wake();
        call.reply(video);
    });

    router.add("POST", "jobs/{}/retry", [&context](Call &call) {
        const auto recut = call.optionalBody<RetryBody>();
        const Job job = context.store.write([&](Tx &tx) {
            const Job old = requireEndedJob(tx, call.param(0));
            const Video video = requireVideo(tx, old.videoId);
            // A cut again, with changed options or not, keeps the video's clips until it has clips of its
            // own to replace them with (the cutter does that when the cut ends well).
            if (recut)
                return queueJob(tx, video.id, QStringLiteral("recut"),
                                optionsFor(tx, context.config, video.workspaceId, recut->options));
            if (!isFullCut(old)) {
                for (const Clip &clip : clipsOfVideo(tx, video.id)) {
                    if (clip.jobId == old.id && clip.status != u"ready")
                        dropClip(tx, clip, true);
                }
            }
            return queueJob(tx, video.id, old.mode.value_or(QStringLiteral("cut")), old.options);
        });
        context.cutter->wake();
        call.reply(job);
    });

    router.add("POST", "jobs/{}/cancel", [&context](Call &call) {
        const Job job = context.store.write([&](Tx &tx) { return stopJob(tx, call.param(0)); });
        context.cutter->wake();
        call.reply(job);
    });

    const auto rerender = [&context](Tx &tx, const QString &videoId,
                                     const std::optional<JobOptions> &options) {
        requireIdle(tx, videoId);
        const Job job = queueJob(tx, videoId, QStringLiteral("rerender"), options);
        for (Clip clip : clipsOfVideo(tx, videoId)) {
            clip.status = QStringLiteral("pending");
            clip.jobId = job.id;
            tx.write(kind::clips, clip.id, clip);
        }
        (void)context;
        return job;
    };

    router.add("POST", "jobs/{}/rerender", [&context, rerender](Call &call) {
        const Job job = context.store.write([&](Tx &tx) {
            const Job old = requireJob(tx, call.param(0));
            // The clips are rendered again with the client's look as it is now, which the job records.
            std::optional<JobOptions> options = old.options;
            const Video video = requireVideo(tx, old.videoId);
            if (const auto client =
                    tx.read<Workspace>(kind::workspaces, video.workspaceId.value_or(QString()))) {
                if (!options)
                    options = JobOptions{};
                options->brand = client->brand;
            }
            return rerender(tx, old.videoId, options);
        });
        context.cutter->wake();
        call.reply(job);
    });

    router.add("POST", "videos/{}/edit", [&context, rerender](Call &call) {
        const auto body = call.body<EditBody>();
        if (body.prompt.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Say what should change."));
        const VideoEditResult result = context.store.write([&](Tx &tx) {
            const Video video = requireVideo(tx, call.param(0));
            std::optional<JobOptions> options = video.latestJob ? video.latestJob->options : std::nullopt;
            VideoEditResult result;
            result.note =
                QStringLiteral("Stand-in engine (no AI): your request \"%1\" was noted; the clips are "
                               "rendered again as they are.")
                    .arg(body.prompt.trimmed());
            if (!clipsOfVideo(tx, video.id).isEmpty())
                result.job = rerender(tx, video.id, options);
            return result;
        });
        context.cutter->wake();
        call.reply(result);
    });

    router.add("PATCH", "videos/{}/cast", [&context](Call &call) {
        const auto body = call.body<CastBody>();
        const Video video = context.store.write([&](Tx &tx) {
            Video video = requireVideo(tx, call.param(0));
            if (!video.cast)
                throw HttpError::conflict(QStringLiteral("The video has no cast yet."));
            for (const CastChange &change : body.people) {
                auto person = std::find_if(video.cast->people.begin(), video.cast->people.end(),
                                           [&](const CastPerson &p) { return p.id == change.id; });
                if (person == video.cast->people.end())
                    throw HttpError::unprocessable(
                        QStringLiteral("No person %1 in the cast.").arg(change.id));
                if (change.role)
                    person->role = *change.role;
                if (change.name)
                    person->name = *change.name;
            }
            if (!body.people.isEmpty())
                video.cast->corrected = true;
            tx.write(kind::videos, video.id, video);
            return video;
        });
        call.reply(video);
    });

    router.add("POST", "videos/{}/more", [&context](Call &call) {
        const auto body = call.body<MoreBody>();
        if (body.count < 1 || body.count > 20)
            throw HttpError::unprocessable(QStringLiteral("\"count\" should be from 1 to 20."));
        const Job job = context.store.write([&](Tx &tx) {
            const Video video = requireVideo(tx, call.param(0));
            requireIdle(tx, video.id);
            std::optional<JobOptions> options = video.latestJob ? video.latestJob->options : std::nullopt;
            JobOptions more = options.value_or(JobOptions{});
            more.brief = body.prompt;
            Job job = queueJob(tx, video.id, QStringLiteral("more"), more);
            job.clipsExpected = body.count;
            saveJob(tx, job);
            return job;
        });
        context.cutter->wake();
        call.reply(job);
    });

    router.add("DELETE", "videos/{}", [&context](Call &call) {
        const auto files = call.query("files");
        if (files && *files != u"true" && *files != u"false")
            throw HttpError::unprocessable(QStringLiteral("\"files\" should be true or false."));
        const bool trash = files && *files == u"true";
        context.store.write([&](Tx &tx) {
            const Video video = requireVideo(tx, call.param(0));
            for (const Clip &clip : clipsOfVideo(tx, video.id))
                dropClip(tx, clip, false);
            for (const Job &job : tx.readAll<Job>(kind::jobs)) {
                if (job.videoId == video.id) {
                    tx.remove(kind::jobs, job.id);
                    tx.remove(kind::moreFound, job.id);
                }
            }
            tx.remove(kind::words, video.id);
            tx.remove(kind::videos, video.id);
            // The video's own folder (clips, posters, words) goes to the trash; the source file the user
            // added stays where it is.
            if (trash)
                tx.afterCommit([folder = video.folder] {
                    if (QFileInfo(folder).isDir() && !moveToTrash(folder))
                        QDir(folder).removeRecursively();
                });
        });
        context.cutter->wake();
        call.res.status = 204;
    });
}

} // namespace tavo::standin
