// Reference clips: short clips that look right for a client, with what the engine measured and read in them.
//
// The engine's readings (`ReferenceRead`, `ReferenceSynthesis`) are free-form and change with the engine, so
// they decode leniently: a field that is missing or does not fit takes its default and the rest stays.
// `ReferenceProfile` fills absent fields with zeros but still fails on a value of the wrong type.
#pragma once

#include "JsonFields.h"

namespace tavo {

// The reader's words for a shape key ("question_answer" -> "question-and-answer"); other keys unchanged.
QString referenceShapeWord(const QString &shape);
// The reader's words for a payoff key ("guest" -> "the guest"); other keys unchanged.
QString referencePayoffWord(const QString &payoffBy);

// The engine's reading of one reference clip.
struct ReferenceRead {
    struct Beat {
        QString kind;
        double s = 0;
        double at = 0; // seconds into the clip
        std::optional<QString> line;
        bool operator==(const Beat &) const = default;
    };
    // Captions as read from reference clips.
    struct Captions {
        std::optional<QString> case_; // "upper", "lower" or "mixed"
        std::optional<qint64> wordsPerLine;
        std::optional<QString> position; // "upper", "middle" or "lower"
        std::optional<QString> highlight;
        std::optional<bool> headline;
        bool operator==(const Captions &) const = default;
    };

    QString shape;
    QString payoffBy;
    QList<Beat> beats;
    QString opens;
    QString ends;
    QString cutOut;
    std::optional<Captions> captions;
    QString layout;
    QString onScreen;
    QList<QString> rules;
    QString took; // what the engine took from the clip, in one line
    std::optional<double> tailS;
    QList<QString> inferred;
    bool operator==(const ReferenceRead &) const = default;
};
TAVO_RECORD(ReferenceRead::Beat, kind, s, at, line)
TAVO_JSON_EXTERN(ReferenceRead::Beat)
TAVO_RECORD(ReferenceRead::Captions, case_, wordsPerLine, position, highlight, headline)
TAVO_JSON_EXTERN(ReferenceRead::Captions)
TAVO_RECORD(ReferenceRead, shape, payoffBy, beats, opens, ends, cutOut, captions, layout, onScreen, rules,
            took, tailS, inferred)
TAVO_JSON_EXTERN(ReferenceRead)
// Fails only when the value is not an object; every field falls back to its default.
bool tavoDecode(json::Element e, ReferenceRead &out, json::DecodeError &err);

// The engine's reading of all of a client's reference clips together.
struct ReferenceSynthesis {
    qint64 references = 0;
    QList<QString> shapes; // shape keys, in order
    std::optional<QString> payoffBy;
    std::optional<double> hookS;
    std::optional<double> payoffAt;
    std::optional<double> tailS;
    std::optional<ReferenceRead::Captions> captions;
    std::optional<QString> layout;
    std::optional<QString> onScreen;
    QList<QString> rules;
    QList<QString> took;
    std::optional<double> wordsPerS;
    bool operator==(const ReferenceSynthesis &) const = default;

    // The N of the first "one person N%" in `onScreen`, when there is one.
    std::optional<qint64> onePersonPercent() const;
    // The references keep to one person: at least 85% one person and no listener cutaways.
    bool holdsOnePerson() const;
    // Spoken at 3.3 words a second or more.
    bool isBrisk() const { return wordsPerS && *wordsPerS >= 3.3; }
};
TAVO_RECORD(ReferenceSynthesis, references, shapes, payoffBy, hookS, payoffAt, tailS, captions, layout,
            onScreen, rules, took, wordsPerS)
TAVO_JSON_EXTERN(ReferenceSynthesis)
// Fails only when the value is not an object; every field falls back to its default.
bool tavoDecode(json::Element e, ReferenceSynthesis &out, json::DecodeError &err);

// The pacing measured across a client's reference clips.
struct ReferenceProfile {
    qint64 references = 0;
    double cutsPerMinute = 0;
    double medianShotS = 0;
    double tightShotS = 0;
    double looseShotS = 0;
    double shortestShotS = 0;
    double seconds = 0;
    double firstCutS = 0;
    bool operator==(const ReferenceProfile &) const = default;
};
TAVO_RECORD(ReferenceProfile, references, cutsPerMinute, medianShotS, tightShotS, looseShotS, shortestShotS,
            seconds, firstCutS)
TAVO_JSON_EXTERN(ReferenceProfile)
// Absent or null fields are zero; a value of the wrong type fails.
bool tavoDecode(json::Element e, ReferenceProfile &out, json::DecodeError &err);

// One reference clip of a client; `id` is its identity.
struct ClipReference {
    QString id;
    QString workspaceId;
    QString label;
    QString source;
    double seconds = 0; // 0 or less: the engine could not measure the clip, and `note` says why
    qint64 cuts = 0;
    double cutsPerMinute = 0;
    double medianShotS = 0;
    std::optional<double> tightShotS;
    std::optional<double> looseShotS;
    double shortestShotS = 0;
    std::optional<double> firstCutS;
    qint64 width = 0;
    qint64 height = 0;
    QString note;
    QString createdAt;
    std::optional<ReferenceRead> read;
    std::optional<QString> readStatus; // "reading", "failed" or another word of the engine
    bool operator==(const ClipReference &) const = default;

    bool isMeasured() const { return seconds > 0; }
    // The label, or "Reference" when the user gave none.
    QString displayLabel() const { return label.isEmpty() ? QStringLiteral("Reference") : label; }
};
TAVO_RECORD(ClipReference, id, workspaceId, label, source, seconds, cuts, cutsPerMinute, medianShotS,
            tightShotS, looseShotS, shortestShotS, firstCutS, width, height, note, createdAt, read,
            readStatus)
TAVO_JSON_EXTERN(ClipReference)

// The answer to removing a reference clip.
struct ReferenceSet {
    QList<ClipReference> references;
    std::optional<ReferenceProfile> profile;
    std::optional<double> targetGap;
    qint64 enough = 0;
    bool operator==(const ReferenceSet &) const = default;
};
TAVO_RECORD(ReferenceSet, references, profile, targetGap, enough)
TAVO_JSON_EXTERN(ReferenceSet)

} // namespace tavo
