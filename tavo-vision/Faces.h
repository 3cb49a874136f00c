#pragma once

#include "CommandLine.h"
#include "FaceDetector.h"
#include "SubjectFinder.h"
#include "TextRecognizer.h"
#include "VideoReader.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavo::vision {

// What `faces` analyses with; tests hand in their own. The analysers serve one frame at a time, so a run on
// these analyses its frames one after another on the calling thread.
struct FacesServices {
    VideoReader &reader;
    FaceDetector &faces;
    TextRecognizer &text;
    SubjectFinder &subjects;
};

// The analysers of one thread.
struct FrameAnalysers {
    std::unique_ptr<FaceDetector> faces;
    std::unique_ptr<TextRecognizer> text;
    std::unique_ptr<SubjectFinder> subjects;
};

// `faces` on a pool of threads: the reader decodes on the calling thread, and each of `threads` threads
// converts frames and analyses sampled ones with analysers of its own, made at its first sampled frame. The
// report does not depend on the number of threads.
struct FacesWorkers {
    VideoReader &reader;
    std::function<FrameAnalysers()> makeAnalysers;
    int threads = 1;
    // Run on a thread of its own as the video starts decoding (say, to unpack models the analysers share);
    // sampled frames are analysed once it has finished, while decoding goes on meanwhile. May be empty.
    std::function<void()> prepare;
};

// Makes the tool's own analysers for each thread of one run; their text recognisers share loaded engines.
std::function<FrameAnalysers()> standardAnalysers();

// `faces <video> [--start s] [--end s] [--fps n] [--text-every s] [--print-every s] [--print-size n] [--width
// px]` over the whole argument list (args[0] is "faces"), on one thread per processor.
Outcome runFaces(const Arguments &args);
Outcome runFaces(const Arguments &args, FacesServices services);
Outcome runFaces(const Arguments &args, FacesWorkers workers);

// The first `count` characters of UTF-8 `text`, counting what a reader sees as one character (an accented
// letter or an emoji with its modifiers is one).
std::string firstCharacters(std::string_view text, int count);

} // namespace tavo::vision
