/*
 * Writes a matte run's report as JSON objects, with the keys in the order of the calls, and grows
 * the one box that covers the person across samples.
 */
#include "MatteReport.h"

#include <algorithm>

namespace tavo::vision {

void writeJson(ReportWriter &writer, const MatteBox &box)
{
    writer.beginObject();
    writer.field("x", box.x);
    writer.field("y", box.y);
    writer.field("w", box.w);
    writer.field("h", box.h);
    writer.endObject();
}

void writeJson(ReportWriter &writer, const MatteFrameBox &sample)
{
    writer.beginObject();
    writer.field("t", sample.t);
    writer.field("box", sample.box);
    writer.endObject();
}

void writeJson(ReportWriter &writer, const MatteReport &report)
{
    writer.beginObject();
    writer.field("width", report.width);
    writer.field("height", report.height);
    writer.field("fps", report.fps);
    writer.field("frames", report.frames);
    writer.field("box", report.box);
    writer.field("sampled", report.sampled);
    writer.field("out", report.out);
    writer.endObject();
}

void unite(std::optional<MatteBox> &into, const MatteBox &box)
{
    if (!into) {
        into = box;
        return;
    }
    // The size comes from the outermost edges, not from the larger width: x 0.2 with w 0.3 and x
    // 0.4 with w 0.3 reach 0.5 and 0.7, so the union has x 0.2 and w 0.5.
    const double x = std::min(into->x, box.x);
    const double y = std::min(into->y, box.y);
    const double w = std::max(into->x + into->w, box.x + box.w) - x;
    const double h = std::max(into->y + into->h, box.y + box.h) - y;
    into = MatteBox{x, y, w, h};
}

} // namespace tavo::vision
