#include "SaliencySubjectFinder.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <cmath>

namespace tavo::vision {

namespace {

constexpr int mapWidth = 128; // the method itself works at 64 x 64; the map is kept a little finer for boxes

} // namespace

struct SaliencySubjectFinder::State {
    cv::Ptr<cv::saliency::StaticSaliencySpectralResidual> saliency =
        cv::saliency::StaticSaliencySpectralResidual::create();
};

SaliencySubjectFinder::SaliencySubjectFinder() : d(std::make_unique<State>()) {}

SaliencySubjectFinder::~SaliencySubjectFinder() = default;

std::vector<SalientObject> SaliencySubjectFinder::find(const Picture &picture)
{
    const Plane &luma = picture.luma;
    if (!luma.data || luma.width <= 0 || luma.height <= 0 || luma.stride < luma.width)
        return {};
    const cv::Mat frame(luma.height, luma.width, CV_8UC1, const_cast<std::uint8_t *>(luma.data),
                        static_cast<std::size_t>(luma.stride));
    const int mapHeight =
        std::max(1, static_cast<int>(std::lround(double(mapWidth) * luma.height / luma.width)));
    cv::Mat small;
    cv::resize(frame, small, cv::Size(mapWidth, mapHeight), 0, 0, cv::INTER_AREA);

    // A flat picture has no residual to speak of: its spectrum's logarithm is not even finite.
    cv::Scalar mean, deviation;
    cv::meanStdDev(small, mean, deviation);
    if (deviation[0] < 1.0)
        return {};

    cv::Mat map;
    try {
        if (!d->saliency->computeSaliency(small, map) || map.empty())
            return {};
    } catch (const cv::Exception &) {
        return {};
    }
    map.convertTo(map, CV_32F);
    if (!cv::checkRange(map))
        return {};
    // The method lights up an object's outline more than its inside; a blur of about a thirtieth of the width
    // joins the pieces of one object into one region.
    cv::GaussianBlur(map, map, cv::Size(0, 0), mapWidth / 32.0);
    const double total = cv::sum(map)[0];
    if (!(total > 0))
        return {};

    cv::Mat mask = map > 3.0 * total / static_cast<double>(map.total());
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<double> sums(static_cast<std::size_t>(std::max(count, 1)), 0.0);
    for (int y = 0; y < labels.rows; ++y) {
        const int *label = labels.ptr<int>(y);
        const float *value = map.ptr<float>(y);
        for (int x = 0; x < labels.cols; ++x)
            sums[static_cast<std::size_t>(label[x])] += value[x];
    }

    std::vector<SalientObject> objects;
    for (int i = 1; i < count; ++i) {
        const double left = stats.at<int>(i, cv::CC_STAT_LEFT), top = stats.at<int>(i, cv::CC_STAT_TOP);
        const double width = stats.at<int>(i, cv::CC_STAT_WIDTH),
                     height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        SalientObject object;
        object.box = {left / map.cols, 1 - (top + height) / map.rows, width / map.cols, height / map.rows};
        object.confidence = static_cast<float>(std::min(sums[static_cast<std::size_t>(i)] / total, 1.0));
        objects.push_back(object);
    }
    return objects;
}

} // namespace tavo::vision
