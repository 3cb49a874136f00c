// The person-segmentation network reader. A network file comes from the package the build fetched or from any
// folder TAVO_VISION_MODELS names, so any bytes at all must load into a network that runs within its tensors,
// or be refused with a reason: never a crash, undefined behaviour or a hang. Networks cheap enough to run
// here are run once, on a flat grey input; the sanitizers watch every kernel's reads and writes.
#include "FuzzSupport.h"

#include "TfliteGraph.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

using namespace tavo::vision;

namespace {

// Networks up to a little past the fetched ones run, so that their mutations reach the kernels at the real
// networks' shapes; only the cheap ones run twice (the second run reuses the first's buffers), so that the
// fuzzer's time goes mostly to new inputs.
constexpr std::uint64_t kMostCost = std::uint64_t(1) << 27;
constexpr std::uint64_t kMostCostRunTwice = std::uint64_t(1) << 22;

bool positive(const TfliteGraph::Shape &shape)
{
    return shape.height > 0 && shape.width > 0 && shape.channels > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    std::string error = "left over";
    const auto network =
        TfliteGraph::load(std::string_view(reinterpret_cast<const char *>(data), size), error);
    if (!network) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    const TfliteGraph::Shape in = network->inputShape(), out = network->outputShape();
    FUZZ_CHECK(positive(in) && positive(out));
    FUZZ_CHECK(network->longestSharePerRun() <= network->costPerRun());
    if (network->costPerRun() > kMostCost)
        return 0;
    const std::vector<float> grey(std::size_t(in.height) * std::size_t(in.width) * std::size_t(in.channels),
                                  0.5f);
    for (int run = 0; run < (network->costPerRun() <= kMostCostRunTwice ? 2 : 1); ++run) {
        const std::span<const float> values = network->run(grey.data());
        FUZZ_CHECK(values.size() ==
                       std::size_t(out.height) * std::size_t(out.width) * std::size_t(out.channels),
                   "%zu values for %dx%dx%d", values.size(), out.height, out.width, out.channels);
    }
    return 0;
}
