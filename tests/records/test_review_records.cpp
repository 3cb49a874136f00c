// Review links and picture requests: which keys may be missing, which fail the answer, and how a link and a
// request read.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Review.h"

#include "QuotedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

using recordtest::j;

// A review that decodes as it stands, written with single quotes that j turns into JSON. Tests
// below depend on its three clip ids and on url and viewed_at being absent, so adding or removing
// any of these changes what they prove.
const char *kReview =
    "{'id':'r1','workspace_id':'w1','title':'May clips','note':'Have a look.','status':'uploading',"
    "'progress':40,'clip_ids':['c1','c2','c3'],'answered':0,'created_at':'2024-05-02T10:00:00Z'}";
// A request that decodes without workspace_id. Its id, q1, is checked again after being wrapped in
// a RequestResult.
const char *kRequest =
    "{'id':'q1','video_id':'v1','clip_id':'c1','clip_title':'Why solar wins','kind':'logo',"
    "'what':'The company logo','why':'it is named on screen','at_s':12.5,'status':'open',"
    "'created_at':'2024-05-02T10:00:00.123Z'}";

// `base` with `extra` merged over it (a null value removes the key).
QByteArray with(const char *base, const QByteArray &extra)
{
    // Passing "{}" leaves the base unchanged. Since null deletes a key, this helper can't produce
    // an explicit null in the result; a test that needs one has to build the text itself.
    return recordtest::merged(j(base), j(extra.constData()));
}

} // namespace

// Checks decoding of Review, ResourceRequest and RequestResult, and the answers their helper
// methods give. Most tests start from one of the two valid fixtures and change a key or two, so a
// failure points at that change. Error rows name the path of the bad value; the tests of helper
// methods set fields directly on a decoded record.
class ReviewRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void review_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("error"); // the path of the bad value; empty: decodes
        QTest::newRow("uploading without url") << QByteArray("{}") << "";
        QTest::newRow("without progress") << QByteArray("{'progress':null}") << "progress";
        // Progress is a whole number, so 40.5 is refused instead of being cut to 40.
        QTest::newRow("progress with a fraction") << QByteArray("{'progress':40.5}") << "progress";
        // An optional key may be missing, but once present its type is still checked.
        QTest::newRow("url of another type") << QByteArray("{'url':1}") << "url";
        // One bad item fails the whole answer, and the path names its zero-based place in the
        // list.
        QTest::newRow("a clip id that is not text") << QByteArray("{'clip_ids':['c1',2]}") << "clip_ids[1]";
        QTest::newRow("without clip ids") << QByteArray("{'clip_ids':null}") << "clip_ids";
        QTest::newRow("without answered") << QByteArray("{'answered':null}") << "answered";
    }
    void review()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, error);
        const auto decoded = decode<Review>(with(kReview, extra));
        QCOMPARE(decoded.ok(), error.isEmpty());
        // The else branch can expect no url because the one row that decodes is the unchanged
        // fixture, which has none.
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, error);
        else
            QCOMPARE(decoded->url, std::nullopt);
    }

    // The explicit null is spliced in as text, since merging would drop the key. mid(1) removes
    // the fixture's opening brace, so the result starts {"viewed_at":null,"id":"r1" and stays one
    // object.
    void notViewedYet()
    {
        // A null and a missing "viewed_at" both mean the client has not opened the page.
        const QByteArray withNull = j("{'viewed_at':null,") + j(kReview).mid(1);
        QCOMPARE(decode<Review>(withNull)->viewedAt, std::nullopt);
        QCOMPARE(decode<Review>(j(kReview))->viewedAt, std::nullopt);
        // The time is compared as the text that was sent, down to the trailing Z.
        QCOMPARE(decode<Review>(with(kReview, "{'viewed_at':'2024-05-03T08:00:00Z'}"))->viewedAt,
                 "2024-05-03T08:00:00Z");
    }

    // Fills the optional url, error and viewed_at as well, so that losing one of them in encoding
    // would make the two records differ.
    void reviewRoundTrips()
    {
        const QByteArray full =
            with(kReview, "{'url':'https://r.example/x','status':'failed','error':'No network.',"
                          "'answered':3,'viewed_at':'2024-05-03T08:00:00Z'}");
        const auto first = decode<Review>(full);
        QVERIFY(first.ok());
        const auto encoded = encode(first.value());
        // Looks for the list in the encoded text itself, which pins the key name and the order of
        // the clips apart from the decoder.
        QVERIFY(encoded.json.contains(j("'clip_ids':['c1','c2','c3']")));
        QCOMPARE(decode<Review>(encoded.json).value(), first.value());
    }

    // The counts are measured against the fixture's three clip ids.
    void answeredLink_data()
    {
        QTest::addColumn<int>("answered");
        QTest::addColumn<bool>("complete");
        QTest::newRow("none answered") << 0 << false;
        QTest::newRow("two of three") << 2 << false;
        QTest::newRow("all three") << 3 << true;
        // Four answers to three clips still count as complete, so the test is for at least as many
        // answers as clips, not for an equal number.
        QTest::newRow("more than asked") << 4 << true;
    }
    void answeredLink()
    {
        QFETCH(int, answered);
        QFETCH(bool, complete);
        Review review = decode<Review>(with(kReview, "{'status':'live','progress':100}")).value();
        // Set on the record after decoding, so the row exercises allAnswered() alone; the
        // fixture's own count is 0.
        review.answered = answered;
        QCOMPARE(review.allAnswered(), complete);
    }

    void request_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("error");
        QTest::newRow("without workspace") << QByteArray("{}") << "";
        QTest::newRow("with workspace") << QByteArray("{'workspace_id':'w1'}") << "";
        QTest::newRow("without video") << QByteArray("{'video_id':null}") << "video_id";
        // Text that looks like a number is not converted: '12' fails where 12.5 in the fixture
        // decodes.
        QTest::newRow("time as text") << QByteArray("{'at_s':'12'}") << "at_s";
        QTest::newRow("without status") << QByteArray("{'status':null}") << "status";
    }
    void request()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, error);
        const auto decoded = decode<ResourceRequest>(with(kRequest, extra));
        QCOMPARE(decoded.ok(), error.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, error);
    }

    // Pairs a kind and status with the picture to ask for and whether the request is still open.
    void requestReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("open");
        QTest::newRow("photo") << "photo"
                               << "open"
                               << "photo" << true;
        QTest::newRow("logo") << "logo"
                              << "open"
                              << "logo" << true;
        // A kind that is neither photo nor logo is not an error; "chart" reads as a screenshot.
        QTest::newRow("other kind is a screenshot") << "chart"
                                                    << "open"
                                                    << "screenshot" << true;
        // The status closes the request but leaves the picture kind alone: an answered photo
        // request still reads as photo.
        QTest::newRow("answered") << "photo"
                                  << "answered"
                                  << "photo" << false;
        QTest::newRow("skipped") << "photo"
                                 << "skipped"
                                 << "photo" << false;
    }
    void requestReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, picture);
        QFETCH(bool, open);
        ResourceRequest request = decode<ResourceRequest>(j(kRequest)).value();
        // Both fields replace the fixture's values, so its logo and open never reach the checks by
        // accident.
        request.kind = kind;
        request.status = status;
        QCOMPARE(request.pictureKind(), picture);
        QCOMPARE(request.isOpen(), open);
    }

    // The rows wrap finished JSON in an outer object by joining text, which is why the wrappers
    // use escaped double quotes and not j.
    void requestResult_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: decodes
        QTest::addColumn<bool>("job");
        const QByteArray request = j(kRequest);
        const QByteArray job = j("{'id':'j2','video_id':'v1','status':'queued','stage':'render','progress':0,"
                                 "'clips_ready':0,'created_at':'2024-05-02T10:05:00Z'}");
        QTest::newRow("skip answer without job") << "{\"request\":" + request + "}"
                                                 << "" << false;
        QTest::newRow("answer with job") << "{\"request\":" + request + ",\"job\":" + job + "}"
                                         << "" << true;
        // A null job reads like a missing one: the answer decodes and holds no job.
        QTest::newRow("null job") << "{\"request\":" + request + ",\"job\":null}"
                                  << "" << false;
        // The job column is false here although the JSON has a job; for rows that fail, the test
        // returns before looking at it.
        QTest::newRow("without request") << "{\"job\":" + job + "}"
                                         << "request" << false;
        // An error inside the nested request carries the outer key too, giving request.clip_id and
        // not just clip_id.
        QTest::newRow("request without clip") << "{\"request\":" + with(kRequest, "{'clip_id':null}") + "}"
                                              << "request.clip_id" << false;
    }
    void requestResult()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QFETCH(bool, job);
        const auto decoded = decode<RequestResult>(json);
        QCOMPARE(decoded.ok(), error.isEmpty());
        if (!decoded.ok()) {
            QCOMPARE(decoded.error().path, error);
            // After a failed decode there is no record to read, so the checks on request and job
            // must not run.
            return;
        }
        QCOMPARE(decoded->request.id, "q1");
        QCOMPARE(decoded->job.has_value(), job);
    }
};

TAVO_TEST_GUILESS_MAIN(ReviewRecordsTest)
#include "test_review_records.moc"
