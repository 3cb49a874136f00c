#include "TfliteGraph.h"

#include "TfliteKernels.h"
#include "TfliteModel.h"
#include "TflitePlan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo::vision {

namespace {

using namespace tflite;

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
// output's shape, at about the real networks' pace per unit (see TflitePlan.h).
constexpr std::size_t kMaxModelValues = std::size_t(1) << 26;
constexpr std::uint64_t kMaxWorkPerRun = std::uint64_t(1) << 30;
// Of that work, what one core must do when each operator's parts run side by side: the largest part of each,
// summed, with each operator's overhead and scratch (see TflitePlan.h). Small operators run alone
// on the calling thread, and some work is one block that no cut reaches (a sum broadcast into the channels of
// one position), so many such operators, or one large one, would leave the whole total to one core. The real
// networks leave 6.4 and 6.2 million a run to one core; at the 5 ns a unit this bound assumes of any kernel
// on one core (bench_vision_network_cap measures the dearest, a pooling or a few-channel convolution, under
// 2 ns) it is a third of a second a run.
constexpr std::uint64_t kMaxOneCoreWorkPerRun = std::uint64_t(1) << 26;
// The work reading a model takes, charged in the same units on the one core that reads it: each entry of the
// file's tables, and each value reading makes (constants copied or widened, weights arranged in the runner's
// layout, an operator's tables) with the cache lines it writes and reads. Many tensors may name one buffer
// and many operators one weights tensor, so the file's size bounds none of this. The networks this tool ships
// with take 0.36 million; the largest networks at the other caps (weights of tens of millions of values
// widened or copied) 78 million. At the 5 ns a unit the cap on one core's work assumes, this is under a
// second and a half.
constexpr std::uint64_t kMaxLoadWork = std::uint64_t(1) << 28;
// Values of the input, which a caller makes afresh for every run: a picture scaled to the input's size and
// turned into floats. The real networks take 196,608 (256 x 256 x 3); a 2048 x 2048 picture's 12.6 million
// cost `matte` some 3 s of CPU a 1080p picture before any network runs, a 4096 x 4096 one 10 s.
constexpr std::size_t kMaxInputValues = std::size_t(1) << 24;
// Each computed tensor starts a cache line of its own in the arena.
constexpr std::size_t kTensorAlignment = 16;
std::size_t arenaValues(std::size_t count)
{
    return (count + kTensorAlignment - 1) / kTensorAlignment * kTensorAlignment;
}
// Room for each kind of scratch value to start on its own alignment.
constexpr std::size_t kScratchSlack = 64;
constexpr const char *tooLargeFile = "a model file larger than this runner takes";
constexpr const char *tooMuchWork = "a model that takes more work per run than this runner allows";
constexpr const char *tooMuchReading = "a model that takes more work to read than this runner allows";
constexpr const char *tooLong = "a model whose run took far more processor time than its work allows";
constexpr const char *waitedTooLong = "a run of the model that did not end within ten minutes";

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

} // namespace

void tflite::adviseHugePages(void *at, std::size_t bytes)
{
    // Only the huge pages that the range holds whole take the advice; a refusal leaves ordinary pages.
    const auto first = (reinterpret_cast<std::uintptr_t>(at) + kHugePage - 1) / kHugePage * kHugePage;
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + bytes) / kHugePage * kHugePage;
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

void tflite::Unmap::operator()(std::byte *at) const
{
    if (at)
        ::munmap(at, bytes);
}

tflite::Arena tflite::mapArena(std::size_t bytes)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    // A large arena starts on a huge page, so that all of it may be given huge pages.
    const std::size_t reserve = size < kHugePage ? size : size + kHugePage;
    void *mapped = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return Arena(nullptr, Unmap{});
    auto *start = static_cast<std::byte *>(mapped);
    if (reserve == size)
        return Arena(start, Unmap{size});
    const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (head)
        ::munmap(start, head);
    if (reserve - head > size)
        ::munmap(start + head + size, reserve - head - size);
    adviseHugePages(start + head, size);
    return Arena(start + head, Unmap{size});
}

float *tflite::ConstantStore::take(std::size_t count)
{
    // Constants are a cache line apart, like the tensors, so that none shares a line with another.
    constexpr std::size_t line = 16;
    count = (std::max<std::size_t>(count, 1) + line - 1) / line * line;
    if (m_arenas.empty() || count > m_size - m_used) {
        // Arenas of at least 32 MiB: address space only, until written.
        const std::size_t size = std::max(count, (std::size_t(32) << 20) / sizeof(float));
        Arena arena = mapArena(size * sizeof(float));
        if (!arena)
            return nullptr;
        m_arenas.push_back(std::move(arena));
        m_size = size;
        m_used = 0;
    }
    float *out = reinterpret_cast<float *>(m_arenas.back().get()) + m_used;
    m_used += count;
    return out;
}

namespace {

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

constexpr std::string_view transposeConvBias = "Convolution2DTransposeBias";

float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    const int exponent = (h >> 10) & 0x1F;
    const std::uint32_t mantissa = h & 0x3FF;
    float out;
    if (exponent != 0 && exponent != 31) {
        // A normal number is one in single precision too: its exponent rebiased, its mantissa widened.
        const std::uint32_t bits = sign | std::uint32_t(exponent - 15 + 127) << 23 | mantissa << 13;
        std::memcpy(&out, &bits, 4);
        return out;
    }
    const float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24)
                            : mantissa    ? std::numeric_limits<float>::quiet_NaN()
                                          : std::numeric_limits<float>::infinity();
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, 4);
    bits |= sign;
    std::memcpy(&out, &bits, 4);
    return out;
}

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
        // A caller makes its picture at the input's size, a byte a value, before turning it into the input's
        // floats in place.
        if (!hold((m->tensors[std::size_t(m->input)].count + 3) / 4))
            return nullptr;
        if (!planMemory())
            return fail("not enough memory for this model");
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

    // Adds `units` to the work reading the model takes; false, with the reason given, past the bound.
    bool spend(std::uint64_t units)
    {
        if (units > kMaxLoadWork - m_loadWork)
            return refuse(tooMuchReading);
        m_loadWork += units;
        return true;
    }

    // Charges making `values` values: each written, the lines they fill, and `linesRead` lines read for them.
    bool spendMaking(std::uint64_t values, std::uint64_t linesRead)
    {
        // None of these comes near 2^64: values are at most a tensor's, or the tables an operator keeps.
        return spend(values + (linesOf(values) + linesRead) * kLineUnits);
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
    // past the bound. Several tensors may share one buffer, so the file's own size bounds none of this.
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

    // Places every computed tensor in one arena and makes the scratch the largest operator takes, once: a
    // run then writes into memory it had before. Both come zeroed from the system, which gives them pages
    // only as the first run writes them, so a model read and never run costs little.
    bool planMemory()
    {
        std::size_t values = 0;
        for (Model::Tensor &t : m->tensors)
            if (t.computed) {
                t.offset = values;
                values += arenaValues(t.count);
            }
        m->tensorValues = values;
        m->tensorArena = mapArena(values * sizeof(float));
        m->scratchBytes = std::size_t(m_mostScratch) * sizeof(float) + kScratchSlack;
        m->scratch = mapArena(m->scratchBytes);
        if (!m->tensorArena || !m->scratch)
            return false;
        float *arena = reinterpret_cast<float *>(m->tensorArena.get());
        for (Model::Tensor &t : m->tensors) {
            t.data = t.computed ? arena + t.offset : t.values;
            t.halves = nullptr; // the file's bytes go when it has been read
        }
        return true;
    }

    bool readBuffers(std::size_t root)
    {
        const Flat::Vector list = f.vector(root, schema::buffers, 4);
        if (list.count > kMaxEntries)
            return refuse("a model with more buffers than this runner takes");
        m_buffers.reserve(list.count);
        for (std::size_t i = 0; f.ok() && i < list.count; ++i) {
            if (!spend(kOperatorOverhead))
                return false;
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
            if (!spend(kOperatorOverhead))
                return false;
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
            if (!spend(kOperatorOverhead))
                return false;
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
            // Constants that name one buffer as the same kind share one copy of it, counted once.
            const auto shared = m_constants.find({buffer, t.type});
            const bool sharing = size > 0 && shared != m_constants.end() && shared->second.count == count;
            if ((size > 0 || t.type == schema::float32) && !sharing &&
                !hold(size > 0 ? count : arenaValues(count)))
                return false;
            // A computed tensor's pages are first written at the first run.
            if (size == 0 && t.type == schema::float32 && !addCost(std::int64_t(count)))
                return false;
            if (size > 0) {
                t.constant = true;
                t.buffer = int(buffer);
                if (t.type == schema::float32 && size == 4 * count) {
                    if (sharing) {
                        t.values = shared->second.values;
                    } else {
                        if (!spendMaking(count, linesOf(count)))
                            return false;
                        t.values = m->constants.take(count);
                        if (!t.values)
                            return refuse("not enough memory for this model");
                        std::memcpy(t.values, data, size);
                        m_constants[{buffer, t.type}] = {count, t.values};
                    }
                } else if (t.type == schema::float16 && size == 2 * count) {
                    t.halves = data;
                    if (!sharing)
                        m_constants[{buffer, t.type}] = {count, nullptr};
                } else if (t.type == schema::int32 && size == 4 * count) {
                    if (sharing) {
                        t.integers = {shared->second.integers, count};
                    } else {
                        // Kept among the constants, as the ints they are.
                        float *room = spendMaking(count, linesOf(count)) ? m->constants.take(count) : nullptr;
                        if (!room)
                            return m_error.empty() ? refuse("not enough memory for this model") : false;
                        std::memcpy(room, data, size);
                        const int *ints = reinterpret_cast<const int *>(room);
                        t.integers = {ints, count};
                        m_constants[{buffer, t.type}] = {count, nullptr, ints};
                    }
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
    // A half-precision constant is widened then, unless `asStored` (its reader takes the halves as they are).
    Model::Tensor *floatTensor(int index, bool constant, bool asStored = false)
    {
        if (!valid(index))
            return nullptr;
        Model::Tensor &t = m->tensors[std::size_t(index)];
        if (!t.holdsFloats() || t.constant != constant || (!constant && index != m->input && !t.produced))
            return nullptr;
        if (!asStored && !widen(t))
            return nullptr;
        return &t;
    }

    // Gives the half-precision constant `t` its values as floats, widened once for all the tensors that
    // name its buffer; false when there is no memory for them.
    bool widen(Model::Tensor &t)
    {
        if (t.values || !t.halves)
            return true;
        SharedConstant &shared = m_constants[{std::uint32_t(t.buffer), t.type}];
        if (!shared.values) {
            if (!spendMaking(t.count, linesOf((t.count + 1) / 2)))
                return false;
            shared.values = m->constants.take(t.count);
            if (!shared.values)
                return refuse("not enough memory for this model");
            for (std::size_t k = 0; k < t.count; ++k)
                shared.values[k] = half(t, k);
        }
        t.values = shared.values;
        return true;
    }

    static float half(const Model::Tensor &t, std::size_t k)
    {
        std::uint16_t h;
        std::memcpy(&h, t.halves + 2 * k, 2);
        return halfToFloat(h);
    }

    // Whether the operator being read may write tensor `index`: a float tensor that nothing has computed yet.
    bool writable(int index) const
    {
        const Model::Tensor &t = m->tensors[std::size_t(index)];
        return t.computed && !t.produced && index != m->input;
    }

    bool readOp(std::size_t at)
    {
        if (!spend(kOperatorOverhead))
            return false;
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
            // Half-precision weights: widened once here, as the runner computes in single precision, straight
            // from the file unless an operator read them as they are before.
            Model::Tensor *source = valid(ins[0]) ? &m->tensors[std::size_t(ins[0])] : nullptr;
            if (!source || !source->constant || !source->holdsFloats() || source->count != output.count)
                return refuse("a conversion of a kind this runner does not take");
            // The conversion's output is its source under another name: it keeps the halves, widened as an
            // operator first reads them as floats, once for both.
            output.values = source->values;
            output.halves = source->halves;
            output.buffer = source->buffer;
            output.type = source->type;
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
            // Half-precision weights to arrange are read as the file has them, not widened first.
            Model::Tensor *weights = ins.size() > std::size_t(weightsAt)
                                         ? floatTensor(ins[std::size_t(weightsAt)], true, true)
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
            if (bias && bias->count != std::size_t(od.c))
                return false;
            op.kernelH = kh;
            op.kernelW = kw;
            // The file's [out][ky][kx][in] is the runner's layout already for a depthwise convolution
            // ([ky][kx][channel]), and for a full one when either side is one.
            const std::size_t taps = std::size_t(kh) * std::size_t(kw);
            if (depthwise) {
                if (wo != 1 || wi != od.c || od.c % id.c)
                    return false;
                op.multiplier = od.c / id.c;
            } else if (wo != od.c || wi != id.c) {
                return false;
            }
            if (depthwise || wo == 1 || taps * std::size_t(wi) == 1) {
                if (!widen(*weights))
                    return false;
                op.weights = weights->values;
            } else {
                // Arranged once for every operator that reads the same values in the same shape.
                const std::vector<std::int64_t> key{weights->buffer, weights->type, wo, kh, kw, wi};
                const float *&arranged = m->arrangedWeights[key];
                if (!arranged) {
                    // Each value is read from wherever the file's layout has it, one output channel's taps
                    // and input channels apart from the last: a line of its own once the weights are past
                    // the cache.
                    const std::uint64_t count = weights->count,
                                        apart = std::min<std::uint64_t>(taps * std::size_t(wi), kLineFloats);
                    const std::uint64_t read =
                        linesOf(count) <= kCachedLines ? linesOf(count) : count * apart / kLineFloats;
                    if (!spendMaking(count, read))
                        return false;
                    float *out = hold(weights->count) ? m->constants.take(weights->count) : nullptr;
                    if (!out)
                        return m_error.empty() ? refuse("not enough memory for this model") : false;
                    // Written in the order the arrangement lies in memory, each value read from wherever
                    // the file's layout has it (widened on the way when it holds halves).
                    const std::size_t outCount = std::size_t(wo), inCount = std::size_t(wi);
                    std::size_t at = 0;
                    for (std::size_t k = 0; k < taps; ++k)
                        for (std::size_t i = 0; i < inCount; ++i)
                            for (std::size_t o = 0; o < outCount; ++o, ++at) {
                                const std::size_t from = (o * taps + k) * inCount + i;
                                out[at] = weights->values ? weights->values[from] : half(*weights, from);
                            }
                    arranged = out;
                }
                op.weights = arranged;
            }
            op.bias = bias ? bias->values : nullptr;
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
            std::vector<int> sorted =
                twoAxes ? std::vector<int>(axes->integers.begin(), axes->integers.end()) : std::vector<int>();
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
        const auto charged = cost ? checkedProduct({*cost, std::int64_t(unitsPerStep(op.kind))}, any) : cost;
        if (!charged || std::uint64_t(*charged) > kMaxWorkPerRun)
            return refuse(tooMuchWork);
        op.work = std::uint64_t(*charged);
        op.plan = windowed                       ? windowPlan(op, od, op.work)
                  : op.kind == Model::Kind::mean ? meanPlan(id, op.work)
                  : op.kind == Model::Kind::resize ||
                          ((op.kind == Model::Kind::add || op.kind == Model::Kind::mul) &&
                           !(id == od && m->tensors[std::size_t(op.other)].dims == od))
                      ? flatPlan(std::int64_t(od.h) * od.w, op.work)
                      : flatPlan(std::int64_t(od.count()), op.work);
        const TapSpan rows = reachingTaps(op.kernelH, op.strideH, op.padTop, op.dilationH, id.h, od.h);
        const TapSpan columns = reachingTaps(op.kernelW, op.strideW, op.padLeft, op.dilationW, id.w, od.w);
        const std::uint64_t tables = tableValues(op.kind, rows, columns, od);
        if (!hold(tables) || !spendMaking(tables, 0))
            return false;
        if (op.kind == Model::Kind::conv || op.kind == Model::Kind::depthwise ||
            op.kind == Model::Kind::averagePool) {
            op.rows = axisReach(rows, op.strideH, op.padTop, op.dilationH, id.h, od.h);
            op.columns = axisReach(columns, op.strideW, op.padLeft, op.dilationW, id.w, od.w);
        }
        // What it reads and writes of memory, in cache lines (see TflitePlan.h).
        std::uint64_t lines = 0;
        if (op.kind == Model::Kind::transposeConv) {
            // Each output row (column) gathers from the input rows (columns) whose patches reach it.
            const auto reaching = [](int kernel, int stride, int in) {
                return std::min<std::uint64_t>(std::uint64_t(in),
                                               std::uint64_t((kernel + stride - 1) / stride));
            };
            Reaches r;
            r.rows = reaching(op.kernelH, op.strideH, id.h);
            r.columns = reaching(op.kernelW, op.strideW, id.w);
            r.rowPairs = r.rows * std::uint64_t(od.h);
            r.columnPairs = r.columns * std::uint64_t(od.w);
            lines = windowedLines(op.plan, r, id, od,
                                  std::uint64_t(op.kernelH) * std::uint64_t(op.kernelW) *
                                      std::uint64_t(id.c) * std::uint64_t(od.c));
        } else if (windowed) {
            const auto pairs = [](const AxisReach &reach) {
                std::uint64_t sum = 0;
                for (std::size_t k = 0; k < reach.from.size(); ++k)
                    sum += std::uint64_t(reach.to[k] - reach.from[k]);
                return sum;
            };
            const Reaches r{rows.count(), columns.count(), pairs(op.rows), pairs(op.columns)};
            const std::uint64_t taps = std::uint64_t(rows.count()) * std::uint64_t(columns.count());
            const std::uint64_t weights = op.kind == Model::Kind::conv
                                              ? taps * std::uint64_t(id.c) * std::uint64_t(od.c)
                                          : op.kind == Model::Kind::depthwise ? taps * std::uint64_t(od.c)
                                                                              : 0;
            lines = windowedLines(op.plan, r, id, od, weights);
        } else {
            const Dims *other = op.other >= 0 ? &m->tensors[std::size_t(op.other)].dims : nullptr;
            lines = flatLines(op.kind, id, other, od);
        }
        if (lines > (kMaxWorkPerRun - op.work) / kLineUnits)
            return refuse(tooMuchWork);
        op.work += lines * kLineUnits;
        // Its parts as many as all its work asks for; how its items are cut, and so what is summed with
        // what, follows its arithmetic alone, as it always has.
        op.plan.parts = partsFor(op.plan.items, op.work);
        if (!charge(chargeOf(op, id, od)))
            return false;
        if (op.kind == Model::Kind::resize) {
            const float scale = resizeScale(op.alignCorners, id.w, od.w);
            op.columnLerps.resize(std::size_t(od.w));
            for (int x = 0; x < od.w; ++x)
                op.columnLerps[std::size_t(x)] = interpolation(x, scale, op.halfPixel, id.w);
        }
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
    std::uint64_t m_loadWork = 0;
    Model *m = nullptr;
    std::vector<Bytes> m_buffers;
    std::vector<std::pair<int, std::string>> m_codes;
    // The constants read so far, by buffer and kind: their count, and their floats or ints once made.
    struct SharedConstant {
        std::size_t count = 0;
        float *values = nullptr;
        const int *integers = nullptr;
    };
    std::map<std::pair<std::uint32_t, int>, SharedConstant> m_constants;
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
    Large<char> bytes;
    std::size_t size = 0;
    bool ok = ::fstat(fd, &status) == 0;
    if (ok && !S_ISREG(status.st_mode)) {
        error = "not a regular file";
    } else if (ok && std::uint64_t(status.st_size) > kMaxFileBytes) {
        error = tooLargeFile;
    } else if (ok) {
        // To its end, but never past the bound: the file may have grown since its size was read. Read in
        // place, room for its size and a little more made at once.
        bytes.resize(std::size_t(status.st_size) + (std::size_t(1) << 16));
        for (;;) {
            if (size == bytes.size())
                bytes.resize(std::min(2 * bytes.size(), kMaxFileBytes + 1));
            const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            size += std::size_t(got);
            if (size > kMaxFileBytes) {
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
    return load(std::string_view(bytes.data(), size), error);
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

float *TfliteGraph::input()
{
    return d->tensors[std::size_t(d->input)].data;
}

std::span<const float> TfliteGraph::run()
{
    // The pace the caps assume of the work per run, in CPU time on all the cores together: about what the
    // dearest kinds of work take on one core (see TflitePlan.h), the cap on work within two seconds.
    constexpr double cpuSecondsPerUnit = 2e-9;
    const double allowed = d->limit.graceSeconds + d->limit.overrun * double(d->cost) * cpuSecondsPerUnit;
    // A far backstop on the wall: time a run waits off the processor on its own account (its memory paged
    // back in from disk, say) shows on no CPU clock. A run that should take seconds and has not ended in ten
    // minutes leaves a caller (a video's hundreds of frames) waiting for nothing useful; a process held up
    // less long, stopped, throttled or starved by others, is never refused for it.
    constexpr auto backstop = std::chrono::minutes(10);
    tflite::Watchdog watchdog;
    watchdog.allowedCpu = std::int64_t(std::min(std::max(0.0, allowed) * 1e9, 9e18));
    watchdog.backstop = std::chrono::steady_clock::now() + backstop;
    watchdog.start();
    d->runError.clear();
    for (const Model::Op &op : d->ops) {
        if (watchdog.expired())
            break;
        tflite::runOperator(op, d->tensors, d->scratch.get(), watchdog);
    }
    switch (watchdog.stopped.load()) {
    case tflite::Watchdog::Stop::none:
        break;
    case tflite::Watchdog::Stop::cpu:
        d->runError = tooLong;
        return {};
    case tflite::Watchdog::Stop::wall:
        d->runError = waitedTooLong;
        return {};
    }
    const Model::Tensor &out = d->tensors[std::size_t(d->output)];
    return {out.data, out.count};
}

const std::string &TfliteGraph::runError() const
{
    return d->runError;
}

void TfliteGraph::setRunLimit(RunLimit limit)
{
    d->limit = limit;
}

std::span<const float> TfliteGraph::run(const float *values)
{
    const Model::Tensor &in = d->tensors[std::size_t(d->input)];
    std::copy_n(values, in.count, in.data);
    return run();
}

std::size_t TfliteGraph::bytesPlanned() const
{
    return d->tensorValues * sizeof(float) + d->scratchBytes;
}

} // namespace tavo::vision
