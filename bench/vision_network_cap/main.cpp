// Mattes a 1080p picture with `tavo-vision matte` through the real person-segmentation network and through
// networks built just under the network runner's caps (tests/vision/CraftedGraph.h): on work per run, those
// whose work lies in a single output row or column, a single output channel or a single output value; on what
// one core must do, those of many small operators and of one broadcast mean. It prints for each, side by side
// for the tools given, the wall and CPU time and peak memory on all the processors this process may use, and
// the times on two of them. The caps are meant to hold any network the runner takes within ten seconds and a
// gibibyte a picture; the last lines give each tool's slowest network. Last come networks the earlier caps
// took and these refuse, as a tool built before them runs them: thousands of small operators, and a
// broadcast mean, each at the limits that the work cap and the memory cap alone left.
//
// usage: bench_vision_network_cap [label=path-to-another-tavo-vision ...]  (the build's own tool runs as
// "this")
#include "CraftedGraph.h"
#include "TfliteGraph.h"
#include "VisionToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sched.h>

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
    std::vector<Network> networks;
    for (const auto &[name, bytes] : files) {
        Network network{name, folder.filePath(QString::number(networks.size()))};
        std::string error;
        const auto graph = tavo::vision::TfliteGraph::load(bytes, error);
        if (!graph && networks.size() < atTheCaps) {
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
    return 0;
}
