// The network runner on the segmentation networks the build fetched: their shapes, a sane answer, and damaged
// files refused (or, where the damage leaves a valid model, run) without reading or writing out of bounds.
// Graphs made by hand reach what damage to a real file cannot: shapes past 64 bits, sizes past an int, files
// that claim more than they hold.
#include "../support/TestMain.h"
#include "CraftedGraph.h"
#include "TfliteGraph.h"
#include "VisionTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <new>

using namespace tavo::vision;

// Counts what is allocated through operator new while `counting` is set, on any thread: the kernels' parts
// run on the machine's cores.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0}, allocatedBytes{0}, largestAllocation{0};

void count(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(long(size), std::memory_order_relaxed);
        long largest = largestAllocation.load(std::memory_order_relaxed);
        while (long(size) > largest && !largestAllocation.compare_exchange_weak(largest, long(size)))
            ;
    }
}
} // namespace

void *operator new(std::size_t size)
{
    count(size);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Every other form goes the same way, so that nothing this program allocates is freed by a form the
// sanitizer's allocator would take as another's; the aligned ones too, which the runner's large buffers take
// (they start on a huge page).
void *operator new(std::size_t size, std::align_val_t alignment)
{
    count(size);
    const std::size_t align = std::size_t(alignment);
    if (void *p = std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return ::operator new(size, alignment);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void *operator new[](std::size_t size)
{
    return ::operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

namespace {

QByteArray modelBytes(const char *name)
{
    QFile file(QString::fromStdString(visiontest::modelFolder()) + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when every value is a probability.
bool probabilities(std::span<const float> values)
{
    return std::all_of(values.begin(), values.end(),
                       [](float v) { return std::isfinite(v) && v >= 0 && v <= 1; });
}

std::unique_ptr<TfliteGraph> load(const std::string &bytes, std::string &error)
{
    return TfliteGraph::load(bytes, error);
}

// The processor time this process has spent, on all its threads.
double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Where the fuzz target's seeds are kept: the hand-made graphs are written there from this test's helper.
QString seedFolder()
{
    return testsupport::testPath(testsupport::sourceDir, "/../../fuzz/corpus/tflite_graph");
}

// The one operator of `g` computed by plain loops, one output value at a time, each tap in the kernel's
// order: what the runner's kernels must agree with, however they cut and order their work.
std::vector<float> plainLoops(const craftedgraph::Graph &g, const std::vector<float> &input)
{
    using namespace craftedgraph;
    const Op &op = g.ops.front();
    const auto floatsOf = [&](int tensor) {
        const std::string &bytes = g.tensors[std::size_t(tensor)].data;
        std::vector<float> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    };
    const auto option = [&](int field, int fallback) {
        for (const auto &[at, bytes] : op.options)
            if (at == field)
                return bytes.size() == 1 ? int(std::int8_t(bytes[0])) : [&] {
                    std::int32_t v;
                    std::memcpy(&v, bytes.data(), 4);
                    return int(v);
                }();
        return fallback;
    };
    const std::vector<int> &is = g.tensors[0].shape, &os = g.tensors[1].shape;
    const int ih = is[1], iw = is[2], ic = is[3], oh = os[1], ow = os[2], oc = os[3];
    if (op.builtin == mean) {
        // Each channel summed in double precision, pixel after pixel.
        std::vector<float> out;
        for (int c = 0; c < ic; ++c) {
            double sum = 0;
            for (std::size_t p = 0; p < std::size_t(ih) * iw; ++p)
                sum += input[p * std::size_t(ic) + std::size_t(c)];
            out.push_back(float(sum / double(std::size_t(ih) * iw)));
        }
        return out;
    }
    const auto at = [&](int y, int x, int c) { return input[(std::size_t(y) * iw + x) * ic + c]; };
    const bool transposedConv = op.builtin == custom;
    std::int32_t custom3[3] = {};
    if (transposedConv)
        std::memcpy(custom3, op.customOptions.data(), 12);
    const bool pool = op.builtin == averagePool2d, depthwise = op.builtin == depthwiseConv2d;
    const std::vector<float> w = pool ? std::vector<float>() : floatsOf(op.inputs[1]);
    const std::vector<float> bias = pool ? std::vector<float>(std::size_t(oc)) : floatsOf(op.inputs[2]);
    const std::vector<int> &ws = pool ? os : g.tensors[std::size_t(op.inputs[1])].shape;
    const int kh = pool ? option(4, 1) : ws[1], kw = pool ? option(3, 1) : ws[2];
    const int sw = transposedConv ? custom3[1] : option(1, 1),
              sh = transposedConv ? custom3[2] : option(2, 1);
    const int dw = pool || transposedConv ? 1 : option(depthwise ? 5 : 4, 1);
    const int dh = pool || transposedConv ? 1 : option(depthwise ? 6 : 5, 1);
    const bool same = transposedConv ? custom3[0] != 2 : option(0, 0) == 0;
    const auto pad = [&](int in, int out, int stride, int kernel, int dilation) {
        if (transposedConv)
            return std::max(0, ((in - 1) * stride + kernel - out) / 2);
        return same ? std::max(0, ((out - 1) * stride + (kernel - 1) * dilation + 1 - in) / 2) : 0;
    };
    const int top = pad(ih, oh, sh, kh, dh), left = pad(iw, ow, sw, kw, dw);
    std::vector<float> out;
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
            for (int k = 0; k < oc; ++k) {
                float sum = bias[std::size_t(k)];
                int count = 0;
                for (int ky = 0; ky < kh; ++ky)
                    for (int kx = 0; kx < kw; ++kx) {
                        int iy = oy * sh - top + ky * dh, ix = ox * sw - left + kx * dw;
                        if (transposedConv) {
                            const int y = oy + top - ky, x = ox + left - kx;
                            if (y < 0 || x < 0 || y % sh || x % sw)
                                continue;
                            iy = y / sh;
                            ix = x / sw;
                        }
                        if (iy < 0 || iy >= ih || ix < 0 || ix >= iw)
                            continue;
                        ++count;
                        if (pool)
                            sum += at(iy, ix, k);
                        else if (depthwise)
                            sum += at(iy, ix, k / (oc / ic)) * w[(std::size_t(ky) * kw + kx) * oc + k];
                        else
                            for (int c = 0; c < ic; ++c)
                                sum += at(iy, ix, c) * w[((std::size_t(k) * kh + ky) * kw + kx) * ic + c];
                    }
                out.push_back(pool ? (count ? sum / float(count) : 0.0f) : sum);
            }
    return out;
}

struct KernelCase {
    std::string name;
    craftedgraph::Graph graph;
    bool exact; // summed in the plain loops' order
};

// Shapes that take each way through the windowed kernels.
std::vector<KernelCase> kernelCases()
{
    using namespace craftedgraph;
    std::vector<KernelCase> cases;
    const auto row = [&](const char *name, const Graph &g, bool exact = true) {
        cases.push_back({name, g, exact});
    };
    const auto conv = [](std::vector<int> in, std::vector<int> out, std::vector<int> kernel, bool same,
                         int stride, int dilation) {
        Graph g;
        g.tensors = {computed(in), computed(out), weights(kernel), weights({out[3]})};
        g.ops = {{conv2d, {0, 2, 3}, {1}, convOptions(same, stride, 0, dilation), {}, {}}};
        return g;
    };
    row("convolution, one row, one channel", conv({1, 5, 40, 3}, {1, 1, 36, 1}, {1, 5, 5, 3}, false, 1, 1));
    row("convolution, one column, two channels",
        conv({1, 40, 5, 2}, {1, 19, 1, 2}, {2, 3, 5, 2}, false, 2, 1));
    row("convolution, few channels, same, dilated",
        conv({1, 23, 37, 3}, {1, 12, 19, 3}, {3, 3, 3, 3}, true, 2, 2));
    row("convolution, many channels, same", conv({1, 9, 11, 4}, {1, 9, 11, 12}, {12, 3, 3, 4}, true, 1, 1));
    row("convolution, one position, many channels",
        conv({1, 7, 7, 5}, {1, 1, 1, 24}, {24, 7, 7, 5}, false, 1, 1));
    // Kernels past the input on every side: the taps at either end of both axes reach it from no output.
    row("convolution, kernel past the input, few channels",
        conv({1, 6, 5, 2}, {1, 3, 3, 3}, {3, 9, 11, 2}, true, 2, 2));
    row("convolution, kernel past the input, many channels",
        conv({1, 6, 5, 2}, {1, 3, 3, 9}, {9, 9, 11, 2}, true, 2, 2));
    {
        Graph g;
        g.tensors = {computed({1, 17, 30, 2}), computed({1, 9, 15, 4}), weights({1, 5, 5, 4}), weights({4})};
        g.ops = {{depthwiseConv2d, {0, 2, 3}, {1}, depthwiseOptions(true, 2, 2), {}, {}}};
        row("depthwise, few channels, multiplier 2", g);
        g.tensors = {computed({1, 1, 50, 16}), computed({1, 1, 46, 16}), weights({1, 1, 5, 16}),
                     weights({16})};
        g.ops = {{depthwiseConv2d, {0, 2, 3}, {1}, depthwiseOptions(false, 1, 1), {}, {}}};
        row("depthwise, one row, many channels", g);
    }
    {
        Graph g;
        g.tensors = {computed({1, 19, 1, 3}), computed({1, 7, 1, 3})};
        g.ops = {{averagePool2d, {0}, {1}, poolOptions(true, 3, 5), {}, {}}};
        row("pooling, one column, same", g);
        g.tensors = {computed({1, 6, 33, 9}), computed({1, 3, 17, 9})};
        g.ops = {{averagePool2d, {0}, {1}, poolOptions(true, 2, 3), {}, {}}};
        row("pooling, many channels, same", g);
        // Enough work to cut its one value's window into chunks.
        g.tensors = {computed({1, 300, 300, 1}), computed({1, 1, 1, 1})};
        g.ops = {{averagePool2d, {0}, {1}, poolOptions(false, 1, 300), {}, {}}};
        row("pooling, one value", g, false);
    }
    {
        Graph g;
        g.tensors = {computed({1, 1, 1, 2500}),
                     computed({1, 1, 1, 2500}),
                     {{2}, int32, bytesOf(std::vector<int>{1, 2})}};
        g.ops = {{mean, {0, 2}, {1}, {}, {}, {}}};
        row("mean, one position, many channels", g);
        g.tensors[0] = computed({1, 40, 40, 1200});
        g.tensors[1] = computed({1, 1, 1, 1200});
        row("mean, many channels", g);
        // Its pixels in chunks, each chunk summed apart.
        g.tensors[0] = computed({1, 150, 250, 3});
        g.tensors[1] = computed({1, 1, 1, 3});
        row("mean, few channels", g, false);
    }
    for (const bool same : {true, false}) {
        Graph g = transposed({1, 6, 7, 3}, {1, 12, 14, 2}, true, 2);
        g.tensors[2] = weights({2, 5, 3, 3});
        g.tensors[3] = weights({2});
        if (!same) {
            g.tensors[1] = computed({1, 15, 15, 2});
            g.ops[0].customOptions = transposeOptions(false, 2);
        }
        row(same ? "transposed, few channels, same" : "transposed, few channels, valid", g);
        g.tensors[1] = computed({1, 1, same ? 21 : 23, 9});
        g.tensors[0] = computed({1, 1, 7, 3});
        g.tensors[2] = weights({9, 1, 3, 3});
        g.tensors[3] = weights({9});
        g.ops[0].customOptions = bytesOf(std::vector<std::int32_t>{same ? 1 : 2, 3, 1});
        if (!same)
            g.tensors[1] = computed({1, 1, 21, 9});
        row(same ? "transposed, one row, many channels, same" : "transposed, one row, many channels, valid",
            g);
    }
    return cases;
}
} // namespace

class TfliteGraphTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void networksLoadAndRun_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::newRow("square") << "selfie_segmentation.tflite" << 256 << 256;
        QTest::newRow("landscape") << "selfie_segmentation_landscape.tflite" << 144 << 256;
    }
    void networksLoadAndRun()
    {
        QFETCH(QString, file);
        QFETCH(int, height);
        QFETCH(int, width);
        const QByteArray bytes = modelBytes(file.toUtf8().constData());
        QVERIFY2(!bytes.isEmpty(), "run scripts/fetch-segmentation-models.sh <build> first");
        std::string error;
        const auto graph = TfliteGraph::load({bytes.constData(), std::size_t(bytes.size())}, error);
        QVERIFY2(graph, error.c_str());
        QCOMPARE(graph->inputShape(), (TfliteGraph::Shape{height, width, 3}));
        QCOMPARE(graph->outputShape(), (TfliteGraph::Shape{height, width, 1}));
        // A flat mid-grey picture holds nobody: the network is sure of that nearly everywhere.
        const std::vector<float> grey(std::size_t(height * width * 3), 0.5f);
        const std::span<const float> out = graph->run(grey.data());
        QCOMPARE(out.size(), std::size_t(height * width));
        QVERIFY(probabilities(out));
        QVERIFY(std::count_if(out.begin(), out.end(), [](float v) { return v < 0.5f; }) >
                long(out.size() * 9 / 10));
    }

    void damagedFiles()
    {
        const QByteArray bytes = modelBytes("selfie_segmentation.tflite");
        QVERIFY(!bytes.isEmpty());
        std::string error;
        QVERIFY(!TfliteGraph::load("", error));
        QCOMPARE(error, "not a TensorFlow Lite model");
        QVERIFY(!TfliteGraph::load("0123456789abcdef", error));
        QCOMPARE(error, "not a TensorFlow Lite model");
        QVERIFY(!TfliteGraph::loadFile("/no/such/model.tflite", error));
        QCOMPARE(error, "cannot open /no/such/model.tflite");

        // Cut short anywhere: refused with a reason.
        for (const qsizetype length : {qsizetype(8), qsizetype(64), qsizetype(4096), bytes.size() / 2,
                                       bytes.size() - 64, bytes.size() - 1}) {
            QVERIFY(!TfliteGraph::load({bytes.constData(), std::size_t(length)}, error));
            QVERIFY(!error.empty());
        }
        // A byte changed here and there: refused, or a model that runs within its tensors (the sanitizers
        // watch). The weights fill the middle of this file; the tables, shapes and offsets lie at its two
        // ends, so that is where the damage goes. Running takes a while, so only the first accepted ones run.
        const qsizetype weightsEnd = bytes.size() - 33 * 1024;
        int runs = 0;
        for (qsizetype at = 4; at < bytes.size(); at += at < 544 ? 17 : 331) {
            if (at >= 544 && at < weightsEnd)
                at = weightsEnd;
            for (const char change : {char(0x01), char(0x80)}) {
                QByteArray damaged = bytes;
                damaged[at] = char(damaged[at] ^ change);
                const auto graph =
                    TfliteGraph::load({damaged.constData(), std::size_t(damaged.size())}, error);
                if (!graph) {
                    QVERIFY(!error.empty());
                    continue;
                }
                const TfliteGraph::Shape in = graph->inputShape();
                const std::size_t count = std::size_t(in.height) * in.width * in.channels;
                if (runs < 12 && count <= 1024 * 1024) {
                    ++runs;
                    const std::vector<float> grey(count, 0.5f);
                    graph->run(grey.data());
                }
            }
        }
    }

    // The hand-made graphs load and run, and the fuzz target's copies of them are current (with
    // TAVO_WRITE_GRAPH_SEEDS=1 this writes them afresh).
    void seedGraphs()
    {
        const bool write = qEnvironmentVariableIntValue("TAVO_WRITE_GRAPH_SEEDS") == 1;
        for (const auto &[name, graph] : craftedgraph::seedGraphs()) {
            const std::string bytes = craftedgraph::build(graph);
            std::string error;
            const auto network = load(bytes, error);
            QVERIFY2(network, (name + ": " + error).c_str());
            const TfliteGraph::Shape in = network->inputShape();
            const std::vector<float> input(std::size_t(in.height * in.width * in.channels), 0.25f);
            const std::span<const float> out = network->run(input.data());
            const TfliteGraph::Shape shape = network->outputShape();
            QCOMPARE(out.size(), std::size_t(shape.height * shape.width * shape.channels));
            QVERIFY(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));

            QFile seed(seedFolder() + QLatin1Char('/') + QString::fromStdString(name));
            if (write) {
                QVERIFY(seed.open(QIODevice::WriteOnly));
                seed.write(bytes.data(), qint64(bytes.size()));
                seed.close();
            }
            QVERIFY2(seed.open(QIODevice::ReadOnly), qPrintable(seed.fileName()));
            QVERIFY2(seed.readAll() == QByteArray::fromStdString(bytes), qPrintable(seed.fileName()));
        }
    }

    // Shapes and sizes whose products run past 64 bits or an int, or past what the runner holds: refused
    // at load, before any kernel sizes or indexes by them.
    void craftedGraphsRefused_data()
    {
        using namespace craftedgraph;
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const auto row = [](const char *name, const Graph &graph, const char *error) {
            QTest::newRow(name) << QByteArray::fromStdString(build(graph)) << QString::fromUtf8(error);
        };
        const char *badShape = "a tensor of a shape this runner does not take";
        // Its element count is 2^64: 0 once wrapped, so a sum of two single values would write through no
        // storage at all.
        row("sum into a shape past 64 bits",
            elementwise(add, {1, 1, 1}, {1, 1, 1}, {1, 4194304, 2097152, 2097152}), badShape);
        {
            Graph g;
            g.tensors = {computed({1, 2, 2, 1}), computed({1, 2, 2, 1}), weights({1, 1, 1, 1})};
            g.tensors[2].shape = {65536, 65536, 65536, 65536};
            g.ops = {{conv2d, {0, 2}, {1}, convOptions(true, 1), {}, {}}};
            row("weights past 64 bits", g, badShape);
        }
        {
            // Two items of the right channel count: twice the values each output position has room for.
            Graph g;
            g.tensors = {computed({1, 2, 2, 1}), computed({1, 2, 2, 4}), weights({4, 1, 1, 1}),
                         weights({2, 1, 1, 4})};
            g.ops = {{conv2d, {0, 2, 3}, {1}, convOptions(true, 1), {}, {}}};
            row("bias of two items", g, "a convolution whose weights do not match its tensors");
        }
        const char *badTransposed = "a transposed convolution whose output does not match its options";
        row("transposed output past an int, same", transposed({1, 33554432, 1, 1}, {1, 1, 1, 1}, true, 64),
            badTransposed);
        row("transposed output past an int, valid", transposed({1, 33554433, 1, 1}, {1, 1, 1, 1}, false, 64),
            badTransposed);
        // Each list the file sizes is bounded before anything is made of it.
        {
            Graph g;
            g.tensors = {computed({1, 1, 1, 1}), computed({1, 1, 1, 1})};
            g.ops.assign(65537, {relu, {0}, {1}, {}, {}, {}});
            row("operators past the bound", g, "a model with more operators than this runner takes");
            g.ops.resize(1);
            g.extraBuffers.assign(65537, 4);
            row("buffers past the bound", g, "a model with more buffers than this runner takes");
            g.extraBuffers.clear();
            for (int i = 0; i <= 65536; ++i)
                g.ops.push_back({custom, {0}, {1}, {}, "op" + std::to_string(i), {}});
            row("operator kinds past the bound", g,
                "a model with more operator kinds than this runner takes");
        }
    }
    // Networks the runner cannot run soundly, and files whose text a message quotes.
    void unsoundGraphsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        for (const auto &[name, graph, error] : craftedgraph::unsoundGraphs())
            QTest::newRow(name.c_str())
                << QByteArray::fromStdString(craftedgraph::build(graph)) << QString::fromStdString(error);
    }
    void unsoundGraphsRefused() { craftedGraphsRefused(); }

    void craftedGraphsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        std::string why;
        QVERIFY(!TfliteGraph::load({file.constData(), std::size_t(file.size())}, why));
        QCOMPARE(QString::fromStdString(why), error);
    }

    // At millions of columns the float position of the last ones rounds onto the column past the input's
    // last: it stays on the last.
    void resizeToLargeSizes()
    {
        const std::string bytes =
            craftedgraph::build(craftedgraph::resize({1, 1, 3, 1}, 1, 10935533, false, false));
        std::string error;
        const auto network = load(bytes, error);
        QVERIFY2(network, error.c_str());
        const float input[] = {1, 2, 3};
        const std::span<const float> out = network->run(input);
        QCOMPARE(out.size(), std::size_t(10935533));
        QCOMPARE(out.front(), 1.0f);
        QCOMPARE(out.back(), 3.0f);
        QVERIFY(std::is_sorted(out.begin(), out.end()));
    }

    // Networks at the runner's caps, each loaded and just under one of them: on work per run, those whose
    // work lies in one output row or column, one channel or one value have it cut so that no core holds
    // more than a small share of it (each operator's largest part, summed); on what one core must do, those
    // of many small operators or one broadcast mean are charged with it, their overheads and scratch too,
    // and so held to a small share of the total work a run may take; on memory, those of many small resizes
    // or long kernels are charged every buffer a run uses. Running them is the matte benchmark's job.
    void workAtTheCapIsShared()
    {
        for (const auto &[name, graph] : craftedgraph::networksAtTheCap()) {
            const QString label = QString::fromStdString(name);
            std::string error;
            const auto network = load(craftedgraph::build(graph), error);
            QVERIFY2(network, (name + ": " + error).c_str());
            QCOMPARE(network->inputShape().channels, 3);
            QCOMPARE(network->outputShape().channels, 1);
            const double workCap = double(std::uint64_t(1) << 30), oneCoreCap = double(1 << 26),
                         memoryCap = double(1 << 26);
            const double work = double(network->costPerRun()) / workCap,
                         oneCore = double(network->longestSharePerRun()) / oneCoreCap,
                         memory = double(network->valuesHeld()) / memoryCap;
            QVERIFY2(work <= 1 && oneCore <= 1 && memory <= 1,
                     qPrintable(QStringLiteral("%1: %2 of the work, %3 of one core's, %4 of the memory")
                                    .arg(label)
                                    .arg(work)
                                    .arg(oneCore)
                                    .arg(memory)));
            QVERIFY2(std::max({work, oneCore, memory}) > 0.9, qPrintable(label));
            if (work > 0.9) {
                const double share = double(network->longestSharePerRun()) / double(network->costPerRun());
                QVERIFY2(
                    share < 1.0 / 32,
                    qPrintable(QStringLiteral("%1: one core holds %2 of the work").arg(label).arg(share)));
            }
        }
    }

    // The kernels against plain loops over one output value at a time, on shapes that take each way through
    // them: one row, one column, few and many channels, strides, dilations, padding, a depthwise multiplier,
    // a transposed kernel longer than its stride; and means, whose channels are cut into blocks. Each value
    // is summed in the plain loop's order, so they agree to the bit; a pooling or mean whose sum is cut into
    // chunks agrees to rounding.
    void kernelsMatchPlainLoops_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<KernelCase> cases = kernelCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << int(i);
    }
    void kernelsMatchPlainLoops()
    {
        QFETCH(int, index);
        const KernelCase kernel = kernelCases()[std::size_t(index)];
        std::string error;
        const auto network = load(craftedgraph::build(kernel.graph), error);
        QVERIFY2(network, error.c_str());
        const TfliteGraph::Shape in = network->inputShape();
        std::vector<float> input(std::size_t(in.height) * in.width * in.channels);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = float(int(i * 37 % 101) - 50) / 25.0f;
        const std::span<const float> out = network->run(input.data());
        const std::vector<float> expected = plainLoops(kernel.graph, input);
        QCOMPARE(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (kernel.exact)
                QVERIFY2(out[i] == expected[i], qPrintable(QStringLiteral("value %1: %2, not %3")
                                                               .arg(i)
                                                               .arg(double(out[i]), 0, 'g', 9)
                                                               .arg(double(expected[i]), 0, 'g', 9)));
            else
                QVERIFY(std::abs(out[i] - expected[i]) <= 1e-5f * (1 + std::abs(expected[i])));
        }
    }

    // A loaded network plans all its buffers: a run after the first allocates nothing and writes where the
    // first did, whatever the operators (tables of a window's reach, a pooling's or a mean's scratch, parts
    // on many cores).
    void secondRunAllocatesNothing()
    {
        std::vector<std::pair<std::string, std::string>> networks;
        const QByteArray real = modelBytes("selfie_segmentation.tflite");
        QVERIFY(!real.isEmpty());
        networks.push_back({"real network", real.toStdString()});
        for (const KernelCase &kernel : kernelCases())
            networks.push_back({kernel.name, craftedgraph::build(kernel.graph)});
        networks.push_back(
            {"long column kernels", craftedgraph::build(craftedgraph::longColumnKernels(4099, 3))});
        networks.push_back({"resize pieces", craftedgraph::build(craftedgraph::resizePieces(40, 300, 5))});
        for (const auto &[name, bytes] : networks) {
            std::string error;
            const auto network = load(bytes, error);
            QVERIFY2(network, (name + ": " + error).c_str());
            const TfliteGraph::Shape in = network->inputShape();
            std::fill_n(network->input(), std::size_t(in.height) * in.width * in.channels, 0.25f);
            const std::size_t planned = network->bytesPlanned();
            const float *first = network->run().data();
            // Handing an operator's parts out (even to one thread) takes a few small records of the thread
            // pool's; no buffer of the network's is allocated.
            allocatedBytes = 0;
            largestAllocation = 0;
            counting = true;
            const float *second = network->run().data();
            counting = false;
            QVERIFY2(largestAllocation < 1024 && allocatedBytes < 256 * 1024,
                     qPrintable(QStringLiteral("%1: %2 bytes allocated in the second run, the largest %3")
                                    .arg(QString::fromStdString(name))
                                    .arg(allocatedBytes.load())
                                    .arg(largestAllocation.load())));
            QCOMPARE(second, first);
            QCOMPARE(network->bytesPlanned(), planned);
            // Everything planned is counted in the memory the network holds.
            QVERIFY2(planned <= network->valuesHeld() * sizeof(float) + 64, name.c_str());
        }
    }

    // Reading a network keeps its weights once, whatever reads them: operators that share a weights tensor
    // share one arrangement of it (or the tensor itself, when its layout is the runner's already), a window
    // keeps tables only for the taps that reach its input, however long its kernel, and half-precision
    // weights are widened once, into their conversion. The memory cap counts what is kept.
    void weightsAndTablesKeptOnce_data()
    {
        using namespace craftedgraph;
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("weightValues");
        QTest::addColumn<int>("copies"); // of the weights as floats
        // Three convolutions of one value, each with a kernel of a million by one, over one weights tensor.
        const int kernel = 1 << 20;
        QTest::newRow("long column kernels")
            << QByteArray::fromStdString(build(longColumnKernels(kernel, 3))) << qint64(kernel) << 1;
        QTest::newRow("long column kernels, half precision")
            << QByteArray::fromStdString(build(longColumnKernels(kernel, 3, true))) << qint64(kernel) << 1;
        // Three 3 x 3 convolutions of 64 channels into 64, one after another, over one weights tensor that
        // the runner arranges in its own layout.
        Graph g;
        g.tensors = {computed({1, 16, 16, 64}), computed({1, 16, 16, 64}), weights({64, 3, 3, 64}),
                     computed({1, 16, 16, 64}), computed({1, 16, 16, 64})};
        g.ops = {{conv2d, {0, 2, -1}, {3}, convOptions(true, 1), {}, {}},
                 {conv2d, {3, 2, -1}, {4}, convOptions(true, 1), {}, {}},
                 {conv2d, {4, 2, -1}, {1}, convOptions(true, 1), {}, {}}};
        QTest::newRow("shared weights arranged")
            << QByteArray::fromStdString(build(g)) << qint64(64 * 9 * 64) << 2;
        // Sixty-four sums, each with a constant of its own that names one buffer of the file.
        const int values = 1 << 16;
        Graph shared;
        shared.tensors = {computed({1, 1, 1, values}), computed({1, 1, 1, values})};
        shared.extraBuffers = {std::size_t(values) * sizeof(float)};
        int from = 0;
        for (int i = 0; i < 64; ++i) {
            const int constant = int(shared.tensors.size());
            shared.tensors.push_back({{1, 1, 1, values}, float32, {}, 1});
            const int to = i == 63 ? 1 : constant + 1;
            if (to != 1)
                shared.tensors.push_back(computed({1, 1, 1, values}));
            shared.ops.push_back({add, {from, constant}, {to}, {}, {}, {}});
            from = to;
        }
        QTest::newRow("constants naming one buffer")
            << QByteArray::fromStdString(build(shared)) << qint64(values) << 1;
        // Sixty-four int32 constants (sizes, axes) naming one buffer of 256 KiB: kept once, not as 16 MiB.
        Graph sizes;
        sizes.tensors = {computed({1, 1, 1, 1}), computed({1, 1, 1, 1})};
        sizes.tensors.insert(sizes.tensors.end(), 64, {{1, 1, 1, values}, int32, {}, 1});
        sizes.extraBuffers = {std::size_t(values) * sizeof(std::int32_t)};
        sizes.ops = {{relu, {0}, {1}, {}, {}, {}}};
        QTest::newRow("int32 constants naming one buffer")
            << QByteArray::fromStdString(build(sizes)) << qint64(values) << 1;
        // 33 tensors of 4 Mi values in one buffer of 16 MiB: held once, not as 528 MiB.
        Graph large;
        large.tensors = {computed({1, 1, 1, 1}), computed({1, 1, 1, 1})};
        for (int i = 0; i < 33; ++i)
            large.tensors.push_back({{1, 2048, 2048, 1}, float32, {}, 1});
        large.extraBuffers = {std::size_t(16) << 20};
        large.ops = {{relu, {0}, {1}, {}, {}, {}}};
        QTest::newRow("constants naming one large buffer")
            << QByteArray::fromStdString(build(large)) << qint64(4 << 20) << 1;
    }
    void weightsAndTablesKeptOnce()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, weightValues);
        QFETCH(int, copies);
        const std::string bytes = file.toStdString();
        std::string error;
        allocatedBytes = 0;
        counting = true;
        const auto network = load(bytes, error);
        counting = false;
        QVERIFY2(network, error.c_str());
        // The weights as floats (or ints), as often as `copies`, and little beside.
        const long weightBytes = long(weightValues) * long(sizeof(float));
        QVERIFY2(allocatedBytes < weightBytes * copies + weightBytes / 4,
                 qPrintable(QStringLiteral("%1 bytes allocated reading %2 bytes of weights")
                                .arg(allocatedBytes.load())
                                .arg(weightBytes)));
        QVERIFY(network->valuesHeld() >= std::uint64_t(weightValues) * std::uint64_t(copies));
        QVERIFY2(network->valuesHeld() * sizeof(float) >= std::uint64_t(allocatedBytes.load()),
                 "the memory cap counts less than reading the network kept");
    }

    // Every half-precision value widens to the float it stands for, read through a conversion or as it is:
    // each of the 65,536 added to zeros.
    void halfPrecisionWidened_data()
    {
        QTest::addColumn<bool>("converted");
        QTest::newRow("through a conversion") << true;
        QTest::newRow("read as it is") << false;
    }
    void halfPrecisionWidened()
    {
        QFETCH(bool, converted);
        using namespace craftedgraph;
        const int count = 1 << 16;
        std::vector<std::uint16_t> halves(count);
        for (int i = 0; i < count; ++i)
            halves[std::size_t(i)] = std::uint16_t(i);
        Graph g;
        g.tensors = {computed({1, 1, 1, count}),
                     computed({1, 1, 1, count}),
                     {{1, 1, 1, count}, float16, bytesOf(halves)},
                     computed({1, 1, 1, count})};
        if (converted)
            g.ops = {{dequantize, {2}, {3}, {}, {}, {}}, {add, {0, 3}, {1}, {}, {}, {}}};
        else
            g.ops = {{add, {0, 2}, {1}, {}, {}, {}}};
        std::string error;
        const auto network = load(build(g), error);
        QVERIFY2(network, error.c_str());
        const std::vector<float> zeros(count, 0.0f);
        const std::span<const float> out = network->run(zeros.data());
        for (int i = 0; i < count; ++i) {
            const int exponent = (i >> 10) & 31, mantissa = i & 1023;
            const double magnitude = exponent == 0    ? std::ldexp(double(mantissa), -24)
                                     : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                                      : std::ldexp(double(mantissa + 1024), exponent - 25);
            const double expected = i & 0x8000 ? -magnitude : magnitude;
            const float got = out[std::size_t(i)];
            QVERIFY2(std::isnan(expected) ? std::isnan(got) : double(got) == expected,
                     qPrintable(QStringLiteral("half %1: %2").arg(i, 4, 16).arg(double(got))));
        }
    }

    // Each value is summed in an order that follows the network's shapes alone, so a run gives the same bits
    // on one core as on several.
    void sameBitsOnAnyNumberOfThreads()
    {
        std::vector<std::pair<std::string, std::string>> networks;
        networks.push_back({"real network", modelBytes("selfie_segmentation.tflite").toStdString()});
        networks.push_back(
            {"landscape network", modelBytes("selfie_segmentation_landscape.tflite").toStdString()});
        for (const KernelCase &kernel : kernelCases())
            networks.push_back({kernel.name, craftedgraph::build(kernel.graph)});
        networks.push_back({"resize pieces", craftedgraph::build(craftedgraph::resizePieces(40, 300, 5))});
        const int threads = cv::getNumThreads();
        for (const auto &[name, bytes] : networks) {
            std::string error;
            const auto network = load(bytes, error);
            QVERIFY2(network, (name + ": " + error).c_str());
            const TfliteGraph::Shape in = network->inputShape();
            std::vector<float> input(std::size_t(in.height) * in.width * in.channels);
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = float(int(i * 53 % 97)) / 97.0f;
            std::vector<float> alone;
            for (const int count : {1, 2, 8}) {
                cv::setNumThreads(count);
                const std::span<const float> out = network->run(input.data());
                if (count == 1) {
                    alone.assign(out.begin(), out.end());
                    continue;
                }
                QVERIFY2(
                    out.size() == alone.size() &&
                        std::memcmp(out.data(), alone.data(), alone.size() * sizeof(float)) == 0,
                    qPrintable(
                        QStringLiteral("%1 on %2 threads").arg(QString::fromStdString(name)).arg(count)));
            }
        }
        cv::setNumThreads(threads);
    }

    // A run that outlasts what its work allows stops with a reason, the same each time, and answers nothing;
    // the network runs again as before once it is given the time.
    void overlongRunStopped()
    {
        const QByteArray real = modelBytes("selfie_segmentation.tflite");
        QVERIFY(!real.isEmpty());
        std::string error;
        const auto network = load(real.toStdString(), error);
        QVERIFY2(network, error.c_str());
        const TfliteGraph::Shape in = network->inputShape();
        const std::vector<float> grey(std::size_t(in.height) * in.width * in.channels, 0.5f);
        const std::vector<float> expected = [&] {
            const std::span<const float> out = network->run(grey.data());
            return std::vector<float>(out.begin(), out.end());
        }();
        QVERIFY(network->runError().empty());
        network->setRunLimit({0, 0});
        for (int i = 0; i < 2; ++i) {
            QVERIFY(network->run(grey.data()).empty());
            QCOMPARE(network->runError(),
                     "a model whose run took far more processor time than its work allows");
        }
        network->setRunLimit({});
        const std::span<const float> out = network->run(grey.data());
        QVERIFY(network->runError().empty());
        QVERIFY(out.size() == expected.size() &&
                std::memcmp(out.data(), expected.data(), expected.size() * sizeof(float)) == 0);
    }

    // The guard counts the processor time a run spends, not the time on the wall: a run held up while the
    // process is stopped (as a busy machine, a low priority or a throttled process holds it up) runs to its
    // end, though it is given less processor time than it waits.
    void stoppedRunNotRefused()
    {
        const QByteArray real = modelBytes("selfie_segmentation.tflite");
        QVERIFY(!real.isEmpty());
        std::string error;
        const auto network = load(real.toStdString(), error);
        QVERIFY2(network, error.c_str());
        const TfliteGraph::Shape in = network->inputShape();
        const std::vector<float> grey(std::size_t(in.height) * in.width * in.channels, 0.5f);
        const double from = processCpuSeconds();
        QVERIFY(!network->run(grey.data()).empty());
        const double given = 4 * (processCpuSeconds() - from) + 0.1;
        network->setRunLimit({given, 0});
        // Another process stops this one for longer than a run is given, and lets it go on: a run in between
        // waits out the stop. The runs follow each other closely, so the stop falls inside one.
        const pid_t self = ::getpid();
        const auto stopFor = [self](double seconds) {
            const pid_t helper = ::fork();
            if (helper == 0) {
                const timespec settle{0, 50 * 1000 * 1000};
                const timespec stop{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
                ::nanosleep(&settle, nullptr);
                ::kill(self, SIGSTOP);
                ::nanosleep(&stop, nullptr);
                ::kill(self, SIGCONT);
                ::_exit(0);
            }
            return helper;
        };
        const pid_t helper = stopFor(given + 0.5);
        QVERIFY(helper > 0);
        double longest = 0;
        int status = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            const bool answered = !network->run(grey.data()).empty();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            QVERIFY2(answered, network->runError().c_str());
        } while (::waitpid(helper, &status, WNOHANG) == 0);
        QVERIFY2(
            longest > given,
            qPrintable(QStringLiteral("the longest run took %1 s, of %2 s given").arg(longest).arg(given)));
    }

    // A run that spends more processor time than it is given stops part way, its time counted on every
    // thread its operator's parts run on: given a tenth of what a whole run of a network of one large
    // convolution spends, it answers nothing, having spent well under half of that.
    void hungryRunStopped()
    {
        using namespace craftedgraph;
        Graph g;
        g.tensors = {computed({1, 256, 256, 16}), computed({1, 256, 256, 32}), weights({32, 3, 3, 16})};
        g.ops = {{conv2d, {0, 2, -1}, {1}, convOptions(true, 1), {}, {}}};
        std::string error;
        const auto network = load(build(g), error);
        QVERIFY2(network, error.c_str());
        const TfliteGraph::Shape in = network->inputShape();
        std::fill_n(network->input(), std::size_t(in.height) * in.width * in.channels, 0.25f);
        double from = processCpuSeconds();
        QVERIFY(!network->run().empty());
        const double whole = processCpuSeconds() - from;
        network->setRunLimit({whole / 10, 0});
        from = processCpuSeconds();
        QVERIFY(network->run().empty());
        const double spent = processCpuSeconds() - from;
        QCOMPARE(network->runError(), "a model whose run took far more processor time than its work allows");
        QVERIFY2(spent < whole / 2, qPrintable(QStringLiteral("%1 s spent of %2 s given, %3 s a whole run")
                                                   .arg(spent)
                                                   .arg(whole / 10)
                                                   .arg(whole)));
    }

    // Only regular files are read: a FIFO is refused without waiting for a writer.
    void onlyRegularFiles()
    {
        QTemporaryDir dir;
        std::string error;
        const std::string fifo = dir.filePath("network.tflite").toStdString();
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        auto reading = std::async(std::launch::async, [&] {
            std::string why;
            TfliteGraph::loadFile(fifo, why);
            return why;
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the waiting open return, so the test ends.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            reading.wait();
            QFAIL("reading a FIFO waited for a writer");
        }
        QCOMPARE(reading.get(), "not a regular file");
        QVERIFY(!TfliteGraph::loadFile(dir.path().toStdString(), error));
        QCOMPARE(error, "not a regular file");
    }

    // A file past the size bound is refused without reading it, and a tensor list longer than the runner
    // takes without making room for it.
    void boundedLoading()
    {
        QTemporaryDir dir;
        std::string error;
        // Sparse: a mebibyte past the bound costs no disk.
        QFile large(dir.filePath("large.tflite"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(
            QByteArray::fromStdString(craftedgraph::build(craftedgraph::seedGraphs().front().second)));
        QVERIFY(large.resize(qint64(65) << 20));
        large.close();
        QVERIFY(!TfliteGraph::loadFile(large.fileName().toStdString(), error));
        QCOMPARE(error, "a model file larger than this runner takes");
        const std::string inMemory(std::size_t(64 << 20) + 1, 'T');
        QVERIFY(!load(inMemory, error));
        QCOMPARE(error, "a model file larger than this runner takes");

        // Four million entries, all one small table: 16 MiB of file, and a few hundred MiB of tensors had
        // they been made room for.
        craftedgraph::Graph many =
            craftedgraph::elementwise(craftedgraph::add, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
        many.tensorList.assign(std::size_t(4) << 20, 0);
        const std::string bytes = craftedgraph::build(many);
        const long before = peakResidentKiB();
        QVERIFY(!load(bytes, error));
        QCOMPARE(error, "a model with more tensors than this runner takes");
        QVERIFY2(peakResidentKiB() - before < 128 * 1024,
                 qPrintable(QString::number(peakResidentKiB() - before)));
    }
};

TAVO_TEST_GUILESS_MAIN(TfliteGraphTest)
#include "test_tflite_graph.moc"
