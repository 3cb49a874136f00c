// tavo-vision's command line and its option values. The engine builds these command lines from what it read
// elsewhere, so any words at all must give a report or one line of failure, never a crash, a hang or a value
// outside an option's bounds. The first byte picks the reader, the rest are the arguments, split at NUL.
// `faces` runs whole, over a small made-up video, with detectors that find nothing: no file is read.
#include "FuzzSupport.h"

#include "CommandLine.h"
#include "Faces.h"
#include "PageSnapper.h"
#include "Plate.h"

#include <cmath>
#include <vector>

using namespace tavo::vision;

namespace {

// Three seconds of a small grey video at 30 frames a second.
class MadeUpVideo : public VideoReader {
public:
    std::optional<VideoTrackInfo> open(const std::string &) override { return VideoTrackInfo{64, 36, 30, 3}; }
    bool prepare(int width, int height, double, double) override
    {
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
            return false;
        m_width = width;
        m_height = height;
        m_luma.assign(std::size_t(width) * std::size_t(height), 90);
        m_chroma.assign(std::size_t(width) * std::size_t(height / 2 + 1), 128);
        return true;
    }
    bool start() override { return true; }
    std::optional<DecodedFrame> next() override
    {
        if (m_next >= 90)
            return std::nullopt;
        DecodedFrame frame;
        frame.time = m_next++ / 30.0;
        frame.hasPicture = true;
        m_luma[std::size_t(m_next) % m_luma.size()] = std::uint8_t(m_next);
        frame.picture = {{m_luma.data(), m_width, m_height, m_width},
                         {m_chroma.data(), m_width / 2, m_height / 2, m_width}};
        return frame;
    }
    bool failed() const override { return false; }
    std::string errorDescription() const override { return {}; }

private:
    int m_next = 0;
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_luma, m_chroma;
};

struct NoFaces : FaceDetector {
    std::vector<FaceObservation> detect(const Picture &) override { return {}; }
};
struct NoText : TextRecognizer {
    std::vector<TextObservation> recognize(const Picture &, double) override { return {}; }
};
struct NoSubjects : SubjectFinder {
    std::vector<SalientObject> find(const Picture &) override { return {}; }
};

void checkOutcome(const Outcome &outcome)
{
    if (outcome.status == 0) {
        FUZZ_CHECK(!outcome.out.empty() && outcome.error.empty());
    } else {
        // (The tool writes it as one line whatever it quotes: see its entry.)
        FUZZ_CHECK(outcome.status == 1 && outcome.out.empty() && !outcome.error.empty());
    }
}

bool within(double value, double lower, double upper)
{
    return value >= lower && value <= upper;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Arguments args;
    std::string word;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[i]));
        }
    }
    args.push_back(word);

    switch (data[0] % 5) {
    case 0: {
        Arguments faces = args;
        faces.insert(faces.begin(), "faces");
        MadeUpVideo video;
        NoFaces noFaces;
        NoText noText;
        NoSubjects noSubjects;
        checkOutcome(runFaces(faces, {video, noFaces, noText, noSubjects}));
        break;
    }
    case 1: {
        const auto options = readSnapOptions(args);
        if (const auto *snap = std::get_if<SnapOptions>(&options)) {
            FUZZ_CHECK(isWebAddress(snap->address));
            FUZZ_CHECK(within(snap->width, 320, 2560) && within(snap->height, 600, 4000));
        } else {
            checkOutcome(std::get<Outcome>(options));
        }
        break;
    }
    case 2: {
        const auto options = readScrollOptions(args);
        if (const auto *scroll = std::get_if<ScrollOptions>(&options)) {
            FUZZ_CHECK(within(scroll->width, 320, 2560) && within(scroll->height, 320, 2560));
            FUZZ_CHECK(within(scroll->seconds, 1, 12) && within(scroll->fps, 5, 30));
            FUZZ_CHECK(within(scroll->distance, 0, 6));
            const auto count = scrollPositionCount(scroll->seconds, scroll->fps);
            FUZZ_CHECK(count >= 2 && count <= 360);
        } else {
            checkOutcome(std::get<Outcome>(options));
        }
        break;
    }
    case 3: {
        const auto options = readPlateOptions(args);
        if (const auto *plate = std::get_if<PlateOptions>(&options)) {
            FUZZ_CHECK(plate->width % 2 == 0 && plate->height % 2 == 0);
            FUZZ_CHECK(within(plate->width, 2, 8192) && within(plate->height, 2, 8192));
            FUZZ_CHECK(within(plate->fps, 1, 60) && within(plate->seconds, 0.2, 30));
            const auto frames = plateFrameCount(plate->seconds, plate->fps);
            FUZZ_CHECK(frames >= 1 && frames <= 1800);
        } else {
            checkOutcome(std::get<Outcome>(options));
        }
        break;
    }
    default: {
        // The bare readers: a number is a whole-word number and never NaN; a bounded one stays inside.
        if (args.size() < 2)
            break;
        const std::string &name = args[0];
        if (const auto value = argument(name, args))
            FUZZ_CHECK(!std::isnan(*value));
        const double bounded = boundedArgument(name, args, 5, {-10, 10});
        FUZZ_CHECK(within(bounded, -10, 10));
        const long long whole = wholeArgument(name, args, 5, {1, 60});
        FUZZ_CHECK(whole >= 1 && whole <= 60);
        break;
    }
    }
    return 0;
}
