#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <string>
#include <variant>

namespace tavo::vision {

inline constexpr std::string_view snapUsage =
    "usage: tavo-vision snap <https://\u2026> --out <file.png> [--width 1280] [--height 1500]";
inline constexpr std::string_view scrollUsage = "usage: tavo-vision scroll <https://\u2026> --out <folder> "
                                                "[--width 1080] [--height 960] [--seconds 4] [--fps 15] "
                                                "[--distance 1.5]";

// The user agent of both captures: pages are asked for as a desktop browser sees them.
inline constexpr std::string_view desktopUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 15_0) "
                                                     "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
                                                     "Safari/605.1.15";

// Whether `text` is a well-formed web address whose scheme, as written, is "http" or "https", with a host.
bool isWebAddress(std::string_view text);

struct SnapOptions {
    std::string address;
    std::string output; // the PNG file, as given
    int width = 1280;   // 320 to 2560
    int height = 1500;  // 600 to 4000

    bool operator==(const SnapOptions &) const = default;
};
std::variant<SnapOptions, Outcome> readSnapOptions(const Arguments &args);

struct SnapReport {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string out;
};
void writeJson(ReportWriter &writer, const SnapReport &report);

// `snap <address> --out <file.png> ...`: one picture of the page's viewport, two seconds after it loaded.
Outcome snapPage(const Arguments &args);

struct ScrollOptions {
    std::string address;
    std::string output;    // the folder, as given
    int width = 1080;      // 320 to 2560
    int height = 960;      // 320 to 2560
    double seconds = 4;    // 1 to 12
    double fps = 15;       // 5 to 30
    double distance = 1.5; // 0 to 6 viewport heights

    bool operator==(const ScrollOptions &) const = default;
};
std::variant<ScrollOptions, Outcome> readScrollOptions(const Arguments &args);

// seconds x fps with the fraction dropped, and at least 2.
std::int64_t scrollPositionCount(double seconds, double fps);
// How far the page travels: `distance` viewport heights, but no further than the page goes, and not below 0.
double scrollTravel(double distance, double viewportHeight, double pageHeight);
// Where position `index` of `count` lies: at the top for the first 12% of the sequence, then eased in and
// out to `travel`, in whole points.
std::int64_t scrollPosition(std::int64_t index, std::int64_t count, double travel);

struct ScrollReport {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frames = 0;
    std::string out;
    double pageHeight = 0;
    std::string title;
};
void writeJson(ReportWriter &writer, const ScrollReport &report);

// `scroll <address> --out <folder> ...`: numbered JPEG pictures of the viewport while the page scrolls down.
Outcome scrollPage(const Arguments &args);

} // namespace tavo::vision
