// Publication and analytics records: which keys are required, number kinds, and the keys with digits and
// long names surviving a round trip.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Publication.h"

#include <QTest>

using namespace tavo;
using json::decode;
using json::encode;

namespace {

// Leaves out optional parts such as views, channel_id, analytics and outcomes. It is flat and no
// value contains a comma, which withoutKey() needs to find where a value ends.
const QByteArray kPublication =
    R"({"id":"p1","workspace_id":"w1","clip_id":"c1","title":"T","description":"D","privacy":"public",)"
    R"("status":"published","progress":100,"scheduled_at":"2024-05-01T10:00:00Z","created_at":"2024-04-30T09:00:00Z"})";

const QByteArray kAnalytics = R"({"at":"2024-05-02T00:00:00Z","retention":[],"countries":[],"audience":[]})";

// Drops the closing brace, adds a comma and `extra`, and closes the object again. `extra` must be
// one or more complete pairs without a comma at either end.
QByteArray with(const QByteArray &extra)
{
    QByteArray text = kPublication;
    text.chop(1);
    return text + "," + extra + "}";
}

// Cuts from the key's opening quote through the comma after its value: for progress that is
// "progress":100 and its comma. The last key has no comma after it and is handled by the two
// checks further down.
QByteArray withoutKey(const char *key)
{
    QByteArray text = kPublication;
    // The opening quote and the colon make the match exact, so a search for "id": does not match
    // inside "workspace_id":.
    const QByteArray needle = QByteArray("\"") + key + "\":";
    const qsizetype start = text.indexOf(needle);
    Q_ASSERT(start > 0);
    // No later comma means the last key. For created_at the cut stops before the closing brace and
    // leaves a comma in front of it.
    qsizetype end = text.indexOf(',', start);
    if (end < 0)
        end = text.size() - 1;
    else
        ++end;
    text.remove(start, end - start);
    // Takes out that stranded comma, which sits one place before the final brace, so the text is
    // valid JSON again.
    if (text.endsWith(",}"))
        text.remove(text.size() - 2, 1);
    return text;
}

} // namespace

class PublicationRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictness_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("minimal") << kPublication << "ok";
        QTest::newRow("no progress") << withoutKey("progress") << "progress";
        QTest::newRow("no scheduled_at") << withoutKey("scheduled_at") << "scheduled_at";
        QTest::newRow("no created_at") << withoutKey("created_at") << "created_at";
        // replace() changes every match, and 100 occurs once in the text: the times hold 10:00,
        // not 100.
        QTest::newRow("fractional progress") << QByteArray(kPublication).replace("100", "42.5") << "progress";
        QTest::newRow("views null") << with(R"("views":null)") << "ok";
        QTest::newRow("views as text") << with(R"("views":"12")") << "views";
        // An empty object is present, unlike null, so its own required keys are asked for and at
        // is reported.
        QTest::newRow("empty analytics") << with(R"("analytics":{})") << "analytics.at";
        QTest::newRow("analytics with its four required keys")
            << with(R"("analytics":)" + kAnalytics) << "ok";
        QTest::newRow("analytics country without views")
            << with(R"("analytics":)" +
                    QByteArray(kAnalytics).replace(R"("countries":[])", R"("countries":[{"country":"DE"}])"))
            << "analytics.countries[0].views";
        QTest::newRow("retention point as text")
            << with(R"("analytics":)" +
                    QByteArray(kAnalytics).replace(R"("retention":[])", R"("retention":[1,"x"])"))
            << "analytics.retention[1]";
        // The first outcome has just age_bucket and at and is not the one reported, so the
        // measures may be left out.
        QTest::newRow("outcome without its time")
            << with(R"("outcomes":[{"age_bucket":"d1","at":"t"},{"age_bucket":"d7","views":3}])")
            << "outcomes[1].at";
        QTest::newRow("outcomes null") << with(R"("outcomes":null)") << "ok";
    }
    void strictness()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decode<Publication>(json);
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }

    void absentAndNullAreTheSame()
    {
        const auto plain = decode<Publication>(kPublication);
        // Absent and null both decode to no value, so which of the two was read cannot be told
        // from the record or from what it writes.
        const auto nulls = decode<Publication>(with(R"("views":null,"channel_id":null,"analytics":null)"));
        QVERIFY(plain.ok() && nulls.ok());
        QCOMPARE(plain->views, std::nullopt);
        QCOMPARE(plain->channelId, std::nullopt);
        QCOMPARE(nulls.value(), plain.value());
        QVERIFY(!encode(nulls.value()).json.contains("null"));
    }

    // A full publication keeps every value through writing and reading again, under the same keys.
    void roundTrip()
    {
        // Fields with like names carry different numbers, so a mix-up shows: engaged_views is 8 in
        // analytics, 4 for the country and 7 in the outcome.
        const QByteArray full = with(
            R"("platform":"youtube","published_at":"2024-05-01T10:00:05.120Z","youtube_id":"yt","url":"web.example/x",)"
            R"("error":"e","views":10,"likes":2,"comments":1,"stats_at":"s","analytics":{"at":"a","through":"2024-05-01",)"
            R"("views":9,"engaged_views":8,"average_view_duration_s":12.5,"average_view_percentage":61,"likes":1,)"
            R"("shares":0,"comments":3,"subscribers_gained":4,"retention":[1.02],"countries":[{"country":"DE",)"
            R"("views":5,"engaged_views":4,"average_view_percentage":50.5}],"audience":[{"age_group":"age18-24",)"
            R"("gender":"female","percent":40}]},"channel_id":"ch","outcomes":[{"age_bucket":"d7","engaged_views":7,)"
            R"("views":9,"avg_pct":55.5,"early_hold":0.8,"shorts_share":0.5,"baseline":100,"log_rel":-0.25,)"
            R"("hold":0.4,"at":"t"}])");
        const auto first = decode<Publication>(full);
        QVERIFY2(first.ok(), qPrintable(first.error().description()));
        // A capital at the end of a member name becomes its own part of the key:
        // averageViewDurationS is average_view_duration_s.
        QCOMPARE(first->analytics->averageViewDurationS, 12.5);
        QCOMPARE(first->analytics->subscribersGained, 4);
        QCOMPARE(first->analytics->retention,
                 QList<double>{1.02}); // one point: kept, though too short to draw
        QCOMPARE(first->outcomes->first().logRel, -0.25);

        const QByteArray written = encode(first.value()).json;
        // 12.5 and -0.25 have exact binary forms, so their decimal text can be matched without
        // rounding trouble.
        for (const char *key :
             {"\"average_view_duration_s\":12.5", "\"subscribers_gained\":4",
              "\"age_group\":", "\"engaged_views\":7", "\"log_rel\":-0.25", "\"stats_at\":"})
            QVERIFY2(written.contains(key), key);
        const auto second = decode<Publication>(written);
        QVERIFY(second.ok());
        QCOMPARE(second.value(), first.value());
        QCOMPARE(qHash(second.value()), qHash(first.value()));
    }

    void curvePoints_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // A whole number is accepted for age_h and read as 3.0. views is a count, and 3.5 is
        // refused rather than rounded.
        QTest::newRow("whole hours") << QByteArray(R"({"age_h":3,"views":10})") << true;
        QTest::newRow("fractional views") << QByteArray(R"({"age_h":3,"views":3.5})") << false;
        QTest::newRow("no views") << QByteArray(R"({"age_h":3})") << false;
    }
    void curvePoints()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto point = decode<CurvePoint>(json);
        QCOMPARE(point.ok(), ok);
        if (ok)
            QCOMPARE(point->ageH, 3.0);
    }

    void publicationListNeedsItsList()
    {
        QVERIFY(decode<PublicationList>(R"({"publications":[]})").ok());
        // The good publication comes first, so the failure must be placed at index 1, and the path
        // goes on to the key inside that entry.
        const auto bad =
            decode<PublicationList>("{\"publications\":[" + kPublication + "," + withoutKey("title") + "]}");
        QVERIFY(!bad.ok());
        QCOMPARE(bad.error().path, "publications[1].title");
    }
};

TAVO_TEST_GUILESS_MAIN(PublicationRecordsTest)
#include "test_publication_records.moc"
