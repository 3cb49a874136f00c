// Boxes of the ISO media file format (HEIF, AVIF), written by hand for pictures made to test the reader.
#pragma once

#include <cstdint>
#include <string>

namespace visiontest {

// Whole numbers as ISO media files store them, big-endian.
inline std::string isoNumber(std::uint64_t value, int size)
{
    std::string bytes;
    for (int i = size - 1; i >= 0; --i)
        bytes += char(value >> (8 * i) & 255);
    return bytes;
}

inline std::string isoBox(const char *type, const std::string &contents)
{
    return isoNumber(8 + contents.size(), 4) + type + contents;
}

// A box with a version and flags before its contents.
inline std::string isoFullBox(const char *type, int version, int flags, const std::string &contents)
{
    return isoBox(type, isoNumber(std::uint64_t(version) << 24 | std::uint64_t(flags), 4) + contents);
}

} // namespace visiontest
