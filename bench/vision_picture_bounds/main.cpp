// bench_vision_picture_bounds [--keep FOLDER] [--camera]: makes pictures built to cost far more than their
// pixels and ordinary pictures at the pixel bound, reads each with `readPicture` in a process of its own
// (this program started again), and prints what came of it, its processor time and its peak resident size
// beside what the format's reference tool (djpeg, pngtopam, tiff2rgba, dwebp, heif-convert, pamdepth) spends,
// run just before it. The goal follows the reference, so that a busy computer, which slows both, breaks
// neither: processor time at most twice the reference's plus half a second (an ordinary picture against the
// tool on the same file, a crafted one against the tool on its format's honest picture at the bound); peak
// resident size within that of a process that read a one-pixel picture plus the file, four bytes a pixel and
// a fixed margin, plus what the format's decoder must hold (a progressive JPEG's coefficients, as libjpeg
// reads its header; what heif-convert holds for a HEIF picture). A crafted picture must be refused, an
// ordinary one read, and a HEIF decoding program killed from outside said to be killed. Exits 1 when a goal
// is missed.
//
// The pictures need cjpeg, cwebp, heif-enc, ffmpeg and Netpbm (Debian's libjpeg-turbo-progs, webp,
// libheif-examples, ffmpeg, netpbm), the references djpeg, dwebp, tiff2rgba (libtiff-tools) and
// heif-convert. `--keep FOLDER` makes them there and leaves them, for a later run or a fuzzer's seeds.
// `--camera` adds a camera's 48 megapixels of 10 bits in one coded picture, which heif-enc takes minutes to
// make.
//
// Last, the processor time a small HEIC and PNG cost to read, which is nearly all fixed: for a HEIC, its
// decoding program's start. `--small FOLDER` measures only that.
#include "HeifDecoding.h"
#include "IsoBoxes.h"
#include "PictureCodec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio> // jpeglib.h wants FILE and size_t declared first

#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tavo::vision;
using visiontest::isoBox;
using visiontest::isoFullBox;
using visiontest::isoNumber;
namespace fs = std::filesystem;

namespace {

constexpr double marginMiB = 64.0;
constexpr std::int64_t gib = std::int64_t(1) << 30;

void put32(std::string &to, std::uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        to += char(value >> (bigEndian ? 24 - 8 * i : 8 * i) & 255);
}

void put16(std::string &to, std::uint32_t value)
{
    to += char(value & 255);
    to += char(value >> 8 & 255);
}

// `size` zero bytes deflated into a zlib stream, a megabyte at a time (about 1 KiB of stream a megabyte).
std::string deflatedZeros(std::int64_t size)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::vector<unsigned char> zeros(std::size_t(1) << 20, 0);
    std::vector<unsigned char> out(std::size_t(1) << 16);
    std::string deflated;
    for (std::int64_t left = size; left >= 0; left -= std::int64_t(zeros.size())) {
        const bool last = left <= std::int64_t(zeros.size());
        stream.next_in = const_cast<unsigned char *>(zeros.data());
        stream.avail_in = uInt(last ? left : std::int64_t(zeros.size()));
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(reinterpret_cast<const char *>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return deflated;
}

std::string pngChunk(const char *type, const std::string &data)
{
    std::string chunk;
    put32(chunk, std::uint32_t(data.size()), true);
    std::string body = std::string(type, 4) + data;
    chunk += body;
    put32(chunk, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))),
          true);
    return chunk;
}

// A PNG of 8-bit RGB whose image data is `idat` (a zlib stream) with `ancillary` chunks before it.
std::string pngOf(int width, int height, const std::string &idat, const std::vector<std::string> &ancillary)
{
    std::string header;
    put32(header, std::uint32_t(width), true);
    put32(header, std::uint32_t(height), true);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header);
    for (const std::string &chunk : ancillary)
        png += chunk;
    return png + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}

// A PNG of 8-bit grey, all black: each row (of each pass, when interlaced: one a row for a column one pixel
// wide) its filter byte and its pixels, deflated.
std::string blackGreyPng(std::uint32_t width, std::uint32_t height, bool interlaced)
{
    std::string header;
    put32(header, width, true);
    put32(header, height, true);
    header += std::string("\x08\x00\x00\x00", 4) + char(interlaced ? 1 : 0);
    const std::string idat = deflatedZeros(std::int64_t(height) * (1 + width));
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}

// A PNG's rows of 64 x 64 grey pixels, each row led by its filter byte (0: none).
std::string smallIdat()
{
    std::string rows(std::size_t(64) * (1 + 64 * 3), '\x40');
    for (std::size_t row = 0; row < 64; ++row)
        rows[row * (1 + 64 * 3)] = '\0';
    uLongf size = compressBound(uLong(rows.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
             uLong(rows.size()));
    out.resize(size);
    return out;
}

bool writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary);
    return bool(file.write(bytes.data(), std::streamsize(bytes.size())));
}

std::string readFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool runQuietly(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A plain PPM of `width` x `height` with smooth colour and some texture, as photographs have.
std::string photoLikePpm(int width, int height)
{
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ppm.reserve(ppm.size() + std::size_t(width) * std::size_t(height) * 3);
    std::uint32_t noise = 20261217;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            ppm += char(std::clamp(x * 255 / width + grain, 0, 255));
            ppm += char(std::clamp(y * 255 / height + grain, 0, 255));
            ppm += char(std::clamp(160 + grain, 0, 255));
        }
    return ppm;
}

// A PPM of 16-bit samples (maxval 65535) of `width` x `height` with smooth colour and some texture, from
// `seed`: heif-enc makes a picture of more than 8 bits only from a 16-bit PNG.
std::string photoLikePpm16(int width, int height, std::uint32_t seed)
{
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    ppm.reserve(ppm.size() + std::size_t(width) * std::size_t(height) * 6);
    std::uint32_t noise = seed;
    const auto put = [&](int value) {
        value = std::clamp(value, 0, 65535);
        ppm += char(value >> 8);
        ppm += char(value & 255);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 20) - 2048;
            put(int(std::int64_t(x) * 65535 / width) + grain);
            put(int(std::int64_t(y) * 65535 / height) + grain);
            put(40000 + grain);
        }
    return ppm;
}

// A progressive JPEG of 8192 x 8192 grey in which one scan of AC coefficients is repeated `repeats` times
// (each repeat costs a pass over all its blocks, a few bytes of data).
std::optional<std::string> manyScansJpeg(const fs::path &folder, int repeats)
{
    const fs::path grey = folder / "flat.pgm";
    const fs::path jpeg = folder / "flat.jpg";
    std::string pgm = "P5\n8192 8192\n255\n";
    pgm.append(std::size_t(8192) * 8192, '\x80');
    if (!writeFile(grey, pgm) ||
        !runQuietly("cjpeg -progressive -grayscale -outfile " + jpeg.string() + " " + grey.string()))
        return std::nullopt;
    fs::remove(grey);
    const std::string bytes = readFile(jpeg);
    // The scans: each from its SOS marker to the next marker that is not a stuffed byte or a restart.
    std::size_t at = 2, chosen = 0, chosenEnd = 0;
    while (at + 4 <= bytes.size() && std::uint8_t(bytes[at]) == 0xff) {
        const int marker = std::uint8_t(bytes[at + 1]);
        if (marker == 0xd9)
            break;
        const std::size_t length =
            std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        std::size_t end = at + 2 + length;
        if (marker == 0xda) {
            while (end + 1 < bytes.size() &&
                   !(std::uint8_t(bytes[end]) == 0xff && std::uint8_t(bytes[end + 1]) != 0 &&
                     (std::uint8_t(bytes[end + 1]) < 0xd0 || std::uint8_t(bytes[end + 1]) > 0xd7)))
                ++end;
            const int spectralStart = std::uint8_t(bytes[at + 4 + 1 + 2]);
            const int approximation = std::uint8_t(bytes[at + 4 + 1 + 2 + 2]);
            if (spectralStart > 0 && (approximation >> 4) == 0 && chosen == 0) {
                chosen = at;
                chosenEnd = end;
            }
        }
        at = end;
    }
    if (chosen == 0 || at >= bytes.size())
        return std::nullopt;
    std::string out = bytes.substr(0, at);
    const std::string scan = bytes.substr(chosen, chosenEnd - chosen);
    out.reserve(out.size() + scan.size() * std::size_t(repeats) + 2);
    for (int i = 0; i < repeats; ++i)
        out += scan;
    return out + bytes.substr(at);
}

// A lossy WebP whose frame header claims 8720 x 6656 inside a canvas of 16 x 12.
std::optional<std::string> canvasAroundFrameWebp(const fs::path &folder)
{
    const fs::path ppm = folder / "small.ppm";
    const fs::path webp = folder / "small.webp";
    if (!writeFile(ppm, photoLikePpm(64, 48)) ||
        !runQuietly("cwebp -quiet " + ppm.string() + " -o " + webp.string()))
        return std::nullopt;
    std::string bytes = readFile(webp);
    if (bytes.compare(12, 4, "VP8 ") != 0)
        return std::nullopt;
    bytes[26] = char(8720 & 255);
    bytes[27] = char(8720 >> 8);
    bytes[28] = char(6656 & 255);
    bytes[29] = char(6656 >> 8);
    std::string extended = "VP8X";
    put32(extended, 10, false);
    put32(extended, 0, false);
    const std::uint32_t sides[2] = {16 - 1, 12 - 1};
    for (const std::uint32_t side : sides)
        for (int i = 0; i < 3; ++i)
            extended += char(side >> (8 * i) & 255);
    bytes.insert(12, extended);
    const std::uint32_t riff = std::uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[std::size_t(4 + i)] = char(riff >> (8 * i) & 255);
    return bytes;
}

// A little-endian TIFF of 8-bit RGB, its directory first, with one strip of `stored` bytes (zeros) that
// claims `claimed` bytes, compressed with `compression`.
std::string claimingTiff(std::uint32_t width, std::uint32_t height, int compression, std::uint32_t claimed,
                         std::uint32_t stored)
{
    std::string bytes("II*\0", 4);
    constexpr std::uint32_t entries = 9;
    const std::uint32_t bits = 8 + 2 + entries * 12 + 4;
    const std::uint32_t strip = bits + 6;
    put32(bytes, 8, false);
    put16(bytes, entries);
    const std::uint32_t table[entries][4] = {
        {256, 4, 1, width},  {257, 4, 1, height}, {258, 3, 3, bits}, {259, 3, 1, std::uint32_t(compression)},
        {262, 3, 1, 2},      {273, 4, 1, strip},  {277, 3, 1, 3},    {278, 4, 1, height},
        {279, 4, 1, claimed}};
    for (const auto &[tag, type, count, value] : table) {
        put16(bytes, tag);
        put16(bytes, type);
        put32(bytes, count, false);
        put32(bytes, value, false);
    }
    put32(bytes, 0, false);
    for (int c = 0; c < 3; ++c)
        put16(bytes, 8);
    bytes.append(stored, '\0');
    return bytes;
}

// A little-endian TIFF of 8-bit grey, all black, in one Deflate strip, its directory after the strip.
std::string blackGreyTiff(std::uint32_t width, std::uint32_t height)
{
    const std::string strip = deflatedZeros(std::int64_t(width) * height);
    std::string bytes("II*\0", 4);
    put32(bytes, 8 + std::uint32_t(strip.size()), false);
    bytes += strip;
    constexpr std::uint32_t entries = 9;
    put16(bytes, entries);
    const std::uint32_t table[entries][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},
        {259, 3, 8},     {262, 3, 1},      {273, 4, 8},
        {277, 3, 1},     {278, 4, height}, {279, 4, std::uint32_t(strip.size())}};
    for (const auto &[tag, type, value] : table) {
        put16(bytes, tag);
        put16(bytes, type);
        put32(bytes, 1, false);
        put32(bytes, value, false);
    }
    put32(bytes, 0, false);
    return bytes;
}

// A JPEG of 1 x 1 grey with `before` bytes of application segments (APP1, as cameras keep Exif) ahead of its
// frame header, and `after` zero bytes past its end.
std::optional<std::string> segmentedJpeg(const fs::path &folder, std::size_t before, std::size_t after)
{
    const fs::path grey = folder / "dot.pgm";
    const fs::path jpeg = folder / "dot.jpg";
    if (!writeFile(grey, std::string("P5\n1 1\n255\n\x80", 12)) ||
        !runQuietly("cjpeg -grayscale -outfile " + jpeg.string() + " " + grey.string()))
        return std::nullopt;
    std::string bytes = readFile(jpeg);
    std::string segments;
    while (segments.size() < before)
        segments += std::string("\xff\xe1\xff\xff", 4) + std::string(0xffff - 2, '\0');
    bytes.insert(2, segments);
    return bytes + std::string(after, '\0');
}

// The contents of the first box of `type` inside the boxes from `at` to `end` (a `meta` box's contents
// after its version and flags), by a path of types; empty when there is none.
std::string isoContents(const std::string &bytes, std::vector<std::string> types, std::size_t at,
                        std::size_t end)
{
    while (at + 8 <= end) {
        const std::size_t size = std::size_t(std::uint8_t(bytes[at])) << 24 |
                                 std::size_t(std::uint8_t(bytes[at + 1])) << 16 |
                                 std::size_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
        if (size < 8 || at + size > end)
            return {};
        if (bytes.compare(at + 4, 4, types.front()) == 0) {
            const std::size_t inner = at + 8 + (types.front() == "meta" ? 4 : 0);
            if (types.size() == 1)
                return bytes.substr(at + 8, size - 8);
            types.erase(types.begin());
            return isoContents(bytes, types, inner, at + size);
        }
        at += size;
    }
    return {};
}

// How a HEIC's boxes are laid out around its tiles, as a hostile sender may lay them out.
struct HeicLayout {
    int side = 64;                // the tiles' sides
    std::uint64_t gridSide = 0;   // what the grid's data gives; the tiles' sides when 0
    bool decoyMeta = false;       // an empty `meta` box ahead of the real one
    int pieces = 1;               // the extents the grid's data is split over
    int nested = 0;               // grids of one cell around the grid, each made of the next
    std::uint64_t references = 0; // references from an unused picture to the first tile
    std::uint64_t locations = 0;  // entries of a second `iloc` box, which libheif never reads
    // The picture's size (its grid's data and its size property) when less than its tiles cover, as a
    // camera crops its last column and row of tiles; the tiles' when 0.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool deep = false;    // tiles of 10 bits in 4:2:0, from a photograph, as a camera's; else 8-bit grey
    std::string trailing; // top-level boxes after `mdat`
};

// A HEIC whose primary picture is a grid of `columns` x `rows` hidden tiles, all of them the one coded
// picture heif-enc makes of a grey picture of the tiles' size, laid out as `layout` says.
std::optional<std::string> tiledHeic(const fs::path &folder, int columns, int rows,
                                     const HeicLayout &layout = {})
{
    const int side = layout.side;
    const std::string stem = "tile-" + std::to_string(side) + (layout.deep ? "-10bit" : "");
    const fs::path source = folder / (stem + (layout.deep ? ".ppm" : ".pgm"));
    const fs::path png = folder / (stem + ".png");
    const fs::path heic = folder / (stem + ".heic");
    std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    for (int i = 0; i < side * side; ++i)
        pgm += char((i % side) * 4 + (i / side) * 3);
    const std::string toPng = layout.deep ? " -pix_fmt rgb48be " : " ";
    const std::string encode = layout.deep ? "heif-enc -b 10 -p chroma=420 -q 80 " : "heif-enc -q 50 ";
    if (!fs::exists(heic) &&
        (!writeFile(source, layout.deep ? photoLikePpm16(side, side, 20261218) : pgm) ||
         !runQuietly("ffmpeg -loglevel error -y -i " + source.string() + toPng + png.string()) ||
         !runQuietly(encode + png.string() + " -o " + heic.string())))
        return std::nullopt;
    const std::string tile = readFile(heic);
    const std::string hvcC = isoContents(tile, {"meta", "iprp", "ipco", "hvcC"}, 0, tile.size());
    const std::string coded = isoContents(tile, {"mdat"}, 0, tile.size());
    if (hvcC.empty() || coded.empty())
        return std::nullopt;
    const int tiles = columns * rows;
    const std::uint64_t shownWidth = layout.width ? layout.width : std::uint64_t(columns) * side;
    const std::uint64_t shownHeight = layout.height ? layout.height : std::uint64_t(rows) * side;
    const std::uint64_t gridWidth = layout.gridSide ? layout.gridSide : shownWidth;
    const std::uint64_t gridHeight = layout.gridSide ? layout.gridSide : shownHeight;
    const std::string grid = std::string{0, 1, char(rows - 1), char(columns - 1)} + isoNumber(gridWidth, 4) +
                             isoNumber(gridHeight, 4);
    // Item 1 is the primary picture: the outermost of the nested grids, else the grid of tiles.
    const std::uint64_t gridItem = std::uint64_t(layout.nested) + 1;
    const std::uint64_t firstTile = gridItem + 1;
    const std::uint64_t unused = firstTile + std::uint64_t(tiles);
    const std::uint64_t pictures = unused + (layout.references ? 1 : 0) - 1;
    const auto meta = [&](std::uint64_t data) {
        std::string items, references, associations, locations;
        const std::string cell = std::string{0, 1, 0, 0} + isoNumber(gridWidth, 4) + isoNumber(gridHeight, 4);
        for (std::uint64_t i = 1; i < gridItem; ++i) {
            items += isoFullBox("infe", 2, i == 1 ? 0 : 1, isoNumber(i, 2) + isoNumber(0, 2) + "grid" + '\0');
            references += isoBox("dimg", isoNumber(i, 2) + isoNumber(1, 2) + isoNumber(i + 1, 2));
            associations += isoNumber(i, 2) + '\1' + '\3';
            locations += isoNumber(i, 2) + isoNumber(1, 2) + isoNumber(0, 2) + isoNumber(1, 2) +
                         isoNumber(0, 4) + isoNumber(cell.size(), 4);
        }
        items += isoFullBox("infe", 2, gridItem == 1 ? 0 : 1,
                            isoNumber(gridItem, 2) + isoNumber(0, 2) + "grid" + '\0');
        std::string sources = isoNumber(gridItem, 2) + isoNumber(std::uint64_t(tiles), 2);
        associations += isoNumber(gridItem, 2) + '\1' + '\3';
        // The grid's data: in `idat` after the nested grids' one cell, in as many pieces as asked.
        std::string extents;
        const std::size_t piece = grid.size() / std::size_t(layout.pieces);
        for (int p = 0; p < layout.pieces; ++p) {
            const std::size_t from = std::size_t(p) * piece;
            const std::size_t length = p + 1 == layout.pieces ? grid.size() - from : piece;
            extents += isoNumber(cell.size() + from, 4) + isoNumber(length, 4);
        }
        locations += isoNumber(gridItem, 2) + isoNumber(1, 2) + isoNumber(0, 2) +
                     isoNumber(std::uint64_t(layout.pieces), 2) + extents;
        for (int i = 0; i < tiles; ++i) {
            const std::uint64_t id = firstTile + std::uint64_t(i);
            items += isoFullBox("infe", 2, 1, isoNumber(id, 2) + isoNumber(0, 2) + "hvc1" + '\0');
            sources += isoNumber(id, 2);
            associations += isoNumber(id, 2) + '\2' + '\x81' + '\2';
            locations += isoNumber(id, 2) + isoNumber(0, 2) + isoNumber(0, 2) + isoNumber(1, 2) +
                         isoNumber(data, 4) + isoNumber(coded.size(), 4);
        }
        references += isoBox("dimg", sources);
        if (layout.references) {
            // In boxes of 65,535, the most one box lists.
            items += isoFullBox("infe", 2, 1, isoNumber(unused, 2) + isoNumber(0, 2) + "hvc1" + '\0');
            for (std::uint64_t left = layout.references; left > 0;) {
                const std::uint64_t count = std::min<std::uint64_t>(left, 65535);
                std::string more = isoNumber(unused, 2) + isoNumber(count, 2);
                for (std::uint64_t r = 0; r < count; ++r)
                    more += isoNumber(firstTile, 2);
                references += isoBox("dimg", more);
                left -= count;
            }
        }
        const std::string properties =
            isoBox("ipco",
                   isoBox("hvcC", hvcC) +
                       isoFullBox("ispe", 0, 0,
                                  isoNumber(std::uint64_t(side), 4) + isoNumber(std::uint64_t(side), 4)) +
                       isoFullBox("ispe", 0, 0, isoNumber(shownWidth, 4) + isoNumber(shownHeight, 4))) +
            isoFullBox("ipma", 0, 0, isoNumber(gridItem + std::uint64_t(tiles), 4) + associations);
        std::string second;
        if (layout.locations) {
            // Entries of an item number, a construction method, a data reference and no extents: 10 bytes.
            second.reserve(std::size_t(layout.locations) * 10 + 16);
            second = std::string{0, 0} + isoNumber(layout.locations, 4);
            for (std::uint64_t i = 0; i < layout.locations; ++i)
                second += isoNumber(i & 0xffffffff, 4) + std::string(6, '\0');
            second = isoFullBox("iloc", 2, 0, second);
        }
        return isoFullBox(
            "meta", 0, 0,
            isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(13, '\0')) +
                isoFullBox("pitm", 0, 0, isoNumber(1, 2)) +
                isoFullBox("iloc", 1, 0, std::string{0x44, 0} + isoNumber(pictures, 2) + locations) + second +
                isoFullBox("iinf", 0, 0, isoNumber(pictures, 2) + items) +
                isoFullBox("iref", 0, 0, references) + isoBox("iprp", properties) +
                isoBox("idat", cell + grid));
    };
    const std::string type = isoBox("ftyp", std::string("heic") + isoNumber(0, 4) + "mif1heic");
    const std::string decoy =
        layout.decoyMeta
            ? isoFullBox("meta", 0, 0,
                         isoFullBox("hdlr", 0, 0, isoNumber(0, 4) + "pict" + std::string(13, '\0')))
            : std::string();
    const std::uint64_t data = type.size() + decoy.size() + meta(0).size() + 8;
    return type + decoy + meta(data) + isoBox("mdat", coded) + layout.trailing;
}

// What libjpeg must hold beside the pixels to decode the JPEG in `bytes`, as libjpeg itself reads its header:
// when it decodes the picture in several passes (progressive, or its components in scans of their own), a
// buffer of every coefficient of the picture until the last scan, 64 of 2 bytes for each 8 x 8 block of each
// component, its blocks rounded up to whole sampling units as libjpeg allocates them. 0 for a picture in one
// scan, which libjpeg decodes a row of blocks at a time, or for what is no JPEG.
std::int64_t jpegCoefficientBytes(const std::string &bytes)
{
    if (bytes.size() < 3 || bytes.compare(0, 3, "\xff\xd8\xff", 3) != 0)
        return 0;
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Errors *>(common->err)->jump, 1);
    };
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    std::int64_t held = 0;
    if (jpeg_has_multiple_scans(&info)) {
        const auto roundUp = [](std::int64_t value, std::int64_t unit) {
            return (value + unit - 1) / unit * unit;
        };
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            held += roundUp(component.width_in_blocks, component.h_samp_factor) *
                    roundUp(component.height_in_blocks, component.v_samp_factor) *
                    std::int64_t(sizeof(JBLOCK));
        }
    }
    jpeg_destroy_decompress(&info);
    return held;
}

// What a reference tool spent on a file: its own processor time and peak resident size.
struct Spent {
    double seconds = 0;
    double peakMiB = 0;
    bool ran = false; // it ended with status 0
};

double processorSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `command` (by the shell, which it replaces) with its output thrown away, and what it spent, as the
// system counts it for the process when it is awaited.
Spent runMeasured(const std::string &command)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    return {processorSeconds(usage), double(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// The processor time it takes a process of its own to take `bytes` of memory from the system and write
// every page of it once, as a reader holding that much must.
double touchSeconds(std::int64_t bytes)
{
    const pid_t child = fork();
    if (child == 0) {
        if (bytes > 0) {
            void *memory =
                mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                _exit(1);
            std::memset(memory, 1, std::size_t(bytes));
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 0;
    return processorSeconds(usage);
}

// The reference tools, each as it reads a picture in full and writes it where it costs least: %i is the
// picture, %o a scratch file without its extension.
constexpr const char *djpeg = "djpeg -outfile /dev/null %i";
constexpr const char *pngtopam = "pngtopam -alphapam %i";
// Without its default ceiling of 256 MiB a strip, which a 16-bit picture at the bound in one strip passes.
constexpr const char *tiff2rgba = "tiff2rgba -M 0 -c none %i %o.tif";
constexpr const char *dwebp = "dwebp -quiet -pam %i -o /dev/null";
// YUV4MPEG, written as decoded: no colour conversion and no compression on heif-convert's side.
constexpr const char *heifConvert = "heif-convert %i %o.y4m";
// Netpbm's maps scaled to 8 bits, as the reader scales them.
constexpr const char *pamdepth = "pamdepth 255 %i";

struct Picture {
    std::string name;
    fs::path path;
    std::int64_t pixels = 0; // what the picture has, as its bound counts them (0 when it is refused)
    // For an ordinary picture only (a crafted one is held to the bound alone), what its format's decoder must
    // hold beside the pixels, in bytes.
    std::int64_t decoderHolds = 0;
    // The reference tool that reads an ordinary picture (a crafted picture is held to the honest ones below).
    std::string reference;
    // For a crafted picture, the honest pictures of its format at the bound: its goal is the most of theirs.
    std::vector<fs::path> honest;
    bool mustRead = false; // an ordinary picture, which must be read
    // A HEIF picture, whose decoder's own memory is bounded by what heif-convert holds for it.
    bool heif = false;
    // For a crafted picture past a bound that the reading must find: it must be refused, and only as much of
    // its file is allowed as that bound lets be read (the whole file when negative).
    bool refused = false;
    std::int64_t fileAllowed = -1;
    // The decoding program killed from outside once it has spent this much processor time (0: never); it
    // must then be said to be killed, not to have met its processor bound.
    double killAfter = 0;
};

// The goal on processor time: the reference tool's on the same file, times this, plus what it costs this
// computer to take and fill the memory the reader must hold and the tool need not (the file, the pixels, a
// progressive JPEG's coefficients: the tools write each row out as it comes), plus a fixed allowance; a
// crafted picture's is the most of its format's honest pictures' at the pixel bound. The reader does what the
// tool does, then turns the picture into 8-bit RGBA (and a HEIF picture's decoding starts a program of its
// own and hands the pixels back). All of it is measured in the same run, just before the picture is read,
// under the same load, so that a busy computer slows the goal as it slows the reading.
constexpr double referenceTimes = 2.0;
constexpr double fixedSeconds = 0.5;

struct Outcome {
    std::string said; // the child's one line
    double seconds = 0;
    double peakMiB = 0;
    // What the HEIF decoding program spent, as its parent awaited it (0 for the other formats).
    double decoderSeconds = 0;
    double decoderPeakMiB = 0;
    double killedAt = -1; // the decoding program's processor time when it was killed from outside
    bool ended = false;   // on its own, not killed
};

// The processor time a process has spent, in seconds, from /proc; -1 when it is gone.
double processSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t after = stat.rfind(')');
    if (after == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(after + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stol(field);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The HEIF decoding program `parent` started, if one runs: found by its parent and its name among all
// processes, as a program watching from outside finds it.
pid_t decodingChild(pid_t parent)
{
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        // The kernel keeps 15 characters of a program's name.
        const std::string command = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && std::string(heifdecoding::programName).starts_with(command))
            return pid_t(std::stol(name));
    }
    return 0;
}

// Reads `path` in this program started again, with a ceiling of processor time and memory so that a run
// that breaks the bound still ends. With `killAfter`, the HEIF decoding program it starts is killed once it
// has spent that much processor time.
Outcome decodeApart(const fs::path &path, double killAfter = 0)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        const rlimit cpu{60, 61};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit memory{rlim_t(6) * gib, rlim_t(6) * gib};
        setrlimit(RLIMIT_AS, &memory);
        execl("/proc/self/exe", "bench_vision_picture_bounds", "--decode", path.c_str(), nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    Outcome outcome;
    int status = 0;
    rusage usage{};
    bool awaited = false;
    if (killAfter > 0) {
        // The child's answer is one short line: the pipe holds it until the child has been awaited.
        while (!awaited) {
            awaited = wait4(child, &status, WNOHANG, &usage) == child;
            if (awaited || outcome.killedAt >= 0)
                continue;
            if (const pid_t decoder = decodingChild(child); decoder > 0) {
                const double spent = processSeconds(decoder);
                if (spent >= killAfter && kill(decoder, SIGKILL) == 0)
                    outcome.killedAt = spent;
            }
            usleep(5000);
        }
    }
    std::string said;
    char chunk[512];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, std::size_t(got));
    close(pipeEnds[0]);
    if (!awaited)
        wait4(child, &status, 0, &usage);
    // Its first line says what came of it; a second, what the decoding program spent.
    std::istringstream lines(said);
    std::getline(lines, outcome.said);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("decoder "))
            std::sscanf(line.c_str(), "decoder %lf %lf", &outcome.decoderSeconds, &outcome.decoderPeakMiB);
    outcome.seconds = processorSeconds(usage);
    outcome.peakMiB = double(usage.ru_maxrss) / 1024.0;
    outcome.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.ended)
        outcome.said =
            WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "failed";
    return outcome;
}

double processorMilliseconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Cost {
    double milliseconds = 0;      // of processor time, the median over the reads
    double apartMilliseconds = 0; // of it, in a program started for the picture
    bool read = false;            // every time
};

// What reading a small picture costs beside its pixels, `times` over in this process: a HEIC's decoding
// program is started for each picture, and loads libheif and its codecs, which a picture read here never
// pays. The median, a busy computer slowing some reads.
Cost smallPictureCost(const fs::path &path, int times)
{
    std::vector<double> spent, apart;
    bool read = true;
    for (int i = 0; i < times; ++i) {
        rusage self{}, children{}, selfAfter{}, childrenAfter{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        std::string why;
        read = readPicture(path, 3, &why).has_value() && read;
        getrusage(RUSAGE_SELF, &selfAfter);
        getrusage(RUSAGE_CHILDREN, &childrenAfter);
        const double theirs = processorMilliseconds(childrenAfter) - processorMilliseconds(children);
        apart.push_back(theirs);
        spent.push_back(processorMilliseconds(selfAfter) - processorMilliseconds(self) + theirs);
    }
    const auto median = [](std::vector<double> &values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    return {median(spent), median(apart), read};
}

// A HEIC and a PNG of 64 x 64 pixels, each read 50 times.
int smallPictures(const fs::path &folder)
{
    const fs::path png = folder / "small.png";
    const fs::path heic = folder / "small.heic";
    if ((!fs::exists(png) && !writeFile(png, pngOf(64, 64, smallIdat(), {}))) ||
        (!fs::exists(heic) && !runQuietly("heif-enc -q 50 " + png.string() + " -o " + heic.string()))) {
        std::fprintf(stderr, "could not make the small pictures\n");
        return 1;
    }
    constexpr int times = 50;
    int unread = 0;
    for (const auto &[name, path] : {std::pair{"png", png}, std::pair{"heic", heic}}) {
        const Cost cost = smallPictureCost(path, times);
        unread += !cost.read;
        std::printf("%-4s 64 x 64, read %d times: %.2f ms of processor time each (%.2f ms in a program of "
                    "its own)%s\n",
                    name, times, cost.milliseconds, cost.apartMilliseconds, cost.read ? "" : ", NOT READ");
    }
    return unread == 0 ? 0 : 1;
}

int decodeOne(const char *path)
{
    std::string why;
    const std::optional<Pixels> pixels = readPicture(path, 3, &why);
    if (pixels)
        std::printf("read %d x %d\n", pixels->width, pixels->height);
    else
        std::printf("refused: %s\n", why.empty() ? "(no reason)" : why.c_str());
    // The HEIF decoding program, awaited by the reader: what it spent on its own.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    if (children.ru_maxrss > 0)
        std::printf("decoder %.3f %.1f\n", processorSeconds(children), double(children.ru_maxrss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0)
        return decodeOne(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--small") == 0) {
        fs::create_directories(argv[2]);
        return smallPictures(argv[2]);
    }
    fs::path folder;
    bool keep = false, camera = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            folder = argv[++i];
            keep = true;
            fs::create_directories(folder);
        } else if (std::strcmp(argv[i], "--camera") == 0) {
            camera = true;
        } else {
            std::fprintf(stderr, "usage: %s [--keep FOLDER] [--camera] | --small FOLDER\n", argv[0]);
            return 2;
        }
    }
    if (!keep) {
        char pattern[] = "/tmp/bench_picture_bounds_XXXXXX";
        if (!mkdtemp(pattern))
            return 2;
        folder = pattern;
    }

    std::vector<Picture> pictures;
    const auto made = [&](const std::string &name, const std::string &file,
                          const std::function<std::optional<std::string>()> &make, std::int64_t pixels,
                          bool refused = false, std::int64_t fileAllowed = -1) {
        const fs::path path = folder / file;
        if (!fs::exists(path)) {
            std::fprintf(stderr, "making %s\n", name.c_str());
            const std::optional<std::string> bytes = make();
            if (!bytes || !writeFile(path, *bytes)) {
                std::fprintf(stderr, "could not make %s\n", name.c_str());
                return;
            }
        }
        Picture picture{name, path, pixels};
        picture.refused = refused;
        picture.fileAllowed = fileAllowed;
        pictures.push_back(picture);
    };
    made(
        "png 1 x 1 (the baseline)", "one.png", [] { return pngOf(1, 1, deflatedZeros(4), {}); }, 1);
    made(
        "png 1 x 1, image data inflating to 1 GiB", "idat.png",
        [] { return pngOf(1, 1, deflatedZeros(gib), {}); }, 1);
    made(
        "png 64 x 64, zTXt inflating to 1 GiB", "ztxt.png",
        [] {
            return pngOf(64, 64, smallIdat(),
                         {pngChunk("zTXt", std::string("Comment\0\0", 9) + deflatedZeros(gib))});
        },
        64 * 64);
    made(
        "png 64 x 64, iCCP inflating to 1 GiB", "iccp.png",
        [] {
            return pngOf(64, 64, smallIdat(),
                         {pngChunk("iCCP", std::string("icc\0\0", 5) + deflatedZeros(gib))});
        },
        64 * 64);
    made(
        "png 64 x 64, three zTXt of 1 GiB", "ztxt3.png",
        [] {
            const std::string chunk = pngChunk("zTXt", std::string("Comment\0\0", 9) + deflatedZeros(gib));
            return pngOf(64, 64, smallIdat(), {chunk, chunk, chunk});
        },
        64 * 64);
    made(
        "jpeg 8192 x 8192 progressive, 10,000 scans", "scans.jpg",
        [&] { return manyScansJpeg(folder, 10000); }, std::int64_t(8192) * 8192);
    made(
        "webp canvas 16 x 12 around 8720 x 6656", "canvas.webp",
        [&] { return canvasAroundFrameWebp(folder); }, 0);
    made(
        "tiff 8192 x 8192, lzw strip claiming 4 GiB", "claim.tif",
        [] { return claimingTiff(8192, 8192, 5, 0xfffffff0u, 4096); }, 0);
    made(
        "tiff 1 x 1, 256 MiB of strip", "excess.tif",
        [] { return claimingTiff(1, 1, 8, 256u << 20, 256u << 20); }, 0);
    // Strips within the pixel bound that FFmpeg cannot write again (it keeps (width + 128) x (height + 128)
    // below 2^28): once decoded a row a call, in seconds, only to fail when the matte was written. The
    // longest it writes is read as an ordinary picture.
    made(
        "png 1 x 2^26 grey", "column.png", [] { return blackGreyPng(1, 1u << 26, false); }, 0);
    made(
        "png 1 x 2^26 grey, interlaced", "column-interlaced.png",
        [] { return blackGreyPng(1, 1u << 26, true); }, 0);
    made(
        "png 4 x 2^24 grey", "column4.png", [] { return blackGreyPng(4, 1u << 24, false); }, 0);
    made(
        "tiff 1 x 2^26 grey, one deflate strip", "column.tif", [] { return blackGreyTiff(1, 1u << 26); }, 0);
    made(
        "png 1 x 2,080,767 grey (the longest read)", "longest.png",
        [] { return blackGreyPng(1, 2080767, false); }, 2080767);
    // Each tile costs milliseconds to decode whatever its size, and libheif matches up the items in a time
    // that grows with the square of their count: 20 s of processor time here before the tiles were bounded.
    made(
        "heic grid of 100 x 100 tiles of 64 x 64", "tiles.heic", [&] { return tiledHeic(folder, 100, 100); },
        0, true);
    // The boxes as libheif takes them, whatever a reader in front of it expected: the last `meta` box, every
    // piece of a grid's data, grids nested deep, tables listing millions of entries.
    made(
        "heic empty meta ahead of 100 x 100 tiles", "decoy.heic",
        [&] { return tiledHeic(folder, 100, 100, {.decoyMeta = true}); }, 0, true);
    made(
        "heic grid data of 16384 x 16384 in 6 pieces", "pieces.heic",
        [&] { return tiledHeic(folder, 1, 1, {.gridSide = 16384, .pieces = 6}); }, 0, true);
    made(
        "heic 9 grids nested around 64 x 63 tiles", "nested9.heic",
        [&] { return tiledHeic(folder, 64, 63, {.nested = 8}); }, 0, true);
    made(
        "heic 10 grids nested around 24000 x 24000", "nested10.heic",
        [&] { return tiledHeic(folder, 1, 1, {.gridSide = 24000, .nested = 9}); }, 0, true);
    made(
        "heic 20 million references", "references.heic",
        [&] { return tiledHeic(folder, 1, 1, {.references = 20000000}); }, 0, true);
    made(
        "heic second iloc of 20 million entries", "locations.heic",
        [&] { return tiledHeic(folder, 1, 1, {.locations = 20000000}); }, 64 * 64);
    // A phone's layout at the pixel bound: 16 x 16 tiles of 512 x 512, decoded side by side.
    made(
        "heic 16 x 16 tiles of 512 x 512", "phone-tiles.heic",
        [&] { return tiledHeic(folder, 16, 16, {.side = 512}); }, std::int64_t(8192) * 8192);
    made(
        "heic 8 x 6 tiles of 512 x 512 (a phone's)", "phone-tiles-12.heic",
        [&] { return tiledHeic(folder, 8, 6, {.side = 512}); }, std::int64_t(4096) * 3072);
    // The bound of a JPEG's file follows the pixels of its frame header, wherever that lies.
    made(
        "jpeg 1 x 1 after 20 MiB of segments", "segments.jpg",
        [&] { return segmentedJpeg(folder, std::size_t(20) << 20, 0); }, 0, true);
    made(
        "jpeg 1 x 1 past 64 KiB, 256 MiB after it", "trailing.jpg",
        [&] { return segmentedJpeg(folder, std::size_t(100) << 10, std::size_t(256) << 20); }, 0, true,
        (std::int64_t(16) << 20) + 8);
    // A valid grid with a broken `meta` box after it: libheif stops reading the file there and keeps the
    // grid's `meta`, whose tiles must be checked as if nothing followed.
    const std::string brokenMeta = isoFullBox("meta", 0, 0, isoBox("hdlr", {}));
    made(
        "heic 63 x 64 tiles, a broken meta after them", "broken-meta.heic",
        [&] { return tiledHeic(folder, 63, 64, {.trailing = brokenMeta}); }, 0, true);
    made(
        "heic 100 x 100 tiles, a broken meta after them", "broken-meta-100.heic",
        [&] { return tiledHeic(folder, 100, 100, {.trailing = brokenMeta}); }, 0, true);
    // A camera's 50 megapixels in 10 bits and 4:2:0, in 17 x 12 tiles of 512 x 512 cropped to 8640 x 5760,
    // each tile the one coded picture of a photograph's 512 x 512 (libheif decodes each tile on its own, so
    // that one tile named 204 times costs as much as 204 tiles).
    made(
        "heic 8640 x 5760 10-bit in 512 x 512 tiles", "camera-tiles.heic",
        [&] { return tiledHeic(folder, 17, 12, {.side = 512, .width = 8640, .height = 5760, .deep = true}); },
        std::int64_t(8640) * 5760);
    // Netpbm's maps: sizes with leading zeros, which a reader of the header by hand took as no size at all
    // (read as libnetpbm reads them, and the file's bound on the size they give), and a CMYK map, which
    // Netpbm's tools show as no picture.
    const std::string leadingZeros =
        std::string("P5 00000000001 1500000 255\n") + std::string(1500000, '\x80');
    made(
        "pgm 1 x 1500000, sizes with leading zeros", "leading-zeros.pgm", [&] { return leadingZeros; },
        1500000);
    made(
        "pgm 1 x 1500000, leading zeros, 300 MiB after", "leading-zeros-after.pgm",
        [&] { return leadingZeros + std::string(std::size_t(300) << 20, '\0'); }, 0, true,
        std::int64_t(1500000) * 8 + (std::int64_t(16) << 20));
    made(
        "pam 4096 x 4096 cmyk", "cmyk.pam",
        [&]() -> std::optional<std::string> {
            const fs::path source = folder / "cmyk-source.ppm";
            const fs::path cmyk = folder / "cmyk-made.pam";
            if (!writeFile(source, photoLikePpm(4096, 4096)) ||
                !runQuietly("(pamchannel -tupletype CMYK -infile " + source.string() + " 0 1 2 0 > " +
                            cmyk.string() + ")"))
                return std::nullopt;
            std::string bytes = readFile(cmyk);
            fs::remove(source);
            fs::remove(cmyk);
            return bytes;
        },
        0, true);
    pictures.push_back({"a file that never ends (/proc/self/pagemap)", "/proc/self/pagemap", 0});

    // Ordinary pictures: at the bound of 2^26 pixels, a phone's photograph for HEIC and AVIF, whose encoders
    // take minutes at the bound, and Netpbm's maps with alpha below 8 bits as Netpbm's own tools make them.
    // Each tool's command has its input for %i (a PPM, or a 16-bit PNG for heif-enc, which reads no PPM) and
    // its output for %o; each is read by its format's reference tool.
    struct Ordinary {
        const char *name;
        const char *file;
        const char *command;
        int width;
        int height;
        const char *reference;
    };
    const Ordinary ordinary[] = {
        {"png 8192 x 8192", "photo.png", "ffmpeg -loglevel error -y -i %i %o", 8192, 8192, pngtopam},
        {"jpeg 8192 x 8192", "photo.jpg", "cjpeg -quality 90 -outfile %o %i", 8192, 8192, djpeg},
        {"jpeg 8192 x 8192 progressive", "photo-progressive.jpg",
         "cjpeg -progressive -quality 90 -outfile %o %i", 8192, 8192, djpeg},
        {"tiff 8192 x 8192 lzw", "photo.tif", "ffmpeg -loglevel error -y -i %i -compression_algo lzw %o",
         8192, 8192, tiff2rgba},
        {"tiff 8192 x 8192 16-bit deflate", "photo16.tif",
         "ffmpeg -loglevel error -y -i %i -pix_fmt rgb48le -compression_algo deflate %o", 8192, 8192,
         tiff2rgba},
        {"webp 8192 x 8192 lossy", "photo.webp", "cwebp -quiet %i -o %o", 8192, 8192, dwebp},
        {"heic 4032 x 3024 (a phone's)", "photo.heic", "heif-enc -q 80 %i -o %o", 4032, 3024, heifConvert},
        {"avif 4032 x 3024", "photo.avif", "heif-enc -A -q 60 %i -o %o", 4032, 3024, heifConvert},
        // A 1-bit PNG with transparency, as `pngtopam -alphapam` gives it: grey and alpha at maxval 1.
        {"pam 8192 x 8192 grey and alpha, maxval 1", "grey-alpha-1.pam",
         "(ppmtopgm %i | pgmtopbm -threshold | pnmtopng -transparent black > %o.png && "
         "pngtopam -alphapam %o.png > %o && rm %o.png)",
         8192, 8192, pamdepth},
        {"pam 8192 x 8192 rgb and alpha, maxval 100", "rgb-alpha-100.pam",
         "(pamdepth 100 %i > %o.rgb && ppmtopgm %i | pamdepth 100 > %o.alpha && "
         "pamstack -tupletype RGB_ALPHA %o.rgb %o.alpha > %o && rm %o.rgb %o.alpha)",
         8192, 8192, pamdepth},
        // A camera's 48 megapixels in one coded picture, 10 bits in 4:2:0 (heif-enc's default from a 16-bit
        // PNG): minutes to encode, so only with --camera.
        {"heic 8064 x 6048 10-bit in one coded picture", "camera.heic",
         "heif-enc -b 10 -p chroma=420 -q 80 %i -o %o", 8064, 6048, heifConvert},
    };
    const auto replaceAll = [](std::string text, const std::string &what, const std::string &with) {
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
            text.replace(at, what.size(), with);
        return text;
    };
    std::vector<Picture> read;
    for (const Ordinary &o : ordinary) {
        const fs::path path = folder / o.file;
        const bool deep = std::string(o.command).find("-b 10") != std::string::npos;
        if (deep && !camera)
            continue;
        const fs::path source = folder / ("source-" + std::to_string(o.width) + (deep ? "-16" : "") + ".ppm");
        if (!fs::exists(path)) {
            std::fprintf(stderr, "making %s\n", o.name);
            if (!fs::exists(source) && !writeFile(source, deep ? photoLikePpm16(o.width, o.height, 20261219)
                                                               : photoLikePpm(o.width, o.height)))
                std::fprintf(stderr, "could not make its source\n");
            std::string command = o.command;
            fs::path input = source;
            if (command.starts_with("heif-enc")) {
                input.replace_extension(".png");
                if (!fs::exists(input))
                    runQuietly("ffmpeg -loglevel error -y -i " + source.string() +
                               (deep ? " -pix_fmt rgb48be " : " ") + input.string());
            }
            command = replaceAll(replaceAll(command, "%i", input.string()), "%o", path.string());
            if (!runQuietly(command)) {
                std::fprintf(stderr, "could not make %s\n", o.name);
                fs::remove(path);
                continue;
            }
        }
        Picture picture{o.name, path, std::int64_t(o.width) * o.height};
        picture.reference = o.reference;
        picture.mustRead = true;
        picture.heif = picture.reference == heifConvert;
        const std::string bytes = readFile(path);
        // A JPEG in several scans keeps every coefficient until its last, beside the pixels it then decodes
        // to: djpeg, which writes each row out as it comes, peaks at 199 MB on the progressive one here.
        picture.decoderHolds = jpegCoefficientBytes(bytes);
        read.push_back(picture);
    }
    for (const fs::path source : {"source-8192.ppm", "source-4032.ppm", "source-4032.png",
                                  "source-8064-16.ppm", "source-8064-16.png"})
        fs::remove(folder / source);

    // A crafted picture may cost no more than the honest pictures of its format at the pixel bound cost their
    // reference tool (a file that is no picture, than a PNG's); a picture that is read as any other, as much
    // as its own reading by that tool. A strip longer than libpng's tools take (a million rows) is held to
    // the PNG at the bound.
    for (Picture &picture : pictures) {
        const std::string file = picture.path.filename().string();
        if (file == "phone-tiles.heic" || file == "phone-tiles-12.heic" || file == "camera-tiles.heic" ||
            file == "leading-zeros.pgm") {
            picture.reference = file.ends_with(".heic") ? heifConvert : pamdepth;
            picture.heif = file.ends_with(".heic");
        }
        picture.mustRead = !picture.reference.empty() || file == "longest.png";
    }
    // The phone's tiles at the pixel bound come first among the ordinary pictures; its decoding program is
    // also killed from outside after half a second of processor time.
    for (const Picture &picture : pictures)
        if (picture.path.filename() == "phone-tiles.heic") {
            read.insert(read.begin(), picture);
            Picture killed = picture;
            killed.name = "heic 16 x 16 tiles of 512, decoder killed at 0.5 s";
            killed.killAfter = 0.5;
            killed.mustRead = false;
            killed.honest = {picture.path};
            killed.refused = true;
            read.push_back(killed);
        }
    for (const Picture &picture : pictures)
        if (picture.mustRead && picture.path.filename() != "phone-tiles.heic")
            read.push_back(picture);
    std::erase_if(pictures, [](const Picture &picture) { return picture.mustRead; });
    for (Picture &picture : pictures) {
        std::string format = picture.name.substr(0, picture.name.find(' '));
        format = format == "pgm" ? "pam" : format == "a" ? "png" : format;
        for (const Picture &honest : read)
            if (honest.name.starts_with(format + " ") && honest.killAfter == 0 &&
                honest.pixels == pictureMostPixels)
                picture.honest.push_back(honest.path);
    }
    for (Picture &picture : read)
        if (picture.path.filename() == "longest.png")
            for (const Picture &honest : read)
                if (honest.name.starts_with("png ") && honest.pixels == pictureMostPixels)
                    picture.honest.push_back(honest.path);
    // First, so that each honest picture's reference runs just before it is read.
    pictures.insert(pictures.begin(), read.begin(), read.end());
    const auto find = [&](const fs::path &path) -> const Picture & {
        return *std::find_if(pictures.begin(), pictures.end(),
                             [&](const Picture &picture) { return picture.path == path; });
    };

    // What a picture read by its reference tool may cost: the tool's own, measured once.
    struct Goal {
        Spent reference;
        double touch = 0;   // taking and filling the memory the reader holds
        double seconds = 0; // the goal
        std::string tool;   // the tool's name
        fs::path on;        // the picture it read
    };
    std::vector<std::pair<fs::path, Goal>> goals;
    const auto goalOf = [&](const Picture &honest) {
        for (const auto &[path, goal] : goals)
            if (path == honest.path)
                return goal;
        Goal goal;
        const std::string command = replaceAll(replaceAll(honest.reference, "%i", honest.path.string()), "%o",
                                               (folder / "reference-output").string());
        goal.reference = runMeasured(command);
        for (const char *scratch : {"reference-output.tif", "reference-output.y4m"})
            fs::remove(folder / scratch);
        std::error_code error;
        goal.touch = touchSeconds(std::int64_t(fs::file_size(honest.path, error)) + honest.pixels * 4 +
                                  honest.decoderHolds);
        goal.seconds = referenceTimes * goal.reference.seconds + goal.touch + fixedSeconds;
        goal.tool = command.substr(0, command.find(' '));
        if (!goal.reference.ran)
            goal.tool = "REFERENCE FAILED: " + command;
        goal.on = honest.path;
        goals.emplace_back(honest.path, goal);
        return goal;
    };

    double loads[3] = {};
    getloadavg(loads, 3);
    std::printf("load average %.1f %.1f %.1f at the start\n", loads[0], loads[1], loads[2]);
    std::printf("%-50s %7s %7s %7s %7s  %8s %8s %8s  %s\n", "picture", "cpu s", "ref s", "memory", "goal s",
                "peak MiB", "ref MiB", "goal MiB", "outcome (reference tool)");
    // What a process that read a one-pixel picture holds.
    const double baseline = decodeApart(folder / "one.png").peakMiB;
    int broken = 0;
    for (const Picture &picture : pictures) {
        // An ordinary picture's reference runs just before it is read; a crafted picture's goal is the most
        // of its format's honest pictures', which were read before it.
        std::optional<Goal> goal;
        if (picture.mustRead && picture.honest.empty())
            goal = goalOf(picture);
        for (const fs::path &honest : picture.honest) {
            const Goal theirs = goalOf(find(honest));
            if (!goal || !theirs.reference.ran || theirs.seconds > goal->seconds)
                goal = theirs;
            if (!theirs.reference.ran)
                break;
        }
        const Outcome outcome = decodeApart(picture.path, picture.killAfter);
        std::error_code error;
        double fileMiB = picture.path.string().starts_with("/proc/")
                             ? 0
                             : double(fs::file_size(picture.path, error)) / 1048576.0;
        if (picture.fileAllowed >= 0)
            fileMiB = std::min(fileMiB, double(picture.fileAllowed) / 1048576.0);
        // A HEIF picture's decoding program holds what heif-convert holds for it, in a process of its own;
        // the tool, the file and the pixels it is handed back.
        const double holdsMiB =
            picture.heif && goal ? goal->reference.peakMiB : double(picture.decoderHolds) / 1048576.0;
        const double boundMiB =
            baseline + fileMiB + double(picture.pixels) * 4 / 1048576.0 + marginMiB + holdsMiB;
        const bool referenced = goal && goal->reference.ran;
        const bool killedAsKilled =
            picture.killAfter == 0 ||
            (outcome.killedAt >= 0 && outcome.said.find("killed from outside") != std::string::npos);
        // A crafted picture is refused by the checks made for it, before its decoding could meet the decoding
        // program's limits on processor time and memory, which would cost seconds.
        const bool refusedAtLimit = outcome.said.find("to decode") != std::string::npos ||
                                    outcome.said.find("did not end within") != std::string::npos ||
                                    outcome.said.find("killed") != std::string::npos;
        const bool refusedAsAsked = !picture.refused || (outcome.said.starts_with("refused: ") &&
                                                         (picture.killAfter > 0 || !refusedAtLimit));
        const bool within = referenced && outcome.ended && outcome.seconds <= goal->seconds &&
                            outcome.peakMiB <= boundMiB && killedAsKilled &&
                            (!picture.mustRead || outcome.said.starts_with("read ")) && refusedAsAsked;
        broken += !within;
        std::string detail;
        char text[160];
        if (outcome.decoderPeakMiB > 0) {
            std::snprintf(text, sizeof text, " [decoder: %.2f s, %.0f MiB]", outcome.decoderSeconds,
                          outcome.decoderPeakMiB);
            detail += text;
        }
        if (outcome.killedAt >= 0) {
            std::snprintf(text, sizeof text, " [killed at %.2f s]", outcome.killedAt);
            detail += text;
        }
        if (goal)
            detail += " (" + goal->tool +
                      (goal->on == picture.path ? "" : " on " + goal->on.filename().string()) + ")";
        std::printf("%-50s %7.2f %7.2f %7.2f %7.2f  %8.0f %8.0f %8.0f  %s%s%s\n", picture.name.c_str(),
                    outcome.seconds, goal ? goal->reference.seconds : 0.0, goal ? goal->touch : 0.0,
                    goal ? goal->seconds : 0.0, outcome.peakMiB, goal ? goal->reference.peakMiB : 0.0,
                    boundMiB, within ? "" : "GOAL MISSED: ", outcome.said.c_str(), detail.c_str());
        std::fflush(stdout);
    }
    getloadavg(loads, 3);
    std::printf("goal: processor time at most %.0f x the reference tool's + the time to take and fill the "
                "file, 4 bytes a\n"
                "pixel and a progressive JPEG's coefficients in memory (\"memory\") + %.1f s, for a crafted "
                "picture the\n"
                "most of its format's honest pictures at the bound; peak resident at most %.0f MiB (a "
                "one-pixel read)\n"
                "+ the file + 4 bytes a pixel + %.0f MiB, for a JPEG in several scans also its coefficients "
                "(64 of 2\n"
                "bytes a block), for a HEIF picture also what heif-convert holds; a crafted picture refused, "
                "an ordinary\n"
                "one read, a killed decoder said to be killed; load average %.1f %.1f %.1f at the end\n"
                "%d of %zu pictures missed it\n",
                referenceTimes, fixedSeconds, baseline, marginMiB, loads[0], loads[1], loads[2], broken,
                pictures.size());
    broken += smallPictures(folder);
    if (!keep)
        fs::remove_all(folder);
    return broken == 0 ? 0 : 1;
}
