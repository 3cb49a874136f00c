// The stand-in engine's collections and the helpers every operation shares: where each kind of record is
// kept, defaults for new records, the library folders and the machine's media tools.
#pragma once

#include "EngineContext.h"

#include <Records/ClipCut.h>
#include <Records/Records.h>
#include <Records/RequestBodies.h>
#include <Records/Review.h>
#include <Records/Snapshot.h>
#include <Records/Video.h>
#include <Records/Workspace.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

namespace tavo::standin {

// Row kinds in the store. The snapshot's collections, then the engine's own bookkeeping.
namespace kind {
inline constexpr std::string_view workspaces = "workspaces";
inline constexpr std::string_view videos = "videos";
inline constexpr std::string_view jobs = "jobs";
inline constexpr std::string_view clips = "clips";
inline constexpr std::string_view reviews = "reviews";
inline constexpr std::string_view invoices = "invoices";
inline constexpr std::string_view publications = "publications";
inline constexpr std::string_view channels = "channels";
inline constexpr std::string_view plans = "plans";
inline constexpr std::string_view findings = "findings";
inline constexpr std::string_view agentRuns = "agent_runs";
inline constexpr std::string_view requests = "requests";
inline constexpr std::string_view watched = "watched";
inline constexpr std::string_view settings = "settings";          // one row, "engine"
inline constexpr std::string_view words = "words";                // per video: its transcript words
inline constexpr std::string_view clipVersions = "clip_versions"; // "<clip>#<n>": the clip at version n
inline constexpr std::string_view connects = "connects";          // pending sign-ins of channel connections
inline constexpr std::string_view agentUndo = "agent_undo";       // per run: what undoing it puts back
inline constexpr std::string_view agentJobs = "agent_jobs";       // per job an agent run started: that run
inline constexpr std::string_view quota = "quota";                // one row, "pause": YouTube paused posting
inline constexpr std::string_view approvals = "approvals";        // per approved clip: when it was approved
inline constexpr std::string_view payments = "payments";          // per invoice paid on its page: when
inline constexpr std::string_view moreFound = "more_found";       // per more-clips job: the clips it found
inline constexpr std::string_view resumes = "resumes";            // per running job: its takings up (Resumes)
} // namespace kind

// The transcript of one video, on its own time line.
struct VideoWords {
    QList<TranscriptWord> words;
    bool fromSidecar = false;
};
TAVO_RECORD(VideoWords, words, fromSidecar)

// What an agent run changed, so that undoing it can put it back.
struct AgentUndo {
    QMap<QString, QString> reviews; // clip id -> review before the run
};
TAVO_RECORD(AgentUndo, reviews)

// A job an agent run started; the run ends with it.
struct AgentJob {
    QString runId;
    QString jobId;
};
TAVO_RECORD(AgentJob, runId, jobId)

// The clips a more-clips job found, apart from those it took over, so that it says what it added.
struct FoundClips {
    QList<QString> ids;
};
TAVO_RECORD(FoundClips, ids)

// A channel connection the browser has not completed yet.
struct PendingConnect {
    QString workspaceId;
    QString platform; // "youtube" or "instagram"; "youtube-publishing" for the client's publishing link
};
TAVO_RECORD(PendingConnect, workspaceId, platform)

// How often the engine was taken down, not by its own stop, while a job ran and took the job up again.
struct Resumes {
    qint64 count = 0;
};
TAVO_RECORD(Resumes, count)

// When something happened: a clip's approval, an invoice's payment on its page.
struct Moment {
    QString at; // ISO 8601, UTC
};
TAVO_RECORD(Moment, at)

using Tx = StateStore::Tx;

QString currentPeriod(); // "2025-03"

BrandKit defaultBrand();
Strategy defaultStrategy();
Workspace newWorkspace(Tx &tx, const EngineConfig &config, const QString &name, const QString &color);

// Throws 404 with a sentence when the row is missing.
Workspace requireWorkspace(const Tx &tx, const QString &id);
Video requireVideo(const Tx &tx, const QString &id);
Job requireJob(const Tx &tx, const QString &id);
Clip requireClip(const Tx &tx, const QString &id);

// Stores the job and, when it is its video's latest, the video's copy of it too.
void saveJob(Tx &tx, const Job &job);
// Stops a queued or running job (clips it had not made yet go); 409 when it has ended.
Job stopJob(Tx &tx, const QString &jobId);
// Removes a clip and what belongs to it (its versions, approval, picture requests and, when asked, its
// files).
void dropClip(Tx &tx, const Clip &clip, bool files);
// Whether the job cuts its video from the start ("cut", and "recut" with changed options).
bool isFullCut(const Job &job);
// What a job that ends unfinished (stopped or failed) leaves of its clips: those it had not made yet go and
// those it was only rendering again keep their last render. A full cut of a video that already had clips
// was to replace them and did not: it also takes back the clips it made that nobody has judged, so the
// video keeps the clips it had.
void leaveUnfinished(Tx &tx, const Job &job);
// A full cut that has ended well replaces its video's earlier clips: those nobody has judged go, with
// their files; approved and rejected ones stay. When every new clip is ready, all of those go; when some
// could not be made, an earlier clip goes only for a new clip that is ready and takes its place in the
// video (their times overlap), and every other stays, however often the video was cut again. Answers how
// many earlier clips nobody judged stayed.
qint64 replaceEarlierClips(Tx &tx, const Job &job);
// Ranks the video's clips 1, 2, 3 ... by their place in the video (clips that start together in the order
// they were made), as a cut ranks its moments. A cut again adds clips beside kept ones and settles which of
// them stay only when it ends: numbered again each time, no two clips share a rank and none is skipped.
void rankByPlace(Tx &tx, const QString &videoId);
// Once `job` has ended, ends the agent run waiting on it: "done" with the cost of its done steps, "failed"
// with the job's error, or "canceled".
void settleAgentRun(Tx &tx, const Job &job);
// A new queued job on a video, made the video's latest.
Job queueJob(Tx &tx, const QString &videoId, const QString &mode, const std::optional<JobOptions> &options);
// The clips of one video, in their order.
QList<Clip> clipsOfVideo(const Tx &tx, const QString &videoId);
// Whether a video belongs to the client.
bool videoOfWorkspace(const Video &video, const QString &workspaceId);
QList<Clip> clipsOfWorkspace(const Tx &tx, const QString &workspaceId);

// Reference clips: the pacing of the measured ones (a gap and a tight-to-loose range only from
// kReferencesForPacing of them) and the reading of all read ones together.
inline constexpr qsizetype kReferencesForPacing = 3;
void refreshReferences(Workspace &ws);
// Gives each measured reference that has been "reading" for at least `delayMs` its stand-in reading and
// "done", in this transaction; answers whether any was read.
bool readWaitingReferences(Tx &tx, qint64 delayMs);
// Moves each uploading review link on by one stage once its step is due: 50 % one step after it was made,
// then live with its page on `port` (or failed, naming a clip without a rendered file). Answers whether any
// link is still uploading.
bool advanceReviewUploads(Tx &tx, qint64 stepMs, int port);
// Sets a clip's review decision and keeps when it was approved: a clip counts as delivered in the month
// it was approved. Writes the clip.
// Rejecting a clip also withdraws it from posting (withdrawPosts).
void setReview(Tx &tx, Clip &clip, const QString &review);
// A rejected clip is never posted: each of its posts that has not gone out (scheduled, uploading or failed)
// is "canceled", and it leaves every plan that is not set aside.
void withdrawPosts(Tx &tx, const QString &clipId);
// The month ("yyyy-MM", UTC) in which an approved clip was approved; its creation month when the approval
// predates the record of approvals.
QString approvalPeriod(const Tx &tx, const Clip &clip);

// What the clip's next render plays: its video's words, with pauses and filler words taken out when the
// brand kit the video was cut with (else its client's) tightens them. Its duration is the clip's length.
RenderTimeline nextTimeline(const Tx &tx, const Video &video, const Clip &clip);

// Keeps the clip's history: stores the clip as version n and lists it in the clip.
void addVersion(Tx &tx, Clip &clip, const QString &label);

// Makes a folder and the folders above it; answers none when it is there, else a sentence with the
// system's cause ("Permission denied").
std::optional<QString> makeFolder(const QString &path);

// The folder of a client's files and of one video's files, in the library.
QString workspaceFolder(const EngineConfig &config, const QString &workspaceId);
QString videoFolder(const EngineConfig &config, const std::optional<QString> &workspaceId,
                    const QString &videoId);

// The media tools on this machine, looked up on every call so that a tool installed or removed while the
// engine runs is seen.
struct MediaTools {
    QString ffmpeg;  // empty when missing
    QString ffprobe; // empty when missing
    QString vision;  // tavo-vision, empty when missing
};
MediaTools mediaTools();
// Whether this ffmpeg can burn captions (built with libass). Asked of each ffmpeg binary once: a binary
// replaced in place is asked again.
bool ffmpegHasLibass(const QString &ffmpeg);

// Answers true when a running step should give up (its job was cancelled or deleted, or the engine stops).
using Cancelled = std::function<bool()>;

// One run of a command-line tool to its end.
struct ToolRun {
    bool started = false;
    bool stopped = false; // killed: `cancelled` said so or it ran past its time limit
    bool ok = false;      // ran to its end and exited with status 0
    QByteArray out;
    QByteArray err;
};
// Runs `program`, asking `cancelled` (when given) every 50 ms and killing the tool as soon as it answers
// true or the tool runs longer than `limitMs` (none when negative), so that no step of a job outlives
// its job or the engine.
ToolRun runTool(const QString &program, const QStringList &args, const Cancelled &cancelled = {},
                int limitMs = -1);

// Seconds of a media file by ffprobe, or none (also when cancelled).
std::optional<double> probeDuration(const QString &path, const Cancelled &cancelled = {});
// What ffprobe makes of a file the user gave as a video.
struct SourceProbe {
    bool measured = false; // ffprobe ran to its end (not missing, not stopped), whatever it made of the file
    bool video = false; // it has moving pictures: a video stream that is not a cover, in a file with a length
    std::optional<double> durationS;
};
SourceProbe probeSource(const QString &path, const Cancelled &cancelled = {});
// Width and height of a media file's first video stream, or none.
std::optional<std::pair<int, int>> probeSize(const QString &path, const Cancelled &cancelled = {});

// A client as the snapshot shows it: with the month's usage when it has a billing plan.
Workspace workspaceForReply(const Tx &tx, Workspace workspace);
Usage usageForWorkspace(const Tx &tx, const Workspace &workspace);

EngineSettings currentSettings(const Tx &tx, const EngineConfig &config);

// The whole state as the long poll answers it.
Snapshot buildSnapshot(const Tx &tx, const EngineConfig &config);

} // namespace tavo::standin
