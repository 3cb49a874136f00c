#pragma once

#include "CommandLine.h"
#include "FaceDetector.h"
#include "SubjectFinder.h"
#include "TextRecognizer.h"
#include "VideoReader.h"

#include <string>
#include <string_view>

namespace tavo::vision {

// What `faces` analyses with; tests hand in their own.
struct FacesServices {
    VideoReader &reader;
    FaceDetector &faces;
    TextRecognizer &text;
    SubjectFinder &subjects;
};

// `faces <video> [--start s] [--end s] [--fps n] [--text-every s] [--print-every s] [--print-size n] [--width
// px]` over the whole argument list (args[0] is "faces").
Outcome runFaces(const Arguments &args);
Outcome runFaces(const Arguments &args, FacesServices services);

// The first `count` characters of UTF-8 `text`, counting what a reader sees as one character (an accented
// letter or an emoji with its modifiers is one).
std::string firstCharacters(std::string_view text, int count);

} // namespace tavo::vision
