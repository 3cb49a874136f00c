#include "FrameSchedule.h"

#include "ReportWriter.h"

#include <cmath>

namespace tavo::vision {

FrameSchedule::Step FrameSchedule::advance(double t, std::vector<float> signature)
{
    Step step;

    float diff = 0;
    if (!m_previous.empty() && m_previous.size() == signature.size()) {
        float sum = 0;
        for (std::size_t i = 0; i < signature.size(); ++i)
            sum += std::fabs(m_previous[i] - signature[i]);
        diff = sum / static_cast<float>(signature.size());
    }
    // A cut is a jump well above the level of change just before it (a fade or a pan keeps that level high),
    // and never within a quarter second of the last cut.
    if (diff > 22 && diff > 3 * m_previousDiff + 6 && (m_cuts.empty() || t - m_cuts.back() > 0.25)) {
        step.cut = true;
        m_cuts.push_back(round3(t));
        m_nextSample = t;
        m_nextPrint = t;
    }
    m_previous = std::move(signature);
    m_previousDiff = diff;

    // The slack lets a frame that lands a hair before its due time count as due.
    const double tt = t + 0.0005;
    if (!(m_nextSample <= tt))
        return step;
    step.sampled = true;
    m_nextSample = t + m_settings.interval;
    if (m_settings.printEvery > 0 && m_nextPrint <= tt) {
        step.print = true;
        m_nextPrint = t + m_settings.printEvery;
    }
    if (m_settings.textEvery > 0 && m_nextText <= tt) {
        step.text = true;
        m_nextText = t + m_settings.textEvery;
    }
    return step;
}

} // namespace tavo::vision
