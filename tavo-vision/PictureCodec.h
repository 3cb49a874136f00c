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

// As many pixels as a picture may have: a 16k by 16k picture, about a gigabyte with alpha.
constexpr std::int64_t pictureMostPixels = std::int64_t(1) << 28;
// As many bytes as a picture file may have: the most pixels stored uncompressed at 8 bits a channel with
// alpha (more than any compressed picture of that size needs), and room for what a camera stores beside them
// (colour profiles, previews). A larger file is refused before it is read.
constexpr std::int64_t pictureMostBytes = pictureMostPixels * 4 + (std::int64_t(16) << 20);

// PNG, JPEG, WebP, BMP and TIFF, told apart by their first bytes, as stored (an orientation tag is not
// applied). `channels` 3 drops an alpha channel; 4 gives opaque pictures full alpha. Nothing for anything
// else, a damaged picture, one of more than `pictureMostPixels` pixels or more than `pictureMostBytes` bytes.
std::optional<Pixels> decodePicture(const std::string &bytes, int channels);
std::optional<Pixels> readPicture(const std::string &path, int channels);

// Lossless PNG of 3 or 4 channels; nothing when the pixels make no picture.
std::optional<std::string> encodePng(const std::uint8_t *data, int width, int height, int stride,
                                     int channels);
// Baseline JPEG (4:2:0, full range) of 3 channels at a quality of 1 (worst) to 100 (best).
std::optional<std::string> encodeJpeg(const std::uint8_t *data, int width, int height, int stride,
                                      int quality);

} // namespace tavo::vision
