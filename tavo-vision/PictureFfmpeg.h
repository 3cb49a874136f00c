// FFmpeg's own image decoders, for the formats that no library of their own reads better: BMP and the
// PBM/PGM/PPM/PAM maps.
#pragma once

#include "PictureCodec.h"

#include <optional>
#include <string>

namespace tavo::vision::ffmpegpicture {

// Decodes the whole file as one picture with the decoder of `codecId` (an AVCodecID), within the bounds of
// PictureCodec.h; nothing and the reason in `why` when FFmpeg refuses it.
std::optional<Pixels> decode(int codecId, const std::string &bytes, int channels, std::string &why);

} // namespace tavo::vision::ffmpegpicture
