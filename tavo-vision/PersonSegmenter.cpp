#include "PersonSegmenter.h"

#include "ReportWriter.h"
#include "TfliteGraph.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tavo::vision {

bool PersonMask::readable() const
{
    if (width <= 0 || height <= 0 || stride < width)
        return false;
    return pixels.size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
                                static_cast<std::size_t>(width);
}

std::optional<MatteBox> maskBox(const PersonMask &mask)
{
    if (mask.height < 1 || !mask.readable())
        return std::nullopt;
    const int width = mask.width, height = mask.height;
    int minColumn = width, maxColumn = -1, minRow = height, maxRow = -1;
    // A quarter of the pixels is enough for a box and keeps the scan cheap.
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t *row = mask.row(y);
        for (int x = 0; x < width; x += 2) {
            if (row[x] < 128)
                continue;
            minColumn = std::min(minColumn, x);
            maxColumn = std::max(maxColumn, x);
            minRow = std::min(minRow, y);
            maxRow = std::max(maxRow, y);
        }
    }
    if (maxColumn == -1)
        return std::nullopt;
    const double w = width, h = height;
    return MatteBox{round3(minColumn / w), round3(minRow / h), round3((maxColumn - minColumn + 1) / w),
                    round3((maxRow - minRow + 1) / h)};
}

std::string segmentationModelFolder()
{
    if (const char *folder = std::getenv("TAVO_VISION_MODELS"); folder && *folder)
        return folder;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "share/tavo/models";
    return (self.parent_path().parent_path() / "share" / "tavo" / "models").string();
}

namespace {

// The networks see the picture's colours as red, green, blue from 0 to 1, stretched to their input size.
cv::Mat networkInput(const cv::Mat &picture, const cv::Rect &area, const TfliteGraph::Shape &shape)
{
    cv::Mat scaled, rgb, input;
    cv::resize(picture(area), scaled, {shape.width, shape.height}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(input, CV_32FC3, 1.0 / 255.0);
    return input;
}

cv::Mat probabilities(TfliteGraph &network, const cv::Mat &picture, const cv::Rect &area)
{
    const cv::Mat input = networkInput(picture, area, network.inputShape());
    const std::vector<float> &output = network.run(input.ptr<float>());
    const TfliteGraph::Shape shape = network.outputShape();
    return cv::Mat(shape.height, shape.width, CV_32F, const_cast<float *>(output.data())).clone();
}

// The box around the probabilities of one half and up, in the mask's own pixels; empty when there is none.
cv::Rect likelyPerson(const cv::Mat &probability)
{
    cv::Mat person = probability >= 0.5f;
    return cv::boundingRect(person);
}

// A guided filter (He, Sun and Tang): the probabilities, locally an affine function of the picture's grey
// levels, follow the picture's edges instead of the network's coarse grid, and stay soft where the picture
// is.
cv::Mat fitToEdges(const cv::Mat &grey, const cv::Mat &probability, int radius, double smoothing)
{
    const cv::Size window(2 * radius + 1, 2 * radius + 1);
    const auto mean = [&](const cv::Mat &m) {
        cv::Mat out;
        cv::boxFilter(m, out, CV_32F, window, {-1, -1}, true, cv::BORDER_REFLECT);
        return out;
    };
    const cv::Mat meanI = mean(grey), meanP = mean(probability);
    const cv::Mat varianceI = mean(grey.mul(grey)) - meanI.mul(meanI);
    const cv::Mat covarianceIP = mean(grey.mul(probability)) - meanI.mul(meanP);
    const cv::Mat a = covarianceIP / (varianceI + smoothing);
    const cv::Mat b = meanP - a.mul(meanI);
    cv::Mat fitted = mean(a).mul(grey) + mean(b);
    cv::max(fitted, 0.0, fitted);
    cv::min(fitted, 1.0, fitted);
    return fitted;
}

PersonMask toPersonMask(const cv::Mat &probability)
{
    cv::Mat bytes;
    probability.convertTo(bytes, CV_8U, 255.0);
    PersonMask out;
    out.width = bytes.cols;
    out.height = bytes.rows;
    out.stride = bytes.cols;
    out.pixels.resize(static_cast<std::size_t>(bytes.cols) * static_cast<std::size_t>(bytes.rows));
    for (int y = 0; y < bytes.rows; ++y)
        std::copy_n(bytes.ptr<unsigned char>(y), bytes.cols,
                    out.pixels.data() + static_cast<std::ptrdiff_t>(y) * bytes.cols);
    return out;
}

// The accurate mask's longest side: enough to follow hair and fingers on a 1080p picture once upsampled, and
// a guided filter at this size costs a few milliseconds.
constexpr int accurateSide = 1024;
// A person filling less than this share of the picture's area gets a second, closer look.
constexpr double closerLookBelow = 0.4;
// Where the balanced network's answer is unsure (near one half), this much of the previous frame's stays.
constexpr float steadying = 0.7f;

} // namespace

struct LearnedPersonSegmenter::State {
    std::unique_ptr<TfliteGraph> square;
    std::unique_ptr<TfliteGraph> landscape;
    cv::Mat previous; // the last answer's probabilities, for the next balanced frame

    cv::Mat accurate(const cv::Mat &picture)
    {
        const cv::Rect whole(0, 0, picture.cols, picture.rows);
        const double scale = std::min(1.0, double(accurateSide) / std::max(picture.cols, picture.rows));
        const cv::Size size(std::max(1, int(std::lround(picture.cols * scale))),
                            std::max(1, int(std::lround(picture.rows * scale))));
        cv::Mat first = probabilities(*square, picture, whole), probability;
        cv::resize(first, probability, size, 0, 0, cv::INTER_LINEAR);

        // A small person is a few dozen of the network's pixels: look again through a square window around
        // it, wide enough to hold all of it, and take that closer answer inside the window.
        const cv::Rect found = likelyPerson(first);
        const double foundShare = double(found.area()) / double(first.total());
        if (found.area() > 0 && foundShare < closerLookBelow) {
            const double fx = double(picture.cols) / first.cols, fy = double(picture.rows) / first.rows;
            const double cx = (found.x + found.width / 2.0) * fx, cy = (found.y + found.height / 2.0) * fy;
            const double side = std::min<double>(std::min(picture.cols, picture.rows),
                                                 1.5 * std::max(found.width * fx, found.height * fy));
            const int left = std::clamp(int(std::lround(cx - side / 2)), 0, picture.cols - int(side));
            const int top = std::clamp(int(std::lround(cy - side / 2)), 0, picture.rows - int(side));
            const cv::Rect window(left, top, int(side), int(side));
            const cv::Rect target(int(std::lround(window.x * scale)), int(std::lround(window.y * scale)),
                                  int(std::lround(window.width * scale)),
                                  int(std::lround(window.height * scale)));
            const cv::Rect inside = target & cv::Rect(0, 0, size.width, size.height);
            if (window.width >= 16 && inside.area() > 0) {
                cv::Mat closer;
                cv::resize(probabilities(*square, picture, window), closer, target.size(), 0, 0,
                           cv::INTER_LINEAR);
                closer(cv::Rect(inside.x - target.x, inside.y - target.y, inside.width, inside.height))
                    .copyTo(probability(inside));
            }
        }
        previous = first;

        cv::Mat grey, scaled;
        cv::resize(picture, scaled, size, 0, 0, cv::INTER_AREA);
        cv::cvtColor(scaled, grey, cv::COLOR_BGR2GRAY);
        grey.convertTo(grey, CV_32F, 1.0 / 255.0);
        const int radius = std::max(2, std::max(size.width, size.height) / 160);
        return fitToEdges(grey, probability, radius, 1e-3);
    }

    cv::Mat balanced(const cv::Mat &picture)
    {
        TfliteGraph &network = picture.cols > picture.rows ? *landscape : *square;
        cv::Mat probability = probabilities(network, picture, cv::Rect(0, 0, picture.cols, picture.rows));
        if (!previous.empty()) {
            cv::Mat before;
            cv::resize(previous, before, probability.size(), 0, 0, cv::INTER_LINEAR);
            for (int y = 0; y < probability.rows; ++y) {
                float *now = probability.ptr<float>(y);
                const float *then = before.ptr<float>(y);
                for (int x = 0; x < probability.cols; ++x) {
                    // 1 where the network says one half, 0 where it is sure either way.
                    const float doubt = 1.0f - std::min(1.0f, std::abs(2.0f * now[x] - 1.0f));
                    now[x] += (then[x] - now[x]) * steadying * doubt;
                }
            }
        }
        previous = probability;
        return probability;
    }
};

LearnedPersonSegmenter::LearnedPersonSegmenter(std::unique_ptr<State> state) : d(std::move(state)) {}

LearnedPersonSegmenter::~LearnedPersonSegmenter() = default;

std::unique_ptr<LearnedPersonSegmenter> LearnedPersonSegmenter::load(const std::string &folder,
                                                                     std::string &error)
{
    auto state = std::make_unique<State>();
    for (const auto &[name, network] :
         {std::pair{squareModel, &state->square}, std::pair{landscapeModel, &state->landscape}}) {
        std::error_code missing;
        const std::filesystem::path relative = std::filesystem::path(folder) / name;
        const std::filesystem::path absolute = std::filesystem::absolute(relative, missing);
        const std::string path = (missing ? relative : absolute).string();
        if (!std::filesystem::is_regular_file(path, missing)) {
            error = "person segmentation model missing: " + path;
            return nullptr;
        }
        std::string why;
        *network = TfliteGraph::loadFile(path, why);
        const bool picture =
            *network && (*network)->inputShape().channels == 3 && (*network)->outputShape().channels == 1;
        if (!picture) {
            error = "person segmentation model unusable: " + path +
                    (why.empty() ? std::string(": not a picture-to-mask network") : ": " + why);
            return nullptr;
        }
    }
    return std::unique_ptr<LearnedPersonSegmenter>(new LearnedPersonSegmenter(std::move(state)));
}

std::optional<PersonMask> LearnedPersonSegmenter::segment(const ColourImage &picture, Quality quality)
{
    if (!picture.data || picture.width <= 0 || picture.height <= 0 || picture.stride < 3 * picture.width)
        return std::nullopt;
    const cv::Mat source(picture.height, picture.width, CV_8UC3, const_cast<std::uint8_t *>(picture.data),
                         static_cast<std::size_t>(picture.stride));
    return toPersonMask(quality == Quality::accurate ? d->accurate(source) : d->balanced(source));
}

} // namespace tavo::vision
