#pragma once
// The network runner's kernels: one operator at a time, its parts spread over the cores as its plan says.

#include "TfliteModel.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <vector>

namespace tavo::vision::tflite {

// The last guard on a run's time: its deadline, looked at between operators and, every so much work,
// between the items of one. Once past it, what is left of the run is skipped.
struct Watchdog {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::atomic<bool> fired{false};

    bool expired()
    {
        if (fired.load(std::memory_order_relaxed))
            return true;
        if (std::chrono::steady_clock::now() < deadline)
            return false;
        fired.store(true, std::memory_order_relaxed);
        return true;
    }
};

// Computes `op`'s output among `tensors` from its inputs there, in `scratch` (the model's, as large as the
// largest an operator takes) where it needs room of its own, unless `watchdog` fires first. It allocates
// nothing.
void runOperator(const TfliteGraph::Model::Op &op, std::vector<TfliteGraph::Model::Tensor> &tensors,
                 std::byte *scratch, Watchdog &watchdog);

} // namespace tavo::vision::tflite
