// Loads chains of one-value operators, each reading the one before, at a short and at the longest length the
// network reader takes, and prints the time per operator of each (the best of several loads) and their ratio.
// A reader that looked back over the operators read so far for each new one (to find who computes a tensor,
// say) takes sixteen times as long per operator at the second length; a linear one about as long.
//
// usage: bench_vision_graph_load
#include "CraftedGraph.h"
#include "TfliteGraph.h"

#include <algorithm>
#include <chrono>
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

// Seconds per operator, the best of `rounds` loads.
double perOperator(int operators, int rounds)
{
    const std::string file = chain(operators);
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const auto graph = tavo::vision::TfliteGraph::load(file, error);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!graph) {
            std::fprintf(stderr, "%d operators refused: %s\n", operators, error.c_str());
            std::exit(1);
        }
        best = std::min(best, took.count());
    }
    return best / operators;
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
    return 0;
}
