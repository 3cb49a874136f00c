/*
 * Builds the request that re-cuts a clip from the difference between two editor states.
 * ClipCutState::of flattens a clip into plain lists and texts, and ClipCutBody::between compares
 * an applied state with a working one and fills in the parts that differ. Both states need the
 * same defaults, or an untouched part would look like a change.
 */
#include "ClipCut.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(InsertChoice)
TAVO_JSON_INSTANTIATE(ClipCutBody)
TAVO_JSON_INSTANTIATE(TranscriptWord)
TAVO_JSON_INSTANTIATE(ClipTranscript)
TAVO_JSON_INSTANTIATE(VideoEditResult)
TAVO_JSON_INSTANTIATE(ClipEditResult)
TAVO_JSON_INSTANTIATE(HeadlineResult)

ClipCutState ClipCutState::of(const Clip &clip)
{
    ClipCutState state;
    state.start = clip.startS;
    state.end = clip.endS;
    if (clip.edit) {
        const ClipEdit &edit = *clip.edit;
        // An absent list and an empty one become the same value, so between() sees no difference
        // between them.
        state.cuts = edit.cuts.value_or(QList<QList<double>>());
        state.keepAuto = edit.keepAuto.value_or(QList<QList<double>>());
        state.fixes = edit.fixes.value_or(QList<WordFix>());
        state.emphasis = edit.emphasis.value_or(QList<double>());
        state.teaser = edit.teaser.value_or(QList<double>());
        state.inserts = edit.inserts.value_or(QList<ClipInsert>());
    }
    state.look = clip.captionLook;
    state.captionStyle = clip.resolvedCaptionStyle();
    // A clip the engine planned in another format opens in that format, so choosing "full" is a change.
    if (clip.overrides && clip.overrides->format)
        state.format = clip.overrides->format;
    else if (clip.edit && clip.edit->plan && clip.edit->plan->format)
        state.format = clip.edit->plan->format;
    else
        state.format = QStringLiteral("full");
    state.headline = clip.title;
    return state;
}

namespace {

// For optional texts the plain overload below wins over this template, which would otherwise wrap
// the optional in a second one.
template <class T> std::optional<T> ifChanged(const T &applied, const T &working)
{
    if (working == applied)
        return std::nullopt;
    return working;
}

// A cleared optional text has nothing to send: absent means "leave it as it is".
std::optional<QString> ifChanged(const std::optional<QString> &applied, const std::optional<QString> &working)
{
    return working == applied ? std::nullopt : working;
}

} // namespace

ClipCutBody ClipCutBody::between(const ClipCutState &applied, const ClipCutState &working)
{
    ClipCutBody body;
    // Moving the start from 12 to 10.5 with the end left at 40 sends both 10.5 and 40.
    if (working.start != applied.start || working.end != applied.end) {
        body.startS = working.start;
        body.endS = working.end;
    }
    body.cuts = ifChanged(applied.cuts, working.cuts);
    body.fixes = ifChanged(applied.fixes, working.fixes);
    body.emphasis = ifChanged(applied.emphasis, working.emphasis);
    body.teaser = ifChanged(applied.teaser, working.teaser);
    // Compared as whole inserts, though each is sent with its times and display alone. Removing
    // the last insert sends a present, empty list, which clears them.
    if (working.inserts != applied.inserts) {
        QList<InsertChoice> inserts;
        inserts.reserve(working.inserts.size());
        for (const ClipInsert &insert : working.inserts)
            inserts.append({insert.s, insert.e, insert.display});
        body.inserts = std::move(inserts);
    }
    body.keepAuto = ifChanged(applied.keepAuto, working.keepAuto);
    body.look = ifChanged(applied.look, working.look);
    body.format = ifChanged(applied.format, working.format);
    body.headline = ifChanged(applied.headline, working.headline);
    // Has to follow the look above, because "none" overwrites whatever look was set there. A
    // cleared style sends nothing.
    if (working.captionStyle && working.captionStyle != applied.captionStyle) {
        // The engine switches captions off through the look, not through a style.
        if (*working.captionStyle == QLatin1String("none"))
            body.look = QStringLiteral("none");
        else
            body.captionStyle = working.captionStyle;
    }
    return body;
}

} // namespace tavo
