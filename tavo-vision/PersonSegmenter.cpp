#include "PersonSegmenter.h"

#include "ReportWriter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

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

namespace {

// GrabCut runs on a reduced copy: a person's outline needs no more, and the cost grows with the pixel count.
constexpr int workWidth = 400;
// Faces are looked for at up to this width (the detector scans small pictures at twice their size).
constexpr int detectWidth = 640;
constexpr float minimumFaceConfidence = 0.3f;
constexpr int accurateIterations = 4;
constexpr int balancedIterations = 1;

struct FaceRect {
    double x, y, w, h; // pixels of the working picture, origin at the top left
};

cv::Rect clipped(double left, double top, double right, double bottom, const cv::Size &size)
{
    const int l = std::clamp(static_cast<int>(std::floor(left)), 0, size.width);
    const int t = std::clamp(static_cast<int>(std::floor(top)), 0, size.height);
    const int r = std::clamp(static_cast<int>(std::ceil(right)), 0, size.width);
    const int b = std::clamp(static_cast<int>(std::ceil(bottom)), 0, size.height);
    return {l, t, std::max(0, r - l), std::max(0, b - t)};
}

// Sets `label` inside `area` where the current label is weaker (background < probable background < probable
// foreground < foreground).
void raise(cv::Mat &labels, const cv::Rect &area, unsigned char label)
{
    static const int rank[4] = {0, 3, 1, 2}; // indexed by GC_BGD, GC_FGD, GC_PR_BGD, GC_PR_FGD
    for (int y = area.y; y < area.y + area.height; ++y) {
        unsigned char *row = labels.ptr<unsigned char>(y);
        for (int x = area.x; x < area.x + area.width; ++x)
            if (rank[row[x]] < rank[label])
                row[x] = label;
    }
}

// Runs GrabCut from `labels` and keeps the foreground pieces that touch a sure-foreground seed, so a patch of
// background that happens to match the person's colours does not stay in the matte.
cv::Mat cut(const cv::Mat &picture, cv::Mat labels, int iterations)
{
    const cv::Mat seeds = labels == cv::GC_FGD;
    try {
        cv::Mat background, foreground;
        cv::grabCut(picture, labels, cv::Rect(), background, foreground, iterations, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception &) {
        // Without samples of both kinds no model can be fitted; the seeds as given are the best answer.
    }
    cv::Mat person = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    cv::Mat pieces;
    const int count = cv::connectedComponents(person, pieces, 8, CV_32S);
    if (count <= 2 || cv::countNonZero(seeds) == 0)
        return person;
    std::vector<bool> keep(static_cast<std::size_t>(count), false);
    for (int y = 0; y < pieces.rows; ++y) {
        const int *piece = pieces.ptr<int>(y);
        const unsigned char *seed = seeds.ptr<unsigned char>(y);
        for (int x = 0; x < pieces.cols; ++x)
            if (seed[x] && piece[x] > 0)
                keep[static_cast<std::size_t>(piece[x])] = true;
    }
    for (int y = 0; y < pieces.rows; ++y) {
        const int *piece = pieces.ptr<int>(y);
        unsigned char *out = person.ptr<unsigned char>(y);
        for (int x = 0; x < pieces.cols; ++x)
            if (!keep[static_cast<std::size_t>(piece[x])])
                out[x] = 0;
    }
    return person;
}

// A talking head: the head around the face, the neck under it and shoulders and torso widening below, down to
// the bottom of the picture; all else in a wide band around that may be person too, the rest is background.
cv::Mat seedFromFaces(const cv::Size &size, const std::vector<FaceRect> &faces)
{
    cv::Mat labels(size, CV_8U, cv::Scalar(cv::GC_BGD));
    const double bottom = size.height;
    for (const FaceRect &f : faces)
        raise(labels, clipped(f.x - 2.0 * f.w, f.y - 0.8 * f.h, f.x + 3.0 * f.w, bottom, size),
              cv::GC_PR_BGD);
    for (const FaceRect &f : faces) {
        raise(labels, clipped(f.x - 0.15 * f.w, f.y - 0.6 * f.h, f.x + 1.15 * f.w, f.y + 1.1 * f.h, size),
              cv::GC_PR_FGD);
        raise(labels, clipped(f.x + 0.25 * f.w, f.y + f.h, f.x + 0.75 * f.w, f.y + 1.5 * f.h, size),
              cv::GC_PR_FGD);
        raise(labels, clipped(f.x - 0.8 * f.w, f.y + 1.5 * f.h, f.x + 1.8 * f.w, bottom, size),
              cv::GC_PR_FGD);
        raise(labels, clipped(f.x + 0.25 * f.w, f.y + 0.2 * f.h, f.x + 0.75 * f.w, f.y + 0.85 * f.h, size),
              cv::GC_FGD);
        raise(labels, clipped(f.x + 0.1 * f.w, f.y + 1.7 * f.h, f.x + 0.9 * f.w, f.y + 2.6 * f.h, size),
              cv::GC_FGD);
    }
    return labels;
}

// The previous matte, eroded, is surely person; a band around its outline may go either way; further out is
// background.
cv::Mat seedFromMask(const cv::Mat &previous)
{
    const int inner = std::max(1, previous.cols / 50);
    const int outer = std::max(2, previous.cols / 20);
    const cv::Mat person = previous >= 128;
    cv::Mat sure, near;
    cv::erode(person, sure, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * inner + 1, 2 * inner + 1}));
    cv::dilate(person, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * outer + 1, 2 * outer + 1}));
    cv::Mat labels(previous.size(), CV_8U, cv::Scalar(cv::GC_BGD));
    labels.setTo(cv::GC_PR_BGD, near);
    labels.setTo(cv::GC_PR_FGD, person);
    labels.setTo(cv::GC_FGD, sure);
    return labels;
}

PersonMask toPersonMask(const cv::Mat &mask)
{
    PersonMask out;
    out.width = mask.cols;
    out.height = mask.rows;
    out.stride = mask.cols;
    out.pixels.resize(static_cast<std::size_t>(mask.cols) * static_cast<std::size_t>(mask.rows));
    for (int y = 0; y < mask.rows; ++y)
        std::copy_n(mask.ptr<unsigned char>(y), mask.cols,
                    out.pixels.data() + static_cast<std::ptrdiff_t>(y) * mask.cols);
    return out;
}

} // namespace

struct GrabCutPersonSegmenter::State {
    FaceDetector &faces;
    cv::Mat previous; // the last answer at the working size, 0 or 255

    explicit State(FaceDetector &detector) : faces(detector) {}

    std::vector<FaceRect> findFaces(const cv::Mat &picture, const cv::Size &work)
    {
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        if (grey.cols > detectWidth) {
            const double scale = double(detectWidth) / grey.cols;
            cv::resize(grey, grey, {detectWidth, std::max(1, int(std::lround(grey.rows * scale)))}, 0, 0,
                       cv::INTER_AREA);
        }
        if (!grey.isContinuous())
            grey = grey.clone();
        Picture luma;
        luma.luma = {grey.data, grey.cols, grey.rows, static_cast<int>(grey.step)};
        std::vector<FaceRect> found;
        for (const FaceObservation &face : faces.detect(luma)) {
            if (face.confidence < minimumFaceConfidence)
                continue;
            const NormalizedBox &b = face.box;
            found.push_back({b.x * work.width, (1 - b.top()) * work.height, b.width * work.width,
                             b.height * work.height});
        }
        return found;
    }
};

GrabCutPersonSegmenter::GrabCutPersonSegmenter(FaceDetector &faces) : d(std::make_unique<State>(faces)) {}

GrabCutPersonSegmenter::~GrabCutPersonSegmenter() = default;

std::optional<PersonMask> GrabCutPersonSegmenter::segment(const ColourImage &picture, Quality quality)
{
    if (!picture.data || picture.width <= 0 || picture.height <= 0 || picture.stride < 3 * picture.width)
        return std::nullopt;
    const cv::Mat source(picture.height, picture.width, CV_8UC3, const_cast<std::uint8_t *>(picture.data),
                         static_cast<std::size_t>(picture.stride));
    const double scale = std::min(1.0, double(workWidth) / picture.width);
    const cv::Size size(std::max(1, int(std::lround(picture.width * scale))),
                        std::max(1, int(std::lround(picture.height * scale))));
    cv::Mat work;
    cv::resize(source, work, size, 0, 0, cv::INTER_AREA);

    cv::Mat mask;
    if (quality == Quality::balanced && d->previous.size() == size && cv::countNonZero(d->previous) > 0) {
        mask = cut(work, seedFromMask(d->previous), balancedIterations);
    } else {
        const std::vector<FaceRect> faces = d->findFaces(source, size);
        if (faces.empty()) {
            if (quality == Quality::accurate)
                return std::nullopt;
            // In a sequence nobody in view is an answer of its own: an empty matte.
            mask = cv::Mat::zeros(size, CV_8U);
        } else {
            mask = cut(work, seedFromFaces(size, faces),
                       quality == Quality::accurate ? accurateIterations : balancedIterations);
        }
    }
    d->previous = mask;
    return toPersonMask(mask);
}

} // namespace tavo::vision
