// Makes a 20-second 1080p clip at 30 frames a second with ffmpeg (two shots of people from the face
// photographs Debian installs with dlib's documentation, grain so that every frame has to be decoded in full,
// and a caption line), then runs `tavo-vision faces` on it at its default settings several times. The last
// line gives the median throughput: seconds of video analysed per second of wall time. Wall time depends on
// what else the machine runs, so each run also gives its CPU time, the load average before it, and the
// largest resident size a run reached.
#include "VisionToolRun.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

// Defined in the generated vision_executable.cpp.
extern const char visionExecutable[];

using namespace tavo::bench;

namespace {

const QString photos = QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces/");

bool makeClip(const QString &out)
{
    const QString shot =
        QStringLiteral("scale=-2:1080,pad=1920:1080:(ow-iw)/2:0,setsar=1,noise=alls=12:allf=t");
    const QString caption =
        QStringLiteral("drawtext=fontfile=/usr/share/fonts/opentype/inter/Inter-SemiBold.otf:text='and that "
                       "is why we started':"
                       "fontsize=64:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-160");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner",
                            "-loglevel",
                            "error",
                            "-nostdin",
                            "-y",
                            "-loop",
                            "1",
                            "-framerate",
                            "30",
                            "-t",
                            "10",
                            "-i",
                            photos + "Tom_Cruise_avp_2014_4.jpg",
                            "-loop",
                            "1",
                            "-framerate",
                            "30",
                            "-t",
                            "10",
                            "-i",
                            photos + "2008_002506.jpg",
                            "-filter_complex",
                            "[0]" + shot + "[a];[1]" + shot + "[b];[a][b]concat=n=2:v=1," + caption,
                            "-r",
                            "30",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "veryfast",
                            "-pix_fmt",
                            "yuv420p",
                            out});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString clip = folder.filePath("talking-1080p.mp4");
    if (!folder.isValid() || !makeClip(clip)) {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        return 1;
    }

    const int runs = 3;
    std::vector<double> rates;
    double peakMegabytes = 0;
    for (int run = 0; run < runs; ++run) {
        const double load = loadAverage();
        const Run result = runTool(visionExecutable, {"faces", clip}, folder.filePath("report.json"));
        const double seconds = result.wall, cpu = result.cpu;
        QFile output(folder.filePath("report.json"));
        if (result.status != 0 || !output.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tavo-vision failed on the clip\n");
            return 1;
        }
        peakMegabytes = std::max(peakMegabytes, result.peakMegabytes);
        const QJsonObject report = QJsonDocument::fromJson(output.readAll()).object();
        const double duration = report.value("duration").toDouble();
        const QJsonArray frames = report.value("frames").toArray();
        int faces = 0, texts = 0;
        for (const QJsonValue &frame : frames) {
            faces += frame.toObject().value("faces").toArray().size();
            texts += frame.toObject().contains("text");
        }
        rates.push_back(duration / seconds);
        std::printf("run %d: %.1f s of video in %.2f s wall (%.2f s of CPU, load average %.1f before): %zu "
                    "sampled frames, "
                    "%d faces, %d text passes, %zu cuts\n",
                    run + 1, duration, seconds, cpu, load, static_cast<std::size_t>(frames.size()), faces,
                    texts, static_cast<std::size_t>(report.value("cuts").toArray().size()));
    }
    std::printf("largest resident size of a run: %.0f MB\n", peakMegabytes);
    std::sort(rates.begin(), rates.end());
    std::printf(
        "faces throughput (1080p, default settings): %.2f s of video per s of wall time (median of %d)\n",
        rates[rates.size() / 2], runs);
    return 0;
}
