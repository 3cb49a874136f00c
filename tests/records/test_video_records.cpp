// Video and job records: strict decoding with nested jobs and casts, the option patch a cut sends, the
// stage labels and the cast's host and guest.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Video.h"
#include "QuotedJson.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

// The smallest job the "required only" row expects to decode. The rows below edit it by searching
// for exact pieces of its text, such as "progress":42 with its trailing comma, so a change of
// value, order or spacing here has to be made in those rows too.
const QByteArray kJob = R"({"id":"j1","video_id":"v1","status":"running","stage":"find","progress":42,)"
                        R"("clips_ready":0,"created_at":"2025-01-01T00:00:00.123Z"})";
// The optional keys are left out on purpose: minimalVideo reads them back as nullopt, and it also
// expects isFromFile() to hold for this record.
const QByteArray kVideo = R"({"id":"v1","source":"file","title":"Episode 12","folder":"/lib/v1",)"
                          R"("created_at":"2025-01-01T00:00:00Z"})";

using recordtest::replaced;
// Puts `extra` right after the id and supplies the comma before it; the comma after it is the one
// already in kJob. So `extra` must not end with a comma: "error":null gives
// {"id":"j1","error":null,"video_id":"v1",...
QByteArray jobWith(const char *extra)
{
    return replaced(kJob, R"("id":"j1")", QByteArray(R"("id":"j1",)") + extra);
}
// Unlike jobWith, the text searched for includes the comma after the id, so `extra` has to bring
// its own trailing comma or the JSON breaks.
QByteArray videoWith(const QByteArray &extra)
{
    return replaced(kVideo, R"("id":"v1",)", R"("id":"v1",)" + extra);
}

// The name stays empty, which personName relies on to reach the fallback text.
CastPerson person(qint64 id, const QString &role)
{
    return CastPerson{id, role, QString(), 0};
}

} // namespace

// Qt Test runs a slot once for each row of the matching _data slot, so a new case is normally just
// a new row. The decoding tables give the path of the value that must be reported, and an empty
// path means that decoding must succeed.
class VideoRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void jobDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("required only") << kJob << "";
        // The count in kJob is 0, so this row shows that a missing count is an error and is not
        // quietly read as zero.
        QTest::newRow("no clips ready") << replaced(kJob, R"("clips_ready":0,)", "") << "clips_ready";
        QTest::newRow("no progress") << replaced(kJob, R"("progress":42,)", "") << "progress";
        // Progress is a whole number: 42.5 is refused, neither rounded nor cut to 42.
        QTest::newRow("fractional progress")
            << replaced(kJob, R"("progress":42)", R"("progress":42.5)") << "progress";
        // An explicit null in an optional field decodes just as a left-out key does.
        QTest::newRow("error null") << jobWith(R"("error":null)") << "";
        // The error itself may be absent, but once an object is there it must carry a message.
        QTest::newRow("error without message") << jobWith(R"("error":{"code":"x"})") << "error.message";
        // A strategy needs its focus even when it has a brief, whereas the options in the next row
        // decode with nothing but a brief. The path names each level down to the missing key.
        QTest::newRow("options with bad strategy")
            << jobWith(R"("options":{"strategy":{"brief":""}})") << "options.strategy.focus";
        QTest::newRow("options with only a brief") << jobWith(R"("options":{"brief":"  funny bits "})") << "";
        // Both texts are swapped, the inner call changing the status and the outer one the stage.
        // Values outside the known sets still decode, so a job with a new stage does not make its
        // record unreadable.
        QTest::newRow("unlisted status and stage")
            << replaced(replaced(kJob, R"("running")", R"("paused")"), R"("find")", R"("polish")") << "";
    }
    void jobDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Job>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        // A failed QCOMPARE leaves the function, so the path is read only when a failure was both
        // expected and met.
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void jobValuesAndEncoding()
    {
        const Job job = decode<Job>(kJob).value();
        QCOMPARE(job.progress, 42);
        QCOMPARE(job.error, std::nullopt);
        const QByteArray written = encode(job).json;
        // The unset optionals must be left out, not written as null; the last entry catches a null
        // under any key. The quoted entries match a whole key name only.
        for (const char *absent : {"\"mode\"", "\"message\"", "\"error\"", "\"options\"", "clips_expected",
                                   "started_at", "finished_at", "null"})
            QVERIFY2(!written.contains(absent), absent);
        QCOMPARE(decode<Job>(written).value(), job);
    }

    void videoDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("required only") << kVideo << "";
        QTest::newRow("no folder") << replaced(kVideo, R"("folder":"/lib/v1",)", "") << "folder";
        QTest::newRow("no title") << replaced(kVideo, R"("title":"Episode 12",)", "") << "title";
        // The inner job lacks several required keys, yet a single path comes back, prefixed with
        // the key that holds the job.
        QTest::newRow("bad job inside") << videoWith(R"("latest_job":{"id":"j"},)") << "latest_job.video_id";
        QTest::newRow("person id as text")
            << videoWith(R"("cast":{"source":"engine","corrected":false,"people":[{"id":"3","role":"host",)"
                         R"("name":"A","seconds":1}]},)")
            << "cast.people[0].id";
        // The same cast as in the row above but for the quotes around the id, which proves that
        // the quotes alone made that one fail. List positions in a path count from 0.
        QTest::newRow("person id as number")
            << videoWith(R"("cast":{"source":"engine","corrected":false,"people":[{"id":3,"role":"host",)"
                         R"("name":"A","seconds":1}]},)")
            << "";
        QTest::newRow("cast without people")
            << videoWith(R"("cast":{"source":"engine","corrected":true},)") << "cast.people";
        QTest::newRow("bad research inside")
            << videoWith(R"("research":{"guests":[{"role":"x"}]},)") << "research.guests[0].name";
        QTest::newRow("bad brief inside")
            << videoWith(R"("episode_brief":{"trailer":[{"quote":"q","start":1}]},)")
            << "episode_brief.trailer[0].end";
        // Optional does not mean lenient: kVideo decodes without a duration, but one of the wrong
        // type fails the whole video.
        QTest::newRow("duration as text") << videoWith(R"("duration_s":"1h",)") << "duration_s";
    }
    void videoDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Video>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void minimalVideo()
    {
        const Video video = decode<Video>(kVideo).value();
        QCOMPARE(video.workspaceId, std::nullopt);
        QCOMPARE(video.url, std::nullopt);
        QCOMPARE(video.cast, std::nullopt);
        QCOMPARE(video.latestJob, std::nullopt);
        QVERIFY(video.isFromFile());
        QCOMPARE(decode<Video>(encode(video).json).value(), video);
    }

    void videosDifferingInJobProgressDiffer()
    {
        const Video a = decode<Video>(videoWith("\"latest_job\":" + kJob + ",")).value();
        // The copy must hold a job of its own. If it shared the job with `a`, both would read 43
        // and compare equal; as it is, 42 stands against 43 and the comparison has to reach into
        // the nested job to see it.
        Video b = a;
        b.latestJob->progress = 43;
        QVERIFY(a != b);
    }

    void patchEncoding_data()
    {
        // A separate flag is needed because an empty brief column cannot tell a brief never set
        // from one set to empty text. The first must encode to {} and the second to {"brief":""}.
        QTest::addColumn<bool>("withBrief");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nothing") << false << "" << QByteArray("{}");
        QTest::newRow("empty prompt is still sent") << true << "" << QByteArray(R"({"brief":""})");
        QTest::newRow("prompt") << true << "the jokes" << QByteArray(R"({"brief":"the jokes"})");
    }
    void patchEncoding()
    {
        QFETCH(bool, withBrief);
        QFETCH(QString, brief);
        QFETCH(QByteArray, json);
        JobOptionsPatch patch;
        if (withBrief)
            patch.brief = brief;
        QCOMPARE(encode(patch).json, json);
    }

    void patchPutsStrategyFirst()
    {
        JobOptionsPatch patch;
        // The fields are set in the reverse of the order expected in the JSON, so that order can't
        // come from the assignments.
        patch.brief = "b";
        patch.brand = BrandKit{};
        patch.strategy = Strategy{};
        const QByteArray json = encode(patch).json;
        QVERIFY(json.startsWith(R"({"strategy":{)"));
        // The strategy has a brief of its own, written before the brand. Searching from the end
        // finds the patch's own brief instead of that one.
        QVERIFY(json.indexOf(R"("brand":)") < json.lastIndexOf(R"("brief":)"));
        QCOMPARE(decode<JobOptionsPatch>(json).value(), patch);
    }

    void stageLabels_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("label"); // empty: no label
        QTest::newRow("ingest") << "ingest"
                                << "Read";
        QTest::newRow("find") << "find"
                              << "Find moments";
        QTest::newRow("download") << "download"
                                  << "Download";
        QTest::newRow("render") << "render"
                                << "Render";
        QTest::newRow("done") << "done"
                              << "Done";
        QTest::newRow("a status is no stage") << "queued"
                                              << "";
        QTest::newRow("case matters") << "Find"
                                      << "";
    }
    void stageLabels()
    {
        QFETCH(QString, stage);
        QFETCH(QString, label);
        // value() returns an empty string for a missing key, which would equal an empty label.
        // Checking contains() as well makes sure that the stage has no entry at all.
        QCOMPARE(Job::stageLabels().contains(stage), !label.isEmpty());
        QCOMPARE(Job::stageLabels().value(stage), label);
    }

    void stageOrderCoversTheLabels()
    {
        QCOMPARE(Job::stageOrder(), (QList<QString>{"ingest", "find", "download", "render", "done"}));
        // The rows of stageLabels show that each of these five stages has a label; equal sizes
        // then rule out a label for a stage missing from the order.
        QCOMPARE(Job::stageLabels().size(), Job::stageOrder().size());
    }

    void activeJobs_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::newRow("queued") << "queued" << true;
        QTest::newRow("running") << "running" << true;
        QTest::newRow("succeeded") << "succeeded" << false;
        QTest::newRow("failed") << "failed" << false;
        QTest::newRow("canceled") << "canceled" << false;
        // Statuses are compared with their case, as stages are.
        QTest::newRow("Running") << "Running" << false;
    }
    void activeJobs()
    {
        QFETCH(QString, status);
        QFETCH(bool, active);
        Job job;
        job.status = status;
        QCOMPARE(job.isActive(), active);
    }

    void hostAndGuest_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<qint64>("host"); // id, -1: none
        QTest::addColumn<qint64>("guest");
        // Ids are positions counted from 1, so the roles get ids 1, 2 and 3. Host 2 means that the
        // first of the two hosts wins, and the guest is 1.
        QTest::newRow("guest, host, host") << QStringList{"guest", "host", "host"} << qint64(2) << qint64(1);
        QTest::newRow("Host does not match") << QStringList{"Host", "guest"} << qint64(-1) << qint64(2);
        QTest::newRow("empty") << QStringList{} << qint64(-1) << qint64(-1);
        // "cohost" contains "host", so this row also shows that the whole role has to match.
        QTest::newRow("other roles") << QStringList{"cohost", "audience"} << qint64(-1) << qint64(-1);
        QTest::newRow("two guests") << QStringList{"guest", "guest"} << qint64(-1) << qint64(1);
    }
    void hostAndGuest()
    {
        QFETCH(QStringList, roles);
        QFETCH(qint64, host);
        QFETCH(qint64, guest);
        VideoCast cast;
        // Numbering from 1 keeps -1 free to mean that nobody was found.
        for (qsizetype i = 0; i < roles.size(); ++i)
            cast.people.append(person(i + 1, roles[i]));
        QCOMPARE(cast.host() ? cast.host()->id : -1, host);
        QCOMPARE(cast.guest() ? cast.guest()->id : -1, guest);
    }

    void personName()
    {
        QCOMPARE(person(1, "host").displayName(), QString("name not known"));
        QCOMPARE((CastPerson{1, "host", "Ana", 0}).displayName(), QString("Ana"));
    }
};

TAVO_TEST_GUILESS_MAIN(VideoRecordsTest)
#include "test_video_records.moc"
