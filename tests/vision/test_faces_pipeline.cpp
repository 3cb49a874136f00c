// The faces pipeline on stand-in services: the cut detector and the three schedules, option handling,
// failures, and how detections become faces, subjects and text lines.
#include "../support/TestMain.h"
#include "Faces.h"
#include "FrameSchedule.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

using namespace tavo::vision;

namespace {

// The order of the members matters: the tests fill them by position, as in {1.95, 100, false} for
// a frame at 1.95 seconds without a picture.
struct FakeFrame {
    double time = 0;
    std::uint8_t level = 100; // the picture's base luma; equal levels give equal pictures
    bool picture = true;
};

// Textured pictures (so that a face print has something to describe) at the size the pipeline asks for.
class FakeReader : public VideoReader {
public:
    // Natural width and height, frames a second, and duration in seconds. Many tests rely on this
    // default of ten seconds at 1920 by 1080.
    std::optional<VideoTrackInfo> info = VideoTrackInfo{1920, 1080, 30, 10};
    // These switches make one stage of reading fail at a time. The error text is separate, so a
    // failure without a description can be tried too.
    bool prepares = true;
    bool starts = true;
    bool failsAtEnd = false;
    std::string error;
    std::vector<FakeFrame> frames;

    // What the pipeline passed to open and prepare is kept here, for the tests to compare after
    // the run.
    std::string openedPath;
    int width = 0, height = 0;
    double rangeStart = 0, length = 0;

    std::optional<VideoTrackInfo> open(const std::string &path) override
    {
        openedPath = path;
        return info;
    }
    bool prepare(int w, int h, double s, double l) override
    {
        width = w;
        height = h;
        rangeStart = s;
        length = l;
        // The buffers are sized for luma at full size and interleaved chroma at half height: 640
        // by 360 takes 230400 and 115200 bytes. Chroma stays at 128, which is neutral grey, so the
        // pictures differ in luma alone.
        m_luma.assign(static_cast<std::size_t>(w * h), 0);
        m_chroma.assign(static_cast<std::size_t>(w * (h / 2)), 128);
        return prepares;
    }
    bool start() override { return starts; }
    // Hands out the listed frames in order and then nothing. The picture is built from pointers
    // into the reader's own buffers, and the luma is rewritten for the next frame with a picture.
    std::optional<DecodedFrame> next() override
    {
        if (m_next >= frames.size())
            return std::nullopt;
        const FakeFrame &f = frames[m_next++];
        DecodedFrame frame;
        frame.time = f.time;
        frame.hasPicture = f.picture;
        if (f.picture) {
            // Draws blocks 7 wide and 5 high with a brightness of up to 59 above the level. At x =
            // 14 and y = 5 the offset is 2 * 13 + 29 = 55, so level 100 gives 155. The pattern
            // ignores the time, and a level above 196 would wrap around in the byte.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    m_luma[static_cast<std::size_t>(y * width + x)] =
                        static_cast<std::uint8_t>(f.level + (x / 7 * 13 + y / 5 * 29) % 60);
            frame.picture = {{m_luma.data(), width, height, width},
                             {m_chroma.data(), width / 2, height / 2, width}};
        }
        return frame;
    }
    // The failure shows once the last frame has been handed out, as with a stream that breaks off:
    // the end of the frames alone does not tell success from failure.
    bool failed() const override { return failsAtEnd && m_next >= frames.size(); }
    std::string errorDescription() const override { return error; }

private:
    // No call sets this back, so a reader serves one run, and each test case that needs another
    // builds a new rig.
    std::size_t m_next = 0;
    std::vector<std::uint8_t> m_luma, m_chroma;
};

// Gives the same faces for every picture. The count tells a test how many frames went through
// detection.
struct FakeFaces : FaceDetector {
    std::vector<FaceObservation> faces;
    int calls = 0;
    std::vector<FaceObservation> detect(const Picture &) override
    {
        ++calls;
        return faces;
    }
};

// Returns its lines unfiltered, so dropping weak or empty ones is left to the pipeline, and keeps
// the smallest text height it was asked for.
struct FakeText : TextRecognizer {
    std::vector<TextObservation> lines;
    int calls = 0;
    double minimumHeight = 0;
    std::vector<TextObservation> recognize(const Picture &, double minimum) override
    {
        ++calls;
        minimumHeight = minimum;
        return lines;
    }
};

// The count matters as much as the objects here: a frame with a usable face must not cause a
// search at all.
struct FakeSubjects : SubjectFinder {
    std::vector<SalientObject> objects;
    int calls = 0;
    std::vector<SalientObject> find(const Picture &) override
    {
        ++calls;
        return objects;
    }
};

// Bundles the four services with a way to run the pipeline on them. Set the members before run;
// afterwards the same members hold what the pipeline asked for.
struct Rig {
    FakeReader reader;
    FakeFaces faces;
    FakeText text;
    FakeSubjects subjects;

    Outcome run(const QString &options = {})
    {
        Arguments args{"faces", "clip.mp4"};
        // Options are split at spaces and empty parts dropped, so an empty string adds no
        // arguments, and an option value with a space in it cannot be written this way.
        for (const QString &part : options.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            args.push_back(part.toStdString());
        return runFaces(args, {reader, faces, text, subjects});
    }
};

// Evenly spaced frames, with the end left out: half a second at 30 a second gives 15 frames, the
// last at 14/30 = 0.467 seconds.
std::vector<FakeFrame> steady(double seconds, double rate, std::uint8_t level = 100, double from = 0)
{
    std::vector<FakeFrame> frames;
    for (int k = 0; k < static_cast<int>(std::lround(seconds * rate)); ++k)
        frames.push_back({from + k / rate, level});
    return frames;
}

// The empty output of a failed run gives an empty object, in which every lookup yields a default.
// A test that expects zeros or empty lists should check the status or the raw text as well.
QJsonObject parse(const Outcome &outcome)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
}

// The box starts 0.2 above the bottom edge and is 0.3 wide. The lips span 0.3 to 0.7 across and
// 0.15 to 0.25 upward within it, which gives an opening of 0.1 and a mouth value of 0.1 / 0.4 =
// 0.25.
FaceObservation face(double height, float confidence)
{
    FaceObservation f;
    f.box = {0.1, 0.2, 0.3, height};
    f.confidence = confidence;
    f.innerLips = std::vector<Point>{{0.3, 0.2}, {0.5, 0.25}, {0.7, 0.2}, {0.5, 0.15}};
    return f;
}

// Runs a schedule over frames of the given signature levels at `rate` a second; gives the steps.
std::vector<FrameSchedule::Step> schedule(FrameSchedule &s, const std::vector<float> &levels, double rate)
{
    // Every signature holds 144 equal values, so the change between two frames is simply the
    // difference of their levels. The schedule is the caller's, so its cuts can be read
    // afterwards.
    std::vector<FrameSchedule::Step> steps;
    for (std::size_t k = 0; k < levels.size(); ++k)
        steps.push_back(s.advance(k / rate, std::vector<float>(144, levels[k])));
    return steps;
}

std::vector<float> levels(int count, float level)
{
    return std::vector<float>(static_cast<std::size_t>(count), level);
}

// Lets a test write its scenes in order, as in 35 frames at one level followed by 25 at another.
std::vector<float> operator+(std::vector<float> a, const std::vector<float> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class FacesPipelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void staticPictureIsSampledOnScheduleWithoutCuts()
    {
        // The three intervals are for samples, text and prints, in seconds. Ninety frames at 30 a
        // second make three seconds.
        FrameSchedule s({1.0 / 6, 0.5, 1});
        const auto steps = schedule(s, levels(90, 100), 30);
        QVERIFY(s.cuts().empty());
        int sampled = 0, text = 0, print = 0;
        // Text and prints are taken on sampled frames: samples fall on every fifth frame, text is
        // due every 15 frames and prints every 30, so both land on samples and no drift shows in
        // the counts.
        for (std::size_t k = 0; k < steps.size(); ++k) {
            QCOMPARE(steps[k].sampled, k % 5 == 0); // every fifth frame at 30 frames a second
            sampled += steps[k].sampled;
            text += steps[k].text;
            print += steps[k].print;
        }
        QCOMPARE(sampled, 18);
        QCOMPARE(text, 6);                        // one sample in three
        QCOMPARE(print, 3);                       // once a second
        QVERIFY(steps[0].text && steps[0].print); // all three are due at the start
    }

    // The level jumps from 40 to 200 at frame 35, which is 35 / 30 = 1.1667 seconds and is
    // reported as 1.167.
    void hardCut()
    {
        FrameSchedule s({1.0, 0.5, 1});
        const auto steps = schedule(s, levels(35, 40) + levels(25, 200), 30);
        QCOMPARE(s.cuts(), std::vector<double>{round3(35 / 30.0)});
        QCOMPARE(s.cuts().front(), 1.167);
        // The frame at the cut is sampled and printed, though a sample was not due for most of a second.
        QVERIFY(steps[35].cut && steps[35].sampled && steps[35].print);
        QVERIFY(!steps[35].text); // text keeps its own schedule: due at 0.5, then at 1.5 after the 1.0 frame
        // Samples come once a second here, so the text that was due at 0.5 waits for frame 30 at
        // 1.0.
        QVERIFY(steps[30].sampled && steps[30].text && steps[30].print);
    }

    // The picture changes at frame 30 and changes back 6 or 9 frames later, at 1.2 or 1.3 seconds.
    // The second change counts as a cut only if a quarter of a second has passed since the first.
    void cutsCloserThanAQuarterSecond_data()
    {
        QTest::addColumn<int>("gapFrames");
        QTest::addColumn<int>("cuts");
        QTest::newRow("0.2 s apart: only the first") << 6 << 1;
        QTest::newRow("0.3 s apart: both") << 9 << 2;
    }
    void cutsCloserThanAQuarterSecond()
    {
        QFETCH(int, gapFrames);
        QFETCH(int, cuts);
        FrameSchedule s({1.0 / 6, 0.5, 1});
        schedule(s, levels(30, 40) + levels(gapFrames, 200) + levels(30, 40), 30);
        QCOMPARE(static_cast<int>(s.cuts().size()), cuts);
        QCOMPARE(s.cuts().front(), 1.0);
    }

    void steadyChangeIsNotACutOnEveryFrame()
    {
        // A fade that changes 30 levels a frame: the first jump stands out, the ones after it do not.
        FrameSchedule fast({1.0 / 6, 0.5, 1});
        // The levels run 20, 50, 80 and so on up to 200, and the frames after that stay at 200, so
        // the end of the fade adds no jump of its own.
        std::vector<float> fade = levels(10, 20);
        for (int k = 1; k <= 6; ++k)
            fade.push_back(20.0f + 30.0f * k);
        schedule(fast, fade + levels(10, 200), 30);
        QCOMPARE(fast.cuts().size(), std::size_t(1));

        // A slow fade never does.
        FrameSchedule slow({1.0 / 6, 0.5, 1});
        // This fade runs from 20 to 197, nearly as far as the fast one, but in steps of 3. What
        // counts is the step between frames, not the distance covered.
        std::vector<float> gentle;
        for (int k = 0; k < 60; ++k)
            gentle.push_back(20.0f + 3.0f * k);
        schedule(slow, gentle, 30);
        QVERIFY(slow.cuts().empty());
    }

    void cutPullsSampleAndPrintButNotText()
    {
        FrameSchedule s({1.0, 0.5, 1});
        const auto steps = schedule(s, levels(45, 40) + levels(30, 200), 30); // cut at 1.5
        std::vector<int> sampled;
        // Frames 0 and 30 are the regular samples at 0 and 1.0 seconds. The cut brings one at
        // frame 45, and the next would be due a second after that, at frame 75, where the run has
        // already ended.
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (steps[k].sampled)
                sampled.push_back(static_cast<int>(k));
        QCOMPARE(sampled, (std::vector<int>{0, 30, 45}));
        QVERIFY(steps[45].print);
        QVERIFY(steps[45].text); // due since 1.5 by its own schedule (last text at 1.0)

        // A cut before text is due again leaves text where it was.
        FrameSchedule t({1.0 / 6, 0.5, 1});
        // The cut at frame 9 also restarts the sampling from there, so samples fall on frames 14
        // and 19 and no longer on 15. Frame 14 is at 0.467, just short of the 0.5 at which text is
        // due, so text waits for frame 19.
        const auto more = schedule(t, levels(9, 40) + levels(30, 200), 30); // cut at 0.3
        QVERIFY(more[9].sampled && more[9].cut && !more[9].text);
        QVERIFY(more[19].sampled && more[19].text); // 0.633: the first sample at or after 0.5
    }

    // An interval of 0 turns a pass off. The level jumps at frame 40, to show that a cut does not
    // bring back a print that is off.
    void passesTurnedOff()
    {
        FrameSchedule s({1.0 / 6, 0, 0});
        for (const auto &step : schedule(s, levels(40, 40) + levels(20, 200), 30))
            QVERIFY(!step.text && !step.print);
    }

    // A signature is compared with the one right before it, and only if both have the same length.
    // The empty one hides the step from 20 to 220 on both its sides; the fall back to 20 then
    // follows a signature of equal length and is a cut.
    void signaturesOfDifferentLengthShowNoChange()
    {
        FrameSchedule s({1.0 / 6, 0.5, 1});
        s.advance(0, std::vector<float>(144, 20));
        QVERIFY(!s.advance(1.0 / 30, {}).cut);
        QVERIFY(!s.advance(2.0 / 30, std::vector<float>(144, 220)).cut);
        QVERIFY(s.advance(3.0 / 30, std::vector<float>(144, 20)).cut);
    }

    // The width defaults to 640, is at least 320 and is not raised above the natural width. The
    // height follows the shape of the picture, and both sides come out even.
    void decodeSize_data()
    {
        QTest::addColumn<double>("naturalWidth");
        QTest::addColumn<double>("naturalHeight");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1080p") << 1920.0 << 1080.0 << "" << 640 << 360;
        // 1920 * 640 / 1080 is 1137.8; half of that rounds to 569, which gives 1138.
        QTest::newRow("portrait") << 1080.0 << 1920.0 << "" << 640 << 1138;
        QTest::newRow("never enlarged") << 320.0 << 240.0 << "" << 320 << 240;
        // The height would be 361, whose half is 180.5. That rounds up to 181 and gives 362, where
        // rounding to the nearest even half would give 360.
        QTest::newRow("half rounds away from zero") << 1280.0 << 722.0 << "" << 640 << 362;
        QTest::newRow("width below bound") << 1920.0 << 1080.0 << "--width 100" << 320 << 180;
        QTest::newRow("width above natural") << 1920.0 << 1080.0 << "--width 5000" << 1920 << 1080;
        QTest::newRow("odd natural size") << 301.0 << 201.0 << "" << 302 << 202;
        // The height would be 0.16 and would round to 0, so the smallest size of 2 applies.
        QTest::newRow("sliver") << 4000.0 << 1.0 << "" << 640 << 2;
    }
    // The reader has no frames here. The run still succeeds, and the size is read from what
    // prepare was given.
    void decodeSize()
    {
        QFETCH(double, naturalWidth);
        QFETCH(double, naturalHeight);
        QFETCH(QString, options);
        QFETCH(int, width);
        QFETCH(int, height);
        Rig rig;
        rig.reader.info = VideoTrackInfo{naturalWidth, naturalHeight, 25, 4};
        QCOMPARE(rig.run(options).status, 0);
        QCOMPARE(rig.reader.width, width);
        QCOMPARE(rig.reader.height, height);
    }

    // The setup number selects a fault in failures() below; 0 leaves the reader working, so that
    // the options alone cause the failure.
    void failures_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("message");
        // The pipeline is given the relative name clip.mp4, and its messages show the absolute
        // path.
        const QString path = QDir::current().filePath("clip.mp4");
        QTest::newRow("no track") << 1 << ""
                                  << "no video track in " + path;
        QTest::newRow("zero width") << 2 << ""
                                    << "no video track in " + path;
        // Without --end the range runs to the duration of 10 seconds, so a start at 10 leaves
        // nothing.
        QTest::newRow("start at the end") << 0 << "--start 10"
                                          << "--end must be after --start";
        QTest::newRow("end equals start") << 0 << "--start 5 --end 5"
                                          << "--end must be after --start";
        // The end is first held to the duration, so 20 becomes 10, which lies before the start at
        // 12.
        QTest::newRow("start beyond the bounded end") << 0 << "--start 12 --end 20"
                                                      << "--end must be after --start";
        // A duration of 0 makes the default end 0, the same as the default start, so the range is
        // empty.
        QTest::newRow("unknown duration") << 3 << ""
                                          << "--end must be after --start";
        QTest::newRow("no reader") << 4 << ""
                                   << "cannot read " + path;
        QTest::newRow("reader does not start") << 5 << ""
                                               << "cannot decode " + path + ": Invalid data";
        QTest::newRow("start without description") << 6 << ""
                                                   << "cannot decode " + path + ": unknown";
        QTest::newRow("decoding fails") << 7 << ""
                                        << "decode failed: broken packet";
        QTest::newRow("decoding fails silently") << 8 << ""
                                                 << "decode failed: unknown";
    }
    // Frames are supplied for every case, so a decoding failure comes after a whole second has
    // been processed. The output must still be empty: a failed run gives no partial report.
    void failures()
    {
        QFETCH(int, setup);
        QFETCH(QString, options);
        QFETCH(QString, message);
        Rig rig;
        rig.reader.frames = steady(1, 30);
        switch (setup) {
        case 1:
            rig.reader.info.reset();
            break;
        case 2:
            rig.reader.info->naturalWidth = 0;
            break;
        case 3:
            rig.reader.info->duration = 0;
            break;
        case 4:
            rig.reader.prepares = false;
            break;
        case 5:
            rig.reader.starts = false;
            rig.reader.error = "Invalid data";
            break;
        case 6:
            rig.reader.starts = false;
            break;
        case 7:
            rig.reader.failsAtEnd = true;
            rig.reader.error = "broken packet";
            break;
        case 8:
            rig.reader.failsAtEnd = true;
            break;
        }
        const Outcome outcome = rig.run(options);
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.out.empty());
        QCOMPARE(QString::fromStdString(outcome.error), message);
    }

    void reportHeader()
    {
        Rig rig;
        // The size is cut to whole pixels, 1920.7 to 1920. The frame rate is a float and is
        // printed with the digits it has as a double, hence the long number expected below.
        rig.reader.info = VideoTrackInfo{1920.7, 1080.2, 29.97f, 10};
        rig.reader.frames = steady(0.2, 30, 100, 2.0);
        const Outcome outcome = rig.run("--start 2 --end 25");
        QCOMPARE(outcome.status, 0);
        QCOMPARE(rig.reader.openedPath, QDir::current().filePath("clip.mp4").toStdString());
        QCOMPARE(rig.reader.rangeStart, 2.0);
        // The end of 25 is held to the duration of 10, and 10 - 2 leaves 8.
        QCOMPARE(rig.reader.length, 8.0); // the end is held to the duration
        // The raw text is compared because parsing would lose the order of the keys and the way
        // the numbers are written.
        QVERIFY(
            outcome.out.starts_with(R"({"width":1920,"height":1080,"fps":29.969999313354492,"duration":8,)"));
        QVERIFY(outcome.out.ends_with(R"("cuts":[]})"));
    }

    // One second at 60 frames a second is enough for the highest rate of 30, so the number of
    // frames in the report equals the rate that was applied. The default is 6.
    void sampleRateBounds_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("frames");
        QTest::newRow("above 30") << "--fps 100" << 30;
        QTest::newRow("zero") << "--fps 0" << 1;
        QTest::newRow("negative") << "--fps -3" << 1;
        QTest::newRow("not a number") << "--fps abc" << 6;
        QTest::newRow("trailing name") << "--fps" << 6;
        QTest::newRow("two a second") << "--fps 2" << 2;
    }
    void sampleRateBounds()
    {
        QFETCH(QString, options);
        QFETCH(int, frames);
        Rig rig;
        rig.reader.info = VideoTrackInfo{320, 240, 60, 1};
        rig.reader.frames = steady(1, 60);
        // Text and prints are off, so nothing but the sample rate decides what is reported. The
        // detector must run once for each sample and not for frames in between.
        const QJsonObject report = parse(rig.run("--text-every 0 --print-every 0 " + options));
        QCOMPARE(report.value("frames").toArray().size(), frames);
        QCOMPARE(rig.faces.calls, frames);
    }

    void framesBeforeTheStartAndWithoutPictureAreSkipped()
    {
        Rig rig;
        // The first two frames lie before the start at 2.0, and the one at 2.1 has no picture. The
        // frames at 2.0 and 2.25 remain and are reported relative to the start, as 0 and 0.25.
        rig.reader.frames = {{1.9, 100}, {1.95, 100, false}, {2.0, 100}, {2.1, 100, false}, {2.25, 100}};
        const QJsonObject report = parse(rig.run("--start 2 --end 3 --fps 4 --text-every 0"));
        const QJsonArray frames = report.value("frames").toArray();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].toObject().value("t").toDouble(), 0.0);
        QCOMPARE(frames[1].toObject().value("t").toDouble(), 0.25);
        QCOMPARE(report.value("duration").toDouble(), 1.0);
    }

    void facesAreReportedFromTheTopLeft()
    {
        Rig rig;
        rig.reader.frames = steady(0.1, 30);
        rig.faces.faces = {face(0.4, 0.75f)};
        const QJsonObject report = parse(rig.run("--text-every 0 --print-every 0"));
        const QJsonObject f =
            report.value("frames").toArray()[0].toObject().value("faces").toArray()[0].toObject();
        // The nine values checked below are all there are; with prints off there must be no tenth
        // key.
        QCOMPARE(f.keys().size(), 9);
        QCOMPARE(f.value("x").toDouble(), 0.1);
        // The detector measures from the bottom and the report from the top, so the box's upper
        // edge at 0.2 + 0.4 becomes y = 0.4.
        QCOMPARE(f.value("y").toDouble(), 1 - (0.2 + 0.4));
        QCOMPARE(f.value("w").toDouble(), 0.3);
        QCOMPARE(f.value("h").toDouble(), 0.4);
        QCOMPARE(f.value("mouth").toDouble(), (0.25 - 0.15) / (0.7 - 0.3));
        QCOMPARE(f.value("lip").toDouble(), 0.25 - 0.15);
        QCOMPARE(f.value("top").toDouble(), 0.0);
        QCOMPARE(f.value("bottom").toDouble(), 1.0);
        // 0.75 has an exact float form, so it can be compared with a double directly.
        QCOMPARE(f.value("conf").toDouble(), 0.75);
    }

    // A face gets a print from a height of 0.06 and a confidence of 0.5 upward, both limits
    // included; the rows stand on and just below them.
    void prints_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<float>("confidence");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("entries"); // 0: no print
        QTest::newRow("large and confident") << 0.3 << 0.8f << "" << 64;
        QTest::newRow("smallest printed") << 0.06 << 0.5f << "" << 64;
        QTest::newRow("too small") << 0.05 << 0.9f << "" << 0;
        QTest::newRow("not confident enough") << 0.3 << 0.49f << "" << 0;
        QTest::newRow("prints off") << 0.3 << 0.9f << "--print-every 0" << 0;
        QTest::newRow("size cut to a whole number") << 0.3 << 0.9f << "--print-size 100.9" << 100;
        QTest::newRow("size at its lower bound") << 0.3 << 0.9f << "--print-size 2" << 16;
        // 769 lies within the option's own range, yet the face then gets no print at all, not a
        // shorter one.
        QTest::newRow("larger than a description") << 0.3 << 0.9f << "--print-size 769" << 0;
    }
    void prints()
    {
        QFETCH(double, height);
        QFETCH(float, confidence);
        QFETCH(QString, options);
        QFETCH(int, entries);
        Rig rig;
        // Fifteen frames at the default 6 samples a second are sampled at frames 0, 5 and 10,
        // hence the three below.
        rig.reader.frames = steady(0.5, 30);
        rig.faces.faces = {face(height, confidence)};
        const QJsonArray frames = parse(rig.run("--text-every 0 " + options)).value("frames").toArray();
        QCOMPARE(frames.size(), 3);
        const QJsonObject first = frames[0].toObject().value("faces").toArray()[0].toObject();
        QCOMPARE(first.contains("print"), entries > 0);
        if (entries > 0)
            QCOMPARE(first.value("print").toArray().size(), entries);
        // Only print frames carry prints: the next is due a second later.
        QVERIFY(!frames[1].toObject().value("faces").toArray()[0].toObject().contains("print"));
    }

    // Each list holds pairs of height and confidence, one pair for a face. A face is usable from a
    // height of 0.05 and a confidence of 0.3 upward, which is less than a print asks for.
    void subject_data()
    {
        QTest::addColumn<QList<double>>("faceHeightAndConfidence");
        QTest::addColumn<bool>("subject");
        QTest::newRow("no face") << QList<double>{} << true;
        QTest::newRow("usable face") << QList<double>{0.05, 0.9} << false;
        QTest::newRow("face too small") << QList<double>{0.04, 0.9} << true;
        QTest::newRow("face not confident") << QList<double>{0.3, 0.29} << true;
        QTest::newRow("one usable among others") << QList<double>{0.04, 0.9, 0.3, 0.3} << false;
    }
    void subject()
    {
        QFETCH(QList<double>, faceHeightAndConfidence);
        QFETCH(bool, subject);
        Rig rig;
        rig.reader.frames = steady(0.1, 30);
        for (int i = 0; i + 1 < faceHeightAndConfidence.size(); i += 2)
            rig.faces.faces.push_back(
                face(faceHeightAndConfidence[i], float(faceHeightAndConfidence[i + 1])));
        // The last two objects share the highest confidence, so the result shows which of equals
        // is taken, and the weaker one in front shows that the order alone does not decide.
        rig.subjects.objects = {
            {{0.1, 0.1, 0.2, 0.2}, 0.4f}, {{0.5, 0.25, 0.25, 0.5}, 0.7f}, {{0.6, 0.6, 0.1, 0.1}, 0.7f}};
        const QJsonObject frame = parse(rig.run("--text-every 0")).value("frames").toArray()[0].toObject();
        QCOMPARE(frame.contains("subject"), subject);
        // Three frames give one sample, so the finder is called once, or not at all when a usable
        // face is there.
        QCOMPARE(rig.subjects.calls, subject ? 1 : 0);
        if (subject) {
            // The most confident object, the first of equals, from the top left.
            const QJsonObject s = frame.value("subject").toObject();
            QCOMPARE(s.value("x").toDouble(), 0.5);
            QCOMPARE(s.value("y").toDouble(), 0.25);
            QCOMPARE(s.value("w").toDouble(), 0.25);
            QCOMPARE(s.value("h").toDouble(), 0.5);
            // 0.7 has no exact float form, so the expected value goes through float as well; a
            // plain 0.7 would differ.
            QCOMPARE(s.value("conf").toDouble(), double(0.7f));
        }
    }

    void noSalientObjectGivesNoSubject()
    {
        Rig rig;
        rig.reader.frames = steady(0.1, 30);
        const QJsonObject frame = parse(rig.run("--text-every 0")).value("frames").toArray()[0].toObject();
        QVERIFY(!frame.contains("subject"));
        QCOMPARE(frame.value("faces").toArray().size(), 0);
        // The size check above would also pass if the key were missing, so its presence is checked
        // separately.
        QVERIFY(frame.contains("faces"));
    }

    void textLines()
    {
        Rig rig;
        rig.reader.frames = steady(0.5, 30);
        const std::string longLine(100, 'a');
        // Four lines meet the filter: the one at 0.29 is too uncertain and the empty one has
        // nothing to show, while 0.3 is just enough. That leaves the first and the last.
        rig.text.lines = {{{0.10004, 0.7, 0.30051, 0.0625}, "BREAKING / news", 0.5f},
                          {{0.1, 0.1, 0.1, 0.1}, "unsure", 0.29f},
                          {{0.1, 0.1, 0.1, 0.1}, "", 0.9f},
                          {{0.2, 0.2, 0.5, 0.05}, longLine, 0.3f}};
        const Outcome outcome = rig.run("--print-every 0");
        const QJsonArray frames = parse(outcome).value("frames").toArray();
        QCOMPARE(rig.text.minimumHeight, 0.012);
        QCOMPARE(rig.text.calls, 1); // due at 0, then at 0.5: the run ends first
        const QJsonArray lines = frames[0].toObject().value("text").toArray();
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = lines[0].toObject();
        QCOMPARE(first.value("x").toDouble(), 0.1);
        // Text boxes are rounded to three places, unlike face boxes: 0.30051 becomes 0.301 and
        // 0.0625 becomes 0.063. The expected y is computed from the top edge in the same way.
        QCOMPARE(first.value("y").toDouble(), round3(1 - (0.7 + 0.0625)));
        QCOMPARE(first.value("w").toDouble(), 0.301);
        QCOMPARE(first.value("h").toDouble(), 0.063);
        QCOMPARE(first.value("s").toString(), QString("BREAKING / news"));
        // The line of 100 letters is cut to 80.
        QCOMPARE(lines[1].toObject().value("s").toString(), QString(80, QLatin1Char('a')));
        // The slash is escaped in the output. This has to be checked in the raw text, because
        // parsing turns it back into a plain slash.
        QVERIFY(outcome.out.find(R"("s":"BREAKING \/ news")") != std::string::npos);
        // Frames that are not text frames carry no text key at all.
        QVERIFY(!frames[1].toObject().contains("text"));
    }

    // An empty list says that text was looked for and none was found, which differs from the
    // missing key on frames where no text pass ran.
    void emptyTextFrameHasAnEmptyList()
    {
        Rig rig;
        rig.reader.frames = steady(0.1, 30);
        QVERIFY(rig.run().out.find(R"("faces":[],"text":[]})") != std::string::npos);
    }

    // All frames lie before the start at 5, so none is sampled. That is a success with empty
    // lists, and the duration is still 10 - 5 = 5.
    void nothingSampledGivesEmptyLists()
    {
        Rig rig;
        rig.reader.frames = steady(1, 30, 100, 0.0);
        const Outcome outcome = rig.run("--start 5");
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out,
                 std::string(R"({"width":1920,"height":1080,"fps":30,"duration":5,"frames":[],"cuts":[]})"));
    }

    // A negative start is not raised to 0: the range is 0.5 + 1 = 1.5 seconds long, and the first
    // frame, at time 0, is reported one second into it.
    void negativeStartIsPassedOn()
    {
        Rig rig;
        rig.reader.frames = steady(0.5, 30);
        const QJsonObject report = parse(rig.run("--start -1 --end 0.5 --fps 1 --text-every 0"));
        QCOMPARE(rig.reader.rangeStart, -1.0);
        QCOMPARE(report.value("duration").toDouble(), 1.5);
        QCOMPARE(report.value("frames").toArray()[0].toObject().value("t").toDouble(), 1.0);
    }

    // "-inf" parses as a number, so it does not fall back to the default start, and the run has to
    // turn it down itself.
    void nonFiniteStartFails()
    {
        Rig rig;
        rig.reader.frames = steady(0.5, 30);
        const Outcome outcome = rig.run("--start -inf");
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.out.empty());
    }

    // Counts characters as a reader sees them, not bytes or code points. An e with a combining
    // accent is one, though it takes three bytes, and so is the emoji with its skin tone, which
    // takes eight.
    void firstCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "abc" << 80 << "abc";
        QTest::newRow("cut") << "abcdef" << 3 << "abc";
        QTest::newRow("combining mark stays")
            << QString("e\u0301e\u0301e\u0301") << 2 << QString("e\u0301e\u0301");
        QTest::newRow("emoji is one") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx") << 1
                                      << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
        QTest::newRow("empty") << "" << 80 << "";
    }
    void firstCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // The full name is needed because this slot has the same name and would hide the function
        // it tests.
        QCOMPARE(QString::fromStdString(tavo::vision::firstCharacters(text.toStdString(), count)), expected);
    }
};

TAVO_TEST_GUILESS_MAIN(FacesPipelineTest)
#include "test_faces_pipeline.moc"
