/*
 * Computes a fixed-length description of a picture region from its shapes and colours. The luma is
 * resized to one square, from which gradient histograms and mean brightness are gathered per cell,
 * while the chroma is resized straight to one pixel per cell. Both planes use the same mapping
 * from region to pixels, so their cells cover the same part of the frame. The histograms of all
 * cells share one scale.
 */
#include "FeaturePrint.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tavo::vision {

namespace {

constexpr int side = 64; // the region is stretched to side x side pixels
constexpr int grid = 8;  // cells a side
constexpr int cell = side / grid;
constexpr int bins = 9; // unsigned orientations over 180 degrees
constexpr double pi = 3.14159265358979323846;

struct PixelRect {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Floor on the near edges and ceil on the far ones take in partly covered pixels. The vertical
// axis is flipped because the region counts from the bottom: y 0.25 and top 0.75 on 100 rows give
// rows 25 up to but not including 75. Clamping leaves a region outside the frame empty.
PixelRect pixels(const NormalizedBox &region, int width, int height)
{
    const auto clampTo = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, 0.0, double(limit)));
    };
    return {clampTo(std::floor(region.x * width), width),
            clampTo(std::floor((1 - region.top()) * height), height),
            clampTo(std::ceil((region.x + region.width) * width), width),
            clampTo(std::ceil((1 - region.y) * height), height)};
}

// Wraps the plane without copying, so its data must outlive the Mat. The const is cast away only
// to suit the constructor; the callers just read.
cv::Mat planeMat(const Plane &plane, int type)
{
    return cv::Mat(plane.height, plane.width, type, const_cast<std::uint8_t *>(plane.data),
                   static_cast<std::size_t>(plane.stride));
}

} // namespace

std::optional<std::vector<float>> featurePrint(const Picture &picture, const NormalizedBox &region)
{
    const Plane &luma = picture.luma;
    if (!luma.data || luma.width <= 0 || luma.height <= 0 || luma.stride < luma.width)
        return std::nullopt;
    const PixelRect rect = pixels(region, luma.width, luma.height);
    if (rect.empty())
        return std::nullopt;

    cv::Mat square;
    cv::resize(planeMat(luma, CV_8UC1)(cv::Rect(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0)),
               square, cv::Size(side, side), 0, 0, cv::INTER_AREA);

    // Mean Cb and Cr of each cell; neutral grey when the picture carries no readable chroma.
    cv::Mat colours(grid, grid, CV_8UC2, cv::Scalar(128, 128));
    const Plane &chroma = picture.chroma;
    if (chroma.data && chroma.width > 0 && chroma.height > 0 && chroma.stride >= 2 * chroma.width) {
        const PixelRect c = pixels(region, chroma.width, chroma.height);
        if (!c.empty())
            cv::resize(planeMat(chroma, CV_8UC2)(cv::Rect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0)), colours,
                       cv::Size(grid, grid), 0, 0, cv::INTER_AREA);
    }

    // Gradient orientation histograms per cell, weighted by magnitude.
    std::vector<float> histograms(grid * grid * bins, 0.0f);
    std::vector<float> lumaMeans(grid * grid, 0.0f);
    double totalMagnitude = 0;
    const auto at = [&](int x, int y) {
        return static_cast<float>(
            square.at<std::uint8_t>(std::clamp(y, 0, side - 1), std::clamp(x, 0, side - 1)));
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float gx = at(x + 1, y) - at(x - 1, y);
            const float gy = at(x, y + 1) - at(x, y - 1);
            const float magnitude = std::sqrt(gx * gx + gy * gy);
            const int index = (y / cell) * grid + x / cell;
            lumaMeans[index] += at(x, y);
            if (magnitude <= 0)
                continue;
            // Opposite directions count as one orientation: -90 becomes 90, and both fall in bin
            // 4, as 90 / 20 is 4.5.
            double angle = std::atan2(gy, gx) * 180.0 / pi; // -180 .. 180
            if (angle < 0)
                angle += 180;
            // An angle of 180 would give 9, which is the first bin of the next cell, so it is held
            // to 8.
            const int bin = std::min(static_cast<int>(angle / (180.0 / bins)), bins - 1);
            histograms[index * bins + bin] += magnitude;
            totalMagnitude += magnitude;
        }
    }
    // Scaled so that a cell of average gradient energy sums to about 1, and a flat region stays near 0.
    const float scale = static_cast<float>(1.0 / (totalMagnitude / (grid * grid) + 1.0));

    std::vector<float> description;
    description.reserve(featurePrintLength);
    for (int index = 0; index < grid * grid; ++index) {
        for (int b = 0; b < bins; ++b)
            description.push_back(histograms[index * bins + b] * scale);
        const cv::Vec2b cbcr = colours.at<cv::Vec2b>(index / grid, index % grid);
        // Video range levels are mapped so that luma 16 becomes 0 and 235 becomes 1, while chroma
        // 128 becomes 0 and 240 becomes 1.
        description.push_back((lumaMeans[index] / (cell * cell) - 16.0f) / 219.0f);
        description.push_back((cbcr[0] - 128.0f) / 112.0f);
        description.push_back((cbcr[1] - 128.0f) / 112.0f);
    }
    return description;
}

} // namespace tavo::vision
