// The boxes of a HEIF file as the tool reads them before libheif is given it: any bytes at all give an answer
// (a refusal, or the work the primary picture costs) without a crash, a read past the bytes, or tables that
// grow with what the file lists rather than with its size. What is let through is within the bounds the
// refusal names.
#include "FuzzSupport.h"

#include "HeifBoxes.h"
#include "PictureCodec.h"

#include <string>

using namespace tavo::vision;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const heifboxes::Work work = heifboxes::primaryWork(bytes);
    FUZZ_CHECK(work.items >= 0 && work.tiles >= 0 && work.widestPixels >= 0);
    const std::string refusal = heifboxes::refusal(bytes);
    FUZZ_CHECK(refusal == work.refusal || work.refusal.empty(), "%s / %s", refusal.c_str(),
               work.refusal.c_str());
    if (!refusal.empty())
        return 0;
    // Let through: within every bound the boxes can show.
    FUZZ_CHECK(work.items <= heifboxes::mostItems, "%lld items", static_cast<long long>(work.items));
    FUZZ_CHECK(work.widestPixels <= pictureMostPixels, "%lld pixels",
               static_cast<long long>(work.widestPixels));
    FUZZ_CHECK(work.tiles <= heifboxes::mostTilesAt(pictureMostPixels), "%lld tiles",
               static_cast<long long>(work.tiles));
    if (work.width > 0 && work.height > 0)
        FUZZ_CHECK(work.tiles <= heifboxes::mostTilesAt(work.width * work.height));
    return 0;
}
