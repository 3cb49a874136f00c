// What the views' tests against the stand-in engine share: a home of the test's own, the store started on the
// stand-in engine through its own start-up, short test videos made by ffmpeg (with their words beside them),
// a video cut until its clips are ready (a talk with its words for the editor's tests), and the requests of
// the engine's journal read plainly.
#pragma once

#include "../store_ops/Fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <memory>

namespace viewtest {

// A test picture, with a tone unless silent, in H.264 (and AAC) in MP4. Keep it short: the stand-in cuts and
// renders it for real.
struct TestVideo {
    double seconds = 4;
    QString size = QStringLiteral("128x72");
    int rate = 10;
    bool sound = true;
};

inline bool makeVideo(const QString &path, const TestVideo &video)
{
    QStringList arguments{QStringLiteral("-y"),
                          QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1:rate=%2:duration=%3")
                              .arg(video.size)
                              .arg(video.rate)
                              .arg(video.seconds)};
    if (video.sound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:duration=%1").arg(video.seconds);
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (video.sound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac");
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// The words of the video at `videoPath`, in the sidecar beside it the stand-in reads (`talk.words.json` for
// `talk.mp4`): a JSON list of {"w", "s", "e"}.
inline bool writeWords(const QString &videoPath, const char *words)
{
    const QFileInfo video(videoPath);
    QFile sidecar(video.dir().filePath(video.completeBaseName() + QStringLiteral(".words.json")));
    return sidecar.open(QIODevice::WriteOnly) && sidecar.write(words) == qint64(qstrlen(words));
}

// A short cut: the strategy's clip count and lengths, focused by preference, without a brief.
inline tavo::JobOptionsPatch shortCut(qint64 clips, double minS, double maxS)
{
    tavo::Strategy strategy;
    strategy.focusMode = QStringLiteral("prefer");
    strategy.maxClips = clips;
    strategy.minS = minS;
    strategy.maxS = maxS;
    tavo::JobOptionsPatch options;
    options.strategy = strategy;
    options.brief = QString();
    return options;
}

// A request in the engine's journal: the JSON body it carried, and "METHOD /path".
inline QJsonObject bodyOf(const QJsonObject &entry)
{
    return QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
}

inline QString requestLine(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("method")).toString() + u' ' +
           entry.value(QStringLiteral("path")).toString();
}

// The stand-in engine started through the store's own start-up, in a home of the test's own.
class StandinViewFixture {
public:
    ~StandinViewFixture() { stop(); }

    // `switches` are the stand-in's test switches (TAVO_STANDIN), none when empty. The home comes first: it
    // clears the variables a test may have left.
    bool start(const QByteArray &switches = {})
    {
        if (!home)
            home = std::make_unique<opstest::Home>();
        if (switches.isEmpty())
            qunsetenv("TAVO_STANDIN");
        else
            qputenv("TAVO_STANDIN", switches);
        standin = std::make_unique<opstest::StandinStore>();
        return standin->start();
    }

    // The store and its engine end before their home goes.
    void stop()
    {
        standin.reset();
        home.reset();
        qunsetenv("TAVO_STANDIN");
    }

    tavo::AppModel &store() { return *standin->store; }

    // Adds the video at `path` with `options` and waits until `clips` of its clips are rendered (ready, with
    // a file). Answers the video's id, or an empty one when the cut did not get there in `timeoutMs`.
    QString cut(const QString &path, const tavo::JobOptionsPatch &options, qsizetype clips, int timeoutMs)
    {
        QSet<QString> before;
        for (const tavo::Video &video : store().videos())
            before.insert(video.id);
        store().add(QUrl::fromLocalFile(path), options);
        QString videoId;
        const auto rendered = [&] {
            if (videoId.isEmpty()) {
                for (const tavo::Video &video : store().videos()) {
                    if (!before.contains(video.id))
                        videoId = video.id;
                }
            }
            const QList<tavo::Clip> all = store().allClips();
            return !videoId.isEmpty() && std::count_if(all.begin(), all.end(), [&](const tavo::Clip &clip) {
                                             return clip.videoId == videoId && clip.status == u"ready" &&
                                                    clip.path;
                                         }) == clips;
        };
        return QTest::qWaitFor(rendered, timeoutMs) ? videoId : QString();
    }

    // A talk for the editor's tests: the test `video` at `path` with its `words` beside it, cut with
    // `options` until `clips` of its clips are rendered. Answers the video's id, or the step that failed.
    struct Talk {
        QString videoId;
        QString failure;
    };
    Talk cutTalk(const QString &path, const TestVideo &video, const char *words,
                 const tavo::JobOptionsPatch &options, qsizetype clips, int timeoutMs)
    {
        if (!makeVideo(path, video))
            return {{}, QStringLiteral("ffmpeg could not make the talk")};
        if (!writeWords(path, words))
            return {{}, QStringLiteral("the talk's words could not be written")};
        const QString videoId = cut(path, options, clips, timeoutMs);
        if (videoId.isEmpty())
            return {{}, QStringLiteral("the stand-in did not cut the talk")};
        return {videoId, {}};
    }

    // The first of the video's clips the store holds.
    std::optional<tavo::Clip> clipOf(const QString &videoId)
    {
        for (const tavo::Clip &clip : store().allClips()) {
            if (clip.videoId == videoId)
                return clip;
        }
        return std::nullopt;
    }

    std::unique_ptr<opstest::Home> home;
    std::unique_ptr<opstest::StandinStore> standin;
};

} // namespace viewtest
