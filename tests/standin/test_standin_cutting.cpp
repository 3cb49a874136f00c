// A cutting job that is stopped part-way, by a cancel, a delete or the engine's own end: it makes no
// further clips, renders nothing and lets go of its download, even one whose sender has gone quiet. A cut
// of a video that has clips keeps them until it ends well. Cuts and more clips keep to the client's lengths,
// and more clips say what they added. A render cut short by the engine's kill leaves no second clip file.
#include "Harness.h"

#include "../support/Processes.h"
#include "../support/TestMain.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>

using namespace standintest;
using testsupport::toolsWriting;

namespace {

// A loopback video link that answers the request with the start of a large file and then says nothing
// more, as a stalled sender does, until the test ends.
class StallingSender {
public:
    StallingSender()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    QByteArray &received = m_received[socket];
                    const bool complete = received.contains("\r\n\r\n");
                    received += socket->readAll();
                    if (complete || !received.contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100000000\r\n\r\n");
                    socket->write(QByteArray(64 * 1024, 'v'));
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++m_closed; });
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/episode.mp4").arg(m_server.serverPort());
    }
    int requests() const { return m_requests; }
    int closed() const { return m_closed; }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
    int m_requests = 0;
    int m_closed = 0;
};

int clipsOf(const QJsonObject &snapshot, const QString &videoId)
{
    int count = 0;
    for (const QJsonValue &clip : snapshot.value(QStringLiteral("clips")).toArray())
        count += clip.toObject().value(QStringLiteral("video_id")).toString() == videoId ? 1 : 0;
    return count;
}

// Files the library holds whose name starts with `prefix` (downloaded sources, rendered clips).
QStringList filesIn(const QString &folder, const QString &prefix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(prefix))
            found.append(path);
    }
    return found;
}

} // namespace

class StandinCuttingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_video;                // a 4-second source
    std::unique_ptr<Engine> m_slow; // steps slow enough to catch, with a cut video
    QString m_slowVideo;

    // The clips' strategy: two clips of a second each.
    static QJsonObject twoShortClips()
    {
        return {{QStringLiteral("brief"), QString()},
                {QStringLiteral("focus"), QJsonArray()},
                {QStringLiteral("focus_mode"), QStringLiteral("prefer")},
                {QStringLiteral("avoid"), QJsonArray()},
                {QStringLiteral("angle"), QString()},
                {QStringLiteral("max_clips"), 2},
                {QStringLiteral("min_s"), 1},
                {QStringLiteral("max_s"), 1}};
    }

    static QString addVideo(const Engine &engine, const QString &key, const QString &value,
                            const QJsonObject &options = {})
    {
        QJsonObject body{{key, value}};
        if (!options.isEmpty())
            body.insert(QStringLiteral("options"), options);
        const Answer added = engine.send("POST", QStringLiteral("videos"), standintest::json(body));
        return added.status == 200 ? added.object().value(QStringLiteral("id")).toString() : QString();
    }

    // Polls the snapshot until `done` holds for it (or 180 s pass); answers that snapshot, else an empty one.
    // A cut renders with ffmpeg beside the rest of the suite: on a busy machine a 90 s talk's cut has taken
    // longer than a minute.
    template <class Pred> static QJsonObject waitFor(const Engine &engine, Pred done)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 180000) {
            const QJsonObject snapshot = engine.get(QStringLiteral("snapshot")).object();
            if (done(snapshot))
                return snapshot;
            QTest::qWait(20);
        }
        return {};
    }

    // What is wrong with the lengths of the video's clips, if anything: each is ready and plays `minS` to
    // `maxS` seconds, or is the whole of a video that plays shorter, which its check reports; no two overlap.
    static QString lengthProblem(const QJsonObject &snapshot, const QString &videoId, int minS, int maxS)
    {
        const double duration = videoIn(snapshot, videoId).value(QStringLiteral("duration_s")).toDouble();
        QList<std::pair<double, double>> spans;
        for (const QJsonObject &clip : clipsById(snapshot, videoId)) {
            const double start = clip.value(QStringLiteral("start_s")).toDouble();
            const double end = clip.value(QStringLiteral("end_s")).toDouble();
            const double plays = clip.value(QStringLiteral("duration_s")).toDouble();
            const QString what = QStringLiteral("the clip from %1 s to %2 s playing %3 s of %4 s")
                                     .arg(start)
                                     .arg(end)
                                     .arg(plays)
                                     .arg(duration);
            if (clip.value(QStringLiteral("status")).toString() != u"ready")
                return what + QStringLiteral(" is not ready");
            const QJsonArray problems = clip.value(QStringLiteral("edit"))
                                            .toObject()
                                            .value(QStringLiteral("plan"))
                                            .toObject()
                                            .value(QStringLiteral("qc"))
                                            .toObject()
                                            .value(QStringLiteral("problems"))
                                            .toArray();
            const bool reportedShort =
                problems.contains(QStringLiteral("Shorter than the client's minimum of %1 s (%2 s).")
                                      .arg(minS)
                                      .arg(plays, 0, 'f', 1));
            const bool whole = start == 0 && end >= duration - 0.01;
            const bool under = plays < minS - 1e-6; // what plays is a sum of times, rounded
            if (under && !(whole && reportedShort))
                return what + QStringLiteral(" is too short");
            if (!under && reportedShort)
                return what + QStringLiteral(" is reported short");
            if (plays > maxS)
                return what + QStringLiteral(" is too long");
            spans.append({start, end});
        }
        std::sort(spans.begin(), spans.end());
        for (qsizetype i = 1; i < spans.size(); ++i) {
            if (spans[i].first < spans[i - 1].second)
                return QStringLiteral("two clips overlap at %1 s").arg(spans[i].first);
        }
        return {};
    }

    // A strategy of up to `clips` clips of `minS` to `maxS` seconds.
    static QJsonObject lengths(int clips, int minS, int maxS)
    {
        QJsonObject strategy = twoShortClips();
        strategy.insert(QStringLiteral("max_clips"), clips);
        strategy.insert(QStringLiteral("min_s"), minS);
        strategy.insert(QStringLiteral("max_s"), maxS);
        return strategy;
    }

    // Cuts the source into two clips of a second and approves the earlier one; answers the video's
    // id. Always the same one: where the judged clip lies decides how many a later cut can place beside it.
    QString cutTwoClips(const Engine &engine)
    {
        const QString id = addVideo(engine, QStringLiteral("path"), m_video,
                                    {{QStringLiteral("strategy"), twoShortClips()}});
        const QJsonObject cut = waitFor(engine, [&](const QJsonObject &s) {
            return jobOf(s, id).value(QStringLiteral("status")).toString() == u"succeeded";
        });
        if (id.isEmpty() || clipsOf(cut, id) != 2)
            return {};
        QString first;
        double firstStart = 0;
        for (const QJsonObject &clip : clipsById(cut, id)) {
            const double start = clip.value(QStringLiteral("start_s")).toDouble();
            if (first.isEmpty() || start < firstStart) {
                first = clip.value(QStringLiteral("id")).toString();
                firstStart = start;
            }
        }
        const Answer approved =
            engine.send("PATCH", QStringLiteral("clips/") + first,
                        standintest::json({{QStringLiteral("review"), QStringLiteral("approved")}}));
        return approved.status == 200 ? id : QString();
    }

    // The engine the cuts again share, with steps slow enough to catch, and its video cut into two clips,
    // the earlier approved. Each case that stops its cut leaves the video as it was; the one that ends well
    // takes the engine with it, and a case run after it (in a shuffled order) starts one anew.
    bool sharedCut()
    {
        if (!m_slow) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=600"));
            m_slow = std::make_unique<Engine>(env);
            if (!m_slow->start())
                return false;
            m_slowVideo = cutTwoClips(*m_slow);
        }
        return !m_slowVideo.isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the tests cut a real video");
        m_video = m_files.path() + QStringLiteral("/talk.mp4");
        QVERIFY(makeTalk(m_video, 4));
    }

    void cleanupTestCase() { m_slow.reset(); }

    void aStoppedJobMakesNoClipsAndLetsGoOfItsDownload_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("remove");
        QTest::newRow("cancelled while finding moments") << false << QStringLiteral("find") << false;
        QTest::newRow("cancelled while downloading") << true << QStringLiteral("download") << false;
        QTest::newRow("deleted while downloading") << true << QStringLiteral("download") << true;
    }

    void aStoppedJobMakesNoClipsAndLetsGoOfItsDownload()
    {
        QFETCH(bool, link);
        QFETCH(QString, stage);
        QFETCH(bool, remove);
        StallingSender sender;
        QProcessEnvironment env;
        // Steps slow enough that the find stage can be caught before its moments are placed; a download
        // that stalls waits by itself.
        env.insert(QStringLiteral("TAVO_STANDIN"),
                   stage == u"find" ? QStringLiteral("job-step=2000") : QStringLiteral("job-step=0"));
        Engine engine(env);
        QVERIFY(engine.start());

        const QString videoId = link ? addVideo(engine, QStringLiteral("url"), sender.url())
                                     : addVideo(engine, QStringLiteral("path"), m_video);
        QVERIFY(!videoId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId)
                                      .value(QStringLiteral("stage"))
                                      .toString(),
                                  stage, 30000);
        if (link)
            QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 1, 30000); // the download is under way
        const QString jobId = jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId)
                                  .value(QStringLiteral("id"))
                                  .toString();

        if (remove) {
            QCOMPARE(engine.send("DELETE", QStringLiteral("videos/%1?files=false").arg(videoId)).status, 204);
        } else {
            const Answer cancelled = engine.send("POST", QStringLiteral("jobs/%1/cancel").arg(jobId));
            QCOMPARE(cancelled.status, 200);
            QCOMPARE(cancelled.object().value(QStringLiteral("status")).toString(),
                     QStringLiteral("canceled"));
        }

        // One worker takes the jobs in turn: once the next video's job runs, the stopped one is behind it.
        // The next one stalls in its download, so that it renders nothing of its own meanwhile.
        const QString nextId = addVideo(engine, QStringLiteral("url"), sender.url());
        QVERIFY(!nextId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(jobOf(engine.get(QStringLiteral("snapshot")).object(), nextId)
                                      .value(QStringLiteral("status"))
                                      .toString(),
                                  QStringLiteral("running"), 30000);
        if (link)
            QTRY_COMPARE_WITH_TIMEOUT(sender.closed(), 1, 30000);

        const QJsonObject after = engine.get(QStringLiteral("snapshot")).object();
        QCOMPARE(clipsOf(after, videoId), 0);
        if (remove) {
            QVERIFY(videoIn(after, videoId).isEmpty());
        } else {
            const QJsonObject job = jobOf(after, videoId);
            QCOMPARE(job.value(QStringLiteral("id")).toString(), jobId);
            QCOMPARE(job.value(QStringLiteral("status")).toString(), QStringLiteral("canceled"));
            QCOMPARE(job.value(QStringLiteral("stage")).toString(), stage);
        }
        const QString folder = engine.library() + u'/' + videoId;
        QCOMPARE(filesIn(folder, QStringLiteral("source.")), QStringList());        // no partial download
        QCOMPARE(filesIn(engine.library(), QStringLiteral("clip")), QStringList()); // nothing rendered
    }

    // A cut again, with changed options or as the same job once more, leaves the video's clips as they are
    // while it runs; stopped or failed, it leaves them as they were, even once it has rendered clips of its
    // own.
    void aCutAgainThatDoesNotEndWellKeepsTheClips_data()
    {
        QTest::addColumn<bool>("withOptions");
        QTest::addColumn<QString>("until"); // "ingest", "rendered" (a clip of its own is ready) or "failed"
        // The rows share one engine and its cut video, which each leaves as it was; the first asks its cut
        // once more.
        QTest::newRow("cut again stopped after rendering a clip") << false << QStringLiteral("rendered");
        QTest::newRow("re-cut stopped while reading") << true << QStringLiteral("ingest");
        QTest::newRow("re-cut stopped after rendering a clip") << true << QStringLiteral("rendered");
        QTest::newRow("re-cut failing at find") << true << QStringLiteral("failed");
    }

    void aCutAgainThatDoesNotEndWellKeepsTheClips()
    {
        QFETCH(bool, withOptions);
        QFETCH(QString, until);
        QVERIFY(sharedCut());
        const Engine &engine = *m_slow;
        const QString videoId = m_slowVideo;
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
        const QHash<QString, QJsonObject> clips = clipsById(before, videoId);
        QStringList files = filesIn(engine.library(), QStringLiteral("clip"));
        files.sort();
        QCOMPARE(files.size(), 4); // two clips and their posters
        if (until == u"failed")
            QCOMPARE(engine
                         .send("POST", QStringLiteral("_standin/fail-jobs"),
                               QByteArray(R"({"code":"llm_rejected","message":"The model said no."})"))
                         .status,
                     200);

        const QString retry = QStringLiteral("jobs/%1/retry")
                                  .arg(jobOf(before, videoId).value(QStringLiteral("id")).toString());
        // The re-cut names the short clips' lengths: the client's own range holds no clip beside the judged
        // one in the four seconds.
        const Answer again =
            withOptions ? engine.send("POST", retry,
                                      standintest::json(
                                          {{QStringLiteral("options"),
                                            QJsonObject{{QStringLiteral("strategy"), twoShortClips()}}}}))
                        : engine.send("POST", retry);
        QCOMPARE(again.status, 200);
        const QString jobId = again.object().value(QStringLiteral("id")).toString();
        const QJsonObject during = waitFor(engine, [&](const QJsonObject &s) {
            const QJsonObject job = jobOf(s, videoId);
            const QString status = job.value(QStringLiteral("status")).toString();
            if (job.value(QStringLiteral("id")).toString() != jobId)
                return false;
            if (until == u"ingest")
                return status == u"running" && job.value(QStringLiteral("stage")).toString() == u"ingest";
            if (until == u"rendered")
                return status == u"running" && job.value(QStringLiteral("clips_ready")).toInt() >= 1;
            return status == u"failed";
        });
        QVERIFY(!during.isEmpty());
        for (const QString &id : clips.keys())
            QCOMPARE(clipsById(during, videoId).value(id), clips.value(id));

        if (until != u"failed")
            QCOMPARE(engine.send("POST", QStringLiteral("jobs/%1/cancel").arg(jobId)).status, 200);
        const QJsonObject after = engine.get(QStringLiteral("snapshot")).object();
        QCOMPARE(jobOf(after, videoId).value(QStringLiteral("status")).toString(),
                 until == u"failed" ? QStringLiteral("failed") : QStringLiteral("canceled"));
        QCOMPARE(clipsById(after, videoId), clips);
        // What it rendered went with its clips, and the clips there were kept their files.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QStringList now = filesIn(engine.library(), QStringLiteral("clip"));
                now.sort();
                return now;
            }(),
            files, 10000);
    }

    // A cut again that ends well replaces the clips nobody has judged, files and all; a judged clip stays
    // and the new clips leave its moment to it. One that finds nothing new beside the clips the person judged
    // says so and leaves them. Either way the job's count is what the video holds, not what it added.
    void aCutAgainThatEndsWellReplacesOnlyTheUnjudgedClips_data()
    {
        QTest::addColumn<bool>("allJudged");
        QTest::addColumn<int>("clipsAfter");
        QTest::addColumn<QString>("says");
        QTest::newRow("one judged: two new clips in the stretches it leaves")
            << false << 3 << QStringLiteral("2 new clips ready");
        QTest::newRow("all judged: nothing new fits beside them")
            << true << 2
            << QStringLiteral("No new clips: the video holds no more clips of this length beside the ones "
                              "you approved or rejected, so they stay as they are.");
    }

    void aCutAgainThatEndsWellReplacesOnlyTheUnjudgedClips()
    {
        QFETCH(bool, allJudged);
        QFETCH(int, clipsAfter);
        QFETCH(QString, says);
        std::unique_ptr<Engine> own;
        QString videoId;
        if (allJudged) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
            own = std::make_unique<Engine>(env);
            QVERIFY(own->start());
            videoId = cutTwoClips(*own);
            QVERIFY(!videoId.isEmpty());
            for (const QJsonObject &clip :
                 clipsById(own->get(QStringLiteral("snapshot")).object(), videoId)) {
                QCOMPARE(
                    own->send("PATCH", QStringLiteral("clips/") + clip.value(QStringLiteral("id")).toString(),
                              standintest::json({{QStringLiteral("review"), QStringLiteral("approved")}}))
                        .status,
                    200);
            }
        } else {
            QVERIFY(sharedCut());
            own = std::move(m_slow); // the video is not left as it was
            videoId = m_slowVideo;
        }
        const Engine &engine = *own;
        const QJsonObject before = engine.get(QStringLiteral("snapshot")).object();
        QList<QJsonObject> judged;
        QList<QJsonObject> unjudged;
        for (const QJsonObject &clip : clipsById(before, videoId))
            (clip.value(QStringLiteral("review")).toString() == u"approved" ? judged : unjudged).append(clip);
        QCOMPARE(judged.size(), allJudged ? 2 : 1);
        QCOMPARE(unjudged.size(), allJudged ? 0 : 1);

        // Two clips of a second fit beside the one judged clip; the client's own lengths fit nothing of 20 s
        // or more beside the two in four seconds.
        const QJsonObject strategy = allJudged ? lengths(2, 20, 60) : twoShortClips();
        const Answer again =
            engine.send("POST",
                        QStringLiteral("jobs/%1/retry")
                            .arg(jobOf(before, videoId).value(QStringLiteral("id")).toString()),
                        standintest::json({{QStringLiteral("options"),
                                            QJsonObject{{QStringLiteral("strategy"), strategy}}}}));
        QCOMPARE(again.status, 200);
        const QString jobId = again.object().value(QStringLiteral("id")).toString();
        const QJsonObject after = waitFor(engine, [&](const QJsonObject &s) {
            const QJsonObject job = jobOf(s, videoId);
            return job.value(QStringLiteral("id")).toString() == jobId &&
                   job.value(QStringLiteral("status")).toString() == u"succeeded";
        });
        QVERIFY(!after.isEmpty());
        const QJsonObject job = jobOf(after, videoId);
        QCOMPARE(job.value(QStringLiteral("message")).toString(), says);
        const QHash<QString, QJsonObject> clips = clipsById(after, videoId);
        QCOMPARE(clips.size(), clipsAfter);
        QCOMPARE(job.value(QStringLiteral("clips_ready")).toInt(), clipsAfter);
        for (const QJsonObject &clip : judged)
            QCOMPARE(clips.value(clip.value(QStringLiteral("id")).toString()), clip);
        for (const QJsonObject &clip : unjudged) {
            QVERIFY(!clips.contains(clip.value(QStringLiteral("id")).toString()));
            for (const char *key : {"path", "poster_path"})
                QVERIFY(!QFileInfo::exists(clip.value(QLatin1String(key)).toString()));
        }
        for (const QJsonObject &clip : clips) {
            if (judged.contains(clip))
                continue;
            QCOMPARE(clip.value(QStringLiteral("job_id")).toString(), jobId);
            QCOMPARE(clip.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
            for (const QJsonObject &kept : judged) {
                QVERIFY(clip.value(QStringLiteral("end_s")).toDouble() <=
                            kept.value(QStringLiteral("start_s")).toDouble() ||
                        clip.value(QStringLiteral("start_s")).toDouble() >=
                            kept.value(QStringLiteral("end_s")).toDouble());
            }
        }
    }

    // Every clip the stand-in places plays for a length in the client's range, in a first cut and in more
    // clips. When the video holds no more of that length it makes fewer, none at all when it is full; only a
    // video that plays shorter than the minimum as a whole gives a shorter clip, all of it, which its check
    // reports.
    void clipsKeepToTheClientsLengths_data()
    {
        QTest::addColumn<int>("seconds");     // the source's length
        QTest::addColumn<int>("firstCut");    // the most clips of the first cut, of 20 to 60 s
        QTest::addColumn<int>("made");        // how many the first cut makes
        QTest::addColumn<int>("more");        // how many more are asked for then
        QTest::addColumn<int>("moreAtLeast"); // how many more it makes at least
        QTest::addColumn<int>("moreAtMost");  // and at most
        QTest::newRow("90 s cut in three: no room for more") << 90 << 3 << 3 << 3 << 0 << 0;
        QTest::newRow("90 s cut in one: fewer more than asked") << 90 << 1 << 1 << 3 << 1 << 2;
        QTest::newRow("4 s, under the minimum: all of it, once") << 4 << 3 << 1 << 1 << 0 << 0;
    }

    void clipsKeepToTheClientsLengths()
    {
        QFETCH(int, seconds);
        QFETCH(int, firstCut);
        QFETCH(int, made);
        QFETCH(int, more);
        QFETCH(int, moreAtLeast);
        QFETCH(int, moreAtMost);
        const QString path = m_files.path() + QStringLiteral("/talk-%1s.mp4").arg(seconds);
        QVERIFY(QFileInfo::exists(path) || makeTalk(path, seconds));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        QVERIFY(engine.start());

        const QString videoId = addVideo(engine, QStringLiteral("path"), path,
                                         {{QStringLiteral("strategy"), lengths(firstCut, 20, 60)}});
        QVERIFY(!videoId.isEmpty());
        const auto finished = [&](const QString &jobId) {
            return waitFor(engine, [&](const QJsonObject &s) {
                const QJsonObject job = jobOf(s, videoId);
                return (jobId.isEmpty() || job.value(QStringLiteral("id")).toString() == jobId) &&
                       job.value(QStringLiteral("status")).toString() == u"succeeded";
            });
        };
        const QJsonObject cut = finished(QString());
        QVERIFY(!cut.isEmpty());
        QCOMPARE(clipsOf(cut, videoId), made);
        QString problem = lengthProblem(cut, videoId, 20, 60);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const Answer asked = engine.send(
            "POST", QStringLiteral("videos/%1/more").arg(videoId),
            standintest::json({{QStringLiteral("count"), more}, {QStringLiteral("prompt"), QString()}}));
        QCOMPARE(asked.status, 200);
        const QJsonObject after = finished(asked.object().value(QStringLiteral("id")).toString());
        QVERIFY(!after.isEmpty());
        const int added = clipsOf(after, videoId) - made;
        QVERIFY2(added >= moreAtLeast && added <= moreAtMost, qPrintable(QString::number(added)));
        // The job says what it added, not the clips it took over, and says so when it found none.
        const QString says = jobOf(after, videoId).value(QStringLiteral("message")).toString();
        if (added == 0)
            QCOMPARE(says, QStringLiteral("No more clips of this length in the video."));
        else if (added == 1)
            QCOMPARE(says, QStringLiteral("1 more clip ready"));
        else
            QCOMPARE(says, QStringLiteral("%1 more clips ready").arg(added));
        for (const QString &id : clipsById(cut, videoId).keys())
            QVERIFY(clipsById(after, videoId).contains(id));
        problem = lengthProblem(after, videoId, 20, 60);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The engine killed while ffmpeg renders a clip (a crash): its tools die with it, the next start renders
    // the clip again, and the clips folder holds one video and one poster per clip, the ones it plays.
    void aRenderKilledMidwayLeavesOneFilePerClip()
    {
        const QString path = m_files.path() + QStringLiteral("/talk-90s.mp4");
        QVERIFY(QFileInfo::exists(path) || makeTalk(path, 90));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, QStringLiteral("path"), path,
                                         {{QStringLiteral("strategy"), lengths(1, 20, 30)}});
        QVERIFY(!videoId.isEmpty());

        // Killed while an ffmpeg of the engine's writes into the library.
        const qint64 pid = engine.process().processId();
        QTRY_VERIFY_WITH_TIMEOUT(!toolsWriting(engine.library(), pid).isEmpty(), 60000);
        engine.process().kill();
        QVERIFY(engine.process().waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(toolsWriting(engine.library()).isEmpty(), 60000);

        QVERIFY(engine.start());
        const QJsonObject done = waitFor(engine, [&](const QJsonObject &s) {
            return jobOf(s, videoId).value(QStringLiteral("status")).toString() == u"succeeded";
        });
        QVERIFY(!done.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(toolsWriting(engine.library()).isEmpty(), 60000);
        QStringList played;
        for (const QJsonObject &clip : clipsById(done, videoId)) {
            QCOMPARE(clip.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
            played << clip.value(QStringLiteral("path")).toString()
                   << clip.value(QStringLiteral("poster_path")).toString();
        }
        QCOMPARE(played.size(), 2);
        const QString folder = QFileInfo(played.first()).absolutePath();
        QStringList held = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (QString &name : held)
            name = folder + u'/' + name;
        held.sort();
        played.sort();
        QCOMPARE(held, played);
    }

    void terminatingDuringAStalledDownloadEndsTheEngineAndKeepsTheJob()
    {
        StallingSender sender;
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, QStringLiteral("url"), sender.url());
        QVERIFY(!videoId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 1, 30000);

        QVERIFY(engine.stop() >= 0); // it ended by itself, not by the harness's kill
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 0);
        QCOMPARE(filesIn(engine.library(), QStringLiteral("source.")), QStringList());

        // The stop was not the job's failure: the next start takes the job up again and downloads anew.
        QVERIFY(engine.start());
        QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 2, 30000);
        const QJsonObject job = jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId);
        QCOMPARE(job.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        QCOMPARE(job.value(QStringLiteral("stage")).toString(), QStringLiteral("download"));
    }
};

TAVO_TEST_GUILESS_MAIN(StandinCuttingTest)
#include "test_standin_cutting.moc"
