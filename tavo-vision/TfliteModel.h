#pragma once
// What the network runner makes of a model file, shared by its reader (TfliteGraph.cpp), its planning and
// costing (TflitePlan.h) and its kernels (TfliteKernels.cpp).

#include "TfliteGraph.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace tavo::vision {

namespace tflite {

// Field numbers and codes of the model schema, as far as this runner reads it.
namespace schema {
enum ModelField { operatorCodes = 1, subgraphs = 2, buffers = 4 };
enum OperatorCodeField { deprecatedBuiltinCode = 0, customCode = 1, builtinCode = 3 };
enum SubGraphField { tensors = 0, inputs = 1, outputs = 2, operators = 3 };
enum TensorField { shape = 0, type = 1, buffer = 2 };
enum OperatorField { opcodeIndex = 0, opInputs = 1, opOutputs = 2, builtinOptions = 4, customOptions = 5 };
enum BufferField { data = 0 };
enum TensorType { float32 = 0, float16 = 1, int32 = 2 };
enum Builtin {
    add = 0,
    averagePool2d = 1,
    conv2d = 3,
    depthwiseConv2d = 4,
    dequantize = 6,
    logistic = 14,
    mul = 18,
    relu = 19,
    relu6 = 21,
    resizeBilinear = 23,
    custom = 32,
    mean = 40,
    hardSwish = 117,
};
enum Activation { none = 0, reluActivation = 1, reluN1To1 = 2, relu6Activation = 3 };
} // namespace schema

struct Dims {
    int h = 1, w = 1, c = 1;
    std::size_t count() const { return std::size_t(h) * std::size_t(w) * std::size_t(c); }
    bool operator==(const Dims &) const = default;
};

// Where a window's taps fall along one axis: tap k reads input coordinate o * stride - pad + k * dilation
// for output o, inside the input for o in [from[k - first], to[k - first]). Only the taps [first, end()) that
// may reach the input from some output are kept: the others add nothing, and a kernel far longer than its
// input would otherwise keep tables as long as itself.
struct AxisReach {
    int first = 0;
    std::vector<int> from, to;
    int end() const { return first + int(from.size()); }
};

// A bilinear resize's two neighbours along one axis and the share of the upper one.
struct Lerp {
    int lower = 0, upper = 0;
    float fraction = 0;
};

// What the runner keeps of a model of some size (its weights, tensors and scratch, the file as it is read)
// asks the system for huge pages: a fresh page costs 10-50 us on a loaded machine, and a buffer of hundreds
// of megabytes, first written as the model is read or first run, would take tens of thousands of them. Below
// a huge page, memory comes as any other.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
void adviseHugePages(void *at, std::size_t bytes);

template <class T> struct LargePages {
    using value_type = T;
    LargePages() = default;
    template <class U> LargePages(const LargePages<U> &) {}
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage)
            return static_cast<T *>(::operator new(bytes));
        void *at = ::operator new(bytes, std::align_val_t(kHugePage));
        adviseHugePages(at, bytes);
        return static_cast<T *>(at);
    }
    void deallocate(T *at, std::size_t n)
    {
        if (n * sizeof(T) < kHugePage)
            ::operator delete(at);
        else
            ::operator delete(at, std::align_val_t(kHugePage));
    }
    friend bool operator==(const LargePages &, const LargePages &) { return true; }
};
template <class T> using Large = std::vector<T, LargePages<T>>;

// Memory the runner plans once, when it reads a model, and reuses on every run: zeroed by the system, and
// only given real pages as a run first writes them.
struct Unmap {
    std::size_t bytes = 0;
    void operator()(std::byte *at) const;
};
using Arena = std::unique_ptr<std::byte[], Unmap>;
Arena mapArena(std::size_t bytes);

// Where the runner keeps a model's constants (weights as the file has them or widened, their arrangements in
// its own layout, sizes and axes): carved in turn from large arenas on huge pages, each value given a page
// only as it is first written. A file may hold thousands of small constants, each on pages of its own were
// they allocated apart, and a fresh small page costs tens of microseconds on a loaded machine.
class ConstantStore {
public:
    // Room for `count` floats, zeroed, starting a cache line; nothing when the system has no memory left.
    float *take(std::size_t count);

private:
    std::vector<Arena> m_arenas;
    std::size_t m_used = 0, m_size = 0; // of the last arena, in floats
};

} // namespace tflite

struct TfliteGraph::Model {
    struct Tensor {
        std::vector<int> shape;
        tflite::Dims dims; // of one item of the batch
        int batch = 1;     // 1 for every tensor an operator computes; weights may have more
        int type = 0;
        bool constant = false;
        std::size_t count = 0; // all values, the batch's items together
        bool computed = false; // a float tensor that operators compute; its values are made at the first run
        bool produced = false; // an operator before the one being read computes it
        // A constant's values in the model's constant store, one copy for all the tensors that name its
        // buffer in the file; nothing for a half-precision constant until an operator reads it as floats.
        float *values = nullptr;
        std::size_t offset = 0; // a computed tensor's place in the model's arena, in floats
        float *data = nullptr;  // its values: a constant's `values`, a computed tensor's in the arena
        // A half-precision constant's values in the file (its buffer `buffer`), widened into `values` as an
        // operator first reads them as floats, while the file is read.
        const std::uint8_t *halves = nullptr;
        int buffer = 0;
        bool holdsFloats() const { return computed || (constant && (values || halves)); }
        // An int32 constant's values (sizes, axes) in the model's constant store, one copy for all the
        // tensors that name its buffer.
        std::span<const int> integers;
    };

    enum class Kind {
        conv,
        depthwise,
        transposeConv,
        add,
        mul,
        hardSwish,
        relu,
        relu6,
        logistic,
        averagePool,
        mean,
        resize
    };

    struct Op {
        Kind kind;
        int input = -1, other = -1, output = -1;
        // Laid out [ky][kx][in][out] for the convolutions: the weights tensor's own values when the file's
        // layout is that already, else the model's arranged copy of them, which every operator reading that
        // tensor shares.
        const float *weights = nullptr;
        // The bias tensor's values, one a channel, or nothing for none.
        const float *bias = nullptr;
        int kernelH = 1, kernelW = 1, strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
        int padTop = 0, padLeft = 0;
        int multiplier = 1;
        int activation = tflite::schema::none;
        bool alignCorners = false, halfPixel = false;
        // How its work is cut into items that run side by side (see TflitePlan.h), and that work as
        // `costPerRun` counts it.
        struct Plan {
            // One output position at a time with its channels innermost, or blocks of up to `kLanes`
            // positions along a row or a column side by side, for few channels.
            enum class Walk { positions, rowLanes, columnLanes } walk = Walk::positions;
            int channelBlocks = 1;   // positions, or a mean: the output's channels cut into this many blocks
            int reductionChunks = 1; // a pooling or mean: its window's rows (pixels) cut into this many
            std::int64_t items = 1;  // blocks of the output, times the reduction's chunks
            int parts = 1;           // runs of items handed to the cores
        } plan;
        std::uint64_t work = 0;
        // Made once when the model is read: where a windowed operator's taps fall inside its input (rows,
        // columns); a resize's neighbours of each output column.
        tflite::AxisReach rows, columns;
        std::vector<tflite::Lerp> columnLerps;
    };

    std::vector<Tensor> tensors;
    std::vector<Op> ops;
    tflite::ConstantStore constants;
    // The convolutions' weights tensors whose layout is not the runner's, arranged once among the constants,
    // by tensor.
    std::map<std::vector<std::int64_t>, const float *> arrangedWeights;
    int input = -1, output = -1;
    tflite::Arena tensorArena; // every computed tensor, at its offset
    tflite::Arena scratch;     // what the operator running uses of `scratchBytes`
    std::size_t tensorValues = 0, scratchBytes = 0;
    std::uint64_t cost = 0;         // of one run: values written and multiply-adds, and overheads
    std::uint64_t longestShare = 0; // of `cost`: the largest part of each operator's, summed
    std::uint64_t held = 0;         // values held while running: tensors, weights, the largest scratch
    TfliteGraph::RunLimit limit;
    std::string runError; // why the last run stopped; empty when it ran to its end
};

} // namespace tavo::vision
