/*
 * Turns a web page into one PNG picture or into a numbered run of JPEG frames taken while it
 * scrolls. runPageUse picks the subcommand, and an options reader checks the address and --out
 * before any browser starts. The work then runs against one PageHost in a fixed order: load,
 * settle, capture, decode, re-encode, write. Failures along the way are thrown as PlateError
 * inside the callback given to runPageCommand, along with the subcommand's prefix. The scroll path
 * comes from three pure functions, where the count and the travel feed the position of each frame.
 */
#include "PageSnapper.h"

#include "Matte.h"
#include "PageCommand.h"
#include "PictureCodec.h"
#include "Plate.h"

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tavo::vision {

namespace {

using namespace std::chrono_literals;

// The address must answer within this time, as a request's time-out would bound it.
constexpr auto requestLimit = 30s;
constexpr const char *requestLate = "The request timed out.";
// The settle times are spent after loading has finished, so that content drawn late by scripts can
// appear before the first capture.
constexpr auto snapSettle = 2s;
constexpr auto scrollSettle = 2500ms;
constexpr auto scrollStep = 40ms;
constexpr auto scriptLimit = 30s;
// The capture failures in snap and scroll spell out "30 seconds" in their texts, so change those
// together with this value.
constexpr auto snapshotLimit = 30s;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

LoadLimits requestLimits()
{
    // Only the wait for an answer is bounded. Once the address has answered, loading may take as
    // long as it needs, so the text for the second limit stays empty.
    return {requestLimit, requestLate, std::nullopt, {}};
}

// Replaces the file at `path` with `bytes`, or throws with the path and the system's reason.
void writeOrThrow(const std::string &path, const std::string &bytes)
{
    // replaceFile leaves the failing step's errno behind.
    errno = 0;
    if (replaceFile(path, bytes))
        return;
    // Saved before the message is built, because the calls that build it may change errno. A value
    // of 0 means no reason is known, and the message then ends after the path.
    const int error = errno;
    throw PlateError{"cannot write " + absolutePathOf(path) +
                     (error ? ": " + std::string(std::strerror(error)) : "")};
}

SnapReport snap(const SnapOptions &options)
{
    const std::string outputPath = absolutePathOf(options.output);
    PageHost host({options.width, options.height, false, std::string(desktopUserAgent)});
    host.load(options.address, requestLimits());
    host.pause(snapSettle);
    const std::optional<std::string> png = host.snapshot(snapshotLimit);
    // No value means the time ran out, while a capture that decodes to an empty picture is
    // reported separately below.
    if (!png)
        throw PlateError{"the page could not be captured within 30 seconds"};
    const cv::Mat picture = decodeSnapshot(*png);
    if (picture.empty())
        throw PlateError{"the page could not be drawn"};
    std::string why;
    // The row stride is passed along with the size because a cv::Mat may pad its rows. The 4 is
    // the number of bytes per pixel.
    const std::optional<std::string> encoded =
        encodePng(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step), 4, &why);
    if (!encoded)
        throw PlateError{"the page could not be saved: " + why};
    writeOrThrow(options.output, *encoded);
    return {picture.cols, picture.rows, outputPath};
}

ScrollReport scroll(const ScrollOptions &options)
{
    const std::string folderPath = absolutePathOf(options.output);
    PageHost host({options.width, options.height, false, std::string(desktopUserAgent)});
    host.load(options.address, requestLimits());
    host.pause(scrollSettle);

    const double viewport = options.height;
    // Starts at the viewport's height, so if the measurement fails the travel becomes 0 and the
    // frames are all taken without moving down the page.
    double pageHeight = viewport;
    if (const auto measured = host.evaluate("document.documentElement.scrollHeight", false, scriptLimit);
        measured && measured->ok && measured->value.isNumber())
        pageHeight = measured->value.number();
    std::string title;
    if (const auto named = host.evaluate("document.title", false, scriptLimit);
        named && named->ok && named->value.isString())
        title = named->value.string();

    std::error_code error;
    std::filesystem::create_directories(options.output, error);
    // Catches a path that exists but is not a folder. The last test keeps the error of
    // is_directory itself when that check fails, instead of overwriting it.
    if (!error && !std::filesystem::is_directory(options.output, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw PlateError{"cannot make the folder " + folderPath + ": " + error.message()};

    const std::int64_t count = scrollPositionCount(options.seconds, options.fps);
    const double travel = scrollTravel(options.distance, viewport, pageHeight);
    // The frame rate only sets how many positions there are. The loop does not run in step with
    // it, since each frame takes the scroll step plus however long the capture needs.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t y = scrollPosition(i, count, travel);
        // A page that refuses to scroll is captured where it is.
        host.evaluate("window.scrollTo(0, " + std::to_string(y) + ")", false, scriptLimit);
        host.pause(scrollStep);
        const std::optional<std::string> png = host.snapshot(snapshotLimit);
        if (!png)
            throw PlateError{"frame " + std::to_string(i) + " could not be captured within 30 seconds"};
        const cv::Mat picture = decodeSnapshot(*png);
        // An undecodable or unencodable frame is skipped, but a capture that times out or a failed
        // write ends the whole run.
        if (picture.empty())
            continue;
        std::optional<std::string> encoded;
        try {
            cv::Mat opaque;
            // JPEG has no alpha channel, so it is dropped before encoding.
            cv::cvtColor(picture, opaque, cv::COLOR_BGRA2BGR);
            encoded = encodeJpeg(opaque.data, opaque.cols, opaque.rows, static_cast<int>(opaque.step), 88);
        } catch (const cv::Exception &) {
            encoded.reset();
        }
        if (!encoded)
            continue;
        char name[32];
        // The number is the position's index, so a skipped frame leaves a gap. Padding to four
        // digits, as in frame-0007.jpg, keeps names sorted in scroll order up to 9999.
        std::snprintf(name, sizeof name, "frame-%04lld.jpg", static_cast<long long>(i));
        const std::string file = (std::filesystem::path(options.output) / name).string();
        writeOrThrow(file, *encoded);
    }
    return {options.width, options.height, count, folderPath, pageHeight, title};
}

} // namespace

// Accepts only lower-case http and https addresses made of printable ASCII with well-formed
// percent escapes and a non-empty host. The port is not checked.
bool isWebAddress(std::string_view text)
{
    std::string_view rest;
    if (text.starts_with("http://"))
        rest = text.substr(7);
    else if (text.starts_with("https://"))
        rest = text.substr(8);
    else
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Bytes from 0x80 up are refused whether char is signed or not: they are either negative,
        // and so below the space, or above 0x7F.
        if (c <= ' ' || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            return false;
        if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons itself, so it is cut at the bracket and not at the
    // first colon: "[::1]:8080" gives "[::1]".
    if (host.starts_with("[")) {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

std::variant<SnapOptions, Outcome> readSnapOptions(const Arguments &args)
{
    if (args.empty() || !isWebAddress(args[0]))
        return Outcome::failure(std::string(snapUsage));
    const std::optional<std::string> output = textArgument("--out", args);
    if (!output)
        return Outcome::failure("snap needs --out <file>");
    SnapOptions options;
    options.address = args[0];
    options.output = *output;
    options.width = static_cast<int>(wholeArgument("--width", args, 1280, {320, 2560}));
    options.height = static_cast<int>(wholeArgument("--height", args, 1500, {600, 4000}));
    return options;
}

std::variant<ScrollOptions, Outcome> readScrollOptions(const Arguments &args)
{
    if (args.empty() || !isWebAddress(args[0]))
        return Outcome::failure(std::string(scrollUsage));
    const std::optional<std::string> output = textArgument("--out", args);
    if (!output)
        return Outcome::failure("scroll needs --out <folder>");
    ScrollOptions options;
    options.address = args[0];
    options.output = *output;
    options.width = static_cast<int>(wholeArgument("--width", args, 1080, {320, 2560}));
    options.height = static_cast<int>(wholeArgument("--height", args, 960, {320, 2560}));
    options.seconds = boundedArgument("--seconds", args, 4, {1, 12});
    options.fps = boundedArgument("--fps", args, 15, {5, 30});
    options.distance = boundedArgument("--distance", args, 1.5, {0, 6});
    return options;
}

std::int64_t scrollPositionCount(double seconds, double fps)
{
    // At least 2, because scrollPosition divides by count - 1. For example, 4 seconds at 15 frames
    // per second give 60.
    return std::max<std::int64_t>(2, static_cast<std::int64_t>(std::trunc(seconds * fps)));
}

double scrollTravel(double distance, double viewportHeight, double pageHeight)
{
    // The distance is in viewport heights and stops at the page's end: 1.5 on a 960 viewport asks
    // for 1440, but a page 2000 high allows 1040. A page shorter than the viewport gives 0.
    return std::max(0.0, std::min(distance * viewportHeight, pageHeight - viewportHeight));
}

std::int64_t scrollPosition(std::int64_t index, std::int64_t count, double travel)
{
    // The first 12% of the run stays at the top; the other 88% is stretched to 0..1 and eased,
    // speeding up to the midpoint and slowing after it. With 101 positions and a travel of 1000,
    // index 12 is still at about 0, index 34 is near 125 and index 100 reaches 1000.
    const double u = static_cast<double>(index) / static_cast<double>(count - 1) - 0.12;
    double eased = 0;
    if (u >= 0) {
        const double v = u / 0.88;
        eased = v < 0.5 ? 2 * v * v : 1 - 0.5 * (2 - 2 * v) * (2 - 2 * v);
    }
    return static_cast<std::int64_t>(std::trunc(eased * travel));
}

void writeJson(ReportWriter &writer, const SnapReport &report)
{
    writer.beginObject();
    writer.field("width", report.width);
    writer.field("height", report.height);
    writer.field("out", report.out);
    writer.endObject();
}

void writeJson(ReportWriter &writer, const ScrollReport &report)
{
    writer.beginObject();
    writer.field("width", report.width);
    writer.field("height", report.height);
    writer.field("frames", report.frames);
    writer.field("out", report.out);
    writer.field("page_height", report.pageHeight);
    writer.field("title", report.title);
    writer.endObject();
}

Outcome snapPage(const Arguments &args)
{
    auto options = readSnapOptions(args);
    if (auto *failure = std::get_if<Outcome>(&options))
        return *failure;
    return runPageCommand("snap failed: ",
                          [&] { return reportOutcome(snap(std::get<SnapOptions>(options))); });
}

Outcome scrollPage(const Arguments &args)
{
    auto options = readScrollOptions(args);
    if (auto *failure = std::get_if<Outcome>(&options))
        return *failure;
    return runPageCommand("scroll failed: ",
                          [&] { return reportOutcome(scroll(std::get<ScrollOptions>(options))); });
}

Outcome runPageUse(const Arguments &args)
{
    // This must come first, since the lines below read args[0] and skip past it. Whatever is
    // neither plate nor snap goes to scroll, so a further page subcommand needs its own branch.
    if (useOf(args) != Use::page)
        return usageOutcome();
    const Arguments rest(args.begin() + 1, args.end());
    if (args[0] == "plate")
        return renderPlate(rest);
    return args[0] == "snap" ? snapPage(rest) : scrollPage(rest);
}

} // namespace tavo::vision
