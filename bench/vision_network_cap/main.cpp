// Mattes a 1080p picture with `tavo-vision matte` through the real person-segmentation network and through
// networks built just under the network runner's cap on work per run, whose work lies in a single output row
// or column, a single output channel or a single output value (tests/vision/CraftedGraph.h), and prints for
// each, side by side for the tools given, the wall and CPU time on all the processors this process may use
// and on two of them. The cap is meant to hold any network the runner takes within ten seconds a picture; the
// last lines give each tool's slowest network.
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
    QString folder; // holds it under the name `matte` looks for
    double capShare = 0, coreShare = 0;
};

struct Tool {
    QString label;
    QByteArray path;
    double slowest = 0, slowestOnTwo = 0;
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
    std::vector<Network> networks;
    for (const auto &[name, bytes] : files) {
        Network network{name, folder.filePath(QString::number(networks.size()))};
        std::string error;
        const auto graph = tavo::vision::TfliteGraph::load(bytes, error);
        if (!graph) {
            std::fprintf(stderr, "%s refused: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        network.capShare = double(graph->costPerRun()) / double(std::uint64_t(1) << 30);
        network.coreShare = double(graph->longestSharePerRun()) / double(graph->costPerRun());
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
        "1080p picture, %zu processors and two; cost is of the runner's cap on work per run, share the "
        "largest part one core runs\n",
        all.size());
    for (const Network &network : networks) {
        for (Tool &tool : tools) {
            const std::vector<QByteArray> environment{"TAVO_VISION_MODELS=" +
                                                      QFile::encodeName(network.folder)};
            const QStringList args{"matte", "--image", picture, "--out", folder.filePath("cut.png")};
            const double load = loadAverage();
            const Run wide = runTool(tool.path, args, folder.filePath("report.json"), environment);
            const Run narrow = runTool(tool.path, args, folder.filePath("report.json"), environment, two);
            const auto said = [](const Run &r) { return r.status == 0 ? "" : " (failed)"; };
            std::printf(
                "%-6s %-37s cost %.2f, share %5.2f%%: %5.2f s wall, %6.2f s CPU, %4.0f MB%s; on two: %5.2f s "
                "wall, %6.2f s CPU%s; load average %.1f before\n",
                tool.label.toUtf8().constData(), network.name.c_str(), network.capShare,
                100 * network.coreShare, wide.wall, wide.cpu, wide.peakMegabytes, said(wide), narrow.wall,
                narrow.cpu, said(narrow), load);
            std::fflush(stdout);
            tool.slowest = std::max(tool.slowest, wide.wall);
            tool.slowestOnTwo = std::max(tool.slowestOnTwo, narrow.wall);
        }
    }
    for (const Tool &tool : tools)
        std::printf(
            "%s: slowest network %.2f s on %zu processors, %.2f s on two (target: within 10 s on all)\n",
            tool.label.toUtf8().constData(), tool.slowest, all.size(), tool.slowestOnTwo);
    return 0;
}
