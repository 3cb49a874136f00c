/*
 * Names a clip's inserts, maps the kinds of automatic edits to the known ones and decodes those
 * edits, beside the JSON instantiations of the edit and render records.
 */
#include "ClipEdit.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(WordFix)
TAVO_JSON_INSTANTIATE(InsertGraphic)
TAVO_JSON_INSTANTIATE(ClipInsert)
TAVO_JSON_INSTANTIATE(ClipCheck)
TAVO_JSON_INSTANTIATE(ClipPlan)
TAVO_JSON_INSTANTIATE(ClipEdit)
TAVO_JSON_INSTANTIATE(RenderSegment)
TAVO_JSON_INSTANTIATE(AutoEdit)
TAVO_JSON_INSTANTIATE(RenderTimeline)

std::optional<QString> ClipInsert::name() const
{
    // Presence decides, not content: an anchor that is present but empty still wins over the
    // search words.
    if (anchor)
        return anchor;
    if (query)
        return query;
    if (graphic)
        return graphic->text;
    return std::nullopt;
}

QString AutoEdit::effectiveKind() const
{
    if (kind == u"filler" || kind == u"stumble" || kind == u"false_start")
        return kind;
    return QStringLiteral("pause");
}

bool tavoDecode(json::Element e, AutoEdit &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader read(object);
    // Filled aside and moved to `out` at the end, so a failed read leaves the caller's value
    // untouched.
    AutoEdit edit;
    std::optional<QString> kind;
    if (!read.strict("kind", kind, err) || !read.strict("s", edit.s, err) || !read.strict("e", edit.e, err))
        return false;
    edit.kind = kind.value_or(edit.kind);
    // The list is tried first: ["um", "uh"] gives two words, the single text "um" gives a list of
    // one, and a number leaves the list empty.
    if (auto words = read.lenientOptional<QList<QString>>("words"))
        edit.words = std::move(*words);
    else if (auto word = read.lenientOptional<QString>("words"))
        edit.words = {std::move(*word)};
    out = std::move(edit);
    return true;
}

} // namespace tavo
