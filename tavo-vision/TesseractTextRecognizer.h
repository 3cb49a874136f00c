#pragma once

#include "TextRecognizer.h"

#include <memory>
#include <optional>
#include <string>

namespace tavo::vision {

// The engine's line confidence (0 to 100, where stray marks in a photograph still score 40 to 70) as 0 to 1:
// (c - 50) / 50, held within 0 and 1. A line must then score at least 65 to pass the 0.3 cut of the report.
float textConfidence(float engineConfidence);

// The folder holding the installed English recognition data, or nothing.
std::optional<std::string> textDataPath();

// Lines of English text by Tesseract's fast recognition models, scattered text mode, with the dictionaries
// off so nothing is corrected toward known words. The engine is loaded at the first call; when the
// recognition data is missing no line is ever found.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer &) = delete;
    TesseractTextRecognizer &operator=(const TesseractTextRecognizer &) = delete;

    std::vector<TextObservation> recognize(const Picture &picture, double minimumHeight) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
