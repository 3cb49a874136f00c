#include "Matte.h"

#include "DlibFaceDetector.h"
#include "MatteReport.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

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
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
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
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

Outcome matteImage(const Arguments &args)
{
    DlibFaceDetector faces;
    GrabCutPersonSegmenter segmenter(faces);
    return matteImage(args, segmenter);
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
    cv::Mat picture;
    try {
        picture = cv::imread(*input, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    } catch (const cv::Exception &) {
        picture.release();
    }
    if (picture.empty())
        return Outcome::failure("cannot read " + inputPath);

    const auto mask =
        segmenter.segment({picture.data, picture.cols, picture.rows, static_cast<int>(picture.step)},
                          PersonSegmenter::Quality::accurate);
    if (!mask || !mask->readable())
        return Outcome::failure("no person found in " + inputPath);

    cv::Mat alpha;
    cv::Mat cutout;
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
    } catch (const cv::Exception &) {
        cutout.release();
    }
    if (cutout.empty())
        return Outcome::failure("cutout failed");

    std::vector<unsigned char> png;
    bool encoded = false;
    try {
        encoded = cv::imencode(".png", cutout, png) && !png.empty();
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded)
        return Outcome::failure("cannot encode " + outputPath);
    if (!replaceFile(*output, std::string(png.begin(), png.end())))
        return Outcome::failure("cannot write " + outputPath);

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

Outcome runMatte(const Arguments &args)
{
    if (std::find(args.begin(), args.end(), "--image") != args.end())
        return matteImage(args);
    return Outcome::failure("the video form is not available yet");
}

} // namespace tavo::vision
