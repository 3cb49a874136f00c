// PNG through libpng, as pngtopam reads it: palettes and low bit depths expanded, transparency as alpha,
// 16-bit values scaled to 8 bits with libpng's rounding, no gamma or colour profile applied (nor an
// orientation tag: libpng applies none). libpng reads only as much image data as the pixels take; what the
// text and profile chunks hold is skipped unread, since a few bytes of them can inflate to gigabytes and the
// picture needs none.
#include "PictureDecoders.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavo::vision::decoders {

namespace {

// The most an ancillary chunk libpng still keeps (a palette's histogram, a suggested palette) may take once
// read; anything larger is dropped with a warning.
constexpr png_alloc_size_t pngMostChunkBytes = png_alloc_size_t(1) << 20;
constexpr std::uint64_t pngImageDataMargin = 64 << 10;

// The chunks that carry no pixel and may be large or compressed: each is skipped as it comes.
constexpr png_byte pngSkippedChunks[] = {'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0, 't', 'E', 'X', 't', 0,
                                         'z', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};

struct PngSource {
    const std::string &bytes;
    std::size_t at = 0;
    // Where reading stops: past it, once the image data has begun, the data is more than its pixels take.
    std::size_t most = SIZE_MAX;
    std::string message; // libpng's reason for giving up
    bool cutShort = false;
    bool excessData = false;
};

void pngRead(png_structp png, png_bytep into, png_size_t size)
{
    auto &source = *static_cast<PngSource *>(png_get_io_ptr(png));
    if (size > source.bytes.size() - source.at) {
        source.cutShort = true;
        png_error(png, "the file ends before the picture does");
    }
    // libpng inflates whatever image data follows the last row, to check that it ends: a few bytes more can
    // stand for gigabytes of nothing.
    if (source.at + size > source.most) {
        source.excessData = true;
        png_error(png, "image data beyond what the pixels take");
    }
    std::memcpy(into, source.bytes.data() + source.at, size);
    source.at += size;
}

[[noreturn]] void pngGiveUp(png_structp png, png_const_charp message)
{
    auto &source = *static_cast<PngSource *>(png_get_error_ptr(png));
    source.message = message ? message : "";
    png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, which libpng drops) change nothing of what is read, but for image data
// that goes on after the last row: that is refused.
void pngWarning(png_structp png, png_const_charp message)
{
    if (message &&
        (std::strstr(message, "Extra compressed data") || std::strstr(message, "Too much image data")))
        static_cast<PngSource *>(png_get_error_ptr(png))->excessData = true;
}

// Everything that calls into libpng, which leaves by a long jump on failure: no object here has a destructor
// that the jump would skip. False when libpng gave up, or with `refusal` set for a size that is not read.
bool pngDecode(png_structp png, png_infop info, PngSource &source, int channels, Pixels &pixels,
               std::string &refusal)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Each side alone may be as long as the most pixels; their product and the shape are checked below.
    png_set_user_limits(png, png_uint_32(pictureMostPixels), png_uint_32(pictureMostPixels));
    png_set_chunk_malloc_max(png, pngMostChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, pngSkippedChunks,
                                int(sizeof pngSkippedChunks / 5));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    refusal = pictureSizeRefusal(width, height);
    if (!refusal.empty())
        return false;
    // The image data is at most the rows as stored, with deflate's overhead on data that does not compress
    // (a few bytes in a thousand) and, for each row (of each of an interlaced picture's passes), its filter
    // byte and the framing of a chunk and a flush, which some encoders write a row at a time. A row is read
    // from at most its own bytes stored and a margin: past the last row libpng would inflate whatever data
    // follows, to check that it ends, and a few bytes more can stand for gigabytes of nothing.
    const std::uint64_t rowBytes = png_get_rowbytes(png, info);
    const std::uint64_t stored = std::uint64_t(height) * rowBytes;
    const std::uint64_t imageData =
        stored + stored / 64 + std::uint64_t(height) * 2 * 32 + pngImageDataMargin;
    const std::size_t imageDataEnd =
        source.at + std::size_t(std::min<std::uint64_t>(imageData, source.bytes.size()));
    const std::size_t rowMost =
        std::size_t(std::min<std::uint64_t>(2 * rowBytes + pngImageDataMargin, source.bytes.size()));
    const int kind = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if ((kind & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool alpha = (kind & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (channels == 3 && alpha)
        png_set_strip_alpha(png);
    else if (channels == 4 && !alpha)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * std::size_t(channels))
        png_error(png, "the picture's layout came out unlike the one asked for");
    pixels.width = int(width);
    pixels.height = int(height);
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(height));
    // The rows are read as png_read_image reads them, straight into the pixels (an interlaced picture's
    // passes each into the rows they fill), and nothing after them: chunks past the image data hold no pixel.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            source.most = std::min(imageDataEnd, source.at + rowMost);
            png_read_row(png, pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()), nullptr);
        }
    return !source.excessData;
}

} // namespace

std::optional<Pixels> png(const std::string &bytes, int channels, std::string &why)
{
    PngSource source{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngGiveUp, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "no memory to read a PNG";
        return std::nullopt;
    }
    png_set_read_fn(png, &source, pngRead);
    Pixels pixels;
    std::string refusal;
    const bool read = pngDecode(png, info, source, channels, pixels, refusal);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (read)
        return pixels;
    if (source.cutShort)
        why = "a PNG that ends before its picture does";
    else if (source.excessData)
        why = "a PNG whose image data goes on past its " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels";
    else if (!refusal.empty())
        why = refusal;
    else
        why = "libpng: " + (source.message.empty() ? std::string("a damaged PNG") : source.message);
    return std::nullopt;
}

} // namespace tavo::vision::decoders
