// One decoder a picture format, each on that format's own reference library, so that a picture reads as that
// library reads it and a refusal carries the library's own reason. `decodePicture` tells the formats apart by
// their first bytes and hands the bytes to one of these.
//
// Each takes the whole file, gives 8-bit pixels in the layout of `Pixels` (blue, green, red and, when
// `channels` is 4, alpha), and keeps within the bounds of PictureCodec.h: the size its header claims is
// checked with `pictureSizeRefusal` before anything is decoded, and what the decoder may allocate or work
// through follows those pixels, not what the file says elsewhere. On failure each gives nothing and a reason
// in `why` that a person can act on (never empty).
#pragma once

#include "PictureCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::vision {

// A picture at the pixel bound takes hundreds of megabytes, which the system faults in a 4 KiB page at a
// time: the 192 MiB of an 8192 x 8192 picture took 0.5 s of processor time so, in huge pages 0.03-0.3 s,
// where libjpeg decodes a whole baseline picture in 0.8 s. These ask for huge pages where the system gives
// them (it falls back to small ones), before the memory is first touched: `growPixels` sizes `data` to `size`
// zeros, `reserveFile` makes room for a file of `size` bytes.
void growPixels(std::vector<std::uint8_t> &data, std::size_t size);
void reserveFile(std::string &bytes, std::size_t size);

} // namespace tavo::vision

namespace tavo::vision::decoders {

std::optional<Pixels> jpeg(const std::string &bytes, int channels, std::string &why);
std::optional<Pixels> png(const std::string &bytes, int channels, std::string &why);
std::optional<Pixels> gif(const std::string &bytes, int channels, std::string &why);
std::optional<Pixels> tiff(const std::string &bytes, int channels, std::string &why);
std::optional<Pixels> webp(const std::string &bytes, int channels, std::string &why);
// PBM, PGM, PPM and PAM through libnetpbm, as Netpbm's tools read them.
std::optional<Pixels> netpbm(const std::string &bytes, int channels, std::string &why);
// A Netpbm map's size as libnetpbm reads its header from `bytes`, the file or its first part: 0 x 0 while the
// header goes on past them, and the reason when libnetpbm refuses it.
struct NetpbmHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string refusal;
};
NetpbmHeader netpbmHeader(const std::string &bytes);
// HEIC and AVIF (the HEIF container), decoded by a program of their own (tavo-vision-picture) in a process
// of its own under the system's limits on processor time and memory: `seconds` of it in all (fewer for a
// picture that says it has fewer pixels: 1 s to read the file, then 2 s and 1 s for each 1.5 megapixels), and
// `bytes` of memory beyond the program's own and the file's. A picture that meets a limit is refused with the
// one it met.
struct HeifBounds {
    int seconds = 48;
    // What a picture at the pixel bound needs, measured at every depth (8, 10, 12 bits), subsampling (4:0:0,
    // 4:2:0, 4:2:2, 4:4:4) and with and without alpha: a deeper one goes through 16-bit planes, and an alpha
    // plane is decoded and converted beside the colour, so a 10- or 12-bit one with alpha needs the most,
    // 1240-1260 MiB of address space (its planes, their conversion, and the decoder's threads' stacks and
    // heaps; about 1040 MB of it resident), the same without alpha about 1000 MiB, an 8-bit one with alpha
    // about 740 MiB. A quarter more besides.
    std::int64_t bytes = std::int64_t(1600) << 20;
};
std::optional<Pixels> heif(const std::string &bytes, int channels, std::string &why,
                           const HeifBounds &bounds = {});

} // namespace tavo::vision::decoders
