#pragma once

#include "CommandLine.h"
#include "PageHost.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <exception>
#include <string>

namespace tavo::vision {

// A snapshot's picture as 8-bit blue, green, red, alpha; empty when the bytes are no picture.
cv::Mat decodeSnapshot(const std::string &png);

// Runs one page subcommand's work; any failure becomes `prefix` and its description on one line.
template <typename Work> Outcome runPageCommand(const std::string &prefix, Work work)
{
    // The outcome line is the command's whole word on failure: OpenCV's own messages would only add noise.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    try {
        return work();
    } catch (const PlateError &error) {
        return Outcome::failure(prefix + error.description);
    } catch (const std::exception &error) {
        return Outcome::failure(prefix + error.what());
    }
}

} // namespace tavo::vision
