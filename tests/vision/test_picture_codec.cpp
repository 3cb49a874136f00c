// Still pictures in and out: PNG keeps every value, JPEG stays close, channels are as asked, and what is no
// picture (or a damaged one) is refused rather than read as something.
#include "../support/TestMain.h"
#include "PictureCodec.h"
#include "VisionTestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

using namespace tavo::vision;

namespace {

// Pixels no encoder can smooth over: every value drawn at random (a fixed seed).
Pixels noise(int width, int height, int channels)
{
    Pixels pixels{width, height, channels, {}};
    pixels.data.resize(std::size_t(pixels.stride()) * std::size_t(height));
    std::mt19937 generator(20261216);
    for (std::uint8_t &value : pixels.data)
        value = static_cast<std::uint8_t>(generator() & 0xff);
    return pixels;
}

// A smooth picture, as photographs mostly are: JPEG is made for these.
Pixels gradient(int width, int height)
{
    Pixels pixels{width, height, 3, {}};
    pixels.data.resize(std::size_t(pixels.stride()) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t *at = pixels.data.data() + std::size_t(y) * pixels.stride() + x * 3;
            at[0] = static_cast<std::uint8_t>(255 * x / (width - 1));  // blue grows to the right
            at[1] = static_cast<std::uint8_t>(255 * y / (height - 1)); // green grows downwards
            at[2] = 200;                                               // red stays
        }
    }
    return pixels;
}

} // namespace

class PictureCodecTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pngKeepsEveryValue_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("width");
        QTest::newRow("colour") << 3 << 37;
        QTest::newRow("colour and alpha") << 4 << 37;
        QTest::newRow("one pixel") << 4 << 1;
    }
    void pngKeepsEveryValue()
    {
        QFETCH(int, channels);
        QFETCH(int, width);
        const Pixels source = noise(width, 23, channels);
        const std::optional<std::string> png =
            encodePng(source.data.data(), source.width, source.height, source.stride(), channels);
        QVERIFY(png);
        QVERIFY(png->starts_with("\x89PNG"));
        const std::optional<Pixels> back = decodePicture(*png, channels);
        QVERIFY(back);
        QCOMPARE(back->width, source.width);
        QCOMPARE(back->height, source.height);
        QCOMPARE(back->channels, channels);
        QVERIFY(back->data == source.data);
    }

    // Colours go where other programs put them: blue stays blue in a file that another decoder reads.
    void channelsKeepTheirMeaning()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Pixels blue{4, 4, 3, std::vector<std::uint8_t>(48, 0)};
        for (std::size_t i = 0; i < blue.data.size(); i += 3)
            blue.data[i] = 255;
        const std::optional<std::string> png = encodePng(blue.data.data(), 4, 4, blue.stride(), 3);
        QVERIFY(png);
        const QString path = folder.filePath("blue.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png->data(), qint64(png->size()));
        file.close();
        QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixel(2, 2), qRgb(0, 0, 255));

        // And one written by another encoder reads back in the tool's order, with full alpha when asked.
        QImage red(5, 3, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        const QString other = folder.filePath("red.png");
        QVERIFY(red.save(other));
        const std::optional<Pixels> read = readPicture(other.toStdString(), 4);
        QVERIFY(read);
        QCOMPARE(read->width, 5);
        QCOMPARE(read->height, 3);
        for (std::size_t i = 0; i < read->data.size(); i += 4) {
            QCOMPARE(int(read->data[i]), 0);
            QCOMPARE(int(read->data[i + 1]), 0);
            QCOMPARE(int(read->data[i + 2]), 255);
            QCOMPARE(int(read->data[i + 3]), 255);
        }
    }

    void jpegStaysClose()
    {
        const Pixels source = gradient(160, 90);
        const std::optional<std::string> jpeg =
            encodeJpeg(source.data.data(), source.width, source.height, source.stride(), 88);
        QVERIFY(jpeg);
        QVERIFY(jpeg->starts_with("\xff\xd8\xff"));
        const std::optional<Pixels> back = decodePicture(*jpeg, 3);
        QVERIFY(back);
        QCOMPARE(back->width, source.width);
        QCOMPARE(back->height, source.height);
        double squares = 0;
        for (std::size_t i = 0; i < source.data.size(); ++i) {
            const double d = double(back->data[i]) - double(source.data[i]);
            squares += d * d;
        }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / double(source.data.size())));
        QVERIFY2(psnr > 38, qPrintable(QString::number(psnr)));
        // A lower quality makes a smaller file.
        const std::optional<std::string> rough =
            encodeJpeg(source.data.data(), source.width, source.height, source.stride(), 30);
        QVERIFY(rough && rough->size() < jpeg->size());
    }

    // Pictures in the formats photographs come in, as another program wrote them.
    void readsOtherFormats_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("jpeg") << "jpg";
        QTest::newRow("webp") << "webp";
        QTest::newRow("bmp") << "bmp";
        QTest::newRow("tiff") << "tiff";
    }
    void readsOtherFormats()
    {
        QFETCH(QString, suffix);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("picture." + suffix);
        QVERIFY(
            visiontest::ffmpeg({"-f", "lavfi", "-i", "color=c=0x3080c0:size=64x48", "-frames:v", "1", path}));
        const std::optional<Pixels> read = readPicture(path.toStdString(), 3);
        QVERIFY(read);
        QCOMPARE(read->width, 64);
        QCOMPARE(read->height, 48);
        const std::uint8_t *middle = read->data.data() + std::size_t(24) * read->stride() + 32 * 3;
        QVERIFY2(std::abs(middle[0] - 0xc0) <= 4 && std::abs(middle[1] - 0x80) <= 4 &&
                     std::abs(middle[2] - 0x30) <= 4,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(middle[0]).arg(middle[1]).arg(middle[2])));
    }

    void refusesWhatIsNoPicture()
    {
        const Pixels source = noise(40, 30, 3);
        const std::string png = *encodePng(source.data.data(), 40, 30, source.stride(), 3);
        const std::string jpeg = *encodeJpeg(source.data.data(), 40, 30, source.stride(), 90);
        QVERIFY(!decodePicture({}, 3));
        QVERIFY(!decodePicture("plain text, no picture at all", 3));
        QVERIFY(!decodePicture(png.substr(0, 8), 3));  // the signature alone
        QVERIFY(!decodePicture(png.substr(0, 60), 3)); // cut inside the header
        QVERIFY(!decodePicture(jpeg.substr(0, 3), 3));
        QVERIFY(!decodePicture(png, 2)); // channels no caller can hold

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(!readPicture(folder.filePath("absent.png").toStdString(), 3));
        QVERIFY(!readPicture(folder.path().toStdString(), 3)); // a folder

        QVERIFY(!encodePng(source.data.data(), 0, 30, source.stride(), 3));
        QVERIFY(!encodePng(source.data.data(), 40, 30, 10, 3)); // rows shorter than the picture
        QVERIFY(!encodePng(nullptr, 40, 30, source.stride(), 3));
    }

    // A file past the largest picture is refused on its size, whatever its first bytes promise: it is not
    // read into memory first. (Sparse, so that it takes no disk either.)
    void refusesAFileLargerThanAnyPicture()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string path = folder.filePath("huge.png").toStdString();
        {
            std::ofstream file(path, std::ios::binary);
            file << "\x89PNG\r\n\x1a\n";
        }
        std::filesystem::resize_file(path, std::uintmax_t(pictureMostBytes) + 1);
        rusage before{};
        QCOMPARE(getrusage(RUSAGE_SELF, &before), 0);
        QVERIFY(!readPicture(path, 3));
        rusage after{};
        QCOMPARE(getrusage(RUSAGE_SELF, &after), 0);
        const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
        QVERIFY2(grownMiB < 64, qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(grownMiB)));
    }
};

TAVO_TEST_GUILESS_MAIN(PictureCodecTest)
#include "test_picture_codec.moc"
