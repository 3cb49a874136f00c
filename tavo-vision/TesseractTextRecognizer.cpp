#include "TesseractTextRecognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <filesystem>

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

struct TesseractTextRecognizer::State {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool tried = false;

    tesseract::TessBaseAPI *engine()
    {
        if (tried)
            return api.get();
        tried = true;
        const auto data = textDataPath();
        if (!data)
            return nullptr;
        // The engine spreads each line over a team of OpenMP threads that spin while they wait. On a busy
        // machine (the engine runs several tools at once) that spinning costs far more than it saves, so the
        // engine's parallel regions run on the calling thread alone.
        omp_set_max_active_levels(0);
        auto candidate = std::make_unique<tesseract::TessBaseAPI>();
        // Settings read only while loading: no word, number or punctuation lists for either recogniser, so
        // text is read as written, never corrected toward what the lists expect.
        std::vector<std::string> names{"lstm_use_matrix", "load_system_dawg", "load_freq_dawg",
                                       "load_punc_dawg",  "load_number_dawg", "debug_file"};
        std::vector<std::string> values{"0", "0", "0", "0", "0", "/dev/null"};
        if (candidate->Init(data->c_str(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                            false) != 0)
            return nullptr;
        candidate->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        api = std::move(candidate);
        return api.get();
    }
};

TesseractTextRecognizer::TesseractTextRecognizer() : d(std::make_unique<State>()) {}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    if (d->api)
        d->api->End();
}

std::vector<TextObservation> TesseractTextRecognizer::recognize(const Picture &picture, double minimumHeight)
{
    const Plane &luma = picture.luma;
    if (!luma.data || luma.width <= 0 || luma.height <= 0 || luma.stride < luma.width)
        return {};
    tesseract::TessBaseAPI *api = d->engine();
    if (!api)
        return {};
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
    return lines;
}

} // namespace tavo::vision
