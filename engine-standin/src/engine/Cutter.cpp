#include "Cutter.h"
#include "Captions.h"
#include "Posting.h"
#include "Records/Json.h"

#include "Brief.h"
#include "Inserts.h"

#include "Model.h"
#include "Moments.h"
#include "Render.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <cstdio>

namespace tavo::standin {

namespace {

struct Work {
    std::optional<QString> jobId;
    std::optional<QString> clipId;
};

bool isLoopbackHttp(const QUrl &url)
{
    const QString host = url.host().toLower();
    return url.scheme() == u"http" && (host == u"127.0.0.1" || host == u"localhost");
}

// Every file of the clip's in its clips folder but the ones it plays: what a render cut short by the engine's
// end left behind, a working file or a finished file the clip never took.
void removeStrayFiles(const QString &folder, const Clip &clip)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({clip.id + QStringLiteral("-*"), clip.id + QStringLiteral(".*")},
                                            QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = QDir::cleanPath(dir.filePath(name));
        const auto plays = [&](const std::optional<QString> &kept) {
            return kept && QDir::cleanPath(*kept) == path;
        };
        if (!plays(clip.path) && !plays(clip.posterPath))
            QFile::remove(path);
    }
}

// The clips a first cut made, "1 clip ready" or "3 clips ready".
QString clipsReady(qint64 ready)
{
    return ready == 1 ? QStringLiteral("1 clip ready") : QStringLiteral("%1 clips ready").arg(ready);
}

// What a more-clips job added, not the clips it took over: the job's clips count those too.
QString moreMessage(const Tx &tx, const Job &job)
{
    const FoundClips found = tx.read<FoundClips>(kind::moreFound, job.id).value_or(FoundClips{});
    if (found.ids.isEmpty())
        return QStringLiteral("No more clips of this length in the video.");
    qint64 ready = 0;
    qint64 failed = 0;
    std::optional<QString> cause;
    for (const QString &id : found.ids) {
        const auto clip = tx.read<Clip>(kind::clips, id);
        ready += clip && clip->status == u"ready" ? 1 : 0;
        failed += clip && clip->status != u"ready" ? 1 : 0;
        if (clip && clip->status == u"failed" && !cause)
            cause = clip->error;
    }
    QString message =
        ready == 1 ? QStringLiteral("1 more clip ready") : QStringLiteral("%1 more clips ready").arg(ready);
    if (failed > 0)
        message +=
            QStringLiteral("; %1 could not be made.").arg(failed) + (cause ? u' ' + *cause : QString());
    return message;
}

// What a job among the video's other clips made and left, in the words its end gives: the new (or more)
// clips ready, how many of those it found could not be made, and the earlier clips that stay for them.
QString outcomeAmongOthers(bool more, qint64 ready, qint64 unmade, qint64 kept)
{
    QString words = more ? (ready == 1 ? QStringLiteral("1 more clip ready")
                                       : QStringLiteral("%1 more clips ready").arg(ready))
                         : (ready == 1 ? QStringLiteral("1 new clip ready")
                                       : QStringLiteral("%1 new clips ready").arg(ready));
    if (unmade > 0)
        words += QStringLiteral("; %1 could not be made").arg(unmade);
    if (kept > 0)
        words += kept == 1 ? QStringLiteral(", so 1 earlier clip stays")
                           : QStringLiteral(", so %1 earlier clips stay").arg(kept);
    return words;
}

// The clips nobody judged that the video had before this job: a full cut replaces them once it has clips.
qint64 unjudgedEarlier(const Tx &tx, const Job &job)
{
    const QList<Clip> clips = clipsOfVideo(tx, job.videoId);
    return std::count_if(clips.begin(), clips.end(), [&](const Clip &clip) {
        return clip.jobId != job.id && clip.review == u"unreviewed";
    });
}

// The clips of the video that are ready to watch.
qint64 readyClipsOf(const Tx &tx, const QString &videoId)
{
    const QList<Clip> clips = clipsOfVideo(tx, videoId);
    return std::count_if(clips.begin(), clips.end(),
                         [](const Clip &clip) { return clip.status == u"ready"; });
}

// The new clips of a job that ended among other clips and that could not be made: they go rather than
// stand beside (or in place of) clips that play. None has a file.
void dropUnmade(Tx &tx, const QList<Clip> &made)
{
    for (const Clip &clip : made) {
        if (clip.status != u"ready")
            dropClip(tx, clip, true);
    }
}

} // namespace

Cutter::Cutter(EngineContext &context) : m_context(context) {}

Cutter::~Cutter()
{
    stop();
}

void Cutter::start()
{
    m_thread = std::thread([this] {
        // No exception may leave this thread: it would end the whole engine, and the app would start it
        // again into the same failure. loop() catches each step's; this is the last guard.
        while (!stopping()) {
            try {
                loop();
            } catch (const std::exception &e) {
                report("the cutter failed", e);
            } catch (...) {
                std::fprintf(stderr, "tavo stand-in engine: the cutter failed\n");
            }
            std::unique_lock lock(m_mutex);
            m_condition.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; });
        }
        try {
            noteCleanStop();
        } catch (const std::exception &e) {
            report("noting the engine's stop failed", e);
        }
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_condition.notify_all();
    });
}

void Cutter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool Cutter::stopWithin(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_condition.notify_all();
    if (!m_thread.joinable())
        return true;
    if (!m_condition.wait_for(lock, limit, [this] { return m_finished; }))
        return false;
    lock.unlock();
    m_thread.join();
    return true;
}

void Cutter::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_condition.notify_all();
}

bool Cutter::stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void Cutter::pause()
{
    const int ms = m_context.config.switches.jobStepMs.value_or(250);
    std::unique_lock lock(m_mutex);
    m_condition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    lock.unlock();
    readReferences(); // also while a long cut runs
    try {
        expirePublications();
    } catch (const std::exception &e) {
        report("moving publications on failed", e); // a side tick fails no job
    }
}

void Cutter::readReferences()
{
    // A reference is read at least one job step after it was measured, so that its reading lands in a later
    // revision than the measure.
    const qint64 delay = m_context.config.switches.jobStepMs.value_or(250);
    try {
        m_context.store.write([&](Tx &tx) { return readWaitingReferences(tx, delay); });
        m_uploading = m_context.store.write(
            [&](Tx &tx) { return advanceReviewUploads(tx, delay, m_context.config.port); });
    } catch (const std::exception &e) {
        report("reading references failed", e);
    }
}

void Cutter::report(const char *what, const std::exception &e)
{
    std::string line = std::string(what) + ": " + e.what();
    if (line == m_lastReport)
        return;
    std::fprintf(stderr, "tavo stand-in engine: %s\n", line.c_str());
    m_lastReport = std::move(line);
}

void Cutter::loop()
{
    while (!stopping()) {
        std::optional<Work> work;
        try {
            expirePublications();
            readReferences();
            work = m_context.store.write([&](Tx &tx) -> std::optional<Work> {
                // Jobs first, in the order they were made; one a crash left running goes again.
                for (Job &job : tx.readAll<Job>(kind::jobs)) {
                    if (!job.isActive())
                        continue;
                    if (job.status == u"queued") {
                        job.status = QStringLiteral("running");
                        job.startedAt = nowIso();
                        job.message = QStringLiteral("Starting");
                        saveJob(tx, job);
                    } else if (!m_taken.contains(job.id)) {
                        // Left running by an engine that was taken down (its own stop takes the count
                        // back): taken up again, but not for ever.
                        Resumes resumes = tx.read<Resumes>(kind::resumes, job.id).value_or(Resumes{});
                        ++resumes.count;
                        if (resumes.count > kMaxResumes) {
                            const QString message =
                                QStringLiteral(
                                    "The engine ended %1 times while it cut this video, so the cut "
                                    "was given up. Try it again to cut the video anew.")
                                    .arg(resumes.count);
                            job.status = QStringLiteral("failed");
                            job.error = EngineErrorBody{QStringLiteral("interrupted"), message};
                            job.message = message;
                            job.finishedAt = nowIso();
                            leaveUnfinished(tx, job);
                            saveJob(tx, job);
                            continue;
                        }
                        tx.write(kind::resumes, job.id, resumes);
                    }
                    return Work{job.id, std::nullopt};
                }
                // Then single clips that wait for a render of their own (after an edit).
                QSet<QString> activeJobs;
                for (const Job &job : tx.readAll<Job>(kind::jobs)) {
                    if (job.isActive())
                        activeJobs.insert(job.id);
                }
                for (Clip &clip : tx.readAll<Clip>(kind::clips)) {
                    if ((clip.status == u"pending" || clip.status == u"rendering") &&
                        !activeJobs.contains(clip.jobId)) {
                        clip.status = QStringLiteral("rendering");
                        tx.write(kind::clips, clip.id, clip);
                        return Work{std::nullopt, clip.id};
                    }
                }
                return std::nullopt;
            });
        } catch (const StoreError &e) {
            report("the cutter failed", e);
            // The store cannot take the next step (a full disk): a job an earlier run of the engine left
            // running cannot go on either, and fails with the cause rather than show "running" for ever.
            if (e.sqliteCode != 0)
                failLeftRunning(QStringLiteral("The engine could not save its work: %1.")
                                    .arg(QString::fromStdString(e.cause)));
        } catch (const std::exception &e) {
            report("the cutter failed", e);
        }
        if (work && work->jobId)
            m_taken.insert(*work->jobId);
        if (!work) {
            std::unique_lock lock(m_mutex);
            // A review link that is uploading moves on a job step at a time.
            const auto idle = m_uploading ? std::chrono::milliseconds(std::clamp<qint64>(
                                                m_context.config.switches.jobStepMs.value_or(250), 10, 1000))
                                          : std::chrono::milliseconds(1000);
            m_condition.wait_for(lock, idle, [this] { return m_stopping || m_woken; });
            m_woken = false;
            continue;
        }
        // What stops a job here ends it as failed with its cause; a store that cannot be written (a full
        // disk) keeps that failure in memory until it can (failJob).
        std::optional<std::pair<QString, QString>> failure;
        try {
            if (work->jobId) {
                m_current = work->jobId;
                runJob(*work->jobId);
            } else {
                renderOne(*work->clipId, std::nullopt);
            }
        } catch (const StoreError &e) {
            report("the cutter could not save its work", e);
            failure = {QStringLiteral("store_failed"),
                       QStringLiteral("The engine could not save its work: %1.")
                           .arg(QString::fromStdString(e.cause))};
        } catch (const std::exception &e) {
            report("the cutter failed", e);
            failure = {QStringLiteral("internal"),
                       QStringLiteral("The stand-in engine failed: %1").arg(QString::fromUtf8(e.what()))};
        }
        if (failure && work->jobId) {
            failJob(*work->jobId, failure->first, failure->second);
        } else if (failure) {
            // A clip rendered on its own, after an edit: left "rendering", the loop would take it again
            // at once, for ever. It keeps its earlier file when it has one.
            const QString clipId = *work->clipId;
            const QString message = failure->second;
            try {
                m_context.store.writeOrKeep([clipId, message](Tx &tx) {
                    auto clip = tx.read<Clip>(kind::clips, clipId);
                    if (!clip || clip->status != u"rendering")
                        return;
                    const bool hasFile = clip->path && QFileInfo::exists(*clip->path);
                    clip->status = hasFile ? QStringLiteral("ready") : QStringLiteral("failed");
                    clip->error = message;
                    tx.write(kind::clips, clip->id, *clip);
                });
            } catch (const std::exception &e) {
                report("failing a clip's render failed", e);
            }
        }
        if (!stopping())
            m_current.reset();
    }
}

void Cutter::failLeftRunning(const QString &message)
{
    try {
        const QStringList left = m_context.store.read([&](const Tx &tx) {
            QStringList ids;
            for (const Job &job : tx.readAll<Job>(kind::jobs)) {
                if (job.status == u"running" && !m_taken.contains(job.id))
                    ids.append(job.id);
            }
            return ids;
        });
        for (const QString &jobId : left) {
            m_taken.insert(jobId);
            failJob(jobId, QStringLiteral("store_failed"), message);
        }
    } catch (const std::exception &e) {
        report("reading the jobs failed", e);
    }
}

void Cutter::noteCleanStop()
{
    if (!m_current)
        return;
    const QString jobId = *m_current;
    m_context.store.write([&](Tx &tx) {
        auto resumes = tx.read<Resumes>(kind::resumes, jobId);
        if (!resumes)
            return;
        if (--resumes->count <= 0)
            tx.remove(kind::resumes, jobId);
        else
            tx.write(kind::resumes, jobId, *resumes);
    });
}

bool Cutter::updateJob(const QString &jobId, const std::function<void(Tx &, Job &)> &change)
{
    // Once the engine stops, jobs stay as they are stored: a running one is taken up again at the next start.
    if (stopping())
        return false;
    return m_context.store.write([&](Tx &tx) {
        auto job = tx.read<Job>(kind::jobs, jobId);
        if (!job || job->status != u"running")
            return false;
        change(tx, *job);
        saveJob(tx, *job);
        return true;
    });
}

bool Cutter::jobRunning(const QString &jobId)
{
    if (stopping())
        return false;
    return m_context.store.read([&](const Tx &tx) {
        const auto job = tx.read<Job>(kind::jobs, jobId);
        return job && job->status == u"running";
    });
}

void Cutter::whileJobRuns(const QString &jobId, const std::function<void()> &work,
                          const std::function<void()> &interrupt)
{
    bool done = false; // guarded by m_mutex
    std::thread watcher([&] {
        std::unique_lock lock(m_mutex);
        while (!done) {
            lock.unlock();
            bool gone = false;
            try {
                gone = !jobRunning(jobId);
            } catch (const std::exception &) {
                gone = stopping(); // a store that cannot be read says nothing about the job
            }
            if (gone)
                interrupt();
            lock.lock();
            m_condition.wait_for(lock, std::chrono::milliseconds(100),
                                 [&] { return done || (m_stopping && !gone); });
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard lock(m_mutex);
            done = true;
        }
        m_condition.notify_all();
        watcher.join();
    };
    try {
        work();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void Cutter::failJob(const QString &jobId, const QString &code, const QString &message)
{
    // Once the engine stops, jobs stay as they are stored: a running one is taken up again at the next start.
    if (stopping())
        return;
    const QString finishedAt = nowIso();
    try {
        m_context.store.writeOrKeep([jobId, code, message, finishedAt](Tx &tx) {
            auto job = tx.read<Job>(kind::jobs, jobId);
            if (!job || job->status != u"running")
                return;
            const bool more = job->mode.value_or(QString()) == u"more";
            const QList<QString> found =
                more ? tx.read<FoundClips>(kind::moreFound, job->id).value_or(FoundClips{}).ids
                     : QList<QString>{};
            QList<Clip> made;
            bool earlier = false;
            for (const Clip &clip : clipsOfVideo(tx, job->videoId)) {
                if (clip.jobId != job->id)
                    earlier = true;
                else if (!more || found.contains(clip.id))
                    made.append(clip);
            }
            const qint64 madeReady = std::count_if(made.begin(), made.end(),
                                                   [](const Clip &clip) { return clip.status == u"ready"; });
            // Wherever the job stopped (a render the disk refused, a store that could not take the next
            // step), it settles its clips as a job that ends among other clips does: the new clips that are
            // ready stay and take the places of the earlier ones they cover in the video, the others go,
            // and every other earlier clip stays. Left pending, its clips would be rendered one by one as if
            // edited.
            const bool replacing = isFullCut(*job) && earlier;
            qint64 kept = 0;
            if (replacing && madeReady > 0) {
                kept = replaceEarlierClips(tx, *job);
                dropUnmade(tx, made);
                rankByPlace(tx, job->videoId);
            } else {
                kept = replacing ? unjudgedEarlier(tx, *job) : 0;
                leaveUnfinished(tx, *job);
            }
            // The person reads what the job made and kept before why it stopped.
            QString said = message;
            if (more || replacing)
                said = outcomeAmongOthers(more, madeReady, made.size() - madeReady, kept) +
                       QStringLiteral(". ") + message;
            else if (!made.isEmpty())
                said = clipsReady(madeReady) +
                       (madeReady < made.size()
                            ? QStringLiteral("; %1 could not be made").arg(made.size() - madeReady)
                            : QString()) +
                       QStringLiteral(". ") + message;
            job->status = QStringLiteral("failed");
            job->error = EngineErrorBody{code, said};
            job->message = said;
            job->finishedAt = finishedAt;
            job->clipsReady = readyClipsOf(tx, job->videoId);
            saveJob(tx, *job);
        });
    } catch (const std::exception &e) {
        report("failing a job failed", e);
    }
}

void Cutter::runJob(const QString &jobId)
{
    const auto found = m_context.store.read([&](const Tx &tx) { return tx.read<Job>(kind::jobs, jobId); });
    if (!found)
        return; // its video was deleted since the job was taken
    const QString mode = found->mode.value_or(QStringLiteral("cut"));
    const QString videoId = found->videoId;
    const bool fullCut = mode == u"cut" || mode == u"recut";

    if (fullCut) {
        // ingest: where the video is, how long it runs and what is said in it.
        if (!updateJob(jobId, [](Tx &, Job &job) {
                job.stage = QStringLiteral("ingest");
                job.progress = 5;
                job.message = QStringLiteral("Reading the video");
            }))
            return;
        pause();
        const auto problem = ingest(jobId, videoId);
        if (!jobRunning(jobId))
            return; // cancelled, deleted or the engine stopping: nothing more for this job
        if (problem) {
            failJob(jobId, QStringLiteral("ingest_failed"), *problem);
            return;
        }
    }
    if (fullCut || mode == u"more") {
        if (!updateJob(jobId, [](Tx &, Job &job) {
                job.stage = QStringLiteral("find");
                job.progress = 20;
                job.message = QStringLiteral("Finding moments (stand-in: evenly spaced, no AI)");
            }))
            return;
        pause();
        if (const auto failure = m_context.takeJobFailure()) {
            failJob(jobId, failure->first, failure->second);
            return;
        }
        m_context.store.write([&](Tx &tx) { findMoments(tx, jobId); });
    }
    if (fullCut) {
        if (!updateJob(jobId, [](Tx &, Job &job) {
                job.stage = QStringLiteral("download");
                job.progress = 35;
                job.message = QStringLiteral("Getting the video");
            }))
            return;
        pause();
        const auto problem = download(jobId, videoId);
        if (!jobRunning(jobId))
            return;
        if (problem) {
            failJob(jobId, QStringLiteral("download_failed"), *problem);
            return;
        }
        m_context.store.write([&](Tx &tx) { findMoments(tx, jobId); });
    }

    // render: every clip this job owns that is not ready yet; the clips a "more" job took over stay as they
    // were, a failed one included.
    if (!updateJob(jobId, [](Tx &, Job &job) {
            job.stage = QStringLiteral("render");
            job.progress = 50;
            job.message = QStringLiteral("Rendering");
        }))
        return;
    const QStringList clipIds = m_context.store.read([&](const Tx &tx) {
        QStringList ids;
        for (const Clip &clip : tx.readAll<Clip>(kind::clips)) {
            if (clip.jobId == jobId && clip.status != u"ready" &&
                !(mode == u"more" && clip.status == u"failed"))
                ids.append(clip.id);
        }
        return ids;
    });
    qsizetype done = 0;
    for (const QString &clipId : clipIds) {
        if (!jobRunning(jobId))
            return;
        updateJob(jobId, [&](Tx &, Job &job) {
            job.message = QStringLiteral("Rendering clip %1 of %2").arg(done + 1).arg(clipIds.size());
        });
        pause();
        renderOne(clipId, jobId);
        ++done;
        updateJob(jobId, [&](Tx &tx, Job &job) {
            job.clipsReady = 0;
            for (const Clip &clip : tx.readAll<Clip>(kind::clips))
                job.clipsReady += clip.jobId == jobId && clip.status == u"ready" ? 1 : 0;
            job.progress = 50 + 49 * done / std::max<qsizetype>(1, clipIds.size());
        });
    }

    updateJob(jobId, [&](Tx &tx, Job &job) { endJob(tx, job); });
}

void Cutter::endJob(Tx &tx, Job &job)
{
    job.finishedAt = nowIso();
    const bool more = job.mode.value_or(QString()) == u"more";
    const bool fullCut = isFullCut(job);
    // The clips this job found (a more-clips job also took the video's clips over) and, for a full cut, the
    // video's other clips, which it was to replace.
    const QList<QString> found =
        more ? tx.read<FoundClips>(kind::moreFound, job.id).value_or(FoundClips{}).ids : QList<QString>{};
    QList<Clip> made;
    bool earlier = false;
    for (const Clip &clip : clipsOfVideo(tx, job.videoId)) {
        if (clip.jobId != job.id)
            earlier = true;
        else if (!more || found.contains(clip.id))
            made.append(clip);
    }
    std::optional<QString> cause;
    qint64 madeReady = 0;
    qint64 madeFailed = 0;
    for (const Clip &clip : made) {
        madeReady += clip.status == u"ready" ? 1 : 0;
        if (clip.status == u"failed") {
            ++madeFailed;
            if (!cause && clip.error)
                cause = clip.error;
        }
    }
    // Among other clips: the new clips that could not be made go, and take no earlier clip's place.
    const bool amongOthers = more || (fullCut && earlier);
    const QString whyNot = cause ? QStringLiteral(" ") + *cause : QString();
    // A job that made none of its clips has failed, with the cause its first clip gave; a cut again then
    // keeps the video's earlier clips (they go only once their replacements exist).
    if (madeReady == 0 && madeFailed > 0) {
        const QString why = cause.value_or(QStringLiteral("The stand-in engine does not know why."));
        // A cut again says too which earlier clips stay, as nothing took their places.
        const QString message = fullCut && earlier
                                    ? outcomeAmongOthers(false, 0, made.size(), unjudgedEarlier(tx, job)) +
                                          QStringLiteral(". ") + why
                                    : QStringLiteral("No clip could be rendered. %1").arg(why);
        job.status = QStringLiteral("failed");
        job.error = EngineErrorBody{QStringLiteral("render_failed"), message};
        job.message = message;
        leaveUnfinished(tx, job);
        if (more)
            dropUnmade(tx, made);
        job.clipsReady = readyClipsOf(tx, job.videoId);
        return;
    }
    qint64 kept = 0;
    if (fullCut && madeReady > 0)
        kept = replaceEarlierClips(tx, job); // only by new clips that are ready
    const qint64 unmade = made.size() - madeReady;
    QString message;
    if (more) {
        message = moreMessage(tx, job);
    } else if (!amongOthers) {
        message = clipsReady(madeReady);
        if (madeFailed > 0)
            message += QStringLiteral("; %1 could not be made.%2").arg(madeFailed).arg(whyNot);
    } else if (made.isEmpty()) {
        message = QStringLiteral("No new clips: the video holds no more clips of this length beside the "
                                 "ones you approved or rejected, so they stay as they are.");
    } else {
        message = outcomeAmongOthers(false, madeReady, unmade, kept);
        if (unmade > 0)
            message += u'.' + whyNot;
    }
    job.message = message;
    if (unmade > 0) {
        // Some of what was asked could not be made: the job has failed, with what it did make and why the
        // rest is missing, and stays at the stage where it stopped. The clips it made stay.
        job.status = QStringLiteral("failed");
        job.error = EngineErrorBody{QStringLiteral("render_failed"), message};
    } else {
        job.status = QStringLiteral("succeeded");
        job.stage = QStringLiteral("done");
        job.progress = 100;
    }
    if (amongOthers)
        dropUnmade(tx, made);
    if (fullCut && earlier)
        rankByPlace(tx, job.videoId);
    // What the video holds once the job has ended: the figure beside its clips.
    job.clipsReady = readyClipsOf(tx, job.videoId);
    if (job.mode.value_or(QString()) == u"cut")
        askForPicture(tx, job);
}

std::optional<QString> Cutter::ingest(const QString &jobId, const QString &videoId)
{
    auto found = m_context.store.read([&](const Tx &tx) { return tx.read<Video>(kind::videos, videoId); });
    if (!found)
        return std::nullopt; // deleted meanwhile
    Video video = *found;
    if (!video.sourcePath && video.url) {
        const QUrl url(*video.url);
        if (url.isLocalFile())
            video.sourcePath = url.toLocalFile();
    }
    if (video.sourcePath && !QFileInfo(*video.sourcePath).isFile())
        return QStringLiteral("The video file is not there any more: %1").arg(*video.sourcePath);
    if (video.sourcePath) {
        if (auto problem = describeSource(video, [&] { return !jobRunning(jobId); }))
            return problem;
    }
    keepDescribed(jobId, video);
    return std::nullopt;
}

std::optional<QString> Cutter::describeSource(Video &video, const Cancelled &cancelled)
{
    m_words.reset();
    const QString path = *video.sourcePath;
    const SourceProbe probed = probeSource(path, cancelled);
    if (cancelled())
        return std::nullopt; // a probe cut short measured nothing: keep no guess
    // Without ffprobe a file is taken for a video unseen; one that ffprobe has read needs moving pictures.
    if (probed.measured && !probed.video)
        return QStringLiteral("“%1” is not a video file: there is no video in it to cut.")
            .arg(QFileInfo(path).fileName());
    VideoWords words;
    if (const auto sidecar = sidecarWords(path)) {
        words = sidecar->first;
        video.wordsPath = sidecar->second;
    }
    double duration = probed.durationS.value_or(0);
    if (duration <= 0 && !words.words.isEmpty())
        duration = words.words.last().e;
    if (duration <= 0)
        duration = 60; // nothing could measure it: a guess the clips can live with
    video.durationS = duration;
    if (words.words.isEmpty()) {
        words = standInWords(duration);
        const QString wordsFile = video.folder + QStringLiteral("/words.json");
        QDir().mkpath(video.folder);
        // Whole or not at all: a disk that fills part-way leaves no file that would be read as the words.
        // Unbuffered: a write the disk refuses while a buffer is flushed at commit goes unnoticed, and
        // an empty file would take the words' place.
        QSaveFile file(wordsFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const auto encoded = json::encode(words.words);
            if (file.write(encoded.json) == encoded.json.size() && file.commit())
                video.wordsPath = wordsFile;
        }
    }
    video.language = QStringLiteral("en");
    if (!video.cast) {
        VideoCast cast;
        cast.source = QStringLiteral("stand-in");
        cast.people = {CastPerson{1, QStringLiteral("host"), QString(), duration * 0.6},
                       CastPerson{2, QStringLiteral("guest"), QString(), duration * 0.4}};
        video.cast = cast;
    }
    m_words = words;
    return std::nullopt;
}

void Cutter::keepDescribed(const QString &jobId, const Video &described)
{
    // Whatever stopped the job also cut the measuring short: what was measured is not kept.
    if (!stopping()) {
        m_context.store.write([&](Tx &tx) {
            const auto job = tx.read<Job>(kind::jobs, jobId);
            auto stored = tx.read<Video>(kind::videos, described.id);
            if (!job || job->status != u"running" || !stored)
                return;
            stored->sourcePath = described.sourcePath;
            stored->durationS = described.durationS;
            stored->wordsPath = described.wordsPath;
            stored->language = described.language;
            stored->cast = described.cast;
            // A full cut also writes the episode's brief and the research on its show.
            if (m_words && job->mode.value_or(QString()) == u"cut") {
                stored->episodeBrief = standInBrief(m_words->words);
                stored->research = standInResearch();
            }
            tx.write(kind::videos, stored->id, *stored);
            if (m_words)
                tx.write(kind::words, stored->id, *m_words);
        });
    }
    m_words.reset();
}

std::optional<QString> Cutter::download(const QString &jobId, const QString &videoId)
{
    const auto found =
        m_context.store.read([&](const Tx &tx) { return tx.read<Video>(kind::videos, videoId); });
    if (!found)
        return std::nullopt; // deleted meanwhile
    const Video &video = *found;
    if (video.sourcePath)
        return std::nullopt; // already on this computer
    const QUrl url(video.url.value_or(QString()));
    if (!isLoopbackHttp(url))
        return QStringLiteral(
            "The stand-in engine cannot download videos from the web. Add a video file from this "
            "computer instead.");
    httplib::Client client(url.host().toStdString(), url.port(80));
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    QDir().mkpath(video.folder);
    const QString target =
        video.folder + QStringLiteral("/source.") +
        (QFileInfo(url.path()).suffix().isEmpty() ? QStringLiteral("mp4") : QFileInfo(url.path()).suffix());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("The stand-in engine could not write %1.").arg(target);
    const QByteArray pathAndQuery = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // A cancel, a delete or the engine stopping ends the download at once, even when the other side has
    // gone quiet: the watcher shuts the connection, which ends the read the download waits in.
    std::atomic<bool> interrupted{false};
    std::optional<httplib::Result> result;
    whileJobRuns(
        jobId,
        [&] {
            result.emplace(client.Get(pathAndQuery.isEmpty() ? "/" : pathAndQuery.constData(),
                                      [&](const char *data, size_t length) {
                                          return !interrupted &&
                                                 file.write(data, qint64(length)) == qint64(length);
                                      }));
        },
        [&] {
            interrupted = true;
            client.stop();
        });
    file.close();
    if (interrupted || !jobRunning(jobId)) {
        file.remove();
        return std::nullopt;
    }
    if (!*result || (*result)->status != 200) {
        file.remove();
        return QStringLiteral("The video could not be downloaded from %1.").arg(url.toDisplayString());
    }
    Video described = video;
    described.sourcePath = target;
    if (auto problem = describeSource(described, [&] { return !jobRunning(jobId); })) {
        file.remove();
        return problem;
    }
    keepDescribed(jobId, described);
    return std::nullopt;
}

namespace {

// The name the stand-in's name tags show: the cast's guest, when someone named them.
QString guestName(const Video &video)
{
    if (!video.cast)
        return {};
    for (const CastPerson &person : video.cast->people) {
        if (person.role == u"guest")
            return person.name;
    }
    return {};
}

} // namespace

void Cutter::findMoments(Tx &tx, const QString &jobId)
{
    // Checked in the transaction that adds the clips: a cancel or a delete that came first leaves nothing
    // behind for the idle loop to render.
    const auto found = tx.read<Job>(kind::jobs, jobId);
    if (!found || found->status != u"running")
        return;
    const Job &job = *found;
    const auto stored = tx.read<Video>(kind::videos, job.videoId);
    if (!stored)
        return;
    const Video &video = *stored;
    if (!video.durationS)
        return; // known after the download
    for (const Clip &clip : tx.readAll<Clip>(kind::clips)) {
        if (clip.jobId == jobId)
            return; // found already (a job taken up again after a restart)
    }
    std::optional<Workspace> workspace;
    if (video.workspaceId)
        workspace = tx.read<Workspace>(kind::workspaces, *video.workspaceId);
    Strategy strategy = workspace ? workspace->strategy : defaultStrategy();
    if (job.options && job.options->strategy)
        strategy = *job.options->strategy;
    const bool more = job.mode.value_or(QString()) == u"more";
    const qint64 count = more ? job.clipsExpected.value_or(1) : strategy.maxClips;
    const VideoWords words = tx.read<VideoWords>(kind::words, video.id).value_or(VideoWords{});
    // The clips that stay beside this job's: all of them for more clips; for a full cut only the judged
    // ones, as it replaces the others once it ends well (until then they stay as they are).
    QList<Clip> existing = clipsOfVideo(tx, video.id);
    if (!more)
        existing.removeIf([](const Clip &clip) { return clip.review == u"unreviewed"; });
    // The cut's own brand kit, else the client's, decides each new clip's caption style and whether the
    // render takes pauses out, which the clips' lengths allow for.
    const BrandKit brand = job.options && job.options->brand ? *job.options->brand
                           : workspace                       ? workspace->brand
                                                             : BrandKit{};
    const QList<Clip> moments =
        placeMoments(video, job, strategy, count, existing, words.words, brand.tighten);
    if (more) {
        // More clips join the ones there are: the job takes the video's clips over as they are, as a
        // re-render does, so the job's clips are all of them. Done here, after the check above and in the
        // transaction that adds the new ones, so a job taken up again never mistakes them for its own finds.
        for (Clip clip : existing) {
            clip.jobId = job.id;
            tx.write(kind::clips, clip.id, clip);
        }
    }
    qint64 position = existing.size();
    qint64 inCut = 0;
    FoundClips added;
    // While the job runs its clips follow every clip the video has, those it may replace too, so no two
    // share a rank; a full cut ranks them all by place once it settles which stay.
    qint64 rank = 0;
    for (const Clip &clip : clipsOfVideo(tx, video.id))
        rank = std::max(rank, clip.rank);
    for (Clip clip : moments) {
        clip.id = tx.newId(QStringLiteral("clip"));
        clip.rank = ++rank;
        added.ids.append(clip.id);
        clip.captionStyle = captionStyleFor(brand, position++);
        // Every third clip of a cut tries a faster pace, as an experiment would; the others keep the usual.
        const bool tries = ++inCut % 3 == 0;
        ClipDecision pace;
        pace.factor = QStringLiteral("pace");
        pace.value = tries ? QStringLiteral("fast_pace") : QStringLiteral("steady");
        pace.source = tries ? QStringLiteral("explore") : QStringLiteral("usual");
        clip.decisions = QList<ClipDecision>{pace};
        decideCaptionStyle(clip, clip.captionStyle, QStringLiteral("engine"));
        clip.edit->inserts = standInInserts(words.words, clip.startS, clip.endS, guestName(video));
        addVersion(tx, clip, QStringLiteral("First cut"));
        tx.write(kind::clips, clip.id, clip);
    }
    if (more)
        tx.write(kind::moreFound, job.id, added);
    Job counted = job;
    counted.clipsExpected = moments.size() + (more ? existing.size() : 0);
    saveJob(tx, counted);
}

void Cutter::renderOne(const QString &clipId, const std::optional<QString> &jobId)
{
    struct Plan {
        Clip clip;
        QString source;
        QString folder;
        RenderTimeline timeline;
        qint64 minimumS = 0; // the client's shortest clip, for the check after the render
    };
    const std::optional<Plan> plan = m_context.store.write([&](Tx &tx) -> std::optional<Plan> {
        if (jobId) {
            // A cancel since the last check has dealt with the job's clips already: leave them as it did.
            const auto job = tx.read<Job>(kind::jobs, *jobId);
            if (!job || job->status != u"running")
                return std::nullopt;
        }
        auto clip = tx.read<Clip>(kind::clips, clipId);
        if (!clip)
            return std::nullopt;
        const auto video = tx.read<Video>(kind::videos, clip->videoId);
        if (!video)
            return std::nullopt;
        clip->status = QStringLiteral("rendering");
        clip->error.reset();
        tx.write(kind::clips, clip->id, *clip);
        // The strategy the video was cut with, else its client's, gives the shortest clip.
        std::optional<Strategy> strategy;
        if (video->latestJob && video->latestJob->options && video->latestJob->options->strategy)
            strategy = video->latestJob->options->strategy;
        else if (const auto client =
                     tx.read<Workspace>(kind::workspaces, video->workspaceId.value_or(QString())))
            strategy = client->strategy;
        return Plan{*clip, video->sourcePath.value_or(QString()), video->folder,
                    nextTimeline(tx, *video, *clip), strategy ? strategy->minS : 0};
    });
    if (!plan)
        return;

    // The render writes to working files of the clip's own and moves them to their place once the clip
    // takes them, so a render cut short (the engine killed, then the job taken up again) leaves nothing in
    // the folder that passes for a clip, and whatever such a render left is cleared before the next.
    const QString clipsFolder = plan->folder + QStringLiteral("/clips");
    removeStrayFiles(clipsFolder, plan->clip);
    const QString videoPath = clipsFolder + QStringLiteral("/%1.rendering.mp4").arg(clipId);
    const QString posterPath = clipsFolder + QStringLiteral("/%1.rendering.jpg").arg(clipId);
    const RenderResult result = renderClip(
        plan->source, plan->clip, plan->timeline, videoPath, posterPath,
        [&] {
            if (jobId)
                return !jobRunning(*jobId);
            if (stopping())
                return true;
            // A new edit during the render makes this one moot.
            return m_context.store.read([&](const Tx &tx) {
                const auto now = tx.read<Clip>(kind::clips, clipId);
                return !now || now->status != u"rendering";
            });
        },
        [this] { return m_context.config.switches.rendersFull(); });
    if (stopping())
        return; // left "rendering": taken up again at the next start
    // The person reads the cause in their words; the working files it names are for the log.
    if (result.error && !result.detail.isEmpty())
        std::fprintf(stderr, "tavo stand-in engine: clip %s could not be rendered: %s\n", qPrintable(clipId),
                     qPrintable(result.detail));
    // The files of a render the store could not take (a full disk) go with it: no clip plays them.
    QStringList unstored{videoPath, posterPath};
    try {
        m_context.store.write([&](Tx &tx) {
            auto clip = tx.read<Clip>(kind::clips, clipId);
            if (!clip || clip->status != u"rendering") {
                QFile::remove(videoPath);
                QFile::remove(posterPath);
                return;
            }
            if (result.error) {
                if (jobId && !tx.read<Job>(kind::jobs, *jobId).value_or(Job{}).isActive())
                    return; // the job was cancelled: its clip is dealt with there
                // A clip that has a file keeps playing it: a failed re-render leaves the clip ready with its
                // earlier file and poster, and says why in its error.
                const bool hasFile = clip->path && QFileInfo::exists(*clip->path);
                clip->status = hasFile ? QStringLiteral("ready") : QStringLiteral("failed");
                clip->error = result.error;
            } else {
                // A new name for each render, so that a player holding the earlier file sees a new one.
                const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
                const QString finalVideo = clipsFolder + QStringLiteral("/%1-%2.mp4").arg(clipId, stamp);
                const QString finalPoster = clipsFolder + QStringLiteral("/%1-%2.jpg").arg(clipId, stamp);
                unstored << finalVideo << finalPoster;
                if (!QFile::rename(videoPath, finalVideo) || !QFile::rename(posterPath, finalPoster)) {
                    for (const QString &path : {videoPath, posterPath, finalVideo, finalPoster})
                        QFile::remove(path);
                    const bool hasFile = clip->path && QFileInfo::exists(*clip->path);
                    clip->status = hasFile ? QStringLiteral("ready") : QStringLiteral("failed");
                    clip->error =
                        QStringLiteral("The stand-in engine could not put the clip in %1.").arg(clipsFolder);
                    tx.write(kind::clips, clip->id, *clip);
                    return;
                }
                // The earlier render goes once the clip's new one is on disk: a change that cannot be stored
                // leaves the clip playing its earlier file (the new one is cleared as a stray before the
                // next).
                tx.afterCommit([old = clip->path, oldPoster = clip->posterPath] {
                    for (const std::optional<QString> &path : {old, oldPoster}) {
                        if (path)
                            QFile::remove(*path);
                    }
                });
                clip->status = QStringLiteral("ready");
                clip->path = finalVideo;
                clip->posterPath = finalPoster;
                clip->timeline = plan->timeline;
                clip->durationS = clip->timeline->duration.value_or(clip->endS - clip->startS);
                ClipEdit edit = clip->edit.value_or(ClipEdit{});
                ClipPlan planned = edit.plan.value_or(ClipPlan{});
                ClipCheck check = planned.qc.value_or(ClipCheck{});
                check.looked = true;
                check.problems = qualityProblems(result.sound, clip->durationS, plan->minimumS);
                planned.qc = check;
                edit.plan = planned;
                clip->edit = edit;
            }
            tx.write(kind::clips, clip->id, *clip);
        });
    } catch (...) {
        for (const QString &path : std::as_const(unstored))
            QFile::remove(path);
        throw;
    }
}

void Cutter::askForPicture(Tx &tx, const Job &job)
{
    for (const Clip &clip : tx.readAll<Clip>(kind::clips)) {
        if (clip.jobId != job.id || clip.status != u"ready")
            continue;
        const Video video = requireVideo(tx, job.videoId);
        ResourceRequest request;
        request.id = tx.newId(QStringLiteral("req"));
        request.workspaceId = video.workspaceId;
        request.videoId = video.id;
        request.clipId = clip.id;
        request.clipTitle = clip.title;
        request.kind = QStringLiteral("photo");
        request.what = QStringLiteral("A photo of the guest");
        request.why =
            QStringLiteral("the name tag at the start of the clip would show it (a stand-in request)");
        request.atS = std::min(1.0, clip.durationS);
        request.status = QStringLiteral("open");
        request.createdAt = nowIso();
        tx.write(kind::requests, request.id, request);
        return;
    }
}

void Cutter::expirePublications()
{
    // Due publications upload over a few ticks (or fail with the test switch), imports count on and
    // watched accounts added since the last tick are read.
    m_context.store.write([&](Tx &tx) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        advancePublications(tx, m_context.config, now);
        advanceImports(tx);
        readWaitingAccounts(tx, m_context.config, now);
    });
}

} // namespace tavo::standin
