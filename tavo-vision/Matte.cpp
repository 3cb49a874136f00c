#include "Matte.h"

#include "FfmpegVideoReader.h"
#include "MatteReport.h"
#include "PictureCodec.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>

namespace tavo::vision {

namespace {

// The soft edge: a Gaussian of this standard deviation on the picture's own pixel grid.
constexpr double edgeSoftness = 1.5;

cv::Mat maskImage(const PersonMask &mask)
{
    return cv::Mat(mask.height, mask.width, CV_8U, const_cast<std::uint8_t *>(mask.pixels.data()),
                   static_cast<std::size_t>(mask.stride));
}

} // namespace

std::string absolutePathOf(const std::string &path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

bool replaceFile(const std::string &path, const std::string &bytes)
{
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Built in place: g++ 12 warns of a false overlap in "." + name at -O2.
    std::string name(1, '.');
    name += target.filename().string();
    name += ".XXXXXX";
    std::string temporary = (folder / name).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; give it the mode a plain new file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        // Callers report errno: the clean-up must not replace the failing step's reason.
        const int failure = errno;
        ::unlink(temporary.c_str());
        errno = failure;
    }
    return ok;
}

Outcome matteImage(const Arguments &args)
{
    if (!textArgument("--image", args) || !textArgument("--out", args))
        return Outcome::failure(std::string(matteImageUsage));
    std::string error;
    const auto segmenter = LearnedPersonSegmenter::load(segmentationModelFolder(), error);
    if (!segmenter)
        return Outcome::failure(error);
    return matteImage(args, *segmenter);
}

Outcome matteImage(const Arguments &args, PersonSegmenter &segmenter)
{
    const auto input = textArgument("--image", args);
    const auto output = textArgument("--out", args);
    if (!input || !output)
        return Outcome::failure(std::string(matteImageUsage));
    const std::string inputPath = absolutePathOf(*input);
    const std::string outputPath = absolutePathOf(*output);
    // Standard error carries the one failure line and nothing else.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    // Taken as stored: an orientation tag is not applied, so the matte lines up with the stored pixels.
    // A picture refused on purpose (too large, not a file, or one the decoder would render wrongly) says why:
    // an answer of nobody there, from a picture read wrongly, would pass for a real one.
    std::string refusal;
    std::optional<Pixels> read = readPicture(*input, 3, &refusal);
    if (!read)
        return Outcome::failure("cannot read " + inputPath + (refusal.empty() ? "" : ": " + refusal));
    const cv::Mat picture(read->height, read->width, CV_8UC3, read->data.data(),
                          static_cast<std::size_t>(read->stride()));

    const auto mask =
        segmenter.segment({picture.data, picture.cols, picture.rows, static_cast<int>(picture.step)},
                          PersonSegmenter::Quality::accurate);
    if (!mask && !segmenter.refusal().empty())
        return Outcome::failure(segmenter.refusal());
    if (!mask || !mask->readable())
        return Outcome::failure("no person found in " + inputPath);

    // Every failure from here on says why, as a refusal of the picture does: the picture was read, and what
    // stopped its matte is no fault of the file.
    cv::Mat alpha;
    cv::Mat cutout;
    std::string why = "OpenCV gave no picture";
    try {
        cv::resize(maskImage(*mask), alpha, picture.size(), 0, 0, cv::INTER_LINEAR);
        // Replicated borders keep a person cut by the picture's edge opaque up to that edge.
        cv::GaussianBlur(alpha, alpha, cv::Size(), edgeSoftness, edgeSoftness, cv::BORDER_REPLICATE);
        std::vector<cv::Mat> channels;
        cv::split(picture, channels);
        channels.push_back(alpha);
        cv::merge(channels, cutout);
        // Straight (not premultiplied) alpha: the person keeps its colours at the soft edge; what is fully
        // transparent carries no colour of the background either.
        cutout.setTo(cv::Scalar::all(0), alpha == 0);
    } catch (const cv::Exception &error) {
        cutout.release();
        why = "OpenCV: " + error.err;
    }
    if (cutout.empty())
        return Outcome::failure("cutout failed: " + why);

    const std::optional<std::string> png =
        encodePng(cutout.data, cutout.cols, cutout.rows, static_cast<int>(cutout.step), 4, &why);
    if (!png)
        return Outcome::failure("cannot encode " + outputPath + ": " + why);
    if (!replaceFile(*output, *png))
        return Outcome::failure("cannot write " + outputPath + ": " + std::strerror(errno));

    MatteReport report;
    report.width = picture.cols;
    report.height = picture.rows;
    report.fps = 0;
    report.frames = 1;
    report.box = maskBox(*mask);
    if (report.box)
        report.sampled.push_back({0, report.box});
    report.out = outputPath;
    return reportOutcome(report);
}

FrameSize matteFrameSize(double naturalWidth, double naturalHeight, double widthLimit)
{
    const double scale = std::min(widthLimit / naturalWidth, 1.0);
    return {2 * static_cast<int>(std::round(naturalWidth * scale / 2)),
            2 * static_cast<int>(std::round(naturalHeight * scale / 2))};
}

Outcome matteVideo(const Arguments &args)
{
    if (args.empty() || !textArgument("--out", args))
        return Outcome::failure(std::string(matteVideoUsage));
    std::string error;
    const auto segmenter = LearnedPersonSegmenter::load(segmentationModelFolder(), error);
    if (!segmenter)
        return Outcome::failure(error);
    FfmpegVideoReader reader;
    FfmpegVideoWriter writer;
    return matteVideo(args, {reader, *segmenter, writer});
}

Outcome matteVideo(const Arguments &args, MatteVideoServices services)
{
    const auto output = textArgument("--out", args);
    if (args.empty() || !output)
        return Outcome::failure(std::string(matteVideoUsage));
    const std::string videoPath = absolutePathOf(args[0]);
    const std::string outputPath = absolutePathOf(*output);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    const auto track = services.reader.open(args[0]);
    if (!track || !(track->naturalWidth > 0))
        return Outcome::failure("no video track in " + videoPath);
    const double start = argument("--start", args).value_or(0);
    const double end = std::min(argument("--end", args).value_or(track->duration), track->duration);
    if (!(start < end))
        return Outcome::failure("--end must be after --start");

    const double widthLimit = boundedArgument("--width", args, 1280, {320, 3840});
    const FrameSize size = matteFrameSize(track->naturalWidth, track->naturalHeight, widthLimit);
    if (size.width <= 0 || size.height <= 0 ||
        !services.reader.prepare(size.width, size.height, start, end - start))
        return Outcome::failure("cannot read " + videoPath);
    if (!services.reader.start()) {
        const std::string reason = services.reader.errorDescription();
        return Outcome::failure("cannot decode " + videoPath + ": " + (reason.empty() ? "unknown" : reason));
    }

    std::error_code ignored;
    std::filesystem::remove(*output, ignored);
    VideoWriterSettings settings;
    settings.codec = VideoCodec::h264;
    settings.width = size.width;
    settings.height = size.height;
    settings.bitRate = 12'000'000;
    settings.maxKeyFrameInterval = 30;
    if (!services.writer.create(*output, settings))
        return Outcome::failure("cannot write " + outputPath);
    if (!services.writer.start()) {
        const std::string reason = services.writer.errorDescription();
        return Outcome::failure("cannot write " + outputPath + ": " + (reason.empty() ? "unknown" : reason));
    }

    MatteReport report;
    report.width = size.width;
    report.height = size.height;
    report.fps = static_cast<double>(track->frameRate);
    report.out = outputPath;
    std::optional<PersonMask> inUse;
    double nextSample = 0;
    cv::Mat scaled, grey;

    // The segmentation of one frame runs on a thread of its own while this one converts the next frame and
    // encodes the mask before it. The calls still come one after the other in frame order, and each one's
    // quality follows from what the calls before it gave.
    struct Segmented {
        std::optional<PersonMask> mask;
        double t = 0;
    };
    std::future<std::optional<PersonMask>> segmenting;
    double segmentingTime = 0;
    cv::Mat colours[2];
    int slot = 0;

    // Writes the frame of `done` (with the last mask when it brought none); a failure text when that fails.
    const auto write = [&](Segmented done) -> std::optional<std::string> {
        if (done.mask && done.mask->readable())
            inUse = std::move(done.mask);
        if (!inUse)
            return std::nullopt;
        const double t = done.t;
        if (!(nextSample > t + 0.0005)) {
            const auto box = maskBox(*inUse);
            if (box)
                unite(report.box, *box);
            report.sampled.push_back({round3(t), box});
            nextSample = t + 0.5;
        }

        // The one channel as opaque grey: white where the person is, black elsewhere.
        cv::resize(maskImage(*inUse), scaled, {size.width, size.height}, 0, 0, cv::INTER_LINEAR);
        cv::cvtColor(scaled, grey, cv::COLOR_GRAY2BGRA);
        if (!services.writer.write({grey.data, grey.cols, grey.rows, static_cast<int>(grey.step)}, t)) {
            const std::string reason = services.writer.errorDescription();
            return "cannot write frame " + std::to_string(report.frames) + ": " +
                   (reason.empty() ? "unknown" : reason);
        }
        ++report.frames;
        return std::nullopt;
    };

    while (const auto decoded = services.reader.next()) {
        if (!decoded->hasPicture)
            continue;
        const double t = decoded->time - start;
        if (t < 0)
            continue;
        const Picture &picture = decoded->picture;
        const cv::Mat luma(picture.luma.height, picture.luma.width, CV_8U,
                           const_cast<std::uint8_t *>(picture.luma.data),
                           static_cast<std::size_t>(picture.luma.stride));
        const cv::Mat chroma(picture.chroma.height, picture.chroma.width, CV_8UC2,
                             const_cast<std::uint8_t *>(picture.chroma.data),
                             static_cast<std::size_t>(picture.chroma.stride));
        // The frame before may still be segmented from the other buffer.
        cv::Mat &colour = colours[slot];
        slot = 1 - slot;
        cv::cvtColorTwoPlane(luma, chroma, colour, cv::COLOR_YUV2BGR_NV12);

        std::optional<Segmented> before;
        if (segmenting.valid()) {
            before = Segmented{segmenting.get(), segmentingTime};
            // Asked now, while no segmentation runs.
            if (!before->mask && !services.segmenter.refusal().empty())
                return Outcome::failure(services.segmenter.refusal());
        }
        // Single pictures until the first frame is written, that is until a mask has come back; from then on
        // the sequence builds on earlier frames.
        const bool written = inUse || (before && before->mask && before->mask->readable());
        const auto quality =
            written ? PersonSegmenter::Quality::balanced : PersonSegmenter::Quality::accurate;
        segmenting = std::async(std::launch::async, [&segmenter = services.segmenter, &colour, quality] {
            return segmenter.segment({colour.data, colour.cols, colour.rows, static_cast<int>(colour.step)},
                                     quality);
        });
        segmentingTime = t;
        if (before) {
            if (const auto failed = write(std::move(*before))) {
                segmenting.wait();
                return Outcome::failure(*failed);
            }
        }
    }
    if (segmenting.valid()) {
        Segmented last{segmenting.get(), segmentingTime};
        if (!last.mask && !services.segmenter.refusal().empty())
            return Outcome::failure(services.segmenter.refusal());
        if (const auto failed = write(std::move(last)))
            return Outcome::failure(*failed);
    }
    if (services.reader.failed()) {
        const std::string reason = services.reader.errorDescription();
        return Outcome::failure("decode failed: " + (reason.empty() ? std::string("unknown") : reason));
    }
    if (!services.writer.finish()) {
        const std::string reason = services.writer.errorDescription();
        return Outcome::failure("cannot finish " + outputPath + ": " + (reason.empty() ? "unknown" : reason));
    }
    return reportOutcome(report);
}

Outcome runMatte(const Arguments &args)
{
    if (std::find(args.begin(), args.end(), "--image") != args.end())
        return matteImage(args);
    return matteVideo(args);
}

Outcome runMatteUse(const Arguments &args)
{
    if (useOf(args) != Use::matte)
        return usageOutcome();
    return runMatte(Arguments(args.begin() + 1, args.end()));
}

} // namespace tavo::vision
