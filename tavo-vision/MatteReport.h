#pragma once

#include "PersonSegmenter.h"
#include "ReportWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::vision {

// The person's box at one moment of the output.
struct MatteFrameBox {
    double t = 0; // seconds from the start of the output, rounded to 3 decimals
    std::optional<MatteBox> box;

    bool operator==(const MatteFrameBox &) const = default;
};

// What one `matte` run reports.
struct MatteReport {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double fps = 0;
    std::int64_t frames = 0;
    std::optional<MatteBox> box;
    std::vector<MatteFrameBox> sampled;
    std::string out;
};

void writeJson(ReportWriter &writer, const MatteBox &box);
void writeJson(ReportWriter &writer, const MatteFrameBox &sample);
void writeJson(ReportWriter &writer, const MatteReport &report);

// The smallest box that holds `into` and `box`; `into` becomes `box` when it is still empty. The edges are
// added and subtracted as they are, without rounding again.
void unite(std::optional<MatteBox> &into, const MatteBox &box);

} // namespace tavo::vision
