// Short videos made with ffmpeg when a test runs: each frame's brightness is its number, so a test reads
// from the picture which frame the player shows.
#pragma once

#include <QProcess>
#include <QVideoFrame>

#include <cmath>
#include <optional>

namespace stagetest {

constexpr int kFps = 25;
constexpr int kLumaStep = 4; // frame n has luma 16 + 4 n

inline bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} +
                      arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// `seconds` of 25 frames a second (at most 2 s: 50 frames) with a tone, every frame of even grey.
inline bool makeNumberedClip(const QString &path, double seconds)
{
    const QString video = QStringLiteral("color=c=black:s=64x64:r=%1:d=%2,geq=lum='16+%3*N':cb=128:cr=128")
                              .arg(kFps)
                              .arg(seconds)
                              .arg(kLumaStep);
    return ffmpeg({QStringLiteral("-f"),        QStringLiteral("lavfi"),
                   QStringLiteral("-i"),        video,
                   QStringLiteral("-f"),        QStringLiteral("lavfi"),
                   QStringLiteral("-i"),        QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                   QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                   QStringLiteral("-preset"),   QStringLiteral("ultrafast"),
                   QStringLiteral("-crf"),      QStringLiteral("4"),
                   QStringLiteral("-g"),        QStringLiteral("25"),
                   QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"),      QStringLiteral("aac"),
                   QStringLiteral("-shortest"), path});
}

// The number a frame carries: read from the luma of its middle.
inline std::optional<int> frameNumber(QVideoFrame frame)
{
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return std::nullopt;
    const int w = frame.width();
    const int h = frame.height();
    const int stride = frame.bytesPerLine(0);
    const uchar *luma = frame.bits(0);
    double sum = 0;
    int count = 0;
    for (int y = h / 4; y < 3 * h / 4; ++y) {
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            sum += luma[y * stride + x];
            ++count;
        }
    }
    frame.unmap();
    if (count == 0)
        return std::nullopt;
    return int(std::lround((sum / count - 16) / kLumaStep));
}

} // namespace stagetest
