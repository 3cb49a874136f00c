#pragma once

#include "Picture.h"

#include <string>
#include <vector>

namespace tavo::vision {

struct TextObservation {
    NormalizedBox box;
    std::string text;     // UTF-8
    float confidence = 0; // 0 to 1
};

// Reads lines of text in a picture, quickly and without language correction.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // Lines shorter than `minimumHeight` (a fraction of the picture height) are not reported.
    virtual std::vector<TextObservation> recognize(const Picture &picture, double minimumHeight) = 0;
};

} // namespace tavo::vision
