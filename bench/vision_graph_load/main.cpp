// Loads chains of one-value operators, each reading the one before, at a short and at the longest length the
// network reader takes, and prints the time per operator of each (the best of several loads) and their ratio.
// A reader that looked back over the operators read so far for each new one (to find who computes a tensor,
// say) takes sixteen times as long per operator at the second length; a linear one about as long. Then as
// many int32 tensors naming one buffer as the short chain has operators: each a table of the file, the buffer
// read once, so about as long each as an operator.
//
// usage: bench_vision_graph_load
#include "CraftedGraph.h"
#include "TfliteGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string chain(int operators)
{
    using namespace craftedgraph;
    Graph g;
    g.tensors.assign(std::size_t(operators) + 1, computed({1, 1, 1, 1}));
    for (int i = 0; i < operators; ++i)
        g.ops.push_back({relu, {i}, {i + 1}, {}, {}, {}});
    g.inputs = {0};
    g.outputs = {operators};
    return build(g);
}

// One operator, and `tensors` int32 constants (sizes, axes) naming one buffer of `values` ints: a file of
// little more than the buffer and the tensors' tables.
std::string sharedSizes(int tensors, int values)
{
    using namespace craftedgraph;
    Graph g;
    g.tensors = {computed({1, 1, 1, 1}), computed({1, 1, 1, 1})};
    g.tensors.insert(g.tensors.end(), std::size_t(tensors), {{1, 1, 1, values}, int32, {}, 1});
    g.extraBuffers = {std::size_t(values) * sizeof(std::int32_t)};
    g.ops = {{relu, {0}, {1}, {}, {}, {}}};
    return build(g);
}

// Seconds to load `file`, the best of `rounds` loads.
double loading(const std::string &file, int rounds)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const auto graph = tavo::vision::TfliteGraph::load(file, error);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!graph) {
            std::fprintf(stderr, "refused: %s\n", error.c_str());
            std::exit(1);
        }
        best = std::min(best, took.count());
    }
    return best;
}

// Seconds per operator, the best of `rounds` loads.
double perOperator(int operators, int rounds)
{
    return loading(chain(operators), rounds) / operators;
}

} // namespace

int main()
{
    // The reader takes 65536 tensors at most; the chain has one more tensor than operators.
    const int shortChain = 4095, longChain = 65535;
    const double fast = perOperator(shortChain, 20), slow = perOperator(longChain, 5);
    std::printf("%d operators: %.2f us each\n", shortChain, fast * 1e6);
    std::printf("%d operators: %.2f us each (%.1f ms in all)\n", longChain, slow * 1e6,
                slow * longChain * 1e3);
    std::printf("per operator, long / short = %.2f (target <= 2: loading linear)\n", slow / fast);
    // As many tensors as the short chain, each naming one buffer of 64 KiB: read once, however many name it.
    const double shared = loading(sharedSizes(shortChain, 1 << 14), 5) / shortChain;
    std::printf("%d int32 tensors naming one 64 KiB buffer: %.2f us each (%.1f ms in all)\n", shortChain,
                shared * 1e6, shared * shortChain * 1e3);
    std::printf(
        "per tensor / per operator of the short chain = %.2f (target <= 2: a shared buffer read once)\n",
        shared / fast);
    return 0;
}
