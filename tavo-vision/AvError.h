// FFmpeg's wording of one of its error codes, for the messages the reader and the writer give.
#pragma once

#include <string>

namespace tavo::vision {

// Empty when FFmpeg has no text for the code.
std::string describeAvError(int error);

} // namespace tavo::vision
