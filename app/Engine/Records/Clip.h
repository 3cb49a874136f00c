// One short clip cut from a source video, with its verdicts, edit, render, overrides, versions and reasons.
#pragma once

#include "Captions.h"
#include "ClipEdit.h"
#include "JsonFields.h"
#include "Research.h"

namespace tavo {

// One change the user asked for in words, with its outcome: "applied", "failed", anything else changed
// nothing.
struct ClipChange {
    QString prompt;
    QString note;
    QString outcome;
    QString at;
    bool operator==(const ClipChange &) const = default;
};
TAVO_RECORD(ClipChange, prompt, note, outcome, at)
TAVO_JSON_EXTERN(ClipChange)

// A stretch of the video the reasoning is about.
struct ReasoningCut {
    double start = 0;
    double end = 0;
    std::optional<QString> text;
    bool operator==(const ReasoningCut &) const = default;
};
TAVO_RECORD(ReasoningCut, start, end, text)
TAVO_JSON_EXTERN(ReasoningCut)

// Why the moment was chosen.
struct ClipReasoning {
    std::optional<QString> angle;
    std::optional<QString> hookLine;
    std::optional<QString> payoffLine;
    std::optional<QString> why;
    std::optional<QString> theme;
    std::optional<bool> anchor;
    std::optional<ReasoningCut> cut;
    std::optional<QList<BriefNumber>> numbers;
    bool operator==(const ClipReasoning &) const = default;
};
TAVO_RECORD(ClipReasoning, angle, hookLine, payoffLine, why, theme, anchor, cut, numbers)
TAVO_JSON_EXTERN(ClipReasoning)

// One earlier version the clip can go back to; a version that is not kept renders again.
struct ClipVersion {
    qint64 id = 0;
    QString at;
    QString label;
    QString title;
    std::optional<double> durationS;
    bool kept = false;
    bool operator==(const ClipVersion &) const = default;
};
TAVO_RECORD(ClipVersion, id, at, label, title, durationS, kept)
TAVO_JSON_EXTERN(ClipVersion)

// The clip's own frame format and caption choice. Read leniently: a bad value gives none and never costs the
// clip; only overrides that are not an object fail.
struct ClipOverrides {
    std::optional<QString> format; // none: the format the plan chose
    std::optional<ClipCaptions> captions;
    bool operator==(const ClipOverrides &) const = default;
};
TAVO_RECORD(ClipOverrides, format, captions)
TAVO_JSON_EXTERN(ClipOverrides)
bool tavoDecode(json::Element e, ClipOverrides &out, json::DecodeError &err);

// The audience the engine aimed the clip at; carried, never read.
struct ClipAudience {
    std::optional<QString> language;
    std::optional<QList<QString>> geos;
    std::optional<QList<QString>> anchors;
    std::optional<QString> topic;
    bool operator==(const ClipAudience &) const = default;
};
TAVO_RECORD(ClipAudience, language, geos, anchors, topic)
TAVO_JSON_EXTERN(ClipAudience)

// One choice the engine made for the clip. A source of "explore" marks an experiment.
struct ClipDecision {
    QString factor;
    QString value;
    QString source;
    std::optional<double> propensity;
    bool operator==(const ClipDecision &) const = default;

    bool isExperiment() const { return source == QLatin1String("explore"); }
};
TAVO_RECORD(ClipDecision, factor, value, source, propensity)
TAVO_JSON_EXTERN(ClipDecision)

struct Clip {
    QString id;
    QString jobId;
    QString videoId;
    qint64 rank = 0;
    double startS = 0;
    double endS = 0;
    double durationS = 0;
    std::optional<double> score;
    QString title;
    QString description;
    std::optional<QString> summary;
    std::optional<QString> subject;
    std::optional<QString> hook;
    std::optional<QString> clientReview; // "approved" or "changes"; none until the client answers
    std::optional<QString> clientNote;
    QString status; // "pending", "rendering", "ready" or "failed"
    QString review; // "unreviewed", "approved" or "rejected"
    std::optional<QString> path;
    std::optional<QString> posterPath;
    std::optional<QString> error;
    QString createdAt;
    std::optional<QList<ClipChange>> changes;
    std::optional<QList<QString>> headlines;
    std::optional<QString> captionLook; // "none": no captions
    SharedOptional<ClipEdit> edit;
    SharedOptional<RenderTimeline> timeline;
    SharedOptional<ClipOverrides> overrides;
    std::optional<QList<ClipVersion>> versions;
    std::optional<QString> channelId;
    std::optional<QString> pace;
    std::optional<QString> captionStyle;
    std::optional<QString> candidateId;
    SharedOptional<ClipAudience> audience;
    std::optional<QList<ClipDecision>> decisions;
    SharedOptional<ClipReasoning> reasoning;
    bool operator==(const Clip &) const = default;

    // The clip's experiment: its first decision made to explore; none without one.
    std::optional<ClipDecision> experiment() const;
    // The caption style the clip renders with: "none" when its override switches captions off, else the
    // override's style, else the style the override's specification extends, else the clip's own; an
    // empty id counts as none.
    std::optional<QString> resolvedCaptionStyle() const;
    // A clip waiting for or in its render takes no edit and no version restore.
    bool acceptsEdits() const
    {
        return status != QLatin1String("pending") && status != QLatin1String("rendering");
    }
};
TAVO_RECORD(Clip, id, jobId, videoId, rank, startS, endS, durationS, score, title, description, summary,
            subject, hook, clientReview, clientNote, status, review, path, posterPath, error, createdAt,
            changes, headlines, captionLook, edit, timeline, overrides, versions, channelId, pace,
            captionStyle, candidateId, audience, decisions, reasoning)
TAVO_JSON_EXTERN(Clip)

} // namespace tavo
