#pragma once

#include "FaceDetector.h"
#include "Picture.h"

#include <optional>
#include <vector>

namespace tavo::vision {

// Measures of a decoded frame and of one detected face. None of them fails: a measure that cannot be taken
// gives a fixed neutral answer.

// Mean luma of a 9 x 16 grid of cells (row by row from the top left), sampling every fourth row and column:
// 144 values, or none when the luma plane cannot be read.
std::vector<float> signature(const Picture &picture);

// Inner-lip height over inner-lip width, 0 to 2; 0 without at least four inner-lip points.
double mouthOpenness(const FaceObservation &face);
// Inner-lip height as a fraction of the face box height, 0 to 0.5; 0 without at least four inner-lip points.
double lipGap(const FaceObservation &face);

// The rows, as fractions of the frame height from the top, between which the picture around a face lies when
// it is shown with dark bars above and below it; 0 and 1 when there are no bars.
struct Band {
    double top = 0;
    double bottom = 1;
};
Band pictureBand(const Picture &picture, const NormalizedBox &face);

// The head-and-shoulders region around a face, pooled to `size` values with mean 0 and length 1 and rounded
// to 3 decimals; none when the region is too small or the description is shorter than `size`.
std::optional<std::vector<float>> facePrint(const Picture &picture, const NormalizedBox &face, int size);
// The pooling step of `facePrint` over a raw appearance description.
std::optional<std::vector<float>> poolPrint(const std::vector<float> &raw, int size);

} // namespace tavo::vision
