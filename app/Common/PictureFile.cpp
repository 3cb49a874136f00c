/*
 * Recognises a picture by the signature in its first bytes, takes the pixel size out of that
 * format's header, and turns the result into either nothing or one sentence for the user.
 * `problemOfFile` reads the head of a file, `problem` judges it, and `read` picks the format and
 * hands a `Header` to that format's reader, which fills in the size or sets `damaged`. The readers
 * work on the bytes they are given and share no state. No pixel is decoded, so passing says
 * nothing about the picture data itself.
 */
#include "PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace tavo::PictureFile {

namespace {

// The length test has to come first, because `sliced` may not be asked for a range outside the
// array. Bytes that end too early simply do not match.
bool startsWith(const QByteArray &bytes, qsizetype at, QByteArrayView magic)
{
    return bytes.size() >= at + magic.size() && bytes.sliced(at, magic.size()) == magic;
}

// Whole numbers stored in a header; 0 past the end of the bytes.
quint32 byteAt(const QByteArray &bytes, qsizetype at)
{
    // `char` may be signed: without the cast a byte such as 0xff would widen to a negative number
    // and fill the upper bits of the value being built.
    return at < bytes.size() ? quint8(bytes[at]) : 0;
}
quint32 bigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    // Each round moves the earlier bytes up by eight bits: 00 00 02 80 gives 0x280, which is 640.
    for (int i = 0; i < size; ++i)
        value = value << 8 | byteAt(bytes, at + i);
    return value;
}
quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    // Starts at the last byte, the most significant one here: 80 02 gives 0x0280, again 640.
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | byteAt(bytes, at + i);
    return value;
}

void readPng(const QByteArray &bytes, Header &header)
{
    // Eight signature bytes and a four-byte chunk length come before the chunk type at 12. The
    // width follows at 16 and the height at 20, so 24 bytes are needed.
    if (bytes.size() < 24 || !startsWith(bytes, 12, "IHDR")) {
        header.damaged = true;
        return;
    }
    header.width = bigEndian(bytes, 16, 4);
    header.height = bigEndian(bytes, 20, 4);
}

void readGif(const QByteArray &bytes, Header &header)
{
    if (bytes.size() < 10) {
        header.damaged = true;
        return;
    }
    // The size follows the six signature characters as two 16-bit numbers, low byte first.
    header.width = littleEndian(bytes, 6, 2);
    header.height = littleEndian(bytes, 8, 2);
}

void readWebp(const QByteArray &bytes, Header &header)
{
    if (startsWith(bytes, 12, "VP8 ") && bytes.size() >= 30 && startsWith(bytes, 23, "\x9d\x01\x2a")) {
        // The lower 14 bits hold the size; the upper two are a scaling hint and must be masked
        // off.
        header.width = littleEndian(bytes, 26, 2) & 0x3fff;
        header.height = littleEndian(bytes, 28, 2) & 0x3fff;
    } else if (startsWith(bytes, 12, "VP8L") && bytes.size() >= 25 && byteAt(bytes, 20) == 0x2f) {
        // Both sides are packed into these 32 bits, 14 bits each, stored as one less than the
        // size: a lower field of 639 means a width of 640.
        const quint32 bits = littleEndian(bytes, 21, 4);
        header.width = (bits & 0x3fff) + 1;
        header.height = (bits >> 14 & 0x3fff) + 1;
    } else if (startsWith(bytes, 12, "VP8X") && bytes.size() >= 30) {
        // The canvas size is also stored less one, in three bytes a side, so neither side can come
        // out as 0 here.
        header.width = qint64(littleEndian(bytes, 24, 3)) + 1;
        header.height = qint64(littleEndian(bytes, 27, 3)) + 1;
    } else {
        header.damaged = true;
    }
}

// The size is in the first frame header; the markers before it are skipped by their lengths. A header cut
// off before it is damaged only when the whole file was read: a long one may keep it further on.
void readJpeg(const QByteArray &bytes, Header &header)
{
    // Skips the two-byte start marker. From here on `at` has to stand on the 0xff of a marker;
    // anything else ends the loop.
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && byteAt(bytes, at) == 0xff) {
        const quint32 marker = byteAt(bytes, at + 1);
        // A marker may be preceded by several 0xff bytes. Moving on by one makes the last of them
        // the start of the marker.
        if (marker == 0xff) { // fill
            ++at;
            continue;
        }
        // The two bytes after these belong to the next marker; taken as a length, they would send
        // the walk to a wrong place.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // the scan, or the end, before any frame header
            break;
        // Frame headers share the range 0xc0 to 0xcf with three markers that describe no frame:
        // Huffman tables (0xc4), a reserved one (0xc8) and arithmetic coding settings (0xcc).
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Marker, length, sample precision, height and width take 2 + 2 + 1 + 2 + 2 = 9 bytes;
            // the height comes before the width.
            if (at + 9 > bytes.size())
                break;
            header.height = bigEndian(bytes, at + 5, 2);
            header.width = bigEndian(bytes, at + 7, 2);
            return;
        }
        // The stored length counts its own two bytes but not the marker's two: a length of 16
        // moves `at` by 18. Even a length of 0 moves it by 2, so the loop ends.
        at += 2 + bigEndian(bytes, at + 2, 2);
    }
    header.damaged = bytes.size() < kHeadBytes;
}

// The brands of an ISO media file's first box ("ftyp"): HEIC's own ones, AVIF's, or the plain image
// brands that either may carry; anything else (a movie) is no picture.
void readIsoBrands(const QByteArray &bytes, Header &header)
{
    // The box states its own size in its first four bytes; the end is capped at the bytes at hand.
    // With an end below 12 there is no brand to read and the format stays unknown.
    const qsizetype end = qMin<qsizetype>(bytes.size(), bigEndian(bytes, 0, 4));
    bool heic = false, avif = false, image = false;
    // The main brand is at 8 and a version number, not a brand, at 12. The step of 8 jumps over it
    // to the list of compatible brands at 16.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        const QByteArray brand = bytes.sliced(at, 4);
        if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
            brand == "hevx" || brand == "hevm" || brand == "hevs")
            heic = true;
        else if (brand == "avif" || brand == "avis")
            avif = true;
        else if (brand == "mif1" || brand == "msf1")
            image = true;
    }
    // One of HEIC's own brands decides at once. A plain image brand counts as HEIC only without an
    // AVIF one: "mif1" alone is HEIC, "avif" with "mif1" is AVIF.
    if (heic || (image && !avif))
        header.format = Format::Heic;
    else if (avif)
        header.format = Format::Avif;
}

// An unknown format has an empty name; `problem` returns before it would need one.
QString formatName(Format format)
{
    switch (format) {
    case Format::Png:
        return QStringLiteral("PNG");
    case Format::Jpeg:
        return QStringLiteral("JPEG");
    case Format::Webp:
        return QStringLiteral("WebP");
    case Format::Heic:
        return QStringLiteral("HEIC");
    case Format::Gif:
        return QStringLiteral("GIF");
    case Format::Avif:
        return QStringLiteral("AVIF");
    case Format::Tiff:
        return QStringLiteral("TIFF");
    case Format::Bmp:
        return QStringLiteral("BMP");
    case Format::Pbm:
        return QStringLiteral("PBM");
    case Format::Pgm:
        return QStringLiteral("PGM");
    case Format::Ppm:
        return QStringLiteral("PPM");
    case Format::Pam:
        return QStringLiteral("PAM");
    case Format::Unknown:
        break;
    }
    return QString();
}

QString quoted(const QString &name)
{
    return u'\u201C' + name + u'\u201D';
}

// Ends the refusals of a wrong format and of a folder. The formats it lists must be those
// `isTaken` accepts.
const QString kTaken = QStringLiteral("Use a PNG, JPEG, WebP, HEIC or GIF file.");

} // namespace

// The first signature that matches decides, and none leaves the format unknown. A format that is
// recognised but not taken gets no size, since `problem` refuses it before looking at one.
Header read(const QByteArray &head)
{
    Header header;
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n")) {
        header.format = Format::Png;
        readPng(head, header);
    } else if (startsWith(head, 0, "\xff\xd8\xff")) {
        header.format = Format::Jpeg;
        readJpeg(head, header);
    } else if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) {
        header.format = Format::Webp;
        readWebp(head, header);
    } else if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a")) {
        header.format = Format::Gif;
        readGif(head, header);
    } else if (startsWith(head, 4, "ftyp")) {
        readIsoBrands(head, header);
    } else if (startsWith(head, 0, "II*\0") || startsWith(head, 0, "MM\0*") || startsWith(head, 0, "II+\0") ||
               startsWith(head, 0, "MM\0+")) {
        header.format = Format::Tiff;
    } else if (startsWith(head, 0, "BM") && head.size() >= 26) {
        // Two letters could begin a plain text as well, so a minimum length is asked for too.
        header.format = Format::Bmp;
    } else if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
               QChar::isSpace(uchar(head[2]))) {
        // Digits 1 to 3 are the text variants and 4 to 6 the binary ones of the same three
        // formats: '5' gives (5 - 1) % 3 = 1, a PGM.
        static constexpr Format netpbm[] = {Format::Pbm, Format::Pgm, Format::Ppm};
        header.format = head[1] == '7' ? Format::Pam : netpbm[(head[1] - '1') % 3];
    }
    // HEIC is left out because its size is not read, JPEG because `readJpeg` decides for itself
    // when a missing size means damage. For PNG, WebP and GIF a side of 0 is damage.
    if (header.format != Format::Unknown && !header.damaged && header.format != Format::Heic &&
        header.format != Format::Jpeg && isTaken(header.format) && (header.width == 0 || header.height == 0))
        header.damaged = true;
    return header;
}

// A format added here also needs its size read in `read`; otherwise the check for a zero side
// there marks each such picture as damaged.
bool isTaken(Format format)
{
    switch (format) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Webp:
    case Format::Heic:
    case Format::Gif:
        return true;
    default:
        return false;
    }
}

// The format is judged before the damage and the damage before the size, so each later sentence
// can rely on the earlier checks.
std::optional<QString> problem(const QByteArray &head, const QString &name)
{
    const Header header = read(head);
    if (header.format == Format::Unknown)
        return quoted(name) + QStringLiteral(" isn't a picture. ") + kTaken;
    if (!isTaken(header.format))
        return quoted(name) +
               (header.format == Format::Avif ? QStringLiteral(" is an ") : QStringLiteral(" is a ")) +
               formatName(header.format) + QStringLiteral(" picture. ") + kTaken;
    if (header.damaged)
        return quoted(name) + QStringLiteral(" is a damaged ") + formatName(header.format) +
               QStringLiteral(" picture. Use another file.");
    // The area counts, not the sides: 16384 × 4096 is exactly the limit and passes. A size that
    // was not found gives 0 and passes too.
    if (header.width * header.height > kMostPixels) {
        const QLocale locale;
        return quoted(name) + QStringLiteral(" is ") + locale.toString(header.width) + QStringLiteral(" × ") +
               locale.toString(header.height) +
               QStringLiteral(" pixels, more than tavo can use. Use a picture of at most 67 million pixels "
                              "(") +
               locale.toString(8192) + QStringLiteral(" × ") + locale.toString(8192) + QStringLiteral(").");
    }
    return std::nullopt;
}

std::optional<QString> problemOfFile(const QString &path)
{
    const QFileInfo info(path);
    // A path that ends in a slash has no file name, so the whole path is shown instead.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    // Asked before `isFile`, which is false for a folder and would lead to the sentence about an
    // unreadable file.
    if (info.isDir())
        return quoted(name) + QStringLiteral(" is a folder, not a picture. ") + kTaken;
    QFile file(path);
    // `isFile` comes first, so that a pipe or a device is turned away before it is opened.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("tavo couldn't read ") + quoted(name) + QStringLiteral(".");
    // `readJpeg` takes a head shorter than `kHeadBytes` for the whole file, so both must use the
    // same limit.
    const QByteArray head = file.read(kHeadBytes);
    return problem(head, name);
}

} // namespace tavo::PictureFile
