// GIF through giflib: the first picture of the file at its own size, as giftopnm gives it (an animation's
// later frames are not looked at), its transparent colour as alpha. The screen it would be drawn on is not
// drawn, but it must hold the picture, as giftopnm refuses one that reaches past it. Only what precedes and
// makes up that picture is read: a GIF carries no orientation, and its comments and application data are
// stepped over.
#include "PictureDecoders.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tavo::vision::decoders {

namespace {

struct GifSource {
    const std::string &bytes;
    std::size_t at = 0;
    bool cutShort = false;
};

int gifRead(GifFileType *file, GifByteType *into, int size)
{
    auto &source = *static_cast<GifSource *>(file->UserData);
    const std::size_t count = std::min(std::size_t(std::max(size, 0)), source.bytes.size() - source.at);
    std::memcpy(into, source.bytes.data() + source.at, count);
    source.at += count;
    source.cutShort = source.cutShort || count < std::size_t(std::max(size, 0));
    return int(count);
}

struct GifClose {
    void operator()(GifFileType *file) const
    {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

std::string gifReason(const GifSource &source, int error)
{
    if (source.cutShort)
        return "a GIF that ends before its first picture does";
    const char *text = GifErrorString(error);
    return "giflib: " + std::string(text ? text : "a damaged GIF");
}

} // namespace

std::optional<Pixels> gif(const std::string &bytes, int channels, std::string &why)
{
    GifSource source{bytes};
    int error = 0;
    const std::unique_ptr<GifFileType, GifClose> file(DGifOpen(&source, gifRead, &error));
    if (!file) {
        why = gifReason(source, error);
        return std::nullopt;
    }
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file.get(), &record) == GIF_ERROR) {
            why = gifReason(source, file->Error);
            return std::nullopt;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            why = "a GIF without a picture";
            return std::nullopt;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            // The graphic control block before a picture names its transparent colour; a later one would
            // name the next picture's.
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(file.get(), &code, &block) == GIF_ERROR) {
                why = gifReason(source, file->Error);
                return std::nullopt;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(file.get(), &block) == GIF_ERROR) {
                    why = gifReason(source, file->Error);
                    return std::nullopt;
                }
            }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
    }

    if (DGifGetImageDesc(file.get()) == GIF_ERROR) {
        why = gifReason(source, file->Error);
        return std::nullopt;
    }
    const GifImageDesc &picture = file->Image;
    if (picture.Width <= 0 || picture.Height <= 0) {
        why = "a GIF whose first picture has no pixels";
        return std::nullopt;
    }
    if (std::int64_t(picture.Width) * picture.Height > pictureMostPixels) {
        why = std::to_string(picture.Width) + " x " + std::to_string(picture.Height) +
              " pixels, more than the " + std::to_string(pictureMostPixels) + " a picture may have";
        return std::nullopt;
    }
    // giftopnm's check and its order: the right end first, then the bottom.
    if (picture.Left + picture.Width > file->SWidth || picture.Top + picture.Height > file->SHeight) {
        const bool right = picture.Left + picture.Width > file->SWidth;
        why = "a GIF whose first picture's " + std::string(right ? "right end (" : "bottom end (") +
              std::to_string(right ? picture.Left + picture.Width : picture.Top + picture.Height) +
              ") is outside its global screen of " + std::to_string(file->SWidth) + " x " +
              std::to_string(file->SHeight);
        return std::nullopt;
    }
    const ColorMapObject *colours = picture.ColorMap ? picture.ColorMap : file->SColorMap;
    if (!colours || colours->ColorCount <= 0 || !colours->Colors) {
        why = "a GIF whose first picture has no colour table";
        return std::nullopt;
    }

    // The colour numbers, row by row in the picture's order: an interlaced picture stores every eighth row
    // first, then the fourth ones between, then the second, then the rest.
    const int width = picture.Width, height = picture.Height;
    std::vector<GifPixelType> indices(std::size_t(width) * std::size_t(height));
    const auto readRow = [&](int y) {
        return DGifGetLine(file.get(), indices.data() + std::size_t(y) * std::size_t(width), width) !=
               GIF_ERROR;
    };
    bool read = true;
    if (picture.Interlace) {
        constexpr int starts[4] = {0, 4, 2, 1};
        constexpr int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && read; ++pass)
            for (int y = starts[pass]; y < height && read; y += steps[pass])
                read = readRow(y);
    } else {
        for (int y = 0; y < height && read; ++y)
            read = readRow(y);
    }
    if (!read) {
        why = gifReason(source, file->Error);
        return std::nullopt;
    }

    // A number past the table's end (which giflib lets through) is refused, as giftopnm refuses it.
    const GifPixelType highest = *std::max_element(indices.begin(), indices.end());
    if (highest >= colours->ColorCount) {
        why = "a GIF whose first picture uses colour " + std::to_string(highest) + " of a table of " +
              std::to_string(colours->ColorCount);
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(height));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const GifColorType &colour = colours->Colors[indices[i]];
        std::uint8_t *to = pixels.data.data() + i * std::size_t(channels);
        to[0] = colour.Blue;
        to[1] = colour.Green;
        to[2] = colour.Red;
        if (channels == 4)
            to[3] = indices[i] == transparent ? 0 : 255;
    }
    return pixels;
}

} // namespace tavo::vision::decoders
