// Still pictures as the tool decodes them. A picture comes from wherever the caller found it, so any bytes at
// all must decode into pixels that fill exactly the size they claim, or be refused: never a crash, a read
// past the bytes or a hang. The first byte picks the channels asked for (a '3' or a '4' as written), the rest
// is the file. Whatever is read has a shape that can be written again; a small picture also goes out as PNG
// and back, which must keep every value.
#include "FuzzSupport.h"

#include "PictureCodec.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace tavo::vision;

namespace {

// Small enough to encode again on every input without slowing the fuzzer much.
constexpr std::int64_t kMostPixelsRoundTrip = 64 * 64;

// HEIC and AVIF are decoded by the tool's decoding program, which the build puts in its bin folder beside the
// tool: found there unless the environment names it (the seed run's test does).
void findPictureDecoder()
{
    if (std::getenv("TAVO_VISION_PICTURE_DECODER"))
        return;
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || std::size_t(length) >= self.size())
        return;
    self.resize(std::size_t(length));
    const std::string folder = self.substr(0, self.rfind('/'));
    const std::string program = folder.substr(0, folder.rfind('/') + 1) + "bin/tavo-vision-picture";
    ::setenv("TAVO_VISION_PICTURE_DECODER", program.c_str(), 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    findPictureDecoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int channels = data[0] % 2 == 1 ? 3 : 4;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::optional<Pixels> pixels = decodePicture(bytes, channels);
    if (!pixels)
        return 0;
    FUZZ_CHECK(pixels->width > 0 && pixels->height > 0 && pixels->channels == channels);
    FUZZ_CHECK(std::int64_t(pixels->width) * pixels->height <= pictureMostPixels);
    // What is read can be written again at its size.
    FUZZ_CHECK(pictureSizeRefusal(pixels->width, pixels->height).empty(), "%dx%d", pixels->width,
               pixels->height);
    FUZZ_CHECK(pixels->data.size() == std::size_t(pixels->stride()) * std::size_t(pixels->height),
               "%zu bytes for %dx%dx%d", pixels->data.size(), pixels->width, pixels->height, channels);
    if (std::int64_t(pixels->width) * pixels->height > kMostPixelsRoundTrip)
        return 0;
    std::string why;
    const std::optional<std::string> png =
        encodePng(pixels->data.data(), pixels->width, pixels->height, pixels->stride(), channels, &why);
    FUZZ_CHECK(png.has_value(), "%s", why.c_str());
    const std::optional<Pixels> back = decodePicture(*png, channels);
    FUZZ_CHECK(back && back->width == pixels->width && back->height == pixels->height &&
               back->data == pixels->data);
    return 0;
}
