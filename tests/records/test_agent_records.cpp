// Agent run, prompt, spend and quota records: the prompt's omitted members, required flags deep in a run,
// and spend purposes kept as the engine names them.
#include "../support/TestMain.h"
#include "Records/AgentRun.h"
#include "Records/Json.h"

#include <QTest>

using namespace tavo;
using json::decode;
using json::encode;

namespace {

// Kept compact, with no spaces between members, because the strictness rows cut `"free":false,`
// out of this text by exact match.
const QByteArray kStep =
    R"({"op":"recut","label":"Cut again","cost_usd":0.02,"free":false,"status":"waiting"})";

// `steps` is the whole JSON array, brackets included. `extra` is spliced in just before
// `created_at`, so it must be empty or end with a comma, as in `"error":null,`; otherwise the text
// is not valid JSON.
QByteArray run(const QByteArray &steps, const QByteArray &extra = "")
{
    return R"({"id":"r1","prompt":"Make it shorter","context":{"clip_ids":[]},"plan":{"summary":"Shorten",)"
           R"("steps":)" +
           steps + R"(},"status":"proposed","est_cost":0.02,"cost":0,"undoable":false,)" + extra +
           R"("created_at":"2024-05-01T10:00:00Z"})";
}

} // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row. The
// class is declared in a source file, so the `.moc` include at the end is needed for its
// meta-object.
class AgentRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void askWritesOnlyWhatItHolds_data()
    {
        QTest::addColumn<AgentAsk>("ask");
        QTest::addColumn<QByteArray>("json");
        // An empty workspace or video leaves its key out, but an empty clip list is still written
        // as `[]`.
        QTest::newRow("nothing open")
            << AgentAsk{"Hi", {}, {}, {}} << QByteArray(R"({"prompt":"Hi","clip_ids":[]})");
        QTest::newRow("everything open")
            << AgentAsk{"Hi", "w1", "v1", {"c1"}}
            << QByteArray(R"({"prompt":"Hi","workspace_id":"w1","video_id":"v1","clip_ids":["c1"]})");
        QTest::newRow("only a video")
            << AgentAsk{"Hi", {}, "v1", {}} << QByteArray(R"({"prompt":"Hi","video_id":"v1","clip_ids":[]})");
    }
    void askWritesOnlyWhatItHolds()
    {
        QFETCH(AgentAsk, ask);
        QFETCH(QByteArray, json);
        // The bytes are compared, not parsed JSON, so the order of the members and the lack of
        // spaces are checked too.
        QCOMPARE(encode(ask).json, json);
    }

    void strictness_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("question without steps") << run("[]") << "ok";
        QTest::newRow("one step") << run("[" + kStep + "]") << "ok";
        // `replace` edits in place, so it works on a copy of the constant. The first step stays
        // whole and the second lacks the flag, hence index 1 in the expected path.
        QTest::newRow("step without free")
            << run("[" + kStep + "," + QByteArray(kStep).replace(R"("free":false,)", "") + "]")
            << "plan.steps[1].free";
        QTest::newRow("context without clip ids")
            << run("[]").replace(R"("context":{"clip_ids":[]})", R"("context":{"video_id":"v"})")
            << "context.clip_ids";
        // The opening quote in the pattern keeps it from matching inside `"est_cost":0.02`.
        QTest::newRow("cost as text") << run("[]").replace(R"("cost":0)", R"("cost":"0")") << "cost";
        QTest::newRow("whole dollars in a cost") << run("[]").replace(R"("cost":0)", R"("cost":2)") << "ok";
        QTest::newRow("null optionals")
            << run("[]", R"("workspace_id":null,"error":null,"finished_at":null,)") << "ok";
        // The path stops at the member with the wrong type and does not go down to `error.code`.
        QTest::newRow("error as an object") << run("[]", R"("error":{"code":"x"},)") << "error";
    }
    void strictness()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decode<AgentRun>(json);
        // The error is read only when decoding failed. A row that expects a path also fails if its
        // JSON is accepted, since "ok" is compared instead.
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }

    void runRoundTrips()
    {
        // Every optional member passed here holds a value, and the context is swapped for one with
        // a video and two clips, so a member lost in writing shows up as an inequality below.
        const auto first = decode<AgentRun>(
            run("[" + kStep + "]", R"("workspace_id":"w","error":"e","finished_at":"f",)")
                .replace(R"({"clip_ids":[]})", R"({"video_id":"v","clip_ids":["c1","c2"]})"));
        QVERIFY2(first.ok(), qPrintable(first.error().description()));
        const QByteArray written = encode(first.value()).json;
        QVERIFY(written.contains(R"("est_cost":0.02)"));
        QVERIFY(written.contains(R"("cost_usd":0.02)"));
        const auto second = decode<AgentRun>(written);
        QVERIFY(second.ok());
        QCOMPARE(second.value(), first.value());
        // Equal runs must hash equally, or hashed containers could not find them.
        QCOMPARE(qHash(second.value()), qHash(first.value()));
    }

    void spendPurposesAreData()
    {
        // One purpose is in snake case and the other in camel case, so any conversion of key style
        // would change one of them.
        const auto spend = decode<Spend>(
            R"({"period":"2024-05","total_usd":1.5,"calls":3,"cached":1,"by_purpose":{"clip_finder":1,"titleWriter":0.5}})");
        QVERIFY2(spend.ok(), qPrintable(spend.error().description()));
        QCOMPARE(spend->byPurpose.value("clip_finder"), 1.0);
        QCOMPARE(spend->byPurpose.value("titleWriter"), 0.5);
        QVERIFY(encode(spend.value()).json.contains(R"("by_purpose":{"clip_finder":1,"titleWriter":0.5})"));

        const auto none =
            decode<Spend>(R"({"period":"p","total_usd":0,"calls":0,"cached":0,"by_purpose":{}})");
        QVERIFY(none.ok());
        QVERIFY(none->byPurpose.isEmpty());

        // The purpose itself becomes the last part of the path when its amount is text.
        const auto bad =
            decode<Spend>(R"({"period":"p","total_usd":0,"calls":0,"cached":0,"by_purpose":{"a":"1"}})");
        QVERIFY(!bad.ok());
        QCOMPARE(bad.error().path, "by_purpose.a");
    }

    void quotaPause_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("fractional seconds")
            << QByteArray(R"({"until":"2024-05-01T10:00:00.5Z","reason":"quota"})") << "ok";
        // `until` is accepted as "u", so decoding does not require it to be a date.
        QTest::newRow("with at") << QByteArray(R"({"until":"u","reason":"r","at":"a"})") << "ok";
        QTest::newRow("without reason") << QByteArray(R"({"until":"u"})") << "reason";
    }
    void quotaPause()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decode<QuotaPause>(json);
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }
};

TAVO_TEST_GUILESS_MAIN(AgentRecordsTest)
#include "test_agent_records.moc"
