// `faces` end to end on clips made with ffmpeg: shot cuts, text, a subject, rotation metadata, the stretch's
// end, and the tool's output convention.
#include "../support/TestMain.h"
#include "VisionTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tavo::vision;
using visiontest::analyse;
using visiontest::stillClip;

namespace {

// Handed to drawtext as a file path, so no font lookup by name takes part. Where the file is
// absent, ffmpeg fails and the test that draws text stops at its QVERIFY.
const QString font = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-Regular.otf");

} // namespace

// Each test writes its own clips with ffmpeg, runs the analysis on them and compares the JSON with
// values worked out from the filter arguments, so changing a clip's size, rate or length means
// changing the expected numbers too. The tests share one folder but no clips: keep file names
// distinct, and keep every ffmpeg call inside QVERIFY, which leaves the test before a clip that
// was not made is analysed.
class FacesVideoTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object; its destructor removes the folder with the clips in it.
    QTemporaryDir m_folder;
    QString path(const QString &name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    // Qt Test runs this before the first test and skips them all if it fails, so the tests can use
    // path() without checking the folder again.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void twoShotsGiveOneCut()
    {
        const QString clip = path("two-shots.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "color=c=0x303030:s=320x240:r=30:d=1", "-f", "lavfi",
                                    "-i", "testsrc2=s=320x240:r=30:d=1", "-filter_complex",
                                    "[0][1]concat=n=2:v=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
        const QJsonObject report = analyse(clip, {"--fps", "2", "--text-every", "0", "--print-every", "0"});
        // The second shot starts at frame 30 of a 30 fps clip, hence 1.0. The exact array also
        // rules out further cuts inside the moving test pattern.
        QCOMPARE(report.value("cuts").toArray(), QJsonArray{1.0});
        QCOMPARE(report.value("width").toInt(), 320);
        QCOMPARE(report.value("fps").toDouble(), 30.0);
        QCOMPARE(report.value("duration").toDouble(), 2.0);
        // Samples at 0 and 0.5, then the cut frame itself, then 1.5.
        QStringList times;
        for (const QJsonValue &frame : report.value("frames").toArray())
            times << QString::number(frame.toObject().value("t").toDouble());
        // The cut falls on a time that 2 fps samples anyway, and must be listed once, not twice.
        QCOMPARE(times, (QStringList{"0", "0.5", "1", "1.5"}));

        // Measured from --start: the same cut at 0.5.
        const QJsonObject later = analyse(clip, {"--start", "0.5", "--fps", "1", "--text-every", "0"});
        QCOMPARE(later.value("cuts").toArray(), QJsonArray{0.5});
        // The duration is that of the stretch, 2.0 - 0.5, not that of the clip.
        QCOMPARE(later.value("duration").toDouble(), 1.5);
    }

    void stillPictureHasNoCut()
    {
        const QString clip = path("still.mp4");
        // The -2 keeps the proportions but rounds the height to an even number, which 4:2:0 video
        // needs.
        QVERIFY(stillClip(visiontest::facePhoto("dogs.jpg"), clip, 1, 30, "scale=320:-2"));
        const QJsonObject report = analyse(clip, {"--fps", "1", "--text-every", "0"});
        QCOMPARE(report.value("cuts").toArray(), QJsonArray{});
        QCOMPARE(report.value("frames").toArray().size(), 1);
    }

    void textLinesAreRead()
    {
        const QString clip = path("text.mp4");
        QVERIFY(visiontest::ffmpeg(
            {"-f", "lavfi", "-i", "color=c=white:s=640x360:r=10:d=1", "-vf",
             "drawtext=fontfile=" + font + ":text='TAVO NEWS 2024':fontsize=40:fontcolor=black:x=40:y=60",
             "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
        const QJsonObject report = analyse(clip, {"--fps", "4", "--text-every", "0.5"});
        const QJsonArray frames = report.value("frames").toArray();
        // One second at 4 fps: samples a quarter of a second apart, starting at 0.
        QCOMPARE(frames.size(), 4);
        QVERIFY(frames[0].toObject().contains("text"));
        // With a text pass every 0.5 s, samples 0 and 2 are due and sample 1 is not. The same
        // words are in its picture, so a missing key means that no pass was made.
        QVERIFY(!frames[1].toObject().contains("text"));
        QVERIFY(frames[2].toObject().contains("text"));
        const QJsonArray lines = frames[0].toObject().value("text").toArray();
        QCOMPARE(lines.size(), 1);
        const QJsonObject line = lines[0].toObject();
        QCOMPARE(line.value("s").toString(), QString("TAVO NEWS 2024"));
        // The line sits 60 pixels down from the top left, 40 pixels in.
        QVERIFY(std::abs(line.value("x").toDouble() - 40.0 / 640) < 0.02);
        // Positions are fractions of the picture: 60 / 360 is 0.167, and 0.03 allows about 11
        // pixels for the gap between drawtext's origin and the letters.
        QVERIFY(std::abs(line.value("y").toDouble() - 60.0 / 360) < 0.03);
        // Between 18 and 54 pixels of 360, around the font size of 40.
        QVERIFY(line.value("h").toDouble() > 0.05 && line.value("h").toDouble() < 0.15);
    }

    void pictureWithoutFaceGetsASubject()
    {
        const QString clip = path("object.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "color=c=0x202020:s=320x240:r=10:d=0.5", "-vf",
                                    "drawbox=x=200:y=60:w=60:h=80:color=white:t=fill", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", clip}));
        const QJsonObject report = analyse(clip, {"--fps", "1", "--text-every", "0"});
        const QJsonObject frame = report.value("frames").toArray()[0].toObject();
        QCOMPARE(frame.value("faces").toArray().size(), 0);
        QVERIFY(frame.contains("subject"));
        const QJsonObject s = frame.value("subject").toObject();
        const double x = s.value("x").toDouble(), y = s.value("y").toDouble();
        const double w = s.value("w").toDouble(), h = s.value("h").toDouble();
        // It overlaps the bright box (x 0.625 to 0.8125, y 0.25 to 0.583) and lies in the right half.
        QVERIFY(x < 0.8125 && x + w > 0.625 && y < 0.583 && y + h > 0.25);
        // Overlap alone would accept a subject covering the whole picture; its centre is exactly
        // 0.5, so this check turns it down.
        QVERIFY(x + w / 2 > 0.5);
        QVERIFY(s.value("conf").toDouble() > 0 && s.value("conf").toDouble() <= 1);

        // A flat picture has nothing salient.
        const QString flat = path("flat.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=10:d=0.5", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p", flat}));
        // The key is left out altogether, rather than written with a confidence of 0.
        QVERIFY(!analyse(flat, {"--fps", "1"}).value("frames").toArray()[0].toObject().contains("subject"));
    }

    void rotatedVideoIsAnalysedAsStored()
    {
        const QString plain = path("plain.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=0.5", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", plain}));
        const QString rotated = path("rotated.mov");
        // Copying the stream leaves the stored pictures as they are and passes the rotation only
        // as metadata. A report that followed a quarter turn would give 240 by 320.
        QVERIFY(visiontest::ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated}));
        const QJsonObject report = analyse(rotated, {"--fps", "1", "--text-every", "0"});
        QCOMPARE(report.value("width").toInt(), 320);
        QCOMPARE(report.value("height").toInt(), 240);
        QCOMPARE(report.value("frames").toArray().size(), 1);
    }

    void endIsHeldToTheDuration()
    {
        const QString clip = path("short.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=1", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", clip}));
        const QJsonObject report = analyse(clip, {"--end", "5", "--fps", "2", "--text-every", "0"});
        QCOMPARE(report.value("duration").toDouble(), 1.0);
        // Samples at 0 and 0.5; a stretch really running to 5 s would have ten.
        QCOMPARE(report.value("frames").toArray().size(), 2);
    }

    void toolConvention()
    {
        const QString clip = path("convention.mp4");
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=0.5", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", clip}));
        const visiontest::ToolRun run = visiontest::runTool({"faces", clip, "--fps", "2"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.error, QByteArray());
        // Compared as raw bytes because QJsonObject sorts its keys, so parsing would lose the
        // order in which the tool wrote them.
        QVERIFY(run.out.startsWith(
            "{\"width\":320,\"height\":240,\"fps\":10,\"duration\":0.5,\"frames\":[{\"t\":0,"));
        QVERIFY(run.out.endsWith("]}")); // no line feed after the object
        QVERIFY(QJsonDocument::fromJson(run.out).isObject());
        int last = -1;
        for (const char *key :
             {"\"width\"", "\"height\"", "\"fps\"", "\"duration\"", "\"frames\"", "\"cuts\""}) {
            const int at = run.out.indexOf(key);
            // Starting from -1 also catches a missing key: indexOf then returns -1, which is never
            // greater than last.
            QVERIFY(at > last);
            last = at;
        }

        // The clip is 0.5 s long, so start and end coincide: an empty stretch is refused just like
        // a reversed one.
        const visiontest::ToolRun early = visiontest::runTool({"faces", clip, "--start", "0.5"});
        QCOMPARE(early.status, 1);
        QCOMPARE(early.out, QByteArray());
        QCOMPARE(early.error, QByteArray("--end must be after --start\n"));

        const QString audio = path("audio.m4a");
        // A sound file that can be read but holds no video stream.
        QVERIFY(visiontest::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "aac", audio}));
        const visiontest::ToolRun sound = visiontest::runTool({"faces", audio});
        QCOMPARE(sound.status, 1);
        QCOMPARE(sound.error, ("no video track in " + audio + "\n").toUtf8());

        const QString broken = path("broken.mp4");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        // Writes out what QFile still buffers, so that the tool finds all 4096 bytes.
        file.close();
        const visiontest::ToolRun garbage = visiontest::runTool({"faces", broken});
        QCOMPARE(garbage.status, 1);
        // Bytes that form no container give the same message as a file with sound only, with the
        // path as it was passed in.
        QCOMPARE(garbage.error, ("no video track in " + broken + "\n").toUtf8());
    }
};

TAVO_TEST_GUILESS_MAIN(FacesVideoTest)
#include "test_faces_video.moc"
