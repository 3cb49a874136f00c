#pragma once

#include "Picture.h"

#include <optional>
#include <vector>

namespace tavo::vision {

// Number of values in an appearance description.
inline constexpr int featurePrintLength = 768;

// An appearance description of `region` (fractions of the frame, origin bottom left), stretched to fill a
// square without keeping its aspect: for each cell of an 8 x 8 grid, a 9-bin histogram of gradient
// orientations followed by the cell's mean luma, Cb and Cr, so that pooling 12 neighbouring values keeps one
// cell together. Equal input always gives equal output. None when the region holds no pixel or the picture
// cannot be read.
std::optional<std::vector<float>> featurePrint(const Picture &picture, const NormalizedBox &region);

} // namespace tavo::vision
