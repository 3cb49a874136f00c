// The re-cut request of one clip, the engine's answers to prompt edits, headline changes and re-cuts, and a
// clip's transcript.
#pragma once

#include "Clip.h"
#include "ClipEdit.h"
#include "JsonFields.h"
#include "Video.h"

namespace tavo {

// One insert as the re-cut request sends it.
struct InsertChoice {
    double s = 0;
    double e = 0;
    std::optional<QString> display; // "card", "full"; none or another value: split with the speaker below
    bool operator==(const InsertChoice &) const = default;
};
TAVO_RECORD(InsertChoice, s, e, display)
TAVO_JSON_EXTERN(InsertChoice)

// The parts of a clip a re-cut can change, as the clip editor holds them: the edit last applied, and the
// one being worked on.
struct ClipCutState {
    double start = 0;
    double end = 0;
    QList<QList<double>> cuts;
    QList<QList<double>> keepAuto;
    QList<WordFix> fixes;
    QList<double> emphasis;
    QList<double> teaser; // (start, end), or empty for no cold open
    QList<ClipInsert> inserts;
    std::optional<QString> look;
    std::optional<QString> captionStyle; // "none": captions off
    std::optional<QString> format;
    std::optional<QString> headline;
    bool operator==(const ClipCutState &) const = default;

    // The state a clip carries: its edit's lists (none read as empty), its caption look, the caption style it
    // renders with, its overridden format, else its planned one, else "full", and its title as the headline.
    static ClipCutState of(const Clip &clip);
};

// The re-cut request: only what changed. An absent member leaves that part of the clip as it is; a present
// list replaces the clip's whole list, and an empty one clears it.
struct ClipCutBody {
    std::optional<double> startS;
    std::optional<double> endS;
    std::optional<QList<QList<double>>> cuts;
    std::optional<QList<WordFix>> fixes;
    std::optional<QList<double>> emphasis;
    std::optional<QList<double>> teaser;
    std::optional<QList<InsertChoice>> inserts;
    std::optional<QList<QList<double>>> keepAuto;
    std::optional<QString> look; // "none" switches captions off
    std::optional<QString> format;
    std::optional<QString> headline;
    std::optional<bool> refresh; // render again without changes
    std::optional<QString> pace;
    std::optional<QString> captionStyle;
    bool operator==(const ClipCutBody &) const = default;

    // The body that turns the applied edit into the working one. Start and end travel together; a caption
    // style changed to "none" travels as the look "none". Never sets `refresh` or `pace`.
    static ClipCutBody between(const ClipCutState &applied, const ClipCutState &working);
    // Nothing to send.
    bool isEmpty() const { return *this == ClipCutBody{}; }
};
TAVO_RECORD(ClipCutBody, startS, endS, cuts, fixes, emphasis, teaser, inserts, keepAuto, look, format,
            headline, refresh, pace, captionStyle)
TAVO_JSON_EXTERN(ClipCutBody)

// One spoken word with its times in the source video.
struct TranscriptWord {
    QString w; // as transcribed, punctuation included
    double s = 0;
    double e = 0;
    bool operator==(const TranscriptWord &) const = default;
};
TAVO_RECORD(TranscriptWord, w, s, e)
TAVO_JSON_EXTERN(TranscriptWord)

struct ClipTranscript {
    QString clipId;
    std::optional<QList<TranscriptWord>> words; // none: the clip was made before word editing
    bool operator==(const ClipTranscript &) const = default;
};
TAVO_RECORD(ClipTranscript, clipId, words)
TAVO_JSON_EXTERN(ClipTranscript)

// The answer of a prompt edit of a whole video.
struct VideoEditResult {
    QString note;
    std::optional<Job> job; // the clips render again
    bool operator==(const VideoEditResult &) const = default;
};
TAVO_RECORD(VideoEditResult, note, job)
TAVO_JSON_EXTERN(VideoEditResult)

// The answer of a prompt edit of one clip.
struct ClipEditResult {
    Clip clip;
    QString note;
    std::optional<Job> job;
    bool operator==(const ClipEditResult &) const = default;
};
TAVO_RECORD(ClipEditResult, clip, note, job)
TAVO_JSON_EXTERN(ClipEditResult)

// The answer of a headline change, a re-cut and a version restore.
struct HeadlineResult {
    Clip clip;
    std::optional<Job> job;
    bool operator==(const HeadlineResult &) const = default;
};
TAVO_RECORD(HeadlineResult, clip, job)
TAVO_JSON_EXTERN(HeadlineResult)

} // namespace tavo
