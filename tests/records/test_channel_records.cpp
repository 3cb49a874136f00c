// Channel and connection records: strict decoding, what is left out when written, and the derived readings
// (main channel, reconnect, analytics permission, known history total, schedule zone, sign-in address).
#include "../support/TestMain.h"
#include "Records/Channel.h"
#include "Records/Json.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

// A channel with the required members and without the optional handle, external id, niche, geo and
// connection time. Tests edit it as text, so spacing and member order here must stay in step with
// the patterns they search for.
const QByteArray kChannel =
    R"({"id":"c1","workspace_id":"w1","platform":"youtube","title":"Main","role":"main",)"
    R"("audience":{"countries":[{"country":"DE","share":0.25}],"age_gender":[{"age_group":"18-24","gender":"f",)"
    R"("share":0.5}],"languages":["English"],"refreshed_at":"2025-01-01T00:00:00.5Z"},)"
    R"("schedule":{"slots":["9:00","18:30"],"timezone":"Europe/Berlin","per_day":2},"analytics":true,)"
    R"("status":"ok","published":4,"created_at":"2025-01-01T00:00:00Z"})";

// Cuts a piece out of a copy of the fixture. The piece has to include one of its commas to leave
// valid JSON. If it matches nothing, the channel decodes in full and a row that expects a failure
// path fails.
QByteArray without(const char *part)
{
    return QByteArray(kChannel).replace(part, "");
}

// Sets the three members that the rows of mainChannelOfAClient() vary and leaves the others at
// their defaults.
Channel channel(const QString &id, const QString &workspace, const QString &role)
{
    Channel c;
    c.id = id;
    c.workspaceId = workspace;
    c.role = role;
    return c;
}

} // namespace

class ChannelRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void channelDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");
        // Takes the slice from the "audience" key up to just before "schedule", so the trailing
        // comma is part of it and removing the slice leaves valid JSON. This relies on the two
        // members being neighbours in the fixture.
        const QByteArray audience =
            QByteArray(kChannel).mid(kChannel.indexOf(R"("audience")"),
                                     kChannel.indexOf(R"("schedule")") - kChannel.indexOf(R"("audience")"));

        QTest::newRow("whole") << kChannel << "";
        QTest::newRow("no audience") << without(audience) << "audience";
        QTest::newRow("no schedule") << without(R"("schedule":{"slots":["9:00","18:30"],)"
                                                R"("timezone":"Europe/Berlin","per_day":2},)")
                                     << "schedule";
        QTest::newRow("no analytics") << without(R"("analytics":true,)") << "analytics";
        // Null does not stand for false. Analytics is required, so null fails the same way as a
        // missing key.
        QTest::newRow("null analytics")
            << QByteArray(kChannel).replace(R"("analytics":true)", R"("analytics":null)") << "analytics";
        QTest::newRow("fractional published")
            << QByteArray(kChannel).replace(R"("published":4)", R"("published":4.5)") << "published";
        // A share entry may lack its country but not its share. The path leads through the nested
        // record and the list index to the missing member.
        QTest::newRow("share without share")
            << QByteArray(kChannel).replace(R"("country":"DE","share":0.25)", R"("country":"DE")")
            << "audience.countries[0].share";
        // The quoted slot becomes the number 900. One slot that is not text fails the whole
        // channel, with no skipping of bad entries.
        QTest::newRow("schedule slot not text")
            << QByteArray(kChannel).replace(R"("9:00")", "900") << "schedule.slots[0]";
        // The handle may be absent, but if present it must be text. An optional member of the
        // wrong type is an error and not treated as unset.
        QTest::newRow("handle of wrong type")
            << QByteArray(kChannel).replace(R"("title")", R"("handle":1,"title")") << "handle";
    }
    void channelDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Channel>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void channelRoundTrip()
    {
        const Channel c = decode<Channel>(kChannel).value();
        // Countries and age groups use the same Share type, so an age entry has its age group set
        // and its country empty.
        QCOMPARE(c.audience.ageGender.at(0).ageGroup, std::optional<QString>("18-24"));
        QCOMPARE(c.audience.ageGender.at(0).country, std::nullopt);
        QCOMPARE(c.schedule.perDay, 2);
        const QByteArray written = encode(c).json;
        // Searches for plain text, so these words must not turn up elsewhere in the fixture, for
        // instance in the title. The last entry checks that unset members are dropped and not
        // written as null.
        for (const char *absent : {"handle", "external_id", "niche", "geo", "connected_at", "null"})
            QVERIFY2(!written.contains(absent), absent);
        // The record's names are in camel case, and these keys must be written with underscores or
        // the strict decoder would not find them again.
        for (const char *key : {"\"age_gender\"", "\"age_group\"", "\"refreshed_at\"", "\"created_at\"",
                                "\"workspace_id\"", "\"per_day\""})
            QVERIFY2(written.contains(key), key);
        QCOMPARE(decode<Channel>(written).value(), c);

        // Sets optional members that the fixture lacks, to show that they are written under their
        // own keys and read back, while the first half covers them being left out.
        Channel full = c;
        full.handle = "@main";
        full.externalId = "UC1";
        full.connectedAt = "2025-02-01T00:00:00Z";
        const QByteArray fullWritten = encode(full).json;
        QVERIFY(fullWritten.contains(R"("external_id":"UC1")"));
        QVERIFY(fullWritten.contains(R"("connected_at":"2025-02-01T00:00:00Z")"));
        QCOMPARE(decode<Channel>(fullWritten).value(), full);
    }

    // The share is the one required member. A country without a number says nothing and is
    // refused.
    void shareWithOnlyShare()
    {
        const auto share = decode<Channel::Share>(R"({"share":0.1})");
        QVERIFY(share.ok());
        QCOMPARE(share->share, 0.1);
        QVERIFY(!decode<Channel::Share>(R"({"country":"FR"})").ok());
    }

    // The default description must be present, though it may be empty. Channel, connect and
    // history may each be missing, but once present they are checked strictly, with the failure
    // path starting at their key.
    void publishing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");
        QTest::newRow("only description") << QByteArray(R"({"default_description":""})") << "";
        QTest::newRow("no description")
            << QByteArray(R"({"channel":{"id":"UC","name":"n"}})") << "default_description";
        QTest::newRow("channel without name")
            << QByteArray(R"({"default_description":"","channel":{"id":"UC"}})") << "channel.name";
        // A total of 0 is valid input here. That it stands for an unknown total is decided later
        // by totalKnown().
        QTest::newRow("history running, total unknown")
            << QByteArray(
                   R"({"default_description":"","history":{"status":"running","imported":0,"total":0}})")
            << "";
        QTest::newRow("history without imported")
            << QByteArray(R"({"default_description":"","history":{"status":"done","total":3}})")
            << "history.imported";
        QTest::newRow("connect without status")
            << QByteArray(R"({"default_description":"","connect":{"message":"m"}})") << "connect.status";
    }
    void publishing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Publishing>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void publishingDefaultsAndReadings()
    {
        const Publishing bare = decode<Publishing>(R"({"default_description":"Links below"})").value();
        // Absent sections stay empty optionals and are not filled with default records, so the
        // encoding below gives back the same single member.
        QCOMPARE(bare.channel, std::nullopt);
        QCOMPARE(bare.connect, std::nullopt);
        QCOMPARE(bare.history, std::nullopt);
        QCOMPARE(encode(bare).json, QByteArray(R"({"default_description":"Links below"})"));

        const auto youtube = decode<YouTubeChannel>(R"({"id":"UC","name":"n"})");
        QCOMPARE(youtube->analytics, std::nullopt);
        // Permission is assumed unless it is explicitly denied: an absent analytics flag reads as
        // allowed, and false is what turns it off. Reading the flag as a plain bool would lock out
        // channels that do not carry it.
        QVERIFY(youtube->canReadAnalytics());
        YouTubeChannel denied = youtube.value();
        denied.analytics = false;
        QVERIFY(!denied.canReadAnalytics());

        ChannelHistory history;
        // A fresh history has total 0, which counts as unknown. With 12 the total is known.
        QVERIFY(!history.totalKnown());
        history.total = 12;
        QVERIFY(history.totalKnown());
    }

    void performanceAndAudience()
    {
        const QByteArray performance =
            R"({"period":"2025-03","published":2,"views":10,"likes":1,"comments":0,"total_views":99})";
        QCOMPARE(decode<Performance>(performance)->totalViews, 99);
        // Works as a byte comparison because the sample lists its members in the order the record
        // writes them.
        QCOMPARE(encode(decode<Performance>(performance).value()).json, performance);
        // All-time views are required like the monthly figures. The pattern starts with the comma
        // because this is the last member.
        QVERIFY(!decode<Performance>(QByteArray(performance).replace(R"(,"total_views":99)", "")).ok());

        // The audience the user edits always writes all four keys, empty ones included.
        QCOMPARE(encode(WorkspaceAudience{}).json,
                 QByteArray(R"({"niche":"","geos":[],"demo":"","languages":[]})"));
        // Since writing includes all four keys, reading demands them too: a missing "languages"
        // fails and is not taken as an empty list.
        QVERIFY(!decode<WorkspaceAudience>(R"({"niche":"","geos":[],"demo":""})").ok());
    }

    // Within the given workspace the first channel with the role "main" wins, and without one the
    // first channel of that workspace is used. For "w1" this skips "a", a clips channel, and picks
    // "c" ahead of "d", which is also main but comes later.
    void mainChannelOfAClient()
    {
        const QList<Channel> all = {channel("a", "w1", "clips"), channel("b", "w2", "main"),
                                    channel("c", "w1", "main"),  channel("d", "w1", "main"),
                                    channel("e", "w3", "test"),  channel("f", "w3", "clips")};
        QCOMPARE(mainChannel(all, "w1")->id, QString("c"));
        QCOMPARE(mainChannel(all, "w2")->id, QString("b"));
        QCOMPARE(mainChannel(all, "w3")->id, QString("e")); // no main: the first one
        // Workspace "w4" has no channels, so the result is empty. The fallback does not reach over
        // to another client's channel.
        QCOMPARE(mainChannel(all, "w4"), std::nullopt);
        QCOMPARE(mainChannel(QList<Channel>{}), std::nullopt);
        // Called without a workspace, it still finds the main channel. Here "Main" does not match,
        // so "x" is passed over although it comes first and "y" is chosen.
        QCOMPARE(mainChannel(QList<Channel>{channel("x", "w", "Main"), channel("y", "w", "main")})->id,
                 QString("y")); // roles compare literally
    }

    // Just the exact word "reconnect" asks for a new sign-in. Unknown or empty statuses do not, so
    // a new status word raises no false alarm.
    void reconnect_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect") << "reconnect" << true;
        QTest::newRow("connected") << "connected" << false;
        QTest::newRow("any other word") << "ok" << false;
        QTest::newRow("empty") << "" << false;
    }
    void reconnect()
    {
        QFETCH(QString, status);
        QFETCH(bool, reconnect);
        Channel c;
        c.status = status;
        QCOMPARE(c.needsReconnect(), reconnect);
    }

    // A zone id that is unknown or empty falls back to the system's zone, so callers get a usable
    // zone and need not check for an invalid one.
    void scheduleZone()
    {
        Channel::Schedule schedule;
        schedule.timezone = "Asia/Tokyo";
        QCOMPARE(schedule.zone().id(), QByteArray("Asia/Tokyo"));
        schedule.timezone = "Mars/Olympus";
        QCOMPARE(schedule.zone(), QTimeZone::systemTimeZone());
        schedule.timezone = "";
        QCOMPARE(schedule.zone(), QTimeZone::systemTimeZone());
    }

    // Decoding accepts any text as the address, and whether it can be opened is a separate
    // question for authAddress(). The relative path is refused because it has no scheme or host to
    // open.
    void connectStart_data()
    {
        QTest::addColumn<QString>("authUrl");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://accounts.example.com/o/oauth2/auth?client_id=1&state=x" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("words") << "not an address" << false;
        QTest::newRow("relative") << "/oauth" << false;
    }
    void connectStart()
    {
        QFETCH(QString, authUrl);
        QFETCH(bool, opens);
        // The address is pasted into the JSON without escaping, so a new row must not contain
        // quotes or backslashes.
        const auto start = decode<ConnectStart>(QByteArray(R"({"auth_url":")") + authUrl.toUtf8() + "\"}");
        QVERIFY(start.ok());
        QCOMPARE(start->authUrl, authUrl);
        QCOMPARE(start->authAddress().has_value(), opens);
        // The address must come back unchanged, query included, because the sign-in depends on
        // parameters such as state arriving as they were sent.
        if (opens)
            QCOMPARE(start->authAddress()->toString(), authUrl);
        QVERIFY(encode(start.value()).json.startsWith(R"({"auth_url":)"));
    }
};

TAVO_TEST_GUILESS_MAIN(ChannelRecordsTest)
#include "test_channel_records.moc"
