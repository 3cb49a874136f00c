/*
 * Decodes the caption records, with hand-written decoders for the two that must tolerate odd
 * input. Both demand an object, read their keys through an ObjectReader into a local value and
 * assign `out` only at the end, so a failed decode leaves it unchanged. For a clip, the nested
 * style specification is read into a private Spec, reduced to `extends` and `lit`, and dropped.
 */
#include "Captions.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(CaptionStyleInfo::FontInfo)
TAVO_JSON_INSTANTIATE(CaptionStyleInfo::Stroke)
TAVO_JSON_INSTANTIATE(CaptionStyleInfo::Box)
TAVO_JSON_INSTANTIATE(CaptionStyleInfo::Active)
TAVO_JSON_INSTANTIATE(CaptionStyleInfo)
TAVO_JSON_INSTANTIATE(CaptionCatalogue)
TAVO_JSON_INSTANTIATE(ClipCaptions)

// The engine's style specification for one clip. Every key is optional, but a present value of the wrong
// type makes the whole specification unreadable.
struct ClipCaptions::Spec {
    // Mirrors just the path patch.emphasis.active[].color, the one part of a patch that is used.
    struct Patch {
        struct Emphasis {
            struct Active {
                std::optional<QString> color;
            };
            std::optional<QList<Active>> active;
        };
        std::optional<Emphasis> emphasis;
    };
    std::optional<QString> extends;
    std::optional<Patch> patch;
};
TAVO_RECORD(ClipCaptions::Spec::Patch::Emphasis::Active, color)
TAVO_RECORD(ClipCaptions::Spec::Patch::Emphasis, active)
TAVO_RECORD(ClipCaptions::Spec::Patch, emphasis)
TAVO_RECORD(ClipCaptions::Spec, extends, patch)

bool tavoDecode(json::Element e, CaptionStyleInfo &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader read(object);
    CaptionStyleInfo style;
    // The only strict key; it comes first because the name falls back to it.
    if (!read.strict("id", style.id, err))
        return false;
    style.name = read.lenient<QString>("name", style.id);
    style.description = read.lenient<QString>("description", QString());
    style.font = read.lenient<CaptionStyleInfo::FontInfo>("font", CaptionStyleInfo::defaultFont());
    // Passing the member's own value as the fallback keeps the header's initialiser as the only
    // place for that default.
    style.case_ = read.lenient<QString>("case_", style.case_);
    style.words = read.lenient<QList<qint64>>("words", style.words);
    style.rows = read.lenient<qint64>("rows", style.rows);
    style.y = read.lenient<qint64>("y", style.y);
    style.fill = read.lenient<QString>("fill", style.fill);
    style.stroke = read.lenientOptional<CaptionStyleInfo::Stroke>("stroke");
    style.box = read.lenientOptional<CaptionStyleInfo::Box>("box");
    style.active = read.lenientOptional<CaptionStyleInfo::Active>("active");
    style.keyword = read.lenientOptional<QString>("keyword");
    style.energy = read.lenient<qint64>("energy", style.energy);
    style.polish = read.lenient<qint64>("polish", style.polish);
    out = std::move(style);
    return true;
}

bool tavoDecode(json::Element e, ClipCaptions &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader read(object);
    ClipCaptions captions;
    captions.enabled = read.lenientOptional<bool>("enabled");
    captions.styleId = read.lenientOptional<QString>("styleId");
    // An unreadable specification counts as none: `extends` and `lit` stay unset, while `enabled`
    // and `styleId` are kept.
    if (const auto spec = read.lenientOptional<ClipCaptions::Spec>("styleSpec")) {
        captions.extends = spec->extends;
        if (spec->patch && spec->patch->emphasis && spec->patch->emphasis->active) {
            // Named colours ("brand") are resolved by the views; only a literal one is this clip's own.
            for (const auto &active : *spec->patch->emphasis->active) {
                // For the colours "brand", "#FFD400", "#00FF00" the second is taken and the loop
                // ends; with no literal colour `lit` stays none.
                if (active.color && active.color->startsWith(u'#')) {
                    captions.lit = active.color;
                    break;
                }
            }
        }
    }
    out = std::move(captions);
    return true;
}

} // namespace tavo
