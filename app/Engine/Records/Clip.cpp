/*
 * Decodes a clip's overrides leniently and answers two questions about a clip, its experiment and
 * its effective caption style, beside the JSON instantiations of the clip records.
 */
#include "Clip.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(ClipChange)
TAVO_JSON_INSTANTIATE(ReasoningCut)
TAVO_JSON_INSTANTIATE(ClipReasoning)
TAVO_JSON_INSTANTIATE(ClipVersion)
TAVO_JSON_INSTANTIATE(ClipOverrides)
TAVO_JSON_INSTANTIATE(ClipAudience)
TAVO_JSON_INSTANTIATE(ClipDecision)
TAVO_JSON_INSTANTIATE(Clip)

bool tavoDecode(json::Element e, ClipOverrides &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader read(object);
    // No error is passed on here: a format of 5 leaves `format` none, and the captions are still
    // read.
    out.format = read.lenientOptional<QString>("format");
    out.captions = read.lenientOptional<ClipCaptions>("captions");
    return true;
}

std::optional<ClipDecision> Clip::experiment() const
{
    if (decisions) {
        for (const ClipDecision &decision : *decisions) {
            if (decision.isExperiment())
                return decision;
        }
    }
    return std::nullopt;
}

std::optional<QString> Clip::resolvedCaptionStyle() const
{
    std::optional<QString> style;
    const std::optional<ClipCaptions> &captions = overrides ? overrides->captions : std::nullopt;
    if (captions && captions->enabled == false)
        style = QStringLiteral("none");
    else if (captions && captions->styleId)
        style = captions->styleId;
    else if (captions && captions->extends)
        style = captions->extends;
    else
        style = captionStyle;
    // Tested after the choice is made, so an override with an empty style id ends in none and does
    // not fall back to `extends` or to the clip's own style.
    if (style && style->isEmpty())
        return std::nullopt;
    return style;
}

} // namespace tavo
