// Reading options, bounding them, choosing the subcommand, and the failure convention of the built tool.
#include "../support/TestMain.h"
#include "ArgumentLine.h"
#include "CommandLine.h"
#include "VisionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tavo::vision;
using visiontest::split;

// The data table below holds its expected values in this optional type, and the declaration makes
// it known to Qt's meta-type system, which addColumn and QFETCH go through.
Q_DECLARE_METATYPE(std::optional<double>)

class CommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix which spellings count as a number. Decimals, exponents, either sign and C
    // hexadecimal floats do. A leading space, trailing text, an empty string or nan make the
    // option read as absent, not as zero.
    void argumentValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<std::optional<double>>("expected");
        const auto none = std::optional<double>();
        QTest::newRow("plain") << QStringList{"faces", "v.mp4", "--fps", "2"} << std::optional<double>(2);
        QTest::newRow("fraction") << QStringList{"--fps", "1.5"} << std::optional<double>(1.5);
        QTest::newRow("exponent") << QStringList{"--fps", "2e1"} << std::optional<double>(20);
        QTest::newRow("negative") << QStringList{"--fps", "-3"} << std::optional<double>(-3);
        QTest::newRow("plus sign") << QStringList{"--fps", "+3"} << std::optional<double>(3);
        // A C hexadecimal float: 0x1p3 is 1 times 2 to the power 3, so 8.
        QTest::newRow("hexadecimal") << QStringList{"--fps", "0x1p3"} << std::optional<double>(8);
        QTest::newRow("first occurrence wins")
            << QStringList{"--fps", "2", "--fps", "10"} << std::optional<double>(2);
        QTest::newRow("absent") << QStringList{"faces", "v.mp4"} << none;
        // The name stands last, so there is no element after it to read a value from.
        QTest::newRow("last element") << QStringList{"faces", "v.mp4", "--fps"} << none;
        // The value is whatever element follows the name. Here that is "--width", which is no
        // number, and the 400 further on is not taken in its place.
        QTest::newRow("followed by an option") << QStringList{"--fps", "--width", "400"} << none;
        QTest::newRow("not a number") << QStringList{"--fps", "abc"} << none;
        QTest::newRow("trailing text") << QStringList{"--fps", "3x"} << none;
        QTest::newRow("leading space") << QStringList{"--fps", " 3"} << none;
        QTest::newRow("empty") << QStringList{"--fps", ""} << none;
        QTest::newRow("two signs") << QStringList{"--fps", "+-3"} << none;
        QTest::newRow("nan is no number") << QStringList{"--fps", "nan"} << none;
        QTest::newRow("name differs in case") << QStringList{"--FPS", "3"} << none;
        QTest::newRow("name=value form") << QStringList{"--fps=3"} << none;
    }
    // The rows are kept as Qt strings for the table and converted here, because the code under
    // test takes std::string arguments.
    void argumentValues()
    {
        QFETCH(QStringList, args);
        QFETCH(std::optional<double>, expected);
        Arguments list;
        for (const QString &a : args)
            list.push_back(a.toStdString());
        QCOMPARE(argument("--fps", list), expected);
    }

    void infinityIsANumber()
    {
        // Infinity parses as a number, unlike nan, so an option read without bounds can be
        // infinite and its user has to cope with that.
        const auto value = argument("--end", {"--end", "inf"});
        QVERIFY(value && std::isinf(*value) && *value > 0);
        // With bounds, infinity is held to the nearer limit, 30 or 1. The default of 6 is for
        // values that are absent or unreadable.
        QCOMPARE(boundedArgument("--fps", {"--fps", "inf"}, 6, {1, 30}), 30.0);
        QCOMPARE(boundedArgument("--fps", {"--fps", "-inf"}, 6, {1, 30}), 1.0);
    }

    void textArguments()
    {
        QCOMPARE(textArgument("--out", split("matte --image a.png --out b/c.png")),
                 std::optional<std::string>("b/c.png"));
        QCOMPARE(textArgument("--out", split("matte --out")), std::optional<std::string>());
        QCOMPARE(textArgument("--out", split("matte --image a.png")), std::optional<std::string>());
        // Taken verbatim, even when it looks like another option.
        QCOMPARE(textArgument("--out", split("--out --alpha")), std::optional<std::string>("--alpha"));
    }

    // Each row is a whole command line with the result expected for two options, so a row also
    // shows that a bad value for one leaves the other alone. The defaults are 6 and 64, the ranges
    // 1 to 30 and 16 to 2048.
    void bounds_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("printSize");
        QTest::newRow("defaults") << "faces v.mp4" << 6.0 << 64;
        QTest::newRow("above") << "faces v.mp4 --fps 100 --print-size 5000" << 30.0 << 2048;
        QTest::newRow("zero and small") << "faces v.mp4 --fps 0 --print-size 5" << 1.0 << 16;
        QTest::newRow("negative") << "faces v.mp4 --fps -3 --print-size -100" << 1.0 << 16;
        // Text that is no number gives the default, whereas a number out of range gives the
        // nearest bound: "abc" becomes 6, but -3 in the row above becomes 1.
        QTest::newRow("not numbers") << "faces v.mp4 --fps abc --print-size x" << 6.0 << 64;
        QTest::newRow("whole number cut toward zero") << "faces v.mp4 --print-size 100.9" << 6.0 << 100;
        // The trailing --fps has no value and falls back to 6, while --print-size 20 before it is
        // still read.
        QTest::newRow("trailing names") << "faces v.mp4 --print-size 20 --fps" << 6.0 << 20;
    }
    void bounds()
    {
        QFETCH(QString, line);
        QFETCH(double, fps);
        QFETCH(int, printSize);
        const Arguments args = split(line);
        QCOMPARE(boundedArgument("--fps", args, 6, {1, 30}), fps);
        // QCOMPARE needs both sides to have the same type, hence the cast of the int column.
        QCOMPARE(wholeArgument("--print-size", args, 64, {16, 2048}), static_cast<long long>(printSize));
    }

    // An empty bound leaves that side open. With a lower bound of 0 alone, -1 is raised to 0 and
    // 1e6 passes unchanged; with neither bound, -4 stays -4.
    void oneSidedBounds()
    {
        QCOMPARE(boundedArgument("--text-every", split("--text-every -1"), 0.5, {0, {}}), 0.0);
        QCOMPARE(boundedArgument("--text-every", split("--text-every 1e6"), 0.5, {0, {}}), 1e6);
        QCOMPARE(boundedArgument("--start", split("--start -4"), 0, {}), -4.0);
    }

    // No row is a valid call: the subcommand must match in case, must come first, and faces needs
    // a video after it.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("faces alone") << QStringList{"faces"};
        QTest::newRow("other case") << QStringList{"Faces", "clip.mp4"};
        QTest::newRow("unknown subcommand") << QStringList{"resize", "clip.mp4"};
        QTest::newRow("option first") << QStringList{"--fps", "6"};
    }
    // The same arguments go first through dispatch inside this process and then through the built
    // tool, which checks both the outcome and the way the tool prints it. The tool adds the line
    // break; the outcome's error text has none.
    void usage()
    {
        QFETCH(QStringList, args);
        Arguments list;
        for (const QString &a : args)
            list.push_back(a.toStdString());
        const Outcome outcome = dispatch(list);
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.out.empty());
        QCOMPARE(outcome.error,
                 std::string("usage: tavo-vision faces <video> --start <s> --end <s> [--fps 6]"));

        // The built tool: one line on standard error, nothing on standard output, status 1.
        const visiontest::ToolRun run = visiontest::runTool(args);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.error, QByteArray("usage: tavo-vision faces <video> --start <s> --end <s> [--fps 6]\n"));
    }

    // The video is given by a relative name with a space in it. The message must show it joined to
    // the folder handed to runTool, so a reader can tell where the tool looked.
    void missingVideoNamesItsAbsolutePath()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const visiontest::ToolRun run = visiontest::runTool({"faces", "no such.mp4"}, folder.path());
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.error,
                 ("no video track in " + QDir(folder.path()).filePath("no such.mp4") + "\n").toUtf8());
    }

    // A name with a line break in it cannot make the failure two lines: the engine reads one. Nor can any
    // other control character in it reach the terminal; other text, accented letters among it, stays as it
    // is.
    void failureStaysOneLine_data()
    {
        // Line feed and carriage return appear as \n and \r. The other control characters in these
        // rows appear as \x and two hexadecimal digits, so the tab becomes \x09 and not \t.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named"); // as the failure shows the name, after the folder
        QTest::newRow("video") << QStringList{"faces", "a\nb.mp4"} << "no video track in %1/a\\nb.mp4";
        QTest::newRow("plate page") << QStringList{"plate", "\r\n", "--out", "x.mp4"}
                                    << "no page at %1/\\r\\n";
        QTest::newRow("escape sequences") << QStringList{"faces", "\x1b]0;t\x07\x1b[2J\t\x7f.mp4"}
                                          << "no video track in %1/\\x1b]0;t\\x07\\x1b[2J\\x09\\x7f.mp4";
        // U+009B is the two bytes c2 9b in UTF-8, and both are shown escaped, while the accented
        // letter passes through. The literals are split after \x9b because a hexadecimal escape
        // takes every hex digit that follows, and the 2 would join it.
        QTest::newRow("C1 control, accented letter")
            << QStringList{"faces", QString::fromUtf8("\xc2\x9b"
                                                      "2J\xc3\xa9.mp4")}
            << QString::fromUtf8("no video track in %1/\\xc2\\x9b"
                                 "2J\xc3\xa9.mp4");
    }
    // The folder gets a new name on every run, so the rows hold %1 where its path belongs and the
    // comparison fills it in.
    void failureStaysOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const visiontest::ToolRun run = visiontest::runTool(args, folder.path());
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.error, (named.arg(folder.path()) + "\n").toUtf8());
    }

    void otherProtocolsAreNotOpened()
    {
        // The path is a file path: an address in another protocol's form is looked for as a file.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const visiontest::ToolRun run =
            visiontest::runTool({"faces", "http://127.0.0.1:9/v.mp4"}, folder.path());
        QCOMPARE(run.status, 1);
        // The comparison stops after "http:", so the test does not depend on how the slashes
        // behind it are written.
        QVERIFY(run.error.startsWith("no video track in " + folder.path().toUtf8() + "/http:"));
    }

    // Each use runs in a program of its own, which names only the libraries that use needs: `tavo-vision`
    // itself none of any use, pictures no image library beside FFmpeg, and no use another's.
    void eachUseLinksOnlyWhatItNeeds_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("refused"); // parts of library names it must not need
        // These are matched as parts of names, so "opencv" refuses every library whose file name
        // contains it, such as libopencv_core.
        const QStringList heavy{"opencv", "avformat", "avcodec", "dlib", "tesseract", "gdal"};
        QTest::newRow("the tool") << "tavo-vision" << heavy;
        // The FFmpeg libraries are missing from this list on purpose of the rule above: pictures
        // may use them, but no separate image library.
        QTest::newRow("matte") << "tavo-vision-matte"
                               << QStringList{"imgcodecs", "saliency", "dlib", "tesseract", "gdal"};
        QTest::newRow("page") << "tavo-vision-page"
                              << QStringList{"imgcodecs", "saliency", "dlib", "tesseract", "gdal"};
        QTest::newRow("faces") << "tavo-vision-faces" << QStringList{"imgcodecs", "gdal"};
    }
    // The programs are looked up in the folder of the built tool, and readelf lists the libraries
    // recorded in each. That covers direct dependencies; what those libraries load in turn is not
    // listed. The readelf command must be on the search path.
    void eachUseLinksOnlyWhatItNeeds()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, refused);
        const QString path =
            QFileInfo(testsupport::testPath(testsupport::visionExecutable)).dir().filePath(program);
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {"--dynamic", "--wide", path});
        QVERIFY(readelf.waitForFinished(60000) && readelf.exitCode() == 0);
        QStringList needed;
        for (const QByteArray &line : readelf.readAllStandardOutput().split('\n')) {
            // A matching line ends in the library's name in square brackets. Taking what follows
            // the bracket and dropping the last character turns "[libavcodec.so.60]" into
            // "libavcodec.so.60".
            if (line.contains("(NEEDED)"))
                needed.append(QString::fromUtf8(line.mid(line.indexOf('[') + 1).chopped(1)));
        }
        // With an empty list the loops below would check nothing and the test would pass, for
        // instance if the output had another form than the one parsed here.
        QVERIFY(!needed.isEmpty());
        for (const QString &library : std::as_const(needed)) {
            for (const QString &part : std::as_const(refused))
                QVERIFY2(!library.contains(part), qPrintable(program + " needs " + library));
        }
    }

    // The tool without the program of a use says which program it could not start, on its one line.
    void aMissingUseProgramIsNamed()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The copy sits alone in a fresh folder. The expected message names tavo-vision-matte in
        // that same folder, so the tool must look for the program beside itself and not on the
        // search path.
        const QString alone = folder.filePath(QStringLiteral("tavo-vision"));
        QVERIFY(QFile::copy(testsupport::testPath(testsupport::visionExecutable), alone));
        QProcess process;
        process.start(alone, {"matte", "--image", "a.png", "--out", "b.png"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(process.readAllStandardError(),
                 ("cannot start " + folder.filePath("tavo-vision-matte") + ": No such file or directory\n")
                     .toUtf8());
    }
};

// The class is declared in a source file, so the output of Qt's moc for it has to be included
// here, after the declaration.
TAVO_TEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
