#pragma once

#include <vector>

namespace tavo::vision {

// Decides, frame by frame, where the shot cuts are and which frames are sampled, printed and read for text.
// Times are seconds from the start of the analysed stretch.
class FrameSchedule {
public:
    struct Settings {
        double interval = 1.0 / 6; // between samples
        double textEvery = 0.5;    // 0: no text passes
        double printEvery = 1;     // 0: no face prints
    };
    struct Step {
        bool cut = false;
        bool sampled = false;
        bool print = false; // only on a sampled frame
        bool text = false;  // only on a sampled frame
    };

    explicit FrameSchedule(Settings settings) : m_settings(settings) {}

    // One decoded frame at time `t` (not before 0) with its luma signature. Every decoded frame goes through
    // here, sampled or not, since the cut detector compares each frame with the one before it.
    Step advance(double t, std::vector<float> signature);

    // Cut times, rounded to 3 decimals, in time order.
    const std::vector<double> &cuts() const { return m_cuts; }

private:
    Settings m_settings;
    std::vector<float> m_previous;
    float m_previousDiff = 0;
    double m_nextSample = 0;
    double m_nextText = 0;
    double m_nextPrint = 0;
    std::vector<double> m_cuts;
};

} // namespace tavo::vision
