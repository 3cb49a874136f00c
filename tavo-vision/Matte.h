#pragma once

#include "CommandLine.h"
#include "PersonSegmenter.h"
#include "VideoReader.h"
#include "VideoWriter.h"

namespace tavo::vision {

inline constexpr std::string_view matteImageUsage =
    "usage: tavo-vision matte --image <in.png> --out <out.png>";

// `matte` with the arguments after the subcommand: the picture form when any of them is "--image", else the
// video form.
Outcome runMatte(const Arguments &args);

// `matte --image <picture> --out <file.png>`: the person of one picture over a transparent background.
Outcome matteImage(const Arguments &args);
Outcome matteImage(const Arguments &args, PersonSegmenter &segmenter);

inline constexpr std::string_view matteVideoUsage =
    "usage: tavo-vision matte <video> --start <s> --end <s> --out <mask.mp4> [--width 1280]";

// What the video form works with; tests hand in their own.
struct MatteVideoServices {
    VideoReader &reader;
    PersonSegmenter &segmenter;
    VideoWriter &writer;
};

// `matte <video> [--start s] [--end s] --out <mask.mp4> [--width px]`: a grey person-mask video of the
// stretch and the person's box about twice a second.
Outcome matteVideo(const Arguments &args);
Outcome matteVideo(const Arguments &args, MatteVideoServices services);

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize &) const = default;
};
// The mask video's size: the stored size shrunk to at most `widthLimit` wide (never enlarged), each side
// rounded to the nearest even number.
FrameSize matteFrameSize(double naturalWidth, double naturalHeight, double widthLimit);

// The absolute form of `path` (relative to the working directory), or `path` itself when it has none.
std::string absolutePathOf(const std::string &path);

// Replaces the file at `path` with `bytes` through a temporary file in the same folder, so a failed write
// never leaves a truncated file in its place. False when anything fails; the temporary file is then removed.
// On failure errno holds the failing step's reason.
bool replaceFile(const std::string &path, const std::string &bytes);

} // namespace tavo::vision
