#pragma once

#include "FaceDetector.h"

#include <memory>
#include <optional>
#include <string>

namespace tavo::vision {

// The detector's margin (how far a window scores above its decision threshold, 0 upward) as a confidence from
// 0 to 1: margin / (margin + 0.5). A margin of 0.5 is 0.5; weak detections just over the threshold stay low,
// clear faces (margins of 1 to 3) reach 0.67 to 0.86.
float detectionConfidence(double margin);

// Where the 68-point face landmark model is installed, or nothing.
std::optional<std::string> landmarkModelPath();

// Frontal faces by a histogram-of-gradients detector, with 68 landmarks each (the inner lips are points 60 to
// 67). The detector looks for faces of about 80 x 80 pixels and up, so frames smaller than 720 rows are
// scanned at twice their size, which finds faces down to about 40 pixels. The landmark model is loaded at the
// first face, once for the process, and shared by every detector, which may run on different threads at once.
// Without the model faces are still found, with no landmarks.
class DlibFaceDetector final : public FaceDetector {
public:
    DlibFaceDetector();
    ~DlibFaceDetector() override;
    DlibFaceDetector(const DlibFaceDetector &) = delete;
    DlibFaceDetector &operator=(const DlibFaceDetector &) = delete;

    std::vector<FaceObservation> detect(const Picture &picture) override;

    // Unpacks the shared models now rather than at the first picture and face (say, while the video starts
    // decoding), the two side by side.
    static void loadModels();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
