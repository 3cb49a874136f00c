/*
 * Reduces frames and detected faces to a few plain numbers for comparison. The luma measures check
 * the plane first and then read its rows directly, while both lip measures share one extent of the
 * inner-lip points. An appearance print widens the face box to a region, has it described by
 * `featurePrint` and pools the result. Nothing is kept between calls. Face boxes count y from the
 * bottom, picture rows from the top.
 */
#include "Measures.h"

#include "FeaturePrint.h"
#include "ReportWriter.h"

#include <algorithm>
#include <cmath>

namespace tavo::vision {

namespace {

bool readable(const Plane &plane)
{
    return plane.data && plane.width > 0 && plane.height > 0 && plane.stride >= plane.width;
}

struct LipExtent {
    double width = 0;
    double height = 0;
};

std::optional<LipExtent> lipExtent(const FaceObservation &face)
{
    // The size check also keeps the iterators below valid: on an empty list they could not be
    // dereferenced.
    if (!face.innerLips || face.innerLips->size() < 4)
        return std::nullopt;
    const auto &points = *face.innerLips;
    const auto [minX, maxX] =
        std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x; });
    const auto [minY, maxY] =
        std::minmax_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; });
    return LipExtent{maxX->x - minX->x, maxY->y - minY->y};
}

} // namespace

std::vector<float> signature(const Picture &picture)
{
    const Plane &luma = picture.luma;
    if (!readable(luma))
        return {};
    const int w = luma.width, h = luma.height;
    std::vector<float> cells;
    cells.reserve(144);
    for (int r = 0; r < 9; ++r) {
        // Multiplying before dividing spreads the remainder, so the cells cover the whole plane
        // without gaps or overlap.
        const int y0 = r * h / 9, y1 = (r + 1) * h / 9;
        for (int c = 0; c < 16; ++c) {
            const int x0 = c * w / 16, x1 = (c + 1) * w / 16;
            std::uint64_t sum = 0, count = 0;
            for (int y = y0; y < y1; y += 4) {
                const std::uint8_t *row = luma.row(y);
                for (int x = x0; x < x1; x += 4) {
                    sum += row[x];
                    ++count;
                }
            }
            // Under 9 rows or 16 columns some cells are empty; they give 0, so the result still
            // has 144 values.
            cells.push_back(count ? static_cast<float>(sum) / static_cast<float>(count) : 0.0f);
        }
    }
    return cells;
}

double mouthOpenness(const FaceObservation &face)
{
    const auto extent = lipExtent(face);
    if (!extent || !(extent->width > 0.0001))
        return 0;
    return std::min(extent->height / extent->width, 2.0);
}

double lipGap(const FaceObservation &face)
{
    const auto extent = lipExtent(face);
    if (!extent)
        return 0;
    return std::min(extent->height, 0.5);
}

Band pictureBand(const Picture &picture, const NormalizedBox &face)
{
    const Plane &luma = picture.luma;
    if (!readable(luma))
        return {};
    const int w = luma.width, h = luma.height;
    // Computed in double and held within the frame before it becomes an int, so no box can overflow it.
    const double left = std::clamp(std::trunc((face.midX() - 0.12) * w), 0.0, static_cast<double>(w));
    const double right = std::clamp(std::trunc((face.midX() + 0.12) * w), 0.0, static_cast<double>(w));
    const int x0 = static_cast<int>(left), x1 = static_cast<int>(right);
    if (x1 - x0 < 9)
        return {};
    const double centre = std::trunc((1 - face.midY()) * h);
    const int cy =
        static_cast<int>(std::clamp(std::isnan(centre) ? 0.0 : centre, 0.0, static_cast<double>(h - 1)));
    // A bar must be this many rows thick to count: 38 at height 1080, never under 3.
    const int run = h >= 84 ? h / 28 : 3;

    const auto dark = [&](int y) {
        const std::uint8_t *row = luma.row(y);
        long long sum = 0, count = 0;
        for (int x = x0; x < x1; x += 3) {
            sum += row[x];
            ++count;
        }
        // Mean luma below 36, without a division.
        return sum < 36 * count;
    };

    int topRow = 0;
    for (int y = cy, count = 0; y >= 0; --y) {
        count = dark(y) ? count + 1 : 0;
        if (count == run) {
            // Rows `y` to `y + run - 1` are dark, so the picture starts just after them: with a
            // bar on rows 0 to 139 and a run of 38, the count is full at row 102 and gives 140.
            topRow = y + run;
            break;
        }
    }
    int bottomRow = h;
    for (int y = cy, count = 0; y < h; ++y) {
        count = dark(y) ? count + 1 : 0;
        if (count == run) {
            bottomRow = y - run + 1;
            break;
        }
    }
    // When the face's own row lies in a dark stretch, both scans stop around it: from row 500 with
    // a run of 38 they give 501 and 500, which is no band.
    if (topRow >= bottomRow)
        return {};
    return {static_cast<double>(topRow) / h, static_cast<double>(bottomRow) / h};
}

std::optional<std::vector<float>> poolPrint(const std::vector<float> &raw, int size)
{
    if (size <= 0 || raw.size() < static_cast<std::size_t>(size))
        return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(size);
    // Values left over after the last full group are dropped: 10 values pooled to 4 use groups of
    // 2 and ignore the last two.
    const std::size_t k = raw.size() / n;
    std::vector<float> pooled(n);
    for (std::size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (std::size_t j = i * k; j < (i + 1) * k; ++j)
            sum += raw[j];
        pooled[i] = sum / static_cast<float>(k);
    }
    float mean = 0;
    for (float v : pooled)
        mean += v;
    mean /= static_cast<float>(n);
    float squares = 0;
    for (float &v : pooled) {
        v -= mean;
        squares += v * v;
    }
    // Equal values have no direction left once the mean is gone, and dividing by their length
    // would be a division by zero.
    if (!(squares > 0))
        return std::nullopt;
    const float length = std::sqrt(squares);
    for (float &v : pooled)
        v = round3(v / length);
    return pooled;
}

std::optional<std::vector<float>> facePrint(const Picture &picture, const NormalizedBox &face, int size)
{
    // Half a face width is added on each side, 0.9 heights below and 0.3 above. The far edges are
    // worked out before clipping, so cutting one side does not shift the other.
    const double left = face.x - 0.5 * face.width;
    const double bottom = face.y - 0.9 * face.height;
    const double right = left + 2 * face.width;
    const double top = bottom + 2.2 * face.height;
    NormalizedBox region;
    region.x = std::max(left, 0.0);
    region.y = std::max(bottom, 0.0);
    region.width = std::min(right, 1.0) - region.x;
    region.height = std::min(top, 1.0) - region.y;
    if (!(region.width > 0.01) || !(region.height > 0.01))
        return std::nullopt;
    const auto raw = featurePrint(picture, region);
    if (!raw)
        return std::nullopt;
    return poolPrint(*raw, size);
}

} // namespace tavo::vision
