// The video form of `matte` on clips made with ffmpeg: the frame size, sample times, which frames are
// written, failures, and the encoded mask video.
#include "../support/TestMain.h"
#include "Matte.h"
#include "VisionTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tavo::vision;

// Runs the video form of `matte` on short clips that ffmpeg makes. In the scripted cases the real
// FfmpegVideoReader feeds matteVideo while ScriptedSegmenter decides the mask for each call and
// RecordingWriter keeps what would have been encoded, so frame counts, times and greys can be
// compared exactly. maskVideoFile swaps in the real writer and decodes its file again, and the
// last two cases run the whole tool with its own network. The clips are made once, before the
// other cases, and shared by them.
Q_DECLARE_METATYPE(FrameSize)

namespace {

// With rows of 8 and no padding, a mask of (255, 0) is seen at columns 0 and 2 only, as every
// second column is looked at.
PersonMask halfMask(std::uint8_t left, std::uint8_t right)
{
    PersonMask mask;
    mask.width = 8;
    mask.height = 4;
    mask.stride = 8;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            mask.pixels.push_back(x < 4 ? left : right);
    return mask;
}

// Answers by the number of the call, and remembers the quality each call asked for.
class ScriptedSegmenter final : public PersonSegmenter {
public:
    std::function<std::optional<PersonMask>(int call)> answer;
    QList<Quality> asked;
    std::optional<PersonMask> segment(const ColourImage &, Quality quality) override
    {
        // The call is recorded before the answer is asked for, so the number passed on starts at 0
        // and matches its place in `asked`.
        asked.push_back(quality);
        return answer(int(asked.size()) - 1);
    }
};

// Keeps the time and the left and right grey of every frame; can refuse a frame.
class RecordingWriter final : public VideoWriter {
public:
    struct Written {
        double seconds;
        int left;
        int right;
        bool opaqueGrey;
    };
    QList<Written> frames;
    VideoWriterSettings settings;
    // Counts written frames from 0, and -1 never matches. A refused frame is not added, so the
    // count stays there and any further write is refused too.
    int refuseAt = -1;
    bool finished = false;

    bool create(const std::string &, const VideoWriterSettings &s) override
    {
        settings = s;
        return true;
    }
    bool start() override { return true; }
    bool write(const BgraFrame &frame, double seconds) override
    {
        if (int(frames.size()) == refuseAt)
            return false;
        // Takes the first and last pixel of the middle row, away from the soft join between the
        // halves of a half mask. The last pixel of a 64-wide frame starts at byte 4 x 63 = 252.
        // Only plain values are kept, so nothing points into the frame after the call.
        const int y = frame.height / 2;
        const std::uint8_t *row = frame.data + static_cast<std::ptrdiff_t>(y) * frame.stride;
        const bool opaqueGrey = row[3] == 255 && row[0] == row[1] && row[1] == row[2];
        frames.push_back({seconds, row[0], row[4 * (frame.width - 1)], opaqueGrey});
        return true;
    }
    bool finish() override
    {
        finished = true;
        return true;
    }
    std::string errorDescription() const override { return refuseAt >= 0 ? "disk full" : ""; }
};

// The warning puts the tool's own reason in the test log; otherwise a failed run would show up
// only as an empty report with zeros in it.
QJsonObject videoReportOf(const Outcome &outcome)
{
    if (outcome.status != 0)
        qWarning("matte failed: %s", outcome.error.c_str());
    return QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
}

QList<double> sampleTimes(const QJsonObject &report)
{
    QList<double> times;
    for (const QJsonValue &sample : report["sampled"].toArray())
        times.push_back(sample.toObject()["t"].toDouble());
    return times;
}

} // namespace

class MatteVideoTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_clip30, m_clip25;

    // Gives an empty string when ffmpeg fails, which initTestCase checks. The name holds the rate
    // alone, so a second clip at the same rate would land on the first one's path.
    QString makeClip(int rate, double seconds)
    {
        const QString path = m_dir.filePath(QStringLiteral("clip%1.mp4").arg(rate));
        if (!visiontest::ffmpeg(
                {"-f", "lavfi", "-i",
                 QStringLiteral("testsrc=size=64x48:rate=%1:duration=%2").arg(rate).arg(seconds), "-c:v",
                 "libx264", "-pix_fmt", "yuv420p", path}))
            return {};
        return path;
    }

    // Each run gets a fresh reader, while the segmenter and writer belong to the caller, which can
    // look at what they recorded afterwards.
    Outcome run(const QString &clip, const QStringList &options, PersonSegmenter &segmenter,
                VideoWriter &writer)
    {
        FfmpegVideoReader reader;
        Arguments args{clip.toStdString()};
        for (const QString &o : options)
            args.push_back(o.toStdString());
        return matteVideo(args, {reader, segmenter, writer});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 2.1 s at 30 frames a second is 63 frames, and 2.2 s at 25 is 55; the frame counts
        // expected further down rest on these lengths.
        m_clip30 = makeClip(30, 2.1);
        m_clip25 = makeClip(25, 2.2);
        QVERIFY(!m_clip30.isEmpty() && !m_clip25.isEmpty());
    }

    void frameSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("limit");
        QTest::addColumn<FrameSize>("expected");
        QTest::newRow("shrunk to the default") << 1920.0 << 1080.0 << 1280.0 << FrameSize{1280, 720};
        // The exact height is 562.5. The nearest even numbers are 562, half a pixel away, and 564,
        // one and a half away.
        QTest::newRow("half rounds to the nearer even") << 1920.0 << 1080.0 << 1000.0 << FrameSize{1000, 562};
        // The height of 1920 is above the limit of 1280 and is left alone, so the limit applies to
        // the width and not to the longer side.
        QTest::newRow("never enlarged") << 1080.0 << 1920.0 << 1280.0 << FrameSize{1080, 1920};
        QTest::newRow("odd sides round up to even") << 1081.0 << 1921.0 << 3840.0 << FrameSize{1082, 1922};
        QTest::newRow("lowest limit") << 1920.0 << 1080.0 << 320.0 << FrameSize{320, 180};
    }
    void frameSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, limit);
        QFETCH(FrameSize, expected);
        QCOMPARE(matteFrameSize(width, height, limit), expected);
    }

    void sampleTimes_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<double>>("expected");
        // Samples are about half a second apart but in whole frames. At 25 frames a second 12.5
        // becomes 13, so they fall 13 / 25 = 0.52 s apart.
        QTest::newRow("30 fps, every 15 frames") << 30 << QList<double>{0, 0.5, 1, 1.5, 2};
        QTest::newRow("25 fps, every 13 frames") << 25 << QList<double>{0, 0.52, 1.04, 1.56, 2.08};
    }
    void sampleTimes()
    {
        QFETCH(int, rate);
        QFETCH(QList<double>, expected);
        ScriptedSegmenter segmenter;
        segmenter.answer = [](int) { return halfMask(255, 0); };
        RecordingWriter writer;
        const QJsonObject report = videoReportOf(
            run(rate == 30 ? m_clip30 : m_clip25, {"--out", m_dir.filePath("m.mp4")}, segmenter, writer));
        // The leading :: is needed because the test method of the same name hides the free
        // function inside the class.
        QCOMPARE(::sampleTimes(report), expected);
        QCOMPARE(report["fps"].toDouble(), double(rate));
        QCOMPARE(report["frames"].toInt(), int(writer.frames.size()));
        QCOMPARE(report["frames"].toInt(), rate == 30 ? 63 : 55);
        QCOMPARE(report["width"].toInt(), 64);
        // Three columns from 0 to 2 out of 8 make 0.375.
        QCOMPARE(report["box"].toObject()["w"].toDouble(), 0.375); // columns 0 and 2 of 8 seen
        QCOMPARE(writer.settings.bitRate, 12'000'000);
        QCOMPARE(writer.settings.maxKeyFrameInterval, 30);
        QVERIFY(writer.finished);
        for (const RecordingWriter::Written &frame : writer.frames)
            QVERIFY(frame.opaqueGrey);
    }

    void framesWaitForTheFirstMaskThenRepeatTheLast()
    {
        ScriptedSegmenter segmenter;
        // Nothing for three frames, a mask at the fourth, then nothing again but a different mask at the
        // tenth.
        segmenter.answer = [](int call) -> std::optional<PersonMask> {
            // Calls count from 0, so call 3 is the fourth frame, at 3 / 30 = 0.1 s.
            if (call == 3)
                return halfMask(255, 0);
            if (call == 9)
                return halfMask(0, 255);
            return std::nullopt;
        };
        RecordingWriter writer;
        const QJsonObject report =
            videoReportOf(run(m_clip30, {"--out", m_dir.filePath("m.mp4"), "--end", "1"}, segmenter, writer));
        // The stretch has 30 frames and the first three are dropped, as there is no mask yet to
        // write for them.
        QCOMPARE(report["frames"].toInt(), 27);
        QCOMPARE(writer.frames.first().seconds, 0.1);
        // Sampling counts from the first frame written, not from the start of the stretch: 15
        // frames after 0.1 s is 0.6 s.
        QCOMPARE(::sampleTimes(report), (QList<double>{0.1, 0.6}));
        for (int i = 0; i < writer.frames.size(); ++i) {
            // Call 9 is the seventh frame written, index 6, because three were skipped. The calls
            // in between gave no mask, so their frames repeat the last one.
            const bool second = i >= 6;
            QCOMPARE(writer.frames[i].left, second ? 0 : 255);
            QCOMPARE(writer.frames[i].right, second ? 255 : 0);
        }
        // Single pictures until a frame is written, the sequence after.
        using Q = PersonSegmenter::Quality;
        // Call 3 is still asked for as `accurate`, since nothing had been written when it was
        // made; from call 4 on it is `balanced`.
        QCOMPARE(segmenter.asked.mid(0, 5),
                 (QList<Q>{Q::accurate, Q::accurate, Q::accurate, Q::accurate, Q::balanced}));
        QCOMPARE(segmenter.asked.size(), 30);
    }

    void nobodyInView()
    {
        ScriptedSegmenter segmenter;
        // A black mask still counts as a mask, so all 18 frames are written and sampled, only
        // without a box.
        segmenter.answer = [](int) { return halfMask(0, 0); };
        RecordingWriter writer;
        const Outcome outcome =
            run(m_clip30, {"--out", m_dir.filePath("m.mp4"), "--end", "0.6"}, segmenter, writer);
        QCOMPARE(QByteArray::fromStdString(outcome.out).contains("\"box\""), false);
        QCOMPARE(::sampleTimes(videoReportOf(outcome)), (QList<double>{0, 0.5}));
        QCOMPARE(writer.frames.size(), 18);
        QCOMPARE(writer.frames.last().left, 0);

        ScriptedSegmenter never;
        // With no mask at all nothing is written, but the writer is still finished and a report
        // comes back. The picture form ends with an error in the same situation.
        never.answer = [](int) { return std::nullopt; };
        RecordingWriter empty;
        const QJsonObject report =
            videoReportOf(run(m_clip30, {"--out", m_dir.filePath("m.mp4"), "--start", "1"}, never, empty));
        QCOMPARE(report["frames"].toInt(), 0);
        QCOMPARE(report["sampled"].toArray().size(), 0);
        QVERIFY(!report.contains("box"));
        QVERIFY(empty.finished);
    }

    void stretchAfterStart()
    {
        ScriptedSegmenter segmenter;
        segmenter.answer = [](int) { return halfMask(255, 0); };
        RecordingWriter writer;
        const QJsonObject report = videoReportOf(run(
            m_clip30, {"--out", m_dir.filePath("m.mp4"), "--start", "1", "--end", "9"}, segmenter, writer));
        // The clip lasts 2.1 s, so from 1 s there are 1.1 x 30 = 33 frames.
        QCOMPARE(report["frames"].toInt(), 33); // the end is held at the duration
        // Times are counted from `--start`, so the first frame is at about 0 and not at 1.
        QVERIFY(writer.frames.first().seconds >= 0 && writer.frames.first().seconds < 0.001);
    }

    void failures()
    {
        ScriptedSegmenter segmenter;
        segmenter.answer = [](int) { return halfMask(255, 0); };
        RecordingWriter writer;
        const std::string usage(matteVideoUsage);
        QCOMPARE(run(m_clip30, {"--out"}, segmenter, writer).error, usage);
        QCOMPARE(run(m_clip30, {}, segmenter, writer).error, usage);
        QCOMPARE(run(m_clip30, {"--out", "m.mp4", "--start", "2", "--end", "1"}, segmenter, writer).error,
                 "--end must be after --start");
        const QString notVideo = m_dir.filePath("notes.mp4");
        QFile notes(notVideo);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("text") > 0);
        notes.close();
        QCOMPARE(run(notVideo, {"--out", "m.mp4"}, segmenter, writer).error,
                 "no video track in " + notVideo.toStdString());

        RecordingWriter refusing;
        // Two frames are taken and the third is refused. The message counts from 0 as well, so it
        // names frame 2, and no report is given.
        refusing.refuseAt = 2;
        const Outcome refused = run(m_clip30, {"--out", m_dir.filePath("m.mp4")}, segmenter, refusing);
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.error, "cannot write frame 2: disk full");
        QVERIFY(refused.out.empty());
    }

    // The real encoder: the file holds exactly the frames written, from time 0, white and black where the
    // mask is.
    void maskVideoFile()
    {
        ScriptedSegmenter segmenter;
        // At 25 frames a second the first two calls cost 0.08 s and leave 23 of the 25 frames in
        // the stretch.
        segmenter.answer = [](int call) -> std::optional<PersonMask> {
            if (call < 2)
                return std::nullopt;
            return halfMask(255, 0);
        };
        FfmpegVideoWriter writer;
        const QString out = m_dir.filePath("mask.mp4");
        // A file already at the output path has to be replaced; leftover bytes would spoil the
        // video.
        QFile stale(out);
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old") == 3);
        stale.close();
        const QJsonObject report =
            videoReportOf(run(m_clip25, {"--out", out, "--end", "1"}, segmenter, writer));
        QCOMPARE(report["frames"].toInt(), 23);

        FfmpegVideoReader reader;
        const auto info = reader.open(out.toStdString());
        QVERIFY(info);
        QCOMPARE(info->naturalWidth, 64.0);
        QVERIFY(reader.prepare(64, 48, 0, 10) && reader.start());
        int count = 0;
        while (const auto frame = reader.next()) {
            if (count == 0)
                QCOMPARE(frame->time, 0.08); // the first frame with a mask, at its time in the stretch
            const Plane &luma = frame->picture.luma;
            // Video range puts white at 235 and black at 16, so each bound allows ten levels of
            // coding loss. Columns 2 and 61 are near the sides, well away from the join at 32.
            QVERIFY(luma.row(24)[2] > 225); // white, in video range
            QVERIFY(luma.row(24)[61] < 26); // black
            ++count;
        }
        // `next` giving nothing ends the loop both at the end of the clip and on an error, so this
        // tells the two apart.
        QVERIFY(!reader.failed());
        QCOMPARE(count, 23);

        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                "stream=codec_name,profile", "-of", "compact=p=0:nk=1", out});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("h264|High"));
    }

    // The whole tool on a still photograph of two people: a mask video and a box where they sit.
    void photoClipThroughTheTool()
    {
        const QString clip = m_dir.filePath("people.mp4");
        QVERIFY(visiontest::stillClip(visiontest::facePhoto("2008_001009.jpg"), clip, 0.6, 10));
        // The tool is started from this folder, so its relative output name must come back in the
        // report as a path inside it.
        QDir::setCurrent(m_dir.path());
        const auto run = visiontest::runTool({"matte", clip, "--out", "people-mask.mp4", "--end", "0.55"});
        QCOMPARE(run.status, 0);
        QVERIFY(run.error.isEmpty());
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(report["out"].toString(), m_dir.filePath("people-mask.mp4"));
        // At 10 frames a second the frames from 0 to 0.5 s fall before the end at 0.55, which
        // makes six. A sample every 5 frames gives the times 0 and 0.5.
        QCOMPARE(report["frames"].toInt(), 6);
        QCOMPARE(report["fps"].toDouble(), 10.0);
        QCOMPARE(::sampleTimes(report), (QList<double>{0, 0.5}));
        const QJsonObject box = report["box"].toObject();
        QVERIFY(box["x"].toDouble() > 0.05 && box["x"].toDouble() < 0.35);
        QVERIFY(box["y"].toDouble() > 0.05 && box["y"].toDouble() < 0.3);
        QVERIFY(box["w"].toDouble() > 0.4 && box["w"].toDouble() < 0.9);
        QVERIFY(QFileInfo(m_dir.filePath("people-mask.mp4")).size() > 0);
    }

    // Every frame of the stretch is written, those before anybody comes into view too (black).
    void everyFrameWritten()
    {
        const QString clip = m_dir.filePath("empty-then-people.mp4");
        // Five grey frames are joined to five of the photograph. The concat filter needs both
        // parts to agree in size and pixel shape, which is what scale and setsar are for.
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=360x480:rate=10:duration=0.5",
                                    "-loop", "1", "-framerate", "10", "-t", "0.5", "-i",
                                    visiontest::facePhoto("2008_001009.jpg"), "-filter_complex",
                                    "[1]scale=360:480,setsar=1[p];[0][p]concat=n=2:v=1", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", clip}));
        const auto run = visiontest::runTool({"matte", clip, "--out", m_dir.filePath("every-mask.mp4")});
        QCOMPARE(run.status, 0);
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        // None is dropped, because the real network gives a mask even for a picture with nobody in
        // it. Samples fall on frames 0 and 5, one in each part.
        QCOMPARE(report["frames"].toInt(), 10);
        const QJsonArray sampled = report["sampled"].toArray();
        QCOMPARE(sampled.size(), 2);
        QVERIFY(!sampled[0].toObject().contains("box")); // nobody in the first half second
        QVERIFY(sampled[1].toObject().contains("box"));

        FfmpegVideoReader reader;
        QVERIFY(reader.open(m_dir.filePath("every-mask.mp4").toStdString()));
        QVERIFY(reader.prepare(360, 480, 0, 10) && reader.start());
        int frames = 0;
        while (reader.next())
            ++frames;
        QCOMPARE(frames, 10);
    }
};

TAVO_TEST_GUILESS_MAIN(MatteVideoTest)
#include "test_matte_video.moc"
