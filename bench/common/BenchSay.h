// The benchmarks' lines on stdout, each written out at once, so that a parent reading a series sees them.
#pragma once

#include <cstdio>

namespace tavo::bench {

inline void say(const char *format, auto... values)
{
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace tavo::bench
