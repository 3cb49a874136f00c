// FFmpeg's own image decoders, for the format that no library of its own reads better: BMP.
#pragma once

#include "PictureCodec.h"

#include <optional>
#include <string>

namespace tavo::vision::ffmpegpicture {

// Decodes the whole file as one picture with the decoder of `codecId` (an AVCodecID), within the bounds of
// PictureCodec.h; nothing and the reason in `why` (the error FFmpeg's decoder logged, where it logged one)
// when FFmpeg refuses it, or when a BMP's pixels use a colour past its palette.
std::optional<Pixels> decode(int codecId, const std::string &bytes, int channels, std::string &why);

} // namespace tavo::vision::ffmpegpicture
