// What the fuzz targets share: a failed check that libFuzzer reports as a finding, and the input as Qt bytes.
#pragma once

#include <cstdio>
#include <cstdlib>

// A wrong result is as much a finding as a crash: abort, so libFuzzer saves the input that showed it.
#define FUZZ_CHECK(condition, ...)                                                                                \
    do {                                                                                                          \
        if (!(condition)) {                                                                                       \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                    \
            __VA_OPT__(std::fprintf(stderr, __VA_ARGS__); std::fputc('\n', stderr);)                              \
            std::abort();                                                                                         \
        }                                                                                                         \
    } while (false)

#ifdef QT_CORE_LIB
#include <QByteArray>

// The input as a byte array of its own (no view into libFuzzer's buffer outlives the call).
inline QByteArray fuzzBytes(const unsigned char *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
#endif
