// The cutting worker: one thread that takes queued jobs in order and walks each through the stages
// "ingest", "find", "download" and "render" to "done", writing every step to the state so the long poll
// reports it. With ffmpeg on the machine every clip is a real vertical MP4 cut from the source, with a
// poster image, in TAVO_LIBRARY.
#pragma once

#include "EngineContext.h"
#include "Model.h"

#include <functional>
#include <optional>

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
    // Stops the worker and any ffmpeg it runs; jobs stay as they are stored.
    void stop();
    // Tells the worker that a job was queued or cancelled.
    void wake();

private:
    void loop();
    bool stopping();
    // Waits the pause between two steps of a job (TAVO_STANDIN=job-step=<ms>), or less when stopping.
    void pause();
    // Changes a running job in one transaction; false when the job no longer runs (cancelled).
    bool updateJob(const QString &jobId, const std::function<void(Tx &, Job &)> &change);
    bool jobRunning(const QString &jobId);
    void failJob(const QString &jobId, const QString &code, const QString &message);
    void runJob(const QString &jobId);
    std::optional<QString> ingest(const QString &videoId);
    std::optional<QString> download(const QString &videoId);
    // Measures a local source: duration, words (sidecar or stand-in text) and cast. Leaves the words in
    // m_words.
    void describeSource(Video &video);
    void findMoments(Tx &tx, const QString &jobId);
    void renderOne(const QString &clipId, const std::optional<QString> &jobId);
    void askForPicture(Tx &tx, const Job &job);
    void expirePublications();

    EngineContext &m_context;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_stopping = false;
    bool m_woken = false;
    std::optional<VideoWords> m_words; // worker thread only
};

} // namespace tavo::standin
