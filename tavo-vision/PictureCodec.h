// Still pictures in and out. Each format is decoded with its own reference library (PictureDecoders.h), so
// that a picture reads as that library reads it; BMP, which needs none, and the encoders go through FFmpeg,
// which the tool links for video anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::vision {

// 8-bit pixels in OpenCV's channel order: blue, green, red (and alpha when `channels` is 4), rows packed.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> data;

    int stride() const { return width * channels; }
};

// As many pixels as a picture may have, in all (8192 x 8192, or a panorama of the same count): room for the
// 61-megapixel pictures of the largest full-frame cameras. A matte is worked out a few hundred pixels a side
// and only laid back at full size, so a larger picture buys nothing but time and memory, while a file of a
// few hundred bytes can claim billions.
constexpr std::int64_t pictureMostPixels = std::int64_t(1) << 26;
// As many bytes as a picture may take as its decoder lays it out, before it becomes 8-bit pixels: 8 a pixel,
// so that a 16-bit picture with alpha is read at the most pixels, and deeper ones (floating point) only
// smaller.
constexpr std::int64_t pictureMostDecodedBytes = pictureMostPixels * 8;
// As many bytes as a picture file may have: the deepest picture stored uncompressed, and room for what a
// camera stores beside it (colour profiles, previews). A larger file is refused before it is read.
constexpr std::int64_t pictureMostBytes = pictureMostDecodedBytes + (std::int64_t(16) << 20);

// As large as (width + 128) x (height + 128) may be for a picture's shape. Every picture read is written
// again at its own size (a matte as PNG, through FFmpeg), and FFmpeg lays out no frame, to decode or encode
// it, whose rows padded by 128 pixels, 8 bytes a pixel, and 128 more rows would reach 2^31 bytes
// (av_image_check_size). Within the pixel bound this refuses only long strips: 1 x 2,080,768 and longer,
// 4 x 2,033,474, 64 x 1,397,974; a panorama of 65,535 x 1,024 is read.
constexpr std::int64_t pictureMostPaddedArea = (std::int64_t(1) << 28) - 1;

// Why a picture of `width` x `height` is not read, from its size alone (no pixels, more pixels than the
// bound, or a shape past the one above, each with the numbers that say so); empty when it may be read.
std::string pictureSizeRefusal(std::int64_t width, std::int64_t height);

// The first picture of a PNG, JPEG, GIF, WebP, TIFF, HEIF (HEIC, AVIF), BMP or PBM/PGM/PPM/PAM file, told
// apart by its first bytes, as the format's reference decoder gives it (an orientation tag applied only where
// that decoder applies it). `channels` 3 drops an alpha channel; 4 gives opaque pictures full alpha. Nothing,
// with the reason in `refusal` (a phrase such as "no such file" or "libpng: IDAT: CRC error"), for what is no
// picture, a damaged one, a picture past the bounds above (its size and shape checked on its header, before
// any decoding) or
// one whose decoding would cost far more than its pixels, and from `readPicture`, for a file that cannot be
// opened or is not a regular file.
std::optional<Pixels> decodePicture(const std::string &bytes, int channels, std::string *refusal = nullptr);
std::optional<Pixels> readPicture(const std::string &path, int channels, std::string *refusal = nullptr);

// Lossless PNG of 3 or 4 channels; nothing, with the reason in `refusal`, when the pixels make no picture or
// FFmpeg cannot encode them.
std::optional<std::string> encodePng(const std::uint8_t *data, int width, int height, int stride,
                                     int channels, std::string *refusal = nullptr);
// Baseline JPEG (4:2:0, full range) of 3 channels at a quality of 1 (worst) to 100 (best); at most
// `jpegMostSide` pixels a side, as FFmpeg's encoder writes them.
constexpr int jpegMostSide = 65500;
std::optional<std::string> encodeJpeg(const std::uint8_t *data, int width, int height, int stride,
                                      int quality, std::string *refusal = nullptr);

} // namespace tavo::vision
