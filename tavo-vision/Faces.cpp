#include "Faces.h"

#include "DlibFaceDetector.h"
#include "FacesReport.h"
#include "FfmpegVideoReader.h"
#include "FrameSchedule.h"
#include "Measures.h"
#include "SaliencySubjectFinder.h"
#include "TesseractTextRecognizer.h"
#include "WorkerPool.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavo::vision {

namespace {

constexpr double textMinimumHeight = 0.012;
constexpr int textMaximumCharacters = 80;

std::string absolutePath(const std::string &path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

struct Analysers {
    FaceDetector &faces;
    TextRecognizer &text;
    SubjectFinder &subjects;
};

FrameRecord analyse(const Picture &picture, double t, FrameSchedule::Step step, int printSize,
                    const Analysers &services)
{
    FrameRecord frame;
    frame.t = round3(t);
    bool usable = false;
    for (const FaceObservation &observation : services.faces.detect(picture)) {
        const NormalizedBox &b = observation.box;
        const Band band = pictureBand(picture, b);
        FaceRecord face;
        face.x = b.x;
        face.y = 1 - b.top();
        face.w = b.width;
        face.h = b.height;
        face.mouth = mouthOpenness(observation);
        face.lip = lipGap(observation);
        face.top = round3(band.top);
        face.bottom = round3(band.bottom);
        face.conf = static_cast<double>(observation.confidence);
        if (step.print && b.height >= 0.06 && observation.confidence >= 0.5f)
            face.print = facePrint(picture, b, printSize);
        if (face.h >= 0.045 && face.conf >= 0.3)
            usable = true;
        frame.faces.push_back(std::move(face));
    }

    if (!usable) {
        const auto objects = services.subjects.find(picture);
        const SalientObject *best = nullptr;
        for (const SalientObject &object : objects)
            if (!best || object.confidence > best->confidence)
                best = &object;
        if (best)
            frame.subject = SubjectRecord{best->box.x, 1 - best->box.top(), best->box.width, best->box.height,
                                          static_cast<double>(best->confidence)};
    }

    if (step.text) {
        std::vector<TextLineRecord> lines;
        for (const TextObservation &observation : services.text.recognize(picture, textMinimumHeight)) {
            if (observation.text.empty() || observation.confidence < 0.3f)
                continue;
            const NormalizedBox &b = observation.box;
            lines.push_back({round3(b.x), round3(1 - b.top()), round3(b.width), round3(b.height),
                             firstCharacters(observation.text, textMaximumCharacters)});
        }
        frame.text = std::move(lines);
    }
    return frame;
}

// Where the frame loop's jobs run: at once on the calling thread with borrowed analysers, or on a pool whose
// threads each make analysers of their own.
class Workers {
public:
    explicit Workers(Analysers borrowed) : m_borrowed(borrowed) {}
    Workers(int threads, std::function<FrameAnalysers()> make)
        : m_make(std::move(make)), m_own(static_cast<std::size_t>(std::max(threads, 1))),
          m_pool(std::make_unique<WorkerPool>(std::max(threads, 1)))
    {
    }

    // Frames held at one time, at most: a few for each thread keep every thread busy while the memory stays
    // bounded by the pool, not by the length of the video. Decoded frames not yet past the cut detector hold
    // the decoder's full-size picture. Sampled frames waiting for (or in) analysis hold only a picture of
    // `pictureBytes`: while those are small, more of them may wait (up to about 64 MB), so that decoding goes
    // on while the models load or a frame takes long.
    std::size_t decodedLimit() const { return m_pool ? 3 * m_own.size() + 2 : 1; }
    std::size_t sampledLimit(std::size_t pictureBytes) const
    {
        if (!m_pool)
            return 1;
        const std::size_t budget = (std::size_t(64) << 20) / std::max<std::size_t>(pictureBytes, 1);
        return std::clamp(budget, 2 * m_own.size() + 2, 6 * m_own.size() + 2);
    }

    void submit(WorkerPool::Job job, bool urgent = false)
    {
        if (m_pool)
            m_pool->submit(std::move(job), urgent);
        else
            job(0);
    }

    Analysers analysers(int worker)
    {
        if (m_borrowed)
            return *m_borrowed;
        FrameAnalysers &own = m_own[static_cast<std::size_t>(worker)];
        if (!own.faces)
            own = m_make();
        return {*own.faces, *own.text, *own.subjects};
    }

private:
    std::optional<Analysers> m_borrowed;
    std::function<FrameAnalysers()> m_make;
    std::vector<FrameAnalysers> m_own;  // one set a thread, each touched by its thread alone
    std::unique_ptr<WorkerPool> m_pool; // last, so its threads are joined before the analysers go
};

struct FrameLoopSettings {
    double start = 0;
    FrameSchedule::Settings schedule;
    int printSize = 64;
    std::size_t pictureBytes = 0; // of one analysed picture
};

struct FrameLoopResult {
    std::vector<FrameRecord> frames;
    std::vector<double> cuts;
    std::optional<std::string> convertError;
};

// The frame loop. Conversion and signature of each frame, and the analysis of sampled frames, run on the
// workers; the cut detector and the schedules take the frames strictly in decode order on this thread, and
// each sampled frame keeps its place in the report, so the result is the same on any number of threads.
// `prepare` (may be empty) runs on a thread of its own from the start; analyses wait for it, while frames go
// on being decoded, converted and passed through the cut detector.
FrameLoopResult runFrameLoop(VideoReader &reader, const FrameLoopSettings &settings, Workers &workers,
                             const std::function<void()> &prepare)
{
    struct Slot {
        double t = 0;
        std::unique_ptr<PendingPicture> pending;
        PictureBuffer picture;
        std::vector<float> signature;
        bool converted = false;
        bool done = false; // conversion finished, under the mutex
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Slot>> window; // frames in decode order, not yet past the cut detector
    std::size_t sampled = 0;                  // sampled frames waiting for analysis or being analysed
    std::size_t jobs = 0;                     // jobs submitted and not finished
    std::vector<WorkerPool::Job> held;        // analyses waiting for the preparation
    bool prepared = !prepare;
    // Each job's last act, under the mutex so the loop cannot end (and take the mutex and condition with it)
    // between the job's update and its notification.
    const auto finish = [&](const std::function<void()> &update) {
        std::lock_guard lock(mutex);
        update();
        --jobs;
        changed.notify_all();
    };

    std::thread preparing;
    if (prepare) {
        ++jobs;
        try {
            preparing = std::thread([&] {
                prepare();
                finish([&] { prepared = true; });
            });
        } catch (const std::system_error &) { // no thread to spare: prepare here, before decoding
            prepare();
            --jobs;
            prepared = true;
        }
    }

    const std::size_t sampledLimit = workers.sampledLimit(settings.pictureBytes);
    FrameSchedule schedule(settings.schedule);
    std::vector<std::unique_ptr<FrameRecord>> records;
    FrameLoopResult result;
    bool reading = true;

    std::unique_lock lock(mutex);
    while (true) {
        if (prepared && !held.empty()) {
            std::vector<WorkerPool::Job> ready = std::move(held);
            held.clear();
            lock.unlock();
            for (WorkerPool::Job &job : ready)
                workers.submit(std::move(job));
            lock.lock();
        }
        // Frames whose signatures are ready go through the cut detector in order.
        while (!result.convertError && !window.empty() && window.front()->done) {
            std::unique_ptr<Slot> slot = std::move(window.front());
            window.pop_front();
            lock.unlock();
            if (!slot->converted) {
                result.convertError = "cannot convert a frame to the analysed size";
            } else {
                const FrameSchedule::Step step = schedule.advance(slot->t, std::move(slot->signature));
                if (step.sampled) {
                    records.push_back(std::make_unique<FrameRecord>());
                    FrameRecord *record = records.back().get();
                    std::shared_ptr<Slot> shared(std::move(slot));
                    WorkerPool::Job job = [&, shared, record, step](int worker) {
                        *record = analyse(shared->picture.picture(), shared->t, step, settings.printSize,
                                          workers.analysers(worker));
                        finish([&] { --sampled; });
                    };
                    lock.lock();
                    ++jobs;
                    ++sampled;
                    const bool wait = !prepared;
                    if (wait)
                        held.push_back(std::move(job));
                    lock.unlock();
                    if (!wait)
                        workers.submit(std::move(job));
                }
            }
            lock.lock();
        }
        if (result.convertError)
            break;

        if (reading && window.size() < workers.decodedLimit() && sampled < sampledLimit) {
            lock.unlock();
            auto frame = reader.nextPending();
            if (!frame) {
                reading = false;
            } else if (frame->picture && frame->time - settings.start >= 0) {
                auto slot = std::make_unique<Slot>();
                slot->t = frame->time - settings.start;
                slot->pending = std::move(frame->picture);
                Slot *raw = slot.get();
                lock.lock();
                window.push_back(std::move(slot));
                ++jobs;
                lock.unlock();
                workers.submit(
                    [&, raw](int) {
                        const bool converted = raw->pending->render(raw->picture);
                        raw->pending.reset(); // the decoder's frame goes back as soon as it is converted
                        std::vector<float> sig =
                            converted ? signature(raw->picture.picture()) : std::vector<float>{};
                        finish([&] {
                            raw->converted = converted;
                            raw->signature = std::move(sig);
                            raw->done = true;
                        });
                    },
                    /*urgent=*/true); // short, and the cut detector waits on them in order
            }
            lock.lock();
            continue;
        }
        if (!reading && window.empty() && held.empty())
            break;
        changed.wait(lock);
    }
    // Analyses still held when the loop stops early are dropped with the run; every other job refers to
    // this frame's state, so all of them finish before it goes.
    jobs -= held.size();
    held.clear();
    changed.wait(lock, [&] { return jobs == 0; });
    lock.unlock();
    if (preparing.joinable())
        preparing.join();

    result.frames.reserve(records.size());
    for (auto &record : records)
        result.frames.push_back(std::move(*record));
    result.cuts = schedule.cuts();
    return result;
}

Outcome runFaces(const Arguments &args, VideoReader &reader, Workers &workers,
                 const std::function<void()> &prepare)
{
    if (args.size() < 2)
        return Outcome::failure(std::string(usageText));
    const double start = boundedArgument("--start", args, 0, {});
    const double sampleFPS = boundedArgument("--fps", args, 6, {1, 30});
    const double textEvery = boundedArgument("--text-every", args, 0.5, {0, {}});
    const double printEvery = boundedArgument("--print-every", args, 1, {0, {}});
    const int printSize = static_cast<int>(wholeArgument("--print-size", args, 64, {16, 2048}));
    const std::string path = absolutePath(args[1]);

    const auto track = reader.open(path);
    if (!track || !(track->naturalWidth > 0) || !(track->naturalHeight > 0))
        return Outcome::failure("no video track in " + path);
    const double end = std::min(argument("--end", args).value_or(track->duration), track->duration);
    if (!(start < end))
        return Outcome::failure("--end must be after --start");

    const double decodeLimit = boundedArgument("--width", args, 640, {320, 3840});
    const double scale = std::min(decodeLimit / track->naturalWidth, 1.0);
    // Even sizes for 4:2:0; a sliver of a video still decodes to at least 2 x 2.
    const auto evenSide = [](double side) {
        return static_cast<int>(2 * std::clamp(std::round(side / 2), 1.0, 32768.0));
    };
    const int decodeWidth = evenSide(track->naturalWidth * scale);
    const int decodeHeight = evenSide(track->naturalHeight * scale);

    if (!reader.prepare(decodeWidth, decodeHeight, start, end - start))
        return Outcome::failure("cannot read " + path);
    if (!reader.start()) {
        const std::string description = reader.errorDescription();
        return Outcome::failure("cannot decode " + path + ": " +
                                (description.empty() ? "unknown" : description));
    }
    const std::size_t pictureBytes = std::size_t(decodeWidth) * std::size_t(decodeHeight) * 3 / 2;
    FrameLoopResult loop = runFrameLoop(
        reader, {start, {1.0 / sampleFPS, textEvery, printEvery}, printSize, pictureBytes}, workers, prepare);
    if (loop.convertError || reader.failed()) {
        const std::string description = loop.convertError ? *loop.convertError : reader.errorDescription();
        return Outcome::failure("decode failed: " +
                                (description.empty() ? std::string("unknown") : description));
    }

    // The stored size, before any rotation, cut to whole pixels (held within range before it is cut).
    const auto whole = [](double v) {
        return static_cast<std::int64_t>(
            std::trunc(std::min(v, double(std::numeric_limits<std::int32_t>::max()))));
    };
    FacesReport report;
    report.width = whole(track->naturalWidth);
    report.height = whole(track->naturalHeight);
    report.fps = static_cast<double>(track->frameRate);
    report.duration = end - start;
    report.frames = std::move(loop.frames);
    report.cuts = loop.cuts;
    return reportOutcome(report);
}

} // namespace

std::string firstCharacters(std::string_view text, int count)
{
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return std::string(text);
    }
    characters->setText(utext, status);
    int32_t end = characters->first();
    for (int i = 0; i < count && end != icu::BreakIterator::DONE; ++i) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            end = static_cast<int32_t>(text.size());
            break;
        }
        end = next;
    }
    characters.reset();
    utext_close(utext);
    if (U_FAILURE(status))
        return std::string(text);
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

std::function<FrameAnalysers()> standardAnalysers()
{
    auto engines = std::make_shared<TesseractEngines>();
    return [engines] {
        return FrameAnalysers{std::make_unique<DlibFaceDetector>(),
                              std::make_unique<TesseractTextRecognizer>(engines),
                              std::make_unique<SaliencySubjectFinder>()};
    };
}

Outcome runFaces(const Arguments &args)
{
    FfmpegVideoReader reader;
    return runFaces(args, FacesWorkers{reader, standardAnalysers(), availableProcessors(),
                                       [] { DlibFaceDetector::loadModels(); }});
}

Outcome runFaces(const Arguments &args, FacesServices services)
{
    Workers workers(Analysers{services.faces, services.text, services.subjects});
    return runFaces(args, services.reader, workers, {});
}

Outcome runFaces(const Arguments &args, FacesWorkers setup)
{
    Workers workers(setup.threads, std::move(setup.makeAnalysers));
    return runFaces(args, setup.reader, workers, setup.prepare);
}

Outcome runFacesUse(const Arguments &args)
{
    return useOf(args) == Use::faces ? runFaces(args) : usageOutcome();
}

} // namespace tavo::vision
