#pragma once

#include "Picture.h"

#include <optional>
#include <vector>

namespace tavo::vision {

struct FaceObservation {
    NormalizedBox box;
    float confidence = 0; // 0 to 1
    // The inner-lip outline, normalised to the face box (0 to 1 across it, y upward); none without landmarks.
    std::optional<std::vector<Point>> innerLips;
};

// Finds faces and their landmarks in a picture.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    virtual std::vector<FaceObservation> detect(const Picture &picture) = 0;
};

} // namespace tavo::vision
