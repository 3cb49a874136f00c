// `faces` on a pool of threads: the report is the same, byte for byte, whatever the number of threads, frames
// go on being decoded while the models load, and a run that fails part way ends cleanly with every thread's
// work finished.
#include "../support/TestMain.h"
#include "VisionTestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace tavo::vision;

namespace {

// Frames whose conversion fails from the `failAt`-th on, so that the loop stops while other frames are still
// being converted and analysed.
class FailingReader : public VideoReader {
public:
    int failAt = 0;
    int count = 40;

    std::optional<VideoTrackInfo> open(const std::string &) override { return VideoTrackInfo{64, 48, 10, 4}; }
    bool prepare(int w, int h, double, double) override
    {
        width = w;
        height = h;
        return true;
    }
    bool start() override { return true; }
    std::optional<DecodedFrame> next() override { return std::nullopt; }
    std::optional<PendingFrame> nextPending() override
    {
        if (m_next >= count)
            return std::nullopt;
        PendingFrame frame;
        frame.time = m_next / 10.0;
        frame.picture = std::make_unique<Pending>(m_next >= failAt, width, height);
        ++m_next;
        return frame;
    }
    bool failed() const override { return false; }
    std::string errorDescription() const override { return {}; }

private:
    struct Pending : PendingPicture {
        Pending(bool fails, int w, int h) : fails(fails), w(w), h(h) {}
        bool render(PictureBuffer &into) override
        {
            if (fails)
                return false;
            into.allocate(w, h);
            std::fill_n(into.luma(), static_cast<std::size_t>(into.lumaStride()) * h, 90);
            std::fill_n(into.chroma(), static_cast<std::size_t>(into.chromaStride()) * (h / 2), 128);
            return true;
        }
        bool fails;
        int w, h;
    };
    int width = 0, height = 0;
    int m_next = 0;
};

// The file's own reader, telling when it has given its last frame.
class WatchedReader : public VideoReader {
public:
    std::optional<VideoTrackInfo> open(const std::string &path) override { return m_reader.open(path); }
    bool prepare(int w, int h, double s, double l) override { return m_reader.prepare(w, h, s, l); }
    bool start() override { return m_reader.start(); }
    std::optional<DecodedFrame> next() override { return m_reader.next(); }
    std::optional<PendingFrame> nextPending() override
    {
        auto frame = m_reader.nextPending();
        if (!frame) {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_all();
        }
        return frame;
    }
    bool failed() const override { return m_reader.failed(); }
    std::string errorDescription() const override { return m_reader.errorDescription(); }

    bool waitForEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(2), [this] { return m_ended; });
    }

private:
    FfmpegVideoReader m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

} // namespace

class FacesThreadsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

private Q_SLOTS:
    void reportIsTheSameOnAnyNumberOfThreads()
    {
        QVERIFY(m_folder.isValid());
        // Two shots of people with a cut between them and a caption over both: faces, prints, text passes and
        // a cut, sampled densely so that many frames are in flight at once.
        const QString photos = visiontest::facesFolder + QLatin1Char('/');
        const QString shot = QStringLiteral("scale=-2:360,pad=640:360:(ow-iw)/2:0,setsar=1");
        const QString clip = m_folder.filePath("talk.mp4");
        const QStringList still{"-loop", "1", "-framerate", "10", "-t", "0.6", "-i"};
        const QString caption =
            "drawtext=fontfile=/usr/share/fonts/opentype/inter/Inter-SemiBold.otf:"
            "text='WE STARTED':fontsize=40:fontcolor=white:box=1:boxcolor=black:x=40:y=300";
        QVERIFY(visiontest::ffmpeg(
            still + QStringList{photos + "Tom_Cruise_avp_2014_4.jpg"} + still +
            QStringList{photos + "2008_002506.jpg", "-filter_complex",
                        "[0]" + shot + "[a];[1]" + shot + "[b];[a][b]concat=n=2:v=1," + caption, "-r", "10",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
        const Arguments args{"faces", clip.toStdString(), "--fps", "10",      "--text-every",
                             "0.3",   "--print-every",    "0.2",   "--width", "320"};

        const auto run = [&](int threads) {
            FfmpegVideoReader reader;
            return runFaces(args, FacesWorkers{reader, standardAnalysers(), threads, {}});
        };
        const Outcome one = run(1);
        QCOMPARE(one.status, 0);
        const Outcome four = run(4);
        QCOMPARE(four.status, 0);
        QCOMPARE(QByteArray::fromStdString(four.out), QByteArray::fromStdString(one.out));

        // The analysers of a single caller, frame after frame on its thread, agree as well.
        FfmpegVideoReader reader;
        TesseractTextRecognizer text;
        SaliencySubjectFinder subjects;
        const Outcome borrowed =
            runFaces(args, FacesServices{reader, visiontest::faceDetector(), text, subjects});
        QCOMPARE(QByteArray::fromStdString(borrowed.out), QByteArray::fromStdString(one.out));

        // Sampled frames wait for the preparation, but decoding does not: the whole clip is read while it
        // runs, no frame is analysed before it ends, and the report is still the same.
        WatchedReader watched;
        bool readWhilePreparing = false;
        std::atomic<bool> preparing = true, analysedEarly = false;
        const auto analysers = [&, make = standardAnalysers()] {
            if (preparing)
                analysedEarly = true;
            return make();
        };
        const Outcome prepared = runFaces(args, FacesWorkers{watched, analysers, 4, [&] {
                                                                 readWhilePreparing = watched.waitForEnd();
                                                                 preparing = false;
                                                             }});
        QVERIFY(readWhilePreparing);
        QVERIFY(!analysedEarly);
        QCOMPARE(QByteArray::fromStdString(prepared.out), QByteArray::fromStdString(one.out));

        // The comparison covers every kind of work a frame can have.
        const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(one.out)).object();
        const QJsonArray frames = report.value("frames").toArray();
        QCOMPARE(frames.size(), 12);
        QCOMPARE(report.value("cuts").toArray(), QJsonArray{0.6});
        int faces = 0, prints = 0, lines = 0;
        for (const QJsonValue &frame : frames) {
            for (const QJsonValue &face : frame.toObject().value("faces").toArray()) {
                ++faces;
                prints += face.toObject().contains("print");
            }
            lines += frame.toObject().value("text").toArray().size();
        }
        QVERIFY2(faces >= 12 && prints > 0 && lines > 0,
                 qPrintable(QString("%1 faces, %2 prints, %3 lines").arg(faces).arg(prints).arg(lines)));
    }

    void failedConversionEndsTheRunCleanly_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("first frame") << 0;
        QTest::newRow("part way") << 17;
    }
    void failedConversionEndsTheRunCleanly()
    {
        QFETCH(int, failAt);
        FailingReader reader;
        reader.failAt = failAt;
        const Outcome outcome =
            runFaces({"faces", "clip.mp4", "--fps", "10"}, FacesWorkers{reader, standardAnalysers(), 4, {}});
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.out, std::string());
        QCOMPARE(outcome.error, std::string("decode failed: cannot convert a frame to the analysed size"));
    }
};

TAVO_TEST_GUILESS_MAIN(FacesThreadsTest)
#include "test_faces_threads.moc"
