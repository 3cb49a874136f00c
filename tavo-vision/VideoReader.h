#pragma once

#include "Picture.h"

#include <memory>
#include <optional>
#include <string>

namespace tavo::vision {

struct VideoTrackInfo {
    double naturalWidth = 0; // the stored size, before any rotation
    double naturalHeight = 0;
    float frameRate = 0; // nominal frames a second; 0 when unknown
    double duration = 0; // seconds; 0 when unknown
};

struct DecodedFrame {
    double time = 0; // presentation time in seconds of the video
    bool hasPicture = false;
    Picture picture; // valid until the next call to `next`
};

// A decoded frame not yet converted to the analysed size. It holds on to what it needs, so it outlives the
// reader's next call and converts on any thread, while the reader goes on decoding.
class PendingPicture {
public:
    virtual ~PendingPicture() = default;
    // Writes the picture at the reader's prepared size into `into` (sized to fit first); false when the
    // frame cannot be converted.
    virtual bool render(PictureBuffer &into) = 0;
};

struct PendingFrame {
    double time = 0;                         // presentation time in seconds of the video
    std::unique_ptr<PendingPicture> picture; // none when the frame holds no picture
};

// Reads the first video track of a file, decoded to a given size in bi-planar 4:2:0 video range, never
// rotated.
class VideoReader {
public:
    virtual ~VideoReader() = default;

    // Nothing when the file cannot be opened or has no video track.
    virtual std::optional<VideoTrackInfo> open(const std::string &path) = 0;
    // Prepares decoding of [start, start + length) at width x height. False when no reader can be made at
    // all.
    virtual bool prepare(int width, int height, double start, double length) = 0;
    // Starts reading; false with `errorDescription()` when decoding cannot begin.
    virtual bool start() = 0;
    // The next frame in presentation order, or nothing at the end (or on failure: see `failed`).
    virtual std::optional<DecodedFrame> next() = 0;
    // The same frame as `next` would give, left to be converted later; by default a copy of what `next`
    // gives.
    virtual std::optional<PendingFrame> nextPending();
    virtual bool failed() const = 0;
    // What went wrong, or empty when nothing is known.
    virtual std::string errorDescription() const = 0;
};

} // namespace tavo::vision
