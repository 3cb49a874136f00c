/*
 * Turns a snapshot's bytes into an OpenCV picture.
 */
#include "PageCommand.h"

#include "PictureCodec.h"

namespace tavo::vision {

cv::Mat decodeSnapshot(const std::string &png)
{
    std::optional<Pixels> picture = decodePicture(png, 4);
    if (!picture)
        return {};
    // The inner Mat only borrows `picture`'s buffer, which is gone on return; the clone owns its
    // pixels.
    return cv::Mat(picture->height, picture->width, CV_8UC4, picture->data.data(),
                   static_cast<std::size_t>(picture->stride()))
        .clone();
}

} // namespace tavo::vision
