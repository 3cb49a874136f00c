// Mattes a 1080p picture with `tavo-vision matte` through the real person-segmentation network and through
// networks built just under the network runner's caps (tests/vision/CraftedGraph.h): on work per run, those
// whose work lies in a single output row or column, a single output channel or a single output value; on what
// one core must do, those of many small operators and of one broadcast mean; on memory, many small resizes of
// a large tensor and long kernels whose weights the reading takes in whole. It prints for each, side by side
// for the tools given, the wall and CPU time and peak memory on all the processors this process may use, and
// the times on two of them. The caps are meant to hold any network the runner takes within ten seconds and a
// gibibyte a picture; the last lines give each tool's slowest network. Last come networks the earlier caps
// took and these refuse, as a tool built before them runs them: thousands of small operators, and a
// broadcast mean, each at the limits that the work cap and the memory cap alone left; a thousand small
// resizes of a large tensor at the limit before resizes were charged at their cost; and convolutions with
// kernels millions of rows long at the limit before every buffer was counted, which the runner takes again
// since it keeps weights once and tables only for the taps that reach the input. First come what one counted
// unit of each kind of operator costs on one core.
//
// usage: bench_vision_network_cap [label=path-to-another-tavo-vision ...]  (the build's own tool runs as
// "this"; TAVO_BENCH_NETWORKS=text runs the real network and those whose names hold the text,
// TAVO_BENCH_UNIT_COSTS_ONLY=1 only measures the units)
#include "CraftedGraph.h"
#include "ProcStatus.h"
#include "TfliteGraph.h"
#include "VisionToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <malloc.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Defined in the generated vision_executable.cpp.
extern const char visionExecutable[];

using namespace tavo::bench;

namespace {

struct Network {
    std::string name;
    QString folder;      // holds it under the name `matte` looks for
    std::string refusal; // the runner's reason, for a network past its caps
    // Of the caps on work per run, on one core's work per run and on the values held.
    double workShare = 0, oneCoreShare = 0, memoryShare = 0;
};

struct Tool {
    QString label;
    QByteArray path;
    double slowest = 0, slowestOnTwo = 0, mostMegabytes = 0; // of the networks it takes
};

std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// What one counted unit of each kind of operator costs on one core, beside the 5 ns a unit the runner's cap
// on one core's work assumes of any kind (see TflitePlan.h): each network is mostly one operator, run on this
// thread alone (the kernels' parts one after another), the process's CPU time per run (whichever threads did
// the work) divided by its `costPerRun`. A kind whose unit costs more than that must be charged more per
// unit.
constexpr double assumedNanosecondsPerUnit = 5;
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double nanosecondsPerUnit(const std::string &bytes)
{
    std::string error;
    const auto graph = tavo::vision::TfliteGraph::load(bytes, error);
    if (!graph)
        return -1;
    const tavo::vision::TfliteGraph::Shape in = graph->inputShape();
    std::fill_n(graph->input(), std::size_t(in.height) * in.width * in.channels, 0.25f);
    graph->run(); // the first run gives the tensors their pages
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const double start = cpuSeconds();
        graph->run();
        best = std::min(best, cpuSeconds() - start);
    }
    return best * 1e9 / double(graph->costPerRun());
}

void measureUnitCosts(const std::string &realNetwork)
{
    using namespace craftedgraph;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const auto one = [](int builtin, std::vector<int> in, std::vector<int> out, std::vector<Tensor> more,
                        std::vector<int> inputs, std::vector<std::pair<int, std::string>> options = {}) {
        Graph g;
        g.tensors = {computed(std::move(in)), computed(std::move(out))};
        for (Tensor &t : more)
            g.tensors.push_back(std::move(t));
        g.ops = {{builtin, std::move(inputs), {1}, std::move(options), {}, {}}};
        return build(g);
    };
    const Tensor axes{{2}, int32, bytesOf(std::vector<int>{1, 2})};
    const auto sizeOf = [](int h, int w) {
        return Tensor{{2}, int32, bytesOf(std::vector<std::int32_t>{h, w})};
    };
    std::vector<std::pair<std::string, std::string>> cases{
        {"mean, one channel", one(mean, {1, 2048, 2048, 1}, {1, 1, 1, 1}, {axes}, {0, 2})},
        {"mean, 32 channels", one(mean, {1, 256, 256, 32}, {1, 1, 1, 32}, {axes}, {0, 2})},
        {"convolution 1x1, 3 to 1", one(conv2d, {1, 1024, 1024, 3}, {1, 1024, 1024, 1},
                                        {weights({1, 1, 1, 3})}, {0, 2, -1}, convOptions(true, 1))},
        {"convolution 3x3, 16 to 16",
         one(conv2d, {1, 256, 256, 16}, {1, 256, 256, 16}, {weights({16, 3, 3, 16}), weights({16})},
             {0, 2, 3}, convOptions(true, 1))},
        {"depthwise 3x3, 32 channels",
         one(depthwiseConv2d, {1, 256, 256, 32}, {1, 256, 256, 32}, {weights({1, 3, 3, 32}), weights({32})},
             {0, 2, 3}, depthwiseOptions(true, 1, 1))},
        {"transposed 4x4 by 2, 16 to 8",
         [] {
             Graph g = transposed({1, 128, 128, 16}, {1, 256, 256, 8}, true, 2);
             g.tensors[2] = weights({8, 4, 4, 16});
             g.tensors[3] = weights({8});
             return build(g);
         }()},
        {"pooling 3x3, 8 channels",
         one(averagePool2d, {1, 512, 512, 8}, {1, 512, 512, 8}, {}, {0}, poolOptions(true, 1, 3))},
        {"sum, same shapes",
         build(elementwise(add, {1, 1024, 1024, 8}, {1, 1024, 1024, 8}, {1, 1024, 1024, 8}))},
        {"product, broadcast channels",
         build(elementwise(mul, {1, 1024, 1024, 8}, {1, 1, 1, 8}, {1, 1024, 1024, 8}))},
        {"hard swish", one(hardSwish, {1, 1024, 1024, 8}, {1, 1024, 1024, 8}, {}, {0})},
        {"logistic", one(logistic, {1, 1024, 1024, 8}, {1, 1024, 1024, 8}, {}, {0})},
        {"resize up by 2, 8 channels", one(resizeBilinear, {1, 512, 512, 8}, {1, 1024, 1024, 8},
                                           {sizeOf(1024, 1024)}, {0, 2}, resizeOptions(false, true))},
        {"resize up by 2.5, 1 channel", one(resizeBilinear, {1, 1600, 1600, 1}, {1, 4000, 4000, 1},
                                            {sizeOf(4000, 4000)}, {0, 2}, resizeOptions(false, false))},
        {"resize, 256 pieces of a large tensor", build(resizePieces(64, 4096, 256))},
        {"long column kernels", build(longColumnKernels(1 << 20, 8))},
        {"real network (square)", realNetwork},
    };
    std::printf("one core's nanoseconds per counted unit (costPerRun), as this build charges them:\n");
    for (const auto &[name, bytes] : cases) {
        const double ns = nanosecondsPerUnit(bytes);
        std::printf("  %-40s %6.2f ns, %4.2f of the %.0f ns the caps assume\n", name.c_str(), ns,
                    ns / assumedNanosecondsPerUnit, assumedNanosecondsPerUnit);
        std::fflush(stdout);
    }
    cv::setNumThreads(threads);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<Tool> tools{{"this", visionExecutable}};
    for (int i = 1; i < argc; ++i) {
        const QString given = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = given.indexOf('=');
        if (equals <= 0) {
            std::fprintf(stderr, "usage: bench_vision_network_cap [label=path-to-tavo-vision ...]\n");
            return 2;
        }
        tools.push_back({given.left(equals), QFile::encodeName(given.mid(equals + 1))});
    }
    const QString modelName = QStringLiteral("selfie_segmentation.tflite");
    const QString real = QFileInfo(QFile::decodeName(visionExecutable)).absolutePath() +
                         QStringLiteral("/../share/tavo/models/") + modelName;
    if (!QFile::exists(real)) {
        std::fprintf(stderr,
                     "no real network beside the tool: run scripts/fetch-segmentation-models.sh <build>\n");
        return 1;
    }
    if (!QFile::exists(opencvPhotos + "messi5.jpg")) {
        std::fprintf(stderr, "the photograph comes from Debian's opencv-doc: apt-get install it\n");
        return 1;
    }
    QTemporaryDir folder;
    const QString picture = folder.filePath("side-1080p.png");
    if (!folder.isValid() || !makePicture(picture)) {
        std::fprintf(stderr, "could not make the picture with ffmpeg\n");
        return 1;
    }

    std::vector<std::pair<std::string, std::string>> files;
    {
        QFile file(real);
        file.open(QIODevice::ReadOnly);
        files.push_back({"real network (square)", file.readAll().toStdString()});
    }
    measureUnitCosts(files.front().second);
    if (qEnvironmentVariableIntValue("TAVO_BENCH_UNIT_COSTS_ONLY") == 1)
        return 0;
    for (const auto &[name, graph] : craftedgraph::networksAtTheCap())
        files.push_back({name, craftedgraph::build(graph)});
    const std::size_t atTheCaps = files.size();
    // The limits before the cap on one core: operators (65,536 at most, less the two before the reductions),
    // and the memory (the broadcast mean's four copies of its channels beside the picture's 12.6 million
    // values).
    files.push_back({"means, many small ones, earlier limit",
                     craftedgraph::build(craftedgraph::manySmallReductions(false, 65000))});
    files.push_back({"poolings into one value, earlier limit",
                     craftedgraph::build(craftedgraph::manySmallReductions(true, 65000))});
    files.push_back(
        {"one broadcast mean, earlier limit", craftedgraph::build(craftedgraph::broadcastMean(13500000))});
    // The limits before resizes were charged at their cost and every buffer was counted: an input at its
    // cap, its brightness resized up to 5500 x 5500 and 1,150 small pieces of that, each on one thread; four
    // convolutions of one value with a kernel of 8.37 million by 1, whose tables a run once made afresh and
    // whose reading later made a copy of the weights and two tables of ints a kernel row for each.
    files.push_back(
        {"resize pieces, earlier limit", craftedgraph::build(craftedgraph::resizePieces(2364, 5500, 1150))});
    files.push_back({"long column kernels, earlier limit",
                     craftedgraph::build(craftedgraph::longColumnKernels(8370000, 4))});
    // TAVO_BENCH_NETWORKS=text runs only the real network and those whose names hold the text.
    const QString only = qEnvironmentVariable("TAVO_BENCH_NETWORKS");
    std::vector<Network> networks;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const auto &[name, bytes] = files[index];
        if (!only.isEmpty() && index > 0 && !QString::fromStdString(name).contains(only))
            continue;
        Network network{name, folder.filePath(QString::number(networks.size()))};
        std::string error;
        const auto graph = tavo::vision::TfliteGraph::load(bytes, error);
        if (!graph && index < atTheCaps) {
            std::fprintf(stderr, "%s refused: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        if (graph) {
            network.workShare = double(graph->costPerRun()) / double(std::uint64_t(1) << 30);
            network.oneCoreShare = double(graph->longestSharePerRun()) / double(1 << 26);
            network.memoryShare = double(graph->valuesHeld()) / double(1 << 26);
        } else {
            network.refusal = error;
        }
        QDir().mkpath(network.folder);
        QFile out(network.folder + QLatin1Char('/') + modelName);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(out.fileName()));
            return 1;
        }
        networks.push_back(network);
    }
    // A tool's peak memory counts from what this process holds when it starts the tool (see runTool): the
    // networks are on disk now, so their bytes go, and the memory they took goes back to the system.
    files = {};
    malloc_trim(0);
    const double held = procStatus().residentMiB;

    const std::vector<int> all = allowedProcessors();
    const std::vector<int> two(all.begin(), all.begin() + std::min<std::size_t>(2, all.size()));
    std::printf(
        "1080p picture, %zu processors and two; of the runner's caps (work per run, one core's work per "
        "run, values held): how much each network takes\n",
        all.size());
    for (const Network &network : networks) {
        for (Tool &tool : tools) {
            const std::vector<QByteArray> environment{"TAVO_VISION_MODELS=" +
                                                      QFile::encodeName(network.folder)};
            const QStringList args{"matte", "--image", picture, "--out", folder.filePath("cut.png")};
            const double load = loadAverage();
            const Run wide = runTool(tool.path, args, folder.filePath("report.json"), environment);
            const Run narrow = runTool(tool.path, args, folder.filePath("report.json"), environment, two);
            const auto said = [](const Run &r) { return r.status == 0 ? "" : " (refused)"; };
            char caps[64];
            if (network.refusal.empty())
                std::snprintf(caps, sizeof caps, "%.2f %.2f %.2f", network.workShare, network.oneCoreShare,
                              network.memoryShare);
            else
                std::snprintf(caps, sizeof caps, "past a cap");
            std::printf(
                "%-6s %-41s %-14s: %5.2f s wall, %6.2f s CPU, %4.0f MB%s; on two: %5.2f s wall, %6.2f "
                "s CPU%s; load average %.1f before\n",
                tool.label.toUtf8().constData(), network.name.c_str(), caps, wide.wall, wide.cpu,
                wide.peakMegabytes, said(wide), narrow.wall, narrow.cpu, said(narrow), load);
            std::fflush(stdout);
            if (wide.status == 0) {
                tool.slowest = std::max(tool.slowest, wide.wall);
                tool.slowestOnTwo = std::max(tool.slowestOnTwo, narrow.wall);
                tool.mostMegabytes = std::max(tool.mostMegabytes, wide.peakMegabytes);
            }
        }
    }
    for (const Network &network : networks)
        if (!network.refusal.empty())
            std::printf("%s: refused here, \"%s\"\n", network.name.c_str(), network.refusal.c_str());
    for (const Tool &tool : tools)
        std::printf("%s: of the networks it takes, the slowest %.2f s on %zu processors, %.2f s on two, the "
                    "largest %.0f MB (target: within 10 s on all, under 1 GiB)\n",
                    tool.label.toUtf8().constData(), tool.slowest, all.size(), tool.slowestOnTwo,
                    tool.mostMegabytes);
    std::printf("(a peak is at least the %.0f MiB this benchmark held as it started the tool)\n", held);
    return 0;
}
