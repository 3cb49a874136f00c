// The person's box in a mask, the matte report's JSON form, and the picture form of `matte`.
#include "../support/TestMain.h"
#include "CraftedGraph.h"
#include "Matte.h"
#include "MatteReport.h"
#include "PictureCodec.h"
#include "VisionTestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

using namespace tavo::vision;

// Checks how a person mask turns into a box, a JSON report and a cut-out picture. Cases that need
// exact figures call maskBox, reportOutcome or matteImage directly and get their masks from
// filledMask, often through FixedSegmenter, so the expected numbers can be worked out by hand.
// Others load LearnedPersonSegmenter, or run the tool as a process on a photograph or with a model
// folder holding a missing or unusable network. Input pictures are mostly built here, down to raw
// JPEG and PNG bytes where an ordinary writer would not give the shape or tag wanted. Failure
// cases compare the whole error text, so a changed wording shows up here.
Q_DECLARE_METATYPE(std::optional<MatteBox>)

namespace {

// Calls `value` once for each pixel inside the width and leaves the bytes between width and stride
// as they are. Row y starts at y * stride, so with a stride of 104 the pixel at x = 3, y = 2 is
// byte 211. The stride must be at least the width, or the last row would be written past the end
// of the vector. A height of 0 gives a mask with no bytes at all.
PersonMask filledMask(int width, int height, int stride, std::function<std::uint8_t(int x, int y)> value)
{
    PersonMask mask;
    mask.width = width;
    mask.height = height;
    mask.stride = stride;
    // Padding bytes are bright, so a scan that strays past the width shows.
    mask.pixels.assign(static_cast<std::size_t>(stride) * height, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask.pixels[static_cast<std::size_t>(y * stride + x)] = value(x, y);
    return mask;
}

// Answers every picture with one mask, or with none; records the sizes it was shown.
class FixedSegmenter final : public PersonSegmenter {
public:
    // Must be set before the segmenter is used, as calling an empty std::function throws.
    // Returning nullopt means nobody was found, which matteImage treats differently from a mask
    // that is all 0.
    std::function<std::optional<PersonMask>(int width, int height)> answer;
    std::optional<PersonMask> segment(const ColourImage &picture, Quality) override
    {
        return answer(picture.width, picture.height);
    }
};

// Text that is not JSON gives an empty object, whose missing keys read as 0 or as an empty array.
// Compare the outcome's status first, so that a failed run is not taken for a report of zeros.
QJsonObject reportOf(const Outcome &outcome)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
}

Arguments imageArgs(const QString &in, const QString &out)
{
    return {"--image", in.toStdString(), "--out", out.toStdString()};
}

// A JPEG whose orientation tag says "rotate 90° clockwise to display".
QByteArray rotatedJpeg(const QImage &image)
{
    QByteArray jpeg;
    {
        // The buffer writes into `jpeg` while it is open, so the inner block ends it before the
        // bytes are cut apart below.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 95);
    }
    // Each piece is given its length because the bytes hold zeros, at which a plain C string would
    // end. The 4 + 4 + 2 + 12 + 4 bytes make a little-endian TIFF header followed by a directory
    // with a single entry, the orientation.
    const QByteArray tiff = QByteArray("II*\0", 4) + QByteArray("\x08\0\0\0", 4) + QByteArray("\x01\0", 2) +
                            QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) + QByteArray("\0\0\0\0", 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker before it. The payload
    // is 6 + 26 = 32 bytes, so the length is 34, written high byte first as 0 and 34.
    const int length = payload.size() + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment goes straight after the two bytes that open every JPEG, ahead of whatever the
    // writer put there.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// An 8-bit RGB PNG one pixel wide and `height` high, all grey: Qt's writer keeps libpng's limit of a million
// rows.
QByteArray greyColumnPng(int height)
{
    const auto bigEndian = [](quint32 value) {
        const char bytes[4] = {char(value >> 24), char(value >> 16 & 255), char(value >> 8 & 255),
                               char(value & 255)};
        return QByteArray(bytes, 4);
    };
    // A PNG chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers type and data together; mixing the two up would make a reader reject the
    // file.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        return bigEndian(quint32(data.size())) + body +
               bigEndian(
                   quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    };
    // Each row is 4 bytes, a filter byte and one RGB pixel, so a strip of 2080767 rows is about
    // 8.3 million bytes before compression and shrinks to very little after it.
    QByteArray rows;
    for (int y = 0; y < height; ++y)
        rows.append("\0\x80\x80\x80", 4); // no filter, then the pixel
    // `size` goes in as the room available and comes back as the bytes used, so the array is cut
    // to it afterwards. Without the cut, the zeros left at the end would become part of the IDAT
    // chunk.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray deflated(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(deflated.data()), &size,
             reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()));
    deflated.truncate(qsizetype(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", bigEndian(1) + bigEndian(quint32(height)) + QByteArray("\x08\x02\0\0\0", 5)) +
           chunk("IDAT", deflated) + chunk("IEND", {});
}

} // namespace

// Each case builds its files in its own temporary folder, which goes when the method returns.
// Q_OBJECT in a .cpp file needs the .moc include at the end of the file, or the class does not
// link.
class MatteImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The figures follow from a scan of every second row and column, starting at 0, that counts
    // values from 128 up. A side is last seen minus first seen plus one, divided by the mask's
    // size and rounded to three decimals.
    void boxOfMask_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("stride");
        QTest::addColumn<std::function<std::uint8_t(int, int)>>("value");
        QTest::addColumn<std::optional<MatteBox>>("expected");
        const auto none = std::optional<MatteBox>();
        // Columns 10 to 28 and rows 4 to 8 are the even ones inside the block. That gives a width
        // of 19 / 100 = 0.19 and a height of 5 / 50 = 0.1. The stride of 104 leaves four bright
        // padding bytes a row, which would widen the box if they were scanned.
        QTest::newRow("block seen on even rows and columns")
            << 100 << 50 << 104 << std::function<std::uint8_t(int, int)>([](int x, int y) {
                   return x >= 10 && x <= 29 && y >= 4 && y <= 9 ? 200 : 0;
               })
            << std::optional<MatteBox>(MatteBox{0.1, 0.08, 0.19, 0.1});
        // Bright values that lie on odd rows alone, or in the next case on odd columns alone, are
        // never looked at, so there is no box even though half the mask is bright.
        QTest::newRow("only odd rows")
            << 40 << 40 << 40
            << std::function<std::uint8_t(int, int)>([](int, int y) { return y % 2 ? 255 : 0; }) << none;
        QTest::newRow("only odd columns")
            << 40 << 40 << 40
            << std::function<std::uint8_t(int, int)>([](int x, int) { return x % 2 ? 255 : 0; }) << none;
        // With the next case this fixes the threshold between 127 and 128.
        QTest::newRow("all 127") << 100 << 50 << 100
                                 << std::function<std::uint8_t(int, int)>([](int, int) { return 127; })
                                 << none;
        // The last even column of 100 is 98 and the last even row of 50 is 48, so a full mask
        // still gives 99 / 100 and 49 / 50 and not 1.
        QTest::newRow("all 128, even size")
            << 100 << 50 << 100 << std::function<std::uint8_t(int, int)>([](int, int) { return 128; })
            << std::optional<MatteBox>(MatteBox{0, 0, 0.99, 0.98});
        // With odd sizes the last column, 100, and the last row, 50, are even and are seen, so the
        // box reaches exactly 1.
        QTest::newRow("all 128, odd size")
            << 101 << 51 << 101 << std::function<std::uint8_t(int, int)>([](int, int) { return 128; })
            << std::optional<MatteBox>(MatteBox{0, 0, 1, 1});
        // The left edge is 2 / 32 = 0.0625, which must become 0.063 and not 0.062. Columns 2 to 30
        // give 29 / 32 = 0.90625, so 0.906, and rows 0 to 2 of 4 give 0.75.
        QTest::newRow("half rounds away from zero")
            << 32 << 4 << 32
            << std::function<std::uint8_t(int, int)>([](int x, int) { return x >= 2 ? 255 : 0; })
            << std::optional<MatteBox>(MatteBox{0.063, 0, 0.906, 0.75});
        QTest::newRow("no rows") << 10 << 0 << 10
                                 << std::function<std::uint8_t(int, int)>([](int, int) { return 255; })
                                 << none;
    }
    void boxOfMask()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, stride);
        QFETCH(std::function<std::uint8_t(int, int)>, value);
        QFETCH(std::optional<MatteBox>, expected);
        const auto box = maskBox(filledMask(width, height, stride, value));
        // QCOMPARE leaves the method when it fails, so past this line both boxes are present or
        // both are absent, and `expected` can be read whenever `box` is set.
        QCOMPARE(box.has_value(), expected.has_value());
        if (box) {
            QCOMPARE(box->x, expected->x);
            QCOMPARE(box->y, expected->y);
            QCOMPARE(box->w, expected->w);
            QCOMPARE(box->h, expected->h);
        }
    }

    void maskWithTooFewPixelsHasNoBox()
    {
        PersonMask mask = filledMask(10, 10, 10, [](int, int) { return 255; });
        // The mask still claims 10 rows of 10, which need 100 bytes, but now holds 50. maskBox has
        // to notice this from the sizes before it reads, or it would run off the end of the
        // vector.
        mask.pixels.resize(50);
        QVERIFY(!maskBox(mask));
    }

    void reportForm()
    {
        std::optional<MatteBox> united;
        // The first box put into an empty optional is taken as it is. From the second on, the
        // result runs from the smaller left and top to the larger right and bottom.
        unite(united, {0.1, 0.1, 0.2, 0.2});
        unite(united, {0.1, 0.1, 0.2, 0.2});
        QCOMPARE(united->w, 0.20000000000000004); // not rounded again
        // This box starts further left but ends at 0.15, short of the 0.3 already reached, so the
        // right edge stays and the width grows to about 0.25. Downwards it reaches 0.3 + 0.5 =
        // 0.8, which less the top of 0.1 gives 0.7.
        unite(united, {0.05, 0.3, 0.1, 0.5});
        QCOMPARE(united->x, 0.05);
        QCOMPARE(united->y, 0.1);
        QCOMPARE(united->w, 0.30000000000000004 - 0.05);
        QCOMPARE(united->h, 0.7);

        MatteReport report;
        report.width = 4;
        report.height = 2;
        report.fps = 25;
        report.frames = 0;
        report.out = "/a/b.mp4";
        // The text is compared byte for byte, so the order of the keys and the escaped slashes are
        // part of the form. With no box the `box` key is left out, while `sampled` stays as an
        // empty array.
        QCOMPARE(QByteArray::fromStdString(reportOutcome(report).out),
                 QByteArray(R"({"width":4,"height":2,"fps":25,"frames":0,"sampled":[],"out":"\/a\/b.mp4"})"));
        report.box = MatteBox{0.1, 0.25, 0.5, 1};
        // One sample has a box and one has none; the second must appear with its time alone, not
        // with an empty or null box.
        report.sampled = {{0, MatteBox{0.1, 0.25, 0.5, 1}}, {0.52, std::nullopt}};
        QCOMPARE(
            QByteArray::fromStdString(reportOutcome(report).out),
            QByteArray(
                R"({"width":4,"height":2,"fps":25,"frames":0,"box":{"x":0.1,"y":0.25,"w":0.5,"h":1},)"
                R"("sampled":[{"t":0,"box":{"x":0.1,"y":0.25,"w":0.5,"h":1}},{"t":0.52}],"out":"\/a\/b.mp4"})"));
    }

    void emptyMaskGivesTransparentPicture()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
        QImage picture(30, 20, QImage::Format_RGB888);
        picture.fill(QColor(200, 40, 10));
        QVERIFY(picture.save(in));
        QFile stale(out); // a file already there is replaced
        QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old") == 3);
        stale.close();

        FixedSegmenter segmenter;
        // An all-zero mask is an answer, so the run succeeds and writes a wholly transparent
        // picture. Returning nullopt instead would be the "no person found" failure.
        segmenter.answer = [](int, int) { return filledMask(8, 8, 8, [](int, int) { return 0; }); };
        const Outcome outcome = matteImage(imageArgs(in, out), segmenter);
        QCOMPARE(outcome.status, 0);
        const QJsonObject report = reportOf(outcome);
        QCOMPARE(report.keys().contains("box"), false);
        QCOMPARE(report["sampled"].toArray().size(), 0);
        QCOMPARE(report["width"].toInt(), 30);
        QCOMPARE(report["height"].toInt(), 20);
        // A still picture is reported as one frame at 0 frames per second, in the same keys as the
        // video form uses.
        QCOMPARE(report["fps"].toDouble(), 0.0);
        QCOMPARE(report["frames"].toInt(), 1);

        const QImage written(out);
        QCOMPARE(written.size(), QSize(30, 20));
        QVERIFY(written.hasAlphaChannel());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                QCOMPARE(qAlpha(written.pixel(x, y)), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left
    }

    void personKeepsColoursWithSoftEdge()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.png");
        QImage picture(64, 32, QImage::Format_RGB888);
        picture.fill(QColor(20, 120, 220));
        QVERIFY(picture.save(in));

        // A mask a quarter of the picture's size: the left half is the person.
        FixedSegmenter segmenter;
        // The mask is 16 x 8 for a picture of 64 x 32, so one mask column covers four picture
        // columns and the edge at column 8 falls at x = 32.
        segmenter.answer = [](int, int) {
            return filledMask(16, 8, 16, [](int x, int) { return x < 8 ? 255 : 0; });
        };
        // The relative names below resolve against this folder, so the report has a relative path
        // to turn into an absolute one.
        QDir::setCurrent(dir.path());
        const Outcome outcome = matteImage(imageArgs("in.png", "out.png"), segmenter);
        QCOMPARE(outcome.status, 0);
        const QJsonObject report = reportOf(outcome);
        QCOMPARE(report["out"].toString(), dir.filePath("out.png")); // the absolute form
        QCOMPARE(report["box"].toObject()["w"].toDouble(), 0.438);   // columns 0 to 6 of 16 seen
        const QJsonArray sampled = report["sampled"].toArray();
        QCOMPARE(sampled.size(), 1);
        QCOMPARE(sampled[0].toObject()["t"].toDouble(), 0.0);
        QCOMPARE(sampled[0].toObject()["box"].toObject(), report["box"].toObject());

        // Converting to ARGB32 gives unpremultiplied colour whatever format the PNG was loaded as,
        // so the values can be compared directly.
        const QImage written = QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_ARGB32);
        const QRgb inside = written.pixel(5, 16);
        QCOMPARE(qAlpha(inside), 255);
        QCOMPARE(QColor(inside), QColor(20, 120, 220));
        QCOMPARE(qAlpha(written.pixel(60, 16)), 0);
        // Soft about the edge at x = 32, and straight colour where partly transparent.
        const QRgb edge = written.pixel(32, 16);
        // At the edge the mask has been scaled up between 255 and 0, so the alpha lies strictly
        // between them. The red must still be the picture's 20; colour multiplied by its alpha
        // would be lower, about 10 at half alpha.
        QVERIFY(qAlpha(edge) > 0 && qAlpha(edge) < 255);
        QCOMPARE(qRed(edge), 20);
        // The soft band is narrow: six pixels to either side of x = 32 the alpha is already full
        // or zero.
        QCOMPARE(qAlpha(written.pixel(26, 16)), 255);
        QCOMPARE(qAlpha(written.pixel(38, 16)), 0);
    }

    void orientationTagIsNotApplied()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("tagged.jpg");
        QImage picture(40, 20, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rotatedJpeg(picture));
        file.close();
        // Shows that Qt reads the crafted tag as a quarter turn. Without this, a tag that was
        // malformed and ignored would let the checks below pass for the wrong reason.
        QCOMPARE(QImageReader(in).transformation(),
                 QImageIOHandler::TransformationRotate90); // the tag is there

        FixedSegmenter segmenter;
        QSize shown;
        // Notes the size the segmenter is shown. Had the turn been applied before segmenting, it
        // would be 20 x 40 here, and the report and the written picture would be turned as well.
        segmenter.answer = [&](int width, int height) {
            shown = QSize(width, height);
            return filledMask(4, 2, 4, [](int, int) { return 255; });
        };
        const Outcome outcome = matteImage(imageArgs(in, dir.filePath("out.png")), segmenter);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(shown, QSize(40, 20));
        QCOMPARE(reportOf(outcome)["width"].toInt(), 40);
        QCOMPARE(reportOf(outcome)["height"].toInt(), 20);
        QCOMPARE(QImage(dir.filePath("out.png")).size(), QSize(40, 20));
    }

    void failures()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in.png"), out = dir.filePath("out.png");
        QImage picture(8, 8, QImage::Format_RGB888);
        picture.fill(Qt::white);
        QVERIFY(picture.save(in));
        FixedSegmenter nobody;
        nobody.answer = [](int, int) { return std::nullopt; };

        const std::string usage(matteImageUsage);
        // An option at the end with no value after it counts as a usage error, and so does leaving
        // out `--out`. The usage text comes back before any file is looked at.
        QCOMPARE(matteImage({"--out", out.toStdString(), "--image"}, nobody).error, usage);
        QCOMPARE(matteImage({"--image", in.toStdString(), "--out"}, nobody).error, usage);
        QCOMPARE(matteImage({"--image", in.toStdString()}, nobody).error, usage);
        QCOMPARE(matteImage(imageArgs(dir.filePath("missing.png"), out), nobody).error,
                 "cannot read " + dir.filePath("missing.png").toStdString() + ": no such file");
        // The name ends in .png but the bytes are text, so the refusal has to come from the
        // content and not from the extension.
        const QString text = dir.filePath("notes.png");
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
        notes.close();
        QCOMPARE(matteImage(imageArgs(text, out), nobody).error,
                 "cannot read " + text.toStdString() + ": not a picture in any format that is read");
        // Behind a picture's signature, a file larger than any picture (sparse: it takes no disk).
        const QString huge = dir.filePath("huge.png");
        QFile hugeFile(huge);
        // Growing the file with resize leaves a hole after the eight signature bytes, so the
        // length is one byte over the limit without that much being written.
        QVERIFY(hugeFile.open(QIODevice::WriteOnly) && hugeFile.write("\x89PNG\r\n\x1a\n", 8) == 8 &&
                hugeFile.resize(pictureMostBytes + 1));
        hugeFile.close();
        QCOMPARE(matteImage(imageArgs(huge, out), nobody).error,
                 "cannot read " + huge.toStdString() + ": a file of " + std::to_string(pictureMostBytes + 1) +
                     " bytes, more than any picture takes");
        // A JPEG-compressed TIFF (once read as black) is read as the picture it holds, and with nobody in it
        // nobody is found; a FIFO is refused at once, not waited on.
        const QString raw = dir.filePath("raw.tif"), compressed = dir.filePath("compressed.tif");
        // The TIFF is made in two steps: ffmpeg writes a plain one, then tiffcp compresses it as
        // JPEG. Both tools must be installed for this test to pass.
        QVERIFY(visiontest::ffmpeg({"-i", in, "-pix_fmt", "rgb24", raw}));
        QProcess tiffcp;
        tiffcp.start("tiffcp", {"-r", "16", "-c", "jpeg", raw, compressed});
        QVERIFY(tiffcp.waitForFinished() && tiffcp.exitCode() == 0);
        const Outcome blackened = matteImage(imageArgs(compressed, out), nobody);
        QCOMPARE(blackened.status, 1);
        QCOMPARE(blackened.error, "no person found in " + compressed.toStdString());
        const QString fifo = dir.filePath("fifo.png");
        // Opening a FIFO for reading waits until something opens it for writing, and nothing here
        // does. The kind of file must therefore be checked before it is opened, or this test would
        // hang.
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QCOMPARE(matteImage(imageArgs(fifo, out), nobody).error,
                 "cannot read " + fifo.toStdString() + ": not a regular file");
        const Outcome none = matteImage(imageArgs(in, out), nobody);
        QCOMPARE(none.status, 1);
        QCOMPARE(none.error, "no person found in " + in.toStdString());
        // The failing calls above that were given `out` share this path, so one check at the end
        // shows that none of them left a file there.
        QVERIFY(!QFile::exists(out));

        FixedSegmenter everyone;
        // A full mask lets the run get past segmentation, so that the failure comes from writing
        // into a folder that does not exist.
        everyone.answer = [](int, int) { return filledMask(2, 2, 2, [](int, int) { return 255; }); };
        const QString unwritable = dir.filePath("no/such/folder/out.png");
        QCOMPARE(matteImage(imageArgs(in, unwritable), everyone).error,
                 "cannot write " + unwritable.toStdString() + ": No such file or directory");
    }

    // A strip as long as the tool reads is cut out and written whole; one row longer is refused as it is
    // read, with its shape and the limit, not once its matte was worked out.
    void longestStripIsWrittenAgain()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.png");
        FixedSegmenter everyone;
        everyone.answer = [](int, int) { return filledMask(2, 2, 2, [](int, int) { return 255; }); };
        // At 1 pixel wide the limit is (1 + 128) x (height + 128) <= 268435455. Dividing by 129
        // gives exactly 2080895, and less 128 that is 2080767; one row more comes to 268435584,
        // which is over.
        constexpr int longest = 2080767;
        // The height that fits comes first and is written and read back in full; the second pass
        // then only has to be refused.
        for (const int height : {longest, longest + 1}) {
            const QString in = dir.filePath(QString("strip-%1.png").arg(height));
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(greyColumnPng(height)));
            file.close();
            const Outcome matted = matteImage(imageArgs(in, out), everyone);
            if (height > longest) {
                QCOMPARE(matted.status, 1);
                QCOMPARE(matted.error, "cannot read " + in.toStdString() +
                                           ": 1 x 2080768 pixels, a strip too long to be written again: at 1 "
                                           "pixel wide, FFmpeg writes at most 2080767 pixels high ((width + "
                                           "128) x (height + 128) within 268435455)");
                continue;
            }
            QVERIFY2(matted.status == 0, matted.error.c_str());
            QCOMPARE(reportOf(matted)["height"].toInt(), longest);
            std::string why;
            // The result is read back with the project's own reader, so what matteImage writes at
            // this limit must also be within what readPicture accepts.
            const std::optional<Pixels> cutout = readPicture(out.toStdString(), 4, &why);
            QVERIFY2(cutout, why.c_str());
            QCOMPARE(cutout->width, 1);
            QCOMPARE(cutout->height, longest);
        }
    }

    // The network's answer is a degree of person: soft along the outline, sure inside and outside it; a
    // picture with nobody in it gets a mask all the same, with no box.
    void learnedMasks()
    {
        std::string error;
        const auto segmenter = LearnedPersonSegmenter::load(visiontest::modelFolder(), error);
        QVERIFY2(segmenter, error.c_str());
        const QImage photo =
            QImage(visiontest::facePhoto("2008_001009.jpg")).convertToFormat(QImage::Format_BGR888);
        QVERIFY(!photo.isNull());
        // ColourImage is given a pointer to the photo's pixels, so `photo` has to stay alive and
        // unchanged while it is used. The stride comes from Qt, which may pad rows beyond three
        // bytes a pixel.
        const ColourImage picture{photo.constBits(), photo.width(), photo.height(),
                                  int(photo.bytesPerLine())};
        for (const auto quality : {PersonSegmenter::Quality::accurate, PersonSegmenter::Quality::balanced}) {
            const auto mask = segmenter->segment(picture, quality);
            QVERIFY(mask && mask->readable());
            // Values from 250 up are counted as person, values up to 5 as background and the rest
            // as soft. `softNearOutline` takes a narrower band, 21 to 234, and only pixels that
            // have a low and a high value close by.
            std::size_t person = 0, background = 0, soft = 0, softNearOutline = 0;
            for (int y = 0; y < mask->height; ++y)
                for (int x = 0; x < mask->width; ++x) {
                    const int v = mask->row(y)[x];
                    if (v >= 250)
                        ++person;
                    else if (v <= 5)
                        ++background;
                    else if (v > 0 && v < 255)
                        ++soft;
                    // Soft values belong to the outline: within a few pixels both sides are near-sure.
                    if (v > 20 && v < 235) {
                        int lowest = 255, highest = 0;
                        // The window grows with the mask: 3 pixels each way for masks under 160
                        // wide, 6 for one 256 wide.
                        const int reach = std::max(3, mask->width / 40);
                        for (int dy = -reach; dy <= reach; ++dy)
                            for (int dx = -reach; dx <= reach; ++dx) {
                                // Clamping keeps the window inside the mask; at a border the edge
                                // pixels are simply looked at more than once.
                                const int ny = std::clamp(y + dy, 0, mask->height - 1);
                                const int nx = std::clamp(x + dx, 0, mask->width - 1);
                                lowest = std::min<int>(lowest, mask->row(ny)[nx]);
                                highest = std::max<int>(highest, mask->row(ny)[nx]);
                            }
                        softNearOutline += lowest < 64 && highest > 192;
                    }
                }
            const std::size_t all = std::size_t(mask->width) * std::size_t(mask->height);
            // The bounds are loose shares of the mask, so that they hold at both qualities: over a
            // fifth person, over a tenth background and over one pixel in 200 soft. A hard mask of
            // only 0 and 255 would fail the soft one.
            QVERIFY(person > all / 5 && background > all / 10);
            QVERIFY2(soft > all / 200, qPrintable(QString::number(soft)));
            QVERIFY(softNearOutline > soft / 4);
        }

        // A flat grey picture of 120 x 80 with 360 bytes a row. The mask must still be there and
        // readable, and it is maskBox that finds nobody in it.
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(120 * 3 * 80), 128);
        const ColourImage empty{grey.data(), 120, 80, 360};
        for (const auto quality : {PersonSegmenter::Quality::accurate, PersonSegmenter::Quality::balanced}) {
            const auto mask = segmenter->segment(empty, quality);
            QVERIFY(mask && mask->readable());
            QVERIFY(!maskBox(*mask));
        }
        // A long thin strip is looked at through a few windows, not one per square of it.
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(3000 * 3 * 6), 90);
        // The strip is 500 times as wide as it is high. The mask must keep roughly that shape,
        // here more than 100 to 1, instead of being squeezed towards a square.
        const auto stripMask =
            segmenter->segment({strip.data(), 3000, 6, 9000}, PersonSegmenter::Quality::accurate);
        QVERIFY(stripMask && stripMask->readable() && stripMask->width > 100 * stripMask->height);
        // A picture with no pixels gives no mask, and its null pointer must not be read.
        QVERIFY(!segmenter->segment({nullptr, 0, 0, 0}, PersonSegmenter::Quality::accurate));
    }

    // Without its networks `matte` names the file it misses, in both forms, and writes nothing.
    void missingModel()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment;
        // Points the tool at an empty folder, so the lookup of the network fails there whatever
        // models are installed elsewhere.
        environment.insert("TAVO_VISION_MODELS", dir.path());
        const QString out = dir.filePath("cut.png");
        const QString expected =
            "person segmentation model missing: " + dir.filePath("selfie_segmentation.tflite");
        const auto image = visiontest::runTool(
            {"matte", "--image", visiontest::facePhoto("2008_001009.jpg"), "--out", out}, {}, environment);
        QCOMPARE(image.status, 1);
        QCOMPARE(QString::fromUtf8(image.error).trimmed(), expected);
        QVERIFY(image.out.isEmpty());
        QVERIFY(!QFile::exists(out));
        // No clip.mp4 is made in this test, yet the model is what gets reported, so the video form
        // looks for its network before it opens the clip.
        const auto video =
            visiontest::runTool({"matte", "clip.mp4", "--out", dir.filePath("m.mp4")}, {}, environment);
        QCOMPARE(video.status, 1);
        QCOMPARE(QString::fromUtf8(video.error).trimmed(), expected);
        // The usage text still comes first.
        const auto usage = visiontest::runTool({"matte", "--image", "a.png"}, {}, environment);
        QCOMPARE(QString::fromUtf8(usage.error).trimmed(), QString::fromUtf8(matteImageUsage.data()));

        // A file of the right name with the wrong content is "unusable" and not "missing", and the
        // reason follows the path.
        QFile bogus(dir.filePath("selfie_segmentation.tflite"));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write("not a network");
        bogus.close();
        std::string error;
        QVERIFY(!LearnedPersonSegmenter::load(dir.path().toStdString(), error));
        QCOMPARE(QString::fromStdString(error),
                 "person segmentation model unusable: " + bogus.fileName() + ": not a TensorFlow Lite model");

        // A FIFO in its place is there but no network: refused at once, never waited on for a writer.
        QVERIFY(bogus.remove());
        // mkfifo fails where a file already exists, which is why the bogus file is removed first.
        // The name stays the same, so `bogus.fileName()` still gives the path in the expected
        // text.
        QCOMPARE(mkfifo(QFile::encodeName(bogus.fileName()).constData(), 0600), 0);
        const auto fifo = visiontest::runTool(
            {"matte", "--image", visiontest::facePhoto("2008_001009.jpg"), "--out", out}, {}, environment);
        QCOMPARE(fifo.status, 1);
        QCOMPARE(QString::fromUtf8(fifo.error).trimmed(),
                 "person segmentation model unusable: " + bogus.fileName() + ": not a regular file");
        QVERIFY(!QFile::exists(out));
    }

    // A network the runner cannot run soundly ends `matte` at once with the reader's reason, on one line with
    // nothing of the file raw on it, and nothing written: one of each kind (the network runner's own test
    // has them all).
    void unsoundModelRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // These must match the names in unsoundGraphs exactly, as a name that matches nothing adds
        // no row and raises no error.
        const QStringList kinds{"pooling window past the whole input",
                                "input of 67 million values",
                                "many small means past one core's work",
                                "input of 17 million values",
                                "convolution over its own output",
                                "bias past the tensor list",
                                "convolution with tanh",
                                "operator name with control bytes",
                                "no graph"};
        for (const auto &[name, graph, reason] : craftedgraph::unsoundGraphs())
            if (kinds.contains(QString::fromStdString(name)))
                QTest::newRow(name.c_str()) << QByteArray::fromStdString(craftedgraph::build(graph))
                                            << QString::fromStdString(reason);
    }
    void unsoundModelRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QProcessEnvironment environment;
        environment.insert("TAVO_VISION_MODELS", dir.path());
        QFile model(dir.filePath("selfie_segmentation.tflite"));
        // The file is closed before the tool starts, so the child process sees all of its bytes
        // and not what is still buffered here.
        QVERIFY(model.open(QIODevice::WriteOnly));
        QCOMPARE(model.write(file), file.size());
        model.close();
        const QString out = dir.filePath("cut.png");
        const auto run = visiontest::runTool(
            {"matte", "--image", visiontest::facePhoto("2008_001009.jpg"), "--out", out}, {}, environment);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.error,
                 ("person segmentation model unusable: " + model.fileName() + ": " + reason + "\n").toUtf8());
        // The last byte is the newline that ends the message, so it is left out; any other byte
        // below 0x20 fails. The cast matters where char is signed, as the bytes of non-ASCII
        // letters would then be negative and count as control bytes.
        QVERIFY(std::none_of(run.error.begin(), run.error.end() - 1,
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
        QVERIFY(!QFile::exists(out));
    }

    void formChosenByImageOption()
    {
        // Without `--image` anywhere among the arguments the video form answers, even when there
        // are no arguments at all.
        QCOMPARE(dispatch({"matte"}).error, std::string(matteVideoUsage));
        QCOMPARE(dispatch({"matte", "clip.mp4"}).error, std::string(matteVideoUsage));
        // `--image` picks the picture form wherever it stands, even last and without its value, so
        // the usage shown is that form's. The command name itself is case-sensitive, as the next
        // check shows.
        QCOMPARE(dispatch({"matte", "clip.mp4", "--out", "m.png", "--image"}).error,
                 std::string(matteImageUsage));
        QCOMPARE(dispatch({"Matte", "--image", "a.png", "--out", "b.png"}).error, std::string(usageText));
    }

    // The whole tool on a photograph of a person: a head-and-shoulders box, not the whole picture.
    void photoOfPerson()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("cut.png");
        const auto run =
            visiontest::runTool({"matte", "--out", out, "--image", visiontest::facePhoto("2008_001009.jpg")});
        QCOMPARE(run.status, 0);
        QVERIFY(run.error.isEmpty());
        const QJsonObject report = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(report["width"].toInt(), 360);
        QCOMPARE(report["height"].toInt(), 480);
        const QJsonObject box = report["box"].toObject();
        const double x = box["x"].toDouble(), y = box["y"].toDouble();
        const double w = box["w"].toDouble(), h = box["h"].toDouble();
        // Two people, one behind the other, seated to the bottom of the picture with room on either side.
        QVERIFY(w > 0.4 && w < 0.9);
        // The second bound is on the middle of the box, which has to lie near the middle of the
        // picture.
        QVERIFY(x > 0.05 && x + w / 2 > 0.35 && x + w / 2 < 0.65);
        QVERIFY(y > 0.05 && y < 0.3);
        // The limit stays short of 1 because a mask with an even number of rows never has its last
        // row seen; with 50 rows the most is 0.98.
        QVERIFY(y + h > 0.95);

        const QImage cut(out);
        QCOMPARE(cut.size(), QSize(360, 480));
        // Some of the picture is cut away, and the middle of the person stays.
        QCOMPARE(qAlpha(cut.pixel(int(360 * (x + w / 2)), int(480 * (y + h / 2)))), 255);
        int transparent = 0;
        // Looks at every eighth pixel each way, which is 45 x 60 = 2700 of them. More than a
        // quarter, 675, must be fully transparent.
        for (int py = 0; py < cut.height(); py += 8)
            for (int px = 0; px < cut.width(); px += 8)
                transparent += qAlpha(cut.pixel(px, py)) == 0;
        QVERIFY(transparent > (360 / 8) * (480 / 8) / 4);
    }
};

TAVO_TEST_GUILESS_MAIN(MatteImageTest)
#include "test_matte_image.moc"
