// Reference clip records: the strict reference and set, the lenient reading and synthesis with their
// defaults, the profile that defaults but stays strict on types, and the readers' words.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/References.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

// Label and note are empty texts, which decode, and read, read_status and tight_shot_s are absent.
// The object is flat, so it contains a single closing brace; referenceWith() depends on that.
const QByteArray kReference =
    R"({"id":"r1","workspace_id":"w1","label":"","source":"https://x/1","seconds":31.5,)"
    R"("cuts":12,"cuts_per_minute":22.9,"median_shot_s":2.1,"shortest_shot_s":0.4,)"
    R"("width":1080,"height":1920,"note":"","created_at":"2025-01-01T00:00:00Z"})";

// Replaces the closing brace by a comma, `extra` and a new brace. replace() would do this at each
// closing brace, so kReference must keep just one. Braces inside `extra` do no harm, because
// inserted text is not searched again: "read":{} gives an object ending in }}.
QByteArray referenceWith(const char *extra)
{
    return QByteArray(kReference).replace("}", QByteArray(",") + extra + "}");
}

QByteArray inObject(const char *key, const QByteArray &value)
{
    return "{\"" + QByteArray(key) + "\":" + value + "}";
}

} // namespace

// A record that carries a synthesis the way a strategy does.
struct SynthesisHolder {
    // Optional, so null or an absent key gives no synthesis, while an object with odd fields still
    // gives one.
    std::optional<ReferenceSynthesis> referencesRead;
};
TAVO_RECORD(SynthesisHolder, referencesRead)

class ReferencesRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void referenceDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("measured") << kReference << "";
        QTest::newRow("read null") << referenceWith(R"("read":null)") << "";
        // The reading forgives bad fields inside it, but the value itself must be an object or
        // null. Text and a list both fail, with the path ending at read.
        QTest::newRow("read as text") << referenceWith(R"("read":"watched")") << "read";
        QTest::newRow("read as list") << referenceWith(R"("read":[])") << "read";
        QTest::newRow("tight shot null") << referenceWith(R"("tight_shot_s":null)") << "";
        QTest::newRow("tight shot as text") << referenceWith(R"("tight_shot_s":"1")") << "tight_shot_s";
        // Null is accepted for tight_shot_s above and refused here: shortest_shot_s is required,
        // and null does not stand in for a number.
        QTest::newRow("shortest shot null")
            << QByteArray(kReference).replace(R"("shortest_shot_s":0.4)", R"("shortest_shot_s":null)")
            << "shortest_shot_s";
        QTest::newRow("fractional cuts")
            << QByteArray(kReference).replace(R"("cuts":12)", R"("cuts":12.5)") << "cuts";
        QTest::newRow("read status as number") << referenceWith(R"("read_status":1)") << "read_status";
    }
    void referenceDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<ClipReference>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void emptyReadingTakesDefaults()
    {
        // An empty object gives a reading that is present and holds defaults. Without the key
        // there is no reading at all, as the last check shows.
        const auto reference = decode<ClipReference>(referenceWith(R"("read":{})"));
        QVERIFY(reference.ok());
        QVERIFY(reference->read.has_value());
        QCOMPARE(*reference->read, ReferenceRead{});
        QCOMPARE(reference->read->captions, std::nullopt);
        QCOMPARE(reference->read->tailS, std::nullopt);
        QCOMPARE(decode<ClipReference>(kReference)->read, std::nullopt);
    }

    void readingFallsBackFieldByField()
    {
        // Every field here is off in its own way; none may disturb the others.
        const QByteArray text =
            R"({"shape":"story","took":"the cold open","beats":[{"kind":"hook","s":1.5,"at":0},{"s":2}],)"
            R"("rules":["a",3],"inferred":["x"],"captions":{"words_per_line":"two"},"tail_s":"long",)"
            R"("opens":7,"layout":null,"on_screen":"one person 90%","payoff_by":"guest","ends":"on a laugh",)"
            R"("cut_out":"ums"})";
        // Decoding succeeds although several fields were unusable, so ok() does not tell a caller
        // that something was dropped.
        const auto read = decode<ReferenceRead>(text);
        QVERIFY(read.ok());
        QCOMPARE(read->shape, QString("story"));
        QCOMPARE(read->took, QString("the cold open"));
        // A list is kept or dropped whole. The second beat has no kind or at, so the good first
        // beat goes with it, and the 3 in rules likewise takes "a" along.
        QVERIFY(read->beats.isEmpty());
        QVERIFY(read->rules.isEmpty());
        QCOMPARE(read->inferred, QList<QString>{"x"});
        QCOMPARE(read->captions, std::nullopt);
        QCOMPARE(read->tailS, std::nullopt);
        // Plain text members fall back to an empty string, here from a number and on the next line
        // from null.
        QCOMPARE(read->opens, QString());
        QCOMPARE(read->layout, QString());
        QCOMPARE(read->onScreen, QString("one person 90%"));
        QCOMPARE(read->payoffBy, QString("guest"));
        QCOMPARE(read->ends, QString("on a laugh"));
        QCOMPARE(read->cutOut, QString("ums"));
    }

    void readingLists_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("beats");
        QTest::addColumn<int>("rules");
        QTest::newRow("good beats") << QByteArray(
                                           R"({"beats":[{"kind":"hook","s":1.5,"at":0,"line":"Wait."}]})")
                                    << 1 << 0;
        // A null line counts as absent and the beat stays, whereas a null in place of a beat, in
        // the next row, drops the list.
        QTest::newRow("a beat with a null line")
            << QByteArray(R"({"beats":[{"kind":"hook","s":1,"at":0,"line":null}]})") << 1 << 0;
        QTest::newRow("a null beat") << QByteArray(R"({"beats":[{"kind":"hook","s":1,"at":0},null]})") << 0
                                     << 0;
        QTest::newRow("rules as text") << QByteArray(R"({"rules":"a"})") << 0 << 0;
        QTest::newRow("rules with null") << QByteArray(R"({"rules":["a",null]})") << 0 << 0;
        QTest::newRow("good rules") << QByteArray(R"({"rules":["a","b"]})") << 0 << 2;
    }
    void readingLists()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, beats);
        QFETCH(int, rules);
        const auto read = decode<ReferenceRead>(json);
        QVERIFY(read.ok());
        QCOMPARE(read->beats.size(), beats);
        QCOMPARE(read->rules.size(), rules);
    }

    void readingCaptions()
    {
        const auto read = decode<ReferenceRead>(R"({"captions":{"words_per_line":2}})");
        ReferenceRead::Captions only;
        only.wordsPerLine = 2;
        QCOMPARE(read->captions, std::optional(only));
        // case is a C++ keyword, so the member is case_ while the key in JSON stays case, without
        // the underscore, in both directions.
        const auto upper = decode<ReferenceRead::Captions>(R"({"case":"upper","headline":true})");
        QCOMPARE(upper->case_, std::optional<QString>("upper"));
        QCOMPARE(encode(upper.value()).json, QByteArray(R"({"case":"upper","headline":true})"));
    }

    void synthesisDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("encoded");
        // What an empty synthesis writes: the count and the three lists appear even when empty,
        // while optional parts such as payoff_by, captions and words_per_s are left out. The rows
        // with one unusable field must come out the same as no field at all.
        const QByteArray defaults = R"({"references":0,"shapes":[],"rules":[],"took":[]})";
        QTest::newRow("empty object") << QByteArray("{}") << defaults;
        // 2.5 becomes the default 0; it is not rounded to 2 or 3.
        QTest::newRow("fractional references") << QByteArray(R"({"references":2.5})") << defaults;
        QTest::newRow("null references") << QByteArray(R"({"references":null})") << defaults;
        QTest::newRow("null shapes") << QByteArray(R"({"shapes":null})") << defaults;
        QTest::newRow("payoff as number") << QByteArray(R"({"payoff_by":1})") << defaults;
        QTest::newRow("bad captions") << QByteArray(R"({"captions":{"case":5}})") << defaults;
        QTest::newRow("words per second as text") << QByteArray(R"({"words_per_s":"fast"})") << defaults;
        // Input and expected output are the same text, so the row also fixes the order of the keys
        // and the writing of a whole words_per_s as 3.
        QTest::newRow("kept values")
            << QByteArray(
                   R"({"references":3,"shapes":["story","hot_take"],"payoff_by":"host","hook_s":1.5,)"
                   R"("captions":{"position":"lower"},"on_screen":"x","rules":["r"],"took":["t"],"words_per_s":3})")
            << QByteArray(
                   R"({"references":3,"shapes":["story","hot_take"],"payoff_by":"host","hook_s":1.5,)"
                   R"("captions":{"position":"lower"},"on_screen":"x","rules":["r"],"took":["t"],"words_per_s":3})");
    }
    void synthesisDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, encoded);
        const auto synthesis = decode<ReferenceSynthesis>(json);
        QVERIFY(synthesis.ok());
        QCOMPARE(encode(synthesis.value()).json, encoded);
    }

    void lenientRecordsStillNeedAnObject()
    {
        // Falling back field by field needs an object to take fields from. A list, text, number or
        // boolean at the top is an error even for these records.
        QVERIFY(!decode<ReferenceSynthesis>("[]").ok());
        QVERIFY(!decode<ReferenceSynthesis>(R"("x")").ok());
        QVERIFY(!decode<ReferenceRead>("3").ok());
        QVERIFY(!decode<ReferenceProfile>("true").ok());
        // Null is no value at all, which an optional field reads as none.
        QCOMPARE(decode<std::optional<ReferenceSynthesis>>("null").value(), std::nullopt);
    }

    void profile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath"); // empty: decodes
        QTest::newRow("empty") << QByteArray("{}") << "";
        // Null gives the default in a profile, but a value of the wrong type is an error. That is
        // stricter than the synthesis, where "references":2.5 quietly becomes 0.
        QTest::newRow("nulls") << QByteArray(R"({"references":null,"seconds":null})") << "";
        QTest::newRow("cuts per minute as text")
            << QByteArray(R"({"cuts_per_minute":"fast"})") << "cuts_per_minute";
        QTest::newRow("seconds as bool") << QByteArray(R"({"references":2,"seconds":true})") << "seconds";
        QTest::newRow("fractional references") << QByteArray(R"({"references":1.5})") << "references";
        QTest::newRow("whole number for a double") << QByteArray(R"({"first_cut_s":2})") << "";
    }
    void profile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<ReferenceProfile>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void profileZerosAndEncodesWhole()
    {
        // Profile members are not optional: an empty object gives zeros, and zeros are written in
        // full instead of being left out. A reader of the output cannot tell a measured zero from
        // an absent one.
        const auto zeros = decode<ReferenceProfile>("{}");
        QCOMPARE(zeros.value(), ReferenceProfile{});
        QCOMPARE(encode(zeros.value()).json,
                 QByteArray(R"({"references":0,"cuts_per_minute":0,"median_shot_s":0,"tight_shot_s":0,)"
                            R"("loose_shot_s":0,"shortest_shot_s":0,"seconds":0,"first_cut_s":0})"));
        const auto some = decode<ReferenceProfile>(R"({"references":4,"first_cut_s":1.25})");
        QCOMPARE(some->references, 4);
        QCOMPARE(some->firstCutS, 1.25);
    }

    void referenceSet_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");
        QTest::newRow("empty set") << QByteArray(R"({"references":[],"enough":3})") << "";
        QTest::newRow("no enough") << QByteArray(R"({"references":[]})") << "enough";
        // The profile may be absent, but one that is given must be right: its error travels up
        // with the key profile put before it.
        QTest::newRow("bad profile") << QByteArray(
                                            R"({"references":[],"enough":3,"profile":{"seconds":"x"}})")
                                     << "profile.seconds";
        // Several required keys are absent besides id; the path names workspace_id, the first of
        // them in the order kReference uses.
        QTest::newRow("bad reference")
            << QByteArray(R"({"references":[{"id":"r"}],"enough":3})") << "references[0].workspace_id";
        QTest::newRow("with a reference")
            << QByteArray(R"({"references":[)" + kReference + R"(],"enough":3})") << "";
    }
    void referenceSet()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<ReferenceSet>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void emptySetHasNoProfileOrGap()
    {
        const auto set = decode<ReferenceSet>(R"({"references":[],"enough":3})");
        // No profile is different from a profile of zeros, so the absent key stays nullopt instead
        // of becoming ReferenceProfile{}.
        QCOMPARE(set->profile, std::nullopt);
        QCOMPARE(set->targetGap, std::nullopt);
        QCOMPARE(set->enough, 3);
    }

    void measuredAndLabel()
    {
        // With 31.5 seconds the reference counts as measured, and its empty label is shown as the
        // word Reference.
        ClipReference reference = decode<ClipReference>(kReference).value();
        QVERIFY(reference.isMeasured());
        QCOMPARE(reference.displayLabel(), QString("Reference"));
        // Three edits on a fresh copy. The cuts stay at 12, so with seconds at 0 a count of cuts
        // does not make the reference measured. A given label is shown as it is.
        reference =
            decode<ClipReference>(QByteArray(kReference)
                                      .replace(R"("seconds":31.5)", R"("seconds":0)")
                                      .replace(R"("label":"")", R"("label":"Hooks")")
                                      .replace(R"("note":"")", R"("note":"The clip could not be read.")"))
                .value();
        QVERIFY(!reference.isMeasured());
        QCOMPARE(reference.note, QString("The clip could not be read."));
        QCOMPARE(reference.displayLabel(), QString("Hooks"));
    }

    void readingsDifferingInABeatLineDiffer()
    {
        const QByteArray a = referenceWith(R"("read":{"beats":[{"kind":"hook","s":1,"at":0,"line":"a"}]})");
        const QByteArray b = referenceWith(R"("read":{"beats":[{"kind":"hook","s":1,"at":0,"line":"b"}]})");
        QVERIFY(decode<ClipReference>(a).value() != decode<ClipReference>(b).value());
        // Decoded defaults compare equal to what they stand for.
        QCOMPARE(decode<ReferenceRead>(R"({"shape":""})").value(), decode<ReferenceRead>("{}").value());
    }

    void onePerson_data()
    {
        QTest::addColumn<QString>("onScreen"); // "<none>" for an absent text
        QTest::addColumn<qint64>("percent");   // -1: no reading
        QTest::addColumn<bool>("onePerson");
        QTest::newRow("92%") << "one person 92% of the time" << qint64(92) << true;
        QTest::newRow("85% exactly") << "one person 85%" << qint64(85) << true;
        // 85 holds and 80 does not, so the limit lies above 80 and no higher than 85.
        QTest::newRow("80%") << "one person 80%" << qint64(80) << false;
        // The share is still read as 92; mention of cutaways, before or after it, is what turns
        // the answer to no.
        QTest::newRow("with cutaways") << "listener cutaways; one person 92%" << qint64(92) << false;
        QTest::newRow("cutaways after") << "one person 92%, listener cutaways" << qint64(92) << false;
        // The phrase must match exactly: one person in lower case, one space, digits, then a
        // percent sign. A miss gives no reading, not 0.
        QTest::newRow("no percent sign") << "one person 92" << qint64(-1) << false;
        QTest::newRow("two spaces") << "one person  92%" << qint64(-1) << false;
        QTest::newRow("no digits") << "one person %" << qint64(-1) << false;
        // The search takes the first complete match, here 40, and does not look for a higher one.
        // In the next row "one person x" is no match, so the search goes on to 95.
        QTest::newRow("first match decides") << "one person 40%, later one person 95%" << qint64(40) << false;
        QTest::newRow("failed then good") << "one person x, one person 95%" << qint64(95) << true;
        QTest::newRow("other case") << "One Person 92%" << qint64(-1) << false;
        // The digits exceed the largest qint64, 9223372036854775807, and the result is no reading
        // instead of a wrapped or clipped number.
        QTest::newRow("too many digits") << "one person 99999999999999999999%" << qint64(-1) << false;
        QTest::newRow("absent") << "<none>" << qint64(-1) << false;
    }
    void onePerson()
    {
        QFETCH(QString, onScreen);
        QFETCH(qint64, percent);
        QFETCH(bool, onePerson);
        ReferenceSynthesis synthesis;
        if (onScreen != "<none>")
            synthesis.onScreen = onScreen;
        // -1 can stand for no reading because the matched digits carry no sign, so a real
        // percentage is not negative.
        QCOMPARE(synthesis.onePersonPercent().value_or(-1), percent);
        QCOMPARE(synthesis.holdsOnePerson(), onePerson);
    }

    void brisk()
    {
        ReferenceSynthesis synthesis;
        QVERIFY(!synthesis.isBrisk());
        // 3.3 is brisk and 3.29 is not, so the limit is met by 3.3 itself.
        synthesis.wordsPerS = 3.3;
        QVERIFY(synthesis.isBrisk());
        synthesis.wordsPerS = 3.29;
        QVERIFY(!synthesis.isBrisk());
    }

    void readerWords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shape");
        // Both functions get the same key, and each row gives the two results. A function
        // translates the keys it knows and returns others unchanged: question_answer becomes
        // question-and-answer as a shape but stays as it is as a payoff.
        QTest::addColumn<QString>("payoff");
        QTest::newRow("question_answer") << "question_answer"
                                         << "question-and-answer"
                                         << "question_answer";
        QTest::newRow("story") << "story"
                               << "story"
                               << "story";
        QTest::newRow("setup_punchline") << "setup_punchline"
                                         << "setup-and-punchline"
                                         << "setup_punchline";
        QTest::newRow("hot_take") << "hot_take"
                                  << "hot-take"
                                  << "hot_take";
        QTest::newRow("explainer") << "explainer"
                                   << "explainer"
                                   << "explainer";
        QTest::newRow("exchange") << "exchange"
                                  << "back-and-forth"
                                  << "exchange";
        QTest::newRow("host") << "host"
                              << "host"
                              << "the host";
        QTest::newRow("guest") << "guest"
                               << "guest"
                               << "the guest";
        QTest::newRow("speaker") << "speaker"
                                 << "speaker"
                                 << "the speaker";
        QTest::newRow("both") << "both"
                              << "both"
                              << "both people";
        // An unknown key is shown as it came, so a new word from a reader still gives some text.
        QTest::newRow("unknown") << "monologue"
                                 << "monologue"
                                 << "monologue";
    }
    void readerWords()
    {
        QFETCH(QString, key);
        QFETCH(QString, shape);
        QFETCH(QString, payoff);
        QCOMPARE(referenceShapeWord(key), shape);
        QCOMPARE(referencePayoffWord(key), payoff);
    }

    void insideAnotherRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("hasReading");
        // Both fields are unusable, yet the reading exists and equals a default synthesis.
        QTest::newRow("odd fields") << inObject("references_read", R"({"rules":7,"references":"2"})") << true
                                    << true;
        QTest::newRow("null") << inObject("references_read", "null") << true << false;
        QTest::newRow("absent") << QByteArray("{}") << true << false;
        // The value is the JSON text "read". Leniency ends at the fields, so the error leaves the
        // synthesis and fails the record around it.
        QTest::newRow("not an object fails the holder")
            << inObject("references_read", R"("read")") << false << false;
    }
    void insideAnotherRecord()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(bool, hasReading);
        const auto holder = decode<SynthesisHolder>(json);
        QCOMPARE(holder.ok(), ok);
        if (ok) {
            QCOMPARE(holder->referencesRead.has_value(), hasReading);
            if (hasReading)
                QCOMPARE(*holder->referencesRead, ReferenceSynthesis{});
        } else {
            // The path stops at the holder's key, since the value itself is wrong and not
            // something inside it.
            QCOMPARE(holder.error().path, QString("references_read"));
        }
    }
};

TAVO_TEST_GUILESS_MAIN(ReferencesRecordsTest)
#include "test_references_records.moc"
