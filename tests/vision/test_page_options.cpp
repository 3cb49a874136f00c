// The page subcommands' command lines, their frame and scroll arithmetic, their reports, and the two small
// helpers the browser link rests on: the file address of a page and the reader of the browser's messages.
#include "../support/TestMain.h"
#include "ArgumentLine.h"
#include "CommandLine.h"
#include "JsonValue.h"
#include "PageHost.h"
#include "PageSnapper.h"
#include "Plate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <variant>

using namespace tavo::vision;
using visiontest::split;

// Feeds command lines, split into words, to the option readers of three subcommands and compares
// what comes back: filled options or a failed Outcome with its message. A data function fills a
// table and the test function of the same name runs once for each row, so a new case is usually a
// new row. Further tests call the frame and scroll arithmetic, the report writer, the dispatcher,
// the file address helper and the JSON reader directly. The tests share one temporary folder and
// the page in it, made before the first table is filled.
Q_DECLARE_METATYPE(PlateOptions)
Q_DECLARE_METATYPE(SnapOptions)
Q_DECLARE_METATYPE(ScrollOptions)

namespace {

// Turns a reader's result into one string to compare: empty for options, the message for a proper
// failure, a marker text for an Outcome of another shape. The tests compare this with the expected
// text before they take the options out with std::get, which throws when the variant holds an
// Outcome.
template <typename Options> QString failureOf(const std::variant<Options, Outcome> &read)
{
    if (const auto *failure = std::get_if<Outcome>(&read)) {
        // A refusal has status 1 and leaves its output empty. If either differs, the marker below
        // is returned, so the comparison in the calling test fails and shows it.
        if (failure->status == 1 && failure->out.empty())
            return QString::fromStdString(failure->error);
        return QStringLiteral("<not a failure>");
    }
    return {};
}

// The length is passed along, so the conversion does not depend on a null character at the end of
// the text. The tests compare with these constants, so rewording a usage text needs no change
// here.
const QString plateUsageText = QString::fromUtf8(plateUsage.data(), int(plateUsage.size()));
const QString snapUsageText = QString::fromUtf8(snapUsage.data(), int(snapUsage.size()));
const QString scrollUsageText = QString::fromUtf8(scrollUsage.data(), int(scrollUsage.size()));

} // namespace

class PageOptionsTest : public QObject {
    Q_OBJECT
private:
    // Removed with its contents when the test object is destroyed, so the page lasts for the whole
    // run.
    QTemporaryDir m_folder;
    // Set in initTestCase, which Qt Test runs before the data functions, so the tables can already
    // use it.
    QString m_page;

private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the test functions, so they never see an unset
    // page path.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_page = m_folder.filePath(QStringLiteral("page.html"));
        QFile file(m_page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>plate</p>");
    }

    void plateOptions_data()
    {
        QTest::addColumn<QString>("line"); // PAGE stands for the page file
        // A struct can be a column because Q_DECLARE_METATYPE makes it known to Qt's meta-type
        // system.
        QTest::addColumn<PlateOptions>("expected");
        // Starts from default options and applies the row's change, so a row names just the fields
        // that differ and also checks that the others keep their defaults.
        const auto with = [this](auto change) {
            PlateOptions o;
            o.page = m_page.toStdString();
            o.output = "out.mp4";
            change(o);
            return o;
        };
        QTest::newRow("defaults") << "PAGE --out out.mp4" << with([](PlateOptions &) {});
        // 1081 becomes 1080. 961.9 loses its fraction and then its odd unit, which gives 960 and
        // not 962.
        QTest::newRow("odd sides round down to even")
            << "PAGE --out out.mp4 --width 1081 --height 961.9" << with([](PlateOptions &o) {
                   o.width = 1080;
                   o.height = 960;
               });
        // Both ends of the range are accepted. The refusals table has the values just outside:
        // 8193, and 1.5, which comes down to no even side.
        QTest::newRow("sides from 2 to 8192")
            << "PAGE --out out.mp4 --width 8192 --height 2" << with([](PlateOptions &o) {
                   o.width = 8192;
                   o.height = 2;
               });
        // Text that is no number and an option with no value after it are treated alike: neither
        // is an error. Compare --out, whose missing value is refused.
        QTest::newRow("a side that is no number takes its default")
            << "PAGE --out out.mp4 --width abc --height" << with([](PlateOptions &) {});
        // A frame rate outside 1 to 60 is moved to the nearer end, unlike a side outside its
        // range, which is refused.
        QTest::newRow("fps above 60")
            << "PAGE --out out.mp4 --fps 100" << with([](PlateOptions &o) { o.fps = 60; });
        QTest::newRow("fps 0") << "PAGE --out out.mp4 --fps 0" << with([](PlateOptions &o) { o.fps = 1; });
        // The fraction is dropped, not rounded: 29.97 gives 29 where rounding would give 30.
        QTest::newRow("fps whole part")
            << "PAGE --out out.mp4 --fps 29.97" << with([](PlateOptions &o) { o.fps = 29; });
        QTest::newRow("seconds above 30")
            << "PAGE --out out.mp4 --seconds 60" << with([](PlateOptions &o) { o.seconds = 30; });
        // Seconds are held between 0.2 and 30, and a value inside that range keeps its fraction,
        // as the 0.25 row shows.
        QTest::newRow("seconds below 0.2")
            << "PAGE --out out.mp4 --seconds 0.01" << with([](PlateOptions &o) { o.seconds = 0.2; });
        QTest::newRow("seconds keep their fraction")
            << "PAGE --out out.mp4 --seconds 0.25" << with([](PlateOptions &o) { o.seconds = 0.25; });
        // The word after --out is the file name even when it looks like an option, so --seconds is
        // not read as one here and the duration stays at its default.
        QTest::newRow("alpha anywhere, out taken verbatim")
            << "PAGE --alpha --out --seconds" << with([](PlateOptions &o) {
                   o.alpha = true;
                   o.output = "--seconds";
               });
    }
    void plateOptions()
    {
        QFETCH(QString, line);
        QFETCH(PlateOptions, expected);
        const auto read = readPlateOptions(split(QString(line).replace(QStringLiteral("PAGE"), m_page)));
        // A failed comparison returns from the test, so the next line is reached with options in
        // the variant.
        QCOMPARE(failureOf(read), QString());
        QVERIFY(std::get<PlateOptions>(read) == expected);
    }

    // The cases that end in a message instead of an adjusted value. A missing page or an unusable
    // side gives the whole usage text, while a missing output has a message of its own.
    void plateRefusals_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        const QString noOut = QStringLiteral("plate needs --out <file>");
        QTest::newRow("nothing") << "" << plateUsageText;
        // The page has to be the first argument; an option in its place is not skipped to find it.
        QTest::newRow("options first") << "--out o.mp4 PAGE" << plateUsageText;
        QTest::newRow("no --out") << "PAGE --width 640" << noOut;
        // With no word after it, --out counts as not given.
        QTest::newRow("--out last") << "PAGE --out" << noOut;
        QTest::newRow("width zero") << "PAGE --out o.mp4 --width 0" << plateUsageText;
        QTest::newRow("width negative") << "PAGE --out o.mp4 --width -640" << plateUsageText;
        QTest::newRow("width one leaves no even side") << "PAGE --out o.mp4 --width 1.5" << plateUsageText;
        // Rounding down to even would make 8193 an allowed 8192, so this row holds the limit to
        // the value as given, before rounding.
        QTest::newRow("height above 8192") << "PAGE --out o.mp4 --height 8193" << plateUsageText;
        QTest::newRow("height infinite") << "PAGE --out o.mp4 --height inf" << plateUsageText;
        // A double this large fits no 64-bit integer, and converting it would be undefined
        // behaviour in C++, so the range has to be judged on the double.
        QTest::newRow("width beyond 64 bits") << "PAGE --out o.mp4 --width 1e300" << plateUsageText;
    }
    void plateRefusals()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        const auto read = readPlateOptions(split(QString(line).replace(QStringLiteral("PAGE"), m_page)));
        QCOMPARE(failureOf(read), message);
    }

    void plateMissingPageNamesItsAbsolutePath()
    {
        const auto read = readPlateOptions({"missing.html", "--out", "o.mp4"});
        // The reader is given a relative name, and its message has to show that name resolved
        // against the working directory.
        QCOMPARE(failureOf(read), QStringLiteral("no page at ") + QDir::current().filePath("missing.html"));
        // A folder is a page too: the browser shows its listing.
        const auto folder = readPlateOptions({m_folder.path().toStdString(), "--out", "o.mp4"});
        QCOMPARE(failureOf(folder), QString());
    }

    // The count is seconds times fps, rounded to the nearest whole frame and never below 1.
    void plateFrameCounts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("defaults") << 4.0 << 30 << qint64(120);
        QTest::newRow("7.5 rounds up") << 0.25 << 30 << qint64(8);
        QTest::newRow("0.2 rounds to 0, held at 1") << 0.2 << 1 << qint64(1);
        // 1.25 x 2 is 2.5, which tells the rounding rules apart: half to even would give 2. The
        // 7.5 row cannot, since both rules give 8.
        QTest::newRow("half away from zero") << 1.25 << 2 << qint64(3);
        // The largest values the options allow, 30 seconds at 60 frames a second, give 1800
        // frames.
        QTest::newRow("longest") << 30.0 << 60 << qint64(1800);
    }
    void plateFrameCounts()
    {
        QFETCH(double, seconds);
        QFETCH(int, fps);
        QFETCH(qint64, frames);
        QCOMPARE(plateFrameCount(seconds, fps), frames);
    }

    // One table holds both outcomes: an empty failure marks a line that must be read, and a filled
    // one is the message of a line that must be refused.
    void snapOptions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<SnapOptions>("expected");
        const auto with = [](int width, int height, std::string address = "https://example.com/a?b=1#c") {
            return SnapOptions{std::move(address), "shot.png", width, height};
        };
        // Fills the expected column of the refused rows, where the test does not compare it.
        const SnapOptions none;
        QTest::newRow("defaults") << "https://example.com/a?b=1#c --out shot.png" << QString()
                                  << with(1280, 1500);
        QTest::newRow("http with a port") << "http://127.0.0.1:8080/ --out shot.png" << QString()
                                          << with(1280, 1500, "http://127.0.0.1:8080/");
        // Sides out of range are moved to the nearest limit here, not refused as for a plate: the
        // width to 320 or 2560, the height to 600 or 4000.
        QTest::newRow("narrow and short")
            << "https://example.com/a?b=1#c --out shot.png --width 100 --height 100" << QString()
            << with(320, 600);
        QTest::newRow("wide and tall")
            << "https://example.com/a?b=1#c --out shot.png --width 5000 --height 10000" << QString()
            << with(2560, 4000);
        QTest::newRow("whole part")
            << "https://example.com/a?b=1#c --out shot.png --width 1280.9 --height 700.5" << QString()
            << with(1280, 700);
        QTest::newRow("file address") << "file:///tmp/a.html --out shot.png" << snapUsageText << none;
        QTest::newRow("ftp address") << "ftp://example.com/ --out shot.png" << snapUsageText << none;
        // The scheme is matched in lower case only, so the same address in capitals is refused.
        QTest::newRow("scheme in capitals") << "HTTPS://example.com/ --out shot.png" << snapUsageText << none;
        QTest::newRow("bare word") << "example --out shot.png" << snapUsageText << none;
        QTest::newRow("plain path") << "/tmp/page.html --out shot.png" << snapUsageText << none;
        QTest::newRow("no host") << "https:// --out shot.png" << snapUsageText << none;
        // A percent sign has to be followed by two hexadecimal digits, and zz is not.
        QTest::newRow("broken escape") << "https://example.com/%zz --out shot.png" << snapUsageText << none;
        QTest::newRow("options first") << "--out shot.png https://example.com/" << snapUsageText << none;
        QTest::newRow("nothing") << "" << snapUsageText << none;
        QTest::newRow("no --out") << "https://example.com/"
                                  << "snap needs --out <file>" << none;
        QTest::newRow("--out last") << "https://example.com/ --out"
                                    << "snap needs --out <file>" << none;
    }
    void snapOptions()
    {
        QFETCH(QString, line);
        QFETCH(QString, failure);
        QFETCH(SnapOptions, expected);
        const auto read = readSnapOptions(split(line));
        QCOMPARE(failureOf(read), failure);
        // A refused row has no options to take out, and std::get would throw on it.
        if (failure.isEmpty())
            QVERIFY(std::get<SnapOptions>(read) == expected);
    }

    void scrollOptions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<ScrollOptions>("expected");
        const auto with = [](auto change) {
            ScrollOptions o;
            o.address = "https://example.com/";
            o.output = "frames";
            change(o);
            return o;
        };
        const ScrollOptions none;
        // Ends in a space so that a row can append its options directly.
        const QString base = QStringLiteral("https://example.com/ --out frames ");
        QTest::newRow("defaults") << base << QString() << with([](ScrollOptions &) {});
        // Every value lies below its range and is raised to the lower limit. The smallest height
        // is 320, where a snap has 600.
        QTest::newRow("low bounds") << base + "--width 100 --height 100 --seconds 0.5 --fps 2 --distance -1"
                                    << QString() << with([](ScrollOptions &o) {
                                           o.width = 320;
                                           o.height = 320;
                                           o.seconds = 1;
                                           o.fps = 5;
                                           o.distance = 0;
                                       });
        // The same for the upper limits: sides 2560, 12 seconds, 30 frames a second and a distance
        // of 6.
        QTest::newRow("high bounds") << base +
                                            "--width 9000 --height 9000 --seconds 20 --fps 100 --distance 10"
                                     << QString() << with([](ScrollOptions &o) {
                                            o.width = 2560;
                                            o.height = 2560;
                                            o.seconds = 12;
                                            o.fps = 30;
                                            o.distance = 6;
                                        });
        // Only the sides lose their fraction. A frame rate of 5.5 stays 5.5, where a plate would
        // take 5.
        QTest::newRow("fractions kept where they count")
            << base + "--width 1000.7 --seconds 1.5 --fps 5.5 --distance 0.25" << QString()
            << with([](ScrollOptions &o) {
                   o.width = 1000;
                   o.seconds = 1.5;
                   o.fps = 5.5;
                   o.distance = 0.25;
               });
        QTest::newRow("javascript address") << "javascript:alert(1) --out frames" << scrollUsageText << none;
        QTest::newRow("nothing") << "" << scrollUsageText << none;
        QTest::newRow("no --out") << "https://example.com/ --fps 5"
                                  << "scroll needs --out <folder>" << none;
    }
    void scrollOptions()
    {
        QFETCH(QString, line);
        QFETCH(QString, failure);
        QFETCH(ScrollOptions, expected);
        const auto read = readScrollOptions(split(line));
        QCOMPARE(failureOf(read), failure);
        if (failure.isEmpty())
            QVERIFY(std::get<ScrollOptions>(read) == expected);
    }

    void scrollArithmetic()
    {
        QCOMPARE(scrollPositionCount(4, 15), qint64(60));
        QCOMPARE(scrollPositionCount(1, 5), qint64(5));
        QCOMPARE(scrollPositionCount(1.5, 5.5), qint64(8)); // 8.25 with the fraction dropped
        // 0.1 x 5 is 0.5, which would leave no position at all; the count is held at 2, enough for
        // a start and an end.
        QCOMPARE(scrollPositionCount(0.1, 5), qint64(2));

        // The travel is the distance in viewport heights, 1.5 x 960 = 1440, limited to what lies
        // below the first view: 5000 - 960 = 4040 here, but 1500 - 960 = 540 in the next case.
        QCOMPARE(scrollTravel(1.5, 960, 5000), 1440.0);
        QCOMPARE(scrollTravel(1.5, 960, 1500), 540.0); // no further than the page goes
        QCOMPARE(scrollTravel(1.5, 960, 960), 0.0);
        QCOMPARE(scrollTravel(1.5, 960, 400), 0.0); // a page shorter than the viewport never scrolls back
        QCOMPARE(scrollTravel(0, 960, 5000), 0.0);

        // The defaults on a long page: at rest for the first nine positions, eased in and out, ending exactly
        // at the travel.
        const QList<qint64> expected{0,    0,    0,    0,    0,    0,    0,    0,    0,    3,    9,    16,
                                     25,   37,   51,   67,   85,   105,  127,  151,  178,  207,  237,  270,
                                     305,  343,  382,  423,  467,  513,  561,  611,  663,  717,  772,  824,
                                     874,  922,  968,  1012, 1054, 1093, 1131, 1166, 1199, 1230, 1259, 1286,
                                     1310, 1333, 1353, 1371, 1387, 1401, 1413, 1422, 1430, 1435, 1438, 1440};
        QList<qint64> positions;
        for (int i = 0; i < 60; ++i)
            positions.append(scrollPosition(i, 60, 1440));
        // The list is compared whole, so a change to the easing shows up at the first position
        // that moves.
        QCOMPARE(positions, expected);
        // With two positions there is no room for easing: the second is the last and has to be at
        // the full travel.
        QCOMPARE(scrollPosition(1, 2, 540), qint64(540));
        QCOMPARE(scrollPosition(1, 2, 0), qint64(0));
    }

    // The reports are compared as text because a parsed JSON object would not show the order of
    // its keys. The text also fixes the escaped slashes and quotes, and that 960 is written
    // without a fraction while 5000.5 keeps its own.
    void reportsKeepTheirKeyOrder()
    {
        const auto text = [](const auto &report) {
            return QString::fromStdString(reportOutcome(report).out);
        };
        QCOMPARE(text(PlateReport{120, 1080, 960, 30, "/tmp/p.mp4"}),
                 QStringLiteral(
                     "{\"frames\":120,\"width\":1080,\"height\":960,\"fps\":30,\"out\":\"\\/tmp\\/p.mp4\"}"));
        QCOMPARE(text(SnapReport{2560, 3000, "/a/s.png"}),
                 QStringLiteral("{\"width\":2560,\"height\":3000,\"out\":\"\\/a\\/s.png\"}"));
        QCOMPARE(text(ScrollReport{1080, 960, 60, "/f", 5000.5, "A \"title\""}),
                 QStringLiteral(
                     "{\"width\":1080,\"height\":960,\"frames\":60,\"out\":\"\\/f\",\"page_height\":5000.5,"
                     "\"title\":\"A \\\"title\\\"\"}"));
        QCOMPARE(text(ScrollReport{1080, 960, 2, "/f", 960, ""}),
                 QStringLiteral("{\"width\":1080,\"height\":960,\"frames\":2,\"out\":\"\\/"
                                "f\",\"page_height\":960,\"title\":\"\"}"));
    }

    // The first word picks the subcommand by exact case. Each line is one its reader refuses, so
    // the usage text that comes back tells which reader was reached, and nothing is rendered.
    void dispatchChoosesThePageSubcommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("plate") << "plate" << plateUsageText;
        QTest::newRow("snap") << "snap --out a.png" << snapUsageText;
        QTest::newRow("scroll") << "scroll ftp://x --out f" << scrollUsageText;
        QTest::newRow("other case") << "Plate page.html --out a.mp4"
                                    << QString::fromUtf8(usageText.data(), int(usageText.size()));
    }
    void dispatchChoosesThePageSubcommands()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        const Outcome outcome = dispatch(split(line));
        QCOMPARE(outcome.status, 1);
        QCOMPARE(QString::fromStdString(outcome.error), message);
    }

    void fileAddresses()
    {
        QCOMPARE(fileUrl("/tmp/plates/a-b_c.~1.html"), std::string("file:///tmp/plates/a-b_c.~1.html"));
        // Characters that would end or change the address are escaped, as is every byte outside ASCII.
        QCOMPARE(fileUrl("/tmp/a b/%#?;.html"), std::string("file:///tmp/a%20b/%25%23%3F%3B.html"));
        // The accented letter is two bytes in UTF-8, and each byte gets its own escape with
        // capital digits.
        QCOMPARE(fileUrl("/tmp/caf\xc3\xa9.html"), std::string("file:///tmp/caf%C3%A9.html"));
    }

    void browserMessages()
    {
        const auto message =
            JsonValue::parse("{\"id\":7,\"result\":{\"result\":{\"type\":\"string\",\"value\":\"a\\\"\\\\\\/"
                             "\\n\\u00e9\\ud83d\\ude00\"}},\"x\":[1,-2.5e2,true,null]}");
        QVERIFY(message);
        QCOMPARE((*message)["id"].number(), 7.0);
        QCOMPARE((*message)["result"]["result"]["value"].string(),
                 std::string("a\"\\/\n\xc3\xa9\xf0\x9f\x98\x80"));
        QCOMPARE((*message)["x"].items().size(), std::size_t(4));
        QCOMPARE((*message)["x"].items()[1].number(), -250.0);
        QVERIFY((*message)["x"].items()[2].boolean());
        // Looking up an absent key gives a null value that can be looked into again, so a chain of
        // keys needs no check at each step. The next check shows that the lookup adds no key.
        QVERIFY((*message)["missing"]["deeper"].isNull());
        QVERIFY(!message->contains("missing"));
        // A lone half of a surrogate pair has no UTF-8 form; it reads as the replacement character.
        QCOMPARE(JsonValue::parse("\"\\ud83d!\"")->string(), std::string("\xef\xbf\xbd!"));

        // Among these are a value followed by more text, a number with a leading zero, one too
        // large for a double (1e999), an unknown escape and a key that is no string.
        for (const char *broken : {"", "{", "{\"a\":1,}", "[1 2]", "{\"a\":1} x", "01x", "1e999", "\"a\\q\"",
                                   "\"open", "tru", "[-]", "{1:2}"})
            QVERIFY2(!JsonValue::parse(broken), broken);
        // The brackets are balanced, so the nesting alone is the reason for the refusal: 300
        // levels are too many, 200 are still read.
        const std::string deep(300, '[');
        QVERIFY(!JsonValue::parse(deep + std::string(300, ']')));
        QVERIFY(JsonValue::parse(std::string(200, '[') + std::string(200, ']')));
    }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a source file,
// not a header, needs its generated code compiled here; without it the test does not link.
TAVO_TEST_GUILESS_MAIN(PageOptionsTest)
#include "test_page_options.moc"
