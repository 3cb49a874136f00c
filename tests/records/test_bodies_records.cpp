// Request bodies: exact member order, optional members left out (never null),
// required ones written even when empty, and the patches carrying only what was
// set.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/RequestBodies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavo;
using json::encode;

namespace {

// Turns a failed encode into readable text instead of empty bytes, so the comparison that follows
// fails and prints the reason next to the expected JSON.
template <class T> QByteArray written(const T &body)
{
    const auto encoded = encode(body);
    return encoded ? encoded.json : "encoding failed: " + encoded.error->description().toUtf8();
}

// QJsonObject returns its keys sorted, so the result shows which members exist but not the order
// they were written in. Text that does not parse gives an empty list.
QStringList topLevelKeys(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().keys();
}

} // namespace

class BodiesRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each body is encoded while the table is built, and exactForm() just compares bytes.
    // Whitespace, member order and omitted members all count.
    void exactForm_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");

        // Members not named in the initialiser stay unset, and unset optionals are dropped from
        // the output, so a patch touches just what it names.
        QTest::newRow("review decision alone")
            << written(ClipPatch{.review = "approved"}) << QByteArray(R"({"review":"approved"})");
        // An empty string is a set value and is written. This is what lets a patch clear a
        // description, as opposed to leaving it alone.
        QTest::newRow("rename without hook") << written(ClipPatch{.title = "T", .description = ""})
                                             << QByteArray(R"({"title":"T","description":""})");
        // Values are given by position here, so the row depends on the declaration order of
        // ClipPatch as well as on the order of the written keys.
        QTest::newRow("clip patch, every member")
            << written(ClipPatch{"T", "D", "rejected", "H", "ch"})
            << QByteArray(
                   R"({"title":"T","description":"D","review":"rejected","hook":"H","channel_id":"ch"})");

        QTest::newRow("week without start") << written(WeekBody{}) << QByteArray("{}");
        QTest::newRow("week with start")
            << written(WeekBody{"2024-05-06"}) << QByteArray(R"({"week_start":"2024-05-06"})");

        QTest::newRow("answer with only a link")
            << written(RequestAnswerBody{.url = "web.example/x"}) << QByteArray(R"({"url":"web.example/x"})");
        QTest::newRow("answer with nothing") << written(RequestAnswerBody{}) << QByteArray("{}");
        QTest::newRow("answer with everything")
            << written(RequestAnswerBody{"/f.png", "web.example/x", "note"})
            << QByteArray(R"({"file":"/f.png","url":"web.example/x","prompt":"note"})");

        QTest::newRow("video by link alone")
            << written(AddVideoBody{.url = "web.example/v"}) << QByteArray(R"({"url":"web.example/v"})");
        QTest::newRow("video file for a client")
            << written(AddVideoBody{.path = "/v.mp4", .workspaceId = "w1"})
            << QByteArray(R"({"path":"/v.mp4","workspace_id":"w1"})");
        // A set but empty options patch is still written as {}, while the two rows above, where
        // options is unset, have no such key.
        QTest::newRow("video with empty options")
            << written(AddVideoBody{.url = "u", .options = JobOptionsPatch{}})
            << QByteArray(R"({"url":"u","options":{}})");
        // Here options is part of the body itself and is written even when nothing in it is set,
        // unlike the optional one of AddVideoBody.
        QTest::newRow("re-cut with an all-none patch")
            << written(RetryBody{}) << QByteArray(R"({"options":{}})");
        QTest::newRow("re-cut with a brief") << written(RetryBody{JobOptionsPatch{.brief = "Funny bits"}})
                                             << QByteArray(R"({"options":{"brief":"Funny bits"}})");

        // The prompt is a required member, so it goes out as "" and not as a missing key.
        // bodiesReadBack() shows the reading side failing without it.
        QTest::newRow("more clips, empty prompt")
            << written(MoreBody{3, ""}) << QByteArray(R"({"count":3,"prompt":""})");
        // The braces leave the workspace unset, so its key disappears. An empty string in that
        // place would be a set value.
        QTest::newRow("draft without client")
            << written(DraftBody{"p", {}}) << QByteArray(R"({"prompt":"p"})");
        QTest::newRow("draft for a client")
            << written(DraftBody{"p", "w"}) << QByteArray(R"({"prompt":"p","workspace_id":"w"})");
        // The note is required and stays in the body as "", next to a list that keeps its order.
        QTest::newRow("review link") << written(ReviewBody{"w", {"a", "b"}, "Week 1", ""})
                                     << QByteArray(
                                            R"({"workspace_id":"w","clip_ids":["a","b"],"title":"Week 1",)"
                                            R"("note":""})");
        QTest::newRow("reference") << written(ReferenceBody{"web.example/r", "hooks"})
                                   << QByteArray(R"({"source":"web.example/r","label":"hooks"})");
        // No schedule means no "schedule" key at all, which is what sets this body apart from the
        // scheduled one below.
        QTest::newRow("publish now") << written(PublishBody{"w", {"a"}, "unlisted", {}})
                                     << QByteArray(
                                            R"({"workspace_id":"w","clip_ids":["a"],"privacy":"unlisted"})");
        QTest::newRow("publish on a schedule")
            << written(PublishBody{
                   "w", {"a", "b"}, "public", PublishSchedule{"2024-05-06", "09:00", "Europe/Berlin", 2}})
            << QByteArray(
                   R"({"workspace_id":"w","clip_ids":["a","b"],"privacy":"public","schedule":)"
                   R"({"start_date":"2024-05-06","start_time":"09:00","timezone":"Europe/Berlin","per_day":2}})");
        // An empty list of clips is still written as [], because clip_ids is required. The body
        // does not refuse it.
        QTest::newRow("publish nothing")
            << written(PublishBody{"w", {}, "private", {}})
            << QByteArray(R"({"workspace_id":"w","clip_ids":[],"privacy":"private"})");

        QTest::newRow("no plan items") << written(PlanItemsBody{}) << QByteArray(R"({"items":[]})");
        // planItemsBody() copies clip, channel, time and reason and drops the publication: "pub1"
        // on the first item does not appear in the output. The empty reason of that item is kept
        // as "".
        QTest::newRow("plan items without their publications")
            << written(planItemsBody({PlanItem{"c1", "ch1", "2024-05-06T07:00:00Z", "", "pub1"},
                                      PlanItem{"c2", "ch1", "2024-05-07T07:00:00Z", "r", {}}}))
            << QByteArray(
                   R"({"items":[{"clip_id":"c1","channel_id":"ch1","at":"2024-05-06T07:00:00Z","reason":""},)"
                   R"({"clip_id":"c2","channel_id":"ch1","at":"2024-05-07T07:00:00Z","reason":"r"}]})");

        // False is a value here, not a default to be skipped, so the key is written.
        QTest::newRow("run without confirming")
            << written(ConfirmBody{false}) << QByteArray(R"({"confirm":false})");
        QTest::newRow("nothing sent") << written(NoBody{}) << QByteArray("{}");
        QTest::newRow("connect a platform")
            << written(PlatformBody{"instagram"}) << QByteArray(R"({"platform":"instagram"})");

        QTest::newRow("new client") << written(WorkspacePatch{.name = "Acme", .color = "#112233"})
                                    << QByteArray("{\"name\":\"Acme\",\"color\":\"#112233\"}");
        QTest::newRow("empty client patch") << written(WorkspacePatch{}) << QByteArray("{}");
        // The nested patch holds an empty description, which is set and so is written. It clears
        // the default text without sending any other workspace member.
        QTest::newRow("publishing defaults") << written(WorkspacePatch{.publishing = PublishingPatch{""}})
                                             << QByteArray(R"({"publishing":{"default_description":""}})");
        QTest::newRow("exploration alone")
            << written(WorkspacePatch{.explore = "off"}) << QByteArray(R"({"explore":"off"})");

        QTest::newRow("no cast changes") << written(CastBody{}) << QByteArray(R"({"people":[]})");
        // A change names a person by id and carries just the parts that differ, so a swap of roles
        // sends no names.
        QTest::newRow("host and guest swapped")
            << written(CastBody{{CastChange{1, "guest", {}}, CastChange{2, "host", {}}}})
            << QByteArray(R"({"people":[{"id":1,"role":"guest"},{"id":2,"role":"host"}]})");
        // Id 0 is an ordinary id and must be written. Treating zero as unset would lose track of
        // whom the new name belongs to.
        QTest::newRow("a name corrected") << written(CastBody{{CastChange{0, {}, "Ana"}}})
                                          << QByteArray(R"({"people":[{"id":0,"name":"Ana"}]})");

        // The same rule holds one level down: slots are set, so they are written, while the unset
        // time zone and daily count are left out of the nested object.
        QTest::newRow("posting times alone")
            << written(ChannelPatch{.schedule =
                                        ChannelPatch::Schedule{.slots = QList<QString>{"08:30", "18:00"}}})
            << QByteArray(R"({"schedule":{"slots":["08:30","18:00"]}})");
        QTest::newRow("empty channel patch") << written(ChannelPatch{}) << QByteArray("{}");
        // Setting the audience without languages gives an empty object, so the member's presence
        // and its content are decided separately.
        QTest::newRow("audience without languages")
            << written(ChannelPatch{.audience = ChannelPatch::Audience{}})
            << QByteArray(R"({"audience":{}})");
        // The empty slots list is set and comes out as [], in contrast to the row above with no
        // slots at all. The positional values follow the declaration order of ChannelPatch and its
        // nested types.
        QTest::newRow("channel patch, every member")
            << written(ChannelPatch{"@h", "tech", "DE", "clips",
                                    ChannelPatch::Schedule{QList<QString>{}, "Europe/Berlin", 3},
                                    ChannelPatch::Audience{QList<QString>{"English"}}})
            << QByteArray(R"({"handle":"@h","niche":"tech","geo":"DE","role":"clips","schedule":{"slots":[],)"
                          R"("timezone":"Europe/Berlin","per_day":3},"audience":{"languages":["English"]}})");
    }
    void exactForm()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual, expected);
    }

    // A whole brand kit or strategy goes out as one member, written by its own
    // record.
    void wholeRecordsTravelAsOneMember()
    {
        const QByteArray brandOnly = written(WorkspacePatch{.brand = BrandKit{}});
        QCOMPARE(topLevelKeys(brandOnly), QStringList{"brand"});
        // Builds the expected text from the brand kit's own encoding, so the test holds when
        // BrandKit gains members and still proves that the patch adds nothing to it.
        QCOMPARE(brandOnly, "{\"brand\":" + written(BrandKit{}) + "}");

        const QByteArray saved = written(WorkspacePatch{.name = "n",
                                                        .color = "#000000",
                                                        .brand = BrandKit{},
                                                        .strategy = Strategy{},
                                                        .plan = BillingPlan{}});
        // The names are in alphabetical order because topLevelKeys() sorts them. They say nothing
        // of the order in which the patch writes its members.
        QCOMPARE(topLevelKeys(saved), (QStringList{"brand", "color", "name", "plan", "strategy"}));
        // Covers nested records as well: an unset optional anywhere inside the brand, strategy or
        // plan must be left out, not written as null.
        QVERIFY(!saved.contains("null"));
    }

    // The stand-in engine reads the bodies back with the same rules.
    void bodiesReadBack()
    {
        // The schedule is set so that the nested record and the list take part in the round trip
        // too.
        const PublishBody body{"w", {"a"}, "public", PublishSchedule{"2024-05-06", "09:00", "UTC", 1}};
        const auto again = json::decode<PublishBody>(written(body));
        QVERIFY(again.ok());
        QCOMPARE(again.value(), body);

        // The count is valid and the prompt is missing. Reading does not fall back to an empty
        // prompt, so a sender that leaves it out is told which member is absent.
        const auto missing = json::decode<MoreBody>(R"({"count":2})");
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().path, "prompt");
    }
};

TAVO_TEST_GUILESS_MAIN(BodiesRecordsTest)
#include "test_bodies_records.moc"
