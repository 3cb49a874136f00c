#pragma once

#include "FaceDetector.h"

#include <cstdint>
#include <memory>
#include <optional>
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
};

// Person segmentation without a trained segmentation model: the faces found in the picture seed an iterative
// graph-cut foreground estimate (GrabCut), with a head-and-shoulders prior below each face. Accurate works
// from the faces with several iterations; balanced refines the previous answer with one iteration and falls
// back to the faces when there is none to build on. A picture in which no face is found gives no mask at all
// in accurate mode.
class GrabCutPersonSegmenter final : public PersonSegmenter {
public:
    explicit GrabCutPersonSegmenter(FaceDetector &faces);
    ~GrabCutPersonSegmenter() override;
    GrabCutPersonSegmenter(const GrabCutPersonSegmenter &) = delete;
    GrabCutPersonSegmenter &operator=(const GrabCutPersonSegmenter &) = delete;

    std::optional<PersonMask> segment(const ColourImage &picture, Quality quality) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
