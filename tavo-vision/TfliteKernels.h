#pragma once
// The network runner's kernels: one operator at a time, its parts spread over the cores as its plan says.

#include "TfliteModel.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <time.h>

namespace tavo::vision::tflite {

// The CPU time the calling thread has spent, in nanoseconds.
std::int64_t threadCpuNanoseconds();

// The last guard on a run's time: the CPU time the run spends against what it is given, looked at between
// operators and, every so much work, between the items of one. Once past it, what is left of the run is
// skipped. CPU time, not the time on the wall: a busy machine, a low priority, a process stopped or throttled
// slows a run down without making it spend more, and a network is no dearer for the wait.
//
// The run's CPU time is the calling thread's, and each other thread's from when it takes its first part of an
// operator until the operator ends: not the time a thread of the pool spends idle between operators. A CPU
// clock costs a system call to read, about a microsecond, and a run hands out thousands of parts; so a thread
// is counted when it begins its share of an operator, when the operator ends, and in between only once the
// wall clock (cheap to read) says it may have spent a millisecond since it was last counted: no thread spends
// more CPU time than passes on the wall.
class Watchdog {
public:
    enum class Stop { none, cpu, wall };
    std::int64_t allowedCpu = std::numeric_limits<std::int64_t>::max(); // nanoseconds
    // A far backstop on the wall (see TfliteGraph::run).
    std::chrono::steady_clock::time_point backstop = std::chrono::steady_clock::time_point::max();
    std::atomic<Stop> stopped{Stop::none};

    // Begins counting on the calling thread.
    void start();
    // Called by the calling thread around its handing out an operator's parts.
    void handOut();
    void takeBack();
    // Called by a thread before it works through a part of the operator handed out, and after each step.
    void taking();
    void stepDone();

    bool expired();

    // A thread other than the calling one that takes parts of the operator being run: its CPU clock, and its
    // reading when it was last counted.
    struct Taker {
        std::atomic<clockid_t> clock{0};
        std::atomic<std::int64_t> counted{0};
    };

private:
    // Past as many threads as this, the others count their steps one by one.
    static constexpr int kMostTakers = 64;

    void count(std::int64_t nanoseconds) { m_spent.fetch_add(nanoseconds, std::memory_order_relaxed); }
    bool onCaller() const { return std::this_thread::get_id() == m_caller.load(std::memory_order_relaxed); }

    std::atomic<std::int64_t> m_spent{0};
    std::atomic<std::thread::id> m_caller{};
    // Only the calling thread reads or writes these: its reading when it was last counted, and when.
    std::int64_t m_callerCounted = 0;
    std::chrono::steady_clock::time_point m_callerCountedAt;
    // The operator being handed out, numbered afresh among all runs', and the threads that took its parts.
    std::atomic<std::uint64_t> m_handOut{0};
    std::atomic<int> m_takerCount{0};
    Taker m_takers[kMostTakers];
};

// Computes `op`'s output among `tensors` from its inputs there, in `scratch` (the model's, as large as the
// largest an operator takes) where it needs room of its own, unless `watchdog` fires first. It allocates
// nothing.
void runOperator(const TfliteGraph::Model::Op &op, std::vector<TfliteGraph::Model::Tensor> &tensors,
                 std::byte *scratch, Watchdog &watchdog);

} // namespace tavo::vision::tflite
