#pragma once
// Clips made with the ffmpeg command in a temporary folder, the face photos Debian installs with dlib's
// documentation, and a way to run the built tool.

#include "../support/TestPaths.h"
#include "DlibFaceDetector.h"
#include "Faces.h"
#include "FfmpegVideoReader.h"
#include "SaliencySubjectFinder.h"
#include "TesseractTextRecognizer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

namespace visiontest {

inline const QString facesFolder = QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces");

inline QString facePhoto(const QString &name)
{
    return facesFolder + QLatin1Char('/') + name;
}

// Where the build keeps the person-segmentation networks (scripts/fetch-segmentation-models.sh puts them
// there); the built tool finds them on its own.
inline std::string modelFolder()
{
    return testsupport::testPath(testsupport::buildDir, "/share/tavo/models").toStdString();
}

// The program that decodes HEIC and AVIF for the tool lies beside the tool, not beside the tests: the tests
// that decode such pictures in their own process name it.
inline void findPictureDecoder()
{
    const QString tool = testsupport::testPath(testsupport::visionExecutable);
    qputenv(
        "TAVO_VISION_PICTURE_DECODER",
        (tool.left(tool.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("tavo-vision-picture")).toUtf8());
}

// Runs ffmpeg quietly with `args` (output last); true when it made the file.
inline bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return QFile::exists(args.last());
}

// A clip of a still photograph, its sides made even for the encoder.
inline bool stillClip(const QString &photo, const QString &out, double seconds, int rate,
                      const QString &filter = {})
{
    QString chain = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    if (!filter.isEmpty())
        chain = filter + QLatin1Char(',') + chain;
    return ffmpeg({"-loop", "1", "-i", photo, "-t", QString::number(seconds), "-r", QString::number(rate),
                   "-vf", chain, "-c:v", "libx264", "-pix_fmt", "yuv420p", out});
}

// One face detector for the whole test, as one serves every frame of a run: its models load once.
inline tavo::vision::DlibFaceDetector &faceDetector()
{
    static tavo::vision::DlibFaceDetector detector;
    return detector;
}

// Runs `faces` in-process with the shared detectors; each run reads its clip afresh.
inline QJsonObject analyse(const QString &clip, const QStringList &options)
{
    tavo::vision::DlibFaceDetector &faces = faceDetector();
    static tavo::vision::TesseractTextRecognizer text;
    static tavo::vision::SaliencySubjectFinder subjects;
    tavo::vision::FfmpegVideoReader reader;
    tavo::vision::Arguments args{"faces", clip.toStdString()};
    for (const QString &o : options)
        args.push_back(o.toStdString());
    const tavo::vision::Outcome outcome = tavo::vision::runFaces(args, {reader, faces, text, subjects});
    if (outcome.status != 0) {
        qWarning("faces failed: %s", outcome.error.c_str());
        return {};
    }
    return QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
}

struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray error;
};

// Runs the built tool; `environment` adds to or replaces variables of the test's own.
inline ToolRun runTool(const QStringList &args, const QString &workingDirectory = {},
                       const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (!environment.isEmpty()) {
        QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
        merged.insert(environment);
        process.setProcessEnvironment(merged);
    }
    process.start(testsupport::testPath(testsupport::visionExecutable), args);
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
