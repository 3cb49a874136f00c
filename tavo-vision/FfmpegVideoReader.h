#pragma once

#include "VideoReader.h"

#include <memory>

namespace tavo::vision {

// Reads a local video file with FFmpeg. Only the local file protocol is allowed, so neither the path nor a
// playlist inside the file can make it open a network address or another protocol.
class FfmpegVideoReader final : public VideoReader {
public:
    FfmpegVideoReader();
    ~FfmpegVideoReader() override;
    FfmpegVideoReader(const FfmpegVideoReader &) = delete;
    FfmpegVideoReader &operator=(const FfmpegVideoReader &) = delete;

    std::optional<VideoTrackInfo> open(const std::string &path) override;
    bool prepare(int width, int height, double start, double length) override;
    bool start() override;
    std::optional<DecodedFrame> next() override;
    std::optional<PendingFrame> nextPending() override;
    bool failed() const override;
    std::string errorDescription() const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
