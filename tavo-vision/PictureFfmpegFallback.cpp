// For now, TIFF and WebP through FFmpeg's decoders as before, with the refusals that keep them from reading
// wrongly, and HEIF refused: until each has a decoder on its own library.
#include "PictureDecoders.h"
#include "PictureFfmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace tavo::vision::decoders {

namespace {

std::uint32_t fallbackByteAt(const std::string &bytes, std::size_t at)
{
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}
std::uint32_t fallbackBigEndian(const std::string &bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | fallbackByteAt(bytes, at + std::size_t(i));
    return value;
}
std::uint32_t fallbackLittleEndian(const std::string &bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | fallbackByteAt(bytes, at + std::size_t(i));
    return value;
}

// The first directory's size and storage, and the kinds FFmpeg's decoder takes but renders wrongly: it gives
// a JPEG-compressed TIFF as black, and CMYK samples other than 8-bit interleaved ones as if they were RGB.
std::string fallbackTiffRefusal(const std::string &bytes, std::int64_t &width, std::int64_t &height)
{
    const bool little = bytes[0] == 'I';
    const auto number = [&](std::size_t at, int size) {
        return little ? fallbackLittleEndian(bytes, at, size) : fallbackBigEndian(bytes, at, size);
    };
    if (number(2, 2) == 43) {
        return "a BigTIFF picture, which is not read";
    }
    std::uint32_t compression = 1, photometric = 0, bits = 1, planar = 1, inks = 1;
    const std::size_t directory = number(4, 4);
    const std::uint32_t entries = number(directory, 2);
    for (std::uint32_t i = 0; i < entries && directory + 2 + (i + 1) * 12 <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        const std::uint32_t type = number(entry + 2, 2);
        const std::uint32_t count = number(entry + 4, 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 1 ? 1 : 0;
        if (size == 0 || count == 0)
            continue;
        // The first value, kept in the entry when all of them fit its four bytes.
        const std::size_t at =
            std::uint64_t(count) * std::uint64_t(size) <= 4 ? entry + 8 : number(entry + 8, 4);
        const std::uint32_t value = number(at, size);
        switch (number(entry, 2)) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 258:
            bits = value;
            break;
        case 259:
            compression = value;
            break;
        case 262:
            photometric = value;
            break;
        case 284:
            planar = value;
            break;
        case 332:
            inks = value;
            break;
        default:
            break;
        }
    }
    if (compression == 6 || compression == 7)
        return "a JPEG-compressed TIFF, which is not read";
    if (photometric == 5 && inks != 1)
        return "a TIFF of inks other than CMYK, which is not read";
    if (photometric == 5 && bits != 8)
        return "a CMYK TIFF of " + std::to_string(bits) + " bits a sample, which is not read";
    if (photometric == 5 && planar != 1)
        return "a CMYK TIFF stored plane by plane, which is not read";
    return {};
}

// A lossy WebP's planes as libwebp turns them into pixels by default: its chroma upsampling (each sample
// weighs 9/16 its nearest chroma, 3/16 each of the two beside and 1/16 the diagonal, the first row and column
// leaning on themselves) and its fixed-point conversion from video range. Nothing for another layout.
std::optional<Pixels> fallbackLikeLibwebp(const AVFrame &frame, int channels)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P)
        return std::nullopt;
    Pixels pixels;
    pixels.width = frame.width;
    pixels.height = frame.height;
    pixels.channels = channels;
    pixels.data.resize(std::size_t(pixels.stride()) * std::size_t(pixels.height));
    const int width = frame.width;
    const auto scaled = [](int value, int factor) { return (value * factor) >> 8; };
    const auto clip = [](int value) {
        constexpr int mask = (256 << 6) - 1;
        return static_cast<std::uint8_t>((value & ~mask) == 0 ? value >> 6 : value < 0 ? 0 : 255);
    };
    const auto put = [&](int x, int y, int u, int v) {
        const int luma = scaled(frame.data[0][std::ptrdiff_t(y) * frame.linesize[0] + x], 19077);
        std::uint8_t *to = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()) +
                           std::size_t(x) * std::size_t(channels);
        to[0] = clip(luma + scaled(u, 33050) - 17685);
        to[1] = clip(luma - scaled(u, 6419) - scaled(v, 13320) + 8708);
        to[2] = clip(luma + scaled(v, 26149) - 14234);
        if (channels == 4)
            to[3] = format == AV_PIX_FMT_YUVA420P ? frame.data[3][std::ptrdiff_t(y) * frame.linesize[3] + x]
                                                  : 255;
    };
    // One row from two chroma rows: `near` is the closer one (the same row at the top and bottom edges).
    const auto row = [&](int y, int nearRow, int farRow) {
        const std::uint8_t *nearU = frame.data[1] + std::ptrdiff_t(nearRow) * frame.linesize[1];
        const std::uint8_t *nearV = frame.data[2] + std::ptrdiff_t(nearRow) * frame.linesize[2];
        const std::uint8_t *farU = frame.data[1] + std::ptrdiff_t(farRow) * frame.linesize[1];
        const std::uint8_t *farV = frame.data[2] + std::ptrdiff_t(farRow) * frame.linesize[2];
        const auto edge = [](int near, int far) { return (3 * near + far + 2) >> 2; };
        put(0, y, edge(nearU[0], farU[0]), edge(nearV[0], farV[0]));
        for (int x = 1; x <= (width - 1) / 2; ++x) {
            // libwebp's rounding: the two diagonals first, then each sample halfway to its nearest.
            const auto pair = [&](const std::uint8_t *n, const std::uint8_t *f, int &left, int &right) {
                const int sum = n[x - 1] + n[x] + f[x - 1] + f[x] + 8;
                left = (((sum + 2 * (n[x] + f[x - 1])) >> 3) + n[x - 1]) >> 1;
                right = (((sum + 2 * (n[x - 1] + f[x])) >> 3) + n[x]) >> 1;
            };
            int leftU = 0, rightU = 0, leftV = 0, rightV = 0;
            pair(nearU, farU, leftU, rightU);
            pair(nearV, farV, leftV, rightV);
            put(2 * x - 1, y, leftU, leftV);
            put(2 * x, y, rightU, rightV);
        }
        if (width % 2 == 0) {
            const int last = width / 2 - 1;
            put(width - 1, y, edge(nearU[last], farU[last]), edge(nearV[last], farV[last]));
        }
    };
    const int chromaHeight = (frame.height + 1) / 2;
    for (int y = 0; y < frame.height; ++y) {
        // Rows 2k - 1 and 2k lie between chroma rows k - 1 and k; the first and an even height's last lie on
        // the edge.
        const int below = std::min((y + 1) / 2, chromaHeight - 1);
        const int above = std::max((y - 1) / 2, 0);
        if (y == 0 || (y == frame.height - 1 && frame.height % 2 == 0))
            row(y, y / 2, y / 2);
        else if (y % 2 == 1)
            row(y, above, below);
        else
            row(y, below, above);
    }
    return pixels;
}

} // namespace

std::optional<Pixels> tiff(const std::string &bytes, int channels, std::string &why)
{
    std::int64_t width = 0, height = 0;
    why = fallbackTiffRefusal(bytes, width, height);
    if (why.empty() &&
        (width > pictureMostPixels || height > pictureMostPixels || width * height > pictureMostPixels))
        why = std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
              std::to_string(pictureMostPixels) + " a picture may have";
    if (!why.empty())
        return std::nullopt;
    return ffmpegpicture::decode(AV_CODEC_ID_TIFF, bytes, channels, why);
}

std::optional<Pixels> webp(const std::string &bytes, int channels, std::string &why)
{
    return ffmpegpicture::decode(AV_CODEC_ID_WEBP, bytes, channels, why, fallbackLikeLibwebp);
}

std::optional<Pixels> heif(const std::string &, int, std::string &why)
{
    why = "a HEIC or AVIF picture, which is not read";
    return std::nullopt;
}

} // namespace tavo::vision::decoders
