#include "PageCommand.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tavo::vision {

cv::Mat decodeSnapshot(const std::string &png)
{
    if (png.empty())
        return {};
    cv::Mat picture;
    try {
        const cv::Mat bytes(1, static_cast<int>(png.size()), CV_8U, const_cast<char *>(png.data()));
        picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        if (picture.empty() || picture.depth() != CV_8U)
            return {};
        if (picture.channels() == 3)
            cv::cvtColor(picture, picture, cv::COLOR_BGR2BGRA);
        else if (picture.channels() == 1)
            cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGRA);
        else if (picture.channels() != 4)
            return {};
    } catch (const cv::Exception &) {
        return {};
    }
    return picture;
}

} // namespace tavo::vision
