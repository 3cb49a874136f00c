#pragma once

#include "CommandLine.h"
#include "PersonSegmenter.h"

namespace tavo::vision {

inline constexpr std::string_view matteImageUsage =
    "usage: tavo-vision matte --image <in.png> --out <out.png>";

// `matte` with the arguments after the subcommand: the picture form when any of them is "--image", else the
// video form.
Outcome runMatte(const Arguments &args);

// `matte --image <picture> --out <file.png>`: the person of one picture over a transparent background.
Outcome matteImage(const Arguments &args);
Outcome matteImage(const Arguments &args, PersonSegmenter &segmenter);

// The absolute form of `path` (relative to the working directory), or `path` itself when it has none.
std::string absolutePathOf(const std::string &path);

// Replaces the file at `path` with `bytes` through a temporary file in the same folder, so a failed write
// never leaves a truncated file in its place. False when anything fails; the temporary file is then removed.
bool replaceFile(const std::string &path, const std::string &bytes);

} // namespace tavo::vision
