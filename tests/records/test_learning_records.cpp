// Learning records: strictness of findings and reports, data-valued map keys, and hashing that follows
// equality.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Learning.h"

#include <QTest>

using namespace tavo;
using json::decode;
using json::encode;

namespace {

// The optional measures and the note path are left out, so the text as it stands tests their
// absence. Rows alter it by searching for exact pieces such as "n_yes":12, so its spelling,
// without spaces after colons, is part of what the tests rely on.
const QByteArray kFinding = R"({"id":"f1","scope":"channel","scope_id":"ch1","dims":{"hook":"question"},)"
                            R"("statement":"Questions hold better.","n_yes":12,"n_no":30,"metric":"hold",)"
                            R"("status":"supported","first_seen":"2024-05-01T10:00:00Z",)"
                            R"("updated_at":"2024-05-03T10:00:00.250Z"})";

const QByteArray kPosterior = R"({"scope":"global","scope_id":"","factor":"hook","value":"question",)"
                              R"("metric":"views","n":4,"mean":1.2,"sd":0.3,"lift":1.1})";

// Builds a whole report around one good posterior, so a failure path in a row points at the
// explore or findings text the row passed in. Both arguments are raw JSON and go in unquoted.
QByteArray report(const QByteArray &explore, const QByteArray &findings = "[]")
{
    return R"({"workspace_id":"w1","explore":)" + explore + R"(,"posteriors":[)" + kPosterior +
           R"(],"findings":)" + findings + "}";
}

// Decodes `text` as the record named by `type`; returns the error path, or "ok".
QString outcomeOf(const QString &type, const QByteArray &text)
{
    auto describe = [](const auto &decoded) {
        return decoded.ok() ? QStringLiteral("ok") : decoded.error().path;
    };
    if (type == "Finding")
        return describe(decode<Finding>(text));
    if (type == "Posterior")
        return describe(decode<Posterior>(text));
    if (type == "LearningReport")
        return describe(decode<LearningReport>(text));
    if (type == "KnowledgeIndex")
        return describe(decode<KnowledgeIndex>(text));
    if (type == "DecisionBrief")
        return describe(decode<DecisionBrief>(text));
    // No row expects this text, so a row with a mistyped type name fails instead of passing.
    return QStringLiteral("unknown type");
}

// Changes the first match only, in a copy, since `text` comes by value and the shared constants
// stay as they are. To add a key, a row replaces an existing key by the new pair followed by that
// same key. The text sought must be present, which the assertion checks where assertions are
// enabled.
QByteArray replacedOnce(QByteArray text, const char *what, const char *by)
{
    const qsizetype at = text.indexOf(what);
    Q_ASSERT(at >= 0);
    return text.replace(at, qsizetype(qstrlen(what)), by);
}

} // namespace

class LearningRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this first and then calls strictness() once per row. A path joins keys with
    // dots and gives list positions in brackets, counted from zero, as in findings[1].n_yes.
    void strictness_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the bad value

        QTest::newRow("finding without optional measures") << "Finding" << kFinding << "ok";
        QTest::newRow("finding with null optionals")
            << "Finding"
            << replacedOnce(kFinding, R"("n_yes")", R"("effect":null,"ci_lo":null,"note_path":null,"n_yes")")
            << "ok";
        QTest::newRow("n_yes as text")
            << "Finding" << replacedOnce(kFinding, R"("n_yes":12)", R"("n_yes":"12")") << "n_yes";
        QTest::newRow("n_no fractional")
            << "Finding" << replacedOnce(kFinding, R"("n_no":30)", R"("n_no":30.5)") << "n_no";
        // A map entry is named in the path by its own key, so the bad len under dims gives
        // dims.len.
        QTest::newRow("dims holds a number")
            << "Finding" << replacedOnce(kFinding, R"("hook":"question")", R"("hook":"question","len":3)")
            << "dims.len";
        QTest::newRow("effect as text")
            << "Finding" << replacedOnce(kFinding, R"("n_yes")", R"("effect":"1.3","n_yes")") << "effect";
        // The comma goes with the key, since updated_at comes last and a comma left before the
        // brace would be invalid JSON.
        QTest::newRow("finding without updated_at")
            << "Finding" << replacedOnce(kFinding, R"(,"updated_at":"2024-05-03T10:00:00.250Z")", "")
            << "updated_at";

        QTest::newRow("posterior without p_best") << "Posterior" << kPosterior << "ok";
        QTest::newRow("posterior without sd")
            << "Posterior" << replacedOnce(kPosterior, R"("sd":0.3,)", "") << "sd";

        QTest::newRow("report, empty channels")
            << "LearningReport" << report(R"({"mode":"off","channels":[]})") << "ok";
        QTest::newRow("report, explore without channels")
            << "LearningReport" << report(R"({"mode":"off"})") << "explore.channels";
        // The first channel is good, so the path has to carry index 1 and not just the name of the
        // list.
        QTest::newRow("report, bad channel rate")
            << "LearningReport"
            << report(R"({"mode":"on","channels":[{"channel_id":"c","published":10,"rate":0.1},)"
                      R"({"channel_id":"d","published":"x","rate":0}]})")
            << "explore.channels[1].published";
        QTest::newRow("report, bad finding deep inside")
            << "LearningReport"
            << report(R"({"mode":"off","channels":[]})",
                      "[" + kFinding + "," + replacedOnce(kFinding, R"("n_yes":12)", R"("n_yes":"12")") + "]")
            << "findings[1].n_yes";

        QTest::newRow("vault that does not exist yet")
            << "KnowledgeIndex" << QByteArray(R"({"path":"/v","exists":false,"notes":[]})") << "ok";
        QTest::newRow("note without dims")
            << "KnowledgeIndex"
            << QByteArray(R"({"path":"/v","exists":true,"notes":[{"path":"a.md","kind":"finding",)"
                          R"("author":"tavo","summary":"s"}]})")
            << "notes[0].dims";
        QTest::newRow("brief with a non-text finding id")
            << "DecisionBrief"
            << QByteArray(R"({"stage":"finder","text":"t","tokens":3,"finding_ids":["a",1],"note_paths":[]})")
            << "finding_ids[1]";
    }
    void strictness()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        QCOMPARE(outcomeOf(type, json), outcome);
    }

    void absentMeasuresStayOutWhenWritten()
    {
        const auto decoded = decode<Finding>(replacedOnce(
            kFinding, R"("n_yes")", R"("effect":null,"ci_lo":null,"ci_hi":null,"note_path":null,"n_yes")"));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        const QByteArray written = encode(decoded.value()).json;
        // The last entry catches a null written under any key. The check works because no value in
        // kFinding contains these words.
        for (const char *key : {"effect", "ci_lo", "ci_hi", "note_path", "null"})
            QVERIFY2(!written.contains(key), key);
        // Also pins that counts are written as plain integers, in this order and without spaces.
        QVERIFY(written.contains(R"("n_yes":12,"n_no":30)"));
    }

    // Dimension names are data: camel case, underscores and capitals come back exactly as they went.
    void mapKeysTravelVerbatim_data()
    {
        QTest::addColumn<QString>("key");
        // Record members change between camel case and snake case on the way to JSON. A map key
        // put through the same change would come back as hook_style.
        QTest::newRow("camel case") << "hookStyle";
        QTest::newRow("snake case") << "caption_style";
        QTest::newRow("digit then capital") << "views24H";
        QTest::newRow("leading underscore") << "_private_dim";
        QTest::newRow("capitals") << "GEO";
        QTest::newRow("non-ASCII") << QStringLiteral("län");
    }
    void mapKeysTravelVerbatim()
    {
        QFETCH(QString, key);
        // The key goes into the JSON unescaped, which works because no row holds a quote or a
        // backslash.
        const QByteArray text =
            R"({"path":"/v","exists":true,"notes":[{"path":"a.md","kind":"k","author":"owner",)"
            R"("summary":"s","dims":{)" +
            ('"' + key.toUtf8() + '"') + R"(:"v"}}]})";
        const auto index = decode<KnowledgeIndex>(text);
        QVERIFY2(index.ok(), qPrintable(index.error().description()));
        QCOMPARE(index->notes.first().dims.keys(), QList<QString>{key});
        const QByteArray written = encode(index.value()).json;
        // The braces on both sides show that dims holds this one pair and nothing else. For the
        // non-ASCII row the search is for raw UTF-8 bytes, so an escaped letter in the output
        // would fail.
        QVERIFY2(written.contains("{\"" + key.toUtf8() + "\":\"v\"}"), written.constData());

        // The temporary byte array lives until the end of the full expression, so the pointer from
        // constData() stays valid while replacedOnce reads it.
        const auto finding =
            decode<Finding>(replacedOnce(kFinding, R"("hook":)", ("\"" + key.toUtf8() + "\":").constData()));
        QVERIFY(finding.ok());
        QCOMPARE(finding->dims.keys(), QList<QString>{key});
        const auto again = decode<Finding>(encode(finding.value()).json);
        QVERIFY(again.ok());
        QCOMPARE(again.value(), finding.value());
    }

    void notesWithOnePathDifferByContent()
    {
        const QByteArray note = R"({"path":"a.md","kind":"k","author":"tavo","summary":"one","dims":{}})";
        const auto a = decode<KnowledgeIndex::Note>(note);
        const auto b = decode<KnowledgeIndex::Note>(replacedOnce(note, "one", "two"));
        QVERIFY(a.ok() && b.ok());
        QCOMPARE(a->path, b->path);
        QVERIFY(a.value() != b.value());
    }

    void hashFollowsEquality()
    {
        // Decoded twice to get two separate objects with equal values, which must hash alike for
        // QSet and QHash to find them.
        const auto a = decode<Posterior>(kPosterior);
        const auto b = decode<Posterior>(kPosterior);
        const auto withBest =
            decode<Posterior>(replacedOnce(kPosterior, R"("lift":1.1)", R"("lift":1.1,"p_best":0.7)"));
        QVERIFY(a.ok() && b.ok() && withBest.ok());
        QCOMPARE(qHash(a.value()), qHash(b.value()));
        // Unequal values may share a hash in general. This pair and the dims pair below show that
        // p_best and the contents of dims take part in it.
        QVERIFY(qHash(a.value()) != qHash(withBest.value()));

        const auto f = decode<Finding>(kFinding);
        const auto otherDims =
            decode<Finding>(replacedOnce(kFinding, R"("hook":"question")", R"("hook":"list")"));
        QVERIFY(f.ok() && otherDims.ok());
        QVERIFY(qHash(f.value()) != qHash(otherDims.value()));
        // Three values go in, two of them equal, so a size of 2 needs both qHash and operator== to
        // treat the repeated finding as one.
        QSet<Finding> set{f.value(), f.value(), otherDims.value()};
        QCOMPARE(set.size(), 2);
    }
};

TAVO_TEST_GUILESS_MAIN(LearningRecordsTest)
#include "test_learning_records.moc"
