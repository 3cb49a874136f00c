#include "DlibFaceDetector.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace tavo::vision {

namespace {

constexpr int firstInnerLip = 60;
constexpr int innerLipCount = 8;
constexpr int upsampleBelowRows = 720;

} // namespace

float detectionConfidence(double margin)
{
    if (!(margin > 0))
        return 0;
    return static_cast<float>(margin / (margin + 0.5));
}

std::optional<std::string> landmarkModelPath()
{
    for (const char *candidate : {"/usr/share/dlib/shape_predictor_68_face_landmarks.dat",
                                  "/usr/local/share/dlib/shape_predictor_68_face_landmarks.dat"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return std::string(candidate);
    }
    return std::nullopt;
}

namespace {

// The models are unpacked once for the whole process (the landmark model is about 100 MB) and shared by
// every detector: the shape predictor only reads its model; the detector keeps scratch state, so each
// detector scans with its own copy of the unpacked one.
const dlib::frontal_face_detector &sharedDetector()
{
    static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    return detector;
}

const dlib::shape_predictor *sharedLandmarks()
{
    static const std::unique_ptr<const dlib::shape_predictor> model =
        []() -> std::unique_ptr<const dlib::shape_predictor> {
        const auto path = landmarkModelPath();
        if (!path)
            return nullptr;
        try {
            auto loaded = std::make_unique<dlib::shape_predictor>();
            dlib::deserialize(*path) >> *loaded;
            return loaded;
        } catch (const std::exception &) {
            return nullptr; // a damaged model leaves faces without landmarks
        }
    }();
    return model.get();
}

} // namespace

void DlibFaceDetector::loadModels()
{
    // The two models unpack independently, each taking a good part of a second: side by side, the first
    // faces wait only for the longer of the two.
    std::thread landmarks;
    try {
        landmarks = std::thread([] { sharedLandmarks(); });
    } catch (const std::system_error &) {
        sharedLandmarks(); // no thread to spare: one after the other
    }
    try {
        sharedDetector();
    } catch (const std::exception &) {
        // detect() reports no faces when the detector cannot be unpacked
    }
    if (landmarks.joinable())
        landmarks.join();
}

struct DlibFaceDetector::State {
    std::optional<dlib::frontal_face_detector> detector; // copied at the first picture
    dlib::array2d<unsigned char> image;
    dlib::array2d<unsigned char> scanned;
};

DlibFaceDetector::DlibFaceDetector() : d(std::make_unique<State>()) {}

DlibFaceDetector::~DlibFaceDetector() = default;

std::vector<FaceObservation> DlibFaceDetector::detect(const Picture &picture)
{
    const Plane &luma = picture.luma;
    if (!luma.data || luma.width <= 0 || luma.height <= 0 || luma.stride < luma.width)
        return {};
    const int width = luma.width, height = luma.height;

    d->image.set_size(height, width);
    for (int y = 0; y < height; ++y)
        std::copy_n(luma.row(y), width, &d->image[y][0]);
    const bool upsample = height < upsampleBelowRows;
    if (upsample)
        dlib::pyramid_up(d->image, d->scanned, dlib::pyramid_down<2>());
    const dlib::array2d<unsigned char> &scanned = upsample ? d->scanned : d->image;
    // From the scanned picture's pixel coordinates back to the frame's.
    const dlib::pyramid_down<2> pyramid;
    const auto toFrame = [&](double x, double y) {
        return upsample ? pyramid.point_down(dlib::vector<double, 2>(x, y)) : dlib::vector<double, 2>(x, y);
    };

    std::vector<dlib::rect_detection> detections;
    try {
        if (!d->detector)
            d->detector = sharedDetector();
        (*d->detector)(scanned, detections, 0.0);
    } catch (const std::exception &) {
        return {};
    }

    std::vector<FaceObservation> faces;
    faces.reserve(detections.size());
    for (const dlib::rect_detection &detection : detections) {
        const dlib::rectangle &r = detection.rect;
        const auto topLeft = toFrame(r.left(), r.top());
        const auto bottomRight = toFrame(r.right() + 1, r.bottom() + 1);
        const double left = std::clamp(topLeft.x(), 0.0, double(width));
        const double right = std::clamp(bottomRight.x(), 0.0, double(width));
        const double top = std::clamp(topLeft.y(), 0.0, double(height));
        const double bottom = std::clamp(bottomRight.y(), 0.0, double(height));
        if (right <= left || bottom <= top)
            continue;

        FaceObservation face;
        face.box = {left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height};
        face.confidence = detectionConfidence(detection.detection_confidence);
        if (const dlib::shape_predictor *predictor = sharedLandmarks()) {
            const dlib::full_object_detection shape = (*predictor)(scanned, r);
            if (shape.num_parts() >= firstInnerLip + innerLipCount) {
                std::vector<Point> lips;
                lips.reserve(innerLipCount);
                for (int i = firstInnerLip; i < firstInnerLip + innerLipCount; ++i) {
                    const auto p = toFrame(shape.part(i).x(), shape.part(i).y());
                    lips.push_back({(p.x() - left) / (right - left), (bottom - p.y()) / (bottom - top)});
                }
                face.innerLips = std::move(lips);
            }
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

} // namespace tavo::vision
