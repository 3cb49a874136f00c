#pragma once

#include "TextRecognizer.h"

#include <memory>
#include <optional>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace tavo::vision {

// The engine's line confidence (0 to 100, where stray marks in a photograph still score 40 to 70) as 0 to 1:
// (c - 50) / 50, held within 0 and 1. A line must then score at least 65 to pass the 0.3 cut of the report.
float textConfidence(float engineConfidence);

// The folder holding the installed English recognition data, or nothing.
std::optional<std::string> textDataPath();

// Loaded recognition engines shared by recognisers that run on different threads: a recogniser takes an idle
// engine for one picture and puts it back, so each thread reading at a given moment has an engine of its
// own, and no more engines are loaded than ever read at once. Engines load at the first picture that needs
// one; when the recognition data is missing none ever loads.
class TesseractEngines {
public:
    TesseractEngines();
    ~TesseractEngines();
    TesseractEngines(const TesseractEngines &) = delete;
    TesseractEngines &operator=(const TesseractEngines &) = delete;

    std::unique_ptr<tesseract::TessBaseAPI> take(); // none when no engine can be loaded
    void give(std::unique_ptr<tesseract::TessBaseAPI> engine);

private:
    struct Shelf;
    std::unique_ptr<Shelf> d;
};

// Lines of English text by Tesseract's fast recognition models, scattered text mode, with the dictionaries
// off so nothing is corrected toward known words. Without the recognition data no line is ever found.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer(); // with engines of its own
    explicit TesseractTextRecognizer(std::shared_ptr<TesseractEngines> engines);
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer &) = delete;
    TesseractTextRecognizer &operator=(const TesseractTextRecognizer &) = delete;

    std::vector<TextObservation> recognize(const Picture &picture, double minimumHeight) override;

private:
    std::shared_ptr<TesseractEngines> m_engines;
};

} // namespace tavo::vision
