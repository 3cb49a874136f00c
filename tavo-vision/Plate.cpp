/*
 * Turns a web page into a video by stepping it through time and photographing each step. The
 * command line is first checked into options, and nothing is loaded or written until that
 * succeeds. The page is then loaded, given a chance to settle, and for each frame asked to seek,
 * captured, fitted to the frame size and written. The page host and the video writer live for one
 * run and are driven strictly in that order. A failure on the way is thrown as an error and ends
 * the run, so a report exists only for a finished video.
 */
#include "Plate.h"

#include "Matte.h"
#include "PageCommand.h"
#include "PageHost.h"
#include "VideoWriter.h"

#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tavo::vision {

namespace {

using namespace std::chrono_literals;

constexpr double largestSide = 8192;

// Each picture's decoding failure is caught on its own: Promise.all rejects at the first
// rejection, so one broken picture would otherwise end the wait for the others.
constexpr const char *readinessScript =
    "(async () => { await document.fonts.ready; await Promise.all([...document.images].map(i => "
    "i.decode().catch(() => 0))); return 1 })()";

// Awaiting the page's seek lets it return a promise, so the capture waits until the page has
// settled on the moment. A page without the hook answers 1 at once and is captured as it stands.
std::string seekScript(double t)
{
    return "(async (t) => { if (window.plate && window.plate.seek) { await window.plate.seek(t); } return 1 "
           "})(" +
           formatNumber(t) + ")";
}

// A side of the frame: the whole part of the number, rounded down to an even number. Nothing for a value the
// encoder cannot take (not finite, zero or below, above 8192, or too small to leave an even side).
std::optional<int> frameSide(std::string_view name, const Arguments &args, int fallback)
{
    const std::optional<double> value = argument(name, args);
    if (!value)
        return fallback;
    // Checked before the cast, since converting NaN or a number too large for int is undefined.
    // The limit applies to the number as given: 8192 passes, 8192.5 does not.
    if (!std::isfinite(*value) || *value <= 0 || *value > largestSide)
        return std::nullopt;
    // For example, 1081.9 becomes 1081, then 1080; 1.9 becomes 1, then 0, and is refused below.
    const int whole = static_cast<int>(std::trunc(*value));
    const int even = whole - whole % 2;
    if (even < 2)
        return std::nullopt;
    return even;
}

std::string reason(const VideoWriter &writer)
{
    const std::string text = writer.errorDescription();
    return text.empty() ? "unknown" : text;
}

// The cast drops any part of a second: a limit of 1500 ms reads "within 1 second".
std::string withinSeconds(PageClock::duration limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return "within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

PlateReport render(const PlateOptions &options, const PlateLimits &limits)
{
    const std::string outputPath = absolutePathOf(options.output);
    PageHost host({options.width, options.height, options.alpha, std::nullopt});
    host.load(
        fileUrl(options.page),
        {std::nullopt, {}, limits.load, "the page did not finish loading " + withinSeconds(limits.load)});
    // Fonts and pictures that never settle do not hold the plate back: a failure or no answer is passed over.
    host.evaluate(readinessScript, true, limits.readiness);

    // A folder at the output path is left alone; the writer's own failure then names it.
    std::error_code ignored;
    if (!std::filesystem::is_directory(options.output, ignored))
        ::unlink(options.output.c_str());

    FfmpegVideoWriter writer;
    VideoWriterSettings settings;
    settings.codec = options.alpha ? VideoCodec::prores4444 : VideoCodec::h264;
    settings.width = options.width;
    settings.height = options.height;
    if (!options.alpha) {
        settings.bitRate = 10'000'000;
        settings.maxKeyFrameInterval = options.fps;
    }
    settings.timeScale = options.fps;
    settings.frameLength = 1;
    if (!writer.create(options.output, settings)) {
        const std::string text = writer.errorDescription();
        throw PlateError{"cannot make a video writer for " + outputPath + (text.empty() ? "" : ": " + text)};
    }
    if (!writer.start())
        throw PlateError{"cannot write " + outputPath + ": " + reason(writer)};

    const std::int64_t frames = plateFrameCount(options.seconds, options.fps);
    cv::Mat frame(options.height, options.width, CV_8UC4);
    for (std::int64_t i = 0; i < frames; ++i) {
        // Worked out from the index rather than summed, so rounding errors do not pile up. With 4
        // seconds at 30 frames a second, the 120 frames run from 0 to 119/30, about 3.97. The page
        // and the writer get the same time.
        const double t = static_cast<double>(i) / options.fps;
        const std::optional<ScriptResult> seeked = host.evaluate(seekScript(t), true, limits.seek);
        if (!seeked)
            throw PlateError{"frame " + std::to_string(i) + " did not finish seeking " +
                             withinSeconds(limits.seek)};
        // No result above means time ran out; here the script itself failed, and its own error
        // becomes the message.
        if (!seeked->ok)
            throw PlateError{seeked->error};
        const std::optional<std::string> png = host.snapshot(limits.snapshot);
        if (!png)
            throw PlateError{"frame " + std::to_string(i) + " could not be captured " +
                             withinSeconds(limits.snapshot)};
        const cv::Mat picture = decodeSnapshot(*png);
        if (picture.empty())
            throw PlateError{"frame " + std::to_string(i) + " could not be drawn"};
        // A capture of another size is scaled to the size the writer was set up with; area
        // averaging keeps fine detail from aliasing when it shrinks.
        if (picture.size() == frame.size())
            picture.copyTo(frame);
        else
            cv::resize(picture, frame, frame.size(), 0, 0, cv::INTER_AREA);
        const BgraFrame pixels{frame.data, frame.cols, frame.rows, static_cast<int>(frame.step)};
        if (!writer.write(pixels, t))
            throw PlateError{"cannot write frame " + std::to_string(i) + ": " + reason(writer)};
    }
    if (!writer.finish())
        throw PlateError{"cannot finish " + outputPath + ": " + reason(writer)};
    return {frames, options.width, options.height, static_cast<double>(options.fps), outputPath};
}

} // namespace

std::variant<PlateOptions, Outcome> readPlateOptions(const Arguments &args)
{
    const Outcome usage = Outcome::failure(std::string(plateUsage));
    if (args.empty() || args[0].starts_with("--"))
        return usage;
    // The page must come first, before any option. A missing side takes its default, while a
    // refused one gives the usage text.
    const std::optional<std::string> output = textArgument("--out", args);
    if (!output)
        return Outcome::failure("plate needs --out <file>");
    PlateOptions options;
    options.page = absolutePathOf(args[0]);
    std::error_code error;
    if (!std::filesystem::exists(options.page, error))
        return Outcome::failure("no page at " + options.page);
    options.output = *output;
    const std::optional<int> width = frameSide("--width", args, 1080);
    const std::optional<int> height = frameSide("--height", args, 960);
    if (!width || !height)
        return usage;
    options.width = *width;
    options.height = *height;
    options.fps = static_cast<int>(wholeArgument("--fps", args, 30, {1, 60}));
    options.seconds = boundedArgument("--seconds", args, 4, {0.2, 30});
    options.alpha = std::find(args.begin(), args.end(), "--alpha") != args.end();
    return options;
}

std::int64_t plateFrameCount(double seconds, int fps)
{
    // Half a frame rounds up: 2.5 seconds at 1 frame a second gives 3. The floor matters for 0.2
    // seconds at that rate, which would round to none.
    return std::max<std::int64_t>(1, std::llround(seconds * fps));
}

void writeJson(ReportWriter &writer, const PlateReport &report)
{
    writer.beginObject();
    writer.field("frames", report.frames);
    writer.field("width", report.width);
    writer.field("height", report.height);
    writer.field("fps", report.fps);
    writer.field("out", report.out);
    writer.endObject();
}

Outcome renderPlate(const PlateOptions &options, const PlateLimits &limits)
{
    return runPageCommand("plate failed: ", [&] { return reportOutcome(render(options, limits)); });
}

Outcome renderPlate(const Arguments &args)
{
    auto options = readPlateOptions(args);
    // The failure has to be ruled out first, as std::get throws when the variant holds the other
    // type.
    if (auto *failure = std::get_if<Outcome>(&options))
        return *failure;
    return renderPlate(std::get<PlateOptions>(options), PlateLimits{});
}

} // namespace tavo::vision
