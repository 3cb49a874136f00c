// Makes a 1080p picture of a footballer seen from the side, and a 20-second 1080p clip at 30 frames a second
// of four 5-second shots: two people facing the camera, the footballer from the side, a man seen from behind
// (with another facing the camera across the room), and the footballer mirrored. The photographs are the ones
// Debian installs with dlib's documentation and with OpenCV's (package opencv-doc); grain makes every frame
// decode in full. Then runs `tavo-vision matte` on both, alternating between the tools given, and prints for
// each run the wall time, the CPU time and the load average before it, how many of each shot's frames got a
// mask that holds the person's torso, and how much of the masks lay outside where the shot's people are. The
// last lines give each tool's median picture time (wall and CPU) and its median throughput: seconds of video
// per second of wall time, frames per second, and CPU time a frame.
//
// usage: bench_vision_matte [label=path-to-another-tavo-vision ...]  (the build's own tool runs as "this")
#include "VisionToolRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

// Defined in the generated vision_executable.cpp.
extern const char visionExecutable[];

using namespace tavo::bench;

namespace {

// Each shot's person: a point on the torso (of the man seen from behind in the third) and the area the
// people of the shot stand in, as fractions of the frame. A frame counts as found when its mask holds the
// torso point; what the mask holds outside the area is spill.
struct Shot {
    const char *name;
    double torsoX, torsoY;
    double left, top, right, bottom;
};
const Shot shots[] = {{"front", 0.50, 0.80, 0.33, 0.0, 0.67, 1.0},
                      {"side", 0.44, 0.46, 0.15, 0.12, 0.88, 1.0},
                      {"back", 0.777, 0.55, 0.15, 0.0, 0.88, 1.0},
                      {"side, mirrored", 0.56, 0.46, 0.12, 0.12, 0.85, 1.0}};
constexpr int shotSeconds = 5;
constexpr int rate = 30;

bool makeClip(const QString &out)
{
    const QString shot =
        QStringLiteral("scale=-2:1080:flags=lanczos,pad=1920:1080:(ow-iw)/2:0,setsar=1,format=yuv420p,"
                       "noise=alls=12:allf=t");
    QStringList args;
    for (const QString &photo : {dlibPhotos + "2008_001009.jpg", opencvPhotos + "messi5.jpg",
                                 opencvPhotos + "basketball1.png", opencvPhotos + "messi5.jpg"})
        args << "-loop"
             << "1"
             << "-framerate" << QString::number(rate) << "-t" << QString::number(shotSeconds) << "-i"
             << photo;
    args << "-filter_complex"
         << "[0]" + shot + "[a];[1]" + shot + "[b];[2]" + shot + "[c];[3]hflip," + shot +
                "[d];[a][b][c][d]concat=n=4:v=1"
         << "-r" << QString::number(rate) << "-c:v"
         << "libx264"
         << "-preset"
         << "veryfast"
         << "-pix_fmt"
         << "yuv420p" << out;
    return ffmpeg(args);
}

// The mask video's frames, read small (160 x 90, one byte a pixel) through ffmpeg.
constexpr int smallWidth = 160, smallHeight = 90;
std::vector<QByteArray> maskFrames(const QString &maskVideo)
{
    QProcess process;
    process.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", maskVideo, "-vf",
                             QStringLiteral("scale=%1:%2:flags=area").arg(smallWidth).arg(smallHeight),
                             "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    process.waitForFinished(-1);
    const QByteArray bytes = process.readAllStandardOutput();
    std::vector<QByteArray> frames;
    for (qsizetype at = 0; at + smallWidth * smallHeight <= bytes.size(); at += smallWidth * smallHeight)
        frames.push_back(bytes.mid(at, smallWidth * smallHeight));
    return frames;
}

struct Judgement {
    bool found = false;
    double spill = 0; // share of the mask's person pixels outside the shot's area
};

Judgement judge(const QByteArray &frame, const Shot &shot)
{
    const auto at = [&](int x, int y) { return static_cast<unsigned char>(frame[y * smallWidth + x]); };
    Judgement j;
    j.found = at(int(shot.torsoX * smallWidth), int(shot.torsoY * smallHeight)) >= 128;
    int person = 0, outside = 0;
    for (int y = 0; y < smallHeight; ++y)
        for (int x = 0; x < smallWidth; ++x) {
            if (at(x, y) < 128)
                continue;
            ++person;
            const double fx = (x + 0.5) / smallWidth, fy = (y + 0.5) / smallHeight;
            outside += fx < shot.left || fx > shot.right || fy < shot.top || fy > shot.bottom;
        }
    j.spill = person ? double(outside) / person : 0;
    return j;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Tool {
    QString label;
    QByteArray path;
    std::vector<double> pictureSeconds, pictureCpu;
    std::vector<double> rates, framesPerSecond, cpuPerFrame;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<Tool> tools{{"this", visionExecutable, {}, {}, {}, {}, {}}};
    for (int i = 1; i < argc; ++i) {
        const QString given = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = given.indexOf('=');
        if (equals <= 0) {
            std::fprintf(stderr, "usage: bench_vision_matte [label=path-to-tavo-vision ...]\n");
            return 2;
        }
        tools.push_back({given.left(equals), QFile::encodeName(given.mid(equals + 1)), {}, {}, {}, {}, {}});
    }
    if (!QFile::exists(opencvPhotos + "messi5.jpg") || !QFile::exists(dlibPhotos + "2008_001009.jpg")) {
        std::fprintf(stderr,
                     "the photographs come from Debian's opencv-doc and libdlib-dev: apt-get install them\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString picture = folder.filePath("side-1080p.png");
    const QString clip = folder.filePath("front-side-back-1080p.mp4");
    if (!folder.isValid() || !makePicture(picture) || !makeClip(clip)) {
        std::fprintf(stderr, "could not make the picture and the clip with ffmpeg\n");
        return 1;
    }
    const double duration = 4.0 * shotSeconds;

    const int pictureRuns = 3, videoRuns = 2;
    for (int run = 0; run < std::max(pictureRuns, videoRuns); ++run) {
        for (Tool &tool : tools) {
            const QByteArray label = tool.label.toUtf8();
            if (run < pictureRuns) {
                const double load = loadAverage();
                const Run r =
                    runTool(tool.path, {"matte", "--image", picture, "--out", folder.filePath("cut.png")},
                            folder.filePath("report.json"));
                QFile report(folder.filePath("report.json"));
                report.open(QIODevice::ReadOnly);
                const QJsonObject box =
                    QJsonDocument::fromJson(report.readAll()).object().value("box").toObject();
                // The picture is the side shot's photograph, laid out alike.
                const Shot &side = shots[1];
                const bool found = !box.isEmpty() && box["x"].toDouble() <= side.torsoX &&
                                   box["x"].toDouble() + box["w"].toDouble() >= side.torsoX &&
                                   box["y"].toDouble() <= side.torsoY &&
                                   box["y"].toDouble() + box["h"].toDouble() >= side.torsoY;
                std::printf("%s picture %d: %.2f s wall, %.2f s CPU, load average %.1f before: %s\n",
                            label.constData(), run + 1, r.wall, r.cpu, load,
                            r.status == 0
                                ? (found ? "person found (box around the torso)" : "no box around the torso")
                                : "failed (no mask)");
                if (r.status == 0) {
                    tool.pictureSeconds.push_back(r.wall);
                    tool.pictureCpu.push_back(r.cpu);
                }
            }
            if (run < videoRuns) {
                const double load = loadAverage();
                const QString mask = folder.filePath("mask.mp4");
                QFile::remove(mask);
                const Run r =
                    runTool(tool.path, {"matte", clip, "--out", mask}, folder.filePath("report.json"));
                QFile report(folder.filePath("report.json"));
                report.open(QIODevice::ReadOnly);
                const int written =
                    QJsonDocument::fromJson(report.readAll()).object().value("frames").toInt();
                std::printf(
                    "%s video %d: %.1f s of video in %.2f s wall (%.2f s CPU, load average %.1f before), "
                    "%.2f s of video per s, %.1f frames per s, %.1f ms CPU a frame; %d of %d frames written; "
                    "frames whose mask holds the person's torso:",
                    label.constData(), run + 1, duration, r.wall, r.cpu, load, duration / r.wall,
                    written / r.wall, written ? 1000 * r.cpu / written : 0.0, written, int(duration * rate));
                // The mask video starts at the first frame written, so its frames are counted back from the
                // end.
                const std::vector<QByteArray> frames =
                    r.status == 0 ? maskFrames(mask) : std::vector<QByteArray>();
                const int missing = int(duration * rate) - int(frames.size());
                for (int s = 0; s < 4; ++s) {
                    int found = 0;
                    double spill = 0;
                    for (int f = s * shotSeconds * rate; f < (s + 1) * shotSeconds * rate; ++f) {
                        if (f - missing < 0 || f - missing >= int(frames.size()))
                            continue;
                        const Judgement j = judge(frames[std::size_t(f - missing)], shots[s]);
                        found += j.found;
                        spill += j.spill;
                    }
                    std::printf(" %s %d/%d (%.0f%% spill)%s", shots[s].name, found, shotSeconds * rate,
                                100 * spill / (shotSeconds * rate), s < 3 ? "," : "\n");
                }
                if (r.status == 0 && written > 0) {
                    tool.rates.push_back(duration / r.wall);
                    tool.framesPerSecond.push_back(written / r.wall);
                    tool.cpuPerFrame.push_back(1000 * r.cpu / written);
                }
            }
            std::fflush(stdout);
        }
    }
    for (const Tool &tool : tools) {
        const QByteArray label = tool.label.toUtf8();
        std::printf(
            "%s: matte picture (1080p, side view): %.2f s, %.2f s CPU (medians of %zu that gave a mask)\n",
            label.constData(), median(tool.pictureSeconds), median(tool.pictureCpu),
            tool.pictureSeconds.size());
        std::printf(
            "%s: matte throughput (1080p to 1280x720 masks): %.2f s of video per s of wall time, %.1f "
            "frames per s, %.1f ms CPU a frame (medians of %zu)\n",
            label.constData(), median(tool.rates), median(tool.framesPerSecond), median(tool.cpuPerFrame),
            tool.rates.size());
    }
    return 0;
}
