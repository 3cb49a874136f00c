#pragma once

#include "CommandLine.h"
#include "PageHost.h"

#include <cstdint>
#include <string>
#include <variant>

namespace tavo::vision {

inline constexpr std::string_view plateUsage =
    "usage: tavo-vision plate <page.html> --out <file> [--width 1080] "
    "[--height 960] [--fps 30] [--seconds 4] [--alpha]";

// What `plate` renders, read from its command line.
struct PlateOptions {
    std::string page;   // absolute path of the page file (or folder)
    std::string output; // the video file, as given
    int width = 1080;   // even, 2 to 8192
    int height = 960;
    int fps = 30;       // 1 to 60
    double seconds = 4; // 0.2 to 30
    bool alpha = false; // ProRes 4444 with transparency in a QuickTime movie, else H.264 in MPEG-4

    bool operator==(const PlateOptions &) const = default;
};

// The options, or the failure to print (the usage text, the missing --out, a page that does not exist).
std::variant<PlateOptions, Outcome> readPlateOptions(const Arguments &args);

// seconds x fps, rounded half away from zero, and at least 1.
std::int64_t plateFrameCount(double seconds, int fps);

struct PlateReport {
    std::int64_t frames = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double fps = 0;
    std::string out;
};
void writeJson(ReportWriter &writer, const PlateReport &report);

// How long the page may take before the run fails. The readiness wait only gives up: fonts and pictures that
// never settle do not stop the plate.
struct PlateLimits {
    PageClock::duration load = std::chrono::seconds(60);
    PageClock::duration readiness = std::chrono::seconds(30);
    PageClock::duration seek = std::chrono::seconds(60);     // each frame's
    PageClock::duration snapshot = std::chrono::seconds(30); // each frame's
};

// Renders the page of `options`, failing with the "plate failed: " prefix.
Outcome renderPlate(const PlateOptions &options, const PlateLimits &limits);

// `plate <page.html> --out <file> ...`: loads the page, asks it to show each frame's moment through its own
// `window.plate.seek(t)`, and writes what it shows frame by frame into a video.
Outcome renderPlate(const Arguments &args);

} // namespace tavo::vision
