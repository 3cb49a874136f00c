// A source video the engine holds, the cutting job that runs on it, the options of a job and the
// partial options a cut sends, and the video's cast with its host and guest.
#pragma once

#include "JsonFields.h"
#include "Research.h"
#include "Settings.h"
#include "Workspace.h"

namespace tavo {

// The options a job runs with, as the engine reports them.
struct JobOptions {
    std::optional<LLMChoice> llm;
    std::optional<BrandKit> brand;
    std::optional<Strategy> strategy;
    std::optional<QString> brief; // the cut's own prompt
    bool operator==(const JobOptions &) const = default;
};
TAVO_RECORD(JobOptions, llm, brand, strategy, brief)
TAVO_JSON_EXTERN(JobOptions)

// The options one cut sends, holding only what it changes (none stays out, so the client's saved
// strategy and brand kit stay as they are).
struct JobOptionsPatch {
    std::optional<Strategy> strategy;
    std::optional<BrandKit> brand;
    std::optional<QString> brief; // the cut sheet always sets it, empty included
    bool operator==(const JobOptionsPatch &) const = default;
};
TAVO_RECORD(JobOptionsPatch, strategy, brand, brief)
TAVO_JSON_EXTERN(JobOptionsPatch)

// One run of the engine's cutting pipeline on one video; `id` is its identity.
struct Job {
    QString id;
    QString videoId;
    std::optional<QString> mode;
    QString status;      // "queued", "running", "succeeded", "failed" or "canceled"
    QString stage;       // "ingest", "find", "download", "render" or "done"
    qint64 progress = 0; // percent
    std::optional<QString> message;
    std::optional<EngineErrorBody> error;
    std::optional<JobOptions> options;
    std::optional<qint64> clipsExpected;
    qint64 clipsReady = 0;
    QString createdAt;
    std::optional<QString> startedAt;
    std::optional<QString> finishedAt;
    bool operator==(const Job &) const = default;

    // The label of each stage ("find" -> "Find moments"); other keys have none.
    static const QMap<QString, QString> &stageLabels();
    // The stages in pipeline order, the order in which progress tracks draw them.
    static const QList<QString> &stageOrder();

    // Queued or running: the job can be stopped and counts as running work.
    bool isActive() const { return status == u"queued" || status == u"running"; }
};
TAVO_RECORD(Job, id, videoId, mode, status, stage, progress, message, error, options, clipsExpected,
            clipsReady, createdAt, startedAt, finishedAt)
TAVO_JSON_EXTERN(Job)

// One person of a cast; `id` (an integer) is the identity cast corrections address.
struct CastPerson {
    qint64 id = 0;
    QString role; // "host" and "guest" are the roles the app reads
    QString name; // empty when not known
    double seconds = 0;
    bool operator==(const CastPerson &) const = default;

    QString displayName() const { return name.isEmpty() ? QStringLiteral("name not known") : name; }
};
TAVO_RECORD(CastPerson, id, role, name, seconds)
TAVO_JSON_EXTERN(CastPerson)

// The people of a video, in the engine's order.
struct VideoCast {
    QString source;
    bool corrected = false; // the user set the roles
    QList<CastPerson> people;
    bool operator==(const VideoCast &) const = default;

    // The first person whose role is exactly "host" (or "guest"); the others are reached through `people`.
    std::optional<CastPerson> host() const;
    std::optional<CastPerson> guest() const;
};
TAVO_RECORD(VideoCast, source, corrected, people)
TAVO_JSON_EXTERN(VideoCast)

// One source video; `id` is its identity.
struct Video {
    QString id;
    std::optional<QString> workspaceId;
    QString source; // "file" for a local file
    std::optional<QString> url;
    std::optional<QString> youtubeId;
    std::optional<QString> sourcePath;
    QString title;
    std::optional<QString> channel;
    std::optional<double> durationS;
    std::optional<QString> thumbnailUrl;
    QString folder;
    QString createdAt;
    std::optional<Job> latestJob;
    std::optional<QString> language;
    std::optional<QString> wordsPath;
    std::optional<QString> visionPath;
    std::optional<EpisodeBrief> episodeBrief;
    std::optional<VideoResearch> research;
    std::optional<VideoCast> cast;
    bool operator==(const Video &) const = default;

    bool isFromFile() const { return source == u"file"; }
};
TAVO_RECORD(Video, id, workspaceId, source, url, youtubeId, sourcePath, title, channel, durationS,
            thumbnailUrl, folder, createdAt, latestJob, language, wordsPath, visionPath, episodeBrief,
            research, cast)
TAVO_JSON_EXTERN(Video)

} // namespace tavo
