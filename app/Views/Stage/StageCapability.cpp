/*
 * Decides which clip formats a client can use and explains a refusal. One fixed table supplies the
 * choices and their wording, and one shared check gives the reason a format is refused. The choice
 * list and the lapsed notice both go through that check, so they can't disagree.
 */
#include "StageCapability.h"

namespace tavo::Capability {

namespace {

struct Format {
    const char16_t *id;
    const char16_t *name;
    const char16_t *detail;
    const char16_t *phrase;
};

constexpr Format kFormats[] = {
    {u"full", u"Full", u"The speaker fills the screen", u"full frame"},
    {u"card", u"Card", u"The shot on a card over a blurred background", u"on a card"},
    {u"bar", u"Bar", u"The shot in a band, with the headline above it", u"in a band"},
    {u"duo", u"Duo", u"Both people, one above the other, from one shot that has them both",
     u"with both people"},
    {u"stack", u"Over a video", u"The speaker over the client's background video",
     u"over a background video"},
};

// Only the stack format has a condition: a brand kit whose video text is more than whitespace. An
// id missing from the table passes as possible too.
std::optional<QString> unavailable(const QString &format, const Clip &, const std::optional<BrandKit> &brand)
{
    if (format != u"stack")
        return std::nullopt;
    if (!brand || !brand->stackVideo || brand->stackVideo->trimmed().isEmpty())
        return QStringLiteral("No background video is set for this client yet.");
    return std::nullopt;
}

} // namespace

QList<Choice> formats(const Clip &clip, const std::optional<BrandKit> &brand)
{
    QList<Choice> choices;
    for (const Format &format : kFormats) {
        Choice choice{QString::fromUtf16(format.id), QString::fromUtf16(format.name),
                      QString::fromUtf16(format.detail), true, std::nullopt};
        choice.reason = unavailable(choice.id, clip, brand);
        choice.available = !choice.reason;
        choices.append(choice);
    }
    return choices;
}

std::optional<QString> lapsed(const Clip &clip, const std::optional<BrandKit> &brand)
{
    // An override wins over the planned format; with neither there is nothing to check.
    std::optional<QString> format = clip.overrides ? clip.overrides->format : std::nullopt;
    if (!format && clip.edit && clip.edit->plan)
        format = clip.edit->plan->format;
    if (!format)
        return std::nullopt;
    std::optional<QString> reason = unavailable(*format, clip, brand);
    if (!reason)
        return std::nullopt;
    QString phrase;
    for (const Format &known : kFormats) {
        if (*format == QString::fromUtf16(known.id))
            phrase = QString::fromUtf16(known.phrase);
    }
    // The reason continues the sentence after the dash, so its capital goes: "That isn't possible
    // now — no background video is set for this client yet."
    if (!reason->isEmpty())
        (*reason)[0] = reason->at(0).toLower();
    return QStringLiteral("This clip was rendered ") + phrase +
           QStringLiteral(". That isn't possible now \u2014 ") + *reason;
}

} // namespace tavo::Capability
