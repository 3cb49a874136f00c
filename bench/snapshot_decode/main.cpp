// Builds a large, deterministic engine snapshot in memory (20 clients, 1,000 videos, 20,000 clips with edits,
// render timelines and caption choices, publications and findings), writes it as the engine would, and
// measures, as medians of several runs: simdjson's bare parse of those bytes, QJsonDocument's parse alone,
// the full decode into records, the encode back, and the poll's streaming read (with nothing held, and against
// the same state held). The last line gives the full decode's speed and its time relative to QJsonDocument's
// parse.
#include "BenchSnapshot.h"
#include "Records/Snapshot.h"
#include "Records/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace tavo;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds per call of each piece of work, as medians. The pieces take turns within each run, so that a
// change in the machine's load falls on all of them alike.
std::vector<double> measure(int runs, const std::vector<std::function<void()>> &work)
{
    std::vector<std::vector<double>> times(work.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t w = 0; w < work.size(); ++w) {
            QElapsedTimer timer;
            timer.start();
            work[w]();
            times[w].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> medians;
    for (const auto &t : times)
        medians.push_back(median(t));
    return medians;
}

} // namespace

// snapshot_decode [runs [videos]]: 7 runs and 1,000 videos (20,000 clips) unless given.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int videos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    const Snapshot snapshot = bench::makeSnapshot(videos);
    const auto encoded = encodeSnapshot(snapshot);
    if (!encoded) {
        std::fprintf(stderr, "encoding failed: %s\n", qPrintable(encoded.error->description()));
        return 1;
    }
    const QByteArray bytes = encoded.json;
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    std::printf(
        "snapshot: %.1f MiB, %lld clients, %lld videos, %lld clips, %lld publications, %lld findings; "
        "median of %d runs\n",
        mb, qint64(snapshot.workspaces.size()), qint64(snapshot.videos.size()), qint64(snapshot.clips.size()),
        qint64(snapshot.publications->size()), qint64(snapshot.findings->size()), runs);

    // Correctness first: a benchmark of a decode that fails or loses data measures nothing.
    const auto check = decodeSnapshot(bytes);
    if (!check.ok() || !(check.value() == snapshot)) {
        std::fprintf(stderr, "the snapshot does not decode back to itself: %s\n",
                     qPrintable(check.ok() ? QStringLiteral("values differ") : check.error().description()));
        return 1;
    }

    simdjson::dom::parser parser;
    const simdjson::padded_string padded(bytes.constData(), std::size_t(bytes.size()));
    const std::vector<double> ms = measure(runs, {[&] {
                                                      simdjson::dom::element root;
                                                      if (parser.parse(padded).get(root) != simdjson::SUCCESS)
                                                          std::abort();
                                                  },
                                                  [&] {
                                                      if (QJsonDocument::fromJson(bytes).isNull())
                                                          std::abort();
                                                  },
                                                  [&] {
                                                      if (!decodeSnapshot(bytes).ok())
                                                          std::abort();
                                                  },
                                                  [&] {
                                                      if (!encodeSnapshot(snapshot))
                                                          std::abort();
                                                  },
                                                  [&] {
                                                      if (!decodeSnapshot(QByteArray(bytes), Snapshot()).ok())
                                                          std::abort();
                                                  },
                                                  [&] {
                                                      if (!decodeSnapshot(QByteArray(bytes), snapshot).ok())
                                                          std::abort();
                                                  }});

    auto line = [&](const char *what, double time) {
        std::printf("%-30s %9.1f ms %9.1f MiB/s\n", what, time, mb / (time / 1000.0));
    };
    line("simdjson parse (the limit)", ms[0]);
    line("QJsonDocument parse alone", ms[1]);
    line("full decode into Snapshot", ms[2]);
    line("encode back to JSON", ms[3]);
    // The poll's read: as the text streams by, against the state held (here, all of it equal).
    line("streamed, nothing held", ms[4]);
    line("streamed against itself held", ms[5]);
    std::printf("full decode: %.1f MiB/s; full decode / QJsonDocument parse = %.2f (target <= 0.50)\n",
                mb / (ms[2] / 1000.0), ms[2] / ms[1]);
    return 0;
}
