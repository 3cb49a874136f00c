// TIFF through libtiff's RGBA reader, which knows every layout libtiff reads (strips and tiles, planes,
// YCbCr of any subsampling, CMYK, palettes, every compression) and says why it refuses the rest. The file is
// read from memory; libtiff's messages go into the refusal, never to the standard error.
#include "PictureDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace tavo::vision::decoders {

namespace {

// The file in memory, as libtiff's client procedures see it. libtiff maps it, so that strips are read in
// place rather than copied.
struct TiffSource {
    const std::string &bytes;
    std::uint64_t at = 0;
    // The first error libtiff gave since the directory now read was chosen: why that directory failed.
    std::string error;
};

tmsize_t tiffRead(thandle_t handle, void *into, tmsize_t size)
{
    auto &source = *static_cast<TiffSource *>(handle);
    if (size <= 0 || source.at >= source.bytes.size())
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(size), source.bytes.size() - source.at);
    std::memcpy(into, source.bytes.data() + source.at, count);
    source.at += count;
    return tmsize_t(count);
}

tmsize_t tiffWrite(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto &source = *static_cast<TiffSource *>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? source.at : whence == SEEK_END ? source.bytes.size() : 0;
    source.at = base + offset;
    return source.at;
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffSource *>(handle)->bytes.size();
}

int tiffMap(thandle_t handle, void **base, toff_t *size)
{
    const std::string &bytes = static_cast<TiffSource *>(handle)->bytes;
    *base = const_cast<char *>(bytes.data());
    *size = bytes.size();
    return 1;
}

void tiffUnmap(thandle_t, void *, toff_t) {}

int tiffError(TIFF *, void *handle, const char *, const char *format, va_list args)
{
    auto &source = *static_cast<TiffSource *>(handle);
    if (source.error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        source.error = text;
    }
    return 1;
}

// Warnings (unknown tags, a damaged but readable directory) change nothing of what is read.
int tiffWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct TiffClose {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

std::string tiffRefusal(TiffSource &source, const char *otherwise)
{
    return source.error.empty() ? std::string(otherwise) : "libtiff: " + source.error;
}

// A reduced-resolution copy (a thumbnail or preview) or a transparency mask rather than the picture itself.
bool tiffIsAside(TIFF *tiff)
{
    std::uint32_t kind = 0;
    return TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind) && (kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK));
}

// Cameras write a thumbnail first and keep the picture in a sub-directory of it (or, in older files, in a
// later directory): the picture is the first of these that is not itself a reduced copy, else the first
// directory. The error of a directory looked at and left is no reason for the one that is read.
bool tiffChoosePicture(TIFF *tiff, TiffSource &source)
{
    if (!tiffIsAside(tiff))
        return true;
    std::uint16_t count = 0;
    std::uint64_t *offsets = nullptr;
    std::vector<std::uint64_t> subdirectories;
    if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &count, &offsets) && offsets)
        subdirectories.assign(offsets, offsets + count);
    for (const std::uint64_t offset : subdirectories) {
        source.error.clear();
        if (TIFFSetSubDirectory(tiff, offset) && !tiffIsAside(tiff))
            return true;
    }
    constexpr tdir_t directoriesLookedAt = 16;
    for (tdir_t directory = 1; directory < directoriesLookedAt; ++directory) {
        source.error.clear();
        if (!TIFFSetDirectory(tiff, directory))
            break;
        if (!tiffIsAside(tiff))
            return true;
    }
    source.error.clear();
    return TIFFSetDirectory(tiff, 0) != 0;
}

// Compressed data far beyond what the pixels it stands for take raw: no compression grows data that much,
// and working through it would cost time for no pixel.
std::string tiffExcessData(TIFF *tiff, std::uint64_t fileSize, std::uint32_t width, std::uint32_t height)
{
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint64_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const std::uint64_t strileBytes = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    // Strips and tiles reach past the picture's edges at most by one strip or tile: each is counted whole.
    const std::uint64_t raw = striles * strileBytes;
    std::uint64_t stored = 0;
    for (std::uint32_t strile = 0; strile < striles; ++strile) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile);
        const std::uint64_t count = TIFFGetStrileByteCount(tiff, strile);
        // libtiff has already measured an uncompressed strip's size from its pixels where its own was bogus:
        // what is left past the end is a file cut short, or a size made up.
        if (offset > fileSize || count > fileSize - offset)
            return "a TIFF whose " + std::string(tiled ? "tile " : "strip ") + std::to_string(strile) +
                   " of " + std::to_string(count) + " bytes at byte " + std::to_string(offset) +
                   " ends past the end of the file (" + std::to_string(fileSize) +
                   " bytes): cut short or damaged";
        stored += count;
    }
    // A tile may reach past a small picture's edges, as far as the tile sizes writers use; one that would
    // take far more memory than the whole picture is no picture's.
    const std::uint64_t pictureBytes = std::uint64_t(TIFFRasterScanlineSize64(tiff)) * height;
    if (strileBytes > pictureBytes + (std::uint64_t(16) << 20))
        return "a TIFF of " + std::to_string(width) + " x " + std::to_string(height) + " pixels in " +
               (tiled ? "tiles" : "strips") + " of " + std::to_string(strileBytes) +
               " bytes each, far larger than the picture";
    constexpr std::uint64_t margin = std::uint64_t(1) << 20;
    if (strileBytes == 0 || raw / strileBytes != striles || stored > 2 * raw + margin)
        return "a TIFF of " + std::to_string(width) + " x " + std::to_string(height) + " pixels whose " +
               (tiled ? "tiles" : "strips") + " claim " + std::to_string(stored) +
               " bytes, far more than its pixels take";
    return {};
}

// The picture's layout in a few words, for a refusal from libtiff's reader, whose own words often name none
// ("Sorry, can not handle image").
std::string tiffLayout(TIFF *tiff)
{
    std::uint16_t photometric = 0, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool known = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    static const char *const names[] = {"grey", "grey",  "RGB",   "palette", "mask",
                                        "CMYK", "YCbCr", nullptr, "CIELab"};
    const char *name = known && photometric < std::size(names) ? names[photometric] : nullptr;
    return " (a " + std::to_string(bits) + "-bit " +
           (name ? std::string(name) : "photometric " + std::to_string(photometric)) + " picture of " +
           std::to_string(samples) + (samples == 1 ? " sample" : " samples") + " a pixel)";
}

// The RGBA reader decodes a whole strip at once into a buffer of its own: a camera's or an editor's TIFF
// often holds the whole picture in one strip, which would take the picture's size again (twice, at 16 bits).
// The plain layouts (grey or RGB of 8 or 16 bits, in strips, stored top row first) are read a row at a time
// instead, to the same values: 16 bits come to 8 as the RGBA reader brings them.
bool tiffHasPlainRows(TIFF *tiff)
{
    std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, compression = 0, orientation = 0;
    std::uint16_t extra = 0;
    std::uint16_t *extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    return !TIFFIsTiled(tiff) && planar == PLANARCONFIG_CONTIG && extra == 0 && (bits == 8 || bits == 16) &&
           orientation == ORIENTATION_TOPLEFT && compression != COMPRESSION_JPEG &&
           compression != COMPRESSION_OJPEG &&
           ((photometric == PHOTOMETRIC_RGB && samples == 3) ||
            (photometric == PHOTOMETRIC_MINISBLACK && samples == 1));
}

// A row of samples to blue, green, red (and alpha), the layout fixed when compiled: at the pixel bound, the
// branches on the layout for each sample took 6-8 % of reading a 16-bit picture, this 2.5 %.
template <typename Sample, int samples, int channels>
void tiffRowToPixels(const std::uint8_t *row, std::uint8_t *to, int width)
{
    const auto *in = reinterpret_cast<const Sample *>(row);
    const auto eight = [](Sample value) {
        // Grey keeps the high byte, colour rounds: libtiff's RGBA reader does each so.
        if constexpr (sizeof(Sample) == 1)
            return value;
        else if constexpr (samples == 1)
            return std::uint8_t(value >> 8);
        else
            return std::uint8_t((value + 128) / 257);
    };
    for (int x = 0; x < width; ++x, in += samples, to += channels) {
        to[0] = eight(in[samples == 3 ? 2 : 0]);
        to[1] = eight(in[samples == 3 ? 1 : 0]);
        to[2] = eight(in[0]);
        if constexpr (channels == 4)
            to[3] = 255;
    }
}

template <typename Sample>
void (*tiffRowConverter(int samples, int channels))(const std::uint8_t *, std::uint8_t *, int)
{
    if (samples == 1)
        return channels == 4 ? tiffRowToPixels<Sample, 1, 4> : tiffRowToPixels<Sample, 1, 3>;
    return channels == 4 ? tiffRowToPixels<Sample, 3, 4> : tiffRowToPixels<Sample, 3, 3>;
}

bool tiffReadRows(TIFF *tiff, Pixels &pixels)
{
    std::uint16_t bits = 8, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize64(tiff)));
    if (row.size() < std::size_t(pixels.width) * samples * (bits / 8))
        return false;
    const auto convert = bits == 8 ? tiffRowConverter<std::uint8_t>(samples, pixels.channels)
                                   : tiffRowConverter<std::uint16_t>(samples, pixels.channels);
    for (int y = 0; y < pixels.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), std::uint32_t(y), 0) < 0)
            return false;
        convert(row.data(), pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()), pixels.width);
    }
    return true;
}

} // namespace

std::optional<Pixels> tiff(const std::string &bytes, int channels, std::string &why)
{
    TiffSource source{bytes};
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        why = "no memory to open a TIFF";
        return std::nullopt;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &source);
    // What libtiff allocates at once follows the picture's pixels: its deepest strip, and no array longer
    // than a file may hold.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(pictureMostDecodedBytes));
    const std::unique_ptr<TIFF, TiffClose> file(TIFFClientOpenExt("picture", "r", &source, tiffRead,
                                                                  tiffWrite, tiffSeek, tiffClose, tiffSize,
                                                                  tiffMap, tiffUnmap, options));
    TIFFOpenOptionsFree(options);
    TIFF *tiff = file.get();
    if (!tiff || !tiffChoosePicture(tiff, source)) {
        why = tiffRefusal(source, "a TIFF without a picture libtiff reads");
        return std::nullopt;
    }

    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        why = tiffRefusal(source, "a TIFF of no pixels");
        return std::nullopt;
    }
    if (std::string size = pictureSizeRefusal(width, height); !size.empty()) {
        why = size;
        return std::nullopt;
    }
    // The RGBA reader takes every sample for an unsigned whole number: floating-point or signed samples
    // would come out as other colours.
    std::uint16_t format = SAMPLEFORMAT_UINT, bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_COMPLEXIEEEFP) {
        why = "a TIFF of " + std::to_string(bits) + "-bit floating-point samples, which is not read";
        return std::nullopt;
    }
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
        why = "a TIFF of " + std::to_string(bits) + "-bit signed samples, which is not read";
        return std::nullopt;
    }
    if (std::string excess = tiffExcessData(tiff, bytes.size(), width, height); !excess.empty()) {
        why = excess;
        return std::nullopt;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) {
        why = "libtiff: " + std::string(message) + tiffLayout(tiff);
        return std::nullopt;
    }

    if (tiffHasPlainRows(tiff)) {
        Pixels pixels;
        pixels.width = int(width);
        pixels.height = int(height);
        pixels.channels = channels;
        growPixels(pixels.data, std::size_t(pixels.stride()) * height);
        if (!tiffReadRows(tiff, pixels)) {
            why = tiffRefusal(source, "a TIFF libtiff could not read to the end") + tiffLayout(tiff);
            return std::nullopt;
        }
        return pixels;
    }

    // The RGBA reader lays out one 32-bit word a pixel, red in the lowest byte; the pixels are then moved to
    // blue, green, red (and alpha) in the same memory, front to back, so that the picture is held once.
    Pixels pixels;
    pixels.width = int(width);
    pixels.height = int(height);
    pixels.channels = channels;
    const std::size_t count = std::size_t(width) * height;
    growPixels(pixels.data, count * 4);
    auto *raster = reinterpret_cast<std::uint32_t *>(pixels.data.data());
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 1)) {
        why = tiffRefusal(source, "a TIFF libtiff could not read to the end") + tiffLayout(tiff);
        return std::nullopt;
    }
    std::uint8_t *data = pixels.data.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = raster[i];
        std::uint8_t *to = data + i * std::size_t(channels);
        to[0] = std::uint8_t(TIFFGetB(word));
        to[1] = std::uint8_t(TIFFGetG(word));
        to[2] = std::uint8_t(TIFFGetR(word));
        if (channels == 4)
            to[3] = std::uint8_t(TIFFGetA(word));
    }
    pixels.data.resize(count * std::size_t(channels));
    return pixels;
}

} // namespace tavo::vision::decoders
