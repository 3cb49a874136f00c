// The benchmarks that cut videos make their own: a test picture with a tone, encoded as a camera's file would
// be.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tavo::bench {

// A landscape talk of `seconds` at `size` and `rate` frames a second, written to `path` by ffmpeg; false when
// ffmpeg made none.
inline bool makeVideo(const QString &path, int seconds, QSize size = QSize(1280, 720), int rate = 30)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"),
                                            QStringLiteral("-v"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4")
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(rate)
                                                .arg(seconds),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("ultrafast"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

} // namespace tavo::bench
