// Posting plan records: required lists and texts that may be empty, the optional decision time, and keys
// with underscores in both directions.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/PostingPlan.h"

#include <QTest>

using namespace tavo;
using json::decode;
using json::encode;

namespace {

const QByteArray kItem =
    R"({"clip_id":"c1","channel_id":"ch1","at":"2024-05-06T08:30:00Z","reason":"Morning slot"})";

// Puts `items` and `rest` in as raw JSON and adds the comma between them, so `rest` must hold at
// least one pair. By default the note is empty and decided_at is absent, which is a plan not yet
// decided.
QByteArray plan(const QByteArray &items,
                const QByteArray &rest = R"("note":"","created_at":"2024-05-01T10:00:00Z")")
{
    return R"({"id":"p1","workspace_id":"w1","week_start":"2024-05-06","status":"proposed","items":)" +
           items + "," + rest + "}";
}

} // namespace

class PlanRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictness_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("no posts") << plan("[]") << "ok";
        QTest::newRow("one post") << plan("[" + kItem + "]") << "ok";
        // Written out in full because plan() puts an items key in its text.
        QTest::newRow("without items")
            << QByteArray(R"({"id":"p1","workspace_id":"w1","week_start":"2024-05-06","status":"proposed",)"
                          R"("note":"","created_at":"c"})")
            << "items";
        QTest::newRow("without note") << plan("[]", R"("created_at":"c")") << "note";
        // Null counts as absent. The row also decodes a created_at of "c", so times are taken as
        // text and not checked as dates.
        QTest::newRow("decided_at null")
            << plan("[]", R"("note":"n","created_at":"c","decided_at":null)") << "ok";
        QTest::newRow("decided_at a number")
            << plan("[]", R"("note":"n","created_at":"c","decided_at":5)") << "decided_at";
        // The reason key goes together with its leading comma to keep the JSON valid.
        // QByteArray(kItem) makes a copy, since replace() edits in place.
        QTest::newRow("second item without reason")
            << plan("[" + kItem + "," + QByteArray(kItem).replace(R"(,"reason":"Morning slot")", "") + "]")
            << "items[1].reason";
        // A required text may be empty: the key stays as "reason":"" and decodes.
        QTest::newRow("item with empty reason")
            << plan("[" + QByteArray(kItem).replace("Morning slot", "") + "]") << "ok";
    }
    void strictness()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        const auto decoded = decode<PostingPlan>(json);
        QCOMPARE(decoded.ok() ? QStringLiteral("ok") : decoded.error().path, outcome);
    }

    void roundTripKeepsUnderscoredKeys()
    {
        const QByteArray item =
            QByteArray(kItem).replace(R"("reason")", R"("publication_id":"pub1","reason")");
        const auto first =
            decode<PostingPlan>(plan("[" + item + "]", R"("note":"n","created_at":"c","decided_at":"d")"));
        QVERIFY2(first.ok(), qPrintable(first.error().description()));
        QCOMPARE(first->items.first().publicationId, QStringLiteral("pub1"));
        QCOMPARE(first->decidedAt, QStringLiteral("d"));

        const QByteArray written = encode(first.value()).json;
        // Quotes and colon are part of each search, so a key matches whole and not as a piece of a
        // longer one.
        for (const char *key : {"\"week_start\":", "\"created_at\":", "\"decided_at\":", "\"clip_id\":",
                                "\"channel_id\":", "\"publication_id\":\"pub1\""})
            QVERIFY2(written.contains(key), key);
        const auto second = decode<PostingPlan>(written);
        QVERIFY(second.ok());
        QCOMPARE(second.value(), first.value());
    }

    void undecidedPlanLeavesDecisionOut()
    {
        const auto proposal = decode<PostingPlan>(plan("[]"));
        QVERIFY(proposal.ok());
        QCOMPARE(proposal->decidedAt, std::nullopt);
        const QByteArray written = encode(proposal.value()).json;
        QVERIFY(!written.contains("decided_at"));
        // An empty list and an empty note are still written; it is the absent optional that loses
        // its key.
        QVERIFY(written.contains(R"("items":[],"note":"")"));
    }
};

TAVO_TEST_GUILESS_MAIN(PlanRecordsTest)
#include "test_plan_records.moc"
