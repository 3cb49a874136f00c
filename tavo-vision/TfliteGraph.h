#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::vision {

// A small float network read from a TensorFlow Lite model file and run on the CPU. It knows the operators of
// the person-segmentation networks this tool ships with (convolutions, depthwise and transposed ones, the
// usual activations, pooling and means, element-wise sums and products with broadcasting, bilinear resizing)
// and refuses a model that uses anything else, rather than computing something different. It refuses too a
// model whose operators read what is computed after them, and one past the work per run or the memory that
// matting a picture in seconds allows.
//
// Tensors are batch-1 NHWC floats, as the file stores them. One graph serves one thread at a time: `run`
// works in buffers the graph planned and allocated once, when it was read, though each operator may spread
// its work over the machine's cores.
class TfliteGraph {
public:
    struct Shape {
        int height = 0;
        int width = 0;
        int channels = 0;
        bool operator==(const Shape &) const = default;
    };

    // The graph of the model in `bytes`, or nothing with `error` saying why: not a model file, a damaged one,
    // or an operator or tensor kind this runner does not have.
    static std::unique_ptr<TfliteGraph> load(std::string_view bytes, std::string &error);
    static std::unique_ptr<TfliteGraph> loadFile(const std::string &path, std::string &error);

    ~TfliteGraph();
    TfliteGraph(const TfliteGraph &) = delete;
    TfliteGraph &operator=(const TfliteGraph &) = delete;

    Shape inputShape() const;
    Shape outputShape() const;

    // About how many values one run writes and how many multiply-adds it makes, with each operator's
    // overhead and scratch, within the runner's cap: a caller that must stay quicker still (a fuzz target)
    // may pass on a network that costs more.
    std::uint64_t costPerRun() const;
    // The part of that work one core must do when each operator's parts run side by side, on as many cores as
    // it has parts: the largest part of each operator's work, with its overhead and scratch, summed. Large
    // work is cut into parts (its rows, columns, channels, or its reduction's chunks) whatever the output's
    // shape; what stays on one core (small operators, each run alone) is held under a cap of its own.
    std::uint64_t longestSharePerRun() const;
    // The float values the network holds while it runs (a double counts two), within the runner's cap: its
    // tensors and weights, the tables its operators keep, the largest scratch any one operator takes, and a
    // caller's picture at the input's size (a byte a value).
    std::uint64_t valuesHeld() const;

    // The network's input, inputShape's height x width x channels floats row after row, for a caller to
    // write in place before `run()`.
    float *input();
    // Runs the network on what `input()` holds and answers the output tensor, valid until the next run. A run
    // allocates nothing: every tensor and scratch buffer was planned when the model was read, and is reused.
    // A run that spends many times the processor time its work should take (see `RunLimit`), or that has not
    // ended after ten minutes on the wall, stops: it answers nothing, and `runError()` says why.
    std::span<const float> run();
    // Copies `values` into the input and runs.
    std::span<const float> run(const float *values);
    const std::string &runError() const;

    // A run may spend `grace` and `overrun` times the processor time its work per run takes at the pace the
    // caps assume (about 2 ns a unit, on all the cores its parts run on together: the cap on work is then two
    // seconds a run), however long the machine keeps it waiting. A build with its checks on (the sanitizers
    // of the tests' and the fuzz targets' builds) works at another pace, and is given `kCheckedBuildPace`
    // times as much: the real person network spent 50 to 60 s of processor time a run in the fuzz build on
    // eight cores and 108 s on two threads of one core, where the optimised build spends 0.04 s and is
    // allowed 10.3 s. The fuzz target runs networks of up to 2^27 units, which take that build minutes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr double kCheckedBuildPace = 32;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    static constexpr double kCheckedBuildPace = 32;
#else
    static constexpr double kCheckedBuildPace = 1;
#endif
#else
    static constexpr double kCheckedBuildPace = 1;
#endif
    struct RunLimit {
        double graceSeconds = 10 * kCheckedBuildPace;
        double overrun = 8 * kCheckedBuildPace;
    };
    void setRunLimit(RunLimit limit);
    // The bytes of the buffers planned for every run (tensors and scratch), all counted in `valuesHeld`.
    std::size_t bytesPlanned() const;

    struct Model;

private:
    explicit TfliteGraph(std::unique_ptr<Model> model);
    std::unique_ptr<Model> d;
};

} // namespace tavo::vision
