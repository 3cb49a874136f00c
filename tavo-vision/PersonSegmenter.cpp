#include "PersonSegmenter.h"

#include "ReportWriter.h"
#include "TfliteGraph.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <span>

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

// A run of the network stopped part way (see TfliteGraph::runError): the look, and the picture's, ends.
struct Stopped {};

// The network's buffers, and the tool's own of each look, made at the first look and reused on every other:
// nothing a look needs is allocated afresh (the picture at the input's size, counted in the network's
// memory, keeps its size; the answer takes the size of the window's place in the mask).
struct Looking {
    TfliteGraph &network;
    cv::Mat scaled; // the window at the network's input size, 8-bit blue, green, red
    cv::Mat answer; // the network's answer at the window's size in the mask

    // The networks see the picture's colours as red, green, blue from 0 to 1, stretched to their input size:
    // written straight into the network's input.
    void fillInput(const cv::Mat &picture, const cv::Rect &area)
    {
        const TfliteGraph::Shape shape = network.inputShape();
        cv::resize(picture(area), scaled, {shape.width, shape.height}, 0, 0, cv::INTER_AREA);
        float *input = network.input();
        // As a conversion to floats scaled by 1/255 computes it.
        const float scale = float(1.0 / 255.0);
        for (int y = 0; y < scaled.rows; ++y) {
            const std::uint8_t *row = scaled.ptr<std::uint8_t>(y);
            float *out = input + std::size_t(y) * std::size_t(scaled.cols) * 3;
            for (int x = 0; x < scaled.cols; ++x) {
                out[3 * x] = float(row[3 * x + 2]) * scale;
                out[3 * x + 1] = float(row[3 * x + 1]) * scale;
                out[3 * x + 2] = float(row[3 * x]) * scale;
            }
        }
    }

    // The network's probabilities for `area` of the picture, resized to `size` in `answer`.
    const cv::Mat &probabilities(const cv::Mat &picture, const cv::Rect &area, const cv::Size &size)
    {
        fillInput(picture, area);
        const std::span<const float> output = network.run();
        if (output.empty())
            throw Stopped{};
        const TfliteGraph::Shape shape = network.outputShape();
        const cv::Mat probability(shape.height, shape.width, CV_32F, const_cast<float *>(output.data()));
        cv::resize(probability, answer, size, 0, 0, cv::INTER_LINEAR);
        return answer;
    }
};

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
// Where the balanced answer is unsure (near one half), this much of the previous frame's stays.
constexpr float steadying = 0.7f;

// A mask of the whole picture being put together from the network's looks through windows of it.
struct Canvas {
    double scale;         // the mask's pixels per picture pixel
    cv::Mat &probability; // CV_32F, kept from one picture to the next of its size

    Canvas(const cv::Size &picture, double maskScale, cv::Mat &storage)
        : scale(maskScale), probability(storage)
    {
        probability.create(std::max(1, int(std::lround(picture.height * maskScale))),
                           std::max(1, int(std::lround(picture.width * maskScale))), CV_32F);
        probability.setTo(cv::Scalar(0));
    }

    // The network's answer for `window` (picture pixels) laid over the mask: the surer answer counts where
    // `keepSurer`, else it replaces what was there.
    void look(Looking &network, const cv::Mat &picture, const cv::Rect &window, bool keepSurer)
    {
        const cv::Rect target(int(std::lround(window.x * scale)), int(std::lround(window.y * scale)),
                              std::max(1, int(std::lround(window.width * scale))),
                              std::max(1, int(std::lround(window.height * scale))));
        const cv::Rect inside = target & cv::Rect(0, 0, probability.cols, probability.rows);
        if (inside.area() <= 0)
            return;
        const cv::Mat &answer = network.probabilities(picture, window, target.size());
        const cv::Mat part =
            answer(cv::Rect(inside.x - target.x, inside.y - target.y, inside.width, inside.height));
        cv::Mat region = probability(inside);
        if (keepSurer)
            cv::max(region, part, region);
        else
            part.copyTo(region);
    }
};

// Square windows along a wide or tall picture's long side, overlapping evenly; none for a picture near
// square, which the network takes whole. A strip longer than four squares gets four windows, each as long as
// a quarter of it, so that a hostile picture cannot ask for thousands of looks.
std::vector<cv::Rect> squareWindows(const cv::Size &picture)
{
    constexpr int mostWindows = 4;
    const int side = std::min(picture.width, picture.height),
              length = std::max(picture.width, picture.height);
    std::vector<cv::Rect> windows;
    if (side < 1 || length <= side * 6 / 5)
        return windows;
    const int count = int(std::min<long long>(mostWindows, (length + side - 1LL) / side));
    const int extent = std::max(side, (length + count - 1) / count);
    for (int i = 0; i < count; ++i) {
        const int offset = int(std::lround(double(length - extent) * i / (count - 1)));
        windows.push_back(picture.width > picture.height ? cv::Rect(offset, 0, extent, side)
                                                         : cv::Rect(0, offset, side, extent));
    }
    return windows;
}

} // namespace

struct LearnedPersonSegmenter::State {
    std::unique_ptr<TfliteGraph> network;
    std::string path;    // the network's file
    std::string refusal; // why the last picture's looks stopped
    Looking looking{*network};
    cv::Mat previous; // the last answer's probabilities, for the next balanced frame
    cv::Mat mask;     // the answer being put together
    cv::Mat before;   // the last answer at this one's size

    explicit State(std::unique_ptr<TfliteGraph> graph) : network(std::move(graph)) {}

    // The network over the whole picture stretched to its square input and, for a wide or tall picture,
    // through square windows at the picture's own proportions too, where a squeezed person (one seen from
    // behind above all) could be lost; the surer answer counts at each pixel.
    void lookAround(const cv::Mat &picture, Canvas &canvas, bool whole)
    {
        const std::vector<cv::Rect> windows = squareWindows(picture.size());
        if (whole || windows.empty())
            canvas.look(looking, picture, cv::Rect(0, 0, picture.cols, picture.rows), true);
        for (const cv::Rect &window : windows)
            canvas.look(looking, picture, window, true);
    }

    cv::Mat accurate(const cv::Mat &picture)
    {
        Canvas canvas(picture.size(),
                      std::min(1.0, double(accurateSide) / std::max(picture.cols, picture.rows)), mask);
        lookAround(picture, canvas, true);

        // A small person is a few dozen of the network's pixels: look again through a square window around
        // it, wide enough to hold all of it, and take that closer answer inside the window.
        const cv::Rect found = likelyPerson(canvas.probability);
        const double foundShare = double(found.area()) / double(canvas.probability.total());
        if (found.area() > 0 && foundShare < closerLookBelow) {
            const double cx = (found.x + found.width / 2.0) / canvas.scale;
            const double cy = (found.y + found.height / 2.0) / canvas.scale;
            const int side = int(std::min<double>(std::min(picture.cols, picture.rows),
                                                  1.5 * std::max(found.width, found.height) / canvas.scale));
            const int left = std::clamp(int(std::lround(cx - side / 2.0)), 0, picture.cols - side);
            const int top = std::clamp(int(std::lround(cy - side / 2.0)), 0, picture.rows - side);
            if (side >= 16)
                canvas.look(looking, picture, cv::Rect(left, top, side, side), false);
        }
        canvas.probability.copyTo(previous);

        cv::Mat grey, scaled;
        cv::resize(picture, scaled, canvas.probability.size(), 0, 0, cv::INTER_AREA);
        cv::cvtColor(scaled, grey, cv::COLOR_BGR2GRAY);
        grey.convertTo(grey, CV_32F, 1.0 / 255.0);
        const int radius = std::max(2, std::max(grey.cols, grey.rows) / 160);
        return fitToEdges(grey, canvas.probability, radius, 1e-3);
    }

    // At the network's own resolution (its input side across the picture's short side), through the square
    // windows alone for a wide frame, steadied by the frame before where unsure.
    cv::Mat balanced(const cv::Mat &picture)
    {
        const int side = network->inputShape().width;
        Canvas canvas(picture.size(), std::min(1.0, double(side) / std::min(picture.cols, picture.rows)),
                      mask);
        lookAround(picture, canvas, false);
        cv::Mat &probability = canvas.probability;
        if (!previous.empty()) {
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
        probability.copyTo(previous);
        return probability;
    }
};

LearnedPersonSegmenter::LearnedPersonSegmenter(std::unique_ptr<State> state) : d(std::move(state)) {}

LearnedPersonSegmenter::~LearnedPersonSegmenter() = default;

std::unique_ptr<LearnedPersonSegmenter> LearnedPersonSegmenter::load(const std::string &folder,
                                                                     std::string &error)
{
    std::error_code missing;
    const std::filesystem::path relative = std::filesystem::path(folder) / model;
    const std::filesystem::path absolute = std::filesystem::absolute(relative, missing);
    const std::string path = (missing ? relative : absolute).string();
    // Anything else at the path (a folder, a FIFO) is there but unusable: the network reader says why.
    if (!std::filesystem::exists(path, missing)) {
        error = "person segmentation model missing: " + path;
        return nullptr;
    }
    std::string why;
    std::unique_ptr<TfliteGraph> network = TfliteGraph::loadFile(path, why);
    const bool usable = network && network->inputShape().channels == 3 &&
                        network->inputShape().width == network->inputShape().height &&
                        network->outputShape().channels == 1;
    if (!usable) {
        error = "person segmentation model unusable: " + path +
                (why.empty() ? std::string(": not a square picture-to-mask network") : ": " + why);
        return nullptr;
    }
    auto state = std::make_unique<State>(std::move(network));
    state->path = path;
    return std::unique_ptr<LearnedPersonSegmenter>(new LearnedPersonSegmenter(std::move(state)));
}

std::optional<PersonMask> LearnedPersonSegmenter::segment(const ColourImage &picture, Quality quality)
{
    if (!picture.data || picture.width <= 0 || picture.height <= 0 || picture.stride < 3 * picture.width)
        return std::nullopt;
    const cv::Mat source(picture.height, picture.width, CV_8UC3, const_cast<std::uint8_t *>(picture.data),
                         static_cast<std::size_t>(picture.stride));
    d->refusal.clear();
    try {
        return toPersonMask(quality == Quality::accurate ? d->accurate(source) : d->balanced(source));
    } catch (const Stopped &) {
        // As a network refused when it is read.
        d->refusal = "person segmentation model unusable: " + d->path + ": " + d->network->runError();
        return std::nullopt;
    }
}

std::string LearnedPersonSegmenter::refusal() const
{
    return d->refusal;
}

} // namespace tavo::vision
