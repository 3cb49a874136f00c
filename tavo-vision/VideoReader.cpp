/*
 * Gives readers a default way to hand out frames for later conversion: the frame that `next`
 * returns is copied at once into a buffer owned by the pending picture, and `render` copies it
 * again into the caller's buffer. The first copy is needed because a decoded picture is valid only
 * until the following `next`.
 */
#include "VideoReader.h"

#include <algorithm>

namespace tavo::vision {

namespace {

class CopiedPicture final : public PendingPicture {
public:
    explicit CopiedPicture(const Picture &picture)
    {
        m_copy.allocate(picture.width(), picture.height());
        copyInto(picture, m_copy);
    }

    // The held copy is left intact, so rendering again gives the same picture. An empty picture
    // still counts as a success and leaves `into` reset.
    bool render(PictureBuffer &into) override
    {
        copyInto(m_copy.picture(), into);
        return true;
    }

private:
    static void copyInto(const Picture &from, PictureBuffer &into)
    {
        if (!from.luma.data || from.width() <= 0 || from.height() <= 0) {
            into.reset(); // nothing to read: every measure gives its neutral answer, as before the copy
            return;
        }
        into.allocate(from.width(), from.height());
        const Picture to = into.picture();
        const auto copyPlane = [](const Plane &source, std::uint8_t *target, int targetStride,
                                  int bytesPerSample) {
            if (!source.data)
                return;
            for (int y = 0; y < source.height; ++y)
                std::copy_n(source.row(y), static_cast<std::size_t>(source.width) * bytesPerSample,
                            target + static_cast<std::ptrdiff_t>(y) * targetStride);
        };
        copyPlane(from.luma, into.luma(), to.luma.stride, 1);
        // Chroma interleaves two bytes per sample, so a row 320 samples wide copies 640 bytes.
        // Planes whose size differs from the target's are not copied, which keeps the reads within
        // the source.
        if (from.chroma.data && from.chroma.height == to.chroma.height &&
            from.chroma.width == to.chroma.width)
            copyPlane(from.chroma, into.chroma(), to.chroma.stride, 2);
        else // no colour to read is neutral grey
            std::fill_n(into.chroma(), static_cast<std::size_t>(to.chroma.stride) * to.chroma.height, 128);
    }

    PictureBuffer m_copy;
};

} // namespace

std::optional<PendingFrame> VideoReader::nextPending()
{
    const auto decoded = next();
    if (!decoded)
        return std::nullopt;
    PendingFrame frame;
    frame.time = decoded->time;
    if (decoded->hasPicture)
        frame.picture = std::make_unique<CopiedPicture>(decoded->picture);
    return frame;
}

} // namespace tavo::vision
