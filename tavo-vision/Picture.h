#pragma once

#include <cstdint>

namespace tavo::vision {

// One plane of a decoded picture, borrowed from whoever decoded it. Row 0 is the top; `stride` is the
// distance in bytes between rows and may exceed the visible width.
struct Plane {
    const std::uint8_t *data = nullptr;
    int width = 0;  // in samples (for the chroma plane: Cb/Cr pairs)
    int height = 0; // in rows
    int stride = 0; // in bytes

    const std::uint8_t *row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

// A decoded frame in bi-planar 4:2:0, video range: `luma` holds one byte a pixel (black about 16, white about
// 235); `chroma` holds interleaved Cb, Cr pairs at half the width and half the height. A plane with no data
// cannot be read, and every measure then gives its neutral answer.
struct Picture {
    Plane luma;
    Plane chroma;

    int width() const { return luma.width; }
    int height() const { return luma.height; }
};

// A box in fractions of the frame with the origin at the bottom left (y grows upward), as the detectors give
// it.
struct NormalizedBox {
    double x = 0; // left edge
    double y = 0; // bottom edge
    double width = 0;
    double height = 0;

    double top() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
};

struct Point {
    double x = 0;
    double y = 0;
};

} // namespace tavo::vision
