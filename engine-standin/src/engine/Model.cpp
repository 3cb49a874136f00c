/*
 * Keeps the engine's records consistent inside a store transaction and measures media files with
 * command-line tools. A video carries a copy of its latest job, so a job is changed through
 * saveJob, which refreshes that copy and, once the job has ended, settles the agent run linked to
 * it. Clips made by a cut are sorted out when the job ends, by leaveUnfinished or
 * replaceEarlierClips, and both remove them through dropClip, which leaves file deletion until
 * after the commit. The probes go through runTool, which polls for cancellation while the tool
 * runs. Apart from ffmpegHasLibass, which shares a locked cache between calls, the functions keep
 * no state of their own.
 */
#include "Model.h"
#include "Render.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace tavo::standin {

// Uses the same UTC "yyyy-MM" form as approvalPeriod, so the two can be compared as plain strings.
QString currentPeriod()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM"));
}

BrandKit defaultBrand()
{
    BrandKit brand;
    brand.captions.enabled = true;
    brand.captions.style = QStringLiteral("word_level");
    brand.captions.fontName = QStringLiteral("Inter");
    brand.captions.fontSize = 64;
    brand.captions.highlightColor = QStringLiteral("&H0000D7FF&");
    brand.captions.position = QStringLiteral("center");
    brand.layout = QStringLiteral("fill");
    brand.tighten = true;
    brand.hook = HookOptions{true, 4};
    brand.logo.position = QStringLiteral("top_right");
    brand.logo.scale = 0.12;
    brand.logo.opacity = 0.9;
    return brand;
}

Strategy defaultStrategy()
{
    Strategy strategy;
    strategy.focusMode = QStringLiteral("prefer");
    strategy.maxClips = 3;
    strategy.minS = 20;
    strategy.maxS = 60;
    return strategy;
}

// The folder is named by the client's id, not its name, so renaming a client leaves its files
// where they are.
QString workspaceFolder(const EngineConfig &config, const QString &workspaceId)
{
    return config.library + u'/' + workspaceId;
}

// A video without a client lies directly in the library, beside the client folders: with library
// "/lib", video "v1" is at "/lib/v1", and at "/lib/w1/v1" when it belongs to "w1".
QString videoFolder(const EngineConfig &config, const std::optional<QString> &workspaceId,
                    const QString &videoId)
{
    return (workspaceId ? workspaceFolder(config, *workspaceId) : config.library) + u'/' + videoId;
}

// Builds the record and makes its folder on disk, but does not write the record: the caller stores
// it under kind::workspaces.
Workspace newWorkspace(Tx &tx, const EngineConfig &config, const QString &name, const QString &color)
{
    Workspace ws;
    ws.id = tx.newId(QStringLiteral("ws"));
    ws.name = name;
    ws.color = color;
    ws.folder = workspaceFolder(config, ws.id);
    ws.brand = defaultBrand();
    ws.strategy = defaultStrategy();
    ws.createdAt = nowIso();
    QDir().mkpath(ws.folder);
    return ws;
}

Workspace requireWorkspace(const Tx &tx, const QString &id)
{
    return tx.require<Workspace>(kind::workspaces, id,
                                 QStringLiteral("No client with the id \"%1\".").arg(id));
}

Video requireVideo(const Tx &tx, const QString &id)
{
    return tx.require<Video>(kind::videos, id, QStringLiteral("No video with the id \"%1\".").arg(id));
}

Job requireJob(const Tx &tx, const QString &id)
{
    return tx.require<Job>(kind::jobs, id, QStringLiteral("No job with the id \"%1\".").arg(id));
}

Clip requireClip(const Tx &tx, const QString &id)
{
    return tx.require<Clip>(kind::clips, id, QStringLiteral("No clip with the id \"%1\".").arg(id));
}

void setReview(Tx &tx, Clip &clip, const QString &review)
{
    // The moment is written only on the change to approved. Approving an approved clip again keeps
    // the first moment, and with it the month the clip counts in; any other decision forgets it.
    if (review == u"approved" && clip.review != u"approved")
        tx.write(kind::approvals, clip.id, Moment{nowIso()});
    else if (review != u"approved")
        tx.remove(kind::approvals, clip.id);
    // This compares with the old decision, so it has to come before clip.review is assigned.
    // Rejecting a rejected clip again does not go through its posts a second time.
    if (review == u"rejected" && clip.review != u"rejected")
        withdrawPosts(tx, clip.id);
    clip.review = review;
    tx.write(kind::clips, clip.id, clip);
}

void withdrawPosts(Tx &tx, const QString &clipId)
{
    // Published posts are already out and canceled ones have nothing left to stop; a post in any
    // other status is canceled and its progress starts from zero.
    for (Publication &publication : tx.readAll<Publication>(kind::publications)) {
        if (publication.clipId != clipId || publication.status == u"published" ||
            publication.status == u"canceled")
            continue;
        publication.status = QStringLiteral("canceled");
        publication.progress = 0;
        tx.write(kind::publications, publication.id, publication);
    }
    for (PostingPlan &plan : tx.readAll<PostingPlan>(kind::plans)) {
        if (plan.status == u"rejected")
            continue;
        // removeIf answers how many items went, so a plan that never held the clip is not written
        // again. A plan that loses its last item stays, with an empty list.
        const qsizetype removed =
            plan.items.removeIf([&](const PlanItem &item) { return item.clipId == clipId; });
        if (removed > 0)
            tx.write(kind::plans, plan.id, plan);
    }
}

RenderTimeline nextTimeline(const Tx &tx, const Video &video, const Clip &clip)
{
    // The brand kit stored in the latest job's options wins over the client's present one, so
    // editing the client's kit later does not change how these clips are tightened. With neither
    // kit, nothing is taken out.
    std::optional<BrandKit> brand;
    if (video.latestJob && video.latestJob->options && video.latestJob->options->brand)
        brand = video.latestJob->options->brand;
    else if (const auto client = tx.read<Workspace>(kind::workspaces, video.workspaceId.value_or(QString())))
        brand = client->brand;
    // A video without a transcript row gets an empty word list instead of an error.
    const VideoWords words = tx.read<VideoWords>(kind::words, video.id).value_or(VideoWords{});
    return timelineOf(clip, words.words, brand && brand->tighten);
}

QString approvalPeriod(const Tx &tx, const Clip &clip)
{
    const std::optional<Moment> approved = tx.read<Moment>(kind::approvals, clip.id);
    // The time is converted to UTC before the month is taken: "2025-03-01T00:30:00+02:00" is 22:30
    // on 28 February in UTC and gives "2025-02". A time that cannot be parsed gives an empty
    // string.
    const QDateTime at = QDateTime::fromString(approved ? approved->at : clip.createdAt, Qt::ISODateWithMs);
    return at.isValid() ? at.toUTC().toString(QStringLiteral("yyyy-MM")) : QString();
}

void saveJob(Tx &tx, const Job &job)
{
    tx.write(kind::jobs, job.id, job);
    // The count of takings up matters only while the job can still run, so it goes as soon as the
    // job has ended.
    if (!job.isActive())
        tx.remove(kind::resumes, job.id);
    // The video may have been deleted while its job ran; the job is then stored alone. When the
    // video already shows a newer job, a late save of this one must not put the older job back in
    // its place.
    if (auto video = tx.read<Video>(kind::videos, job.videoId)) {
        if (!video->latestJob || video->latestJob->id == job.id) {
            video->latestJob = job;
            tx.write(kind::videos, video->id, *video);
        }
    }
    settleAgentRun(tx, job);
}

void settleAgentRun(Tx &tx, const Job &job)
{
    if (job.isActive())
        return;
    const auto link = tx.read<AgentJob>(kind::agentJobs, job.id);
    if (!link)
        return;
    // The link goes before the run is looked at, so a run is settled once: saving the ended job
    // again finds no link and returns early.
    tx.remove(kind::agentJobs, job.id);
    auto run = tx.read<AgentRun>(kind::agentRuns, link->runId);
    // A run that is no longer running keeps the status and cost it has.
    if (!run || run->status != u"running")
        return;
    const bool succeeded = job.status == u"succeeded";
    // Steps that already have a result keep it; only pending ones take the job's outcome. A
    // canceled job also marks them "failed", although the run itself becomes "canceled".
    for (AgentStep &step : run->plan.steps) {
        if (step.status == u"pending")
            step.status = succeeded ? QStringLiteral("done") : QStringLiteral("failed");
    }
    if (succeeded) {
        run->status = QStringLiteral("done");
    } else if (job.status == u"canceled") {
        run->status = QStringLiteral("canceled");
    } else {
        run->status = QStringLiteral("failed");
        run->error = job.error ? job.error->message : job.message.value_or(QStringLiteral("The job failed."));
    }
    // The cost is added up afresh, after the steps have their final status. With one done step at
    // 0.02 and a pending one at 0.05, a failed job costs 0.02 and a job that succeeded 0.07.
    run->cost = 0;
    for (const AgentStep &step : run->plan.steps)
        run->cost += step.status == u"done" ? step.costUsd : 0;
    run->finishedAt = nowIso();
    tx.write(kind::agentRuns, run->id, *run);
}

// Only records the job; nothing is started here. The job is written twice, as its own row and as
// the video's copy, and both have to agree. Throws when the video does not exist.
Job queueJob(Tx &tx, const QString &videoId, const QString &mode, const std::optional<JobOptions> &options)
{
    Job job;
    job.id = tx.newId(QStringLiteral("job"));
    job.videoId = videoId;
    job.mode = mode;
    job.status = QStringLiteral("queued");
    job.stage = QStringLiteral("ingest");
    job.message = QStringLiteral("Waiting for its turn");
    job.options = options;
    job.createdAt = nowIso();
    tx.write(kind::jobs, job.id, job);
    Video video = requireVideo(tx, videoId);
    video.latestJob = job;
    tx.write(kind::videos, video.id, video);
    return job;
}

// Reads every clip in the store and keeps the matches in the store's order, which need not be the
// order of their ranks.
QList<Clip> clipsOfVideo(const Tx &tx, const QString &videoId)
{
    QList<Clip> clips;
    for (Clip &clip : tx.readAll<Clip>(kind::clips)) {
        if (clip.videoId == videoId)
            clips.append(std::move(clip));
    }
    return clips;
}

void dropClip(Tx &tx, const Clip &clip, bool files)
{
    tx.remove(kind::clips, clip.id);
    tx.remove(kind::approvals, clip.id);
    // Version rows have no field to look them up by, so they are found by key. The "#" belongs to
    // the prefix: without it, dropping clip "c1" would also take "c10#0".
    for (const auto &[id, json] : tx.list(kind::clipVersions)) {
        if (id.startsWith(clip.id + u'#'))
            tx.remove(kind::clipVersions, id);
    }
    for (const ResourceRequest &request : tx.readAll<ResourceRequest>(kind::requests)) {
        if (request.clipId == clip.id)
            tx.remove(kind::requests, request.id);
    }
    if (files) {
        // Only once the clip's end is on disk: a change that cannot be stored keeps the clip, and its files.
        tx.afterCommit([video = clip.path, poster = clip.posterPath] {
            // This runs later, when the clip may no longer exist, which is why both paths were
            // captured by value. Either can be absent, for instance when the clip was never
            // rendered.
            for (const std::optional<QString> &path : {video, poster}) {
                if (path)
                    QFile::remove(*path);
            }
        });
    }
}

std::optional<QString> makeFolder(const QString &path)
{
    // The path is made absolute and "." and ".." are resolved first, so each step below names a
    // real level: "/a/b/../c" tries "/a" and then "/a/c".
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString at;
    for (const QString &part : clean.split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + part;
        const QByteArray native = QFile::encodeName(at);
        // A level that already exists is fine as long as it is a folder or a link to one. mkdir
        // answers EEXIST for a plain file too, so the kind is checked, and a file in the way is
        // reported as "Not a directory".
        if (::mkdir(native.constData(), 0777) == 0 || errno == EEXIST) {
            if (QFileInfo(at).isDir())
                continue;
            return QStringLiteral("The stand-in engine could not make the folder %1: %2.")
                .arg(at, QString::fromStdString(std::error_code(ENOTDIR, std::generic_category()).message()));
        }
        // errno still holds mkdir's cause here because no other system call comes between; one
        // added above this line could overwrite it.
        return QStringLiteral("The stand-in engine could not make the folder %1: %2.")
            .arg(at, QString::fromStdString(std::error_code(errno, std::generic_category()).message()));
    }
    return std::nullopt;
}

// A job without a mode counts as "cut".
bool isFullCut(const Job &job)
{
    const QString mode = job.mode.value_or(QStringLiteral("cut"));
    return mode == u"cut" || mode == u"recut";
}

void leaveUnfinished(Tx &tx, const Job &job)
{
    const QList<Clip> clips = clipsOfVideo(tx, job.videoId);
    // True only when clips of other jobs exist. A first cut that stops halfway has nothing to fall
    // back on, so its finished clips stay.
    const bool replacing = isFullCut(job) && std::any_of(clips.begin(), clips.end(), [&](const Clip &clip) {
                               return clip.jobId != job.id;
                           });
    for (Clip clip : clips) {
        if (clip.jobId != job.id)
            continue;
        // This test comes first because it drops even clips that are ready: the video goes back to
        // its earlier clips. Clips somebody approved or rejected fall through to the tests below.
        if (replacing && clip.review == u"unreviewed") {
            dropClip(tx, clip, true);
        } else if (clip.status == u"ready" || clip.status == u"failed") {
            // A clip that reached an end of its own, good or bad, is left as it is.
            continue;
        } else if (clip.path) {
            // Neither ready nor failed but with a file: it was being rendered again, and the file
            // from before still counts.
            clip.status = QStringLiteral("ready");
            tx.write(kind::clips, clip.id, clip);
        } else {
            dropClip(tx, clip, true);
        }
    }
    // Dropped clips leave gaps in the ranks, and the clips that stay may come from several cuts.
    if (replacing)
        rankByPlace(tx, job.videoId);
}

// Compares the job's own clips with those of earlier jobs. Ranks are not touched here, so
// rankByPlace has to run afterwards to close the gaps.
qint64 replaceEarlierClips(Tx &tx, const Job &job)
{
    if (!isFullCut(job))
        return 0;
    QList<Clip> earlier;
    QList<Clip> ready;
    // Turns false as soon as one of this job's clips is not ready; from then on each earlier clip
    // has to be matched by time.
    bool whole = true;
    for (const Clip &clip : clipsOfVideo(tx, job.videoId)) {
        if (clip.jobId == job.id) {
            if (clip.status == u"ready")
                ready.append(clip);
            else
                whole = false;
        } else if (clip.review == u"unreviewed") {
            earlier.append(clip);
        }
    }
    // A cut again's moments are placed around the judged clips, so neither a clip's rank nor the order the
    // store keeps clips in is a place in the video: a new clip takes the place of the earlier clips it
    // shares time with. Clips that only touch share none.
    const auto replaces = [](const Clip &made, const Clip &was) {
        // Both comparisons are strict. A new clip at 10 to 30 s replaces one at 25 to 45 s (10 <
        // 45 and 25 < 30), but not one at 30 to 50 s, since 30 < 30 is false.
        return made.startS < was.endS && was.startS < made.endS;
    };
    qint64 kept = 0;
    for (const Clip &clip : std::as_const(earlier)) {
        if (whole ||
            std::any_of(ready.cbegin(), ready.cend(), [&](const Clip &made) { return replaces(made, clip); }))
            dropClip(tx, clip, true);
        else
            ++kept;
    }
    return kept;
}

void rankByPlace(Tx &tx, const QString &videoId)
{
    QList<Clip> clips = clipsOfVideo(tx, videoId);
    // Identifiers count up as clips are made: a longer one is newer.
    std::stable_sort(clips.begin(), clips.end(), [](const Clip &a, const Clip &b) {
        // The id's length is compared before its text, because as text "c10" sorts before "c9".
        // The id settles the order when start and creation time are equal, so the same clips get
        // the same ranks each time.
        return std::tuple(a.startS, a.createdAt, a.id.size(), a.id) <
               std::tuple(b.startS, b.createdAt, b.id.size(), b.id);
    });
    for (qsizetype i = 0; i < clips.size(); ++i) {
        Clip &clip = clips[i];
        // Ranks start at 1 while the index starts at 0. Clips already in place are skipped to
        // spare the store a write.
        if (clip.rank == i + 1)
            continue;
        clip.rank = i + 1;
        tx.write(kind::clips, clip.id, clip);
    }
}

// A video without a client belongs to none.
bool videoOfWorkspace(const Video &video, const QString &workspaceId)
{
    return video.workspaceId && *video.workspaceId == workspaceId;
}

QList<Clip> clipsOfWorkspace(const Tx &tx, const QString &workspaceId)
{
    // Clips know only their video, so the client's video ids are gathered first; each clip then
    // needs a single lookup.
    QSet<QString> videos;
    for (const Video &video : tx.readAll<Video>(kind::videos)) {
        if (videoOfWorkspace(video, workspaceId))
            videos.insert(video.id);
    }
    QList<Clip> clips;
    for (Clip &clip : tx.readAll<Clip>(kind::clips)) {
        if (videos.contains(clip.videoId))
            clips.append(std::move(clip));
    }
    return clips;
}

// Writes the version row only. The clip's own row under kind::clips is left to the caller, who
// must store it for the new list to last.
void addVersion(Tx &tx, Clip &clip, const QString &label)
{
    QList<ClipVersion> versions = clip.versions.value_or(QList<ClipVersion>{});
    ClipVersion version;
    // Counts on from the last id, not from the list's length: after versions 0 and 1 comes 2,
    // stored for clip "c1" as "c1#2". The first version is 0.
    version.id = versions.isEmpty() ? 0 : versions.last().id + 1;
    version.at = nowIso();
    version.label = label;
    version.title = clip.title;
    version.durationS = clip.durationS;
    version.kept = true;
    // Only the newest version is marked as kept, so the mark is taken from all others before the
    // new one is added.
    for (ClipVersion &earlier : versions)
        earlier.kept = false;
    versions.append(version);
    clip.versions = versions;
    // The list is put into the clip first, so the stored copy already names its own version.
    tx.write(kind::clipVersions, clip.id + u'#' + QString::number(version.id), clip);
}

namespace {

// The vision tool that was built and installed with this engine, else one on PATH. The engine's program lies
// in bin/ of the app's resources (share/tavo/bin), or in the tree's own bin/ beside the other programs; the
// vision tool is built and installed into the tree's bin/ (the build tree mirrors an install).
QString visionTool()
{
    const QString name = QStringLiteral("tavo-vision");
    // The kernel's link names the program that is really running, whatever the working directory
    // or the command used to start it.
    const QFileInfo engine(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    QDir here = engine.absoluteDir();
    QStringList folders{here.path()};
    // Each cdUp moves `here` as the chain is tested, so the engine's own folder had to be noted
    // before. From /opt/x/share/tavo/bin it climbs to /opt/x and adds /opt/x/bin; any other layout
    // stops the chain and adds nothing.
    if (here.dirName() == u"bin" && here.cdUp() && here.dirName() == u"tavo" && here.cdUp() &&
        here.dirName() == u"share" && here.cdUp())
        folders.append(here.filePath(QStringLiteral("bin")));
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo tool(QDir(folder).filePath(name));
        if (tool.isFile() && tool.isExecutable())
            return tool.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

} // namespace

MediaTools mediaTools()
{
    // findExecutable answers an empty string when it finds nothing, which is the "missing" value
    // the callers test for.
    MediaTools tools;
    tools.ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    tools.ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    tools.vision = visionTool();
    return tools;
}

bool ffmpegHasLibass(const QString &ffmpeg)
{
    if (ffmpeg.isEmpty())
        return false;
    // Listing ffmpeg's filters takes a moment: the answer is kept for as long as the binary stays the same.
    static std::mutex mutex;
    static QHash<QString, std::pair<QDateTime, bool>> known;
    const QFileInfo binary(ffmpeg);
    const QDateTime changed = binary.lastModified();
    {
        std::lock_guard lock(mutex);
        // The canonical path is the key, so links to one binary share an answer; a changed
        // modification time makes the stored answer stale.
        const auto found = known.constFind(binary.canonicalFilePath());
        if (found != known.cend() && found->first == changed)
            return found->second;
    }
    // ffmpeg runs without the lock, so a slow run does not hold up other callers. Two threads may
    // then both ask, and the later answer simply overwrites the earlier.
    const ToolRun run =
        runTool(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-filters")}, {}, 10000);
    // The subtitles filter exists only in builds with libass. The spaces make it match as a whole
    // word in the listing.
    const bool libass = run.ok && run.out.contains(" subtitles ");
    // A run that failed or timed out says nothing about the binary, so it is not remembered and
    // the next call asks again.
    if (run.ok) {
        std::lock_guard lock(mutex);
        known.insert(binary.canonicalFilePath(), {changed, libass});
    }
    return libass;
}

ToolRun runTool(const QString &program, const QStringList &args, const Cancelled &cancelled, int limitMs)
{
    ToolRun run;
    QProcess process;
    // A tool dies with the engine: a killed engine (a crash) takes its job up again at the next start, and a
    // tool left running would go on writing a clip file of its own beside the one the new run writes. The
    // death signal follows the thread that starts the tool, and that thread waits for it here.
    const pid_t engine = getpid();
    // This runs in the child between fork and exec, where only simple system calls are allowed: no
    // allocation, no locks, no Qt.
    process.setChildProcessModifier([engine] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != engine)
            _exit(127); // the engine died before the line above took hold
    });
    process.start(program, args);
    // Nothing ran: `started` stays false, which lets callers tell a missing tool from one that
    // failed.
    if (!process.waitForStarted(10000))
        return run;
    run.started = true;
    QElapsedTimer timer;
    timer.start();
    // Waiting in short slices lets the cancel check run about every 50 ms, and QProcess goes on
    // collecting output meanwhile, so a talkative tool does not block on a full pipe.
    while (!process.waitForFinished(50)) {
        // waitForFinished also answers false when the process has already ended, which would
        // otherwise look like a timeout.
        if (process.state() == QProcess::NotRunning)
            break;
        if ((cancelled && cancelled()) || (limitMs >= 0 && timer.elapsed() > limitMs)) {
            process.kill();
            // Gives the killed process up to two seconds to go, so that it is collected here. The
            // output of a stopped run is not handed on.
            process.waitForFinished(2000);
            run.stopped = true;
            return run;
        }
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

namespace {

// Missing ffprobe, cancellation, timeout and failure all come back as empty output, which the
// callers' number parsing then turns down.
QByteArray probe(const QStringList &args, const Cancelled &cancelled)
{
    const QString ffprobe = mediaTools().ffprobe;
    if (ffprobe.isEmpty())
        return {};
    const ToolRun run = runTool(ffprobe, args, cancelled, 20000);
    return run.ok ? run.out.trimmed() : QByteArray();
}

} // namespace

std::optional<double> probeDuration(const QString &path, const Cancelled &cancelled)
{
    const QByteArray out =
        probe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
               QStringLiteral("format=duration"), QStringLiteral("-of"),
               QStringLiteral("default=noprint_wrappers=1:nokey=1"), path},
              cancelled);
    bool ok = false;
    const double seconds = out.toDouble(&ok);
    // Written as a negation so that "nan", for which every comparison is false, is refused along
    // with zero and negative lengths. "N/A" already fails to parse.
    if (!ok || !(seconds > 0))
        return std::nullopt;
    return seconds;
}

SourceProbe probeSource(const QString &path, const Cancelled &cancelled)
{
    SourceProbe found;
    const QString ffprobe = mediaTools().ffprobe;
    if (ffprobe.isEmpty())
        return found;
    // Calls runTool directly, since probe would hide whether ffprobe was stopped or could not read
    // the file.
    const ToolRun run =
        runTool(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type:stream_disposition=attached_pic:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), path},
                cancelled, 20000);
    // `measured` stays false here, so the caller can tell "not known" from "not a video".
    if (!run.started || run.stopped)
        return found;
    found.measured = true;
    if (!run.ok)
        return found; // ffprobe cannot read it at all: no video in it
    const QJsonObject info = QJsonDocument::fromJson(run.out).object();
    bool ok = false;
    // ffprobe writes the duration as a JSON string, so it is read as text and then converted.
    const double seconds = info.value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble(&ok);
    if (ok && seconds > 0)
        found.durationS = seconds;
    // A still picture is a "video" stream without a length, and a song's cover art is one marked as such.
    for (const QJsonValue &value : info.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const bool cover = stream.value(QStringLiteral("disposition"))
                               .toObject()
                               .value(QStringLiteral("attached_pic"))
                               .toInt() != 0;
        // Depends on the length read above: without a duration no stream counts as video. A stream
        // with no disposition entry is taken as not a cover.
        if (stream.value(QStringLiteral("codec_type")).toString() == u"video" && !cover && found.durationS)
            found.video = true;
    }
    return found;
}

std::optional<std::pair<int, int>> probeSize(const QString &path, const Cancelled &cancelled)
{
    const QByteArray out =
        probe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
               QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"),
               QStringLiteral("-of"), QStringLiteral("csv=p=0:s=x"), path},
              cancelled);
    // "1920x1080" splits into two parts; a file without a video stream prints nothing, which gives
    // a single empty part and so no size.
    const QList<QByteArray> parts = out.split('x');
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return std::pair{w, h};
}

EngineSettings currentSettings(const Tx &tx, const EngineConfig &config)
{
    EngineSettings settings;
    // The stored row is the base, and the lines below overwrite whatever it holds about the
    // machine. The default language model applies only while no row exists.
    if (auto stored = tx.read<EngineSettings>(kind::settings, QStringLiteral("engine")))
        settings = *stored;
    else
        settings.llm = LLMChoice{QStringLiteral("gemini"), QStringLiteral("models/gemini-2.5-flash")};
    // What the machine offers is read now, not stored.
    const auto has = [](const char *name) { return !qEnvironmentVariable(name).isEmpty(); };
    settings.library = config.library;
    // Only whether each key is present goes into the settings, not the key itself; a variable set
    // to nothing counts as absent. The values are given by position, so their order has to follow
    // the fields of Keys.
    settings.keys =
        EngineSettings::Keys{has("GEMINI_API_KEY"), has("ANTHROPIC_API_KEY"), has("YOUTUBE_API_KEY"),
                             has("PEXELS_API_KEY"), has("PIXABAY_API_KEY"),   has("OPENROUTER_API_KEY")};
    const MediaTools tools = mediaTools();
    settings.ffmpeg = !tools.ffmpeg.isEmpty();
    settings.ffmpegLibass = ffmpegHasLibass(tools.ffmpeg);
    settings.vision = !tools.vision.isEmpty();
    settings.share = ShareStatus{true, QStringLiteral("stand-in: review links are not published")};
    settings.stripe = config.switches.stripe;
    // A client needs both its id and its secret; one alone counts as not set up.
    settings.youtubeClient = has("TAVO_YOUTUBE_CLIENT_ID") && has("TAVO_YOUTUBE_CLIENT_SECRET");
    settings.instagramClient = has("TAVO_INSTAGRAM_CLIENT_ID") && has("TAVO_INSTAGRAM_CLIENT_SECRET");
    if (!settings.youtubeCookies)
        settings.youtubeCookies = QStringLiteral("off");
    return settings;
}

} // namespace tavo::standin
