#include "TfliteGraph.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo::vision {

namespace {

// What this runner takes, far above the networks it ships with (a quarter of a megabyte, a few hundred
// tensors and operators, a few million values): a file past these is refused before it costs memory or time,
// whatever its tables claim.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
constexpr std::size_t kMaxEntries = std::size_t(1) << 16; // tensors, buffers, operators, operator codes
// Values of one tensor, and any extent a kernel counts (which keeps its index arithmetic within an int).
constexpr std::int64_t kMaxTensorValues = std::int64_t(1) << 26;
// Values the model holds, all its tensors and weights together with the largest scratch an operator takes,
// and its work per run (multiply-adds and values written, with each operator's overhead, as `costPerRun`
// counts them). The square network this tool ships with holds 7.8 million values (31 MB) and costs 97 million
// a run, the landscape one 4.5 million and 56 million. The caps leave room for a network eight to eleven
// times the larger, and keep anything the runner accepts within matting a 1080p picture (up to four runs,
// beside the tool's own copies of the input) in under ten seconds and a gibibyte: a pooling window or a
// kernel as large as its input would otherwise take hours a run, and a large input gigabytes. The total holds
// the time when the work is shared out over the cores, which every kernel does for large work whatever its
// output's shape, at about the real networks' pace per unit (see "Sharing the work out").
constexpr std::size_t kMaxModelValues = std::size_t(1) << 26;
constexpr std::uint64_t kMaxWorkPerRun = std::uint64_t(1) << 30;
// Of that work, what one core must do when each operator's parts run side by side: the largest part of each,
// summed, with each operator's overhead and scratch (see "What an operator costs"). Small operators run alone
// on the calling thread, and some work is one block that no cut reaches (a sum broadcast into the channels of
// one position), so many such operators, or one large one, would leave the whole total to one core. The real
// networks leave 6.4 and 6.2 million a run to one core; at this bound the slowest kernel on one core (a
// one-channel mean, about 5 ns a unit) takes a third of a second a run.
constexpr std::uint64_t kMaxOneCoreWorkPerRun = std::uint64_t(1) << 26;
// Values of the input, which a caller makes afresh for every run: a picture scaled to the input's size and
// turned into floats. The real networks take 196,608 (256 x 256 x 3); a 2048 x 2048 picture's 12.6 million
// cost `matte` some 3 s of CPU a 1080p picture before any network runs, a 4096 x 4096 one 10 s.
constexpr std::size_t kMaxInputValues = std::size_t(1) << 24;
constexpr const char *tooLargeFile = "a model file larger than this runner takes";
constexpr const char *tooMuchWork = "a model that takes more work per run than this runner allows";

// `text` from a file as an error message may quote it: anything but printable ASCII written as \xNN, so no
// byte of the file reaches a terminal as a control sequence.
std::string printable(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

// The product of `factors` when none is negative and every partial product stays within `limit`; nothing
// otherwise. Every size read from a file goes through here before anything is sized or indexed by it.
std::optional<std::int64_t> checkedProduct(std::initializer_list<std::int64_t> factors,
                                           std::int64_t limit = kMaxTensorValues)
{
    std::int64_t product = 1;
    for (const std::int64_t factor : factors)
        if (factor < 0 || __builtin_mul_overflow(product, factor, &product) || product > limit)
            return std::nullopt;
    return product;
}

// --- Reading the flat buffer
// --------------------------------------------------------------------------------
//
// The file is a FlatBuffers table tree: a table starts with a signed 32-bit offset back to its vtable, which
// lists the byte offset of each field (0 for absent); references to tables, vectors and strings are unsigned
// 32-bit offsets from where they are stored. Every read is checked against the file's size, so a damaged
// file is refused, never read past.

class Flat {
public:
    explicit Flat(std::string_view bytes)
        : m_data(reinterpret_cast<const std::uint8_t *>(bytes.data())), m_size(bytes.size())
    {
    }

    bool ok() const { return m_ok; }
    const std::uint8_t *bytes(std::size_t at) const { return m_data + at; }

    template <class T> T scalar(std::size_t at)
    {
        if (!fits(at, sizeof(T)))
            return T{};
        T value;
        std::memcpy(&value, m_data + at, sizeof(T));
        return value;
    }

    bool fits(std::size_t at, std::size_t length)
    {
        if (at > m_size || length > m_size - at)
            m_ok = false;
        return m_ok;
    }

    // The position of the table or vector that the reference stored at `at` points to; 0 when bad.
    std::size_t follow(std::size_t at)
    {
        const std::uint32_t offset = scalar<std::uint32_t>(at);
        if (!m_ok || offset == 0 || !fits(at + offset, 4))
            return 0;
        return at + offset;
    }

    // The position of field `index` of the table at `table`; 0 when the field is absent.
    std::size_t field(std::size_t table, int index)
    {
        if (table == 0)
            return 0;
        const std::int64_t vtable = std::int64_t(table) - scalar<std::int32_t>(table);
        if (!m_ok || vtable < 0 || !fits(std::size_t(vtable), 4))
            return 0;
        const std::uint16_t vtableSize = scalar<std::uint16_t>(std::size_t(vtable));
        const std::size_t slot = 4 + 2 * std::size_t(index);
        if (slot + 2 > vtableSize)
            return 0;
        const std::uint16_t offset = scalar<std::uint16_t>(std::size_t(vtable) + slot);
        return offset == 0 ? 0 : table + offset;
    }

    std::size_t table(std::size_t table, int index)
    {
        const std::size_t at = field(table, index);
        return at ? follow(at) : 0;
    }

    struct Vector {
        std::size_t data = 0;
        std::size_t count = 0;
    };
    // The vector in field `index`, its elements `elementSize` bytes each; empty when absent or bad.
    Vector vector(std::size_t table, int index, std::size_t elementSize)
    {
        const std::size_t at = this->table(table, index);
        if (!at)
            return {};
        const std::uint32_t count = scalar<std::uint32_t>(at);
        if (!m_ok || (elementSize && count > (m_size - at - 4) / elementSize)) {
            m_ok = false;
            return {};
        }
        return {at + 4, count};
    }

    // The ints in field `index`, or nothing when there are more than `most` of them (none is read then).
    std::optional<std::vector<int>> ints(std::size_t table, int index, std::size_t most)
    {
        const Vector v = vector(table, index, 4);
        if (v.count > most)
            return std::nullopt;
        std::vector<int> out(v.count);
        for (std::size_t i = 0; i < v.count; ++i)
            out[i] = scalar<std::int32_t>(v.data + 4 * i);
        return out;
    }

    // At most `most` bytes of the string in field `index`.
    std::string text(std::size_t table, int index, std::size_t most)
    {
        const Vector v = vector(table, index, 1);
        return std::string(reinterpret_cast<const char *>(m_data + v.data), std::min(v.count, most));
    }

    template <class T> T value(std::size_t table, int index, T fallback)
    {
        const std::size_t at = field(table, index);
        return at ? scalar<T>(at) : fallback;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    bool m_ok = true;
};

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

constexpr std::string_view transposeConvBias = "Convolution2DTransposeBias";

float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    const int exponent = (h >> 10) & 0x1F;
    const std::uint32_t mantissa = h & 0x3FF;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude =
            mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        magnitude = std::ldexp(float(mantissa | 0x400), exponent - 25);
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, 4);
    bits |= sign;
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

struct Dims {
    int h = 1, w = 1, c = 1;
    std::size_t count() const { return std::size_t(h) * std::size_t(w) * std::size_t(c); }
    bool operator==(const Dims &) const = default;
};

} // namespace

struct TfliteGraph::Model {
    struct Tensor {
        std::vector<int> shape;
        Dims dims;     // of one item of the batch
        int batch = 1; // 1 for every tensor an operator computes; weights may have more
        int type = 0;
        bool constant = false;
        std::size_t count = 0; // all values, the batch's items together
        bool computed = false; // a float tensor that operators compute; its values are made at the first run
        bool produced = false; // an operator before the one being read computes it
        std::vector<float> values; // constants, and computed tensors once the graph has run
        bool holdsFloats() const { return computed || (constant && !values.empty()); }
        std::vector<int> integers; // int32 constants (sizes, axes)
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
        std::vector<float> weights; // laid out [ky][kx][in][out] for the convolutions
        std::vector<float> bias;
        int kernelH = 1, kernelW = 1, strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
        int padTop = 0, padLeft = 0;
        int multiplier = 1;
        int activation = schema::none;
        bool alignCorners = false, halfPixel = false;
        // How its work is cut into items that run side by side (see `planWork`), and that work as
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
    };

    std::vector<Tensor> tensors;
    std::vector<Op> ops;
    int input = -1, output = -1;
    bool allocated = false;
    std::uint64_t cost = 0;         // of one run: values written and multiply-adds, and overheads
    std::uint64_t longestShare = 0; // of `cost`: the largest part of each operator's, summed
    std::uint64_t held = 0;         // values held while running: tensors, weights, the largest scratch
};

namespace {

using Model = TfliteGraph::Model;

// The extent of a kernel of `kernel` taps `dilation` apart; nothing when it is past what a kernel may count.
std::optional<std::int64_t> kernelExtent(int kernel, int dilation)
{
    const auto spread = checkedProduct({std::int64_t(kernel) - 1, dilation});
    return spread ? std::optional<std::int64_t>(*spread + 1) : std::nullopt;
}

// TensorFlow's "same" padding: the output covers ceil(in / stride) positions, and what padding that needs
// goes mostly after the input. Nothing when the sizes are past what a kernel may count.
std::optional<int> samePadding(int in, int out, int stride, int kernel, int dilation)
{
    const auto effective = kernelExtent(kernel, dilation);
    const auto reach = checkedProduct({std::int64_t(out) - 1, stride});
    if (!effective || !reach || *reach + *effective > kMaxTensorValues)
        return std::nullopt;
    return int(std::max<std::int64_t>(0, (*reach + *effective - in) / 2));
}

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
constexpr std::int64_t kPartWork = std::int64_t(1) << 15;
// More parts than cores, so that a core another program holds up delays little of an operator.
constexpr std::int64_t kMostParts = 256;
// Few-channel kernels compute this many output positions side by side: one position's channels alone
// would leave most of each step's arithmetic idle.
constexpr int kLanes = 16;
constexpr int kFewChannels = 8;
// A mean sums its input in chunks of this many pixels, each in order (a one-channel mean of several chunks in
// interleaved sums), and then the chunks in order; its channels in blocks of up to this many, side by side.
constexpr std::int64_t kMeanChunk = std::int64_t(1) << 14;
constexpr std::int64_t kMeanChannels = 1024;

using Plan = Model::Op::Plan;
using Walk = Plan::Walk;

int partsFor(std::int64_t items, std::uint64_t work)
{
    const std::int64_t wanted = std::int64_t(std::min<std::uint64_t>(work / kPartWork, kMostParts));
    return int(std::clamp<std::int64_t>(std::min(wanted, items), 1, kMostParts));
}

// The transposed convolution's items: the output's rows, each cut into the phases of its column stride, each
// phase into blocks of lanes.
std::int64_t transposeBlocksPerPhase(int stride, const Dims &out)
{
    const std::int64_t phaseColumns = (std::int64_t(out.w) + stride - 1) / stride;
    return (phaseColumns + kLanes - 1) / kLanes;
}

// The plan of a windowed operator (a convolution, depthwise or transposed, or a pooling) writing `out`.
Plan windowPlan(const Model::Op &op, const Dims &out, std::uint64_t work)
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
std::int64_t poolBlockValues(const Plan &plan, const Dims &out)
{
    return std::max<std::int64_t>(kLanes * kFewChannels,
                                  (out.c + plan.channelBlocks - 1) / plan.channelBlocks);
}

// Plan of an operator that writes each of `items` independently (values, or positions).
Plan flatPlan(std::int64_t items, std::uint64_t work)
{
    Plan plan;
    plan.items = std::max<std::int64_t>(items, 1);
    plan.parts = partsFor(plan.items, work);
    return plan;
}

// A mean's items: chunks of its pixels times blocks of its channels. Each channel's sum is the same however
// many blocks there are.
Plan meanPlan(const Dims &in, std::uint64_t work)
{
    Plan plan;
    plan.reductionChunks = int((std::int64_t(in.h) * in.w + kMeanChunk - 1) / kMeanChunk);
    plan.channelBlocks = int((in.c + kMeanChannels - 1) / kMeanChannels);
    plan.items = std::int64_t(plan.reductionChunks) * plan.channelBlocks;
    plan.parts = partsFor(plan.items, work);
    return plan;
}

// --- What an operator costs
// -----------------------------------------------------------------------------------------
//
// An operator is charged, in the units `costPerRun` counts, its work (multiply-adds, taps and values written,
// see `Loader::readOp`), a fixed overhead, the calling thread's handing its parts out and taking them back,
// and the scratch its kernel fills on each run. One core is charged the same, with only the largest part of
// the work: small operators each run alone on the calling thread, so their work adds up there whatever the
// number of cores. Scratch lives only while its operator runs, so the largest counts towards the memory held.

// Units any operator costs, however little it computes.
constexpr std::uint64_t kOperatorOverhead = 64;
// Units that waking the cores for an operator and waiting for the last costs the calling thread: about the
// work below which an operator is not handed out at all.
constexpr std::uint64_t kHandOutOverhead = std::uint64_t(kPartWork);

struct Charge {
    std::uint64_t work = 0;    // towards `costPerRun`
    std::uint64_t oneCore = 0; // towards `longestSharePerRun`
    std::uint64_t scratch = 0; // values its kernel allocates for a run (a double or a count is two)
};

// The scratch a kernel allocates on each run, as its kernel below sizes it.
std::uint64_t scratchValues(const Model::Op &op, const Dims &in, const Dims &out)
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

Charge chargeOf(const Model::Op &op, const Dims &in, const Dims &out)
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

// Runs body(first, last) over the operator's items [0, plan.items), in plan.parts runs side by side.
template <class Body> void forItems(const Plan &plan, Body body)
{
    if (plan.parts <= 1) {
        body(std::int64_t(0), plan.items);
        return;
    }
    const std::int64_t items = plan.items, parts = plan.parts;
    cv::parallel_for_(
        cv::Range(0, plan.parts),
        [&](const cv::Range &range) {
            for (int part = range.start; part < range.end; ++part)
                body(items * part / parts, items * (part + 1) / parts);
        },
        plan.parts);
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

// Where a window's taps fall along one axis: tap k reads input coordinate o * stride - pad + k * dilation
// for output o, inside the input for o in [from[k], to[k]).
struct AxisReach {
    std::vector<int> from, to;

    AxisReach(int kernel, int stride, int pad, int dilation, int in, int out)
        : from(std::size_t(kernel)), to(std::size_t(kernel))
    {
        for (int k = 0; k < kernel; ++k) {
            const std::int64_t offset = std::int64_t(k) * dilation - pad; // input coordinate of output 0
            const std::int64_t first = offset >= 0 ? 0 : (stride - 1 - offset) / stride;
            const std::int64_t end = in - 1 - offset < 0 ? 0 : (in - 1 - offset) / stride + 1;
            from[std::size_t(k)] = int(std::clamp<std::int64_t>(first, 0, out));
            to[std::size_t(k)] = int(std::clamp<std::int64_t>(end, from[std::size_t(k)], out));
        }
    }
};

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
    AxisReach rows, columns;

    Window(const Model::Op &o, const Dims &i, const Dims &d)
        : op(o), in(i), out(d), rows(o.kernelH, o.strideH, o.padTop, o.dilationH, i.h, d.h),
          columns(o.kernelW, o.strideW, o.padLeft, o.dilationW, i.w, d.w)
    {
    }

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
        for (int ky = b.ky0; ky < b.ky1; ++ky) {
            const int from = rows.from[std::size_t(ky)], to = rows.to[std::size_t(ky)];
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
            for (int kx = 0; kx < op.kernelW; ++kx) {
                const int xFrom = columns.from[std::size_t(kx)], xTo = columns.to[std::size_t(kx)];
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
    const float *input = in.values.data();
    float *output = out.values.data();
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t item = first; item < last; ++item) {
            const Block b = window.block(item);
            if (op.plan.walk != Walk::positions) {
                LaneSums sums(b, outC, op.bias.data());
                const std::ptrdiff_t step = window.inputStep(b);
                window.walk(b, input, [&](int tap, const float *x, int lo, int hi) {
                    laneTap(sums.values + lo * outC, tap, x, hi - lo, step);
                });
                sums.store(window.output(output, b), window.outputStep(b), b.lanes, op.activation);
                continue;
            }
            float *o = window.output(output, b);
            std::copy(op.bias.begin() + b.k0, op.bias.begin() + b.k1, o + b.k0);
            window.walk(b, input, [&](int tap, const float *x, int, int) { positionTap(o, b, tap, x); });
            activate(o + b.k0, std::size_t(b.k1 - b.k0), op.activation);
        }
    });
}

void runConv(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const int inC = in.dims.c, outC = out.dims.c;
    const float *weights = op.weights.data();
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
    const float *weights = op.weights.data();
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
void runAveragePool(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const Window window(op, in.dims, out.dims);
    const Dims id = in.dims, od = out.dims;
    const int channels = od.c;
    const float *input = in.values.data();
    float *output = out.values.data();
    const int chunks = op.plan.reductionChunks;
    if (chunks > 1) {
        // The output is one block (its lanes, or its one position, are all its positions): each chunk of the
        // window's rows is summed apart, row by row, and then the chunks in order.
        const std::size_t positions = std::size_t(od.h) * od.w, outputs = od.count();
        std::vector<float> partSums(outputs * std::size_t(chunks));
        std::vector<std::int64_t> partCounts(positions * std::size_t(chunks));
        forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
            for (std::int64_t item = first; item < last; ++item) {
                const Block b = window.block(item);
                for (std::size_t p = 0; p < positions; ++p) {
                    const int oy = int(p) / od.w, ox = int(p) % od.w;
                    // The window's columns inside the input: ix = ox * stride - pad + kx in [0, id.w).
                    const std::int64_t left = std::int64_t(ox) * op.strideW - op.padLeft;
                    const int kx0 = int(std::clamp<std::int64_t>(-left, 0, op.kernelW));
                    const int kx1 = int(std::clamp<std::int64_t>(id.w - left, kx0, op.kernelW));
                    float *sums =
                        partSums.data() + std::size_t(b.chunk) * outputs + p * std::size_t(channels);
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
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        std::vector<float> scratch(std::size_t(poolBlockValues(op.plan, od)));
        float *s = scratch.data();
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
    const float *input = in.values.data();
    float *output = out.values.data();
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
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t item = first; item < last; ++item) {
            if (op.plan.walk == Walk::positions) {
                const std::int64_t position = item / op.plan.channelBlocks;
                const int block = int(item % op.plan.channelBlocks);
                const int oy = int(position / od.w), ox = int(position % od.w);
                const int k0 = int(std::int64_t(outC) * block / op.plan.channelBlocks);
                const int k1 = int(std::int64_t(outC) * (block + 1) / op.plan.channelBlocks);
                float *o = output + std::size_t(position) * outC;
                std::copy(op.bias.begin() + k0, op.bias.begin() + k1, o + k0);
                const auto [yLow, yHigh] = reach(oy, op.padTop, op.strideH, op.kernelH, id.h);
                const auto [xLow, xHigh] = reach(ox, op.padLeft, op.strideW, op.kernelW, id.w);
                for (int iy = yHigh; iy >= yLow; --iy) {
                    const int ky = oy + op.padTop - iy * op.strideH;
                    for (int ix = xHigh; ix >= xLow; --ix) {
                        const int kx = ox + op.padLeft - ix * op.strideW;
                        const float *i = input + (std::size_t(iy) * id.w + ix) * inC;
                        const float *w = op.weights.data() + std::size_t(ky * op.kernelW + kx) * inC * outC;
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
            LaneSums sums(b, outC, op.bias.data());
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
                    const float *w = op.weights.data() + std::size_t(ky * op.kernelW + kx) * inC * outC;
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
    const float *pa = a.values.data();
    const float *pb = b.values.data();
    float *po = out.values.data();
    const bool same = ad == od && bd == od;
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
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
    const float *a = in.values.data();
    float *o = out.values.data();
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t i = first; i < last; ++i)
            o[i] = f(a[i]);
    });
}

// In double precision, pixel by pixel in chunks, the chunks side by side and then summed in order; a
// channel's sum is the same whichever block of channels it falls in. A single chunk's sums are the means.
void runMean(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const Dims id = in.dims;
    const std::size_t channels = std::size_t(id.c), pixels = std::size_t(id.h) * id.w;
    const std::int64_t chunks = op.plan.reductionChunks, blocks = op.plan.channelBlocks;
    const std::size_t widest = (channels + std::size_t(blocks) - 1) / std::size_t(blocks);
    std::vector<double> partSums(chunks > 1 ? std::size_t(chunks) * channels : 0);
    const float *input = in.values.data();
    const double count = double(pixels);
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        // Summed here, not in partSums, where the chunks' sums share cache lines between cores.
        std::vector<double> sum(widest);
        for (std::int64_t item = first; item < last; ++item) {
            const std::int64_t chunk = item / blocks, block = item % blocks;
            const std::size_t k0 = channels * std::size_t(block) / std::size_t(blocks);
            const std::size_t k1 = channels * std::size_t(block + 1) / std::size_t(blocks);
            std::fill(sum.begin(), sum.end(), 0.0);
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
                std::copy_n(sum.begin(), k1 - k0,
                            partSums.begin() + std::ptrdiff_t(std::size_t(chunk) * channels + k0));
            } else {
                for (std::size_t c = k0; c < k1; ++c)
                    out.values[c] = float(sum[c - k0] / count);
            }
        }
    });
    if (chunks == 1)
        return;
    for (std::size_t c = 0; c < channels; ++c) {
        double sum = partSums[c];
        for (std::int64_t chunk = 1; chunk < chunks; ++chunk)
            sum += partSums[std::size_t(chunk) * channels + c];
        out.values[c] = float(sum / count);
    }
}

struct Lerp {
    int lower, upper;
    float fraction;
};

Lerp interpolation(int position, float scale, bool halfPixel, int size)
{
    // Rounding may carry the last positions of a large output just past the input's last row or column.
    const float scaled = halfPixel ? (float(position) + 0.5f) * scale - 0.5f : float(position) * scale;
    const int lower = std::clamp(int(std::floor(scaled)), 0, size - 1);
    const int upper = std::clamp(int(std::ceil(scaled)), 0, size - 1);
    return {lower, upper, scaled - float(lower)};
}

// The plan's items are the output's positions.
void runResize(const Model::Op &op, const Model::Tensor &in, Model::Tensor &out)
{
    const Dims id = in.dims, od = out.dims;
    const auto scaleOf = [&](int inSize, int outSize) {
        return op.alignCorners && outSize > 1 ? float(inSize - 1) / float(outSize - 1)
                                              : float(inSize) / float(outSize);
    };
    const float sy = scaleOf(id.h, od.h), sx = scaleOf(id.w, od.w);
    const float *input = in.values.data();
    float *output = out.values.data();
    forItems(op.plan, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t p = first; p < last; ++p) {
            const int y = int(p / od.w), x = int(p % od.w);
            const Lerp ly = interpolation(y, sy, op.halfPixel, id.h);
            const Lerp lx = interpolation(x, sx, op.halfPixel, id.w);
            const float *a = input + (std::size_t(ly.lower) * id.w + lx.lower) * id.c;
            const float *b = input + (std::size_t(ly.lower) * id.w + lx.upper) * id.c;
            const float *c = input + (std::size_t(ly.upper) * id.w + lx.lower) * id.c;
            const float *d = input + (std::size_t(ly.upper) * id.w + lx.upper) * id.c;
            float *o = output + std::size_t(p) * od.c;
            const float wa = (1 - ly.fraction) * (1 - lx.fraction), wb = (1 - ly.fraction) * lx.fraction;
            const float wc = ly.fraction * (1 - lx.fraction), wd = ly.fraction * lx.fraction;
            for (int k = 0; k < od.c; ++k)
                o[k] = a[k] * wa + b[k] * wb + c[k] * wc + d[k] * wd;
        }
    });
}

// --- Loading
// --------------------------------------------------------------------------------------------------

class Loader {
public:
    Loader(std::string_view bytes, std::string &error) : f(bytes), m_size(bytes.size()), m_error(error) {}

    std::unique_ptr<Model> load()
    {
        if (m_size > kMaxFileBytes)
            return fail(tooLargeFile);
        if (!f.fits(0, 8) || std::memcmp(f.bytes(4), "TFL3", 4) != 0)
            return fail("not a TensorFlow Lite model");
        const std::size_t root = f.follow(0);
        if (!root)
            return fail("damaged model file");
        if (!readBuffers(root) || !readCodes(root))
            return nullptr;
        const Flat::Vector graphs = f.vector(root, schema::subgraphs, 4);
        if (!f.ok())
            return fail("damaged model file");
        if (graphs.count != 1)
            return fail(graphs.count ? "the model has more than one graph" : "the model has no graph");
        const std::size_t graph = f.follow(graphs.data);
        auto model = std::make_unique<Model>();
        m = model.get();
        if (!readTensors(graph))
            return nullptr;
        const auto inputs = f.ints(graph, schema::inputs, 1);
        const auto outputs = f.ints(graph, schema::outputs, 1);
        if (!f.ok() || !inputs || !outputs || inputs->size() != 1 || outputs->size() != 1 ||
            !valid(inputs->front()) || !valid(outputs->front()))
            return fail("the model must have one input and one output");
        m->input = inputs->front();
        m->output = outputs->front();
        const Model::Tensor &in = m->tensors[std::size_t(m->input)];
        if (!in.computed || in.batch != 1 || !m->tensors[std::size_t(m->output)].computed)
            return fail("damaged model file");
        const Flat::Vector ops = f.vector(graph, schema::operators, 4);
        if (ops.count > kMaxEntries)
            return fail("a model with more operators than this runner takes");
        m->ops.reserve(ops.count);
        for (std::size_t i = 0; f.ok() && i < ops.count; ++i)
            if (!readOp(f.follow(ops.data + 4 * i)))
                return nullptr;
        if (!f.ok())
            return fail("damaged model file");
        if (!m->tensors[std::size_t(m->output)].produced)
            return fail("the model's output is never computed");
        // Last, so that what its operators would do wrong with a large input is still said.
        if (m->tensors[std::size_t(m->input)].count > kMaxInputValues)
            return fail("a model whose input is larger than this runner takes");
        return model;
    }

private:
    std::nullptr_t fail(const std::string &why)
    {
        if (m_error.empty())
            m_error = why;
        return nullptr;
    }

    bool refuse(const std::string &why)
    {
        fail(why);
        return false;
    }

    bool valid(int tensor) const { return tensor >= 0 && std::size_t(tensor) < m->tensors.size(); }

    // Adds to the cost of one run; false, with the reason given, past the bound.
    bool addCost(std::optional<std::int64_t> cost)
    {
        if (!cost || std::uint64_t(*cost) > kMaxWorkPerRun - m->cost)
            return refuse(tooMuchWork);
        m->cost += std::uint64_t(*cost);
        return true;
    }

    // Adds an operator's charge to the run's work, to one core's and to the memory held; false, with the
    // reason given, past a bound.
    bool charge(const Charge &c)
    {
        if (c.work > kMaxWorkPerRun - m->cost)
            return refuse(tooMuchWork);
        if (c.oneCore > kMaxOneCoreWorkPerRun - m->longestShare)
            return refuse("a model that leaves more work per run to one core than this runner allows");
        if (c.scratch > m_mostScratch && !hold(0, c.scratch))
            return false;
        m->cost += c.work;
        m->longestShare += c.oneCore;
        return true;
    }

    // Counts `values` more floats or ints towards what the model holds, beside the largest scratch an
    // operator takes while it runs (`scratch`, when larger than any before); false, with the reason given,
    // past the bound. Several tensors may share one buffer and several operators one weights tensor, so the
    // file's own size bounds none of this.
    bool hold(std::size_t values, std::uint64_t scratch = 0)
    {
        // None of these comes near 2^64: values and what is held stay within the bound, and scratch is at
        // most a few hundred parts of one tensor's values.
        const std::uint64_t mostScratch = std::max(m_mostScratch, scratch);
        if (std::uint64_t(m_held) + values + mostScratch > kMaxModelValues)
            return refuse("a model too large for this runner");
        m_held += values;
        m_mostScratch = mostScratch;
        m->held = m_held + m_mostScratch;
        return true;
    }

    bool readBuffers(std::size_t root)
    {
        const Flat::Vector list = f.vector(root, schema::buffers, 4);
        if (list.count > kMaxEntries)
            return refuse("a model with more buffers than this runner takes");
        m_buffers.reserve(list.count);
        for (std::size_t i = 0; f.ok() && i < list.count; ++i) {
            const std::size_t buffer = f.follow(list.data + 4 * i);
            const Flat::Vector data = f.vector(buffer, schema::data, 1);
            m_buffers.push_back({f.bytes(data.data), data.count});
        }
        return true;
    }

    bool readCodes(std::size_t root)
    {
        const Flat::Vector list = f.vector(root, schema::operatorCodes, 4);
        if (list.count > kMaxEntries)
            return refuse("a model with more operator kinds than this runner takes");
        m_codes.reserve(list.count);
        for (std::size_t i = 0; f.ok() && i < list.count; ++i) {
            const std::size_t code = f.follow(list.data + 4 * i);
            const int deprecated = f.value<std::int8_t>(code, schema::deprecatedBuiltinCode, 0);
            const int builtin = f.value<std::int32_t>(code, schema::builtinCode, 0);
            // Older files carry the code only in the narrow field, which newer ones set to 127 ("see the
            // wide").
            // A name longer than any this runner knows is kept only as far as an error message shows it.
            m_codes.push_back({std::max(builtin, deprecated), f.text(code, schema::customCode, 64)});
        }
        return true;
    }

    bool readTensors(std::size_t graph)
    {
        const Flat::Vector list = f.vector(graph, schema::tensors, 4);
        if (list.count > kMaxEntries)
            return refuse("a model with more tensors than this runner takes");
        m->tensors.resize(list.count);
        for (std::size_t i = 0; f.ok() && i < list.count; ++i) {
            const std::size_t at = f.follow(list.data + 4 * i);
            Model::Tensor &t = m->tensors[i];
            auto shape = f.ints(at, schema::shape, 4);
            t.type = f.value<std::int8_t>(at, schema::type, 0);
            const std::uint32_t buffer = f.value<std::uint32_t>(at, schema::buffer, 0);
            if (!f.ok())
                break;
            if (!shape || std::any_of(shape->begin(), shape->end(), [](int n) { return n < 1; }))
                return refuse("a tensor of a shape this runner does not take");
            t.shape = std::move(*shape);
            std::vector<int> padded(4 - t.shape.size(), 1);
            padded.insert(padded.end(), t.shape.begin(), t.shape.end());
            const auto values = checkedProduct({padded[0], padded[1], padded[2], padded[3]});
            if (!values)
                return refuse("a tensor of a shape this runner does not take");
            t.batch = padded[0];
            t.dims = {padded[1], padded[2], padded[3]};
            const std::size_t count = std::size_t(*values);
            t.count = count;
            const auto [data, size] = buffer < m_buffers.size() ? m_buffers[buffer] : Bytes{};
            if ((size > 0 || t.type == schema::float32) && !hold(count))
                return false;
            // A computed tensor is made at the first run.
            if (size == 0 && t.type == schema::float32 && !addCost(std::int64_t(count)))
                return false;
            if (size > 0) {
                t.constant = true;
                if (t.type == schema::float32 && size == 4 * count) {
                    t.values.resize(count);
                    std::memcpy(t.values.data(), data, size);
                } else if (t.type == schema::float16 && size == 2 * count) {
                    t.values.resize(count);
                    for (std::size_t k = 0; k < count; ++k) {
                        std::uint16_t h;
                        std::memcpy(&h, data + 2 * k, 2);
                        t.values[k] = halfToFloat(h);
                    }
                } else if (t.type == schema::int32 && size == 4 * count) {
                    t.integers.resize(count);
                    std::memcpy(t.integers.data(), data, size);
                } else {
                    return refuse("a constant tensor of a kind this runner does not take");
                }
            } else if (t.type == schema::float32) {
                t.computed = true;
            } else if (t.type != schema::float16 && t.type != schema::int32) {
                return refuse("a tensor of a kind this runner does not take");
            }
        }
        return f.ok() || refuse("damaged model file");
    }

    // The tensor `index` if it is a float tensor that holds its values before the operator being read runs: a
    // constant when `constant`, else the model's input or an earlier operator's output. Operators run in the
    // file's order and each spreads its output over threads, so one that read a tensor computed later, its
    // own output above all, would compute from values still being written. (So the first operator reads the
    // model's input, and nothing computes the output without it.)
    Model::Tensor *floatTensor(int index, bool constant)
    {
        if (!valid(index))
            return nullptr;
        Model::Tensor &t = m->tensors[std::size_t(index)];
        if (!t.holdsFloats() || t.constant != constant || (!constant && index != m->input && !t.produced))
            return nullptr;
        return &t;
    }

    // Whether the operator being read may write tensor `index`: a float tensor that nothing has computed yet.
    bool writable(int index) const
    {
        const Model::Tensor &t = m->tensors[std::size_t(index)];
        return t.computed && !t.produced && index != m->input;
    }

    bool readOp(std::size_t at)
    {
        const std::uint32_t codeIndex = f.value<std::uint32_t>(at, schema::opcodeIndex, 0);
        // No operator this runner has reads more than three tensors.
        const auto readIns = f.ints(at, schema::opInputs, 3);
        const auto readOuts = f.ints(at, schema::opOutputs, 1);
        const std::size_t options = f.table(at, schema::builtinOptions);
        if (!f.ok() || !readIns || !readOuts || codeIndex >= m_codes.size() || readOuts->size() != 1 ||
            readIns->empty() || !valid(readOuts->front()))
            return refuse("damaged model file");
        const std::vector<int> &ins = *readIns, &outs = *readOuts;
        const auto &[builtin, customName] = m_codes[codeIndex];
        const int out = outs[0];
        Model::Tensor &output = m->tensors[std::size_t(out)];

        if (!writable(out))
            return refuse("an operator writes a tensor that is already computed");
        if (builtin == schema::dequantize) {
            // Half-precision weights: widened once here, as the runner computes in single precision.
            if (!valid(ins[0]) || !m->tensors[std::size_t(ins[0])].constant ||
                m->tensors[std::size_t(ins[0])].values.empty() ||
                m->tensors[std::size_t(ins[0])].values.size() != output.count)
                return refuse("a conversion of a kind this runner does not take");
            output.values = m->tensors[std::size_t(ins[0])].values;
            output.constant = true;
            output.computed = false;
            return true;
        }

        if (output.batch != 1)
            return refuse("damaged model file");
        Model::Op op;
        op.output = out;
        Model::Tensor *input = floatTensor(ins[0], false);
        if (!input || input->batch != 1)
            return refuse("an operator reads a tensor that is not computed before it");
        op.input = ins[0];
        const Dims id = input->dims, od = output.dims;

        const auto convolution = [&](Model::Kind kind, int weightsAt, int biasAt, bool depthwise) {
            op.kind = kind;
            const Model::Tensor *weights = ins.size() > std::size_t(weightsAt)
                                               ? floatTensor(ins[std::size_t(weightsAt)], true)
                                               : nullptr;
            // No bias is written -1; any other index must name one, or the output would silently lack it.
            const int biasIndex = ins.size() > std::size_t(biasAt) ? ins[std::size_t(biasAt)] : -1;
            const Model::Tensor *bias = biasIndex == -1 ? nullptr : floatTensor(biasIndex, true);
            if (!weights || weights->shape.size() != 4 || (biasIndex != -1 && !bias))
                return false;
            // The shape's product is the count of the values (checked as the tensor was read), so the loops
            // below stay inside both buffers.
            const int wo = weights->shape[0], kh = weights->shape[1], kw = weights->shape[2],
                      wi = weights->shape[3];
            if (weights->values.size() != weights->count || !hold(weights->count + std::size_t(od.c)))
                return false;
            op.kernelH = kh;
            op.kernelW = kw;
            if (depthwise) {
                if (wo != 1 || wi != od.c || od.c % id.c)
                    return false;
                op.multiplier = od.c / id.c;
                op.weights = weights->values; // already [ky][kx][channel]
            } else {
                if (wo != od.c || wi != id.c)
                    return false;
                op.weights.resize(weights->values.size());
                for (int o = 0; o < wo; ++o)
                    for (int k = 0; k < kh * kw; ++k)
                        for (int i = 0; i < wi; ++i)
                            op.weights[(std::size_t(k) * wi + i) * wo + o] =
                                weights->values[(std::size_t(o) * kh * kw + k) * wi + i];
            }
            if (bias && bias->values.size() != std::size_t(od.c))
                return false;
            op.bias = bias ? bias->values : std::vector<float>(std::size_t(od.c), 0.0f);
            return true;
        };

        // Checks that the stored output shape is the one the operator computes, so no kernel writes outside
        // it. Sizes past what a kernel may count (and so past an int's range in its index arithmetic) fit
        // nothing.
        const auto outputFits = [&](bool same, bool transposed) {
            const auto size = [&](int in, int stride, int kernel,
                                  int dilation) -> std::optional<std::int64_t> {
                const auto effective = kernelExtent(kernel, dilation);
                if (!effective)
                    return std::nullopt;
                if (transposed) {
                    const auto spread = checkedProduct({same ? in : std::int64_t(in) - 1, stride});
                    if (!spread || *spread + (same ? 0 : kernel) > kMaxTensorValues)
                        return std::nullopt;
                    return *spread + (same ? 0 : kernel);
                }
                return same ? (std::int64_t(in) + stride - 1) / stride : (in - *effective + stride) / stride;
            };
            return size(id.h, op.strideH, op.kernelH, op.dilationH) == od.h &&
                   size(id.w, op.strideW, op.kernelW, op.dilationW) == od.w;
        };

        const auto pad = [&](int dilationH, int dilationW) {
            const auto top = samePadding(id.h, od.h, op.strideH, op.kernelH, dilationH);
            const auto left = samePadding(id.w, od.w, op.strideW, op.kernelW, dilationW);
            op.padTop = top.value_or(0);
            op.padLeft = left.value_or(0);
            return top && left;
        };

        switch (builtin) {
        case schema::conv2d:
        case schema::depthwiseConv2d: {
            const bool depthwise = builtin == schema::depthwiseConv2d;
            if (!convolution(depthwise ? Model::Kind::depthwise : Model::Kind::conv, 1, 2, depthwise))
                return refuse("a convolution whose weights do not match its tensors");
            const bool same = f.value<std::int8_t>(options, 0, 0) == 0;
            op.strideW = f.value<std::int32_t>(options, 1, 1);
            op.strideH = f.value<std::int32_t>(options, 2, 1);
            op.activation = f.value<std::int8_t>(options, depthwise ? 4 : 3, 0);
            op.dilationW = f.value<std::int32_t>(options, depthwise ? 5 : 4, 1);
            op.dilationH = f.value<std::int32_t>(options, depthwise ? 6 : 5, 1);
            if (op.strideW < 1 || op.strideH < 1 || op.dilationW < 1 || op.dilationH < 1 || op.strideW > 64 ||
                op.strideH > 64 || op.dilationW > 64 || op.dilationH > 64 || !outputFits(same, false))
                return refuse("a convolution whose output does not match its options");
            if (same && !pad(op.dilationH, op.dilationW))
                return refuse("a convolution whose output does not match its options");
            break;
        }
        case schema::custom: {
            if (customName != transposeConvBias)
                return refuse("the operator " + printable(customName) + " is not one this runner has");
            // Its options are the plain struct {padding (1 same, 2 valid), stride width, stride height}.
            const Flat::Vector raw = f.vector(at, schema::customOptions, 1);
            if (!f.ok() || raw.count < 12)
                return refuse("a transposed convolution without its options");
            std::int32_t fields[3];
            std::memcpy(fields, f.bytes(raw.data), 12);
            op.strideW = fields[1];
            op.strideH = fields[2];
            if (!convolution(Model::Kind::transposeConv, 1, 2, false))
                return refuse("a transposed convolution whose weights do not match its tensors");
            const bool same = fields[0] != 2;
            if (op.strideW < 1 || op.strideH < 1 || op.strideW > 64 || op.strideH > 64 ||
                !outputFits(same, true))
                return refuse("a transposed convolution whose output does not match its options");
            // The output fits, so these spreads were counted there and stay within an int.
            op.padTop = int(
                std::max<std::int64_t>(0, ((std::int64_t(id.h) - 1) * op.strideH + op.kernelH - od.h) / 2));
            op.padLeft = int(
                std::max<std::int64_t>(0, ((std::int64_t(id.w) - 1) * op.strideW + op.kernelW - od.w) / 2));
            break;
        }
        case schema::add:
        case schema::mul: {
            op.kind = builtin == schema::add ? Model::Kind::add : Model::Kind::mul;
            if (ins.size() != 2 || !valid(ins[1]) || !m->tensors[std::size_t(ins[1])].holdsFloats() ||
                m->tensors[std::size_t(ins[1])].batch != 1)
                return refuse("an element-wise operator without two float inputs");
            if (!floatTensor(ins[1], m->tensors[std::size_t(ins[1])].constant))
                return refuse("an operator reads a tensor that is not computed before it");
            op.other = ins[1];
            const Dims bd = m->tensors[std::size_t(ins[1])].dims;
            const auto fits = [](int a, int b, int o) { return (a == o || a == 1) && (b == o || b == 1); };
            if (!fits(id.h, bd.h, od.h) || !fits(id.w, bd.w, od.w) || !fits(id.c, bd.c, od.c))
                return refuse("an element-wise operator whose shapes do not broadcast");
            op.activation = f.value<std::int8_t>(options, 0, 0);
            break;
        }
        case schema::hardSwish:
        case schema::relu:
        case schema::relu6:
        case schema::logistic:
            op.kind = builtin == schema::hardSwish ? Model::Kind::hardSwish
                      : builtin == schema::relu    ? Model::Kind::relu
                      : builtin == schema::relu6   ? Model::Kind::relu6
                                                   : Model::Kind::logistic;
            if (od != id)
                return refuse("an activation that changes its tensor's shape");
            break;
        case schema::averagePool2d: {
            op.kind = Model::Kind::averagePool;
            const bool same = f.value<std::int8_t>(options, 0, 0) == 0;
            op.strideW = f.value<std::int32_t>(options, 1, 1);
            op.strideH = f.value<std::int32_t>(options, 2, 1);
            op.kernelW = f.value<std::int32_t>(options, 3, 1);
            op.kernelH = f.value<std::int32_t>(options, 4, 1);
            op.activation = f.value<std::int8_t>(options, 5, 0);
            if (op.strideW < 1 || op.strideH < 1 || op.kernelW < 1 || op.kernelH < 1 || od.c != id.c ||
                op.kernelW > 4096 || op.kernelH > 4096 || op.strideW > 4096 || op.strideH > 4096 ||
                !outputFits(same, false))
                return refuse("a pooling whose output does not match its options");
            if (same && !pad(1, 1))
                return refuse("a pooling whose output does not match its options");
            break;
        }
        case schema::mean: {
            op.kind = Model::Kind::mean;
            const Model::Tensor *axes =
                ins.size() == 2 && valid(ins[1]) ? &m->tensors[std::size_t(ins[1])] : nullptr;
            const bool twoAxes = axes && axes->integers.size() == 2;
            std::vector<int> sorted = twoAxes ? axes->integers : std::vector<int>();
            std::sort(sorted.begin(), sorted.end());
            if (sorted != std::vector<int>{1, 2} || od.h != 1 || od.w != 1 || od.c != id.c)
                return refuse("a mean over axes other than the picture's two");
            break;
        }
        case schema::resizeBilinear: {
            op.kind = Model::Kind::resize;
            op.alignCorners = f.value<std::uint8_t>(options, 2, 0) != 0;
            op.halfPixel = f.value<std::uint8_t>(options, 3, 0) != 0;
            const Model::Tensor *size =
                ins.size() == 2 && valid(ins[1]) ? &m->tensors[std::size_t(ins[1])] : nullptr;
            if (!size || size->integers.size() != 2 || size->integers[0] != od.h ||
                size->integers[1] != od.w || od.c != id.c)
                return refuse("a resize whose size does not match its output");
            break;
        }
        default:
            return refuse("the operator numbered " + std::to_string(builtin) + " is not one this runner has");
        }
        if (op.activation < schema::none || op.activation > schema::relu6Activation)
            return refuse("an operator with a fused activation this runner does not have");
        // Each output position visits the taps of its window, checking each against the input's edges and
        // then summing its channels (for every output channel, in a full convolution); a mean visits its
        // input once. Past a window, an operator costs a few steps per value it writes.
        const std::int64_t channels = op.kind == Model::Kind::conv || op.kind == Model::Kind::transposeConv
                                          ? std::int64_t(id.c) * od.c
                                          : od.c;
        const bool windowed = op.kind == Model::Kind::conv || op.kind == Model::Kind::transposeConv ||
                              op.kind == Model::Kind::depthwise || op.kind == Model::Kind::averagePool;
        constexpr std::int64_t any = std::numeric_limits<std::int64_t>::max();
        const auto cost =
            op.kind == Model::Kind::mean ? checkedProduct({std::int64_t(id.count()) + od.c}, any)
            : windowed
                ? checkedProduct({std::int64_t(od.h) * od.w, op.kernelH, op.kernelW, channels + 1}, any)
                : checkedProduct({std::int64_t(od.count()), 5}, any);
        if (!cost || std::uint64_t(*cost) > kMaxWorkPerRun)
            return refuse(tooMuchWork);
        op.work = std::uint64_t(*cost);
        op.plan = windowed                       ? windowPlan(op, od, op.work)
                  : op.kind == Model::Kind::mean ? meanPlan(id, op.work)
                  : op.kind == Model::Kind::resize ||
                          ((op.kind == Model::Kind::add || op.kind == Model::Kind::mul) &&
                           !(id == od && m->tensors[std::size_t(op.other)].dims == od))
                      ? flatPlan(std::int64_t(od.h) * od.w, op.work)
                      : flatPlan(std::int64_t(od.count()), op.work);
        if (!charge(chargeOf(op, id, od)))
            return false;
        output.produced = true;
        m->ops.push_back(std::move(op));
        return true;
    }

    using Bytes = std::pair<const std::uint8_t *, std::size_t>;
    Flat f;
    std::size_t m_size;
    std::string &m_error;
    std::size_t m_held = 0;
    std::uint64_t m_mostScratch = 0;
    Model *m = nullptr;
    std::vector<Bytes> m_buffers;
    std::vector<std::pair<int, std::string>> m_codes;
};

} // namespace

TfliteGraph::TfliteGraph(std::unique_ptr<Model> model) : d(std::move(model)) {}

TfliteGraph::~TfliteGraph() = default;

std::unique_ptr<TfliteGraph> TfliteGraph::load(std::string_view bytes, std::string &error)
{
    error.clear();
    auto model = Loader(bytes, error).load();
    if (!model)
        return nullptr;
    return std::unique_ptr<TfliteGraph>(new TfliteGraph(std::move(model)));
}

std::unique_ptr<TfliteGraph> TfliteGraph::loadFile(const std::string &path, std::string &error)
{
    error.clear();
    // Only a regular file is read: opening a FIFO would wait for a writer and reading a device might never
    // end. The open itself does not wait, should the path have become something else since it was looked at.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = "cannot open " + path;
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::string bytes;
    bool ok = ::fstat(fd, &status) == 0;
    if (ok && !S_ISREG(status.st_mode)) {
        error = "not a regular file";
    } else if (ok && std::uint64_t(status.st_size) > kMaxFileBytes) {
        error = tooLargeFile;
    } else if (ok) {
        // To its end, but never past the bound: the file may have grown since its size was read.
        bytes.reserve(std::size_t(status.st_size));
        char chunk[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            bytes.append(chunk, std::size_t(got));
            if (bytes.size() > kMaxFileBytes) {
                error = tooLargeFile;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok)
        error = "cannot read " + path;
    if (!error.empty())
        return nullptr;
    return load(bytes, error);
}

TfliteGraph::Shape TfliteGraph::inputShape() const
{
    const Dims dims = d->tensors[std::size_t(d->input)].dims;
    return {dims.h, dims.w, dims.c};
}

std::uint64_t TfliteGraph::costPerRun() const
{
    return d->cost;
}

std::uint64_t TfliteGraph::longestSharePerRun() const
{
    return d->longestShare;
}

std::uint64_t TfliteGraph::valuesHeld() const
{
    return d->held;
}

TfliteGraph::Shape TfliteGraph::outputShape() const
{
    const Dims dims = d->tensors[std::size_t(d->output)].dims;
    return {dims.h, dims.w, dims.c};
}

const std::vector<float> &TfliteGraph::run(const float *input)
{
    if (!d->allocated) {
        for (Model::Tensor &t : d->tensors)
            if (t.computed)
                t.values.assign(t.count, 0.0f);
        d->allocated = true;
    }
    Model::Tensor &in = d->tensors[std::size_t(d->input)];
    std::copy(input, input + in.values.size(), in.values.begin());
    for (const Model::Op &op : d->ops) {
        Model::Tensor &a = d->tensors[std::size_t(op.input)];
        Model::Tensor &out = d->tensors[std::size_t(op.output)];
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
            runElementwise(op, a, d->tensors[std::size_t(op.other)], out,
                           [](float x, float y) { return x + y; });
            break;
        case Model::Kind::mul:
            runElementwise(op, a, d->tensors[std::size_t(op.other)], out,
                           [](float x, float y) { return x * y; });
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
            runAveragePool(op, a, out);
            break;
        case Model::Kind::mean:
            runMean(op, a, out);
            break;
        case Model::Kind::resize:
            runResize(op, a, out);
            break;
        }
    }
    return d->tensors[std::size_t(d->output)].values;
}

} // namespace tavo::vision
