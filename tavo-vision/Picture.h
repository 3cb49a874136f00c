#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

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

// A bi-planar 4:2:0 picture that owns its planes: rows start 64 bytes apart at least and on 64-byte
// boundaries, as decoders lay out their own frames, so that converters take their aligned paths.
class PictureBuffer {
public:
    // Makes room for `width` x `height` (both even); keeps the storage when the size is unchanged.
    void allocate(int width, int height)
    {
        if (m_storage && width == m_width && height == m_height)
            return;
        m_width = width;
        m_height = height;
        m_lumaStride = (width + 63) / 64 * 64;
        m_chromaStride = m_lumaStride; // width / 2 pairs of two bytes
        const std::size_t bytes =
            static_cast<std::size_t>(m_lumaStride) * static_cast<std::size_t>(height + height / 2);
        m_storage.reset(static_cast<std::uint8_t *>(std::aligned_alloc(64, bytes ? bytes : 64)));
    }
    void reset() { m_storage.reset(); }

    std::uint8_t *luma() { return m_storage.get(); }
    std::uint8_t *chroma() { return m_storage.get() + static_cast<std::ptrdiff_t>(m_lumaStride) * m_height; }
    int lumaStride() const { return m_lumaStride; }
    int chromaStride() const { return m_chromaStride; }

    Picture picture() const
    {
        if (!m_storage)
            return {};
        const std::uint8_t *chroma = m_storage.get() + static_cast<std::ptrdiff_t>(m_lumaStride) * m_height;
        return {{m_storage.get(), m_width, m_height, m_lumaStride},
                {chroma, m_width / 2, m_height / 2, m_chromaStride}};
    }

private:
    struct Free {
        void operator()(std::uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> m_storage;
    int m_width = 0;
    int m_height = 0;
    int m_lumaStride = 0;
    int m_chromaStride = 0;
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
