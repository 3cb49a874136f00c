#include "TfliteKernels.h"

#include "TflitePlan.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include <pthread.h>

namespace tavo::vision::tflite {

namespace {

// The work between two looks at the watchdog's deadline, in charged units: a few milliseconds.
constexpr std::uint64_t kWorkBetweenLooks = std::uint64_t(1) << 22;

// The running operator and its watchdog, for forItems.
thread_local Watchdog *t_watchdog = nullptr;
thread_local std::uint64_t t_work = 0;

// Runs body(part, first, last) over the operator's items [0, plan.items), in plan.parts runs side by side,
// each run in steps of about kWorkBetweenLooks units; a step begins only while the watchdog has not fired.
template <class Body> void forItems(const Plan &plan, Body body)
{
    Watchdog &watchdog = *t_watchdog;
    const std::int64_t items = plan.items, parts = plan.parts;
    const std::int64_t step =
        std::max<std::int64_t>(1, std::int64_t(double(items) * double(kWorkBetweenLooks) /
                                               double(std::max<std::uint64_t>(t_work, 1))));
    const auto inSteps = [&, step](int part, std::int64_t first, std::int64_t last) {
        watchdog.taking();
        for (std::int64_t at = first; at < last && !watchdog.expired(); at += step) {
            body(part, at, std::min(last, at + step));
            watchdog.stepDone();
        }
    };
    if (plan.parts <= 1) {
        inSteps(0, std::int64_t(0), plan.items);
        return;
    }
    watchdog.handOut();
    cv::parallel_for_(
        cv::Range(0, plan.parts),
        [&](const cv::Range &range) {
            for (int part = range.start; part < range.end; ++part)
                inSteps(part, items * part / parts, items * (part + 1) / parts);
        },
        plan.parts);
    watchdog.takeBack();
}

// The operator's scratch (see `scratchValues`), carved from the model's: `count` values of T from `at` bytes
// on, each kind of value on its own alignment.
template <class T> T *carve(std::byte *scratch, std::size_t &at, std::size_t count)
{
    at = (at + alignof(T) - 1) / alignof(T) * alignof(T);
    T *out = reinterpret_cast<T *>(scratch + at);
    at += count * sizeof(T);
    return out;
}

// acc[l * accStep] += x[l * xStep] * w for l in [0, n): the few-channel kernels' step, over positions side by
// side (each position's sum keeps its own order).
inline void laneMulAdd(float *__restrict acc, int accStep, const float *__restrict x, std::ptrdiff_t xStep,
                       float w, int n)
{
    if (accStep == 1 && xStep == 1) {
        for (int l = 0; l < n; ++l)
            acc[l] += x[l] * w;
    } else {
        for (int l = 0; l < n; ++l)
            acc[std::ptrdiff_t(l) * accStep] += x[std::ptrdiff_t(l) * xStep] * w;
    }
}

inline void laneAdd(float *__restrict acc, int accStep, const float *__restrict x, std::ptrdiff_t xStep,
                    int n)
{
    for (int l = 0; l < n; ++l)
        acc[std::ptrdiff_t(l) * accStep] += x[std::ptrdiff_t(l) * xStep];
}

// Begins channels [k0, k1) of `o` at the bias, or at zero without one.
inline void startAtBias(float *o, const float *bias, int k0, int k1)
{
    if (bias)
        std::copy(bias + k0, bias + k1, o + k0);
    else
        std::fill(o + k0, o + k1, 0.0f);
}

// --- The kernels
// --------------------------------------------------------------------------------------------------

void activate(float *values, std::size_t count, int activation)
{
    switch (activation) {
    case schema::reluActivation:
        for (std::size_t i = 0; i < count; ++i)
            values[i] = std::max(values[i], 0.0f);
        break;
    case schema::reluN1To1:
        for (std::size_t i = 0; i < count; ++i)
            values[i] = std::clamp(values[i], -1.0f, 1.0f);
        break;
    case schema::relu6Activation:
        for (std::size_t i = 0; i < count; ++i)
            values[i] = std::clamp(values[i], 0.0f, 6.0f);
        break;
    default:
        break;
    }
}

// A block of output positions computed together: `lanes` positions from (oy, ox) along a row or a column,
// its channels [k0, k1), its window's rows [ky0, ky1).
struct Block {
    int oy = 0, ox = 0, lanes = 1;
    bool alongColumn = false;
    int k0 = 0, k1 = 0;
    int ky0 = 0, ky1 = 0;
    int chunk = 0;
};

// The windowed kernels' (convolution, depthwise, pooling) walk over a window: the taps in the order a single
// position takes them, rows then columns, each with the lanes it reaches inside the input.
struct Window {
    const Model::Op &op;
    Dims in, out;
    // Planned as the model was read.
    const AxisReach &rows = op.rows, &columns = op.columns;

    Window(const Model::Op &o, const Dims &i, const Dims &d) : op(o), in(i), out(d) {}

    Block block(std::int64_t item) const
    {
        const Plan &plan = op.plan;
        Block b;
        b.chunk = int(item % plan.reductionChunks);
        item /= plan.reductionChunks;
        b.ky0 = int(std::int64_t(op.kernelH) * b.chunk / plan.reductionChunks);
        b.ky1 = int(std::int64_t(op.kernelH) * (b.chunk + 1) / plan.reductionChunks);
        if (plan.walk == Walk::positions) {
            const std::int64_t position = item / plan.channelBlocks;
            const int channelBlock = int(item % plan.channelBlocks);
            b.oy = int(position / out.w);
            b.ox = int(position % out.w);
            b.k0 = int(std::int64_t(out.c) * channelBlock / plan.channelBlocks);
            b.k1 = int(std::int64_t(out.c) * (channelBlock + 1) / plan.channelBlocks);
            return b;
        }
        b.alongColumn = plan.walk == Walk::columnLanes;
        const int along = b.alongColumn ? out.h : out.w;
        const std::int64_t blocks = (along + kLanes - 1) / kLanes;
        const int across = int(item / blocks), first = int(item % blocks) * kLanes;
        b.oy = b.alongColumn ? first : across;
        b.ox = b.alongColumn ? across : first;
        b.lanes = std::min(kLanes, along - first);
        b.k1 = out.c;
        return b;
    }

    // Input values from one lane to the next, and output values.
    std::ptrdiff_t inputStep(const Block &b) const
    {
        return b.alongColumn ? std::ptrdiff_t(op.strideH) * in.w * in.c : std::ptrdiff_t(op.strideW) * in.c;
    }
    std::ptrdiff_t outputStep(const Block &b) const
    {
        return b.alongColumn ? std::ptrdiff_t(out.w) * out.c : out.c;
    }
    float *output(float *values, const Block &b) const
    {
        return values + (std::size_t(b.oy) * out.w + b.ox) * out.c;
    }

    // tap(index, x, lo, hi) for each tap of the block's rows that reaches the input from some lane: x is
    // the input pixel lane `lo` reads, lanes [lo, hi) read it.
    template <class Tap> void walk(const Block &b, const float *input, Tap tap) const
    {
        // Taps outside the tables' spans reach the input from no output.
        const int ky0 = std::max(b.ky0, rows.first), ky1 = std::min(b.ky1, rows.end());
        const int kx0 = columns.first, kx1 = columns.end();
        for (int ky = ky0; ky < ky1; ++ky) {
            const int from = rows.from[std::size_t(ky - rows.first)],
                      to = rows.to[std::size_t(ky - rows.first)];
            int lo = 0, hi = b.lanes;
            if (b.alongColumn) {
                lo = std::max(0, from - b.oy);
                hi = std::min(b.lanes, to - b.oy);
                if (lo >= hi)
                    continue;
            } else if (b.oy < from || b.oy >= to) {
                continue;
            }
            const int iy = (b.oy + (b.alongColumn ? lo : 0)) * op.strideH - op.padTop + ky * op.dilationH;
            for (int kx = kx0; kx < kx1; ++kx) {
                const int xFrom = columns.from[std::size_t(kx - columns.first)],
                          xTo = columns.to[std::size_t(kx - columns.first)];
                int l0 = lo, l1 = hi;
                if (b.alongColumn) {
                    if (b.ox < xFrom || b.ox >= xTo)
                        continue;
                } else {
                    l0 = std::max(0, xFrom - b.ox);
                    l1 = std::min(b.lanes, xTo - b.ox);
                    if (l0 >= l1)
                        continue;
                }
                const int ix =
                    (b.ox + (b.alongColumn ? 0 : l0)) * op.strideW - op.padLeft + kx * op.dilationW;
                tap(ky * op.kernelW + kx, input + (std::size_t(iy) * in.w + ix) * in.c, l0, l1);
            }
        }
    }
};

// Lanes' sums, `channels` a lane, begun at the bias; stored through the activation.
struct LaneSums {
    float values[kLanes * kFewChannels];
    int channels;

    LaneSums(const Block &b, int count, const float *bias) : channels(count)
    {
        for (int l = 0; l < b.lanes; ++l)
            for (int k = 0; k < channels; ++k)
                values[l * channels + k] = bias ? bias[k] : 0.0f;
    }

    void store(float *output, std::ptrdiff_t step, int lanes, int activation) const
    {
        for (int l = 0; l < lanes; ++l) {
            float *o = output + l * step;
            std::copy_n(values + l * channels, channels, o);
            activate(o, std::size_t(channels), activation);
        }
    }
};

// A convolution's or depthwise's walk, each value begun at the bias and ended by the activation: a block of
// lanes adds each tap through laneTap(sums, tap, x, lo, hi, step), one position's channels [k0, k1) through
// positionTap(o, block, tap, x).
template <class LaneTap, class PositionTap>
void runWeighted(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out, LaneTap laneTap,
                 PositionTap positionTap)
{
    const Window window(op, in.dims, out.dims);
    const int outC = out.dims.c;
    const float *input = in.data;
    float *output = out.data;
    forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
        for (std::int64_t item = first; item < last; ++item) {
            const Block b = window.block(item);
            if (op.plan.walk != Walk::positions) {
                LaneSums sums(b, outC, op.bias);
                const std::ptrdiff_t step = window.inputStep(b);
                window.walk(b, input, [&](int tap, const float *x, int lo, int hi) {
                    laneTap(sums.values + lo * outC, tap, x, hi - lo, step);
                });
                sums.store(window.output(output, b), window.outputStep(b), b.lanes, op.activation);
                continue;
            }
            float *o = window.output(output, b);
            startAtBias(o, op.bias, b.k0, b.k1);
            window.walk(b, input, [&](int tap, const float *x, int, int) { positionTap(o, b, tap, x); });
            activate(o + b.k0, std::size_t(b.k1 - b.k0), op.activation);
        }
    });
}

void runConv(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const int inC = in.dims.c, outC = out.dims.c;
    const float *weights = op.weights;
    runWeighted(
        op, in, out,
        [&](float *sums, int tap, const float *x, int lanes, std::ptrdiff_t step) {
            const float *w = weights + std::size_t(tap) * inC * outC;
            if (outC == 1 && inC <= 4) {
                // A picture's few channels into one: each lane's sum kept in a register over its channels.
                for (int l = 0; l < lanes; ++l) {
                    const float *xl = x + l * step;
                    float sum = sums[l];
                    for (int c = 0; c < inC; ++c)
                        sum += xl[c] * w[c];
                    sums[l] = sum;
                }
                return;
            }
            for (int c = 0; c < inC; ++c)
                for (int k = 0; k < outC; ++k)
                    laneMulAdd(sums + k, outC, x + c, step, w[c * outC + k], lanes);
        },
        [&](float *o, const Block &b, int tap, const float *i) {
            const float *w = weights + std::size_t(tap) * inC * outC;
            for (int c = 0; c < inC; ++c) {
                const float v = i[c];
                const float *wr = w + std::size_t(c) * outC;
                for (int k = b.k0; k < b.k1; ++k)
                    o[k] += v * wr[k];
            }
        });
}

void runDepthwise(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const int outC = out.dims.c, m = op.multiplier;
    const float *weights = op.weights;
    runWeighted(
        op, in, out,
        [&](float *sums, int tap, const float *x, int lanes, std::ptrdiff_t step) {
            const float *w = weights + std::size_t(tap) * outC;
            for (int k = 0; k < outC; ++k)
                laneMulAdd(sums + k, outC, x + k / m, step, w[k], lanes);
        },
        [&](float *o, const Block &b, int tap, const float *i) {
            const float *w = weights + std::size_t(tap) * outC;
            if (m == 1) {
                for (int k = b.k0; k < b.k1; ++k)
                    o[k] += i[k] * w[k];
            } else {
                for (int k = b.k0; k < b.k1; ++k)
                    o[k] += i[k / m] * w[k];
            }
        });
}

// Sums `n` values `step` apart in four interleaved sums, then those in order: where the order is the
// kernel's own to choose (a reduction cut into chunks), four times as fast as one running sum.
template <class Sum> Sum interleavedSum(const float *x, std::ptrdiff_t step, std::ptrdiff_t n)
{
    Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::ptrdiff_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += x[i * step];
        s1 += x[(i + 1) * step];
        s2 += x[(i + 2) * step];
        s3 += x[(i + 3) * step];
    }
    for (; i < n; ++i)
        s0 += x[i * step];
    return (s0 + s1) + (s2 + s3);
}

// Averages over the window's positions that fall inside the input (padding is not counted).
void runAveragePool(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out, std::byte *scratch)
{
    const Window window(op, in.dims, out.dims);
    const Dims id = in.dims, od = out.dims;
    const int channels = od.c;
    const float *input = in.data;
    float *output = out.data;
    const int chunks = op.plan.reductionChunks;
    if (chunks > 1) {
        // The output is one block (its lanes, or its one position, are all its positions): each chunk of the
        // window's rows is summed apart, row by row, and then the chunks in order.
        const std::size_t positions = std::size_t(od.h) * od.w, outputs = od.count();
        std::size_t at = 0;
        float *const partSums = carve<float>(scratch, at, outputs * std::size_t(chunks));
        std::int64_t *const partCounts = carve<std::int64_t>(scratch, at, positions * std::size_t(chunks));
        forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
            for (std::int64_t item = first; item < last; ++item) {
                const Block b = window.block(item);
                for (std::size_t p = 0; p < positions; ++p) {
                    const int oy = int(p) / od.w, ox = int(p) % od.w;
                    // The window's columns inside the input: ix = ox * stride - pad + kx in [0, id.w).
                    const std::int64_t left = std::int64_t(ox) * op.strideW - op.padLeft;
                    const int kx0 = int(std::clamp<std::int64_t>(-left, 0, op.kernelW));
                    const int kx1 = int(std::clamp<std::int64_t>(id.w - left, kx0, op.kernelW));
                    float *sums = partSums + std::size_t(b.chunk) * outputs + p * std::size_t(channels);
                    std::fill_n(sums, channels, 0.0f);
                    std::int64_t count = 0;
                    for (int ky = b.ky0; ky < b.ky1; ++ky) {
                        const std::int64_t iy = std::int64_t(oy) * op.strideH - op.padTop + ky;
                        if (iy < 0 || iy >= id.h || kx0 >= kx1)
                            continue;
                        const float *x =
                            input + (std::size_t(iy) * id.w + std::size_t(left + kx0)) * channels;
                        for (int c = 0; c < channels; ++c)
                            sums[c] += interleavedSum<float>(x + c, channels, kx1 - kx0);
                        count += kx1 - kx0;
                    }
                    partCounts[std::size_t(b.chunk) * positions + p] = count;
                }
            }
        });
        for (std::size_t p = 0; p < positions; ++p) {
            std::int64_t count = 0;
            for (int chunk = 0; chunk < chunks; ++chunk)
                count += partCounts[std::size_t(chunk) * positions + p];
            float *o = output + p * std::size_t(channels);
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int chunk = 0; chunk < chunks; ++chunk)
                    sum +=
                        partSums[std::size_t(chunk) * outputs + p * std::size_t(channels) + std::size_t(c)];
                o[c] = count ? sum / float(count) : 0.0f;
            }
            activate(o, std::size_t(channels), op.activation);
        }
        return;
    }
    forItems(op.plan, [&](int part, std::int64_t first, std::int64_t last) {
        const std::size_t block = std::size_t(poolBlockValues(op.plan, od));
        std::size_t at = block * std::size_t(part) * sizeof(float);
        float *s = carve<float>(scratch, at, block);
        for (std::int64_t item = first; item < last; ++item) {
            const Block b = window.block(item);
            const int width = b.k1 - b.k0;
            std::fill_n(s, b.lanes * width, 0.0f);
            int counts[kLanes] = {};
            const std::ptrdiff_t step = window.inputStep(b);
            window.walk(b, input, [&](int, const float *x, int lo, int hi) {
                for (int c = 0; c < width; ++c)
                    laneAdd(s + lo * width + c, width, x + b.k0 + c, step, hi - lo);
                for (int l = lo; l < hi; ++l)
                    ++counts[l];
            });
            const std::ptrdiff_t outStep = window.outputStep(b);
            float *o = window.output(output, b);
            for (int l = 0; l < b.lanes; ++l) {
                float *ol = o + l * outStep + b.k0;
                for (int c = 0; c < width; ++c)
                    ol[c] = counts[l] ? s[l * width + c] / float(counts[l]) : 0.0f;
                activate(ol, std::size_t(width), op.activation);
            }
        }
    });
}

// Each input pixel spreads its kernel-sized patch over the output, `stride` apart; an output position gathers
// from the input pixels whose patches reach it, the taps of its phase of the stride, in the kernel's order.
// Few-channel outputs take the columns of one phase side by side: neighbouring input pixels feed them.
void runTransposeConv(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const Dims id = in.dims, od = out.dims;
    const int inC = id.c, outC = od.c;
    const float *input = in.data;
    float *output = out.data;
    // The input rows (or columns) whose patches reach output coordinate o, as [low, high]; the tap of input
    // coordinate i is o + pad - i * stride.
    const auto reach = [](int o, int pad, int stride, int kernel, int size) {
        const std::int64_t shifted = std::int64_t(o) + pad;
        const std::int64_t past = shifted - kernel + 1; // the lowest tap is kernel - 1
        const std::int64_t low = past <= 0 ? 0 : (past + stride - 1) / stride;
        const std::int64_t high = std::min<std::int64_t>(size - 1, shifted / stride);
        return std::pair<int, int>(int(low), int(high));
    };
    const std::int64_t blocksPerPhase =
        op.plan.walk == Walk::rowLanes ? transposeBlocksPerPhase(op.strideW, od) : 1;
    forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
        for (std::int64_t item = first; item < last; ++item) {
            if (op.plan.walk == Walk::positions) {
                const std::int64_t position = item / op.plan.channelBlocks;
                const int block = int(item % op.plan.channelBlocks);
                const int oy = int(position / od.w), ox = int(position % od.w);
                const int k0 = int(std::int64_t(outC) * block / op.plan.channelBlocks);
                const int k1 = int(std::int64_t(outC) * (block + 1) / op.plan.channelBlocks);
                float *o = output + std::size_t(position) * outC;
                startAtBias(o, op.bias, k0, k1);
                const auto [yLow, yHigh] = reach(oy, op.padTop, op.strideH, op.kernelH, id.h);
                const auto [xLow, xHigh] = reach(ox, op.padLeft, op.strideW, op.kernelW, id.w);
                for (int iy = yHigh; iy >= yLow; --iy) {
                    const int ky = oy + op.padTop - iy * op.strideH;
                    for (int ix = xHigh; ix >= xLow; --ix) {
                        const int kx = ox + op.padLeft - ix * op.strideW;
                        const float *i = input + (std::size_t(iy) * id.w + ix) * inC;
                        const float *w = op.weights + std::size_t(ky * op.kernelW + kx) * inC * outC;
                        for (int c = 0; c < inC; ++c) {
                            const float v = i[c];
                            const float *wr = w + std::size_t(c) * outC;
                            for (int k = k0; k < k1; ++k)
                                o[k] += v * wr[k];
                        }
                    }
                }
                activate(o + k0, std::size_t(k1 - k0), op.activation);
                continue;
            }
            // Lanes: columns phase, phase + stride, ... of row oy.
            const int oy = int(item / (std::int64_t(op.strideW) * blocksPerPhase));
            const int phase = int(item / blocksPerPhase % op.strideW);
            const int firstColumn = phase + int(item % blocksPerPhase) * kLanes * op.strideW;
            if (firstColumn >= od.w)
                continue;
            Block b;
            b.lanes = std::min<int>(kLanes, (od.w - 1 - firstColumn) / op.strideW + 1);
            LaneSums sums(b, outC, op.bias);
            const auto [yLow, yHigh] = reach(oy, op.padTop, op.strideH, op.kernelH, id.h);
            // Lane l's input column for tap kx is firstInput + l, where kx = firstColumn + pad - firstInput *
            // stride; the phase's taps are the kx of one remainder.
            const int shifted = firstColumn + op.padLeft;
            for (int iy = yHigh; iy >= yLow; --iy) {
                const int ky = oy + op.padTop - iy * op.strideH;
                for (int kx = shifted % op.strideW; kx < op.kernelW; kx += op.strideW) {
                    const int firstInput = (shifted - kx) / op.strideW;
                    const int lo = std::max(0, -firstInput), hi = std::min(b.lanes, id.w - firstInput);
                    if (lo >= hi)
                        continue;
                    const float *x = input + (std::size_t(iy) * id.w + firstInput + lo) * inC;
                    const float *w = op.weights + std::size_t(ky * op.kernelW + kx) * inC * outC;
                    for (int c = 0; c < inC; ++c)
                        for (int k = 0; k < outC; ++k)
                            laneMulAdd(sums.values + lo * outC + k, outC, x + c, inC, w[c * outC + k],
                                       hi - lo);
                }
            }
            sums.store(output + (std::size_t(oy) * od.w + firstColumn) * outC,
                       std::ptrdiff_t(op.strideW) * outC, b.lanes, op.activation);
        }
    });
}

// Element-wise with broadcasting: a side whose height, width or channels is 1 repeats along that axis. The
// plan's items are values when both sides have the output's shape, else positions.
template <class F>
void runElementwise(const Model::Op &op, const Model::Tensor &a, const Model::Tensor &b, Model::Tensor &out,
                    F f)
{
    const Dims ad = a.dims, bd = b.dims, od = out.dims;
    const float *pa = a.data;
    const float *pb = b.data;
    float *po = out.data;
    const bool same = ad == od && bd == od;
    forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
        if (same) {
            for (std::int64_t i = first; i < last; ++i)
                po[i] = f(pa[i], pb[i]);
            activate(po + first, std::size_t(last - first), op.activation);
            return;
        }
        for (std::int64_t p = first; p < last; ++p) {
            const int y = int(p / od.w), x = int(p % od.w);
            const float *ra = pa + (std::size_t(ad.h == 1 ? 0 : y) * ad.w + (ad.w == 1 ? 0 : x)) * ad.c;
            const float *rb = pb + (std::size_t(bd.h == 1 ? 0 : y) * bd.w + (bd.w == 1 ? 0 : x)) * bd.c;
            float *ro = po + std::size_t(p) * od.c;
            for (int c = 0; c < od.c; ++c)
                ro[c] = f(ra[ad.c == 1 ? 0 : c], rb[bd.c == 1 ? 0 : c]);
            activate(ro, std::size_t(od.c), op.activation);
        }
    });
}

// An activation of its own, value by value.
template <class F> void runActivation(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out, F f)
{
    const float *a = in.data;
    float *o = out.data;
    forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
        for (std::int64_t i = first; i < last; ++i)
            o[i] = f(a[i]);
    });
}

// In double precision, pixel by pixel in chunks, the chunks side by side and then summed in order; a
// channel's sum is the same whichever block of channels it falls in. A single chunk's sums are the means.
void runMean(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out, std::byte *scratch)
{
    const Dims id = in.dims;
    const std::size_t channels = std::size_t(id.c), pixels = std::size_t(id.h) * id.w;
    const std::int64_t chunks = op.plan.reductionChunks, blocks = op.plan.channelBlocks;
    const std::size_t widest = (channels + std::size_t(blocks) - 1) / std::size_t(blocks);
    std::size_t at = 0;
    double *const partSums = carve<double>(scratch, at, chunks > 1 ? std::size_t(chunks) * channels : 0);
    double *const partsSums = carve<double>(scratch, at, std::size_t(op.plan.parts) * widest);
    const float *input = in.data;
    const double count = double(pixels);
    forItems(op.plan, [&](int part, std::int64_t first, std::int64_t last) {
        // Summed here, not in partSums, where the chunks' sums share cache lines between cores.
        double *const sum = partsSums + std::size_t(part) * widest;
        for (std::int64_t item = first; item < last; ++item) {
            const std::int64_t chunk = item / blocks, block = item % blocks;
            const std::size_t k0 = channels * std::size_t(block) / std::size_t(blocks);
            const std::size_t k1 = channels * std::size_t(block + 1) / std::size_t(blocks);
            std::fill_n(sum, widest, 0.0);
            const std::size_t begin = std::size_t(chunk) * kMeanChunk;
            const std::size_t end = std::min(pixels, begin + kMeanChunk);
            if (channels == 1 && chunks > 1) {
                sum[0] = interleavedSum<double>(input + begin, 1, std::ptrdiff_t(end - begin));
            } else {
                for (std::size_t p = begin; p < end; ++p)
                    for (std::size_t c = k0; c < k1; ++c)
                        sum[c - k0] += input[p * channels + c];
            }
            if (chunks > 1) {
                std::copy_n(sum, k1 - k0, partSums + std::size_t(chunk) * channels + k0);
            } else {
                for (std::size_t c = k0; c < k1; ++c)
                    out.data[c] = float(sum[c - k0] / count);
            }
        }
    });
    if (chunks == 1)
        return;
    for (std::size_t c = 0; c < channels; ++c) {
        double sum = partSums[c];
        for (std::int64_t chunk = 1; chunk < chunks; ++chunk)
            sum += partSums[std::size_t(chunk) * channels + c];
        out.data[c] = float(sum / count);
    }
}

// The plan's items are the output's positions; each row's neighbours are found once, each column's were
// when the model was read.
void runResize(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const Dims id = in.dims, od = out.dims;
    const float sy = resizeScale(op.alignCorners, id.h, od.h);
    const float *input = in.data;
    float *output = out.data;
    const Lerp *columns = op.columnLerps.data();
    forItems(op.plan, [&](int, std::int64_t first, std::int64_t last) {
        for (std::int64_t p = first; p < last;) {
            const int y = int(p / od.w), x0 = int(p % od.w);
            const int x1 = int(std::min<std::int64_t>(od.w, x0 + (last - p)));
            const Lerp ly = interpolation(y, sy, op.halfPixel, id.h);
            const float *top = input + std::size_t(ly.lower) * id.w * id.c;
            const float *bottom = input + std::size_t(ly.upper) * id.w * id.c;
            float *o = output + std::size_t(p) * od.c;
            for (int x = x0; x < x1; ++x, o += od.c) {
                const Lerp &lx = columns[x];
                const float *a = top + std::size_t(lx.lower) * id.c;
                const float *b = top + std::size_t(lx.upper) * id.c;
                const float *c = bottom + std::size_t(lx.lower) * id.c;
                const float *d = bottom + std::size_t(lx.upper) * id.c;
                const float wa = (1 - ly.fraction) * (1 - lx.fraction), wb = (1 - ly.fraction) * lx.fraction;
                const float wc = ly.fraction * (1 - lx.fraction), wd = ly.fraction * lx.fraction;
                for (int k = 0; k < od.c; ++k)
                    o[k] = a[k] * wa + b[k] * wb + c[k] * wc + d[k] * wd;
            }
            p += x1 - x0;
        }
    });
}

} // namespace

std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

// How much time may pass on the wall before a thread's CPU time is read and counted while it works.
constexpr auto kCountEvery = std::chrono::milliseconds(1);

std::int64_t cpuNanoseconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

clockid_t ownCpuClock()
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    ::pthread_getcpuclockid(::pthread_self(), &clock);
    return clock;
}

// Numbers every operator handed out, in any run, so that a thread knows when it takes its first part of one.
std::atomic<std::uint64_t> g_handOuts{0};

// What a thread taking parts knows of the operator it last took a part of: where it is counted (nothing when
// the operator's threads were too many, and it counts its time itself, from `t_counted`), and when.
thread_local const clockid_t t_clock = ownCpuClock();
thread_local std::uint64_t t_handOut = 0;
thread_local Watchdog::Taker *t_taker = nullptr;
thread_local std::int64_t t_counted = 0;
thread_local std::chrono::steady_clock::time_point t_countedAt;

} // namespace

void Watchdog::start()
{
    m_caller.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_callerCounted = threadCpuNanoseconds();
    m_callerCountedAt = std::chrono::steady_clock::now();
}

void Watchdog::handOut()
{
    m_takerCount.store(0, std::memory_order_relaxed);
    m_handOut.store(g_handOuts.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void Watchdog::takeBack()
{
    // Each thread that took parts, from when it was last counted until now: its share is done.
    const int takers = std::min(m_takerCount.load(std::memory_order_relaxed), kMostTakers);
    for (int i = 0; i < takers; ++i) {
        const Taker &taker = m_takers[i];
        count(cpuNanoseconds(taker.clock.load(std::memory_order_relaxed)) -
              taker.counted.load(std::memory_order_relaxed));
    }
    m_handOut.store(0, std::memory_order_relaxed);
}

void Watchdog::taking()
{
    const std::uint64_t handOut = m_handOut.load(std::memory_order_relaxed);
    if (t_handOut == handOut || onCaller())
        return;
    // The thread's first part of this operator, or its first since it worked on another network's: counted
    // from now on, in its own place among the operator's threads.
    t_handOut = handOut;
    const std::int64_t now = threadCpuNanoseconds();
    t_countedAt = std::chrono::steady_clock::now();
    const int known = std::min(m_takerCount.load(std::memory_order_relaxed), kMostTakers);
    t_taker = nullptr;
    for (int i = 0; i < known && !t_taker; ++i)
        if (m_takers[i].clock.load(std::memory_order_relaxed) == t_clock)
            t_taker = &m_takers[i];
    if (!t_taker) {
        const int at = m_takerCount.fetch_add(1, std::memory_order_relaxed);
        if (at < kMostTakers) {
            t_taker = &m_takers[at];
            t_taker->clock.store(t_clock, std::memory_order_relaxed);
        }
    }
    if (t_taker)
        t_taker->counted.store(now, std::memory_order_relaxed);
    else
        t_counted = now;
}

void Watchdog::stepDone()
{
    if (onCaller())
        return; // its own time, counted as it looks at the watchdog
    const auto at = std::chrono::steady_clock::now();
    if (t_taker && at - t_countedAt < kCountEvery)
        return;
    const std::int64_t now = threadCpuNanoseconds();
    if (t_taker) {
        count(now - t_taker->counted.load(std::memory_order_relaxed));
        t_taker->counted.store(now, std::memory_order_relaxed);
    } else {
        count(now - t_counted);
        t_counted = now;
    }
    t_countedAt = at;
}

bool Watchdog::expired()
{
    if (stopped.load(std::memory_order_relaxed) != Stop::none)
        return true;
    const auto at = std::chrono::steady_clock::now();
    if (onCaller() && at - m_callerCountedAt >= kCountEvery) {
        const std::int64_t now = threadCpuNanoseconds();
        count(now - m_callerCounted);
        m_callerCounted = now;
        m_callerCountedAt = at;
    }
    const Stop stop = m_spent.load(std::memory_order_relaxed) >= allowedCpu ? Stop::cpu
                      : at >= backstop                                      ? Stop::wall
                                                                            : Stop::none;
    if (stop == Stop::none)
        return false;
    Stop none = Stop::none;
    stopped.compare_exchange_strong(none, stop, std::memory_order_relaxed);
    return true;
}

void runOperator(const Model::Op &op, std::vector<Model::Tensor> &tensors, std::byte *scratch,
                 Watchdog &watchdog)
{
    t_watchdog = &watchdog;
    t_work = op.work;
    Model::Tensor &a = tensors[std::size_t(op.input)];
    Model::Tensor &out = tensors[std::size_t(op.output)];
    switch (op.kind) {
    case Model::Kind::conv:
        runConv(op, a, out);
        break;
    case Model::Kind::depthwise:
        runDepthwise(op, a, out);
        break;
    case Model::Kind::transposeConv:
        runTransposeConv(op, a, out);
        break;
    case Model::Kind::add:
        runElementwise(op, a, tensors[std::size_t(op.other)], out, [](float x, float y) { return x + y; });
        break;
    case Model::Kind::mul:
        runElementwise(op, a, tensors[std::size_t(op.other)], out, [](float x, float y) { return x * y; });
        break;
    case Model::Kind::hardSwish:
        runActivation(op, a, out, [](float x) { return x * std::clamp(x + 3.0f, 0.0f, 6.0f) / 6.0f; });
        break;
    case Model::Kind::relu:
        runActivation(op, a, out, [](float x) { return std::max(x, 0.0f); });
        break;
    case Model::Kind::relu6:
        runActivation(op, a, out, [](float x) { return std::clamp(x, 0.0f, 6.0f); });
        break;
    case Model::Kind::logistic:
        runActivation(op, a, out, [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
        break;
    case Model::Kind::averagePool:
        runAveragePool(op, a, out, scratch);
        break;
    case Model::Kind::mean:
        runMean(op, a, out, scratch);
        break;
    case Model::Kind::resize:
        runResize(op, a, out);
        break;
    }
}

} // namespace tavo::vision::tflite
