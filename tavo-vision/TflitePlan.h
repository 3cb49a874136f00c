#pragma once
// How the network runner cuts each operator's work into parts for the cores, and what it charges each
// operator against its caps: the rules the reader applies to every operator and the kernels follow.

#include "TfliteModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavo::vision::tflite {

using Model = TfliteGraph::Model;
using Plan = Model::Op::Plan;
using Walk = Plan::Walk;

// --- Sharing the work out
// ------------------------------------------------------------------------------------------
//
// Each operator's output is cut at load into items (output positions, or blocks of them, times blocks of
// channels; for a pooling or mean whose output is a single item, chunks of its reduction), and a run hands
// runs of items to the cores. Whatever the output's shape, work large enough to be worth handing out so
// reaches every core: a single row spreads by its columns, a single position by its channels, a single value
// by its reduction. Only the reduction's chunks change what is summed with what, and they follow the shape
// alone, so a network computes the same values on any machine.

// Work below this many counted units (see `costPerRun`) runs on the calling thread: handing it out would
// cost more than it saves.
inline constexpr std::int64_t kPartWork = std::int64_t(1) << 15;
// More parts than cores, so that a core another program holds up delays little of an operator.
inline constexpr std::int64_t kMostParts = 256;
// Few-channel kernels compute this many output positions side by side: one position's channels alone
// would leave most of each step's arithmetic idle.
inline constexpr int kLanes = 16;
inline constexpr int kFewChannels = 8;
// A mean sums its input in chunks of this many pixels, each in order (a one-channel mean of several chunks in
// interleaved sums), and then the chunks in order; its channels in blocks of up to this many, side by side.
inline constexpr std::int64_t kMeanChunk = std::int64_t(1) << 14;
inline constexpr std::int64_t kMeanChannels = 1024;

inline int partsFor(std::int64_t items, std::uint64_t work)
{
    const std::int64_t wanted = std::int64_t(std::min<std::uint64_t>(work / kPartWork, kMostParts));
    return int(std::clamp<std::int64_t>(std::min(wanted, items), 1, kMostParts));
}

// The transposed convolution's items: the output's rows, each cut into the phases of its column stride, each
// phase into blocks of lanes.
inline std::int64_t transposeBlocksPerPhase(int stride, const Dims &out)
{
    const std::int64_t phaseColumns = (std::int64_t(out.w) + stride - 1) / stride;
    return (phaseColumns + kLanes - 1) / kLanes;
}

// The taps [first, end) of a window of `kernel` taps, `dilation` apart, that may reach an input of `in` along
// one axis from one of `out` outputs `stride` apart: tap k's offset k * dilation - pad (the input coordinate
// output 0 reads) lies in [-(out - 1) * stride, in - 1]. At most about (in + out * stride) / dilation of
// them, however long the kernel.
struct TapSpan {
    int first = 0, end = 0;
    std::size_t count() const { return std::size_t(end - first); }
};
inline TapSpan reachingTaps(int kernel, int stride, int pad, int dilation, int in, int out)
{
    const std::int64_t lowest = std::int64_t(pad) - (std::int64_t(out) - 1) * stride; // k * dilation at least
    const std::int64_t highest = std::int64_t(pad) + in - 1;                          // k * dilation at most
    const std::int64_t first = lowest <= 0 ? 0 : (lowest + dilation - 1) / dilation;
    const std::int64_t end = highest / dilation + 1;
    TapSpan span;
    span.first = int(std::clamp<std::int64_t>(first, 0, kernel));
    span.end = int(std::clamp<std::int64_t>(end, span.first, kernel));
    return span;
}

// Where the taps of `span` fall inside an input of `in` along one axis, for `out` outputs.
inline AxisReach axisReach(TapSpan span, int stride, int pad, int dilation, int in, int out)
{
    AxisReach reach;
    reach.first = span.first;
    reach.from.resize(span.count());
    reach.to.resize(span.count());
    for (int k = span.first; k < span.end; ++k) {
        const std::int64_t offset = std::int64_t(k) * dilation - pad; // input coordinate of output 0
        const std::int64_t first = offset >= 0 ? 0 : (stride - 1 - offset) / stride;
        const std::int64_t end = in - 1 - offset < 0 ? 0 : (in - 1 - offset) / stride + 1;
        const std::size_t at = std::size_t(k - span.first);
        reach.from[at] = int(std::clamp<std::int64_t>(first, 0, out));
        reach.to[at] = int(std::clamp<std::int64_t>(end, reach.from[at], out));
    }
    return reach;
}

// The input position a bilinear resize reads for output `position` of an axis scaled by `scale`.
inline Lerp interpolation(int position, float scale, bool halfPixel, int size)
{
    // Rounding may carry the last positions of a large output just past the input's last row or column.
    const float scaled = halfPixel ? (float(position) + 0.5f) * scale - 0.5f : float(position) * scale;
    const int lower = std::clamp(int(std::floor(scaled)), 0, size - 1);
    const int upper = std::clamp(int(std::ceil(scaled)), 0, size - 1);
    return {lower, upper, scaled - float(lower)};
}

inline float resizeScale(bool alignCorners, int inSize, int outSize)
{
    return alignCorners && outSize > 1 ? float(inSize - 1) / float(outSize - 1)
                                       : float(inSize) / float(outSize);
}

// The tables an operator keeps from its reading on, in values (an int, or a neighbour's index or share, is
// one): a windowed operator's reach of the taps that may reach its input along both axis (`rows`,
// `columns`), a resize's neighbours of each output column.
inline std::uint64_t tableValues(Model::Kind kind, TapSpan rows, TapSpan columns, const Dims &out)
{
    switch (kind) {
    case Model::Kind::conv:
    case Model::Kind::depthwise:
    case Model::Kind::averagePool:
        return 2 * (std::uint64_t(rows.count()) + std::uint64_t(columns.count()));
    case Model::Kind::resize:
        return 3 * std::uint64_t(out.w);
    default:
        return 0;
    }
}

// The plan of a windowed operator (a convolution, depthwise or transposed, or a pooling) writing `out`.
inline Plan windowPlan(const Model::Op &op, const Dims &out, std::uint64_t work)
{
    const Model::Kind kind = op.kind;
    Plan plan;
    const std::int64_t positions = std::int64_t(out.h) * out.w;
    const std::int64_t wanted = partsFor(std::numeric_limits<std::int64_t>::max(), work);
    if (out.c < kFewChannels && positions > 1) {
        // A transposed convolution's lanes are the columns of one phase of its stride, so they run along rows
        // only.
        const bool alongRows = out.w >= out.h || kind == Model::Kind::transposeConv;
        plan.walk = alongRows ? Walk::rowLanes : Walk::columnLanes;
        const std::int64_t along = alongRows ? out.w : out.h, across = alongRows ? out.h : out.w;
        plan.items = kind == Model::Kind::transposeConv
                         ? across * op.strideW * transposeBlocksPerPhase(op.strideW, out)
                         : across * ((along + kLanes - 1) / kLanes);
    } else {
        if (positions < wanted)
            plan.channelBlocks = int(std::min<std::int64_t>((wanted + positions - 1) / positions,
                                                            (out.c + kFewChannels - 1) / kFewChannels));
        plan.items = positions * plan.channelBlocks;
    }
    if (kind == Model::Kind::averagePool && plan.items == 1)
        plan.reductionChunks = int(std::min<std::int64_t>(wanted, op.kernelH));
    plan.items *= plan.reductionChunks;
    plan.parts = partsFor(plan.items, work);
    return plan;
}

// The values a pooling's block sums at once: a block of lanes of few channels, or one position's block of
// channels.
inline std::int64_t poolBlockValues(const Plan &plan, const Dims &out)
{
    return std::max<std::int64_t>(kLanes * kFewChannels,
                                  (out.c + plan.channelBlocks - 1) / plan.channelBlocks);
}

// Plan of an operator that writes each of `items` independently (values, or positions).
inline Plan flatPlan(std::int64_t items, std::uint64_t work)
{
    Plan plan;
    plan.items = std::max<std::int64_t>(items, 1);
    plan.parts = partsFor(plan.items, work);
    return plan;
}

// A mean's items: chunks of its pixels times blocks of its channels. Each channel's sum is the same however
// many blocks there are.
inline Plan meanPlan(const Dims &in, std::uint64_t work)
{
    Plan plan;
    plan.reductionChunks = int((std::int64_t(in.h) * in.w + kMeanChunk - 1) / kMeanChunk);
    plan.channelBlocks = int((in.c + kMeanChannels - 1) / kMeanChannels);
    plan.items = std::int64_t(plan.reductionChunks) * plan.channelBlocks;
    plan.parts = partsFor(plan.items, work);
    return plan;
}

// See `unitsPerStep`.
inline constexpr std::uint64_t kResizeUnitsPerStep = 3;

// --- What an operator costs
// -----------------------------------------------------------------------------------------
//
// An operator is charged, in the units `costPerRun` counts, its work (multiply-adds, taps and values written,
// see `Loader::readOp`), a fixed overhead, the calling thread's handing its parts out and taking them back,
// and the scratch its kernel fills on each run. One core is charged the same, with only the largest part of
// the work: small operators each run alone on the calling thread, so their work adds up there whatever the
// number of cores. Scratch lives only while its operator runs, so the largest counts towards the memory held.

// What one step of each kind costs, in units: a step is a multiply-add, a tap or a value written (see
// `Loader::readOp`). A resize's step, which finds and weighs four neighbours for each value it writes,
// reading them from wherever in its input they lie, is charged three. bench_vision_network_cap prints each
// kind's CPU time per charged unit on one core: on this machine under load every kind stays under the
// 5 ns a unit the cap on one core's work assumes (pooling and few-channel convolutions are the dearest,
// about 2 ns; a resize with this charge 0.25 ns).
inline std::uint64_t unitsPerStep(Model::Kind kind)
{
    return kind == Model::Kind::resize ? kResizeUnitsPerStep : 1;
}

// --- What an operator touches
//
// Memory is work too: a kernel that reads one value of each cache line it pulls in (a pooling whose lanes
// lie a line apart, windows that do not overlap) waits on memory far longer than it computes, 8-18 ns a line
// on a loaded machine against a fraction of a nanosecond a unit. So each operator is charged too, per line,
// the cache lines it reads and writes: the lines its window and stride reach in its input, read again for
// each output row (or column) unless the rows that one spans stay in the cache; its weights, once when they
// stay in the cache, else for each block of its output; and its output.
inline constexpr std::uint64_t kLineFloats = 16;
inline constexpr std::uint64_t kLineUnits = 16;
// What stays in a core's cache while an operator works through it.
inline constexpr std::uint64_t kCachedLines = (std::uint64_t(256) << 10) / 64;

// The lines of `count` values laid out together, from a line's start.
inline std::uint64_t linesOf(std::uint64_t count)
{
    return (count + kLineFloats - 1) / kLineFloats;
}
// The lines `count` values together touch, wherever they start.
inline std::uint64_t spanLines(std::uint64_t count)
{
    return count ? (count + kLineFloats - 2) / kLineFloats + 1 : 0;
}

// The lines a walk reads of an input whose lines (rows, or columns for lanes down columns) one output line's
// window reaches `reach` of, `pairs` times in all (output lines by window lines that reach the input) over
// `distinct` input lines, each input line's reading touching `perLine` cache lines.
inline std::uint64_t readLines(std::uint64_t reach, std::uint64_t pairs, std::uint64_t distinct,
                               std::uint64_t perLine)
{
    const bool cached = reach * perLine <= kCachedLines;
    return (cached ? std::min(pairs, distinct) : pairs) * perLine;
}

struct Reaches {
    std::uint64_t rows = 0, columns = 0;         // window rows and columns that reach the input
    std::uint64_t rowPairs = 0, columnPairs = 0; // output rows (columns) by window rows (columns) reaching
};

// The lines a windowed operator (a convolution, depthwise or transposed, or a pooling) with `weights` values
// read for each item touches, and of its output.
inline std::uint64_t windowedLines(const Plan &plan, const Reaches &r, const Dims &in, const Dims &out,
                                   std::uint64_t weights)
{
    const std::uint64_t pixel = spanLines(std::uint64_t(in.c));
    std::uint64_t lines = 0;
    if (plan.walk == Walk::columnLanes) {
        // Down the columns: each pixel a line of its own.
        const std::uint64_t perColumn = std::min(std::uint64_t(in.h), r.rowPairs) * pixel;
        lines = readLines(r.columns, r.columnPairs, std::uint64_t(in.w), perColumn) +
                std::uint64_t(out.h) * std::uint64_t(out.w) * spanLines(std::uint64_t(out.c));
    } else {
        const std::uint64_t perRow =
            std::min(spanLines(std::uint64_t(in.w) * std::uint64_t(in.c)), r.columnPairs * pixel);
        lines = readLines(r.rows, r.rowPairs, std::uint64_t(in.h), perRow) + linesOf(out.count());
    }
    const std::uint64_t weightLines = linesOf(weights);
    return lines + (weightLines <= kCachedLines
                        ? weightLines
                        : std::uint64_t(plan.items) * linesOf(weights / std::uint64_t(plan.channelBlocks)));
}

// The lines an element-wise operator, an activation, a mean or a resize touches.
inline std::uint64_t flatLines(Model::Kind kind, const Dims &in, const Dims *other, const Dims &out)
{
    const std::uint64_t written = linesOf(out.count());
    switch (kind) {
    case Model::Kind::add:
    case Model::Kind::mul: {
        // A side broadcast over the output is read again as the output goes, unless it stays in the cache.
        const auto side = [&](const Dims &d) {
            return d == out || linesOf(d.count()) <= kCachedLines ? linesOf(d.count()) : written;
        };
        return side(in) + side(*other) + written;
    }
    case Model::Kind::mean:
        return linesOf(in.count()) + written;
    case Model::Kind::resize: {
        // Each output row reads two input rows, of each the neighbours of its columns.
        const std::uint64_t perRow = std::min(spanLines(std::uint64_t(in.w) * std::uint64_t(in.c)),
                                              2 * std::uint64_t(out.w) * spanLines(std::uint64_t(in.c)));
        return readLines(2, 2 * std::uint64_t(out.h), std::uint64_t(in.h), perRow) + written;
    }
    default:
        return linesOf(in.count()) + written;
    }
}

// Units any operator costs, however little it computes.
inline constexpr std::uint64_t kOperatorOverhead = 64;
// Units that waking the cores for an operator and waiting for the last costs the calling thread: about the
// work below which an operator is not handed out at all.
inline constexpr std::uint64_t kHandOutOverhead = std::uint64_t(kPartWork);

struct Charge {
    std::uint64_t work = 0;    // towards `costPerRun`
    std::uint64_t oneCore = 0; // towards `longestSharePerRun`
    std::uint64_t scratch = 0; // values its kernel allocates for a run (a double or a count is two)
};

// The scratch a kernel allocates on each run, as its kernel below sizes it.
inline std::uint64_t scratchValues(const Model::Op &op, const Dims &in, const Dims &out)
{
    const Plan &plan = op.plan;
    const std::uint64_t parts = std::uint64_t(plan.parts), chunks = std::uint64_t(plan.reductionChunks);
    if (op.kind == Model::Kind::mean) {
        const std::uint64_t block = std::uint64_t((in.c + plan.channelBlocks - 1) / plan.channelBlocks);
        return 2 * (chunks > 1 ? chunks * std::uint64_t(in.c) : 0) + 2 * parts * block;
    }
    if (op.kind != Model::Kind::averagePool)
        return 0;
    if (chunks > 1)
        return chunks * (out.count() + 2 * std::uint64_t(out.h) * std::uint64_t(out.w));
    return parts * std::uint64_t(poolBlockValues(plan, out));
}

inline Charge chargeOf(const Model::Op &op, const Dims &in, const Dims &out)
{
    Charge charge;
    charge.scratch = scratchValues(op, in, out);
    const std::uint64_t fixed =
        kOperatorOverhead + (op.plan.parts > 1 ? kHandOutOverhead : 0) + charge.scratch;
    // The largest part holds as many items as any.
    const std::int64_t mostItems = (op.plan.items + op.plan.parts - 1) / op.plan.parts;
    charge.work = op.work + fixed;
    charge.oneCore =
        std::uint64_t(std::ceil(double(op.work) * double(mostItems) / double(op.plan.items))) + fixed;
    return charge;
}

} // namespace tavo::vision::tflite
