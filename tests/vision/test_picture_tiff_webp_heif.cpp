// TIFF, WebP, HEIC and AVIF, each read as its format's own reference tool reads it (libtiff's tiff2rgba,
// libwebp's dwebp, libheif's heif-convert), in the layouts cameras and other programs write; what those
// libraries cannot read, or what would cost far more than a picture needs, refused with the reason.
#include "../support/TestMain.h"
#include "IsoBoxes.h"
#include "PictureDecoders.h"
#include "VisionTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace tavo::vision;

namespace {

using visiontest::isoBox;
using visiontest::isoFullBox;
using visiontest::isoNumber;

std::string readWhole(const QString &path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool writeWhole(const QString &path, const std::string &bytes)
{
    std::ofstream file(path.toStdString(), std::ios::binary);
    return bool(file.write(bytes.data(), std::streamsize(bytes.size())));
}

// Runs a reference tool quietly; false (with its complaint in the log) when it fails.
bool runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Red, green and blue (and alpha when `alpha`) changing sharply from pixel to pixel, so that every chroma
// sample, tile and strip edge counts; `seed` makes pictures that differ.
std::string madeRgb(int width, int height, bool alpha, int seed = 0)
{
    std::string values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            values += char((x * 37 + y * 11 + seed) & 255);
            values += char(((x / 5 + y / 3 + seed) % 2) * 190 + 30);
            values += char((x * y + 3 * x) & 255);
            if (alpha)
                // Never quite transparent, so that a lossless encoder keeps every colour.
                values += char((x * 7 + y * 5) % 3 == 0 ? 255 : ((x * 23 + y) & 255) | 1);
        }
    return values;
}

// A PPM or PAM of `values`, as the encoders here take them.
std::string netpbmOf(const std::string &values, int width, int height, bool alpha)
{
    if (!alpha)
        return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + values;
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + values;
}

// The same at 16 bits (`depth` values a pixel, big-endian as netpbm has them), each low byte its own, so that
// a reduction to 8 bits that rounds and one that cuts give other values.
std::string deepNetpbmOf(const std::string &values, int width, int height, int depth)
{
    std::string out = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                      "\nDEPTH " + std::to_string(depth) + "\nMAXVAL 65535\nTUPLTYPE " +
                      (depth == 1   ? "GRAYSCALE"
                       : depth == 3 ? "RGB"
                                    : "RGB_ALPHA") +
                      "\nENDHDR\n";
    const int from = depth == 1 ? 3 : depth;
    for (std::size_t i = 0; i + std::size_t(from) <= values.size(); i += std::size_t(from))
        for (int c = 0; c < depth; ++c) {
            out += values[i + std::size_t(c)];
            out += char((std::uint8_t(values[i + std::size_t(c)]) * 91 + int(i) * 13 + c) & 255);
        }
    return out;
}

// Interleaved red, green, blue (and alpha) as the decoders give them: blue, green, red, alpha; full alpha
// where the values have none.
Pixels asPixels(const std::string &values, int width, int height, int from)
{
    Pixels pixels{width, height, 4, {}};
    for (std::size_t i = 0; i + std::size_t(from) <= values.size(); i += std::size_t(from)) {
        const auto at = [&](int c) { return std::uint8_t(values[i + std::size_t(c)]); };
        const std::uint8_t grey = at(0);
        if (from <= 2)
            pixels.data.insert(pixels.data.end(), {grey, grey, grey, from == 2 ? at(1) : std::uint8_t(255)});
        else
            pixels.data.insert(pixels.data.end(),
                               {at(2), at(1), at(0), from == 4 ? at(3) : std::uint8_t(255)});
    }
    return pixels;
}

// A PPM, PGM or PAM of 8 bits, as the reference tools write them.
std::optional<Pixels> readNetpbmFile(const QString &path)
{
    const std::string bytes = readWhole(path);
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    int width = 0, height = 0, most = 0, depth = 0;
    if (magic == "P7") {
        for (std::string key; in >> key && key != "ENDHDR";) {
            if (key == "WIDTH")
                in >> width;
            else if (key == "HEIGHT")
                in >> height;
            else if (key == "DEPTH")
                in >> depth;
            else if (key == "MAXVAL")
                in >> most;
            else
                std::getline(in, key);
        }
    } else if (magic == "P6" || magic == "P5") {
        in >> width >> height >> most;
        depth = magic == "P6" ? 3 : 1;
    }
    in.get();
    const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(depth);
    const auto at = std::size_t(in.tellg());
    if (most != 255 || width <= 0 || at + size > bytes.size())
        return std::nullopt;
    return asPixels(bytes.substr(at, size), width, height, depth);
}

// The largest difference between two pictures' values; 256 when they differ in size.
int largestDifference(const Pixels &a, const Pixels &b)
{
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size())
        return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i)
        most = std::max(most, std::abs(int(a.data[i]) - int(b.data[i])));
    return most;
}

// Whether `opaque` (three channels) holds the colours of `withAlpha` (four) without its alpha.
bool sameColours(const Pixels &opaque, const Pixels &withAlpha)
{
    const std::size_t count = std::size_t(withAlpha.width) * std::size_t(withAlpha.height);
    if (opaque.channels != 3 || withAlpha.channels != 4 || opaque.data.size() != count * 3 ||
        withAlpha.data.size() != count * 4)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp(opaque.data.data() + 3 * i, withAlpha.data.data() + 4 * i, 3) != 0)
            return false;
    return true;
}

QString sizeText(const Pixels &pixels)
{
    return QStringLiteral("%1 x %2").arg(pixels.width).arg(pixels.height);
}

// TIFFs through libtiff's writer, which lays out what no tool at hand makes from a picture: YCbCr, CMYK,
// floating-point samples, a thumbnail with the picture in a sub-directory.
struct TiffDirectory {
    int width = 0;
    int height = 0;
    int samples = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int format = SAMPLEFORMAT_UINT;
    int planar = PLANARCONFIG_CONTIG;
    bool reduced = false; // a thumbnail
    int subdirectories = 0;
    // One strip a plane, as libtiff lays it out (contiguous samples, or each plane after the other).
    std::string data;
    std::function<void(TIFF *)> more = [](TIFF *) {};
};

bool writeTiffFile(const QString &path, const std::vector<TiffDirectory> &directories)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    bool written = true;
    for (const TiffDirectory &d : directories) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, d.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, d.height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, d.samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, d.bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, d.photometric);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, d.format);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, d.planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, d.height);
        if (d.reduced)
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        if (d.subdirectories > 0) {
            const std::vector<toff_t> offsets(std::size_t(d.subdirectories), 0);
            TIFFSetField(tiff, TIFFTAG_SUBIFD, std::uint16_t(d.subdirectories), offsets.data());
        }
        d.more(tiff);
        const int planes = d.planar == PLANARCONFIG_SEPARATE ? d.samples : 1;
        const std::size_t plane = d.data.size() / std::size_t(planes);
        for (int p = 0; p < planes; ++p)
            written = written && TIFFWriteRawStrip(tiff, std::uint32_t(p),
                                                   const_cast<char *>(d.data.data()) + plane * std::size_t(p),
                                                   tmsize_t(plane)) == tmsize_t(plane);
        written = written && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return written;
}

// Full-range YCbCr of `rgb` as TIFF stores it uncompressed: every sample at 4:4:4, or at 4:2:0 units of
// four luma samples followed by one blue and one red difference, each the mean of its four pixels.
std::string ycbcrOf(const std::string &rgb, int width, int height, bool subsampled)
{
    const auto value = [&](int x, int y, int c) {
        return double(std::uint8_t(rgb[std::size_t((y * width + x) * 3 + c)]));
    };
    const auto luma = [&](int x, int y) {
        return 0.299 * value(x, y, 0) + 0.587 * value(x, y, 1) + 0.114 * value(x, y, 2);
    };
    const auto byte = [](double v) { return char(std::clamp(int(std::lround(v)), 0, 255)); };
    const auto cb = [&](int x, int y) { return (value(x, y, 2) - luma(x, y)) / 1.772 + 128; };
    const auto cr = [&](int x, int y) { return (value(x, y, 0) - luma(x, y)) / 1.402 + 128; };
    std::string out;
    if (!subsampled) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out += {byte(luma(x, y)), byte(cb(x, y)), byte(cr(x, y))};
        return out;
    }
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            out += {byte(luma(x, y)), byte(luma(x + 1, y)), byte(luma(x, y + 1)), byte(luma(x + 1, y + 1))};
            out += byte((cb(x, y) + cb(x + 1, y) + cb(x, y + 1) + cb(x + 1, y + 1)) / 4);
            out += byte((cr(x, y) + cr(x + 1, y) + cr(x, y + 1) + cr(x + 1, y + 1)) / 4);
        }
    return out;
}

// CMYK inks of 8 or 16 bits (the low byte repeated), contiguous or plane after plane.
std::string cmykOf(int width, int height, int bits, bool planar)
{
    std::string out;
    for (int plane = 0; plane < (planar ? 4 : 1); ++plane)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int ink[4] = {(x * 16) & 255, (y * 32) & 255, (x * y * 7) & 255, (x * 5 + y * 3) & 127};
                for (int c = planar ? plane : 0; c < (planar ? plane + 1 : 4); ++c)
                    out.append(std::size_t(bits / 8), char(ink[c]));
            }
    return out;
}

// The first directory's entry for `tag` set to `value` in a little-endian TIFF as libtiff writes it (each of
// these tags holding one number in the entry itself; a short one takes as much of `value` as it holds).
bool patchTiffTag(std::string &bytes, int tag, std::uint32_t value)
{
    const auto number = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return v;
    };
    const std::size_t directory = number(4, 4);
    for (std::uint32_t i = 0; i < number(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        if (int(number(entry, 2)) != tag)
            continue;
        const int size = number(entry + 2, 2) == 3 ? 2 : 4;
        if (size == 2)
            value = std::min<std::uint32_t>(value, 0xffff);
        for (int b = 0; b < size; ++b)
            bytes[entry + 8 + std::size_t(b)] = char(value >> (8 * b) & 255);
        return true;
    }
    return false;
}

// An uncompressed 8-bit RGB TIFF with its directory before its one strip, as many cameras and scanners write
// it: a cut leaves the directory whole and the strip short.
std::string directoryFirstTiff(const std::string &rgb, int width, int height)
{
    std::string bytes("II*\0", 4);
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 255);
    };
    constexpr std::uint32_t entries = 9;
    const std::uint32_t bits = 8 + 2 + entries * 12 + 4; // after the directory: bits a sample, then the strip
    const std::uint32_t strip = bits + 6;
    put(8, 4);
    put(entries, 2);
    const std::uint32_t table[entries][4] = {{256, 4, 1, std::uint32_t(width)},
                                             {257, 4, 1, std::uint32_t(height)},
                                             {258, 3, 3, bits},
                                             {259, 3, 1, COMPRESSION_NONE},
                                             {262, 3, 1, PHOTOMETRIC_RGB},
                                             {273, 4, 1, strip},
                                             {277, 3, 1, 3},
                                             {278, 4, 1, std::uint32_t(height)},
                                             {279, 4, 1, std::uint32_t(rgb.size())}};
    for (const auto &[tag, type, count, value] : table) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    }
    put(0, 4);
    for (int c = 0; c < 3; ++c)
        put(8, 2);
    return bytes + rgb;
}

// A made picture (`madeRgb`) as a PNG at `path`, through a PAM beside it, for the encoders that read PNG.
bool writeMadePng(const QString &path, int width, int height, bool alpha, int seed = 0)
{
    const QString pam = path + QStringLiteral(".pam");
    return writeWhole(pam, netpbmOf(madeRgb(width, height, alpha, seed), width, height, alpha)) &&
           visiontest::ffmpeg({"-i", pam, path});
}

// What a reference tool wrote to `converted`, read back as RGBA through a PAM in `folder`.
std::optional<Pixels> referenceAsRgba(const QTemporaryDir &folder, const QString &converted)
{
    const QString pam = folder.filePath("reference.pam");
    if (!visiontest::ffmpeg({"-i", converted, "-pix_fmt", "rgba", "-f", "image2", "-c:v", "pam", pam}))
        return std::nullopt;
    return readNetpbmFile(pam);
}

// What libtiff's tiff2rgba makes of a TIFF, with its alpha.
std::optional<Pixels> tiff2rgba(const QTemporaryDir &folder, const QString &picture)
{
    const QString converted = folder.filePath("reference.tif");
    if (!runTool("tiff2rgba", {"-c", "none", picture, converted}))
        return std::nullopt;
    return referenceAsRgba(folder, converted);
}

// What libheif's heif-convert makes of a HEIF or AVIF.
std::optional<Pixels> heifConvert(const QTemporaryDir &folder, const QString &picture)
{
    const QString converted = folder.filePath("reference.png");
    if (!runTool("heif-convert", {picture, converted}))
        return std::nullopt;
    return referenceAsRgba(folder, converted);
}

// The whole box of `type` among the boxes of `bytes` from `at` to `end` (a `meta` box's contents start after
// its version and flags), found by the path `types`; empty when there is none.
std::string isoFind(const std::string &bytes, std::vector<std::string> types, std::size_t at = 0,
                    std::size_t end = std::string::npos)
{
    end = std::min(end, bytes.size());
    while (at + 8 <= end) {
        const std::size_t size = std::size_t(std::uint8_t(bytes[at])) << 24 |
                                 std::size_t(std::uint8_t(bytes[at + 1])) << 16 |
                                 std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        if (size < 8 || at + size > end)
            return {};
        if (bytes.compare(at + 4, 4, types.front()) == 0) {
            if (types.size() == 1)
                return bytes.substr(at, size);
            const std::size_t inner = at + 8 + (types.front() == "meta" ? 4 : 0);
            types.erase(types.begin());
            return isoFind(bytes, types, inner, at + size);
        }
        at += size;
    }
    return {};
}

// How a grid's boxes are laid out around its tiles, as a writer (or a hostile sender) may lay them out.
struct GridLayout {
    // What the grid's data gives; the tiles' sides when 0. Its size property is always the tiles'.
    std::uint32_t gridWidth = 0;
    std::uint32_t gridHeight = 0;
    bool inIdat = false;  // the grid's data in the `idat` box, as phones keep it, else in `mdat`
    int pieces = 1;       // the extents the grid's data is split over (in `idat`)
    int unused = 0;       // more hidden pictures like the tiles, which belong to no picture
    std::string before;   // top-level boxes between `ftyp` and the `meta` box
    std::string after;    // boxes at the end of the `meta` box
    std::string trailing; // top-level boxes at the end of the file
    int references = 0;   // references from the first unused picture to the first tile, beside the grid's
    bool selfReference = false; // a second reference box from the grid, to itself
};

// A HEIC whose primary picture is a grid of `columns` x `rows` hidden tiles of `side` x `side`, each the
// coded picture of `tile` (a HEIC of that one picture, as heif-enc writes it), as phones write their
// photographs, laid out as `layout` says. In `mdat`, the grid's data comes before the tiles' one coded
// picture, which every tile names.
std::string heicGrid(const std::string &tile, int side, int columns, int rows, GridLayout layout = {})
{
    const std::string hvcC = isoFind(tile, {"meta", "iprp", "ipco", "hvcC"});
    const std::string mdat = isoFind(tile, {"mdat"});
    if (hvcC.empty() || mdat.size() <= 8)
        return {};
    const std::string coded = mdat.substr(8);
    const int tiles = columns * rows;
    const int pictures = tiles + layout.unused;
    const bool inIdat = layout.inIdat || layout.pieces > 1;
    const std::uint32_t gridWidth = layout.gridWidth ? layout.gridWidth : std::uint32_t(columns * side);
    const std::uint32_t gridHeight = layout.gridHeight ? layout.gridHeight : std::uint32_t(rows * side);
    const std::string grid = std::string{0, 1, char(rows - 1), char(columns - 1)} + isoNumber(gridWidth, 4) +
                             isoNumber(gridHeight, 4); // flags 1: sides of 32 bits
    const auto meta = [&](std::uint64_t mdatContents) {
        std::string items = isoFullBox("infe", 2, 0, isoNumber(1, 2) + isoNumber(0, 2) + "grid" + '\0');
        std::string sources = isoNumber(1, 2) + isoNumber(std::uint64_t(tiles), 2);
        std::string more =
            isoNumber(std::uint64_t(tiles) + 2, 2) + isoNumber(std::uint64_t(layout.references), 2);
        for (int r = 0; r < layout.references; ++r)
            more += isoNumber(2, 2);
        std::string associations = isoNumber(1, 2) + '\1' + '\3'; // the grid: its size
        // iloc version 1: offsets and lengths of 4 bytes, no base offset, a construction method each.
        std::string extents;
        const std::size_t piece = grid.size() / std::size_t(layout.pieces);
        for (int p = 0; p < layout.pieces; ++p) {
            const std::size_t from = std::size_t(p) * piece;
            const std::size_t length = p + 1 == layout.pieces ? grid.size() - from : piece;
            extents += isoNumber(inIdat ? from : mdatContents + from, 4) + isoNumber(length, 4);
        }
        std::string locations = isoNumber(1, 2) + isoNumber(inIdat ? 1 : 0, 2) + isoNumber(0, 2) +
                                isoNumber(std::uint64_t(layout.pieces), 2) + extents;
        for (int i = 0; i < pictures; ++i) {
            const std::uint64_t id = std::uint64_t(i) + 2;
            items += isoFullBox("infe", 2, 1, isoNumber(id, 2) + isoNumber(0, 2) + "hvc1" + '\0'); // hidden
            if (i < tiles)
                sources += isoNumber(id, 2);
            associations += isoNumber(id, 2) + '\2' + '\x81' + '\2'; // hvcC (essential), the tile's size
            locations += isoNumber(id, 2) + isoNumber(0, 2) + isoNumber(0, 2) + isoNumber(1, 2) +
                         isoNumber(mdatContents + (inIdat ? 0 : grid.size()), 4) + isoNumber(coded.size(), 4);
        }
        const std::string properties =
            isoBox("ipco", hvcC + isoFullBox("ispe", 0, 0, isoNumber(side, 4) + isoNumber(side, 4)) +
                               isoFullBox("ispe", 0, 0,
                                          isoNumber(std::uint64_t(columns * side), 4) +
                                              isoNumber(std::uint64_t(rows * side), 4))) +
            isoFullBox("ipma", 0, 0, isoNumber(std::uint64_t(pictures) + 1, 4) + associations);
        return isoFullBox(
            "meta", 0, 0,
            isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(13, '\0')) +
                isoFullBox("pitm", 0, 0, isoNumber(1, 2)) +
                isoFullBox("iloc", 1, 0,
                           std::string{0x44, 0} + isoNumber(std::uint64_t(pictures) + 1, 2) + locations) +
                isoFullBox("iinf", 0, 0, isoNumber(std::uint64_t(pictures) + 1, 2) + items) +
                isoFullBox("iref", 0, 0,
                           isoBox("dimg", sources) +
                               (layout.references ? isoBox("dimg", more) : std::string()) +
                               (layout.selfReference
                                    ? isoBox("dimg", isoNumber(1, 2) + isoNumber(1, 2) + isoNumber(1, 2))
                                    : std::string())) +
                isoBox("iprp", properties) + (inIdat ? isoBox("idat", grid) : std::string()) + layout.after);
    };
    const std::string type = isoBox("ftyp", std::string("heic") + isoNumber(0, 4) + "mif1heic");
    // The offsets' sizes do not depend on their values: the second pass knows where `mdat` starts.
    const std::uint64_t mdatContents = type.size() + layout.before.size() + meta(0).size() + 8;
    return type + layout.before + meta(mdatContents) +
           isoBox("mdat", (inIdat ? std::string() : grid) + coded) + layout.trailing;
}

// A HEIC whose primary picture is a chain of `depth` grids of one cell, each made of the next, the last of
// the one coded picture of `tile` (64 x 64), as libheif decodes them however deep they go.
std::string heicChain(const std::string &tile, int depth)
{
    const std::string hvcC = isoFind(tile, {"meta", "iprp", "ipco", "hvcC"});
    const std::string mdat = isoFind(tile, {"mdat"});
    if (hvcC.empty() || mdat.size() <= 8)
        return {};
    const std::string coded = mdat.substr(8);
    const std::string grid = std::string{0, 0, 0, 0} + isoNumber(64, 2) + isoNumber(64, 2);
    const auto meta = [&](std::uint64_t mdatContents) {
        std::string items, references, associations, locations;
        for (int i = 1; i <= depth + 1; ++i) {
            const bool coding = i == depth + 1;
            items += isoFullBox("infe", 2, i == 1 ? 0 : 1,
                                isoNumber(std::uint64_t(i), 2) + isoNumber(0, 2) +
                                    (coding ? "hvc1" : "grid") + '\0');
            if (!coding)
                references += isoBox("dimg", isoNumber(std::uint64_t(i), 2) + isoNumber(1, 2) +
                                                 isoNumber(std::uint64_t(i) + 1, 2));
            associations += coding ? isoNumber(std::uint64_t(i), 2) + '\2' + '\x81' + '\2'
                                   : isoNumber(std::uint64_t(i), 2) + '\1' + '\2';
            locations += isoNumber(std::uint64_t(i), 2) + isoNumber(coding ? 0 : 1, 2) + isoNumber(0, 2) +
                         isoNumber(1, 2) + isoNumber(coding ? mdatContents : 0, 4) +
                         isoNumber(coding ? coded.size() : grid.size(), 4);
        }
        const std::string properties =
            isoBox("ipco", hvcC + isoFullBox("ispe", 0, 0, isoNumber(64, 4) + isoNumber(64, 4))) +
            isoFullBox("ipma", 0, 0, isoNumber(std::uint64_t(depth) + 1, 4) + associations);
        return isoFullBox(
            "meta", 0, 0,
            isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(13, '\0')) +
                isoFullBox("pitm", 0, 0, isoNumber(1, 2)) +
                isoFullBox("iloc", 1, 0,
                           std::string{0x44, 0} + isoNumber(std::uint64_t(depth) + 1, 2) + locations) +
                isoFullBox("iinf", 0, 0, isoNumber(std::uint64_t(depth) + 1, 2) + items) +
                isoFullBox("iref", 0, 0, references) + isoBox("iprp", properties) + isoBox("idat", grid));
    };
    const std::string type = isoBox("ftyp", std::string("heic") + isoNumber(0, 4) + "mif1heic");
    const std::uint64_t mdatContents = type.size() + meta(0).size() + 8;
    return type + meta(mdatContents) + isoBox("mdat", coded);
}

} // namespace

class PictureLibrariesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { visiontest::findPictureDecoder(); }

    // Each layout as tiff2rgba reads it: tiles, planes, every compression, YCbCr at 4:4:4 and 4:2:0
    // (uncompressed and in JPEG), CMYK, 16 bits, alpha, BigTIFF and a flipping orientation.
    void tiffReadsAsTiff2rgba_data()
    {
        QTest::addColumn<QString>("maker");   // "tiffcp" or "tiffset" on ffmpeg's plain TIFF, or "libtiff"
        QTest::addColumn<QStringList>("how"); // ffmpeg's pixel format, then the tool's options
        QTest::newRow("strips") << "tiffcp" << QStringList{"rgb24", "-c", "none"};
        QTest::newRow("tiles 64 x 64 lzw")
            << "tiffcp" << QStringList{"rgb24", "-t", "-w", "64", "-l", "64", "-c", "lzw"};
        QTest::newRow("tiles 128 x 32")
            << "tiffcp" << QStringList{"rgb24", "-t", "-w", "128", "-l", "32", "-c", "none"};
        QTest::newRow("tiles by plane")
            << "tiffcp" << QStringList{"rgb24", "-p", "separate", "-t", "-w", "32", "-l", "32", "-c", "none"};
        QTest::newRow("deflate with a predictor")
            << "tiffcp" << QStringList{"rgb24", "-c", "zip:2", "-r", "7"};
        QTest::newRow("packbits by plane")
            << "tiffcp" << QStringList{"rgb24", "-p", "separate", "-c", "packbits"};
        QTest::newRow("jpeg ycbcr 4:2:0") << "tiffcp" << QStringList{"rgb24", "-c", "jpeg:90", "-r", "16"};
        QTest::newRow("jpeg rgb tiles")
            << "tiffcp" << QStringList{"rgb24", "-c", "jpeg:r", "-t", "-w", "32", "-l", "32"};
        QTest::newRow("bigtiff") << "tiffcp" << QStringList{"rgb24", "-8", "-c", "lzw"};
        QTest::newRow("16 bits") << "tiffcp" << QStringList{"rgb48le", "-c", "none"};
        QTest::newRow("alpha") << "tiffcp" << QStringList{"rgba", "-c", "lzw"};
        QTest::newRow("grey") << "tiffcp" << QStringList{"gray", "-c", "none"};
        QTest::newRow("grey 16 bits in one strip")
            << "tiffcp" << QStringList{"gray16le", "-c", "zip", "-r", "1000"};
        QTest::newRow("16 bits in one strip")
            << "tiffcp" << QStringList{"rgb48le", "-c", "lzw", "-r", "1000"};
        QTest::newRow("16 bits with alpha") << "tiffcp" << QStringList{"rgba64le", "-c", "none"};
        QTest::newRow("bottom-right orientation") << "tiffset" << QStringList{"rgb24", "-s", "274", "3"};
        QTest::newRow("ycbcr 4:4:4") << "libtiff" << QStringList{"ycbcr"};
        QTest::newRow("ycbcr 4:2:0") << "libtiff" << QStringList{"ycbcr 2"};
        QTest::newRow("cmyk") << "libtiff" << QStringList{"cmyk"};
        QTest::newRow("cmyk by plane") << "libtiff" << QStringList{"cmyk planar"};
    }
    void tiffReadsAsTiff2rgba()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, how);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 74, height = 52;
        const std::string rgb = madeRgb(width, height, false);
        const QString picture = folder.filePath("picture.tif");
        if (maker == "tiffcp" || maker == "tiffset") {
            const QString format = how.takeFirst();
            const bool alpha = format.startsWith("rgba");
            const QString source = folder.filePath("source.pam");
            const std::string values = alpha ? madeRgb(width, height, true) : rgb;
            const bool deep = format.contains("48") || format.contains("64") || format.contains("16");
            const int depth = alpha ? 4 : format.startsWith("gray") ? 1 : 3;
            QVERIFY(writeWhole(source, deep ? deepNetpbmOf(values, width, height, depth)
                                            : netpbmOf(values, width, height, alpha)));
            const QString plain = folder.filePath("plain.tif");
            QVERIFY(
                visiontest::ffmpeg({"-i", source, "-pix_fmt", format, "-compression_algo", "raw", plain}));
            if (maker == "tiffcp") {
                QVERIFY(runTool("tiffcp", how + QStringList{plain, picture}));
            } else {
                QVERIFY(QFile::copy(plain, picture));
                QVERIFY(runTool("tiffset", how + QStringList{picture}));
            }
        } else {
            TiffDirectory d{width, height};
            const QString kind = how.first();
            if (kind.startsWith("ycbcr")) {
                const bool subsampled = kind == "ycbcr 2";
                d.photometric = PHOTOMETRIC_YCBCR;
                d.data = ycbcrOf(rgb, width, height, subsampled);
                d.more = [subsampled](TIFF *tiff) {
                    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, subsampled ? 2 : 1, subsampled ? 2 : 1);
                };
            } else {
                d.samples = 4;
                d.photometric = PHOTOMETRIC_SEPARATED;
                d.planar = kind == "cmyk planar" ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
                d.data = cmykOf(width, height, 8, kind == "cmyk planar");
                d.more = [](TIFF *tiff) { TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK); };
            }
            QVERIFY(writeTiffFile(picture, {d}));
        }
        const std::optional<Pixels> reference = tiff2rgba(folder, picture);
        QVERIFY(reference);

        std::string why;
        const std::optional<Pixels> read = decoders::tiff(readWhole(picture), 4, why);
        QVERIFY2(read, why.c_str());
        QCOMPARE(read->channels, 4);
        QCOMPARE(largestDifference(*read, *reference), 0);
        // Three channels are the same colours without the alpha.
        const std::optional<Pixels> opaque = decoders::tiff(readWhole(picture), 3, why);
        QVERIFY2(opaque, why.c_str());
        QVERIFY(sameColours(*opaque, *read));
    }

    // A camera's TIFF keeps a thumbnail first and the picture in a sub-directory: the picture is read, and
    // what would refuse the thumbnail does not refuse it, nor the other way round.
    void tiffReadsThePictureBehindAThumbnail_data()
    {
        QTest::addColumn<QString>("thumbnail"); // "rgb" or "float"
        QTest::addColumn<QString>("picture");   // "rgb" or "cmyk 16"
        QTest::addColumn<QString>("reason");    // its start, then "...", or empty when the picture is read
        QTest::newRow("rgb behind rgb") << "rgb"
                                        << "rgb"
                                        << "";
        QTest::newRow("rgb behind one libtiff refuses") << "float"
                                                        << "rgb"
                                                        << "";
        QTest::newRow("16-bit cmyk behind rgb") << "rgb"
                                                << "cmyk 16"
                                                << "libtiff: ...";
    }
    void tiffReadsThePictureBehindAThumbnail()
    {
        QFETCH(QString, thumbnail);
        QFETCH(QString, picture);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TiffDirectory small{8, 6};
        small.reduced = true;
        small.subdirectories = 1;
        if (thumbnail == "float") {
            small.bits = 32;
            small.format = SAMPLEFORMAT_IEEEFP;
            small.data = std::string(8 * 6 * 3 * 4, '\0');
        } else {
            small.data = madeRgb(8, 6, false, 99);
        }
        TiffDirectory large{61, 47};
        const std::string rgb = madeRgb(61, 47, false);
        if (picture == "rgb") {
            large.data = rgb;
        } else {
            large.samples = 4;
            large.bits = 16;
            large.photometric = PHOTOMETRIC_SEPARATED;
            large.data = cmykOf(61, 47, 16, false);
        }
        const QString path = folder.filePath("camera.tif");
        QVERIFY(writeTiffFile(path, {small, large}));

        std::string why;
        const std::optional<Pixels> read = decoders::tiff(readWhole(path), 4, why);
        if (!reason.isEmpty()) {
            QVERIFY(!read);
            QVERIFY2(QString::fromStdString(why).startsWith(reason.chopped(3)) &&
                         why.size() > std::size_t(reason.size()),
                     why.c_str());
            return;
        }
        QVERIFY2(read, why.c_str());
        QCOMPARE(sizeText(*read), QStringLiteral("61 x 47"));
        QCOMPARE(largestDifference(*read, asPixels(rgb, 61, 47, 3)), 0);
    }

    // What libtiff's RGBA reader would give as other values, or cannot give, or what would cost far more
    // than its pixels, is refused with the reason; the reasons from libtiff say they are libtiff's.
    void tiffRefusesWithTheReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // the whole reason, or its start when it ends with "..."
        QTest::newRow("half floats") << "float 16"
                                     << "a TIFF of 16-bit floating-point samples, which is not read";
        QTest::newRow("floats") << "float 32"
                                << "a TIFF of 32-bit floating-point samples, which is not read";
        QTest::newRow("signed") << "signed"
                                << "a TIFF of 8-bit signed samples, which is not read";
        QTest::newRow("16-bit cmyk") << "cmyk 16"
                                     << "libtiff: ...";
        QTest::newRow("cut in half") << "cut"
                                     << "a TIFF whose strip 0 of 8064 bytes at byte 128 ends past the end of "
                                        "the file (6272 bytes): cut short or damaged";
        QTest::newRow("9000 x 9000") << "huge"
                                     << "9000 x 9000 pixels, more than the 67108864 a picture may have";
        QTest::newRow("a strip claiming more than the file")
            << "claim"
            << "a TIFF whose strip 0 of 4294967280 bytes at byte 8 ends past the end of the file (...";
        QTest::newRow("4 MiB behind one pixel")
            << "excess"
            << "a TIFF of 1 x 1 pixels whose strips claim 4194304 bytes, far more than its pixels take";
        QTest::newRow("tiles of 48 MiB around 16 x 8")
            << "tiles"
            << "a TIFF of 16 x 8 pixels in tiles of 50331648 bytes each, far larger than the picture";
        QTest::newRow("no tiff") << "text"
                                 << "libtiff: ...";
    }
    void tiffRefusesWithTheReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("picture.tif");
        TiffDirectory d{16, 8};
        d.data = madeRgb(16, 8, false);
        if (kind.startsWith("float")) {
            d.bits = kind.mid(6).toInt();
            d.format = SAMPLEFORMAT_IEEEFP;
            d.data = std::string(std::size_t(16 * 8 * 3 * d.bits / 8), '\x3c');
        } else if (kind == "signed") {
            d.format = SAMPLEFORMAT_INT;
        } else if (kind == "cmyk 16") {
            d.samples = 4;
            d.bits = 16;
            d.photometric = PHOTOMETRIC_SEPARATED;
            d.data = cmykOf(16, 8, 16, false);
        } else if (kind == "excess") {
            d.width = d.height = 1;
            d.data = "abc";
        }
        QVERIFY(writeTiffFile(path, {d}));
        std::string bytes = readWhole(path);
        if (kind == "cut") {
            bytes = directoryFirstTiff(madeRgb(64, 64, false), 64, 64);
            bytes.resize(bytes.size() - 64 * 64 * 3 / 2);
        } else if (kind == "tiles") {
            QVERIFY(runTool("tiffcp", {"-c", "lzw", "-t", "-w", "4096", "-l", "4096", path,
                                       folder.filePath("tiled.tif")}));
            bytes = readWhole(folder.filePath("tiled.tif"));
        } else if (kind == "huge") {
            QVERIFY(patchTiffTag(bytes, TIFFTAG_IMAGEWIDTH, 9000));
            QVERIFY(patchTiffTag(bytes, TIFFTAG_IMAGELENGTH, 9000));
            QVERIFY(patchTiffTag(bytes, TIFFTAG_ROWSPERSTRIP, 9000));
        } else if (kind == "claim") {
            // Compressed (libtiff takes the size of an uncompressed strip from its pixels instead).
            QVERIFY(runTool("tiffcp", {"-c", "lzw", path, folder.filePath("lzw.tif")}));
            bytes = readWhole(folder.filePath("lzw.tif"));
            QVERIFY(patchTiffTag(bytes, TIFFTAG_STRIPBYTECOUNTS, 0xfffffff0u));
        } else if (kind == "excess") {
            QVERIFY(patchTiffTag(bytes, TIFFTAG_STRIPOFFSETS, std::uint32_t(bytes.size())));
            QVERIFY(patchTiffTag(bytes, TIFFTAG_STRIPBYTECOUNTS, 4u << 20));
            bytes.append(std::size_t(4) << 20, '\0');
        } else if (kind == "text") {
            bytes = "II*\0 no directory follows";
        }
        std::string why;
        QVERIFY(!decoders::tiff(bytes, 3, why));
        if (reason.endsWith("..."))
            QVERIFY2(QString::fromStdString(why).startsWith(reason.chopped(3)) &&
                         why.size() > std::size_t(reason.size()),
                     why.c_str());
        else
            QCOMPARE(QString::fromStdString(why), reason);
    }

    // WebP as dwebp gives it, alpha not premultiplied; and of an animation, its first frame.
    void webpReadsAsDwebp_data()
    {
        QTest::addColumn<QStringList>("how"); // cwebp's options
        QTest::addColumn<bool>("alpha");
        QTest::newRow("lossy") << QStringList{"-q", "80"} << false;
        QTest::newRow("lossy with alpha") << QStringList{"-q", "80"} << true;
        QTest::newRow("lossy with lossy alpha") << QStringList{"-q", "60", "-alpha_q", "50"} << true;
        QTest::newRow("lossless") << QStringList{"-lossless"} << false;
        QTest::newRow("lossless with alpha") << QStringList{"-lossless", "-exact"} << true;
    }
    void webpReadsAsDwebp()
    {
        QFETCH(QStringList, how);
        QFETCH(bool, alpha);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 75, height = 53;
        const QString source = folder.filePath("source.png");
        QVERIFY(writeMadePng(source, width, height, alpha));
        const QString picture = folder.filePath("picture.webp");
        QVERIFY(runTool("cwebp", how + QStringList{"-quiet", source, "-o", picture}));
        const QString decoded = folder.filePath("reference.pam");
        QVERIFY(runTool("dwebp", {"-quiet", picture, "-pam", "-o", decoded}));
        const std::optional<Pixels> reference = readNetpbmFile(decoded);
        QVERIFY(reference);

        std::string why;
        const std::optional<Pixels> read = decoders::webp(readWhole(picture), 4, why);
        QVERIFY2(read, why.c_str());
        QCOMPARE(largestDifference(*read, *reference), 0);
        const std::optional<Pixels> opaque = decoders::webp(readWhole(picture), 3, why);
        QVERIFY2(opaque, why.c_str());
        QVERIFY(sameColours(*opaque, *read));
    }

    void webpReadsTheFirstFrameOfAnAnimation()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 45, height = 31;
        QStringList frames;
        for (int frame = 0; frame < 3; ++frame) {
            frames << folder.filePath(QStringLiteral("frame%1.png").arg(frame));
            QVERIFY(writeMadePng(frames.last(), width, height, true, frame * 50));
        }
        const QString picture = folder.filePath("animation.webp");
        QVERIFY(runTool("img2webp", QStringList{"-lossless", "-o", picture} + frames));
        // Lossless: the first frame's values as written.
        const Pixels reference = asPixels(madeRgb(width, height, true), width, height, 4);
        std::string why;
        const std::optional<Pixels> read = decoders::webp(readWhole(picture), 4, why);
        QVERIFY2(read, why.c_str());
        QCOMPARE(largestDifference(*read, reference), 0);

        // A first frame smaller than the canvas lies at its place on a transparent canvas.
        const QString small = folder.filePath("small.webp");
        const QString large = folder.filePath("large.webp");
        QVERIFY(
            runTool("cwebp", {"-quiet", "-lossless", "-crop", "0", "0", "20", "14", frames[0], "-o", small}));
        QVERIFY(runTool("cwebp", {"-quiet", "-lossless", frames[1], "-o", large}));
        const QString placed = folder.filePath("placed.webp");
        QVERIFY(runTool("webpmux", {"-frame", small, "+100+8+6", "-frame", large, "+100+0+0", "-loop", "0",
                                    "-o", placed}));
        const std::optional<Pixels> first = decoders::webp(readWhole(placed), 4, why);
        QVERIFY2(first, why.c_str());
        QCOMPARE(sizeText(*first), QStringLiteral("45 x 31"));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= 8 && x < 28 && y >= 6 && y < 20;
                const std::uint8_t *at = first->data.data() + std::size_t((y * width + x) * 4);
                const std::uint8_t *written =
                    reference.data.data() + std::size_t((inside ? (y - 6) * width + x - 8 : 0) * 4);
                const std::array<std::uint8_t, 4> expected =
                    inside ? std::array<std::uint8_t, 4>{written[0], written[1], written[2], written[3]}
                           : std::array<std::uint8_t, 4>{0, 0, 0, 0};
                QVERIFY2(std::memcmp(at, expected.data(), 4) == 0,
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
    }

    // A canvas of 16 x 12 around a frame of 8720 x 6656 is refused, as dwebp refuses it, before the frame is
    // decoded; so is a frame header that claims too many pixels, and a file cut short.
    void webpRefusesWithTheReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("canvas around a larger frame") << "canvas"
                                                      << "a damaged WebP (libwebp finds its data invalid)";
        QTest::newRow("14263 x 14263") << "huge"
                                       << "14263 x 14263 pixels, more than the 67108864 a picture may have";
        QTest::newRow("cut in half") << "cut"
                                     << "a WebP that ends before its picture does";
        QTest::newRow("no webp") << "text"
                                 << "a damaged WebP (libwebp finds its data invalid)";
    }
    void webpRefusesWithTheReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString pam = folder.filePath("source.pam");
        QVERIFY(writeWhole(pam, netpbmOf(madeRgb(64, 48, false), 64, 48, false)));
        const QString picture = folder.filePath("picture.webp");
        QVERIFY(visiontest::ffmpeg({"-i", pam, "-c:v", "libwebp", picture}));
        std::string bytes = readWhole(picture);
        QCOMPARE(QByteArray::fromStdString(bytes.substr(12, 4)), QByteArray("VP8 "));
        const auto put = [](std::string &to, std::size_t at, std::uint32_t value, int size) {
            for (int i = 0; i < size; ++i)
                to[at + std::size_t(i)] = char(value >> (8 * i) & 255);
        };
        if (kind == "canvas" || kind == "huge") {
            // The frame header's sides, after its start code.
            const int side[2] = {kind == "canvas" ? 8720 : 14263, kind == "canvas" ? 6656 : 14263};
            put(bytes, 26, std::uint32_t(side[0]), 2);
            put(bytes, 28, std::uint32_t(side[1]), 2);
        }
        if (kind == "canvas") {
            std::string extended = "VP8X";
            extended += std::string("\x0a\0\0\0", 4);
            extended += std::string(4, '\0'); // no animation, no alpha
            std::string sides(6, '\0');
            put(sides, 0, 16 - 1, 3);
            put(sides, 3, 12 - 1, 3);
            extended += sides;
            bytes.insert(12, extended);
            put(bytes, 4, std::uint32_t(bytes.size() - 8), 4);
        } else if (kind == "cut") {
            bytes.resize(bytes.size() / 2);
        } else if (kind == "text") {
            // A whole chunk of no frame: no start code where one belongs.
            bytes = std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + std::string(24, 'x');
        }
        std::string why;
        QVERIFY(!decoders::webp(bytes, 3, why));
        QCOMPARE(QString::fromStdString(why), reason);
    }

    // HEIC and AVIF as heif-convert reads them (the same library and decoders), at odd sides that the codecs
    // pad and the container crops.
    void heifReadsAsHeifConvert_data()
    {
        QTest::addColumn<QStringList>("how"); // heif-enc's options
        QTest::addColumn<bool>("alpha");
        QTest::newRow("heic") << QStringList{"-q", "80"} << false;
        QTest::newRow("avif") << QStringList{"-A", "-q", "80"} << false;
        QTest::newRow("avif with alpha") << QStringList{"-A", "-q", "80"} << true;
    }
    void heifReadsAsHeifConvert()
    {
        QFETCH(QStringList, how);
        QFETCH(bool, alpha);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        constexpr int width = 75, height = 53;
        const QString source = folder.filePath("source.png");
        QVERIFY(writeMadePng(source, width, height, alpha));
        const QString picture = folder.filePath(how.contains("-A") ? "picture.avif" : "picture.heic");
        QVERIFY(runTool("heif-enc", how + QStringList{source, "-o", picture}));
        const std::optional<Pixels> reference = heifConvert(folder, picture);
        QVERIFY(reference);

        std::string why;
        const std::optional<Pixels> read = decoders::heif(readWhole(picture), 4, why);
        QVERIFY2(read, why.c_str());
        QCOMPARE(sizeText(*read), QStringLiteral("75 x 53"));
        QCOMPARE(largestDifference(*read, *reference), 0);
        const std::optional<Pixels> opaque = decoders::heif(readWhole(picture), 3, why);
        QVERIFY2(opaque, why.c_str());
        QVERIFY(sameColours(*opaque, *read));

        // Cut short, the picture is refused with libheif's reason.
        const std::string whole = readWhole(picture);
        QVERIFY(!decoders::heif(whole.substr(0, whole.size() / 2), 3, why));
        QVERIFY2(QString::fromStdString(why).startsWith("libheif: "), why.c_str());
    }

    // A grid is put together from its tiles, each decoded apart at a cost of milliseconds whatever its size,
    // into the size its own data gives, and libheif matches up a file's items in a time that grows with the
    // square of their count: the tiles are bounded by the picture's pixels (a phone writes tiles of 512 x
    // 512), the grid's size by the pixel bound and the items by a count, all before libheif reads the file.
    // A grid within them reads as heif-convert reads it.
    void heifGridIsBoundedBeforeItIsRead_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("gridSide"); // what the grid's data gives; 0: its tiles' sides
        QTest::addColumn<bool>("inIdat");
        QTest::addColumn<int>("unused");
        QTest::addColumn<QString>("reason"); // empty: read
        QTest::newRow("8 x 8 tiles of 64 x 64") << 8 << 8 << 0 << false << 0 << QString();
        QTest::newRow("3 x 2 tiles, the grid's data in idat") << 3 << 2 << 0 << true << 0 << QString();
        QTest::newRow("17 x 17 tiles of 64 x 64")
            << 17 << 17 << 0 << false << 0
            << "a HEIF picture of more than 82 tiles, more than are read at 1088 x 1088 pixels";
        QTest::newRow("one tile in a grid of 9000 x 9000")
            << 1 << 1 << 9000 << true << 0 << "9000 x 9000 pixels, more than the 67108864 a picture may have";
        QTest::newRow("4097 items") << 1 << 1 << 0 << false << 4095
                                    << "a HEIF file of 4097 items, more than the 4096 that are read";
    }
    void heifGridIsBoundedBeforeItIsRead()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, gridSide);
        QFETCH(bool, inIdat);
        QFETCH(int, unused);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath("tile.png");
        QVERIFY(writeMadePng(source, 64, 64, false));
        const QString tile = folder.filePath("tile.heic");
        QVERIFY(runTool("heif-enc", {"-q", "80", source, "-o", tile}));
        GridLayout layout;
        layout.gridWidth = layout.gridHeight = std::uint32_t(gridSide);
        layout.inIdat = inIdat;
        layout.unused = unused;
        const std::string grid = heicGrid(readWhole(tile), 64, columns, rows, layout);
        QVERIFY(!grid.empty());

        std::string why;
        const std::optional<Pixels> read = decoders::heif(grid, 3, why);
        if (!reason.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(QString::fromStdString(why), reason);
            return;
        }
        QVERIFY2(read, why.c_str());
        const QString picture = folder.filePath("grid.heic");
        QVERIFY(writeWhole(picture, grid));
        const std::optional<Pixels> reference = heifConvert(folder, picture);
        QVERIFY(reference);
        QCOMPARE(sizeText(*read), QStringLiteral("%1 x %2").arg(columns * 64).arg(rows * 64));
        const std::optional<Pixels> withAlpha = decoders::heif(grid, 4, why);
        QVERIFY2(withAlpha, why.c_str());
        QCOMPARE(largestDifference(*withAlpha, *reference), 0);
        QVERIFY(sameColours(*read, *withAlpha));
    }
    // The boxes are read as libheif takes them: the last `meta` box at the top of the file and the first box
    // of each kind inside it, every extent of a grid's data, derived pictures at any depth, and tables no
    // larger than the file's own. Each layout here once let a picture past the bounds, or refused one that
    // heif-convert reads.
    void heifBoxesAreReadAsLibheifTakesThem_data()
    {
        QTest::addColumn<QString>("reason"); // empty: read as heif-convert reads it
        QTest::newRow("an empty meta box ahead of a grid of 17 x 17 tiles")
            << "a HEIF picture of more than 82 tiles, more than are read at 1088 x 1088 pixels";
        QTest::newRow("the data of a grid of 9000 x 9000 in six pieces")
            << "9000 x 9000 pixels, more than the 67108864 a picture may have";
        QTest::newRow("the data of a grid of 2 x 2 tiles in six pieces") << QString();
        QTest::newRow("grids nested 5 deep")
            << "a HEIF picture made of pictures nested more than 4 deep, which is not read";
        QTest::newRow("grids nested 3 deep") << QString();
        QTest::newRow("a second iinf of 5001 items") << QString();
        QTest::newRow("16385 references from an unused picture")
            << "a HEIF file of more than 16384 references between its items, more than are read";
        // libheif reads the boxes at the top of the file until one it cannot parse, and keeps the `meta` box
        // before it: a broken one after the picture's hides nothing, and a picture's own `meta` box that
        // libheif cannot parse leaves it none at all.
        QTest::newRow("a broken meta box after a grid of 17 x 17 tiles")
            << "a HEIF picture of more than 82 tiles, more than are read at 1088 x 1088 pixels";
        QTest::newRow("a broken meta box after a grid of 2 x 2 tiles") << QString();
        QTest::newRow("boxes nested 20 deep in the meta box of a grid of 17 x 17 tiles") << "libheif: ...";
        QTest::newRow("boxes nested 19 deep in the meta box of a grid of 17 x 17 tiles")
            << "a HEIF picture of more than 82 tiles, more than are read at 1088 x 1088 pixels";
        QTest::newRow("a second iinf of 20002 items beside a grid of 17 x 17 tiles") << "libheif: ...";
        QTest::newRow("a second iinf of 20001 items beside a grid of 17 x 17 tiles")
            << "a HEIF picture of more than 82 tiles, more than are read at 1088 x 1088 pixels";
        QTest::newRow("a broken hdlr box in the meta box of a grid of 17 x 17 tiles") << "libheif: ...";
        // Of a picture's references of one kind, libheif takes the first.
        QTest::newRow("a second reference from the grid to itself") << QString();
    }
    void heifBoxesAreReadAsLibheifTakesThem()
    {
        QFETCH(QString, reason);
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath("tile.png");
        QVERIFY(writeMadePng(source, 64, 64, false));
        const QString tileFile = folder.filePath("tile.heic");
        QVERIFY(runTool("heif-enc", {"-q", "80", source, "-o", tileFile}));
        const std::string tile = readWhole(tileFile);

        std::string bytes;
        QString size;
        GridLayout layout;
        const int side17 = name.contains("17 x 17") ? 17 : 2;
        if (name.contains("broken meta box")) {
            layout.trailing = isoFullBox("meta", 0, 0, isoBox("hdlr", {}));
            bytes = heicGrid(tile, 64, side17, side17, layout);
            size = "128 x 128";
        } else if (name.startsWith("boxes nested")) {
            std::string nested = isoBox("free", {});
            for (int level = name.contains("20") ? 20 : 19; level > 0; --level)
                nested = isoBox("iprp", nested);
            layout.after = nested;
            bytes = heicGrid(tile, 64, 17, 17, layout);
        } else if (name.contains("iinf of 200")) {
            const int listed = name.contains("20002") ? 20002 : 20001;
            std::string items;
            for (int i = 0; i < listed; ++i)
                items += isoFullBox("infe", 2, 1,
                                    isoNumber(std::uint64_t(i) + 400, 2) + isoNumber(0, 2) + "hvc1" + '\0');
            layout.after = isoFullBox("iinf", 0, 0, isoNumber(1, 2) + items);
            bytes = heicGrid(tile, 64, 17, 17, layout);
        } else if (name.contains("broken hdlr")) {
            // A second `hdlr` without a zero at the end of its name.
            layout.after = isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(12, '\0') + "x");
            bytes = heicGrid(tile, 64, 17, 17, layout);
        } else if (name.contains("to itself")) {
            layout.selfReference = true;
            bytes = heicGrid(tile, 64, 2, 2, layout);
            size = "128 x 128";
        } else if (name.startsWith("an empty meta")) {
            layout.before = isoFullBox(
                "meta", 0, 0, isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(13, '\0')));
            bytes = heicGrid(tile, 64, 17, 17, layout);
        } else if (name.contains("six pieces")) {
            layout.pieces = 6;
            layout.gridWidth = layout.gridHeight = name.contains("9000") ? 9000 : 0;
            bytes = heicGrid(tile, 64, name.contains("9000") ? 1 : 2, name.contains("9000") ? 1 : 2, layout);
            size = "128 x 128";
        } else if (name.startsWith("grids nested")) {
            bytes = heicChain(tile, name.contains("5") ? 5 : 3);
            size = "64 x 64";
        } else if (name.contains("iinf")) {
            std::string items;
            for (int i = 0; i < 5001; ++i)
                items += isoFullBox("infe", 2, 1,
                                    isoNumber(std::uint64_t(i) + 100, 2) + isoNumber(0, 2) + "hvc1" + '\0');
            layout.after = isoFullBox("iinf", 0, 0, isoNumber(5001, 2) + items);
            bytes = heicGrid(tile, 64, 2, 2, layout);
            size = "128 x 128";
        } else {
            layout.unused = 1;
            layout.references = 16385;
            bytes = heicGrid(tile, 64, 1, 1, layout);
        }
        QVERIFY(!bytes.empty());

        std::string why;
        const std::optional<Pixels> read = decoders::heif(bytes, 4, why);
        if (reason.endsWith("...")) {
            QVERIFY(!read);
            QVERIFY2(QString::fromStdString(why).startsWith(reason.chopped(3)), why.c_str());
            return;
        }
        if (!reason.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(QString::fromStdString(why), reason);
            return;
        }
        QVERIFY2(read, why.c_str());
        QCOMPARE(sizeText(*read), size);
        const QString picture = folder.filePath("picture.heic");
        QVERIFY(writeWhole(picture, bytes));
        const std::optional<Pixels> reference = heifConvert(folder, picture);
        QVERIFY(reference);
        QCOMPARE(largestDifference(*read, *reference), 0);
    }

    // libheif's own words reach the reason on one line: some of its messages end in a line break.
    void heifRefusesWithLibheifsReasonOnOneLine()
    {
        const std::string bytes =
            isoBox("ftyp", std::string("msf1") + isoNumber(0, 4) + "msf1") + isoBox("mdat", std::string());
        std::string why;
        QVERIFY(!decoders::heif(bytes, 3, why));
        QCOMPARE(QString::fromStdString(why),
                 QStringLiteral("libheif: Unsupported file-type: Unspecified: File does not include any "
                                "supported brands."));
    }

    // The decoding runs in a process of its own under the system's limits on processor time and memory: a
    // picture that meets one is refused with the limit it met, and the tool goes on.
    void heifDecodingEndsWithinItsBounds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("mebibytes");
        QTest::addColumn<QString>("reason"); // empty: read
        QTest::newRow("within the bounds") << 20 << 640 << QString();
        QTest::newRow("past the memory") << 20 << 4 << "a HEIF picture that took more than 4 MiB to decode";
        QTest::newRow("past the processor time")
            << 0 << 640 << "a HEIF picture that took more than 0 s of processor time to decode";
    }
    void heifDecodingEndsWithinItsBounds()
    {
        QFETCH(int, seconds);
        QFETCH(int, mebibytes);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath("source.png");
        QVERIFY(writeMadePng(source, 640, 480, false));
        const QString picture = folder.filePath("picture.heic");
        QVERIFY(runTool("heif-enc", {"-q", "80", source, "-o", picture}));
        std::string why;
        const std::optional<Pixels> read =
            decoders::heif(readWhole(picture), 3, why, {seconds, std::int64_t(mebibytes) << 20});
        if (reason.isEmpty()) {
            QVERIFY2(read, why.c_str());
            QCOMPARE(sizeText(*read), QStringLiteral("640 x 480"));
        } else {
            QVERIFY(!read);
            QCOMPARE(QString::fromStdString(why), reason);
        }
    }

    // A decoder killed by anything but its processor time's hard limit (another program, the system short of
    // memory) is said to be killed, not to have met the bound. Stand-in decoders, each a shell that ends as
    // its row says.
    void heifDecoderEndsAreToldApart_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason"); // its start, then "...", or whole
        QTest::newRow("killed from outside at once")
            << "kill -KILL $$"
            << "a HEIF picture whose decoder was killed from outside after ...";
    }
    void heifDecoderEndsAreToldApart()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath("decoder");
        QVERIFY(writeWhole(program, "#!/bin/sh\n" + script.toStdString() + "\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray decoder = qgetenv("TAVO_VISION_PICTURE_DECODER");
        qputenv("TAVO_VISION_PICTURE_DECODER", program.toUtf8());
        const std::string bytes = isoBox("ftyp", std::string("heic") + isoNumber(0, 4) + "mif1heic");
        std::string why;
        const std::optional<Pixels> read = decoders::heif(bytes, 3, why, {1, std::int64_t(64) << 20});
        qputenv("TAVO_VISION_PICTURE_DECODER", decoder);
        QVERIFY(!read);
        if (reason.endsWith("..."))
            QVERIFY2(QString::fromStdString(why).startsWith(reason.chopped(3)), why.c_str());
        else
            QCOMPARE(QString::fromStdString(why), reason);
    }
};

TAVO_TEST_GUILESS_MAIN(PictureLibrariesTest)
#include "test_picture_tiff_webp_heif.moc"
