// What the views' tests against the stand-in engine share: a home of the test's own, the store started on the
// stand-in engine through its own start-up, short test videos made by ffmpeg (with their words beside them),
// a video cut until its clips are ready (a talk with its words for the editor's tests), and the requests of
// the engine's journal read plainly. Compiled once, in StandinViewFixture.cpp.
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

bool makeVideo(const QString &path, const TestVideo &video);

// The words of the video at `videoPath`, in the sidecar beside it the stand-in reads (`talk.words.json` for
// `talk.mp4`): a JSON list of {"w", "s", "e"}.
bool writeWords(const QString &videoPath, const char *words);

// A short cut: the strategy's clip count and lengths, focused by preference, without a brief.
tavo::JobOptionsPatch shortCut(qint64 clips, double minS, double maxS);

// A request in the engine's journal: the JSON body it carried, and "METHOD /path".
QJsonObject bodyOf(const QJsonObject &entry);
QString requestLine(const QJsonObject &entry);

// The stand-in engine started through the store's own start-up, in a home of the test's own.
class StandinViewFixture {
public:
    ~StandinViewFixture() { stop(); }

    // `switches` are the stand-in's test switches (TAVO_STANDIN), none when empty. The home comes first: it
    // clears the variables a test may have left.
    bool start(const QByteArray &switches = {});

    // The store and its engine end before their home goes.
    void stop();

    tavo::AppModel &store() { return *standin->store; }

    // Adds the video at `path` with `options` and waits until `clips` of its clips are rendered (ready, with
    // a file). Answers the video's id, or an empty one when the cut did not get there in `timeoutMs`.
    QString cut(const QString &path, const tavo::JobOptionsPatch &options, qsizetype clips, int timeoutMs);

    // A talk for the editor's tests: the test `video` at `path` with its `words` beside it, cut with
    // `options` until `clips` of its clips are rendered. Answers the video's id, or the step that failed.
    struct Talk {
        QString videoId;
        QString failure;
    };
    Talk cutTalk(const QString &path, const TestVideo &video, const char *words,
                 const tavo::JobOptionsPatch &options, qsizetype clips, int timeoutMs);

    // The first of the video's clips the store holds.
    std::optional<tavo::Clip> clipOf(const QString &videoId);

    std::unique_ptr<opstest::Home> home;
    std::unique_ptr<opstest::StandinStore> standin;
};

} // namespace viewtest
