// How the tool and the program that decodes its HEIF pictures (tavo-vision-picture) talk. The tool starts the
// program for each picture, with the file's bytes on its standard input and a file of its own on its standard
// output (both memory files), and the bounds as arguments: `tavo-vision-picture <channels> <seconds>
// <bytes>`. The program puts itself under the system's limits before it reads a byte of the picture, then
// writes one answer: a header, and after it the pixels (rows of blue, green, red and maybe alpha, packed) or
// the reason the picture was not read.
#pragma once

#include <cstdint>

namespace tavo::vision::heifdecoding {

enum class AnswerKind : std::int32_t {
    decoding = 0, // written before the decoding starts; `seconds` is its processor time bound
    pixels = 1,
    refused = 2, // the reason follows
    outOfMemory = 3,
};

struct Answer {
    char magic[4] = {'T', 'V', 'H', '1'};
    AnswerKind kind = AnswerKind::decoding;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t seconds = 0;
    std::int64_t payload = 0; // bytes after the header
};

// Exit statuses besides 0 (an answer written).
constexpr int exitUsage = 2;
constexpr int exitOutOfMemory = 3;

// The environment variable that names the program where it is not beside the one running (for the tests and
// the fuzzers, whose programs lie elsewhere in the build).
constexpr const char *programVariable = "TAVO_VISION_PICTURE_DECODER";
constexpr const char *programName = "tavo-vision-picture";

} // namespace tavo::vision::heifdecoding
