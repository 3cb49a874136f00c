// Still pictures in and out through FFmpeg's own image decoders and encoders, which the tool links for video
// anyway: a picture costs no image library of its own (and none of the many that an all-formats image library
// loads at every start).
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

// As many pixels as a picture may have: 8192 x 8192, room for the 61-megapixel pictures of the largest
// full-frame cameras. A matte is worked out a few hundred pixels a side and only laid back at full size, so a
// larger picture buys nothing but time and memory, while a file of a few hundred bytes can claim billions.
constexpr std::int64_t pictureMostPixels = std::int64_t(1) << 26;
// As many bytes as a picture may take as its decoder lays it out, before it becomes 8-bit pixels: 8 a pixel,
// so that a 16-bit picture with alpha is read at the most pixels, and deeper ones (floating point) only
// smaller.
constexpr std::int64_t pictureMostDecodedBytes = pictureMostPixels * 8;
// As many bytes as a picture file may have: the deepest picture stored uncompressed, and room for what a
// camera stores beside it (colour profiles, previews). A larger file is refused before it is read.
constexpr std::int64_t pictureMostBytes = pictureMostDecodedBytes + (std::int64_t(16) << 20);

// PNG, JPEG, WebP, BMP, TIFF and the plain PBM/PGM/PPM/PAM maps, told apart by their first bytes, as stored
// (an orientation tag is not applied). The colours of a JPEG and of a lossy WebP come out as libjpeg and
// libwebp give them (their smooth chroma upsampling and rounding). `channels` 3 drops an alpha channel; 4
// gives opaque pictures full alpha. Nothing for anything else or a damaged picture; nothing either, with the
// reason in `refusal`, for a picture that is larger than the bounds above (checked on its header, before any
// decoding) or that the decoder would render wrongly (BigTIFF, JPEG-compressed TIFF, CMYK TIFF other than
// 8-bit interleaved), and from `readPicture`, for what is not a regular file.
std::optional<Pixels> decodePicture(const std::string &bytes, int channels, std::string *refusal = nullptr);
std::optional<Pixels> readPicture(const std::string &path, int channels, std::string *refusal = nullptr);

// Lossless PNG of 3 or 4 channels; nothing when the pixels make no picture.
std::optional<std::string> encodePng(const std::uint8_t *data, int width, int height, int stride,
                                     int channels);
// Baseline JPEG (4:2:0, full range) of 3 channels at a quality of 1 (worst) to 100 (best).
std::optional<std::string> encodeJpeg(const std::uint8_t *data, int width, int height, int stride,
                                      int quality);

} // namespace tavo::vision
