// The shared codec: key conversion both ways, strict decoding with paths, and encoding rules.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Settings.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {

// Pins down the JSON codec on two small records made for the purpose, then on the settings
// records. Text is decoded into Sample or Outer, and a failure must carry both the path of the bad
// value and a description of the problem. Encoding is checked by exact text where the spelling
// matters and by decoding again where the value matters. Key conversion is tested by itself first,
// because field lookup and error paths depend on it. Most strict cases are small replacements in
// one minimal document.
struct Sample {
    // The digits followed by a capital are deliberate: the key is views24_h, and a conversion that
    // splits before the digits would not find it.
    qint64 views24H = 0;
    double median7D = 0;
    QString workspaceId;
    std::optional<QString> note;
    std::optional<QList<QString>> tags;
    QList<qint64> counts;
    // QMap keeps its keys sorted, so the encoded order follows the key and not the order of
    // insertion or of the source text.
    QMap<QString, double> byPurpose;
    // The trailing underscore avoids the C++ keyword; the JSON key is plain "case".
    std::optional<QString> case_;
    // Lets QCOMPARE check whole records, so a field added later takes part in the round trips
    // without further work.
    bool operator==(const Sample &) const = default;
};
// Encoded keys come out in the order of this list, which decodesAndRoundTrips compares byte for
// byte.
TAVO_RECORD(Sample, views24H, median7D, workspaceId, note, tags, counts, byPurpose, case_)

struct Outer {
    // A list of records gives error paths both an index and a nested key.
    QList<Sample> samples;
    bool operator==(const Outer &) const = default;
};
TAVO_RECORD(Outer, samples)

const char *kMinimal = R"({"views24_h":1,"median7_d":2.5,"workspace_id":"w","counts":[],"by_purpose":{}})";

} // namespace

class JsonCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snakeKeys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "name" << "name";
        QTest::newRow("two words") << "workspaceId" << "workspace_id";
        // Digits belong to the word before them and the capital after them starts a new one:
        // views24H becomes views24_h.
        QTest::newRow("digit stays with word") << "views24H" << "views24_h";
        QTest::newRow("median7D") << "median7D" << "median7_d";
        QTest::newRow("three words") << "defaultDescription" << "default_description";
        // A run of capitals is one word, except that its last capital starts the next when a
        // lowercase letter follows: URLPath splits into url and path.
        QTest::newRow("capital run") << "youtubeURLPath" << "youtube_url_path";
        QTest::newRow("keyword member") << "case_" << "case";
        QTest::newRow("llm") << "llm" << "llm";
        QTest::newRow("ffmpegLibass") << "ffmpegLibass" << "ffmpeg_libass";
    }
    void snakeKeys()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(json::snakeKey(field.toStdString())), key);
    }

    // This direction leaves names that are already camel case alone, which is what lets a document
    // use either spelling of a key.
    void camelFromKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::newRow("snake") << "created_at" << "createdAt";
        QTest::newRow("digit word") << "views24_h" << "views24H";
        // The piece "24h" begins with a digit, so there is no letter to capitalise and the h stays
        // small. The result views24h is not the field views24H.
        QTest::newRow("not the same key") << "views_24h" << "views24h";
        QTest::newRow("camel untouched") << "createdAt" << "createdAt";
        QTest::newRow("leading underscore untouched") << "_private" << "_private";
        // Underscores at the ends are kept, and just those between pieces are removed.
        QTest::newRow("leading and trailing kept") << "_a_b_" << "_aB_";
        // Lowercasing applies to the whole piece before its first letter is raised: AT becomes At,
        // and Created becomes created at the start.
        QTest::newRow("pieces lowercased") << "Created_AT" << "createdAt";
        QTest::newRow("double underscore") << "a__b" << "aB";
        QTest::newRow("only underscores") << "__" << "__";
    }
    void camelFromKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, field);
        std::string scratch;
        const std::string k = key.toStdString();
        // The result is copied into a std::string at once, while both the key and the scratch
        // buffer are still alive.
        QCOMPARE(QString::fromStdString(std::string(json::camelFromKey(k, scratch))), field);
    }

    void decodesAndRoundTrips()
    {
        // Mixes both spellings of keys, a null optional, map keys of either style and an unknown
        // key holding nested data, which is skipped without an error.
        const QByteArray text =
            R"({"views24_h":3,"median7D":1,"workspace_id":"w1","note":null,"tags":["a"],"counts":[1,2],)"
            R"("by_purpose":{"snake_case":1.5,"camelCase":2},"case":"upper","unknown":{"x":[1]}})";
        const auto decoded = decode<Sample>(text);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().description()));
        const Sample &s = decoded.value();
        QCOMPARE(s.views24H, 3);
        QCOMPARE(s.median7D, 1.0); // a whole number fills a floating-point field
        QCOMPARE(s.note, std::nullopt);
        QCOMPARE(s.tags, std::optional<QList<QString>>(QList<QString>{"a"}));
        // Map keys are data: never converted.
        QCOMPARE(s.byPurpose.keys(), (QList<QString>{"camelCase", "snake_case"}));
        QCOMPARE(s.case_, std::optional<QString>("upper"));

        const auto encoded = encode(s);
        QVERIFY(encoded);
        // The output differs from the input where the rules say so: median7D is now snake case,
        // the null note and the unknown key are gone, and the map is sorted with its keys
        // unchanged.
        QCOMPARE(encoded.json, QByteArray(R"({"views24_h":3,"median7_d":1,"workspace_id":"w1","tags":["a"],)"
                                          R"("counts":[1,2],"by_purpose":{"camelCase":2,"snake_case":1.5},)"
                                          R"("case":"upper"})"));
        const auto again = decode<Sample>(encoded.json);
        QVERIFY(again.ok());
        QCOMPARE(again.value(), s);
    }

    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");
        // Works on a fresh copy of the minimal document per call. The piece to replace must match
        // that document exactly; otherwise nothing changes, the text decodes and the row fails.
        auto with = [](const char *replace, const char *by) {
            return QByteArray(kMinimal).replace(replace, by);
        };
        // The comma is removed together with the key so that the text stays valid JSON and the
        // missing key is the one problem.
        QTest::newRow("missing required") << with(R"("views24_h":1,)", "") << "views24_h" << "is missing";
        QTest::newRow("null required") << with(R"("views24_h":1)", R"("views24_h":null)") << "views24_h"
                                       << "is null";
        // It is the fraction that is refused, not the decimal point: numbersKeepTheirValue reads
        // 3.0 into the same field.
        QTest::newRow("fraction in integer") << with(R"("views24_h":1)", R"("views24_h":1.5)") << "views24_h"
                                             << "should be a whole number";
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but is above the signed limit of
        // 9223372036854775807.
        QTest::newRow("beyond 64 bits") << with(R"("views24_h":1)", R"("views24_h":18446744073709551615)")
                                        << "views24_h" << "is too large";
        // Valid JSON all the same: said as the number it is, at its place, never as text that is not JSON.
        QTest::newRow("integer beyond any width")
            << with(R"("views24_h":1)", R"("views24_h":1000000000000000000000000000000)") << "views24_h"
            << "is a number too large to read (1000000000000000000000000000000)";
        // The field is a double and could hold this magnitude, yet a number spelled as a plain
        // integer of this length is refused. With an exponent, far larger ones are read, as
        // largeDoublesAreRead shows for 1e308.
        QTest::newRow("negative integer beyond any width")
            << with(R"("median7_d":2.5)", R"("median7_d":-1000000000000000000000000000000)") << "median7_d"
            << "is a number too large to read (-1000000000000000000000000000000)";
        // The largest double is about 1.8e308, so 1e400 has no finite value. The good element
        // before it shows that the index is counted.
        QTest::newRow("beyond a double's range in a list")
            << with(R"("counts":[])", R"("counts":[1,1e400])") << "counts[1]" << "is a number too large to read (1e400)";
        // The value of "a" is a list where a number belongs, yet the oversized number after it is
        // the one reported: such numbers are found ahead of type mismatches.
        QTest::newRow("in a map, behind other values")
            << with(R"("by_purpose":{})", R"("by_purpose":{"a":[1,{"b":2}],"c":123456789012345678901234})")
            << "by_purpose.c" << "is a number too large to read (123456789012345678901234)";
        // Readable as a double but out of range for the integer field, so the shorter message
        // applies, without the number in it.
        QTest::newRow("1e308 in an integer") << with(R"("views24_h":1)", R"("views24_h":1e308)") << "views24_h"
                                             << "is too large";
        QTest::newRow("text for number") << with(R"("median7_d":2.5)", R"("median7_d":"2.5")") << "median7_d"
                                         << "should be a number, not text";
        // An optional field may be absent or null, but a value that is there must have the right
        // type.
        QTest::newRow("optional of wrong type") << with(R"("counts":[])", R"("counts":[],"note":5)") << "note"
                                                << "should be text, not a number";
        QTest::newRow("bad list element") << with(R"("counts":[])", R"("counts":[1,"x"])") << "counts[1]"
                                          << "should be a number, not text";
        QTest::newRow("null list element") << with(R"("counts":[])", R"("counts":[1,null])") << "counts[1]"
                                           << "is null";
        QTest::newRow("bad map value") << with(R"("by_purpose":{})", R"("by_purpose":{"a":true})")
                                       << "by_purpose.a" << "should be a number, not a boolean";
        // The key turns into views24h, which is no field, so it is passed over as unknown. What
        // gets reported is the required key that was not found.
        QTest::newRow("key that only looks alike") << with(R"("views24_h":1)", R"("views_24h":1)") << "views24_h"
                                                   << "is missing";
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(QString, problem);
        const auto decoded = decode<Sample>(json);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, path);
        QCOMPARE(decoded.error().problem, problem);
    }

    void largeDoublesAreRead()
    {
        const auto decoded =
            decode<Sample>(QByteArray(kMinimal).replace(R"("median7_d":2.5)", R"("median7_d":1e308)"));
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value().median7D, 1e308);
    }

    void nestedPathNamesTheBadValue()
    {
        // The first sample is good and the second has a number for its workspace, so the path must
        // give index 1.
        const QByteArray text = QByteArray(R"({"samples":[)") + kMinimal + "," +
                                QByteArray(kMinimal).replace(R"("workspace_id":"w")", R"("workspace_id":7)") + "]}";
        const auto decoded = decode<Outer>(text);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, QString("samples[1].workspace_id"));
        // The description has to contain the path, since it is the text that other tests print
        // when decoding fails.
        QVERIFY(decoded.error().description().contains("samples[1].workspace_id"));
    }

    void topLevelForms()
    {
        QVERIFY(!decode<Sample>("null").ok());
        // Null at the top level succeeds just because the requested type is optional; the Sample
        // above refuses it.
        const auto none = decode<std::optional<ModelList>>("null");
        QVERIFY(none.ok());
        QCOMPARE(none.value().has_value(), false);
        const auto list = decode<QList<qint64>>("[1,2]");
        QVERIFY(list.ok());
        QCOMPARE(decode<bool>("true").value(), true);
        // JSON permits a slash to be escaped, and the backslash must not remain in the text that
        // was read.
        QCOMPARE(decode<QString>(R"("a\/b")").value(), QString("a/b"));
        // Empty text, a web page and JSON of the wrong shape must all come back as failed results
        // for the caller to check.
        QVERIFY(!decode<Sample>("").ok());
        QVERIFY(!decode<Sample>("<html>").ok());
        QVERIFY(!decode<Sample>("[]").ok());
    }

    void encodingRules()
    {
        // Absent and empty differ: an empty list is sent, none is not.
        Sample s;
        s.tags = QList<QString>{};
        s.workspaceId = "quote\" back\\ nl\n ctl\x01 é";
        auto encoded = encode(s);
        QVERIFY(encoded);
        QVERIFY(encoded.json.contains(R"("tags":[])"));
        QVERIFY(!encoded.json.contains("note"));
        QVERIFY(!encoded.json.contains("null"));
        QVERIFY(encoded.json.contains("\"workspace_id\":\"quote\\\" back\\\\ nl\\n ctl\\u0001 \xc3\xa9\""));
        QCOMPARE(decode<Sample>(encoded.json).value(), s);

        // JSON has no way to write infinity or NaN, so encoding has to fail and name the field
        // instead of producing text that cannot be read.
        s.median7D = std::numeric_limits<double>::infinity();
        encoded = encode(s);
        QVERIFY(!encoded);
        QCOMPARE(encoded.error->path, QString("median7_d"));

        Outer outer{{Sample{}, Sample{}}};
        // The same rule deeper down: encoding builds its path through list index, field and map
        // key, in the form that decoding uses.
        outer.samples[1].byPurpose.insert("x", std::nan(""));
        encoded = encode(outer);
        QVERIFY(!encoded);
        QCOMPARE(encoded.error->path, QString("samples[1].by_purpose.x"));
    }

    void numbersKeepTheirValue()
    {
        Sample s;
        // The two ends of the 64-bit range would lose digits if they passed through a double,
        // which is exact for integers only up to 2^53.
        s.views24H = std::numeric_limits<qint64>::min();
        s.median7D = 0.1;
        s.counts = {std::numeric_limits<qint64>::max(), 0, -1};
        const auto encoded = encode(s);
        QCOMPARE(decode<Sample>(encoded.json).value(), s);
        QVERIFY(decode<Sample>(QByteArray(kMinimal).replace(R"("views24_h":1)", R"("views24_h":3.0)")).ok());

        // Whole numbers too large for 64 bits are written so that they read back, in fields and in data the
        // app carries without reading.
        for (const double large : {0x1p63, -0x1p63, 1.8446744073709552e20, -9.9e20, 1e300}) {
            // The first value, 2^63, is one above the largest qint64. Written as plain digits,
            // numbers such as 1e300 would meet the refusal tested in strictDecoding, so their
            // spelling has to mark them as floating point.
            Sample big;
            big.median7D = large;
            big.byPurpose.insert("x", large);
            const auto written = encode(big);
            const auto read = decode<Sample>(written.json);
            QVERIFY2(read.ok(), written.json.constData());
            QCOMPARE(read.value(), big);
            // The same value as generic JSON, with no record to say that the field is a double;
            // the text alone has to carry that.
            const auto carried = encode(QJsonValue(QJsonArray{large}));
            const auto back = decode<QJsonValue>(carried.json);
            QVERIFY2(back.ok(), carried.json.constData());
            QCOMPARE(back.value(), QJsonValue(QJsonArray{large}));
        }
    }

    // "-0" reads back as the integer 0, so a negative zero written in its shortest form came back positive.
    void negativeZeroKeepsItsSign()
    {
        Sample zero;
        zero.median7D = -0.0;
        const auto written = encode(zero);
        const auto read = decode<Sample>(written.json);
        QVERIFY2(read.ok(), written.json.constData());
        // The sign is tested by itself because -0.0 == 0.0 is true, so comparing the values could
        // not tell the two apart.
        QVERIFY2(std::signbit(read.value().median7D), written.json.constData());
        QCOMPARE(encode(read.value()).json, written.json);
    }

    void settingsRecords()
    {
        // Nested records fail the whole answer; optional nested null is none.
        QVERIFY(!decode<EngineSettings>(R"({"llm":{"provider":"x","model":"m"},"share":{"configured":true}})").ok());
        // Fails because llm is absent: the next document has it, leaves library out and decodes.
        QVERIFY(!decode<EngineSettings>(R"({"library":"/x"})").ok());
        const auto only = decode<EngineSettings>(R"({"llm":{"provider":"x","model":"m"},"share":null})");
        QVERIFY(only.ok());
        QCOMPARE(only->share, std::nullopt);
        QCOMPARE(only->ffmpegLibass, std::nullopt);

        // Fields that are not set are left out of the text, so an update names just the settings
        // it changes and an empty one is {}.
        QCOMPARE(encode(SettingsUpdate{std::nullopt, QString("off")}).json, QByteArray(R"({"youtube_cookies":"off"})"));
        QCOMPARE(encode(SettingsUpdate{LLMChoice{"claude", "m"}, std::nullopt}).json,
                 QByteArray(R"({"llm":{"provider":"claude","model":"m"}})"));
        QCOMPARE(encode(SettingsUpdate{}).json, QByteArray("{}"));
    }
};

TAVO_TEST_GUILESS_MAIN(JsonCodecTest)
#include "test_json_codec.moc"
