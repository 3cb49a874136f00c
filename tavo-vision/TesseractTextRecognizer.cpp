#include "TesseractTextRecognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace tavo::vision {

namespace {

bool hasLetterOrDigit(const std::string &text)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isalnum(c))
            return true;
    }
    return false;
}

} // namespace

float textConfidence(float engineConfidence)
{
    return std::clamp((engineConfidence - 50.0f) / 50.0f, 0.0f, 1.0f);
}

std::optional<std::string> textDataPath()
{
    for (const char *candidate : {"/usr/share/tesseract-ocr/5/tessdata",
                                  "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(candidate) / "eng.traineddata", error))
            return std::string(candidate);
    }
    return std::nullopt;
}

namespace {

std::unique_ptr<tesseract::TessBaseAPI> loadEngine()
{
    const auto data = textDataPath();
    if (!data)
        return nullptr;
    // Loading sets settings that all engines share, so engines load one at a time.
    static std::mutex loading;
    const std::lock_guard lock(loading);
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Settings read only while loading: no word, number or punctuation lists for either recogniser, so
    // text is read as written, never corrected toward what the lists expect.
    std::vector<std::string> names{"lstm_use_matrix", "load_system_dawg", "load_freq_dawg",
                                   "load_punc_dawg",  "load_number_dawg", "debug_file"};
    std::vector<std::string> values{"0", "0", "0", "0", "0", "/dev/null"};
    if (engine->Init(data->c_str(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    return engine;
}

} // namespace

struct TesseractEngines::Shelf {
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;
    bool loading = false;
    bool unavailable = false;
};

TesseractEngines::TesseractEngines() : d(std::make_unique<Shelf>()) {}

TesseractEngines::~TesseractEngines() = default;

std::unique_ptr<tesseract::TessBaseAPI> TesseractEngines::take()
{
    std::unique_lock lock(d->mutex);
    while (true) {
        if (!d->idle.empty()) {
            auto engine = std::move(d->idle.back());
            d->idle.pop_back();
            return engine;
        }
        if (d->unavailable)
            return nullptr;
        // Loading an engine takes several times as long as reading a picture, so while one loads the others
        // wait for an engine to come back rather than load one each: engines are added one at a time, only
        // while every loaded one stays busy.
        if (!d->loading)
            break;
        d->returned.wait(lock);
    }
    d->loading = true;
    lock.unlock();
    auto engine = loadEngine();
    lock.lock();
    d->loading = false;
    if (!engine)
        d->unavailable = true;
    d->returned.notify_all();
    return engine;
}

void TesseractEngines::give(std::unique_ptr<tesseract::TessBaseAPI> engine)
{
    std::lock_guard lock(d->mutex);
    d->idle.push_back(std::move(engine));
    d->returned.notify_one();
}

TesseractTextRecognizer::TesseractTextRecognizer()
    : TesseractTextRecognizer(std::make_shared<TesseractEngines>())
{
}

TesseractTextRecognizer::TesseractTextRecognizer(std::shared_ptr<TesseractEngines> engines)
    : m_engines(std::move(engines))
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::vector<TextObservation> TesseractTextRecognizer::recognize(const Picture &picture, double minimumHeight)
{
    const Plane &luma = picture.luma;
    if (!luma.data || luma.width <= 0 || luma.height <= 0 || luma.stride < luma.width)
        return {};
    std::unique_ptr<tesseract::TessBaseAPI> api = m_engines->take();
    if (!api)
        return {};
    // The engine spreads each line over a team of OpenMP threads that spin while they wait. On a busy
    // machine (the engine runs several tools at once, and each tool reads on several threads) that spinning
    // costs far more than it saves, so the engine's parallel regions run on the calling thread alone. The
    // setting belongs to the thread that sets it, so it is made here, on the thread that recognises.
    omp_set_max_active_levels(0);
    const double width = luma.width, height = luma.height;
    api->SetImage(luma.data, luma.width, luma.height, 1, luma.stride);
    api->SetSourceResolution(72); // screen pictures; also keeps the engine from guessing and warning
    std::vector<TextObservation> lines;
    if (api->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                if ((bottom - top) / height < minimumHeight)
                    continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                std::string line(text.get());
                const auto first = line.find_first_not_of(" \t\r\n");
                if (first == std::string::npos)
                    continue;
                line = line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
                // Edges and texture in a photograph come back as stray marks; a line is text only when it has
                // at least one letter or digit.
                if (!hasLetterOrDigit(line))
                    continue;
                TextObservation observation;
                observation.box = {left / width, 1 - bottom / height, (right - left) / width,
                                   (bottom - top) / height};
                observation.text = std::move(line);
                observation.confidence = textConfidence(it->Confidence(tesseract::RIL_TEXTLINE));
                lines.push_back(std::move(observation));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    m_engines->give(std::move(api));
    return lines;
}

} // namespace tavo::vision
