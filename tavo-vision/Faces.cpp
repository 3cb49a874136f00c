#include "Faces.h"

#include "DlibFaceDetector.h"
#include "FacesReport.h"
#include "FfmpegVideoReader.h"
#include "FrameSchedule.h"
#include "Measures.h"
#include "SaliencySubjectFinder.h"
#include "TesseractTextRecognizer.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace tavo::vision {

namespace {

constexpr double textMinimumHeight = 0.012;
constexpr int textMaximumCharacters = 80;

std::string absolutePath(const std::string &path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

FrameRecord analyse(const Picture &picture, double t, FrameSchedule::Step step, int printSize,
                    FacesServices &services)
{
    FrameRecord frame;
    frame.t = round3(t);
    bool usable = false;
    for (const FaceObservation &observation : services.faces.detect(picture)) {
        const NormalizedBox &b = observation.box;
        const Band band = pictureBand(picture, b);
        FaceRecord face;
        face.x = b.x;
        face.y = 1 - b.top();
        face.w = b.width;
        face.h = b.height;
        face.mouth = mouthOpenness(observation);
        face.lip = lipGap(observation);
        face.top = round3(band.top);
        face.bottom = round3(band.bottom);
        face.conf = static_cast<double>(observation.confidence);
        if (step.print && b.height >= 0.06 && observation.confidence >= 0.5f)
            face.print = facePrint(picture, b, printSize);
        if (face.h >= 0.045 && face.conf >= 0.3)
            usable = true;
        frame.faces.push_back(std::move(face));
    }

    if (!usable) {
        const auto objects = services.subjects.find(picture);
        const SalientObject *best = nullptr;
        for (const SalientObject &object : objects)
            if (!best || object.confidence > best->confidence)
                best = &object;
        if (best)
            frame.subject = SubjectRecord{best->box.x, 1 - best->box.top(), best->box.width, best->box.height,
                                          static_cast<double>(best->confidence)};
    }

    if (step.text) {
        std::vector<TextLineRecord> lines;
        for (const TextObservation &observation : services.text.recognize(picture, textMinimumHeight)) {
            if (observation.text.empty() || observation.confidence < 0.3f)
                continue;
            const NormalizedBox &b = observation.box;
            lines.push_back({round3(b.x), round3(1 - b.top()), round3(b.width), round3(b.height),
                             firstCharacters(observation.text, textMaximumCharacters)});
        }
        frame.text = std::move(lines);
    }
    return frame;
}

} // namespace

std::string firstCharacters(std::string_view text, int count)
{
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return std::string(text);
    }
    characters->setText(utext, status);
    int32_t end = characters->first();
    for (int i = 0; i < count && end != icu::BreakIterator::DONE; ++i) {
        const int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            end = static_cast<int32_t>(text.size());
            break;
        }
        end = next;
    }
    characters.reset();
    utext_close(utext);
    if (U_FAILURE(status))
        return std::string(text);
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

Outcome runFaces(const Arguments &args)
{
    FfmpegVideoReader reader;
    DlibFaceDetector faces;
    TesseractTextRecognizer text;
    SaliencySubjectFinder subjects;
    return runFaces(args, {reader, faces, text, subjects});
}

Outcome runFaces(const Arguments &args, FacesServices services)
{
    if (args.size() < 2)
        return Outcome::failure(std::string(usageText));
    const double start = boundedArgument("--start", args, 0, {});
    const double sampleFPS = boundedArgument("--fps", args, 6, {1, 30});
    const double textEvery = boundedArgument("--text-every", args, 0.5, {0, {}});
    const double printEvery = boundedArgument("--print-every", args, 1, {0, {}});
    const int printSize = static_cast<int>(wholeArgument("--print-size", args, 64, {16, 2048}));
    const std::string path = absolutePath(args[1]);

    const auto track = services.reader.open(path);
    if (!track || !(track->naturalWidth > 0) || !(track->naturalHeight > 0))
        return Outcome::failure("no video track in " + path);
    const double end = std::min(argument("--end", args).value_or(track->duration), track->duration);
    if (!(start < end))
        return Outcome::failure("--end must be after --start");

    const double decodeLimit = boundedArgument("--width", args, 640, {320, 3840});
    const double scale = std::min(decodeLimit / track->naturalWidth, 1.0);
    // Even sizes for 4:2:0; a sliver of a video still decodes to at least 2 x 2.
    const auto evenSide = [](double side) {
        return static_cast<int>(2 * std::clamp(std::round(side / 2), 1.0, 32768.0));
    };
    const int decodeWidth = evenSide(track->naturalWidth * scale);
    const int decodeHeight = evenSide(track->naturalHeight * scale);

    if (!services.reader.prepare(decodeWidth, decodeHeight, start, end - start))
        return Outcome::failure("cannot read " + path);
    if (!services.reader.start()) {
        const std::string description = services.reader.errorDescription();
        return Outcome::failure("cannot decode " + path + ": " +
                                (description.empty() ? "unknown" : description));
    }

    FrameSchedule schedule({1.0 / sampleFPS, textEvery, printEvery});
    FacesReport report;
    while (const auto decoded = services.reader.next()) {
        if (!decoded->hasPicture)
            continue;
        const double t = decoded->time - start;
        if (t < 0)
            continue;
        const FrameSchedule::Step step = schedule.advance(t, signature(decoded->picture));
        if (!step.sampled)
            continue;
        report.frames.push_back(analyse(decoded->picture, t, step, printSize, services));
    }
    if (services.reader.failed()) {
        const std::string description = services.reader.errorDescription();
        return Outcome::failure("decode failed: " +
                                (description.empty() ? std::string("unknown") : description));
    }

    // The stored size, before any rotation, cut to whole pixels (held within range before it is cut).
    const auto whole = [](double v) {
        return static_cast<std::int64_t>(
            std::trunc(std::min(v, double(std::numeric_limits<std::int32_t>::max()))));
    };
    report.width = whole(track->naturalWidth);
    report.height = whole(track->naturalHeight);
    report.fps = static_cast<double>(track->frameRate);
    report.duration = end - start;
    report.cuts = schedule.cuts();
    return reportOutcome(report);
}

} // namespace tavo::vision
