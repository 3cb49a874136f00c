#pragma once

#include "Picture.h"

#include <vector>

namespace tavo::vision {

struct SalientObject {
    NormalizedBox box;
    float confidence = 0; // 0 to 1
};

// Finds the regions of a picture that stand out, in no particular order.
class SubjectFinder {
public:
    virtual ~SubjectFinder() = default;
    virtual std::vector<SalientObject> find(const Picture &picture) = 0;
};

} // namespace tavo::vision
