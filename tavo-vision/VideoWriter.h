#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tavo::vision {

// One frame to encode: 8-bit blue, green, red, alpha, four bytes a pixel, row 0 at the top, borrowed.
struct BgraFrame {
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes between rows, at least 4 * width
};

enum class VideoCodec {
    h264,       // High profile, 4:2:0, in an MPEG-4 file
    prores4444, // ProRes 4444 with its alpha channel, in a QuickTime movie
};

struct VideoWriterSettings {
    VideoCodec codec = VideoCodec::h264;
    int width = 0;
    int height = 0;
    std::int64_t bitRate = 0;    // average bits a second
    int maxKeyFrameInterval = 0; // frames; 0 leaves it to the encoder
    int timeScale = 600;         // units a second that presentation times are kept in
    int frameLength = 0;         // units of the time scale a frame lasts when no gap to another frame tells
};

// Encodes frames of one size, each at its own presentation time, into a new file.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;

    // Makes the container and the encoder for `path`; false when they cannot be made.
    virtual bool create(const std::string &path, const VideoWriterSettings &settings) = 0;
    // Opens the file and begins writing; false with `errorDescription()` when writing cannot begin.
    virtual bool start() = 0;
    // Encodes one frame at `seconds` from the start of the file; frames come in presentation order. False
    // with `errorDescription()` when the encoder or the file refuses it.
    virtual bool write(const BgraFrame &frame, double seconds) = 0;
    // Flushes what the encoder holds and completes the file; false with `errorDescription()` when it cannot.
    virtual bool finish() = 0;
    // What went wrong, or empty when nothing is known.
    virtual std::string errorDescription() const = 0;
};

// The writer on FFmpeg's libavformat and libavcodec (H.264 through libx264, ProRes through its own encoder).
class FfmpegVideoWriter final : public VideoWriter {
public:
    FfmpegVideoWriter();
    ~FfmpegVideoWriter() override;
    FfmpegVideoWriter(const FfmpegVideoWriter &) = delete;
    FfmpegVideoWriter &operator=(const FfmpegVideoWriter &) = delete;

    bool create(const std::string &path, const VideoWriterSettings &settings) override;
    bool start() override;
    bool write(const BgraFrame &frame, double seconds) override;
    bool finish() override;
    std::string errorDescription() const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
