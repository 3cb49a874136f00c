// How a clip is cut (its edit decisions, the engine's plan and check) and what its last render produced.
// Times are seconds on the source video's time line unless a field says it lies on the render's own.
#pragma once

#include "JsonFields.h"

namespace tavo {

// One corrected word, named by its midpoint.
struct WordFix {
    double at = 0;
    QString text;
    bool operator==(const WordFix &) const = default;
};
TAVO_RECORD(WordFix, at, text)
TAVO_JSON_EXTERN(WordFix)

// A drawn graphic: "name" is a name tag, any other type a big number.
struct InsertGraphic {
    QString type;
    QString text;
    std::optional<QString> sub;
    bool operator==(const InsertGraphic &) const = default;
};
TAVO_RECORD(InsertGraphic, type, text, sub)
TAVO_JSON_EXTERN(InsertGraphic)

// One picture or graphic set over the clip.
struct ClipInsert {
    double s = 0;
    double e = 0;
    std::optional<QString> kind;
    std::optional<QString> display; // "card", "full"; anything else splits the picture with the speaker below
    std::optional<QString> image;
    std::optional<QString> credit;
    std::optional<QString> query;
    std::optional<QString> anchor;
    std::optional<InsertGraphic> graphic;
    bool operator==(const ClipInsert &) const = default;

    // What the insert is called: its anchor words, else its search words, else the graphic's text.
    std::optional<QString> name() const;
    // A picture whatever its graphic says; otherwise a name tag or a big number.
    bool isPicture() const { return image.has_value(); }
    bool isNameTag() const { return !isPicture() && graphic && graphic->type == QLatin1String("name"); }
};
TAVO_RECORD(ClipInsert, s, e, kind, display, image, credit, query, anchor, graphic)
TAVO_JSON_EXTERN(ClipInsert)

// The engine's check of a render.
struct ClipCheck {
    std::optional<bool> looked;
    std::optional<double> faceH;
    std::optional<double> captionH;
    std::optional<QList<QString>> problems;
    bool operator==(const ClipCheck &) const = default;
};
TAVO_RECORD(ClipCheck, looked, faceH, captionH, problems)
TAVO_JSON_EXTERN(ClipCheck)

// The engine's plan for the cut.
struct ClipPlan {
    std::optional<QString> reason;
    std::optional<QString> format; // "full", "card", "bar", "duo" or "stack"
    std::optional<QString> captionLook;
    std::optional<bool> teaser;
    std::optional<qint64> parts;
    std::optional<qint64> cuts;
    std::optional<qint64> pictures;
    std::optional<qint64> graphics;
    std::optional<ClipCheck> qc;
    bool operator==(const ClipPlan &) const = default;
};
TAVO_RECORD(ClipPlan, reason, format, captionLook, teaser, parts, cuts, pictures, graphics, qc)
TAVO_JSON_EXTERN(ClipPlan)

// The edit decisions a clip is cut with. A list that is none reads as an empty one.
struct ClipEdit {
    std::optional<bool> exact;
    std::optional<QList<QList<double>>> cuts; // pairs (start, end)
    std::optional<QList<WordFix>> fixes;
    std::optional<QList<double>> emphasis; // word midpoints
    std::optional<QList<double>> teaser;   // the cold open (start, end); empty for none
    std::optional<QList<ClipInsert>> inserts;
    std::optional<QList<QList<double>>> keepAuto; // automatic edits kept in, as (start, end)
    std::optional<ClipPlan> plan;
    bool operator==(const ClipEdit &) const = default;
};
TAVO_RECORD(ClipEdit, exact, cuts, fixes, emphasis, teaser, inserts, keepAuto, plan)
TAVO_JSON_EXTERN(ClipEdit)

// One piece of the rendered clip: where it lies in the render (out) and in the source (src).
struct RenderSegment {
    double outS = 0;
    double outE = 0;
    double srcS = 0;
    double srcE = 0;
    std::optional<QString> part;
    bool operator==(const RenderSegment &) const = default;

    // A piece of the cold open that plays before the clip proper.
    bool inColdOpen() const
    {
        return part && (*part == QLatin1String("cold_open") || *part == QLatin1String("flash"));
    }
};
TAVO_RECORD(RenderSegment, outS, outE, srcS, srcE, part)
TAVO_JSON_EXTERN(RenderSegment)

// One automatic edit the render made. Its words are read leniently: a single text is a list of one, and a
// value that is neither gives no words.
struct AutoEdit {
    QString kind = QStringLiteral("pause");
    double s = 0;
    double e = 0;
    QList<QString> words;
    bool operator==(const AutoEdit &) const = default;

    // What was taken out: "pause", "filler", "stumble" or "false_start"; an unknown kind reads as a pause.
    QString effectiveKind() const;
};
TAVO_RECORD(AutoEdit, kind, s, e, words)
TAVO_JSON_EXTERN(AutoEdit)
bool tavoDecode(json::Element e, AutoEdit &out, json::DecodeError &err);

// What the last render produced.
struct RenderTimeline {
    std::optional<double> duration;
    std::optional<QList<RenderSegment>> segments;
    std::optional<QList<double>> joins;
    std::optional<QList<AutoEdit>> autoEdits; // none or empty: the render kept no record of them
    bool operator==(const RenderTimeline &) const = default;
};
TAVO_RECORD(RenderTimeline, duration, segments, joins, autoEdits)
TAVO_JSON_EXTERN(RenderTimeline)

} // namespace tavo
