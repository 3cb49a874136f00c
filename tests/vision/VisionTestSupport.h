#pragma once
// Clips made with the ffmpeg command in a temporary folder, the face photos Debian installs with dlib's
// documentation, and a way to run the built tool.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace visiontest {

inline const QString facesFolder = QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces");

inline QString facePhoto(const QString &name)
{
    return facesFolder + QLatin1Char('/') + name;
}

// Runs ffmpeg quietly with `args` (output last); true when it made the file.
inline bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return QFile::exists(args.last());
}

struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray error;
};

inline ToolRun runTool(const QStringList &args, const QString &workingDirectory = {})
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(TAVO_VISION_EXECUTABLE), args);
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.error = process.readAllStandardError();
    return run;
}

} // namespace visiontest
