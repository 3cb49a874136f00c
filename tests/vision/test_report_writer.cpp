// The report writer: number forms, rounding, string escapes, key order and absent fields.
#include "../support/TestMain.h"
#include "CommandLine.h"
#include "FacesReport.h"
#include "ReportWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tavo::vision;

namespace {

// These tests pin the exact bytes of the JSON reports, from single numbers and strings up to a
// whole faces report. The small cases call the formatting, rounding and escaping functions
// directly. The object cases go through a ReportWriter or reportOutcome, with this struct standing
// for a record that has required and optional fields. Expected texts are compared character by
// character, so a change in digits, key order or escaping fails here even when the JSON stays
// equivalent.
struct Probe {
    double a = 0;
    std::optional<double> b;
    std::string c;
    std::optional<std::vector<float>> d;
};

// The writer reaches this overload through the argument's type when a Probe is given to it. The
// keys are deliberately not alphabetical: a writer that sorted them would put "alpha" before
// "zeta" and fail.
void writeJson(ReportWriter &w, const Probe &p)
{
    w.beginObject();
    w.field("zeta", p.a);
    w.field("alpha", p.b);
    w.field("path", p.c);
    w.field("list", p.d);
    w.endObject();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the rows
// for its namesake. QFETCH finds a column by name and type, so both must match the addColumn call.
class ReportWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void doubles_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole") << 1.0 << "1";
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("fraction") << 0.25 << "0.25";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        // 29.97f is not exactly 29.97, and once widened the double needs all these digits to read
        // back the same.
        QTest::newRow("widened float 29.97") << double(29.97f) << "29.969999313354492";
        // 0.0001 is the last plain form going down; the next row, just beneath it, already takes
        // an exponent of at least two digits.
        QTest::newRow("smallest plain") << 0.0001 << "0.0001";
        QTest::newRow("just below 0.0001") << 0.00009999 << "9.999e-05";
        QTest::newRow("exponent form") << 0.00001 << "1e-05";
        QTest::newRow("exponent with digits") << 0.000015 << "1.5e-05";
        QTest::newRow("negative exponent form") << -0.00002 << "-2e-05";
        QTest::newRow("large plain") << 123456789.5 << "123456789.5";
        QTest::newRow("2^53") << 9007199254740992.0 << "9.007199254740992e+15";
    }
    void doubles()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(formatNumber(value)), text);
    }

    void floats_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded print value") << 0.063f << "0.063";
        QTest::newRow("negative") << -0.5f << "-0.5";
        // The float must be formatted as a float: widened to double first, 0.1f would come out as
        // 0.10000000149011612.
        QTest::newRow("tenth reads back as float") << 0.1f << "0.1";
        QTest::newRow("whole") << 2.0f << "2";
        QTest::newRow("small") << 0.00001f << "1e-05";
    }
    void floats()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(formatNumber(value)), text);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // 2.0625 is exact in binary, so scaling by 1000 gives a true tie, 2062.5. Rounding ties to
        // even would give 2.062 instead.
        QTest::newRow("half goes up") << 2.0625 << 2.063;
        QTest::newRow("half of a band edge") << 0.0625 << 0.063;
        // Adding a half and taking the floor would turn -2062.5 into -2062; the tie must go to
        // -2063.
        QTest::newRow("negative half goes away from zero") << -2.0625 << -2.063;
        QTest::newRow("just under half") << 1.00049 << 1.0;
        QTest::newRow("smallest half") << 0.0005 << 0.001;
        QTest::newRow("already round") << 0.25 << 0.25;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QCOMPARE(round3(value), rounded);
        // QCOMPARE on doubles allows a tiny relative difference, so the texts are compared too: a
        // result off in its last bit would print a long tail.
        QCOMPARE(formatNumber(round3(value)), formatNumber(rounded));
    }

    void floatRounding()
    {
        QCOMPARE(round3(0.0625f), 0.063f);
        QCOMPARE(round3(-0.1234f), -0.123f);
        QCOMPARE(formatNumber(round3(0.70710677f)), std::string("0.707"));
    }

    void strings_data()
    {
        // Plain literals here: the meta-object compiler misreads backslashes inside raw strings.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("\"abc\"");
        QTest::newRow("slash") << QByteArray("/tmp/a b.mp4") << QByteArray("\"\\/tmp\\/a b.mp4\"");
        QTest::newRow("quote and backslash")
            << QByteArray("say \"hi\" \\ bye") << QByteArray("\"say \\\"hi\\\" \\\\ bye\"");
        QTest::newRow("line breaks and tab") << QByteArray("a\nb\r\tc") << QByteArray("\"a\\nb\\r\\tc\"");
        QTest::newRow("other control") << QByteArray("a\x01z", 3) << QByteArray("\"a\\u0001z\"");
        QTest::newRow("utf-8 kept") << QByteArray("caf\xC3\xA9 \xF0\x9F\x99\x82")
                                    << QByteArray("\"caf\xC3\xA9 \xF0\x9F\x99\x82\"");
        // EF BF BD is U+FFFD, the replacement character. The valid bytes on either side of the bad
        // one are kept.
        QTest::newRow("invalid byte replaced") << QByteArray("a\xFFz") << QByteArray("\"a\xEF\xBF\xBDz\"");
        QTest::newRow("cut sequence replaced") << QByteArray("a\xC3") << QByteArray("\"a\xEF\xBF\xBD\"");
        // These three bytes would encode U+D800, which UTF-8 forbids. Each byte is replaced on its
        // own, hence three replacement characters.
        QTest::newRow("surrogate replaced")
            << QByteArray("\xED\xA0\x80") << QByteArray("\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    }
    void strings()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, json);
        std::string out;
        // The length is passed explicitly, so the input's end does not depend on a terminating
        // zero.
        appendJsonString(out, std::string_view(input.constData(), input.size()));
        QCOMPARE(QByteArray::fromStdString(out), json);
    }

    void keysInDeclaredOrderAndAbsentLeftOut()
    {
        ReportWriter w;
        w.value(Probe{0.5, std::nullopt, "x", std::nullopt});
        // An empty optional drops its key altogether rather than writing null.
        QCOMPARE(w.bytes(), std::string(R"({"zeta":0.5,"path":"x"})"));

        ReportWriter full;
        full.value(Probe{1, 2, "a/b", std::vector<float>{0.5f, -1.0f}});
        QCOMPARE(full.bytes(), std::string(R"({"zeta":1,"alpha":2,"path":"a\/b","list":[0.5,-1]})"));
        QVERIFY(full.ok());

        // A JSON reader gives the escaped path back unchanged.
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(full.bytes()));
        QCOMPARE(document.object().value("path").toString(), QString("a/b"));
    }

    void nonFiniteNumberFailsTheReport_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumberFailsTheReport()
    {
        QFETCH(double, value);
        const Outcome outcome = reportOutcome(Probe{value, std::nullopt, "x", std::nullopt});
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.out.empty());
        QVERIFY(!outcome.error.empty());

        // Here the bad value follows a good element, and the cast to float keeps NaN and the
        // infinities as they are. The output must still be empty, with no partial list left in it.
        const Outcome inList =
            reportOutcome(Probe{0, std::nullopt, "x", std::vector<float>{1.0f, static_cast<float>(value)}});
        QCOMPARE(inList.status, 1);
        QVERIFY(inList.out.empty());
    }

    // The three frames differ in what they hold: faces and text, a subject without faces, then a
    // face without a print beside an empty text list.
    void facesReportForm()
    {
        FacesReport report;
        report.width = 1920;
        report.height = 1080;
        report.fps = double(29.97f);
        report.duration = 2.5;
        FrameRecord first;
        first.t = round3(2.0625);
        // The values are positional, in the order the keys appear in the expected text: x, y, w,
        // h, mouth, lip, top, bottom, conf, print.
        FaceRecord face{0.25, 0.125,          0.5, 0.375,         0.3,
                        0.05, round3(0.0625), 1,   double(0.75f), std::vector<float>{0.5f, -0.5f}};
        first.faces.push_back(face);
        first.text = std::vector<TextLineRecord>{{0.1, 0.8, 0.3, 0.05, "LIVE / now"}};
        FrameRecord second;
        second.t = 2.5;
        second.subject = SubjectRecord{0.2, 0.3, 0.4, 0.5, 0.25};
        FrameRecord third;
        third.t = 3;
        // A list that is present but empty is written as "text":[], while the second frame, whose
        // text was never set, has no such key.
        third.text = std::vector<TextLineRecord>{};
        // The first frame already holds its own copy of the face, so clearing the print here
        // affects only the third frame.
        face.print.reset();
        third.faces.push_back(face);
        report.frames = {first, second, third};
        report.cuts = {1.5};

        const Outcome outcome = reportOutcome(report);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(
            outcome.out,
            std::string(R"({"width":1920,"height":1080,"fps":29.969999313354492,"duration":2.5,"frames":[)"
                        R"({"t":2.063,"faces":[{"x":0.25,"y":0.125,"w":0.5,"h":0.375,"mouth":0.3,"lip":0.05,)"
                        R"("top":0.063,"bottom":1,"conf":0.75,"print":[0.5,-0.5]}],)"
                        R"("text":[{"x":0.1,"y":0.8,"w":0.3,"h":0.05,"s":"LIVE \/ now"}]},)"
                        R"({"t":2.5,"faces":[],"subject":{"x":0.2,"y":0.3,"w":0.4,"h":0.5,"conf":0.25}},)"
                        R"({"t":3,"faces":[{"x":0.25,"y":0.125,"w":0.5,"h":0.375,"mouth":0.3,"lip":0.05,)"
                        R"("top":0.063,"bottom":1,"conf":0.75}],"text":[]}],"cuts":[1.5]})"));
    }

    // With nothing found, "frames" and "cuts" still appear as empty arrays, unlike optional
    // fields, which vanish when unset.
    void emptyReport()
    {
        FacesReport report;
        report.width = 320;
        report.height = 240;
        report.fps = 25;
        report.duration = 0.5;
        QCOMPARE(reportOutcome(report).out,
                 std::string(R"({"width":320,"height":240,"fps":25,"duration":0.5,"frames":[],"cuts":[]})"));
    }
};

TAVO_TEST_GUILESS_MAIN(ReportWriterTest)
#include "test_report_writer.moc"
