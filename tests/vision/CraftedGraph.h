#pragma once
// Network files made by hand, for the network runner's tests and as the seeds of its fuzz target: a graph is
// described as tensors and operators, and written in the model file's table layout (tables, vectors and
// strings referenced by forward offsets), so a test can state shapes and counts that no real network has.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace craftedgraph {

// Operator codes and tensor types as the file numbers them.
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
enum Type { float32 = 0, float16 = 1, int32 = 2 };

template <class T> std::string bytesOf(const std::vector<T> &values)
{
    std::string out(values.size() * sizeof(T), '\0');
    if (!values.empty())
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

template <class T> std::string scalar(T value)
{
    return bytesOf(std::vector<T>{value});
}

// `count` floats, a small pattern so weights differ.
inline std::string floats(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = float(int(i % 7) - 3) / 8.0f;
    return bytesOf(values);
}

struct Tensor {
    std::vector<int> shape;
    int type = float32;
    std::string data; // a constant's values; empty for a tensor the operators compute
    int buffer = -1;  // a buffer of its own when -1 and data is given; else this buffer (shared on purpose)
};

struct Op {
    int builtin = add;
    std::vector<int> inputs, outputs;
    std::vector<std::pair<int, std::string>> options; // builtin options: field number, stored bytes
    std::string custom;                               // custom operator's name
    std::string customOptions;
};

struct Graph {
    std::vector<Tensor> tensors;
    std::vector<Op> ops;
    std::vector<int> inputs{0}, outputs{1};
    // The graph's tensor list as indices into `tensors`; empty for each tensor once. Repeating an index lists
    // one table many times, as a damaged file may.
    std::vector<int> tensorList;
    // Buffers only tensors with `buffer` set refer to, each holding this many bytes.
    std::vector<std::size_t> extraBuffers;
    // How many times the model lists the graph: a model holds exactly one, a damaged file any number.
    int listed = 1;
};

namespace detail {

struct Node;
using NodeP = std::shared_ptr<Node>;
struct Node {
    enum Kind { table, scalars, tables } kind = table;
    std::vector<std::pair<int, std::string>> fields; // table: scalar fields
    std::vector<std::pair<int, NodeP>> children;     // table: referenced fields
    std::string raw;                                 // scalars: the elements' bytes
    std::uint32_t count = 0;                         // scalars: element count
    std::vector<NodeP> items;                        // tables: the elements
};

inline NodeP makeTable()
{
    return std::make_shared<Node>();
}

inline NodeP makeScalars(std::string raw, std::uint32_t count)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::scalars;
    n->raw = std::move(raw);
    n->count = count;
    return n;
}

inline NodeP makeInts(const std::vector<int> &values)
{
    return makeScalars(bytesOf(values), std::uint32_t(values.size()));
}

inline NodeP makeTables(std::vector<NodeP> items)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::tables;
    n->items = std::move(items);
    return n;
}

// Writes parents before children, so every reference points forward as the format wants.
class Writer {
public:
    std::string out;

    void align()
    {
        while (out.size() % 4)
            out.push_back('\0');
    }
    void put32(std::size_t at, std::uint32_t value) { std::memcpy(out.data() + at, &value, 4); }
    std::size_t append32(std::uint32_t value)
    {
        const std::size_t at = out.size();
        out.append(scalar(value));
        return at;
    }

    std::size_t place(const Node &node)
    {
        align();
        if (node.kind == Node::scalars) {
            const std::size_t at = append32(node.count);
            out.append(node.raw);
            return at;
        }
        if (node.kind == Node::tables) {
            const std::size_t at = append32(std::uint32_t(node.items.size()));
            std::vector<std::size_t> slots;
            for (std::size_t i = 0; i < node.items.size(); ++i)
                slots.push_back(append32(0));
            // An element listed more than once is written once, after the list.
            std::map<const Node *, std::size_t> placed;
            for (std::size_t i = 0; i < node.items.size(); ++i) {
                auto [it, fresh] = placed.try_emplace(node.items[i].get(), 0);
                if (fresh)
                    it->second = place(*node.items[i]);
                put32(slots[i], std::uint32_t(it->second - slots[i]));
            }
            return at;
        }
        // A table: its vtable first, then the table, one four-byte slot per field.
        int highest = -1;
        for (const auto &[index, value] : node.fields)
            highest = std::max(highest, index);
        for (const auto &[index, child] : node.children)
            highest = std::max(highest, index);
        const std::size_t fieldCount = node.fields.size() + node.children.size();
        std::vector<std::uint16_t> vtable(std::size_t(highest + 1) + 2, 0);
        vtable[0] = std::uint16_t(2 * vtable.size());
        vtable[1] = std::uint16_t(4 + 4 * fieldCount);
        std::size_t slot = 4;
        for (const auto &[index, value] : node.fields) {
            vtable[std::size_t(index) + 2] = std::uint16_t(slot);
            slot += 4;
        }
        for (const auto &[index, child] : node.children) {
            vtable[std::size_t(index) + 2] = std::uint16_t(slot);
            slot += 4;
        }
        const std::size_t vtableAt = out.size();
        out.append(bytesOf(vtable));
        align();
        const std::size_t at = append32(std::uint32_t(out.size() - vtableAt));
        for (const auto &[index, value] : node.fields) {
            std::string field = value;
            field.resize(4, '\0');
            out.append(field);
        }
        std::vector<std::size_t> slots;
        for (std::size_t i = 0; i < node.children.size(); ++i)
            slots.push_back(append32(0));
        for (std::size_t i = 0; i < node.children.size(); ++i)
            put32(slots[i], std::uint32_t(place(*node.children[i].second) - slots[i]));
        return at;
    }
};

} // namespace detail

// The model file of `graph`.
inline std::string build(const Graph &graph)
{
    using namespace detail;
    std::vector<NodeP> buffers{makeTable()}; // buffer 0: the empty one, as the converter writes it
    for (const std::size_t size : graph.extraBuffers) {
        auto buffer = makeTable();
        buffer->children.push_back({0, makeScalars(std::string(size, '\x11'), std::uint32_t(size))});
        buffers.push_back(buffer);
    }
    std::vector<NodeP> tensors;
    for (const Tensor &t : graph.tensors) {
        auto table = makeTable();
        int buffer = t.buffer;
        if (buffer < 0 && !t.data.empty()) {
            auto b = makeTable();
            b->children.push_back({0, makeScalars(t.data, std::uint32_t(t.data.size()))});
            buffer = int(buffers.size());
            buffers.push_back(b);
        }
        table->fields.push_back({1, scalar(std::int8_t(t.type))});
        table->fields.push_back({2, scalar(std::uint32_t(std::max(buffer, 0)))});
        table->children.push_back({0, makeInts(t.shape)});
        tensors.push_back(table);
    }
    std::vector<NodeP> listed;
    if (graph.tensorList.empty()) {
        listed = tensors;
    } else {
        for (const int index : graph.tensorList)
            listed.push_back(tensors[std::size_t(index)]);
    }

    std::vector<NodeP> codes;
    std::map<std::pair<int, std::string>, std::uint32_t> codeIndex;
    std::vector<NodeP> ops;
    for (const Op &o : graph.ops) {
        auto [it, fresh] = codeIndex.try_emplace({o.builtin, o.custom}, std::uint32_t(codes.size()));
        if (fresh) {
            auto code = makeTable();
            code->fields.push_back({0, scalar(std::int8_t(std::min(o.builtin, 127)))});
            code->fields.push_back({3, scalar(std::int32_t(o.builtin))});
            if (!o.custom.empty())
                code->children.push_back({1, makeScalars(o.custom, std::uint32_t(o.custom.size()))});
            codes.push_back(code);
        }
        auto op = makeTable();
        op->fields.push_back({0, scalar(it->second)});
        op->children.push_back({1, makeInts(o.inputs)});
        op->children.push_back({2, makeInts(o.outputs)});
        if (!o.options.empty()) {
            auto options = makeTable();
            options->fields = o.options;
            op->children.push_back({4, options});
        }
        if (!o.customOptions.empty())
            op->children.push_back({5, makeScalars(o.customOptions, std::uint32_t(o.customOptions.size()))});
        ops.push_back(op);
    }

    auto subgraph = makeTable();
    subgraph->children = {{0, makeTables(listed)},
                          {1, makeInts(graph.inputs)},
                          {2, makeInts(graph.outputs)},
                          {3, makeTables(ops)}};
    auto model = makeTable();
    model->fields.push_back({0, scalar(std::uint32_t(3))});
    model->children = {{1, makeTables(codes)},
                       {2, makeTables(std::vector<NodeP>(std::size_t(graph.listed), subgraph))},
                       {4, makeTables(buffers)}};

    Writer writer;
    writer.append32(0);
    writer.out.append("TFL3");
    writer.put32(0, std::uint32_t(writer.place(*model)));
    return writer.out;
}

// Options of the operators, by the file's field numbers.
inline std::vector<std::pair<int, std::string>> convOptions(bool same, int stride, int activation = 0,
                                                            int dilation = 1)
{
    return {{0, scalar(std::int8_t(same ? 0 : 1))}, {1, scalar(std::int32_t(stride))},
            {2, scalar(std::int32_t(stride))},      {3, scalar(std::int8_t(activation))},
            {4, scalar(std::int32_t(dilation))},    {5, scalar(std::int32_t(dilation))}};
}

inline std::vector<std::pair<int, std::string>> depthwiseOptions(bool same, int stride, int multiplier)
{
    return {{0, scalar(std::int8_t(same ? 0 : 1))},
            {1, scalar(std::int32_t(stride))},
            {2, scalar(std::int32_t(stride))},
            {3, scalar(std::int32_t(multiplier))}};
}

inline std::vector<std::pair<int, std::string>> poolOptions(bool same, int stride, int kernel)
{
    return {{0, scalar(std::int8_t(same ? 0 : 1))},
            {1, scalar(std::int32_t(stride))},
            {2, scalar(std::int32_t(stride))},
            {3, scalar(std::int32_t(kernel))},
            {4, scalar(std::int32_t(kernel))}};
}

inline std::vector<std::pair<int, std::string>> resizeOptions(bool alignCorners, bool halfPixel)
{
    return {{2, scalar(std::uint8_t(alignCorners))}, {3, scalar(std::uint8_t(halfPixel))}};
}

// The transposed convolution's options: {padding (1 same, 2 valid), stride width, stride height}.
inline std::string transposeOptions(bool same, int stride)
{
    return bytesOf(std::vector<std::int32_t>{same ? 1 : 2, stride, stride});
}

inline Tensor computed(std::vector<int> shape)
{
    return {std::move(shape), float32, {}};
}

inline Tensor weights(std::vector<int> shape)
{
    std::size_t count = 1;
    for (const int n : shape)
        count *= std::size_t(n);
    return {std::move(shape), float32, floats(count)};
}

// An element-wise operator of `builtin` over the input (tensor 0) and a constant (tensor 2) into tensor 1.
inline Graph elementwise(int builtin, std::vector<int> a, std::vector<int> b, std::vector<int> out)
{
    Graph g;
    g.tensors = {computed(std::move(a)), computed(std::move(out)), weights(std::move(b))};
    g.ops = {{builtin, {0, 2}, {1}, {}, {}, {}}};
    return g;
}

// A bilinear resize of tensor 0 into tensor 1, its size the constant tensor 2.
inline Graph resize(std::vector<int> in, int height, int width, bool alignCorners, bool halfPixel)
{
    Graph g;
    const int channels = in.back();
    g.tensors = {computed(std::move(in)),
                 computed({1, height, width, channels}),
                 {{2}, int32, bytesOf(std::vector<std::int32_t>{height, width})}};
    g.ops = {{resizeBilinear, {0, 2}, {1}, resizeOptions(alignCorners, halfPixel), {}, {}}};
    return g;
}

// A transposed convolution of tensor 0 (one channel) into tensor 1 with a 1x1 kernel and bias.
inline Graph transposed(std::vector<int> in, std::vector<int> out, bool same, int stride)
{
    Graph g;
    g.tensors = {computed(std::move(in)), computed(std::move(out)), weights({1, 1, 1, 1}), weights({1})};
    g.ops = {{custom, {0, 2, 3}, {1}, {}, "Convolution2DTransposeBias", transposeOptions(same, stride)}};
    return g;
}

// Small networks the runner takes, between them every operator it has: the fuzz target's seeds.
inline std::vector<std::pair<std::string, Graph>> seedGraphs()
{
    std::vector<std::pair<std::string, Graph>> seeds;
    {
        Graph g;
        g.tensors = {computed({1, 4, 4, 3}), computed({1, 4, 4, 2}), weights({2, 3, 3, 3}), weights({2})};
        g.ops = {{conv2d, {0, 2, 3}, {1}, convOptions(true, 1, 3), {}, {}}};
        seeds.push_back({"conv-same-relu6", g});
    }
    {
        Graph g;
        g.tensors = {computed({1, 7, 7, 2}), computed({1, 3, 3, 3}), weights({3, 2, 2, 2})};
        g.ops = {{conv2d, {0, 2, -1}, {1}, convOptions(false, 2, 0, 2), {}, {}}};
        seeds.push_back({"conv-valid-dilated-no-bias", g});
    }
    {
        Graph g;
        g.tensors = {computed({1, 5, 5, 2}), computed({1, 3, 3, 4}), weights({1, 3, 3, 4}), weights({4})};
        g.ops = {{depthwiseConv2d, {0, 2, 3}, {1}, depthwiseOptions(true, 2, 2), {}, {}}};
        seeds.push_back({"depthwise-multiplier", g});
    }
    {
        Graph g;
        g.tensors = {computed({1, 3, 3, 2}), computed({1, 6, 6, 1}), weights({1, 4, 4, 2}), weights({1})};
        g.ops = {{custom, {0, 2, 3}, {1}, {}, "Convolution2DTransposeBias", transposeOptions(true, 2)}};
        seeds.push_back({"transposed", g});
    }
    {
        // in -> add a constant -> mean -> scale by the mean -> hard swish -> logistic
        Graph g;
        g.tensors = {computed({1, 4, 4, 3}), computed({1, 4, 4, 3}),
                     weights({3}),           computed({1, 4, 4, 3}),
                     computed({1, 1, 1, 3}), {{2}, int32, bytesOf(std::vector<std::int32_t>{1, 2})},
                     computed({1, 4, 4, 3}), computed({1, 4, 4, 3})};
        g.ops = {{add, {0, 2}, {3}, {{0, scalar(std::int8_t(1))}}, {}, {}},
                 {mean, {3, 5}, {4}, {}, {}, {}},
                 {mul, {3, 4}, {6}, {}, {}, {}},
                 {hardSwish, {6}, {7}, {}, {}, {}},
                 {logistic, {7}, {1}, {}, {}, {}}};
        seeds.push_back({"elementwise-mean-activations", g});
    }
    {
        // in -> pool -> resize back (half pixel) -> relu; and relu6 of a half-precision constant's product
        Graph g;
        g.tensors = {computed({1, 6, 6, 2}),
                     computed({1, 6, 6, 2}),
                     computed({1, 3, 3, 2}),
                     {{2}, int32, bytesOf(std::vector<std::int32_t>{6, 6})},
                     computed({1, 6, 6, 2}),
                     {{1, 1, 1, 2}, float16, bytesOf(std::vector<std::uint16_t>{0x3c00, 0xb800})},
                     computed({1, 1, 1, 2}),
                     computed({1, 6, 6, 2})};
        g.ops = {{averagePool2d, {0}, {2}, poolOptions(true, 2, 3), {}, {}},
                 {resizeBilinear, {2, 3}, {4}, resizeOptions(false, true), {}, {}},
                 {dequantize, {5}, {6}, {}, {}, {}},
                 {mul, {4, 6}, {7}, {}, {}, {}},
                 {relu6, {7}, {1}, {}, {}, {}}};
        seeds.push_back({"pool-resize-half-weights", g});
    }
    {
        // Valid padding: the output spreads each input pixel's whole kernel.
        Graph g;
        g.tensors = {computed({1, 3, 3, 2}), computed({1, 7, 7, 1}), weights({1, 3, 3, 2}), weights({1})};
        g.ops = {{custom, {0, 2, 3}, {1}, {}, "Convolution2DTransposeBias", transposeOptions(false, 2)}};
        seeds.push_back({"transposed-valid", g});
    }
    {
        Graph g;
        g.tensors = {computed({1, 7, 7, 2}), computed({1, 3, 3, 2})};
        g.ops = {{averagePool2d, {0}, {1}, poolOptions(false, 2, 3), {}, {}}};
        seeds.push_back({"pool-valid", g});
    }
    {
        Graph g;
        g.tensors = {computed({1, 6, 6, 3}), computed({1, 4, 4, 3}), weights({1, 3, 3, 3}), weights({3})};
        g.ops = {{depthwiseConv2d, {0, 2, 3}, {1}, depthwiseOptions(false, 1, 1), {}, {}}};
        seeds.push_back({"depthwise-multiplier-one", g});
    }
    {
        // Both sides of the same shape: two computed tensors, then a computed one and a constant.
        Graph g;
        g.tensors = {computed({1, 4, 4, 2}), computed({1, 4, 4, 2}), computed({1, 4, 4, 2}),
                     computed({1, 4, 4, 2}), weights({1, 4, 4, 2})};
        g.ops = {{relu, {0}, {2}, {}, {}, {}},
                 {add, {0, 2}, {3}, {{0, scalar(std::int8_t(3))}}, {}, {}},
                 {mul, {3, 4}, {1}, {}, {}, {}}};
        seeds.push_back({"elementwise-same-shape", g});
    }
    {
        Graph g = resize({1, 3, 4, 1}, 7, 9, true, false);
        g.tensors.push_back(computed({1, 7, 9, 1}));
        g.ops.push_back({relu, {1}, {3}, {}, {}, {}});
        g.outputs = {3};
        seeds.push_back({"resize-align-corners-relu", g});
    }
    return seeds;
}

// The picture's three channels into one at 2048 x 2048, pooled into 64 x 64 (tensor 2), and then `count`
// reductions of that whole tensor into one value, each too small to be shared out: means, or poolings of the
// whole window, the last of which is spread back over 2048 x 2048 by a resize. Every reduction runs alone on
// the calling thread.
inline Graph manySmallReductions(bool pools, int count)
{
    const int side = 2048, small = 64;
    Graph g;
    g.tensors = {computed({1, side, side, 3}),   computed({1, 1, 1, 1}),
                 computed({1, small, small, 1}), computed({1, side, side, 1}),
                 weights({1, 1, 1, 3}),          {{2}, int32, bytesOf(std::vector<int>{1, 2})}};
    g.ops = {{conv2d, {0, 4, -1}, {3}, convOptions(true, 1), {}, {}},
             {averagePool2d, {3}, {2}, poolOptions(false, side / small, side / small), {}, {}}};
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        const int reduced = last && !pools ? 1 : int(g.tensors.size());
        if (reduced != 1)
            g.tensors.push_back(computed({1, 1, 1, 1}));
        if (pools)
            g.ops.push_back({averagePool2d, {2}, {reduced}, poolOptions(false, 1, small), {}, {}});
        else
            g.ops.push_back({mean, {2, 5}, {reduced}, {}, {}, {}});
    }
    if (pools) {
        g.tensors[1] = computed({1, side, side, 1});
        g.tensors.push_back({{2}, int32, bytesOf(std::vector<std::int32_t>{side, side})});
        g.ops.push_back({resizeBilinear,
                         {int(g.tensors.size()) - 2, int(g.tensors.size()) - 1},
                         {1},
                         resizeOptions(false, false),
                         {},
                         {}});
    }
    return g;
}

// The picture's mean as one value, added to a constant of one value into `channels` values at one position,
// their mean, and a convolution of those into one value: each of the three is one block of work.
inline Graph broadcastMean(int channels)
{
    Graph g;
    g.tensors = {computed({1, 2048, 2048, 3}),
                 computed({1, 1, 1, 1}),
                 {{2}, int32, bytesOf(std::vector<int>{1, 2})},
                 computed({1, 1, 1, 3}),
                 weights({1, 1, 1, 3}),
                 computed({1, 1, 1, 1}),
                 weights({1, 1, 1, 1}),
                 computed({1, 1, 1, channels}),
                 computed({1, 1, 1, channels}),
                 weights({1, 1, 1, channels})};
    g.ops = {{mean, {0, 2}, {3}, {}, {}, {}},
             {conv2d, {3, 4, -1}, {5}, convOptions(true, 1), {}, {}},
             {add, {5, 6}, {7}, {}, {}, {}},
             {mean, {7, 2}, {8}, {}, {}, {}},
             {conv2d, {8, 9, -1}, {1}, convOptions(true, 1), {}, {}}};
    return g;
}

// The picture's brightness (`side` square) resized up to `bigSide` square, and `pieces` resizes of that into
// pieces of 100 x 115, each too small to be shared out, so every one runs alone on the calling thread and
// reads its few values from all over the large tensor; the last piece is the output.
inline Graph resizePieces(int side, int bigSide, int pieces)
{
    Graph g;
    g.tensors = {computed({1, side, side, 3}),
                 computed({1, 115, 100, 1}),
                 weights({1, 1, 1, 3}),
                 computed({1, side, side, 1}),
                 computed({1, bigSide, bigSide, 1}),
                 {{2}, int32, bytesOf(std::vector<std::int32_t>{bigSide, bigSide})},
                 {{2}, int32, bytesOf(std::vector<std::int32_t>{115, 100})}};
    g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(true, 1), {}, {}},
             {resizeBilinear, {3, 5}, {4}, resizeOptions(false, false), {}, {}}};
    for (int i = 0; i < pieces; ++i) {
        const int piece = i == pieces - 1 ? 1 : int(g.tensors.size());
        if (piece != 1)
            g.tensors.push_back(computed({1, 115, 100, 1}));
        g.ops.push_back({resizeBilinear, {4, 6}, {piece}, resizeOptions(false, false), {}, {}});
    }
    return g;
}

// The picture's mean brightness as one value, and `count` "same" convolutions of it in turn through one
// weights tensor of `kernel` by 1 taps, of which one reaches the value: little work a tap, but a window that
// is one long column. With `half`, the file holds the weights in half precision, which the runner widens.
inline Graph longColumnKernels(int kernel, int count, bool half = false)
{
    Graph g;
    g.tensors = {
        computed({1, 64, 64, 3}),  computed({1, 1, 1, 1}), {{2}, int32, bytesOf(std::vector<int>{1, 2})},
        computed({1, 1, 1, 3}),    weights({1, 1, 1, 3}),  computed({1, 1, 1, 1}),
        weights({1, kernel, 1, 1})};
    g.ops = {{mean, {0, 2}, {3}, {}, {}, {}}, {conv2d, {3, 4, -1}, {5}, convOptions(true, 1), {}, {}}};
    int weightsAt = 6;
    if (half) {
        // Every half a quarter (0x3400).
        std::string halves(std::size_t(kernel) * 2, '\0');
        for (std::size_t i = 1; i < halves.size(); i += 2)
            halves[i] = '\x34';
        g.tensors[6] = {{1, kernel, 1, 1}, float16, std::move(halves)};
        weightsAt = int(g.tensors.size());
        g.tensors.push_back(computed({1, kernel, 1, 1}));
        g.ops.push_back({dequantize, {6}, {weightsAt}, {}, {}, {}});
    }
    int from = 5;
    for (int i = 0; i < count; ++i) {
        const int to = i == count - 1 ? 1 : int(g.tensors.size());
        if (to != 1)
            g.tensors.push_back(computed({1, 1, 1, 1}));
        g.ops.push_back({conv2d, {from, weightsAt, -1}, {to}, convOptions(true, 1), {}, {}});
        from = to;
    }
    return g;
}

// The picture's brightness at `side` square, and `count` poolings of it, each with windows 16 rows tall and
// one column wide, 16 apart both ways: windows that do not overlap, whose lanes lie a cache line apart, so
// that each value read pulls a line of its own from memory. The last pooling is the output.
inline Graph linesApartPoolings(int side, int count)
{
    Graph g;
    const int out = side / 16;
    g.tensors = {computed({1, side, side, 3}), computed({1, out, out, 1}), weights({1, 1, 1, 3}),
                 computed({1, side, side, 1})};
    g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(true, 1), {}, {}}};
    const std::vector<std::pair<int, std::string>> options{{0, scalar(std::int8_t(1))},
                                                           {1, scalar(std::int32_t(16))},
                                                           {2, scalar(std::int32_t(16))},
                                                           {3, scalar(std::int32_t(1))},
                                                           {4, scalar(std::int32_t(16))}};
    for (int i = 0; i < count; ++i) {
        const int to = i == count - 1 ? 1 : int(g.tensors.size());
        if (to != 1)
            g.tensors.push_back(computed({1, out, out, 1}));
        g.ops.push_back({averagePool2d, {3}, {to}, options, {}, {}});
    }
    return g;
}

// How many of each the runner takes: just under what one core may do in a run.
constexpr int smallMeansAtTheCap = 8000, smallPoolingsAtTheCap = 4500, broadcastAtTheCap = 6800000;
// And just under the memory it may hold; the long column kernels' weights, near the largest file it reads,
// just under what one core may do, and in half precision under the memory too.
constexpr int linesApartAtTheCap = 210;
constexpr int resizePiecesAtTheCap = 400, longColumnAtTheCap = 16000000, halfLongColumnAtTheCap = 31000000;

// Networks just under the runner's caps, each a square picture in and one channel out (so `matte` runs
// them). Most sit under the cap on work per run, their work where a kernel could leave it to one core or to a
// slow inner loop: a single output row or column, a single output channel, a single output value. The last
// sit under the cap on what one core must do: many small operators, each run alone, and one broadcast mean
// whose work is one block; and the last under the cap on memory. What each costs is checked against the caps
// by the runner's test; the matte benchmark times them beside the real network.
inline std::vector<std::pair<std::string, Graph>> networksAtTheCap()
{
    std::vector<std::pair<std::string, Graph>> out;
    const int side = 2048;
    const std::vector<int> picture{1, side, side, 3};
    // A window of the whole height and `columns` columns over the picture: one output row.
    const int columns = 60, rowWidth = side - columns + 1;
    const auto wholeHeight = [](std::vector<std::pair<int, std::string>> options, int widthField, int width,
                                int heightField, int height) {
        options.push_back({widthField, scalar(std::int32_t(width))});
        options.push_back({heightField, scalar(std::int32_t(height))});
        return options;
    };
    const std::vector<std::pair<int, std::string>> valid{
        {0, scalar(std::int8_t(1))}, {1, scalar(std::int32_t(1))}, {2, scalar(std::int32_t(1))}};
    {
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, rowWidth, 1}), weights({1, side, columns, 3})};
        g.ops = {{conv2d, {0, 2, -1}, {1}, convOptions(false, 1), {}, {}}};
        out.push_back({"convolution, one row", g});
        // Lanes down a column read a line for each value: a narrower window.
        const int rows = columns - 8, columnHeight = side - rows + 1;
        g.tensors = {computed(picture), computed({1, columnHeight, 1, 1}), weights({1, rows, side, 3})};
        out.push_back({"convolution, one column", g});
    }
    {
        // Many channels in its one row, then one: each position reads all the weights, past the cache.
        const int narrow = 2, channels = 19, width = side - narrow + 1;
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, width, 1}), weights({channels, side, narrow, 3}),
                     computed({1, 1, width, channels}), weights({1, 1, 1, channels})};
        g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(false, 1), {}, {}},
                 {conv2d, {3, 4, -1}, {1}, convOptions(false, 1), {}, {}}};
        out.push_back({"convolution, one row of many channels", g});
    }
    // The picture's three channels down to one.
    const auto toOne = [](int from, int to, int weightsAt) {
        return Op{conv2d, {from, weightsAt, -1}, {to}, convOptions(true, 1), {}, {}};
    };
    {
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, rowWidth, 1}), weights({1, side, columns, 3}),
                     computed({1, 1, rowWidth, 3}), weights({1, 1, 1, 3})};
        g.ops = {{depthwiseConv2d, {0, 2, -1}, {3}, depthwiseOptions(false, 1, 1), {}, {}}, toOne(3, 1, 4)};
        out.push_back({"depthwise, one row", g});
    }
    {
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, rowWidth, 1}), computed({1, 1, rowWidth, 3}),
                     weights({1, 1, 1, 3})};
        g.ops = {{averagePool2d, {0}, {2}, wholeHeight(valid, 3, columns, 4, side), {}, {}}, toOne(2, 1, 3)};
        out.push_back({"pooling, one row of 3 channels", g});
    }
    {
        const int wide = 125;
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, side - wide + 1, 1}), computed({1, side, side, 1}),
                     weights({1, 1, 1, 3})};
        g.ops = {toOne(0, 2, 3), {averagePool2d, {2}, {1}, wholeHeight(valid, 3, wide, 4, side), {}, {}}};
        out.push_back({"pooling, one row of 1 channel", g});
    }
    {
        // The picture's columns pooled into one row, then spread 16 times as wide by a long kernel.
        const int stride = 16, kernel = 7500;
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, side * stride, 1}), computed({1, 1, side, 3}),
                     weights({1, 1, kernel, 3}), weights({1})};
        g.ops = {{averagePool2d, {0}, {2}, wholeHeight(valid, 3, 1, 4, side), {}, {}},
                 {custom,
                  {2, 3, 4},
                  {1},
                  {},
                  "Convolution2DTransposeBias",
                  bytesOf(std::vector<std::int32_t>{1, stride, 1})}};
        out.push_back({"transposed convolution, one row", g});
    }
    {
        // 64 channels down to one through a 10 x 10 kernel.
        const int n = 370;
        Graph g;
        g.tensors = {computed({1, n, n, 3}), computed({1, n, n, 1}), weights({64, 1, 1, 3}),
                     computed({1, n, n, 64}), weights({1, 10, 10, 64})};
        g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(true, 1), {}, {}},
                 {conv2d, {3, 4, -1}, {1}, convOptions(true, 1), {}, {}}};
        out.push_back({"convolution, one output channel", g});
    }
    // One value: many reductions of the picture's one channel, summed.
    const auto oneValue = [&](bool pools, int count) {
        Graph g;
        g.tensors = {computed(picture), computed({1, 1, 1, 1}), computed({1, side, side, 1}),
                     weights({1, 1, 1, 3})};
        g.ops = {toOne(0, 2, 3)};
        const int axes = int(g.tensors.size());
        g.tensors.push_back({{2}, int32, bytesOf(std::vector<int>{1, 2})});
        int sum = -1;
        for (int i = 0; i < count; ++i) {
            const int reduced = int(g.tensors.size());
            g.tensors.push_back(computed({1, 1, 1, 1}));
            if (pools)
                g.ops.push_back(
                    {averagePool2d, {2}, {reduced}, wholeHeight(valid, 3, side, 4, side), {}, {}});
            else
                g.ops.push_back({mean, {2, axes}, {reduced}, {}, {}, {}});
            if (sum >= 0) {
                const int next = i == count - 1 ? 1 : int(g.tensors.size());
                if (i < count - 1)
                    g.tensors.push_back(computed({1, 1, 1, 1}));
                g.ops.push_back({add, {sum, reduced}, {next}, {}, {}, {}});
                sum = next;
            } else {
                sum = reduced;
            }
        }
        return g;
    };
    out.push_back({"means, one output value", oneValue(false, 110)});
    out.push_back({"poolings, one output value", oneValue(true, 75)});
    out.push_back({"poolings, lanes a cache line apart", linesApartPoolings(side, linesApartAtTheCap)});
    out.push_back({"means, many small ones", manySmallReductions(false, smallMeansAtTheCap)});
    out.push_back(
        {"poolings into one value, many small ones", manySmallReductions(true, smallPoolingsAtTheCap)});
    out.push_back({"one broadcast mean", broadcastMean(broadcastAtTheCap)});
    // The last sit under the cap on memory, with every buffer a run uses counted: an input at its cap, its
    // brightness resized up to 5500 x 5500 and hundreds of small pieces of that; and weights that the
    // network's reading takes in whole: two convolutions with a kernel of 16 million rows (near the largest
    // file read), and one of 31 million in half precision, held once as the file has them and once widened.
    out.push_back({"resize pieces", resizePieces(2364, 5500, resizePiecesAtTheCap)});
    out.push_back({"long column kernels", longColumnKernels(longColumnAtTheCap, 2)});
    out.push_back({"long column kernel, half precision", longColumnKernels(halfLongColumnAtTheCap, 1, true)});
    return out;
}

struct Refusal {
    std::string name;
    Graph graph;
    std::string error; // the reader's reason
};

// Networks the runner cannot run soundly: past the work or the memory that matting a picture in seconds
// allows, out of order (an operator reading what is computed after it, its own output above all), or asking
// for what the runner would silently skip (a bias it cannot find, an activation it does not have); and files
// whose text or graph count a reason quotes.
inline std::vector<Refusal> unsoundGraphs()
{
    std::vector<Refusal> out;
    const auto row = [&](const char *name, const Graph &graph, const char *error) {
        out.push_back({name, graph, error});
    };
    // Those a picture's mask could come from (a square picture in, one channel out) have that shape, so that
    // nothing but the reader stands between them and a run.
    const char *tooMuchWork = "a model that takes more work per run than this runner allows";
    {
        Graph g;
        g.tensors = {computed({1, 1024, 1024, 3}), computed({1, 1024, 1024, 1}), computed({1, 1024, 1024, 3}),
                     weights({1, 1, 1, 3})};
        g.ops = {{averagePool2d, {0}, {2}, poolOptions(true, 1, 4096), {}, {}},
                 {conv2d, {2, 3, -1}, {1}, convOptions(true, 1), {}, {}}};
        row("pooling window past the whole input", g, tooMuchWork);
    }
    {
        Graph g;
        g.tensors = {computed({1, 256, 256, 3}),
                     computed({1, 256, 256, 1}),
                     {{1, 1024, 1024, 3}, float16, std::string(std::size_t(6) << 20, '\0')},
                     computed({1, 1024, 1024, 3})};
        g.ops = {{dequantize, {2}, {3}, {}, {}, {}}, {conv2d, {0, 3, -1}, {1}, convOptions(true, 1), {}, {}}};
        row("half-precision kernel of a megapixel", g, tooMuchWork);
    }
    // Memory is work: the caps on arithmetic alone took nine hundred of these, and their reading of a line
    // for each value they sum kept a 1080p picture's matte for tens of seconds.
    row("poolings whose lanes lie a cache line apart", linesApartPoolings(2048, 900), tooMuchWork);
    // A tenth more than the networks at the cap on what one core must do.
    const char *tooMuchOnOneCore =
        "a model that leaves more work per run to one core than this runner allows";
    row("many small means past one core's work", manySmallReductions(false, smallMeansAtTheCap * 11 / 10),
        tooMuchOnOneCore);
    row("many small poolings past one core's work",
        manySmallReductions(true, smallPoolingsAtTheCap * 11 / 10), tooMuchOnOneCore);
    row("broadcast mean past one core's work", broadcastMean(broadcastAtTheCap * 11 / 10), tooMuchOnOneCore);
    const char *tooLarge = "a model too large for this runner";
    {
        Graph g;
        g.tensors = {computed({1, 4728, 4728, 3}), computed({1, 4728, 4728, 1}), weights({1, 1, 1, 3})};
        g.ops = {{conv2d, {0, 2, -1}, {1}, convOptions(true, 1), {}, {}}};
        row("input of 67 million values", g, tooLarge);
    }
    {
        // Little work and memory, but a picture of 2400 x 2400 to make for every run.
        Graph g;
        g.tensors = {computed({1, 2400, 2400, 3}),
                     computed({1, 1, 1, 1}),
                     {{2}, int32, bytesOf(std::vector<int>{1, 2})},
                     computed({1, 1, 1, 3}),
                     weights({1, 1, 1, 3})};
        g.ops = {{mean, {0, 2}, {3}, {}, {}, {}}, {conv2d, {3, 4, -1}, {1}, convOptions(true, 1), {}, {}}};
        row("input of 17 million values", g, "a model whose input is larger than this runner takes");
    }
    {
        // Each of its 256 parts sums a block of the channels of its position: its tensors hold two thirds
        // of the memory, the parts' scratch the rest.
        const int channels = 1400000;
        Graph g;
        g.tensors = {computed({1, 4, 4, channels}), computed({1, 4, 4, channels})};
        g.ops = {{averagePool2d, {0}, {1}, poolOptions(true, 1, 1), {}, {}}};
        row("pooling whose scratch is past the memory", g, tooLarge);
    }
    {
        // The file holds the weights once, and so does the runner, which all 32 share: what refuses them is
        // their work, each one block that no cut reaches, together past what one core may do.
        const int channels = 2048 * 2048;
        Graph g;
        g.tensors = {computed({1, 1, 1, channels}), computed({1, 1, 1, 1}), weights({1, 1, 1, channels})};
        for (int i = 0; i < 32; ++i) {
            const int out = i == 31 ? 1 : int(g.tensors.size());
            if (i < 31)
                g.tensors.push_back(computed({1, 1, 1, 1}));
            g.ops.push_back({conv2d, {0, 2, -1}, {out}, convOptions(true, 1), {}, {}});
        }
        row("32 convolutions over one weights tensor", g,
            "a model that leaves more work per run to one core than this runner allows");
    }
    {
        // One buffer of three quarters of a million floats that 21 convolutions' weights tensors name, each
        // in a shape of its own: each arranged afresh in the runner's layout, every value read a cache line
        // apart. A file of 3 MiB and little memory or work per run, but its reading past the runner's cap.
        Graph g;
        g.tensors = {computed({1, 1, 1, 3}), computed({1, 1, 1, 1}), weights({1, 1, 1, 3})};
        g.extraBuffers = {(std::size_t(3) << 18) * sizeof(float)};
        for (const int outShift : {8, 9})
            for (int rowShift = 0; rowShift <= 18 - outShift; ++rowShift) {
                const int weightsAt = int(g.tensors.size());
                g.tensors.push_back(
                    {{1 << outShift, 1 << rowShift, 1 << (18 - outShift - rowShift), 3}, float32, {}, 1});
                g.tensors.push_back(computed({1, 1, 1, 1 << outShift}));
                g.ops.push_back({conv2d, {0, weightsAt, -1}, {weightsAt + 1}, convOptions(true, 1), {}, {}});
            }
        g.ops.push_back({conv2d, {0, 2, -1}, {1}, convOptions(true, 1), {}, {}});
        row("one buffer's weights arranged in 21 shapes", g,
            "a model that takes more work to read than this runner allows");
    }

    const char *outOfOrder = "an operator reads a tensor that is not computed before it";
    const char *writtenAgain = "an operator writes a tensor that is already computed";
    {
        Graph g;
        g.tensors = {computed({1, 256, 256, 3}), computed({1, 256, 256, 1}), weights({1, 3, 3, 3}),
                     computed({1, 256, 256, 1}), weights({1, 3, 3, 1})};
        g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(true, 1), {}, {}},
                 {conv2d, {1, 4, -1}, {1}, convOptions(true, 1), {}, {}}};
        row("convolution over its own output", g, outOfOrder);
    }
    {
        Graph g;
        g.tensors = {computed({1, 8, 8, 1}), computed({1, 8, 8, 1}), computed({1, 8, 8, 1}),
                     computed({1, 8, 8, 1})};
        g.ops = {{add, {0, 3}, {2}, {}, {}, {}}, {relu, {2}, {3}, {}, {}, {}}, {relu, {3}, {1}, {}, {}, {}}};
        row("two operators feeding each other", g, outOfOrder);
    }
    {
        Graph g;
        g.tensors = {computed({1, 8, 8, 1}), computed({1, 8, 8, 1}), computed({1, 8, 8, 1})};
        g.ops = {{relu, {2}, {1}, {}, {}, {}}};
        row("input that no operator reads", g, outOfOrder);
    }
    {
        Graph g;
        g.tensors = {computed({1, 8, 8, 1}), computed({1, 8, 8, 1})};
        g.ops = {{relu, {0}, {0}, {}, {}, {}}, {relu, {0}, {1}, {}, {}, {}}};
        row("operator writing the input", g, writtenAgain);
        g.ops = {{relu, {0}, {1}, {}, {}, {}}, {relu6, {0}, {1}, {}, {}, {}}};
        row("tensor written twice", g, writtenAgain);
    }

    const char *badWeights = "a convolution whose weights do not match its tensors";
    {
        Graph g;
        g.tensors = {computed({1, 4, 4, 3}), computed({1, 4, 4, 1}), weights({1, 3, 3, 3})};
        g.ops = {{conv2d, {0, 2, 3}, {1}, convOptions(true, 1), {}, {}}};
        row("bias past the tensor list", g, badWeights);
        g.ops = {{conv2d, {0, 2, 0}, {1}, convOptions(true, 1), {}, {}}};
        row("bias naming a computed tensor", g, badWeights);
        g.ops = {{conv2d, {0, 2, -2}, {1}, convOptions(true, 1), {}, {}}};
        row("bias index below none", g, badWeights);
    }
    const char *badActivation = "an operator with a fused activation this runner does not have";
    {
        Graph g;
        g.tensors = {computed({1, 4, 4, 3}), computed({1, 4, 4, 1}), weights({1, 3, 3, 3})};
        g.ops = {{conv2d, {0, 2, -1}, {1}, convOptions(true, 1, 4), {}, {}}};
        row("convolution with tanh", g, badActivation);
        Graph sum = elementwise(add, {1, 4, 4, 2}, {2}, {1, 4, 4, 2});
        sum.ops[0].options = {{0, scalar(std::int8_t(5))}};
        row("sum with sign bit", sum, badActivation);
    }

    // Text from the file that a message quotes is escaped, and the graph count is said as it is.
    {
        Graph g = transposed({1, 2, 2, 1}, {1, 4, 4, 1}, true, 2);
        g.ops[0].custom = "\x1b]0;owned\x07\x1b[2J\r\n\xc2\x9b";
        row("operator name with control bytes", g,
            "the operator \\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0a\\xc2\\x9b is not one this runner has");
        g = seedGraphs().front().second;
        g.listed = 0;
        row("no graph", g, "the model has no graph");
        g.listed = 2;
        row("two graphs", g, "the model has more than one graph");
    }
    return out;
}

} // namespace craftedgraph
