// What a picture request can take, told from a file's first bytes: the five formats an answer may be, each
// within the engine's pixel bound, and a sentence for everything else.
#include "../support/TestMain.h"
#include "Common/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavo;
using PictureFile::Format;

// Qt Test stores cells as meta-types, so the enum has to be declared before it can be a column or
// be fetched. The macro specialises a Qt template and must stand outside any namespace.
Q_DECLARE_METATYPE(PictureFile::Format)

namespace {

// Writes the lowest size bytes of the value, highest byte first: be(60002, 2) gives EA 62. Bits
// above those bytes are dropped without notice, so callers must pass values that fit.
QByteArray be(quint32 value, int size)
{
    QByteArray out;
    for (int i = size - 1; i >= 0; --i)
        out.append(char(value >> (8 * i) & 0xff));
    return out;
}

// The same with the lowest byte first: le(640, 2) gives 80 02.
QByteArray le(quint32 value, int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char(value >> (8 * i) & 0xff));
    return out;
}

QByteArray png(quint32 width, quint32 height)
{
    // Lengths are passed explicitly because a literal with zero bytes would otherwise end at the
    // first one. The 13 counts width, height and the five bytes after them. Width starts at byte
    // 16 and height at byte 20, which the rows that cut this header rely on.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(width, 4) + be(height, 4) +
           QByteArray("\x08\x06\0\0\0", 5);
}

QByteArray gif(quint32 width, quint32 height)
{
    return "GIF89a" + le(width, 2) + le(height, 2) + QByteArray("\xf7\0\0", 3);
}

// A lossy WebP's header: its key frame's start code and the 14-bit sizes.
QByteArray webpLossy(quint32 width, quint32 height)
{
    // The lengths agree with each other: 20 bytes of headers, 10 of frame start and sizes, and 235
    // of filler make 265. The outer length leaves out its own first 8 bytes, and the inner one is
    // 10 + 235 = 245.
    return "RIFF" + le(265 - 8, 4) + "WEBPVP8 " + le(245, 4) + QByteArray("\x50\x0b\0", 3) +
           QByteArray("\x9d\x01\x2a", 3) + le(width, 2) + le(height, 2) + QByteArray(235, '\0');
}

QByteArray webpExtended(quint32 width, quint32 height)
{
    // Sizes are stored less one in three bytes, so 16,777,216 becomes FF FF FF, the largest that
    // fits. A size of zero would wrap round to that same value.
    return "RIFF" + le(30, 4) + "WEBPVP8X" + le(10, 4) + QByteArray(4, '\0') + le(width - 1, 3) +
           le(height - 1, 3);
}

QByteArray jpeg(quint32 width, quint32 height, int exifBytes = 16)
{
    // A segment's length includes its own two bytes, hence the + 2 here and 17 = 2 + 1 + 2 + 2 + 1
    // + 9 for the frame. Height comes before width. The metadata can be at most 65,533 bytes, or
    // its length no longer fits.
    return QByteArray("\xff\xd8", 2) + QByteArray("\xff\xe1", 2) + be(quint32(exifBytes + 2), 2) +
           QByteArray(exifBytes, 'x') + QByteArray("\xff\xc0", 2) + be(17, 2) + QByteArray("\x08", 1) +
           be(height, 2) + be(width, 2) + QByteArray("\x03", 1) + QByteArray(9, '\1');
}

QByteArray isoMedia(const QByteArray &major, const QList<QByteArray> &compatible)
{
    // The brand list is the major brand, a four-byte version of zero, then the compatible brands.
    // The box length also counts its own 8-byte header: heic with two compatible brands gives 8 +
    // 16 = 24.
    QByteArray brands = major + be(0, 4);
    for (const QByteArray &brand : compatible)
        brands += brand;
    return be(quint32(8 + brands.size()), 4) + "ftyp" + brands + be(8, 4) + "meta";
}

QByteArray tiffJpegCompressed()
{
    // One directory: 64 x 64, compression 7 (JPEG).
    return QByteArray("II*\0", 4) + le(8, 4) + le(3, 2) + le(256, 2) + le(3, 2) + le(1, 4) + le(64, 4) +
           le(257, 2) + le(3, 2) + le(1, 4) + le(64, 4) + le(259, 2) + le(3, 2) + le(1, 4) + le(7, 4) +
           le(0, 4);
}

QString q(const QString &name)
{
    return u'\u201C' + name + u'\u201D';
}

// Ends the sentences about a wrong kind of file; those about a damaged or too large picture give
// their own advice.
const QString kUse = QStringLiteral("Use a PNG, JPEG, WebP, HEIC or GIF file.");

} // namespace

class TestPictureFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Runs before the other tests. A failure here stops them, so files() can count on a folder
        // it can write to.
        QVERIFY(m_dir.isValid());
        // The expected sentences contain numbers such as 8,193, whose grouping depends on the
        // locale. Fixing it keeps them the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void headers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<Format>("format");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<bool>("damaged");
        // The sizes are wrapped in qint64 because a cell's type must be exactly its column's; a
        // plain int would be rejected at run time.
        QTest::newRow("png") << png(1920, 1080) << Format::Png << qint64(1920) << qint64(1080) << false;
        // Twenty bytes hold the whole width but none of the height. The width is still reported as
        // 0, so half a size is not passed on.
        QTest::newRow("png cut before its size")
            << png(1920, 1080).left(20) << Format::Png << qint64(0) << qint64(0) << true;
        QTest::newRow("png of no pixels") << png(0, 10) << Format::Png << qint64(0) << qint64(10) << true;
        QTest::newRow("gif") << gif(640, 480) << Format::Gif << qint64(640) << qint64(480) << false;
        QTest::newRow("webp lossy") << webpLossy(14263, 14263) << Format::Webp << qint64(14263)
                                    << qint64(14263) << false;
        QTest::newRow("webp extended")
            << webpExtended(16777216, 2) << Format::Webp << qint64(16777216) << qint64(2) << false;
        // The container is enough to name the format, but with an unknown first chunk there is no
        // size to find, so the file counts as damaged.
        QTest::newRow("webp of an unknown chunk")
            << QByteArray("RIFF\0\0\0\0WEBPABCD", 16) << Format::Webp << qint64(0) << qint64(0) << true;
        // The frame lies behind 60,000 bytes of metadata, so the reader has to step over that
        // segment by its length.
        QTest::newRow("jpeg after its metadata")
            << jpeg(4000, 3000, 60000) << Format::Jpeg << qint64(4000) << qint64(3000) << false;
        QTest::newRow("jpeg cut in its metadata")
            << jpeg(4000, 3000, 60000).left(1000) << Format::Jpeg << qint64(0) << qint64(0) << true;
        QByteArray longMetadata("\xff\xd8", 2);
        // Each segment takes 2 + 2 + 64,998 = 65,002 bytes, so five of them put the frame about
        // 325,000 bytes in. The row below needs kHeadBytes to stay smaller than that.
        for (int i = 0; i < 5; ++i)
            longMetadata += QByteArray("\xff\xe2", 2) + be(65000, 2) + QByteArray(64998, 'x');
        // The first two bytes are dropped because the start marker is already there.
        longMetadata += jpeg(4000, 3000).mid(2);
        // A head of full length that ends before the size says nothing against the file, so it is
        // not damaged. The row above stops after 1,000 bytes, where the file itself has ended, and
        // is.
        QTest::newRow("jpeg whose size lies beyond the head")
            << longMetadata.left(PictureFile::kHeadBytes) << Format::Jpeg << qint64(0) << qint64(0) << false;
        QTest::newRow("heic") << isoMedia("heic", {"mif1", "heic"}) << Format::Heic << qint64(0) << qint64(0)
                              << false;
        QTest::newRow("heif image brand")
            << isoMedia("mif1", {"mif1", "miaf"}) << Format::Heic << qint64(0) << qint64(0) << false;
        // The mif1 brand appears here and in the HEIC rows, so finding it among the compatible
        // brands must not be enough to call a file HEIC.
        QTest::newRow("avif") << isoMedia("avif", {"mif1", "avif", "miaf"}) << Format::Avif << qint64(0)
                              << qint64(0) << false;
        // Movies use the same container, so the ftyp box alone doesn't make a picture; the brands
        // decide.
        QTest::newRow("an mp4 movie")
            << isoMedia("isom", {"isom", "mp41"}) << Format::Unknown << qint64(0) << qint64(0) << false;
        QTest::newRow("tiff") << tiffJpegCompressed() << Format::Tiff << qint64(0) << qint64(0) << false;
        QTest::newRow("big-endian tiff")
            << QByteArray("MM\0*\0\0\0\x08", 8) << Format::Tiff << qint64(0) << qint64(0) << false;
        QTest::newRow("ppm") << QByteArray("P6\n# made here\n640 480\n255\n") << Format::Ppm << qint64(0)
                             << qint64(0) << false;
        QTest::newRow("pam") << QByteArray("P7\nWIDTH 2\n") << Format::Pam << qint64(0) << qint64(0) << false;
        QTest::newRow("bmp") << QByteArray("BM") + QByteArray(30, '\0') << Format::Bmp << qint64(0)
                             << qint64(0) << false;
        QTest::newRow("text") << QByteArray("Hello, this is a note.") << Format::Unknown << qint64(0)
                              << qint64(0) << false;
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n") << Format::Unknown << qint64(0) << qint64(0)
                             << false;
        QTest::newRow("empty") << QByteArray() << Format::Unknown << qint64(0) << qint64(0) << false;
        // The two characters need white space after them, as in the PPM and PAM rows, or ordinary
        // text starting with P6 would pass for a picture.
        QTest::newRow("a P and a digit without a space")
            << QByteArray("P6x") << Format::Unknown << qint64(0) << qint64(0) << false;
    }
    void headers()
    {
        QFETCH(QByteArray, head);
        QFETCH(Format, format);
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(bool, damaged);
        const PictureFile::Header header = PictureFile::read(head);
        QCOMPARE(header.format, format);
        QCOMPARE(header.width, width);
        QCOMPARE(header.height, height);
        QCOMPARE(header.damaged, damaged);
    }

    void problems_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("said");
        const QString n = q(QStringLiteral("pic"));
        QTest::newRow("png within the bound") << png(8192, 8192) << QString();
        // 16,384 × 4,096 and 8,192 × 8,192 are both 67,108,864 pixels: the bound is on the
        // product, not on either side, and reaching it exactly is allowed.
        QTest::newRow("as many pixels as the bound, another shape") << png(16384, 4096) << QString();
        QTest::newRow("a pixel more than the bound")
            << png(8193, 8192)
            << n + " is 8,193 × 8,192 pixels, more than tavo can use. Use a picture of at most 67 million "
                   "pixels (8,192 × 8,192).";
        // The file has 265 bytes but claims 203,433,169 pixels. The claim is what counts, since
        // decoding would need memory for all of them.
        QTest::newRow("a small webp claiming a huge picture")
            << webpLossy(14263, 14263)
            << n + " is 14,263 × 14,263 pixels, more than tavo can use. Use a picture of at most 67 million "
                   "pixels (8,192 × 8,192).";
        // The largest sizes two bytes can hold multiply to 4,294,836,225, too much for a signed
        // 32-bit number, so the product has to be taken in 64 bits.
        QTest::newRow("a gif too wide") << gif(65535, 65535)
                                        << n + " is 65,535 × 65,535 pixels, more than tavo can use. Use a "
                                               "picture of at most 67 million pixels (8,192 × 8,192).";
        QTest::newRow("jpeg") << jpeg(6000, 4000) << QString();
        QTest::newRow("heic, its size left to the engine") << isoMedia("heic", {"mif1"}) << QString();
        QTest::newRow("jpeg-compressed tiff") << tiffJpegCompressed() << n + " is a TIFF picture. " + kUse;
        QTest::newRow("ppm") << QByteArray("P6 1 1 255\n\0\0\0", 14) << n + " is a PPM picture. " + kUse;
        QTest::newRow("avif") << isoMedia("avif", {"avif"}) << n + " is an AVIF picture. " + kUse;
        QTest::newRow("a movie") << isoMedia("isom", {"mp41"}) << n + " isn't a picture. " + kUse;
        QTest::newRow("text") << QByteArray("just words") << n + " isn't a picture. " + kUse;
        // Sixteen bytes end just before the width, yet the format is already known, so the
        // sentence names PNG instead of saying it isn't a picture.
        QTest::newRow("damaged png") << png(10, 10).left(16)
                                     << n + " is a damaged PNG picture. Use another file.";
    }
    void problems()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, said);
        // No problem is compared as an empty string, which is why rows for usable pictures expect
        // QString().
        QCOMPARE(PictureFile::problem(head, QStringLiteral("pic")).value_or(QString()), said);
    }

    // Files as Qt's own writers make them are read alike; a folder, a missing file and one that cannot be
    // opened are said as such.
    void files()
    {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString pngPath = m_dir.filePath(QStringLiteral("a.png"));
        const QString jpegPath = m_dir.filePath(QStringLiteral("b.photo"));
        const QString ppmPath = m_dir.filePath(QStringLiteral("c.png"));
        // The format is given explicitly because the names don't tell it: b.photo has no known
        // ending and c.png is to hold a PPM.
        QVERIFY(image.save(pngPath, "PNG"));
        QVERIFY(image.save(jpegPath, "JPEG"));
        QVERIFY(image.save(ppmPath, "PPM"));
        QCOMPARE(PictureFile::problemOfFile(pngPath), std::nullopt);
        QCOMPARE(PictureFile::problemOfFile(jpegPath), std::nullopt); // the bytes count, not the name
        QCOMPARE(PictureFile::problemOfFile(ppmPath).value_or(QString()),
                 q(QStringLiteral("c.png")) + " is a PPM picture. " + kUse);

        // The temporary folder's name is random, so the expected sentence takes it from the path.
        QCOMPARE(PictureFile::problemOfFile(m_dir.path()).value_or(QString()),
                 q(QDir(m_dir.path()).dirName()) + " is a folder, not a picture. " + kUse);
        QCOMPARE(PictureFile::problemOfFile(m_dir.filePath(QStringLiteral("gone.png"))).value_or(QString()),
                 "tavo couldn't read " + q(QStringLiteral("gone.png")) + ".");
        const QString fifo = m_dir.filePath(QStringLiteral("pipe.png"));
        // Opening a pipe for reading waits for a writer, and none comes here. It must be
        // recognised before it is opened, or the test would hang instead of fail.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(PictureFile::problemOfFile(fifo).value_or(QString()), // read, it would never end
                 "tavo couldn't read " + q(QStringLiteral("pipe.png")) + ".");
    }
};

TAVO_TEST_GUILESS_MAIN(TestPictureFile)
#include "test_picture_file.moc"
