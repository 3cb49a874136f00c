#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::vision {

// A picture of 8-bit blue, green, red samples, three bytes a pixel, row 0 at the top, borrowed from its
// owner.
struct ColourImage {
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes between rows, at least 3 * width
};

// The degree of person at each pixel, 0 for none to 255 for full; 128 and up count as person. Its size is the
// segmenter's choice, not the picture's; row 0 is the top and rows may be padded (`stride` >= `width`).
struct PersonMask {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;

    // False when the rows it claims do not fit in its pixels.
    bool readable() const;
    const std::uint8_t *row(int y) const { return pixels.data() + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The person's bounding box in fractions of the mask, origin at the top left.
struct MatteBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    bool operator==(const MatteBox &) const = default;
};

// The box of the pixels of 128 and up, scanning every second row and column from 0, each field rounded to 3
// decimals; nothing for an unreadable or empty mask or one with no such pixel.
std::optional<MatteBox> maskBox(const PersonMask &mask);

// Cuts a person out of pictures.
class PersonSegmenter {
public:
    enum class Quality {
        accurate, // a single picture on its own, slower and finer
        balanced, // the next frame of a sequence: faster, and may build on the frames before it
    };

    virtual ~PersonSegmenter() = default;
    // Nothing when no person can be looked for at all; a mask of zeros when one was looked for and not found.
    virtual std::optional<PersonMask> segment(const ColourImage &picture, Quality quality) = 0;
    // Why the last `segment` answered nothing when its network stopped, refused, part way: the failure to
    // report. Empty otherwise.
    virtual std::string refusal() const { return {}; }
};

// The folder the segmentation networks are read from: $TAVO_VISION_MODELS when set, else share/tavo/models
// beside the tool's own bin folder, where the set-up scripts put them.
std::string segmentationModelFolder();

// Person segmentation by a trained network: the selfie segmentation network of the MediaPipe npm package
// (Apache-2.0, 256 x 256 input), run by TfliteGraph. It gives every pixel its probability of being person, so
// the mask is soft at the person's outline.
//
// The network sees square pictures; a wide frame stretched to a square squeezes its people, and one seen from
// behind is then often lost. So it also looks through square windows along a wide or tall picture's long
// side, at the picture's own proportions (two for 16:9, four at most), and the surer answer counts at each
// pixel. Accurate, for a picture on its own: the whole picture and the windows, a second, closer look through
// a square around what was found when the person is small in the picture, and the answer at up to 1024 pixels
// fitted to the picture's own edges (a guided filter). Balanced, for the next frame of a sequence: the
// windows alone at the network's resolution, steadied by the previous answer where the network is unsure, so
// the outline does not flicker.
//
// Every picture it can read gets a mask, of zeros where nobody is found.
class LearnedPersonSegmenter final : public PersonSegmenter {
public:
    static constexpr std::string_view model = "selfie_segmentation.tflite";

    // The segmenter with the network `model` of `folder`, or nothing and `error` naming the file that is
    // missing or unusable.
    static std::unique_ptr<LearnedPersonSegmenter> load(const std::string &folder, std::string &error);

    ~LearnedPersonSegmenter() override;
    LearnedPersonSegmenter(const LearnedPersonSegmenter &) = delete;
    LearnedPersonSegmenter &operator=(const LearnedPersonSegmenter &) = delete;

    std::optional<PersonMask> segment(const ColourImage &picture, Quality quality) override;
    std::string refusal() const override;

    struct State;

private:
    explicit LearnedPersonSegmenter(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
