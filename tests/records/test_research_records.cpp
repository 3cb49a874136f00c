// Research and episode brief records: which answers decode, which fail and where, and what encodes.
#include "../support/TestMain.h"
#include "Records/Json.h"
#include "Records/Research.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

// Checks how JSON answers decode into VideoResearch and EpisodeBrief, and what those records
// encode to. Each table test pairs a _data slot with the slot of the same name without the suffix:
// Qt Test builds the rows first, then runs the test once per row, so the QFETCH names and types
// must match the addColumn calls. The remaining slots check decoded field values, exact output
// bytes and equality.
class ResearchRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A key holding an empty object gives a present record with default fields, while a missing
    // key gives nullopt. QVERIFY leaves the slot when it fails, so the dereferences after it run
    // only on a decoded show.
    void emptyObjectsAreValid()
    {
        const auto research = decode<VideoResearch>(R"({"show":{}})");
        QVERIFY(research.ok());
        QVERIFY(research->show.has_value());
        QCOMPARE(*research->show, ResearchShow{});
        QCOMPARE(research->guests, std::nullopt);
        QCOMPARE(research->performance, std::nullopt);
        QCOMPARE(research->advice, std::nullopt);
        QCOMPARE(decode<EpisodeBrief>("{}").value(), EpisodeBrief{});
    }

    void researchDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath"); // empty: decodes

        QTest::newRow("guest with only a name") << QByteArray(R"({"guests":[{"name":"Ana"}]})") << "";
        // The path counts list items from zero: the first guest is valid, so the second one is
        // reported as guests[1].
        QTest::newRow("guest without a name")
            << QByteArray(R"({"guests":[{"name":"Ana"},{"role":"CEO"}]})") << "guests[1].name";
        // For a required field, null fails at the same path as a missing key would.
        QTest::newRow("guest name null") << QByteArray(R"({"guests":[{"name":null}]})") << "guests[0].name";
        QTest::newRow("full tab") << QByteArray(
                                         R"({"performance":{"shorts":{"count":3,"median":1,"top_floor":9}}})")
                                  << "";
        QTest::newRow("tab without top floor")
            << QByteArray(R"({"performance":{"shorts":{"count":3,"median":1}}})")
            << "performance.shorts.top_floor";
        // The median must be a whole number: 1200.5 is refused, not rounded to 1200 or 1201.
        QTest::newRow("fractional median")
            << QByteArray(R"({"performance":{"videos":{"count":3,"median":1200.5,"top_floor":9}}})")
            << "performance.videos.median";
        QTest::newRow("followers as text")
            << QByteArray(R"({"show":{"followers":"12k"}})") << "show.followers";
        // Unlike the median, the cadence takes a fraction, so 3.5 decodes.
        QTest::newRow("fractional cadence")
            << QByteArray(R"({"show":{"cadence_days":3.5,"title_style":"x"}})") << "";
        // Null counts as absent for an optional list, while a value of another type still fails at
        // the key itself.
        QTest::newRow("advice null") << QByteArray(R"({"advice":null})") << "";
        QTest::newRow("advice not a list") << QByteArray(R"({"advice":"post more"})") << "advice";
        QTest::newRow("show of wrong type") << QByteArray(R"({"show":[]})") << "show";
    }
    void researchDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<VideoResearch>(json);
        // The path column also carries the expected outcome: an empty path means the row must
        // decode. A failure whose own path is empty therefore can't be written as a row here.
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        // error() is read only after a failed decode; rows that decode have no path to compare.
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void briefDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");

        QTest::newRow("anchor with only idea") << QByteArray(R"({"anchor":{"idea":"x"}})") << "";
        QTest::newRow("anchor without idea")
            << QByteArray(R"({"anchor":{"quote":"x","start":1}})") << "anchor.idea";
        // The value of a number is text, so that "40%" keeps its sign; a bare 40 fails even though
        // it is a number.
        QTest::newRow("number value as number")
            << QByteArray(R"({"numbers":[{"value":40}]})") << "numbers[0].value";
        QTest::newRow("number value as text")
            << QByteArray(R"({"numbers":[{"value":"40%","start":2}]})") << "";
        // A trailer line needs its end, whereas an anchor decodes with nothing but an idea.
        QTest::newRow("trailer line without end")
            << QByteArray(R"({"trailer":[{"quote":"q","start":1}]})") << "trailer[0].end";
        QTest::newRow("trailer line without angle or evokes")
            << QByteArray(R"({"trailer":[{"quote":"q","start":1,"end":2}]})") << "";
        QTest::newRow("theme without title")
            << QByteArray(R"({"themes":[{"detail":"d"}]})") << "themes[0].title";
        QTest::newRow("why it matters of wrong type")
            << QByteArray(R"({"why_it_matters":1})") << "why_it_matters";
    }
    void briefDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<EpisodeBrief>(json);
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void decodedValuesLandInTheirFields()
    {
        // The brief is one object split over two raw strings, which the compiler joins; the comma
        // closing the first part separates the two keys.
        const auto brief = decode<EpisodeBrief>(
            R"({"why_it_matters":"w","anchor":{"idea":"i","end":4.5},)"
            R"("trailer":[{"quote":"q","start":1,"end":2.25,"angle":"bold claim","evokes":"awe"}]})");
        QVERIFY(brief.ok());
        QCOMPARE(brief->whyItMatters, std::optional<QString>("w"));
        // 4.5 and 2.25 have exact binary forms, so plain equality is enough. The anchor has an end
        // but no start, which shows that the two are filled independently.
        QCOMPARE(brief->anchor->end, std::optional<double>(4.5));
        QCOMPARE(brief->anchor->start, std::nullopt);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(brief->trailer->at(0), (TrailerLine{"q", 1, 2.25, QString("bold claim"), QString("awe")}));
    }

    void encoding()
    {
        EpisodeBrief brief;
        brief.guest = "Ana, founder";
        // The comparison is on raw bytes, so it pins key names, key order and the lack of spaces.
        // Optional fields that were not set leave no key behind, not even a null.
        QCOMPARE(encode(brief).json, QByteArray(R"({"guest":"Ana, founder"})"));
        // Required fields are written even at their defaults, so an empty tab still sends three
        // zeros.
        QCOMPARE(encode(ResearchTab{}).json, QByteArray(R"({"count":0,"median":0,"top_floor":0})"));
        // An empty list is still sent; none is not.
        VideoResearch research;
        research.advice = QList<QString>{};
        QCOMPARE(encode(research).json, QByteArray(R"({"advice":[]})"));
    }

    void trailerOrderMatters()
    {
        const TrailerLine a{"a", 1, 2, {}, {}};
        const TrailerLine b{"b", 3, 4, {}, {}};
        EpisodeBrief first, second;
        first.trailer = QList<TrailerLine>{a, b};
        second.trailer = QList<TrailerLine>{b, a};
        // Both lists hold the same two lines, but [a, b] and [b, a] already differ at index 0.
        // Giving the second brief the first order makes the records equal again.
        QVERIFY(first != second);
        second.trailer = QList<TrailerLine>{a, b};
        QVERIFY(first == second);
    }
};

// A class with Q_OBJECT in a .cpp needs its generated .moc included in that same file, after the
// class definition.
TAVO_TEST_GUILESS_MAIN(ResearchRecordsTest)
#include "test_research_records.moc"
