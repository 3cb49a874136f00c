// Still pictures in and out: PNG keeps every value, JPEG stays close, channels are as asked, and what is no
// picture (or a damaged one) is refused rather than read as something. Pictures made here in each format are
// read as the format's own decoder reads them (libjpeg's djpeg, libwebp's dwebp, libtiff's tiff2rgba); what
// the decoder would render wrongly, or what would cost far more than a matte needs, is refused with its
// reason.
#include "../support/TestMain.h"
#include "PictureCodec.h"
#include "VisionTestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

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

// A picture with colour changing sharply from pixel to pixel, of odd sides, so that every chroma sample and
// the last column and row count: 8 bits a channel, or 16 when `deep`.
std::vector<std::uint16_t> madeValues(int width, int height, int channels, bool deep)
{
    std::vector<std::uint16_t> values;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int red = (x * 37 + y * 11) & 255;
            const int green = ((x / 5 + y / 3) % 2) * 190 + 30;
            const int blue = (x * y + 3 * x) & 255;
            const int grey = (x * 13 + y * 29) & 255;
            const int low = (x * 97 + y * 31) & 255;
            for (const int value :
                 channels == 1 ? std::vector<int>{grey} : std::vector<int>{red, green, blue})
                values.push_back(static_cast<std::uint16_t>(deep ? value << 8 | (low ^ value) : value));
        }
    }
    return values;
}

// Netpbm's P5 (grey) or P6 (colour) of 8 or 16 bits, as a file other programs read.
std::string netpbm(const std::vector<std::uint16_t> &values, int width, int height, int channels, bool deep)
{
    std::string bytes = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                        std::to_string(height) + (deep ? "\n65535\n" : "\n255\n");
    for (const std::uint16_t value : values) {
        if (deep)
            bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 255);
    }
    return bytes;
}

// Pixels from a P5 or P6 file of 8 bits (what the reference decoders write), in the codec's channel order.
std::optional<Pixels> readNetpbm(const QString &path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    if (!(file >> magic >> width >> height >> most) || (magic != "P5" && magic != "P6") || most != 255)
        return std::nullopt;
    file.get();
    const int channels = magic == "P5" ? 1 : 3;
    std::string values(std::size_t(width) * std::size_t(height) * std::size_t(channels), '\0');
    if (!file.read(values.data(), std::streamsize(values.size())))
        return std::nullopt;
    Pixels pixels{width, height, 3, {}};
    for (std::size_t i = 0; i < values.size(); i += std::size_t(channels)) {
        const auto at = [&](int c) { return static_cast<std::uint8_t>(values[i + std::size_t(c)]); };
        pixels.data.insert(pixels.data.end(), {at(channels == 1 ? 0 : 2), at(channels == 1 ? 0 : 1), at(0)});
    }
    return pixels;
}

bool writeBytes(const QString &path, const std::string &bytes)
{
    std::ofstream file(path.toStdString(), std::ios::binary);
    return bool(file.write(bytes.data(), std::streamsize(bytes.size())));
}

// Runs a reference tool; its standard output goes to `output` when one is named, its standard input comes
// from `input`. `warned` also takes the libjpeg tools' status 2, which says they warned and went on.
bool run(const QString &program, const QStringList &args, const QString &output = {},
         const QString &input = {}, bool warned = false)
{
    QProcess process;
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        (process.exitCode() != 0 && !(warned && process.exitCode() == 2))) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A little-endian TIFF of one strip (or one strip a plane), uncompressed, in CMYK (inks 1, 8 or 16 bits
// a sample): no tool at hand writes one.
std::string cmykTiff(int width, int height, int bits, bool planar)
{
    std::string samples;
    const int count = width * height;
    for (int plane = 0; plane < (planar ? 4 : 1); ++plane) {
        for (int i = 0; i < count; ++i) {
            const int x = i % width, y = i / width;
            const int cmyk[4] = {(x * 16) & 255, (y * 32) & 255, (x * y * 7) & 255, (x * 5 + y * 3) & 127};
            for (int c = planar ? plane : 0; c < (planar ? plane + 1 : 4); ++c) {
                if (bits == 16)
                    samples += static_cast<char>(cmyk[c]); // little-endian: the low byte first
                samples += static_cast<char>(cmyk[c]);
            }
        }
    }
    std::string bytes = "II*";
    bytes += '\0';
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 255);
    };
    const std::uint32_t planeSize = std::uint32_t(samples.size()) / (planar ? 4 : 1);
    const std::uint32_t arrays = 8 + std::uint32_t(samples.size()); // bits, then offsets, then sizes
    put(arrays + 8 + 16 + 16, 4);                                   // where the directory starts
    bytes += samples;
    for (int c = 0; c < 4; ++c)
        put(std::uint32_t(bits), 2);
    for (int c = 0; c < 4; ++c)
        put(8 + std::uint32_t(c) * planeSize, 4);
    for (int c = 0; c < 4; ++c)
        put(planeSize, 4);
    const std::vector<std::array<std::uint32_t, 4>> entries = {
        {256, 3, 1, std::uint32_t(width)},
        {257, 3, 1, std::uint32_t(height)},
        {258, 3, 4, arrays},
        {259, 3, 1, 1},
        {262, 3, 1, 5},
        {273, 4, planar ? 4u : 1u, planar ? arrays + 8 : 8},
        {277, 3, 1, 4},
        {278, 3, 1, std::uint32_t(height)},
        {279, 4, planar ? 4u : 1u, planar ? arrays + 24 : planeSize},
        {284, 3, 1, planar ? 2u : 1u},
        {332, 3, 1, 1}};
    put(std::uint32_t(entries.size()), 2);
    for (const auto &[tag, type, many, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(many, 4);
        put(value, 4);
    }
    put(0, 4);
    return bytes;
}

std::uint32_t crc32Of(const std::string &bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 255),
            static_cast<char>(value >> 8 & 255), static_cast<char>(value & 255)};
}

std::string pngChunk(const std::string &type, const std::string &data)
{
    return bigEndian32(std::uint32_t(data.size())) + type + data + bigEndian32(crc32Of(type + data));
}

// A zlib stream of `bytes` and then `spaces` times the byte `fill`, as PNG stores image data and compressed
// text; made a little at a time, so that what it inflates to is never held.
// Deflates `size` bytes at `data` into `out`, flushing as `flush` asks.
void deflateInto(z_stream &stream, const char *data, qint64 size, int flush, std::string &out)
{
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(size);
    char buffer[1 << 14];
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
}

std::string zlibOf(const QByteArray &bytes, qint64 spaces = 0, char fill = ' ')
{
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return {};
    std::string out;
    const QByteArray block(1 << 20, fill);
    const auto feed = [&](const QByteArray &in, int flush) {
        deflateInto(stream, in.constData(), in.size(), flush, out);
    };
    feed(bytes, Z_NO_FLUSH);
    for (; spaces > 0; spaces -= block.size())
        feed(block.first(std::min<qint64>(spaces, block.size())), Z_NO_FLUSH);
    feed({}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A zlib stream of `count` times the byte `fill`, as a long run of uniform rows is stored: one deflated
// mebibyte that ends on a full flush, and so stands alone, given as often as it goes, then the rest, and the
// checksum of the whole run. Made in a moment, however long the run.
std::string zlibRun(qint64 count, char fill)
{
    constexpr qint64 unit = 1 << 20;
    const std::string block(std::size_t(unit), fill);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK)
        return {};
    const auto feed = [&](qint64 size, int flush) {
        std::string out;
        deflateInto(stream, block.data(), size, flush, out);
        return out;
    };
    const qint64 units = count / unit, rest = count % unit;
    std::string out = units > 0 ? feed(unit, Z_FULL_FLUSH) : std::string();
    if (units > 1) {
        const std::string again = feed(unit, Z_FULL_FLUSH);
        for (qint64 i = 1; i < units; ++i)
            out += again;
    }
    out += feed(rest, Z_FINISH);
    deflateEnd(&stream);
    const uLong unitSum = adler32(1, reinterpret_cast<const Bytef *>(block.data()), uInt(unit));
    uLong sum = 1;
    for (qint64 i = 0; i < units; ++i)
        sum = adler32_combine(sum, unitSum, unit);
    sum = adler32_combine(sum, adler32(1, reinterpret_cast<const Bytef *>(block.data()), uInt(rest)), rest);
    out.resize(out.size() - 4);
    return out + bigEndian32(std::uint32_t(sum));
}

// An 8-bit RGB PNG of `width` x `height` whose rows are `rows` (each with its filter byte first) followed by
// `extra` zeros in the same compressed stream, with the chunks `before` ahead of the image data.
std::string pngOf(int width, int height, const QByteArray &rows, qsizetype extra,
                  const std::string &before = {})
{
    const std::string header = bigEndian32(std::uint32_t(width)) + bigEndian32(std::uint32_t(height)) +
                               std::string("\x08\x02\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + before +
           pngChunk("IDAT", zlibOf(rows, extra, '\0')) + pngChunk("IEND", {});
}

// A GIF89a of a screen with the colours `palette` (red, green, blue each, a power of two of them), and one
// picture at (`left`, `top`) of the colour numbers `indices`, `transparent` (or -1) naming the colour that is
// transparent. The numbers are stored uncompressed: a clear code before the table would widen the codes.
std::string gifOf(int screenWidth, int screenHeight, const std::vector<std::uint8_t> &palette, int left,
                  int top, int width, int height, const std::vector<std::uint8_t> &indices, int transparent)
{
    const auto little16 = [](int value) { return std::string{char(value & 255), char(value >> 8 & 255)}; };
    int sizeBits = 0;
    while ((2 << sizeBits) * 3 < int(palette.size()))
        ++sizeBits;
    std::string bytes = "GIF89a" + little16(screenWidth) + little16(screenHeight);
    bytes += char(0x80 | sizeBits);
    bytes += std::string(2, '\0');
    bytes.append(palette.begin(), palette.end());
    if (transparent >= 0)
        bytes += std::string("\x21\xf9\x04\x01\x00\x00", 6) + char(transparent) + '\0';
    bytes += ',' + little16(left) + little16(top) + little16(width) + little16(height) + '\0';
    const int codeSize = std::max(2, sizeBits + 1);
    const int clear = 1 << codeSize, bits = codeSize + 1, between = (1 << bits) - clear - 2;
    std::string data;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    const auto put = [&](int code) {
        pending |= std::uint32_t(code) << pendingBits;
        for (pendingBits += bits; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            data += char(pending & 255);
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % std::size_t(between) == 0)
            put(clear);
        put(indices[i]);
    }
    put(clear + 1);
    if (pendingBits > 0)
        data += char(pending & 255);
    bytes += char(codeSize);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        bytes += char(block.size()) + block;
    }
    return bytes + '\0' + ';';
}

// Application segments (APP1, where cameras keep Exif) of zeros, as long as they may be, filling `size` bytes
// or a little more: what a JPEG may carry before its frame header.
QByteArray jpegSegments(qsizetype size)
{
    QByteArray segments;
    while (segments.size() < size)
        segments += QByteArray("\xff\xe1\xff\xff", 4) + QByteArray(0xffff - 2, '\0');
    return segments;
}

// How many bytes this process has read from files so far, as the system counts them; -1 when it does not say.
qint64 bytesReadSoFar()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The largest difference between two pictures' values, and the share of values more than one apart.
struct Difference {
    int most = 255;
    double shareBeyondOne = 1;
};
Difference differenceOf(const Pixels &a, const Pixels &b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
        a.data.size() != b.data.size())
        return {};
    Difference difference{0, 0};
    std::size_t beyondOne = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        const int d = std::abs(int(a.data[i]) - int(b.data[i]));
        difference.most = std::max(difference.most, d);
        beyondOne += d > 1;
    }
    difference.shareBeyondOne = double(beyondOne) / double(std::max<std::size_t>(a.data.size(), 1));
    return difference;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator, which takes malloc's place (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes this process holds from the heap just now.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A BMP of `bits` a pixel (4 or 8) whose palette has the colours `palette` (red, green, blue each), its
// header saying how many, and whose pixels are the colour numbers `indices`, top row first.
std::string palettedBmp(int bits, int width, int height, const std::vector<std::uint8_t> &palette,
                        const std::vector<std::uint8_t> &indices)
{
    const auto little = [](std::uint32_t value, int size) {
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 255);
        return bytes;
    };
    const int rowBytes = (width * bits + 31) / 32 * 4;
    std::string rows;
    for (int y = height - 1; y >= 0; --y) { // stored bottom up
        std::string row(std::size_t(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indices[std::size_t(y * width + x)];
            if (bits == 8)
                row[std::size_t(x)] = static_cast<char>(index);
            else
                row[std::size_t(x / 2)] =
                    static_cast<char>(row[std::size_t(x / 2)] | index << (x % 2 ? 0 : 4));
        }
        rows += row;
    }
    std::string colours;
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
        colours += std::string{char(palette[i + 2]), char(palette[i + 1]), char(palette[i]), '\0'};
    const std::uint32_t offset = 14 + 40 + std::uint32_t(colours.size());
    return "BM" + little(offset + std::uint32_t(rows.size()), 4) + little(0, 4) + little(offset, 4) +
           little(40, 4) + little(std::uint32_t(width), 4) + little(std::uint32_t(height), 4) + little(1, 2) +
           little(std::uint32_t(bits), 2) + little(0, 4) + little(std::uint32_t(rows.size()), 4) +
           little(2835, 4) + little(2835, 4) + little(std::uint32_t(palette.size() / 3), 4) + little(0, 4) +
           colours + rows;
}

// A BMP of 32 bits a pixel with the version 4 header, whose bitfields give red, green and blue `masks`, of
// the pixels `values` as stored, bottom row first.
std::string bitfieldsBmp(int width, int height, const std::array<std::uint32_t, 3> &masks,
                         const std::vector<std::uint32_t> &values)
{
    const auto little = [](std::uint32_t value, int size) {
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 255);
        return bytes;
    };
    std::string rows;
    for (const std::uint32_t value : values)
        rows += little(value, 4);
    const std::uint32_t offset = 14 + 108;
    return "BM" + little(offset + std::uint32_t(rows.size()), 4) + little(0, 4) + little(offset, 4) +
           little(108, 4) + little(std::uint32_t(width), 4) + little(std::uint32_t(height), 4) +
           little(1, 2) + little(32, 2) + little(3, 4) + little(std::uint32_t(rows.size()), 4) +
           little(2835, 4) + little(2835, 4) + little(0, 4) + little(0, 4) + little(masks[0], 4) +
           little(masks[1], 4) + little(masks[2], 4) + little(0, 4) + std::string(108 - 56, '\0') + rows;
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

    // Each format as another program wrote it, against the pixels its own decoder gives: libjpeg's for JPEG
    // (which reads it here, so exactly), libwebp's for lossy WebP, libtiff's for CMYK, and for lossless
    // formats the values written, rounded to 8 bits where they have more.
    void readsAsTheFormatsOwnDecoder_data()
    {
        QTest::addColumn<QString>("maker");   // "cjpeg", "ffmpeg", "netpbm" or "cmyk"
        QTest::addColumn<QStringList>("how"); // the maker's options
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("deep"); // 16 bits a channel
        QTest::addColumn<int>("most");  // the largest difference allowed
        QTest::newRow("jpeg 4:2:0") << "cjpeg" << QStringList{"-sample", "2x2"} << false << false << 0;
        QTest::newRow("jpeg 4:2:2") << "cjpeg" << QStringList{"-sample", "2x1"} << false << false << 0;
        QTest::newRow("jpeg 4:4:0") << "cjpeg" << QStringList{"-sample", "1x2"} << false << false << 0;
        QTest::newRow("jpeg 4:4:4") << "cjpeg" << QStringList{"-sample", "1x1"} << false << false << 0;
        QTest::newRow("jpeg grey") << "cjpeg" << QStringList{"-grayscale"} << true << false << 0;
        QTest::newRow("jpeg progressive 4:2:0")
            << "cjpeg" << QStringList{"-progressive", "-sample", "2x2"} << false << false << 0;
        QTest::newRow("jpeg 4:1:1") << "cjpeg" << QStringList{"-sample", "4x1"} << false << false << 0;
        QTest::newRow("jpeg restart markers")
            << "cjpeg" << QStringList{"-restart", "1B"} << false << false << 0;
        QTest::newRow("jpeg arithmetic") << "cjpeg" << QStringList{"-arithmetic"} << false << false << 0;
        QTest::newRow("jpeg arithmetic progressive")
            << "cjpeg" << QStringList{"-arithmetic", "-progressive"} << false << false << 0;
        // Read as djpeg reads it, with its warning: what is missing comes out grey.
        QTest::newRow("jpeg cut at half") << "cjpeg cut" << QStringList{} << false << false << 0;
        QTest::newRow("jpeg progressive cut at half")
            << "cjpeg cut" << QStringList{"-progressive"} << false << false << 0;
        QTest::newRow("gif") << "pamtogif" << QStringList{} << false << false << 0;
        QTest::newRow("gif interlaced") << "pamtogif" << QStringList{"-interlace"} << false << false << 0;
        QTest::newRow("gif grey") << "pamtogif" << QStringList{} << true << false << 0;
        QTest::newRow("png") << "ffmpeg" << QStringList{"-pix_fmt", "rgb24", "png"} << false << false << 0;
        QTest::newRow("png with alpha")
            << "ffmpeg" << QStringList{"-pix_fmt", "rgba", "png"} << false << false << 0;
        QTest::newRow("png grey") << "ffmpeg" << QStringList{"-pix_fmt", "gray", "png"} << true << false << 0;
        QTest::newRow("png 16-bit") << "ffmpeg" << QStringList{"-pix_fmt", "rgb48be", "png"} << false << true
                                    << 0;
        QTest::newRow("png 16-bit with alpha")
            << "ffmpeg" << QStringList{"-pix_fmt", "rgba64be", "png"} << false << true << 0;
        QTest::newRow("png 16-bit grey")
            << "ffmpeg" << QStringList{"-pix_fmt", "gray16be", "png"} << true << true << 0;
        QTest::newRow("tiff") << "ffmpeg" << QStringList{"-pix_fmt", "rgb24", "tif"} << false << false << 0;
        QTest::newRow("tiff lzw") << "ffmpeg"
                                  << QStringList{"-pix_fmt", "rgb24", "-compression_algo", "lzw", "tif"}
                                  << false << false << 0;
        QTest::newRow("tiff 16-bit") << "ffmpeg" << QStringList{"-pix_fmt", "rgb48le", "tif"} << false << true
                                     << 0;
        QTest::newRow("tiff cmyk") << "cmyk" << QStringList{} << false << false << 1;
        QTest::newRow("bmp") << "ffmpeg" << QStringList{"-pix_fmt", "bgr24", "bmp"} << false << false << 0;
        QTest::newRow("webp lossless")
            << "ffmpeg" << QStringList{"-c:v", "libwebp", "-lossless", "1", "webp"} << false << false << 0;
        QTest::newRow("webp lossy") << "dwebp" << QStringList{} << false << false << 0;
        QTest::newRow("webp lossy with alpha")
            << "dwebp" << QStringList{"-vf", "format=rgba,colorchannelmixer=aa=0.5"} << false << false << 0;
        QTest::newRow("ppm") << "netpbm" << QStringList{} << false << false << 0;
        QTest::newRow("pgm") << "netpbm" << QStringList{} << true << false << 0;
        QTest::newRow("ppm 16-bit") << "netpbm" << QStringList{} << false << true << 0;
        QTest::newRow("pgm 16-bit") << "netpbm" << QStringList{} << true << true << 0;
    }
    void readsAsTheFormatsOwnDecoder()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, how);
        QFETCH(bool, grey);
        QFETCH(bool, deep);
        QFETCH(int, most);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 75, height = 53;
        const std::vector<std::uint16_t> values = madeValues(width, height, grey ? 1 : 3, deep);
        const QString source = folder.filePath(grey ? "source.pgm" : "source.ppm");
        QVERIFY(writeBytes(source, netpbm(values, width, height, grey ? 1 : 3, deep)));

        // The values written, as 8 bits, in the codec's channel order.
        Pixels written{width, height, 3, {}};
        for (std::size_t i = 0; i < values.size(); i += grey ? 1 : 3) {
            const auto at = [&](int c) {
                const std::uint16_t value = values[i + std::size_t(grey ? 0 : c)];
                return static_cast<std::uint8_t>(deep ? std::lround(value * 255.0 / 65535.0) : value);
            };
            written.data.insert(written.data.end(), {at(2), at(1), at(0)});
        }

        QString picture = source;
        std::optional<Pixels> reference = written;
        if (maker.startsWith("cjpeg")) {
            picture = folder.filePath("picture.jpg");
            const QString decoded = folder.filePath("reference.pnm");
            QVERIFY(run("cjpeg", how + QStringList{"-quality", "90", "-outfile", picture, source}));
            if (maker == "cjpeg cut") {
                QFile file(picture);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.resize(file.size() / 2));
            }
            QVERIFY(run("djpeg", {"-pnm", "-outfile", decoded, picture}, {}, {}, maker == "cjpeg cut"));
            reference = readNetpbm(decoded);
        } else if (maker == "pamtogif") {
            // At most 256 colours, chosen by netpbm; giftopnm gives the reference.
            const QString fewer = folder.filePath("fewer.pnm");
            const QString decoded = folder.filePath("reference.pnm");
            picture = folder.filePath("picture.gif");
            QVERIFY(run("pnmquant", {"256", source}, fewer));
            QVERIFY(run("pamtogif", how, picture, fewer));
            QVERIFY(run("giftopnm", {picture}, decoded));
            reference = readNetpbm(decoded);
        } else if (maker == "ffmpeg") {
            picture = folder.filePath("picture." + how.takeLast());
            QVERIFY(visiontest::ffmpeg(QStringList{"-i", source} + how + QStringList{picture}));
        } else if (maker == "dwebp") {
            picture = folder.filePath("picture.webp");
            const QString decoded = folder.filePath("reference.ppm");
            QVERIFY(visiontest::ffmpeg(QStringList{"-i", source} + how +
                                       QStringList{"-c:v", "libwebp", picture}));
            QVERIFY(run("dwebp", {"-quiet", picture, "-ppm", "-o", decoded}));
            reference = readNetpbm(decoded);
        } else if (maker == "cmyk") {
            picture = folder.filePath("picture.tif");
            QVERIFY(writeBytes(picture, cmykTiff(width, height, 8, false)));
            const QString converted = folder.filePath("reference.tif");
            const QString decoded = folder.filePath("reference.ppm");
            QVERIFY(run("tiff2rgba", {"-n", picture, converted}));
            QVERIFY(visiontest::ffmpeg({"-i", converted, "-pix_fmt", "rgb24", decoded}));
            reference = readNetpbm(decoded);
        }
        QVERIFY(reference);

        std::string refusal;
        const std::optional<Pixels> read = readPicture(picture.toStdString(), 3, &refusal);
        QVERIFY2(read, refusal.c_str());
        QCOMPARE(read->width, width);
        QCOMPARE(read->height, height);
        const Difference difference = differenceOf(*read, *reference);
        QVERIFY2(difference.most <= most && difference.shareBeyondOne <= 0.02,
                 qPrintable(QStringLiteral("%1 at most, %2 % more than one apart")
                                .arg(difference.most)
                                .arg(difference.shareBeyondOne * 100)));
    }

    // What a format's library will not read is refused with that library's reason, never read as some other
    // picture; so is what claims far more pixels than a matte needs, on the header's word before anything is
    // decoded, and what is not a regular file (a FIFO would block).
    void refusesWithTheReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // libtiff's RGBA reader takes CMYK of 8 bits only (its other layouts read: see the TIFF tests).
        QTest::newRow("cmyk tiff of 16 bits")
            << "cmyk 16"
            << "libtiff: Sorry, can not handle image (a 16-bit CMYK picture of 4 samples a pixel)";
        QTest::newRow("tiny webp of 14263 x 14263")
            << "webp"
            << "14263 x 14263 pixels, more than the 67108864 a picture may have";
        QTest::newRow("png of 9000 x 9000")
            << "png 9000"
            << "9000 x 9000 pixels, more than the 67108864 a picture may have";
        QTest::newRow("png of the largest sides") // their product is past 63 bits
            << "png 4294967295"
            << "4294967295 x 4294967295 pixels, more than the 67108864 a picture may have";
        QTest::newRow("gif of 10000 x 10000") // the picture's own size, whatever the screen's
            << "gif 10000"
            << "10000 x 10000 pixels, more than the 67108864 a picture may have";
        QTest::newRow("gif using a colour past its table")
            << "gif past"
            << "a GIF whose first picture uses colour 3 of a table of 2";
        QTest::newRow("gif cut short") << "gif cut"
                                       << "a GIF that ends before its first picture does";
        // giftopnm refuses a picture that reaches past its screen, with the end it finds outside first.
        QTest::newRow("gif outside its screen")
            << "gif outside"
            << "a GIF whose first picture's right end (145) is outside its global screen of 40 x 30";
        QTest::newRow("gif past its screen's bottom")
            << "gif below"
            << "a GIF whose first picture's bottom end (35) is outside its global screen of 40 x 30";
        QTest::newRow("png cut short") << "cut png"
                                       << "a PNG that ends before its picture does";
        QTest::newRow("png damaged") << "crc png"
                                     << "libpng: IHDR: CRC error";
        // A few bytes more would inflate to a gigabyte past the last row: libpng would work through them all.
        QTest::newRow("png with image data past its pixels")
            << "extra png"
            << "a PNG whose image data goes on past its 1 x 1 pixels";
        QTest::newRow("png with a little image data past its pixels")
            << "extra small png"
            << "a PNG whose image data goes on past its 1 x 1 pixels";
        QTest::newRow("png of 1 x 1 in a file of 20 MiB")
            << "long png"
            << "a file of more than 16777224 bytes, more than its picture takes";
        // Each scan is a pass over every coefficient of the picture.
        QTest::newRow("jpeg of 150 scans")
            << "jpeg scans"
            << "a JPEG of more than 100 scans, more than are read at 48 x 32 pixels";
        QTest::newRow("jpeg damaged") << "jpeg bogus"
                                      << "libjpeg: Bogus marker length";
        // A file may have 8 bytes a pixel and 16 MiB besides, wherever its frame header gives the pixels:
        // after segments that fill 20 MiB, or after 20 MiB of stray bytes that libjpeg steps over.
        QTest::newRow("jpeg of 48 x 32 after 20 MiB of segments")
            << "jpeg segments"
            << "a file of more than 16789504 bytes, more than its picture takes";
        QTest::newRow("jpeg of 48 x 32 after 20 MiB of stray bytes")
            << "jpeg stray"
            << "a file of more than 16789504 bytes, more than its picture takes";
        QTest::newRow("empty file") << "empty"
                                    << "an empty file";
        QTest::newRow("text") << "text"
                              << "not a picture in any format that is read";
        QTest::newRow("jpeg 2000") << "jpeg 2000"
                                   << "a JPEG 2000 picture, which is not read";
        QTest::newRow("missing") << "missing"
                                 << "no such file";
        QTest::newRow("symbolic link loop") << "loop"
                                            << "a loop of symbolic links";
        // The system does not know its size, and it would go on for a long time: the first bytes say enough.
        QTest::newRow("file that never ends") << "pagemap"
                                              << "not a picture in any format that is read";
        QTest::newRow("fifo") << "fifo"
                              << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
    }
    void refusesWithTheReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath("source.ppm");
        QVERIFY(writeBytes(source, netpbm(madeValues(48, 32, 3, false), 48, 32, 3, false)));
        const QString raw = folder.filePath("raw.tif");
        QVERIFY(visiontest::ffmpeg({"-i", source, "-pix_fmt", "rgb24", raw}));
        QString picture = folder.filePath("picture");
        if (kind == "cmyk 16") {
            QVERIFY(writeBytes(picture, cmykTiff(16, 8, 16, false)));
        } else if (kind == "webp") {
            // A lossy WebP's frame header claims the size; nothing else in its couple of hundred bytes does.
            picture += ".webp";
            QVERIFY(visiontest::ffmpeg({"-i", source, "-c:v", "libwebp", picture}));
            QFile file(picture);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            QCOMPARE(bytes.mid(12, 4), QByteArray("VP8 "));
            for (const int at : {26, 28}) {
                bytes[at] = char(14263 & 255);
                bytes[at + 1] = char(14263 >> 8);
            }
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        } else if (kind.startsWith("png ")) {
            const Pixels small = noise(4, 4, 3);
            std::string png = *encodePng(small.data.data(), 4, 4, small.stride(), 3);
            const std::uint32_t side = kind.mid(4).toUInt();
            for (const int at : {16, 20}) // the header's width and height, big-endian
                for (int i = 0; i < 4; ++i)
                    png[std::size_t(at + i)] = static_cast<char>(side >> (24 - 8 * i) & 255);
            QVERIFY(writeBytes(picture, png));
        } else if (kind.startsWith("gif")) {
            const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 0, 255};
            std::string gif =
                kind == "gif 10000" ? gifOf(16, 16, palette, 0, 0, 10000, 10000, {0, 1}, -1)
                : kind == "gif outside"
                    ? gifOf(40, 30, palette, 100, 100, 45, 34, std::vector<std::uint8_t>(45 * 34, 1), -1)
                : kind == "gif below"
                    ? gifOf(40, 30, palette, 0, 25, 10, 10, std::vector<std::uint8_t>(100, 0), -1)
                    : gifOf(4, 1, palette, 0, 0, 4, 1, {0, 1, 1, 3}, -1);
            if (kind == "gif cut")
                gif.resize(gif.size() - 6);
            QVERIFY(writeBytes(picture, gif));
        } else if (kind.endsWith(" png")) {
            const QByteArray row("\0\x10\x20\x30", 4); // no filter, then one pixel
            std::string png = pngOf(1, 1, row,
                                    kind == "extra png"         ? 128 << 20
                                    : kind == "extra small png" ? 4096
                                                                : 0);
            if (kind == "cut png")
                png.resize(png.size() - 20);
            if (kind == "crc png")
                png[23] = '\x03'; // the height's last byte: 1 x 3 pixels, still a shape that is read
            QVERIFY(writeBytes(picture, png));
            if (kind == "long png")
                std::filesystem::resize_file(picture.toStdString(), 20 << 20);
        } else if (kind.startsWith("jpeg ") && kind != "jpeg 2000") {
            // A progressive picture whose last scan is given again and again: libjpeg warns and goes on.
            const QString jpeg = folder.filePath("source.jpg");
            QVERIFY(run("cjpeg", {"-progressive", "-outfile", jpeg, source}));
            QFile file(jpeg);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            const qsizetype end = bytes.lastIndexOf("\xff\xd9");
            const qsizetype lastScan = bytes.lastIndexOf("\xff\xda");
            QVERIFY(end > lastScan && lastScan > 0);
            if (kind == "jpeg scans")
                bytes.insert(end, bytes.mid(lastScan, end - lastScan).repeated(150));
            else if (kind == "jpeg segments")
                bytes.insert(2, jpegSegments(20 << 20));
            else if (kind == "jpeg stray") // after the JFIF segment, before the tables and the frame header
                bytes.insert(4 + (int(std::uint8_t(bytes[4])) << 8 | std::uint8_t(bytes[5])),
                             QByteArray(20 << 20, '\0'));
            else
                ++bytes[bytes.indexOf("\xff\xc2") + 3]; // the frame header's length, one too long
            QVERIFY(writeBytes(picture, bytes.toStdString()));
        } else if (kind == "empty" || kind == "text" || kind == "jpeg 2000") {
            QVERIFY(writeBytes(picture, kind == "empty"  ? std::string()
                                        : kind == "text" ? std::string("plain text, no picture at all")
                                                         : std::string("\0\0\0\x0cjP  \r\n\x87\n", 12)));
        } else if (kind == "missing") {
            picture = folder.filePath("absent.png");
        } else if (kind == "loop") {
            QVERIFY(QFile::link(folder.filePath("two.png"), folder.filePath("one.png")));
            QVERIFY(QFile::link(folder.filePath("one.png"), folder.filePath("two.png")));
            picture = folder.filePath("one.png");
        } else if (kind == "pagemap") {
            picture = "/proc/self/pagemap";
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(picture.toLocal8Bit().constData(), 0600), 0);
        } else if (kind == "folder") {
            picture = folder.path();
        }
        std::string refusal;
        QVERIFY(!readPicture(picture.toStdString(), 3, &refusal));
        QCOMPARE(QString::fromStdString(refusal), reason);
    }

    // A GIF's first picture at its own size, as giftopnm gives it, wherever it stands on the screen; its
    // transparent colour is alpha 0; a later frame is not looked at.
    void gifIsItsFirstPicture()
    {
        const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 2, 2};
        std::string gif = gifOf(8, 6, palette, 2, 1, 4, 3, indices, 1);
        const std::string later = gifOf(8, 6, palette, 0, 0, 8, 6, std::vector<std::uint8_t>(48, 3), -1);
        gif.pop_back(); // the trailer, for a second frame
        gif += later.substr(6 + 7 + palette.size());
        const std::optional<Pixels> read = decodePicture(gif, 4);
        QVERIFY(read);
        QCOMPARE(read->width, 4);
        QCOMPARE(read->height, 3);
        std::vector<std::uint8_t> expected;
        for (const std::uint8_t index : indices)
            expected.insert(expected.end(), {palette[index * 3u + 2], palette[index * 3u + 1],
                                             palette[index * 3u], std::uint8_t(index == 1 ? 0 : 255)});
        QVERIFY(read->data == expected);
    }

    // The chunks that hold no pixel are skipped unread: a compressed text or colour profile that inflates to
    // far more than the picture is no cost, and the pixels come out all the same.
    void pngSkipsWhatHoldsNoPixel()
    {
        const Pixels source = noise(64, 64, 3);
        QByteArray rows;
        for (int y = 0; y < 64; ++y) {
            rows += '\0';
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t *bgr = source.data.data() + std::size_t(y) * source.stride() + x * 3;
                rows += char(bgr[2]);
                rows += char(bgr[1]);
                rows += char(bgr[0]);
            }
        }
        const std::string inflating = zlibOf({}, qint64(256) << 20);
        const std::string chunks = pngChunk("zTXt", std::string("Comment\0\0", 9) + inflating) +
                                   pngChunk("iCCP", std::string("profile\0\0", 9) + inflating) +
                                   pngChunk("zTXt", std::string("Comment\0\0", 9) + inflating);
        rusage before{};
        QCOMPARE(getrusage(RUSAGE_SELF, &before), 0);
        const std::optional<Pixels> read = decodePicture(pngOf(64, 64, rows, 0, chunks), 3);
        rusage after{};
        QCOMPARE(getrusage(RUSAGE_SELF, &after), 0);
        QVERIFY(read);
        QVERIFY(read->data == source.data);
        const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
        QVERIFY2(grownMiB < 32, qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(grownMiB)));
    }

    // An encoder that writes each row as soon as it has it (a flush and a chunk a row, the framing as large
    // as a narrow row) is within what image data may take: the bound against data past the pixels spares it.
    void pngOfAChunkARowReads()
    {
        const Pixels source = noise(1, 20000, 3);
        z_stream stream{};
        QCOMPARE(deflateInit(&stream, 9), Z_OK);
        std::string chunks;
        for (int y = 0; y < source.height; ++y) {
            std::string row(1, '\0');
            for (int x = 0; x < source.width; ++x)
                for (const int c : {2, 1, 0})
                    row += char(source.data[std::size_t(y) * source.stride() + std::size_t(x) * 3 + c]);
            char out[256];
            stream.next_in = reinterpret_cast<Bytef *>(row.data());
            stream.avail_in = uInt(row.size());
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            QVERIFY(deflate(&stream, y + 1 == source.height ? Z_FINISH : Z_SYNC_FLUSH) != Z_STREAM_ERROR);
            QVERIFY(stream.avail_out > 0);
            chunks += pngChunk("IDAT", std::string(out, sizeof out - stream.avail_out));
        }
        deflateEnd(&stream);
        const std::string header =
            bigEndian32(1) + bigEndian32(20000) + std::string("\x08\x02\x00\x00\x00", 5);
        const std::string png =
            "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + chunks + pngChunk("IEND", {});
        std::string refusal;
        const std::optional<Pixels> read = decodePicture(png, 3, &refusal);
        QVERIFY2(read, refusal.c_str());
        QVERIFY(read->data == source.data);
    }

    // Netpbm's maps as Netpbm's own tools make them and read them: every maxval scaled to 8 bits as pamdepth
    // scales it, alpha kept, a comment right after the magic number; against pamtopng's PNG of the same map
    // (after pamdepth 255 where pamtopng takes no such maxval), as libpng reads it.
    void netpbmReadsAsNetpbmsTools_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("header"); // what the file's header says, as a check that it is the case
        QTest::addColumn<bool>("scaled");    // pamtopng takes it only through pamdepth 255
        QTest::newRow("grey and alpha of maxval 1, from a 1-bit PNG with transparency")
            << "grey alpha 1"
            << "DEPTH 2\nMAXVAL 1\nTUPLTYPE GRAYSCALE_ALPHA\n"
            << false;
        QTest::newRow("rgb and alpha of maxval 100") << "rgb alpha 100"
                                                     << "DEPTH 4\nMAXVAL 100\nTUPLTYPE RGB_ALPHA\n"
                                                     << true;
        QTest::newRow("black and white with alpha") << "bw alpha"
                                                    << "DEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\n"
                                                    << false;
        QTest::newRow("grey of maxval 1000") << "grey 1000"
                                             << "\n1000\n"
                                             << true;
        QTest::newRow("plain rgb of maxval 65535") << "plain rgb 65535"
                                                   << "P3\n"
                                                   << false;
        QTest::newRow("raw pbm") << "pbm"
                                 << "P4\n"
                                 << false;
        QTest::newRow("ppm with a comment right after its magic number") << "comment"
                                                                         << "P6#" << false;
    }
    void netpbmReadsAsNetpbmsTools()
    {
        QFETCH(QString, kind);
        QFETCH(QString, header);
        QFETCH(bool, scaled);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 45, height = 31;
        const QString colour = folder.filePath("colour.ppm"), grey = folder.filePath("grey.pgm");
        const QString blackAndWhite = folder.filePath("bw.pam");
        QVERIFY(writeBytes(colour, netpbm(madeValues(width, height, 3, false), width, height, 3, false)));
        QVERIFY(writeBytes(grey, netpbm(madeValues(width, height, 1, false), width, height, 1, false)));
        QVERIFY(run("pamditherbw", {grey}, blackAndWhite));
        const QString picture = folder.filePath("picture");
        if (kind == "grey alpha 1") {
            const QString png = folder.filePath("bw.png");
            QVERIFY(run("pnmtopng", {"-transparent", "white", blackAndWhite}, png));
            QVERIFY(run("pngtopam", {"-alphapam", png}, picture));
        } else if (kind == "rgb alpha 100") {
            const QString rgba = folder.filePath("rgba.pam");
            QVERIFY(run("pamstack", {"-tupletype", "RGB_ALPHA", colour, grey}, rgba));
            QVERIFY(run("pamdepth", {"100", rgba}, picture));
        } else if (kind == "bw alpha") {
            const QString inverse = folder.filePath("inverse.pam");
            QVERIFY(run("pnminvert", {blackAndWhite}, inverse));
            QVERIFY(run("pamstack", {"-tupletype", "BLACKANDWHITE_ALPHA", blackAndWhite, inverse}, picture));
        } else if (kind == "grey 1000") {
            QVERIFY(run("pamdepth", {"1000", grey}, picture));
        } else if (kind == "plain rgb 65535") {
            const QString deep = folder.filePath("deep.ppm");
            QVERIFY(run("pamdepth", {"65535", colour}, deep));
            QVERIFY(run("pnmtoplainpnm", {deep}, picture));
        } else if (kind == "pbm") {
            QVERIFY(run("pamtopnm", {blackAndWhite}, picture));
        } else if (kind == "comment") {
            std::string bytes = netpbm(madeValues(width, height, 3, false), width, height, 3, false);
            bytes.insert(2, "#made by hand");
            QVERIFY(writeBytes(picture, bytes));
        }
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.read(200).contains(header.toLatin1()), qPrintable(kind));

        QString source = picture;
        if (scaled) {
            source = folder.filePath("eight.pam");
            QVERIFY(run("pamdepth", {"255", picture}, source));
        }
        const QString png = folder.filePath("reference.png");
        QVERIFY(run("pamtopng", {source}, png));
        std::ifstream in(png.toStdString(), std::ios::binary);
        const std::string pngBytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string why;
        const std::optional<Pixels> reference = decodePicture(pngBytes, 4, &why);
        QVERIFY2(reference, why.c_str());

        const std::optional<Pixels> read = readPicture(picture.toStdString(), 4, &why);
        QVERIFY2(read, why.c_str());
        const Difference difference = differenceOf(*read, *reference);
        QVERIFY2(difference.most <= 1, qPrintable(QStringLiteral("%1 at most").arg(difference.most)));
    }

    // What Netpbm's tools refuse is refused with libnetpbm's reason or, for a map that is no picture pamtopng
    // writes (CMYK, a type and depth that disagree), with what it is; never read as some other picture.
    void netpbmRefusesWhatNetpbmRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cmyk") << "cmyk"
                              << "a PAM of tuple type 'CMYK', which Netpbm does not show as a picture (it "
                                 "shows BLACKANDWHITE, GRAYSCALE and RGB, each with or without _ALPHA)";
        QTest::newRow("rgb of 4 planes") << "rgb 4"
                                         << "a PAM of tuple type 'RGB' and 4 planes, where that type has 3";
        QTest::newRow("no tuple type")
            << "untyped"
            << "a PAM of no tuple type, which Netpbm does not show as a picture (it shows BLACKANDWHITE, "
               "GRAYSCALE and RGB, each with or without _ALPHA)";
        QTest::newRow("a sample past its maxval")
            << "past maxval"
            << "Netpbm: Plane 0 sample value 200 exceeds the image maxval of 100";
        QTest::newRow("cut short")
            << "cut"
            << "Netpbm: End of file encountered when trying to read a row from input file.";
    }
    void netpbmRefusesWhatNetpbmRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString colour = folder.filePath("colour.ppm"), grey = folder.filePath("grey.pgm");
        QVERIFY(writeBytes(colour, netpbm(madeValues(6, 4, 3, false), 6, 4, 3, false)));
        QVERIFY(writeBytes(grey, netpbm(madeValues(6, 4, 1, false), 6, 4, 1, false)));
        const QString picture = folder.filePath("picture");
        if (kind == "cmyk")
            QVERIFY(run("pamstack", {"-tupletype", "CMYK", grey, grey, grey, grey}, picture));
        else if (kind == "rgb 4")
            QVERIFY(run("pamstack", {"-tupletype", "RGB", colour, grey}, picture));
        else if (kind == "untyped")
            QVERIFY(writeBytes(picture, "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" +
                                            std::string(6, '\x40')));
        else if (kind == "past maxval")
            QVERIFY(writeBytes(picture, "P5\n2 1\n100\n\xc8\x32"));
        else if (kind == "cut")
            QVERIFY(writeBytes(picture, netpbm(madeValues(6, 4, 3, false), 6, 4, 3, false).substr(0, 80)));
        // The reference refuses it too.
        QProcess reference;
        reference.setStandardInputFile(picture);
        reference.start("pamtopng", {});
        QVERIFY(reference.waitForFinished(60000));
        QVERIFY(reference.exitStatus() != QProcess::NormalExit || reference.exitCode() != 0);

        std::string refusal;
        QVERIFY(!readPicture(picture.toStdString(), 4, &refusal));
        QCOMPARE(QString::fromStdString(refusal), reason);
    }

    // A BMP FFmpeg's decoder will not read is refused with the reason its decoder gives (which it logs, where
    // it returns only "Invalid argument"); one whose pixels use colours past its palette is refused, as
    // bmptopnm refuses it, where FFmpeg would read them black.
    void bmpRefusesWithTheReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("32 bits of 10-10-10 bitfields") << "bitfields"
                                                       << "FFmpeg: Unknown bitfields 3FF00000 FFC00 3FF";
        QTest::newRow("8 bits past a palette of 2") << "8"
                                                    << "a BMP whose pixels use colour 5 of a palette of 2";
        QTest::newRow("4 bits past a palette of 3") << "4"
                                                    << "a BMP whose pixels use colour 7 of a palette of 3";
    }
    void bmpRefusesWithTheReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::vector<std::uint8_t> palette = {255, 0, 0, 0, 0, 255, 0, 255, 0};
        std::string bytes;
        if (kind == "bitfields") {
            const std::vector<std::uint32_t> values = {1023u << 20, 1023u << 10, 1023u,
                                                       512u << 20 | 256u << 10};
            bytes = bitfieldsBmp(2, 2, {0x3ff00000, 0xffc00, 0x3ff}, values);
        } else {
            const bool eight = kind == "8";
            std::vector<std::uint8_t> indices = {0, 1, 1, 0, 1, 0, 0, 1};
            indices[5] = eight ? 5 : 7;
            bytes = palettedBmp(eight ? 8 : 4, 4, 2, {palette.begin(), palette.begin() + (eight ? 6 : 9)},
                                indices);
            // Within the palette it is read.
            std::vector<std::uint8_t> within = indices;
            within[5] = 1;
            std::string why;
            QVERIFY2(decodePicture(palettedBmp(eight ? 8 : 4, 4, 2,
                                               {palette.begin(), palette.begin() + (eight ? 6 : 9)}, within),
                                   3, &why),
                     why.c_str());
            const QString path = folder.filePath("past.bmp");
            QVERIFY(writeBytes(path, bytes));
            QProcess reference;
            reference.start("bmptopnm", {path});
            QVERIFY(reference.waitForFinished(60000));
            QVERIFY(reference.exitStatus() == QProcess::NormalExit && reference.exitCode() != 0);
        }
        std::string refusal;
        QVERIFY(!decodePicture(bytes, 3, &refusal));
        QCOMPARE(QString::fromStdString(refusal), reason);
    }

    // A PAM's comments cost nothing past its reading, however many there are, when its header fails after
    // them or ends with the file, read whole or a part at a time.
    void pamCommentsLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("end"); // what follows the comments
        QTest::addColumn<bool>("partly"); // read from a file, a part at a time
        QTest::addColumn<QString>("reason");
        QTest::newRow("a line Netpbm does not know")
            << "BAD 1\n"
            << false << "Netpbm: Unrecognized header line type: 'BAD'.  Possible missing ENDHDR line?";
        QTest::newRow("a line Netpbm does not know, in a file")
            << "BAD 1\n"
            << true << "Netpbm: Unrecognized header line type: 'BAD'.  Possible missing ENDHDR line?";
        QTest::newRow("the end of the file")
            << "WIDTH 1\n"
            << true << "Netpbm: EOF or error reading file while trying to read the PAM header";
    }
    void pamCommentsLeaveNothingBehind()
    {
        QFETCH(QString, end);
        QFETCH(bool, partly);
        QFETCH(QString, reason);
        std::string bytes = "P7\n";
        while (bytes.size() < (std::size_t(32) << 20))
            bytes += "# " + std::string(70, 'c') + "\n";
        bytes += end.toStdString();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("commented.pam");
        if (partly) {
            QVERIFY(writeBytes(path, bytes));
            bytes = {};
        }
        const std::size_t before = heapInUse();
        std::string refusal;
        QVERIFY(!(partly ? readPicture(path.toStdString(), 4, &refusal) : decodePicture(bytes, 4, &refusal)));
        const std::size_t after = heapInUse();
        QCOMPARE(QString::fromStdString(refusal), reason);
        const qint64 grownMiB = (qint64(after) - qint64(before)) >> 20;
        QVERIFY2(grownMiB < 8, qPrintable(QStringLiteral("%1 MiB left behind").arg(grownMiB)));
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

    // A JPEG whose frame header lies past the first bytes looked at, or a binary Netpbm map whose size lies
    // behind comments, is held to its pixels' bound all the same as it is read: the rest of a long file is
    // not read. A stray byte between a JPEG's segments, which libjpeg steps over, does not hide its frame
    // header. (The rest sparse, so that it takes no disk either.)
    void oneFilePictureIsBoundedWhereverItsSizeLies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("jpeg after 100 KiB of segments")
            << "jpeg"
            << "a file of more than 16789504 bytes, more than its picture takes";
        QTest::newRow("jpeg after 100 KiB of segments and a stray byte")
            << "jpeg stray"
            << "a file of more than 16789504 bytes, more than its picture takes";
        QTest::newRow("pgm 1 x 1 after 100 KiB of comments")
            << "pgm"
            << "a file of more than 16777224 bytes, more than its picture takes";
        QTest::newRow("pam 1 x 1 after 100 KiB of comments")
            << "pam"
            << "a file of more than 16777224 bytes, more than its picture takes";
        // The size as Netpbm reads it, however it is written.
        QTest::newRow("pgm 1 x 1 with a comment right after its magic number")
            << "pgm comment"
            << "a file of more than 16777224 bytes, more than its picture takes";
        QTest::newRow("pgm 1 x 1,500,000 written with leading zeros")
            << "pgm zeros"
            << "a file of more than 28777216 bytes, more than its picture takes";
    }
    void oneFilePictureIsBoundedWhereverItsSizeLies()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        std::string bytes;
        if (kind.startsWith("jpeg")) {
            const Pixels source = noise(48, 32, 3);
            QByteArray jpeg =
                QByteArray::fromStdString(*encodeJpeg(source.data.data(), 48, 32, source.stride(), 90));
            QByteArray segments = jpegSegments(100 << 10);
            if (kind == "jpeg stray")
                segments += 'x';
            jpeg.insert(2, segments);
            bytes = jpeg.toStdString();
        } else if (kind == "pgm comment") {
            bytes = std::string("P5#made by hand\n1 1\n255\n") + '\x80';
        } else if (kind == "pgm zeros") {
            bytes = "P5 00000000001 1500000\n255\n" + std::string(1500000, '\x80');
        } else {
            // Netpbm reads a PAM's header a line of at most a few hundred bytes at a time: many short lines.
            std::string comments;
            while (comments.size() < (100 << 10))
                comments += "# " + std::string(70, 'c') + "\n";
            bytes = kind == "pgm" ? "P5\n" + comments + "1 1\n255\n" + '\x80'
                                  : "P7\n" + comments +
                                        "WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"
                                        "TUPLTYPE GRAYSCALE\nENDHDR\n" +
                                        '\x80';
        }
        const QString path = folder.filePath("long");
        QVERIFY(writeBytes(path, bytes));
        // A decoder reads no further than the picture's end, so that the file is whole as it was.
        std::string why;
        QVERIFY2(decodePicture(bytes, 3, &why), why.c_str());
        std::filesystem::resize_file(path.toStdString(), std::uintmax_t(256) << 20);
        const qint64 readBefore = bytesReadSoFar();
        std::string refusal;
        QVERIFY(!readPicture(path.toStdString(), 3, &refusal));
        const qint64 readMiB = (bytesReadSoFar() - readBefore) >> 20;
        QCOMPARE(QString::fromStdString(refusal), reason);
        QVERIFY2(readBefore >= 0 && readMiB < 64, qPrintable(QStringLiteral("%1 MiB read").arg(readMiB)));
    }

    // libjpeg wants its start marker first and steps over stray bytes between it and the next marker, as
    // djpeg reads such a file: it reads as the picture without them.
    void jpegWithStrayBytesAfterItsStartReads()
    {
        const Pixels source = noise(48, 32, 3);
        const std::string jpeg = *encodeJpeg(source.data.data(), 48, 32, source.stride(), 90);
        std::string why;
        const std::optional<Pixels> clean = decodePicture(jpeg, 3, &why);
        QVERIFY2(clean, why.c_str());
        for (const std::string &stray : {std::string("x"), std::string("\0\0\0", 3)}) {
            std::string bytes = jpeg;
            bytes.insert(2, stray);
            const std::optional<Pixels> read = decodePicture(bytes, 3, &why);
            QVERIFY2(read, why.c_str());
            QVERIFY(read->data == clean->data);
        }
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

    // Every picture read is written again at its size, through FFmpeg, which lays out no frame whose
    // (width + 128) x (height + 128) passes 2^28: a strip within the pixel bound but past that is refused on
    // its header with the shape and the limit, in each format (valid files all: tiff2rgba, bmptopnm and
    // pamtopam read them), never decoded a row a call only to fail at the end.
    void refusesAShapeItCannotWriteAgain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("reason");
        const QString column = "1 x 67108864 pixels, a strip too long to be written again: at 1 pixel wide, "
                               "FFmpeg writes at most 2080767 pixels high ((width + 128) x (height + 128) "
                               "within 268435455)";
        QTest::newRow("png 1 x 2^26") << "png" << 1 << (1 << 26) << column;
        QTest::newRow("interlaced png 1 x 2^26") << "interlaced png" << 1 << (1 << 26) << column;
        QTest::newRow("png 4 x 2^24")
            << "png" << 4 << (1 << 24)
            << "4 x 16777216 pixels, a strip too long to be written again: at 4 pixels wide, FFmpeg writes "
               "at "
               "most 2033473 pixels high ((width + 128) x (height + 128) within 268435455)";
        QTest::newRow("png 2^26 x 1")
            << "png" << (1 << 26) << 1
            << "67108864 x 1 pixels, a strip too long to be written again: at 1 pixel high, FFmpeg writes at "
               "most 2080767 pixels wide ((width + 128) x (height + 128) within 268435455)";
        QTest::newRow("png one row past the limit")
            << "png" << 1 << 2080768
            << "1 x 2080768 pixels, a strip too long to be written again: at 1 pixel wide, FFmpeg writes at "
               "most 2080767 pixels high ((width + 128) x (height + 128) within 268435455)";
        QTest::newRow("tiff 1 x 2^26 in one deflated strip") << "tiff" << 1 << (1 << 26) << column;
        QTest::newRow("bmp 1 x 2^26") << "bmp" << 1 << (1 << 26) << column;
        QTest::newRow("pgm 1 x 2^26") << "pgm" << 1 << (1 << 26) << column;
        // FFmpeg's decoders check the shape on the width rounded up to 64 (their rows' alignment): shorter
        // strips narrower than that are refused too, with that shape named.
        QTest::newRow("bmp 1 x 1,397,974")
            << "bmp" << 1 << 1397974
            << "1 x 1397974 pixels, a strip too long to be decoded: at 1 pixel wide, FFmpeg decodes at most "
               "1397973 pixels high ((width rounded up to 64 + 128) x (height + 128) within 268435455)";
        QTest::newRow("bmp at the limit") << "bmp" << 1 << 1397973 << QString();
        // Netpbm's maps are read by libnetpbm, which lays out no such frame: held to the shape of writing
        // alone, with their sizes as Netpbm reads them, leading zeros and all.
        QTest::newRow("pgm 1 x 2^26 written with leading zeros") << "pgm zeros" << 1 << (1 << 26) << column;
        QTest::newRow("pgm 1 x 1,500,000 written with leading zeros")
            << "pgm zeros" << 1 << 1500000 << QString();
        // The longest strip FFmpeg writes is read, and written again.
        QTest::newRow("png at the limit") << "png" << 1 << 2080767 << QString();
    }
    void refusesAShapeItCannotWriteAgain()
    {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString picture = folder.filePath("strip");
        const auto little = [](std::uint32_t value, int size) {
            std::string bytes;
            for (int i = 0; i < size; ++i)
                bytes += static_cast<char>(value >> (8 * i) & 255);
            return bytes;
        };
        if (kind.endsWith("png")) {
            // 8-bit RGB of zeros, each row (of each pass) led by its filter byte: one in a pass of an
            // interlaced picture one pixel wide.
            const bool interlaced = kind == "interlaced png";
            const qint64 rows = qint64(height) * (1 + 3 * qint64(width));
            const std::string header = bigEndian32(std::uint32_t(width)) +
                                       bigEndian32(std::uint32_t(height)) +
                                       std::string("\x08\x02\x00\x00", 4) + char(interlaced ? 1 : 0);
            QVERIFY(writeBytes(picture, "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) +
                                            pngChunk("IDAT", zlibRun(rows, '\0')) + pngChunk("IEND", {})));
        } else if (kind == "tiff") {
            // 8-bit grey in one Deflate strip, the directory after it.
            const std::string strip = zlibRun(qint64(width) * height, '\x80');
            std::string bytes =
                "II*" + std::string(1, '\0') + little(8 + std::uint32_t(strip.size()), 4) + strip;
            const std::vector<std::array<std::uint32_t, 3>> entries = {{256, 4, std::uint32_t(width)},
                                                                       {257, 4, std::uint32_t(height)},
                                                                       {258, 3, 8},
                                                                       {259, 3, 8},
                                                                       {262, 3, 1},
                                                                       {273, 4, 8},
                                                                       {277, 3, 1},
                                                                       {278, 4, std::uint32_t(height)},
                                                                       {279, 4, std::uint32_t(strip.size())}};
            bytes += little(std::uint32_t(entries.size()), 2);
            for (const auto &[tag, type, value] : entries)
                bytes += little(tag, 2) + little(type, 2) + little(1, 4) + little(value, 4);
            QVERIFY(writeBytes(picture, bytes + little(0, 4)));
        } else {
            // Black rows, left sparse: 4 bytes a row of the BMP (its rows padded so), 1 of the PGM.
            const std::uint32_t rowBytes = kind == "bmp" ? 4 : std::uint32_t(width);
            std::string bytes;
            if (kind == "bmp") {
                std::string palette;
                for (int i = 0; i < 256; ++i)
                    palette += std::string(3, static_cast<char>(i)) + '\0';
                const std::uint32_t offset = 14 + 40 + std::uint32_t(palette.size());
                bytes = "BM" + little(offset + rowBytes * std::uint32_t(height), 4) + little(0, 4) +
                        little(offset, 4) + little(40, 4) + little(std::uint32_t(width), 4) +
                        little(std::uint32_t(height), 4) + little(1, 2) + little(8, 2) + little(0, 4) +
                        little(rowBytes * std::uint32_t(height), 4) + little(2835, 4) + little(2835, 4) +
                        little(256, 4) + little(0, 4) + palette;
            } else if (kind == "pgm zeros") {
                bytes =
                    "P5 0000000000" + std::to_string(width) + " 0000" + std::to_string(height) + "\n255\n";
            } else {
                bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
            }
            const std::uintmax_t size = bytes.size() + std::uintmax_t(rowBytes) * std::uint32_t(height);
            QVERIFY(writeBytes(picture, bytes));
            std::filesystem::resize_file(picture.toStdString(), size);
        }

        std::string refusal;
        const std::optional<Pixels> read = readPicture(picture.toStdString(), 4, &refusal);
        if (!reason.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(QString::fromStdString(refusal), reason);
            return;
        }
        QVERIFY2(read, refusal.c_str());
        QCOMPARE(read->width, width);
        QCOMPARE(read->height, height);
        QVERIFY(std::all_of(read->data.begin(), read->data.end(),
                            [&, i = std::size_t(0)](std::uint8_t value) mutable {
                                return value == ((i++ % 4) == 3 ? 255 : 0);
                            }));
        std::string why;
        const std::optional<std::string> png =
            encodePng(read->data.data(), read->width, read->height, read->stride(), 4, &why);
        QVERIFY2(png, why.c_str());
        const std::optional<Pixels> back = decodePicture(*png, 4, &why);
        QVERIFY2(back, why.c_str());
        QVERIFY(back->data == read->data);
    }

    // An encoder that cannot take the pixels says why, with the limit it keeps: FFmpeg's own message names
    // none ("Invalid argument").
    void encodingRefusesWithTheReason()
    {
        std::vector<std::uint8_t> column(std::size_t(2080768) * 4, 0x80);
        std::string why;
        QVERIFY(encodePng(column.data(), 1, 2080767, 4, 4, &why));
        QVERIFY(why.empty());
        QVERIFY(!encodePng(column.data(), 1, 2080768, 4, 4, &why));
        QCOMPARE(why,
                 "1 x 2080768 pixels, a strip too long to be written again: at 1 pixel wide, FFmpeg writes "
                 "at most 2080767 pixels high ((width + 128) x (height + 128) within 268435455)");
        const std::vector<std::uint8_t> row(std::size_t(jpegMostSide + 1) * 3 * 2, 0x80);
        QVERIFY(encodeJpeg(row.data(), jpegMostSide, 2, (jpegMostSide + 1) * 3, 90, &why));
        QVERIFY(!encodeJpeg(row.data(), jpegMostSide + 1, 2, (jpegMostSide + 1) * 3, 90, &why));
        QCOMPARE(why, "65501 x 2 pixels, more than the 65500 a side FFmpeg's JPEG encoder writes");
        QVERIFY(!encodePng(row.data(), 4, 2, 4 * 3 - 1, 3, &why));
        QCOMPARE(why, "rows 11 bytes apart, shorter than 4 pixels of 3 bytes");
        QVERIFY(!encodePng(row.data(), 4, 2, 4 * 3, 2, &why));
        QCOMPARE(why, "pixels of 2 channels, where a PNG is written of 3 or 4");
    }
};

TAVO_TEST_GUILESS_MAIN(PictureCodecTest)
#include "test_picture_codec.moc"
