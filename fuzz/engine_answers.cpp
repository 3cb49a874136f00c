// Every answer the engine client decodes, one record type per input: the first byte picks the type from the
// table, the rest is the answer's body. Each gives the record or a decode error, and what decodes survives the
// codec's round trip.
#include "FuzzSupport.h"
#include "Records/Json.h"

#include "Engine/EngineClient.h"
#include "Records/Records.h"

#include <array>
#include <concepts>

namespace {

using Check = void (*)(const QByteArray &body);

template <class T> void roundTrip(const QByteArray &body)
{
    // As the client reads a successful answer's body.
    const auto decoded = tavo::json::decode<T>(tavo::answerBytes(body));
    if (!decoded.ok()) {
        FUZZ_CHECK(!decoded.error().description().isEmpty());
        return;
    }
    const auto encoded = tavo::json::encode(decoded.value());
    FUZZ_CHECK(!encoded.error, "%s", qPrintable(encoded.error->description()));
    const auto again = tavo::json::decode<T>(tavo::answerBytes(encoded.json));
    FUZZ_CHECK(again.ok(), "%s in %s", qPrintable(again.error().description()), encoded.json.constData());
    // Records without an equality compare by their text: what was written once is written again the same.
    if constexpr (std::equality_comparable<T>)
        FUZZ_CHECK(again.value() == decoded.value(), "%s", encoded.json.constData());
    FUZZ_CHECK(tavo::json::encode(again.value()).json == encoded.json, "%s", encoded.json.constData());
}

// The result types of the client's operations and of the store's own requests. Appending keeps the corpus
// valid; a new type goes at the end.
constexpr std::array<Check, 34> kAnswers = {
    roundTrip<tavo::Workspace>,
    roundTrip<tavo::ClipReference>,
    roundTrip<tavo::ReferenceSet>,
    roundTrip<tavo::Invoice>,
    roundTrip<tavo::ConnectStart>,
    roundTrip<tavo::Video>,
    roundTrip<tavo::Job>,
    roundTrip<tavo::VideoEditResult>,
    roundTrip<tavo::HeadlineResult>,
    roundTrip<tavo::RequestResult>,
    roundTrip<tavo::ClipTranscript>,
    roundTrip<tavo::ClipEditResult>,
    roundTrip<tavo::Publication>,
    roundTrip<tavo::Channel>,
    roundTrip<tavo::WatchedAccount>,
    roundTrip<tavo::PostingPlan>,
    roundTrip<tavo::LearningReport>,
    roundTrip<tavo::DecisionBrief>,
    roundTrip<tavo::AgentRun>,
    roundTrip<tavo::EngineSettings>,
    roundTrip<std::optional<tavo::ModelList>>,
    roundTrip<tavo::Clip>,
    roundTrip<tavo::CaptionCatalogue>,
    roundTrip<tavo::KnowledgeIndex>,
    roundTrip<tavo::KnowledgeRebuild>,
    roundTrip<tavo::LearningRun>,
    roundTrip<tavo::PublicationList>,
    roundTrip<tavo::Review>,
    roundTrip<tavo::Strategy>,
    roundTrip<tavo::Snapshot>,
    roundTrip<QList<tavo::Clip>>,
    roundTrip<tavo::ClipCutBody>,
    roundTrip<tavo::JobOptionsPatch>,
    roundTrip<tavo::WorkspacePatch>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    kAnswers[data[0] % kAnswers.size()](fuzzBytes(data + 1, size - 1));
    return 0;
}
