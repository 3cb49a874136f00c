// The cutting worker: one thread that takes queued jobs in order and walks each through the stages
// "ingest", "find", "download" and "render" to "done", writing every step to the state so the long poll
// reports it. With ffmpeg on the machine every clip is a real vertical MP4 cut from the source, with a
// poster image, in TAVO_LIBRARY.
#pragma once

#include "EngineContext.h"
#include "Model.h"

#include <functional>
#include <string>

#include <QSet>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavo::standin {

class Cutter {
public:
    explicit Cutter(EngineContext &context);
    ~Cutter();

    // Starts the worker; jobs a crash left running are taken up again from the start.
    void start();
    // Stops the worker and any tool or download it runs, and waits for it; jobs stay as they are stored.
    void stop();
    // The same, waiting at most `limit`: false when the worker is still busy then (it stays running and
    // the caller should end the process, not return from main).
    bool stopWithin(std::chrono::milliseconds limit);
    // Tells the worker that a job was queued or cancelled.
    void wake();

private:
    void loop();
    bool stopping();
    // Waits the pause between two steps of a job (TAVO_STANDIN=job-step=<ms>), or less when stopping.
    void pause();
    // Changes a running job in one transaction; false when the job no longer runs (cancelled).
    bool updateJob(const QString &jobId, const std::function<void(Tx &, Job &)> &change);
    // False once the job was cancelled, deleted or has ended, or the engine stops.
    bool jobRunning(const QString &jobId);
    // Runs `work` on this thread while a helper thread checks, every tenth of a second and at once when
    // the engine stops, that the job still runs; once it does not, `interrupt` is called from the helper
    // (again at every check until `work` has returned).
    void whileJobRuns(const QString &jobId, const std::function<void()> &work,
                      const std::function<void()> &interrupt);
    // Ends a running job as failed. When the store cannot take it (a full disk), the failure is kept in
    // memory, shown at once and written with the first write that commits. Never throws.
    void failJob(const QString &jobId, const QString &code, const QString &message);
    // Says on stderr (engine.log) what failed, once while the same failure repeats (a full disk fails every
    // tick of the loop).
    void report(const char *what, const std::exception &e);
    // Fails, with `message`, the jobs an earlier run of the engine left running that this one has not taken
    // up: the store cannot take their next step.
    void failLeftRunning(const QString &message);
    // After the engine's own stop: the job it left running was not taken down, so its next start does not
    // count against it.
    void noteCleanStop();
    void runJob(const QString &jobId);
    // The steps of a job answer a problem for the user, or none; a job that stopped running on the way
    // (cancelled, deleted, the engine stopping) also answers none and leaves the store as it was.
    std::optional<QString> ingest(const QString &jobId, const QString &videoId);
    std::optional<QString> download(const QString &jobId, const QString &videoId);
    // Measures a local source: duration, words (sidecar or stand-in text) and cast. Leaves the words in
    // m_words. Answers a problem for the user when the file has no video in it.
    std::optional<QString> describeSource(Video &video, const Cancelled &cancelled);
    // Stores the measured source in the video, unless the job stopped running meanwhile.
    void keepDescribed(const QString &jobId, const Video &described);
    // Places the job's moments as pending clips, in the same transaction that finds the job still running.
    void findMoments(Tx &tx, const QString &jobId);
    void renderOne(const QString &clipId, const std::optional<QString> &jobId);
    // Ends a job whose clips were all rendered, or tried: succeeded with what it made, or failed when none
    // of its clips could be made.
    void endJob(Tx &tx, Job &job);
    void askForPicture(Tx &tx, const Job &job);
    void expirePublications();
    // Gives the references measured a job step ago or more their reading.
    void readReferences();

    EngineContext &m_context;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_stopping = false;
    bool m_woken = false;
    bool m_finished = false;           // the worker's loop has returned
    std::optional<VideoWords> m_words; // worker thread only
    bool m_uploading = false;          // a review link is uploading; worker thread only
    QSet<QString> m_taken;             // jobs this run of the engine has taken up; worker thread only
    std::optional<QString> m_current;  // the job the worker runs, kept when the engine stops; worker only
    std::string m_lastReport;          // worker thread only
};

// How often a job is taken up again after the engine was taken down while it ran (killed, crashed, out of
// memory) before it is given up as failed: a job that takes the engine down does not do so for ever.
inline constexpr qint64 kMaxResumes = 3;

} // namespace tavo::standin
