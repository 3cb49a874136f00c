// `plate` run as the engine runs it: local pages rendered frame by frame by the built tool, the videos read
// back with the ffmpeg tools.
#include "../support/TestMain.h"
#include "PageTestSupport.h"
#include "Plate.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace visiontest;
using namespace std::chrono_literals;

namespace {

// Renders small pages to video and judges the result by the colours of single pixels, since the
// pages turn what happened to them, such as the time they were set to, into a colour. Some tests
// start the built tool with a command line and read its output and report; others call renderPlate
// in this process, where they can pass shorter limits. Both ways the finished video is decoded to
// RGBA frames and sampled at a fixed point, with a small tolerance for colours that encoding may
// shift. These options give 64 x 48 pixels and 1 x 5 = 5 frames unless a test changes them.
tavo::vision::PlateOptions smallPlate(const QString &page, const QString &out)
{
    tavo::vision::PlateOptions options;
    options.page = page.toStdString();
    options.output = out.toStdString();
    options.width = 64;
    options.height = 48;
    options.fps = 5;
    options.seconds = 1;
    return options;
}

// The limits of a run, short enough for a test.
tavo::vision::PlateLimits shortLimits()
{
    // Limits not set here, such as the one for a snapshot, keep their defaults. The 2 seconds
    // appear in the messages the tests expect, so both have to change together.
    tavo::vision::PlateLimits limits;
    limits.load = 2s;
    limits.readiness = 2s;
    limits.seek = 2s;
    return limits;
}

} // namespace

// Each test makes its own temporary folder, which is removed with the videos when the test
// returns, so the tests share no files and do not depend on their order.
class PagePlateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The odd sides 161 and 121 come down to 160 and 120, and 2.5 seconds at 10 frames a second
    // give the 25 frames checked below.
    void eachFrameShowsItsSeekTime()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A relative output is taken from the working directory and reported as an absolute path.
        const ToolRun run = runTool({"plate", pageFixture("seek.html"), "--out", "plate.mp4", "--width",
                                     "161", "--height", "121", "--fps", "10", "--seconds", "2.5"},
                                    folder.path());
        const QJsonObject report = reportOf(run);
        const QString out = folder.filePath(QStringLiteral("plate.mp4"));
        // The output is compared as exact text, so the path is first given the escaped slashes
        // that the report's JSON uses.
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("{\"frames\":25,\"width\":160,\"height\":120,\"fps\":10,\"out\":\"%1\"}")
                     .arg(QString(out).replace(QLatin1String("/"), QLatin1String("\\/"))));
        QCOMPARE(report.value("out").toString(), out);

        QCOMPARE(probe(out, "stream=codec_name"), QStringLiteral("h264"));
        QCOMPARE(probe(out, "stream=profile"), QStringLiteral("High"));
        QCOMPARE(probe(out, "stream=width,height"), QStringLiteral("160\n120"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An MP4 file starts with a four-byte box size, which is skipped, then the box type ftyp
        // and the major brand.
        QCOMPARE(file.read(12).mid(4), QByteArray("ftypisom")); // MPEG-4, not QuickTime

        const QList<ProbedFrame> frames = probeFrames(out);
        QCOMPARE(frames.size(), 25);
        int sinceKey = 0;
        for (int i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames[i].time, i / 10.0);
            // Counts the frames since the last key frame. Key frames at 0 and 10 let it reach 9
            // and no more; a tenth frame without one would leave more than a second at this rate.
            sinceKey = frames[i].key ? 0 : sinceKey + 1;
            QVERIFY2(sinceKey < 10, "a key frame at least every second");
        }
        // Checked apart from the loop, where a first frame that is no key frame would just start
        // the count at 1.
        QVERIFY(frames[0].key);

        // The page shows t as a grey level of 100 a second, so every frame's level tells the time it was
        // taken at: frame i was seeked to i / 10 before it was captured.
        const QByteArray pixels = rgbaFrames(out);
        // Four bytes a pixel over all frames. A missing or extra frame fails here, before pixels
        // are read by their position.
        QCOMPARE(pixels.size(), qsizetype(25) * 160 * 120 * 4);
        for (int i = 0; i < 25; ++i) {
            const Rgba p = pixelOf(pixels, 160, 120, i, 80, 60);
            // Neighbouring frames differ by 10 levels, so a tolerance of 3 cannot take one for the
            // next: frame 7 has to show 70, and 60 or 80 fails. The last frame shows 240, still
            // below the top of the range.
            QVERIFY2(near(p.r, 10 * i, 3) && near(p.g, 10 * i, 3) && near(p.b, 10 * i, 3),
                     qPrintable(QStringLiteral("frame %1 shows level %2").arg(i).arg(p.g)));
        }
    }

    void transparentAreasStayTransparent()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The file type follows --alpha, not the name; an earlier file at the path is replaced.
        const QString out = folder.filePath(QStringLiteral("plate.mp4"));
        QFile earlier(out);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file");
        // Closed so that the earlier bytes are on disk before the tool writes to the same path.
        earlier.close();

        const ToolRun run = runTool({"plate", pageFixture("alpha.html"), "--alpha", "--out", out, "--width",
                                     "64", "--height", "48", "--fps", "5", "--seconds", "0.4"});
        const QJsonObject report = reportOf(run);
        QCOMPARE(report.value("frames").toInt(), 2);
        QCOMPARE(report.value("out").toString(), out);

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The brand of a QuickTime file is padded with two spaces to four characters.
        QCOMPARE(file.read(12).mid(4), QByteArray("ftypqt  "));
        QCOMPARE(probe(out, "stream=codec_name"), QStringLiteral("prores"));
        // Just the start is compared, because the name goes on with the bit depth.
        QVERIFY(probe(out, "stream=pix_fmt").startsWith(QLatin1String("yuva444p")));

        const QByteArray pixels = rgbaFrames(out);
        QCOMPARE(pixels.size(), qsizetype(2) * 64 * 48 * 4);
        for (int frame = 0; frame < 2; ++frame) {
            // One point on the left, where the page is solid red, and one on the right, where it
            // is transparent. Alpha has to be exact at both; the colour under zero alpha is not
            // checked, since it does not show.
            const Rgba solid = pixelOf(pixels, 64, 48, frame, 8, 24);
            QVERIFY(near(solid.r, 255, 3) && near(solid.g, 0, 3) && near(solid.b, 0, 3));
            QCOMPARE(solid.a, 255);
            QCOMPARE(pixelOf(pixels, 64, 48, frame, 56, 24).a, 0);
        }
    }

    // With no seek to change it, the page has to give the same blue in all 0.6 x 5 = 3 frames.
    void aPageWithoutSeekIsRecordedAsLoaded()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("still.mp4"));
        const ToolRun run = runTool({"plate", pageFixture("still.html"), "--out", out, "--width", "64",
                                     "--height", "48", "--fps", "5", "--seconds", "0.6"});
        QCOMPARE(reportOf(run).value("frames").toInt(), 3);
        const QByteArray pixels = rgbaFrames(out);
        QCOMPARE(pixels.size(), qsizetype(3) * 64 * 48 * 4);
        for (int frame = 0; frame < 3; ++frame) {
            const Rgba p = pixelOf(pixels, 64, 48, frame, 32, 24);
            QVERIFY(near(p.r, 0, 4) && near(p.g, 0, 4) && near(p.b, 255, 4));
        }
    }

    // At 10 frames a second the time 0.2 belongs to the third frame, so the run fails after it has
    // already begun taking frames, and must still print no report.
    void aRejectedSeekEndsTheRun()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const ToolRun run = runTool({"plate", pageFixture("reject.html"), "--out", folder.filePath("r.mp4"),
                                     "--width", "64", "--height", "48", "--fps", "10", "--seconds", "1"});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        // The page's own error text is passed on in one line: the single line break is the one at
        // the end.
        QVERIFY2(run.error.startsWith("plate failed: ") && run.error.contains("Error: seek refused at 0.2") &&
                     run.error.endsWith('\n') && run.error.count('\n') == 1,
                 run.error.constData());
    }

    void aPageThatNeverSettlesFailsInTime()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The server's socket takes connections but nobody ever reads or answers them.
        QTcpServer silent;
        // The system picks a free port, so the page's picture address can be filled in only after
        // this call.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QFile fixture(pageFixture("hang.html.in"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray page = fixture.readAll();
        page.replace("PICTURE_ADDRESS",
                     QStringLiteral("http://127.0.0.1:%1/picture.png").arg(silent.serverPort()).toUtf8());
        QFile hang(folder.filePath("hang.html"));
        QVERIFY(hang.open(QIODevice::WriteOnly) && hang.write(page) == page.size());
        hang.close();

        // Called directly because the shortened limits are an argument of renderPlate. The picture
        // never arrives, so the load limit is the one that ends this run.
        const tavo::vision::Outcome loading = tavo::vision::renderPlate(
            smallPlate(hang.fileName(), folder.filePath("hang.mp4")), shortLimits());
        QCOMPARE(loading.status, 1);
        QVERIFY(loading.out.empty());
        QCOMPARE(QString::fromStdString(loading.error),
                 QStringLiteral("plate failed: the page did not finish loading within 2 seconds"));

        // This page does load, so the run gets as far as the first seek and ends on the seek
        // limit, with the frame named in the message.
        const tavo::vision::Outcome seeking = tavo::vision::renderPlate(
            smallPlate(pageFixture("stall.html"), folder.filePath("stall.mp4")), shortLimits());
        QCOMPARE(seeking.status, 1);
        QCOMPARE(QString::fromStdString(seeking.error),
                 QStringLiteral("plate failed: frame 0 did not finish seeking within 2 seconds"));
    }

    // The page opens dialogs while it loads and at every seek; each one holds the page until it is answered.
    // Green shows those of the load dismissed, blue those of the seeks, and red a confirmation or a prompt
    // that was accepted. Limits short enough that a page held up fails quickly.
    void dialogsAreDismissedAtOnce()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        tavo::vision::PlateOptions options =
            smallPlate(pageFixture("dialogs.html"), folder.filePath("d.mp4"));
        options.width = 400;
        options.height = 240;
        options.seconds = 0.4;
        tavo::vision::PlateLimits limits;
        limits.load = 15s;
        limits.readiness = 15s;
        limits.seek = 15s;
        limits.snapshot = 15s;
        const tavo::vision::Outcome run = tavo::vision::renderPlate(options, limits);
        QVERIFY2(run.status == 0, run.error.c_str());
        const QByteArray pixels = rgbaFrames(folder.filePath("d.mp4"));
        QCOMPARE(pixels.size(), qsizetype(2) * 400 * 240 * 4);
        for (int frame = 0; frame < 2; ++frame) {
            // Green and blue at full with no red is cyan: the dialogs of the load and of the seeks
            // were dismissed and none was accepted. Frame 0 must show it too, as it is also seeked
            // before it is captured.
            const Rgba p = pixelOf(pixels, 400, 240, frame, 360, 200);
            QVERIFY2(near(p.r, 0, 4) && near(p.g, 255, 4) && near(p.b, 255, 4),
                     qPrintable(
                         QStringLiteral("frame %1: rgb(%2, %3, %4)").arg(frame).arg(p.r).arg(p.g).arg(p.b)));
        }
    }

    void localPicturesLoadButScriptsCannotReadLocalFiles()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The picture and the text file lie in a folder beside the page's own, so neither is
        // reached through the folder the page is in.
        QVERIFY(QDir(folder.path()).mkpath("page") && QDir(folder.path()).mkpath("elsewhere"));
        // Returns false when the file does not open or takes fewer bytes than given. It is closed
        // on return, so the tool finds it complete.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QString picture = folder.filePath("elsewhere/dot.svg");
        const QString secret = folder.filePath("elsewhere/secret.txt");
        QVERIFY(write(picture, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                               "<rect width=\"4\" height=\"4\" fill=\"#fff\"/></svg>"));
        QVERIFY(write(secret, "not for pages"));
        QFile fixture(pageFixture("local.html.in"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray page = fixture.readAll();
        page.replace("IMAGE_ADDRESS", ("file://" + picture).toUtf8());
        page.replace("SECRET_ADDRESS", ("file://" + secret).toUtf8());
        QVERIFY(write(folder.filePath("page/local.html"), page));

        const QString out = folder.filePath("local.mp4");
        const ToolRun run = runTool({"plate", folder.filePath("page/local.html"), "--out", out, "--width",
                                     "64", "--height", "48", "--fps", "1", "--seconds", "1"});
        QCOMPARE(reportOf(run).value("frames").toInt(), 1);
        // One frame is enough, as the run lasts 1 second at 1 frame a second. The pixel has to be
        // green, and the message gives the colour found instead.
        const Rgba p = pixelOf(rgbaFrames(out), 64, 48, 0, 40, 30);
        QVERIFY2(near(p.r, 0, 8) && near(p.g, 255, 8) && near(p.b, 0, 8),
                 qPrintable(QStringLiteral("rgb(%1, %2, %3)").arg(p.r).arg(p.g).arg(p.b)));
    }
};

TAVO_TEST_GUILESS_MAIN(PagePlateTest)
#include "test_page_plate.moc"
