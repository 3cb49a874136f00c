#include "StandinViewFixture.h"

namespace viewtest {

bool makeVideo(const QString &path, const TestVideo &video)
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
    // ffmpeg applies options to the next file named, so the codec options come after the inputs
    // and before the output path.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (video.sound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac");
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // False as well when ffmpeg cannot be started or is still running after 60 seconds; in the
    // latter case the QProcess destructor kills it on return.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

bool writeWords(const QString &videoPath, const char *words)
{
    const QFileInfo video(videoPath);
    // Only the last suffix is dropped: `a.b.mp4` gets `a.b.words.json`.
    QFile sidecar(video.dir().filePath(video.completeBaseName() + QStringLiteral(".words.json")));
    return sidecar.open(QIODevice::WriteOnly) && sidecar.write(words) == qint64(qstrlen(words));
}

tavo::JobOptionsPatch shortCut(qint64 clips, double minS, double maxS)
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

QJsonObject bodyOf(const QJsonObject &entry)
{
    // The entry holds the body as JSON text in a string, so it is parsed a second time; a missing
    // or malformed body gives an empty object.
    return QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8()).object();
}

QString requestLine(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("method")).toString() + u' ' +
           entry.value(QStringLiteral("path")).toString();
}

bool StandinViewFixture::start(const QByteArray &switches)
{
    // A home that already exists is kept, so a second start() without stop() works in the same
    // one.
    if (!home)
        home = std::make_unique<opstest::Home>();
    // Settled before the store starts; unsetting keeps the switches of an earlier start() from
    // carrying over.
    if (switches.isEmpty())
        qunsetenv("TAVO_STANDIN");
    else
        qputenv("TAVO_STANDIN", switches);
    standin = std::make_unique<opstest::StandinStore>();
    return standin->start();
}

// Can be called again without harm, as the destructor does after an explicit stop().
void StandinViewFixture::stop()
{
    standin.reset();
    home.reset();
    qunsetenv("TAVO_STANDIN");
}

QString StandinViewFixture::cut(const QString &path, const tavo::JobOptionsPatch &options, qsizetype clips,
                                int timeoutMs)
{
    // The new video is recognised as the one whose id was not in the store before the add.
    QSet<QString> before;
    for (const tavo::Video &video : store().videos())
        before.insert(video.id);
    store().add(QUrl::fromLocalFile(path), options);
    QString videoId;
    // Evaluated repeatedly while events are processed; once found, the id is kept and only the
    // clips are counted again.
    const auto rendered = [&] {
        if (videoId.isEmpty()) {
            for (const tavo::Video &video : store().videos()) {
                if (!before.contains(video.id))
                    videoId = video.id;
            }
        }
        const QList<tavo::Clip> all = store().allClips();
        // The count must match exactly: with `clips` at 2, a third ready clip makes this false
        // again.
        return !videoId.isEmpty() && std::count_if(all.begin(), all.end(), [&](const tavo::Clip &clip) {
                                         return clip.videoId == videoId && clip.status == u"ready" &&
                                                clip.path;
                                     }) == clips;
    };
    // The add's own answer (which selects the new video) comes before the caller goes on.
    return QTest::qWaitFor(rendered, timeoutMs) && opstest::allAnswered(store()) ? videoId : QString();
}

StandinViewFixture::Talk StandinViewFixture::cutTalk(const QString &path, const TestVideo &video,
                                                     const char *words, const tavo::JobOptionsPatch &options,
                                                     qsizetype clips, int timeoutMs)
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

std::optional<tavo::Clip> StandinViewFixture::clipOf(const QString &videoId)
{
    for (const tavo::Clip &clip : store().allClips()) {
        if (clip.videoId == videoId)
            return clip;
    }
    return std::nullopt;
}

} // namespace viewtest
