/*
 * Looks up FFmpeg's error text, dropping the generic wording av_strerror leaves for unknown codes.
 */
#include "AvError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace tavo::vision {

std::string describeAvError(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) < 0)
        return {};
    return text;
}

} // namespace tavo::vision
