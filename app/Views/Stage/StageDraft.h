// The clip editor's unsaved edit of one clip, and the transcript grouped into paragraphs for it. Times are
// seconds of the clip's source video; a range is a list of two numbers, and lists of other lengths are
// ignored wherever ranges are read.
#pragma once

#include "Records/Clip.h"
#include "Records/ClipCut.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

struct StageAutoEdit;
struct StageAutoEdits;

// A closed range of word indices, lower bound first: the words selected in the transcript.
struct WordRange {
    qsizetype lo = 0;
    qsizetype hi = 0;
    bool operator==(const WordRange &) const = default;
};

// A closed range of source time.
struct TimeSpan {
    double lo = 0;
    double hi = 0;
    bool operator==(const TimeSpan &) const = default;
};

// Where a word lies relative to the clip.
enum class StageRegion { before, inside, after };

// One entry of a transcript paragraph.
struct StageItem {
    enum class Kind { word, removed, restore, start, end };
    Kind kind = Kind::word;
    qsizetype index = 0; // word: the word; removed: the automatic edit's id; restore: the cut
    qsizetype after = 0; // restore: the last cut word of the run
    bool operator==(const StageItem &) const = default;

    static StageItem word(qsizetype i) { return {Kind::word, i, 0}; }
    static StageItem removed(qsizetype id) { return {Kind::removed, id, 0}; }
    static StageItem restore(qsizetype cut, qsizetype after) { return {Kind::restore, cut, after}; }
    static StageItem start() { return {Kind::start, 0, 0}; }
    static StageItem end() { return {Kind::end, 0, 0}; }
};

// A paragraph of the transcript, identified by its first word's index.
struct StageParagraph {
    qsizetype id = 0;
    StageRegion region = StageRegion::inside;
    double at = 0; // the first word's start
    QList<StageItem> items;
    bool operator==(const StageParagraph &) const = default;
};

// Rounded to the millisecond, halves away from zero: how marks that belong to a word are stored.
double roundToMillisecond(double seconds);

// The unsaved edit. It is the records' cut state, so that filling it from a clip and turning the difference
// of two edits into one cut request each have a single implementation.
struct StageDraft : ClipCutState {
    StageDraft() = default;
    StageDraft(const ClipCutState &state) : ClipCutState(state) {}
    explicit StageDraft(const Clip &clip) : ClipCutState(ClipCutState::of(clip)) {}
    bool operator==(const StageDraft &) const = default;

    // The caption style a clip renders with: "none" when its overrides switch captions off. (Named apart
    // from the field it fills.)
    static std::optional<QString> captionStyleOf(const Clip &clip) { return clip.resolvedCaptionStyle(); }

    // In how many of the eleven parts (the times counting once) this edit differs from `other`.
    int changes(const StageDraft &other) const;
    // The cut request that turns `base` into this edit.
    ClipCutBody body(const StageDraft &base) const { return ClipCutBody::between(base, *this); }

    // Two-number ranges only, sorted by start (stable), overlapping or touching ones merged.
    static QList<QList<double>> merged(const QList<QList<double>> &ranges);

    // Whether a range of `keepAuto` holds the edit's midpoint (ends included).
    bool keeps(const StageAutoEdit &edit) const;
    // Keeps a removed automatic edit in, or lets a kept one go again.
    void toggleKeep(const StageAutoEdit &edit);

    // The fix of a word: the first whose `at` lies within 0.02 s of the word's span.
    std::optional<WordFix> fix(const TranscriptWord &word) const;
    // The first cut [c0, c1) holding the word's midpoint.
    std::optional<qsizetype> cutIndex(const TranscriptWord &word) const;
    // Whether a source time lies in a cut [c0, c1).
    bool isCut(double at) const;
    // The word spoken at a source time among words sorted by start: the last one starting at most 0.02 s
    // after it, unless the time lies 0.35 s or more past that word's end.
    static std::optional<qsizetype> word(double at, const QList<TranscriptWord> &words);

    StageRegion region(const TranscriptWord &word) const;
    // The transcript as paragraphs, with the clip's start and end, its automatic edits and the places to
    // put back cut words.
    QList<StageParagraph> paragraphs(const QList<TranscriptWord> &words, const StageAutoEdits &removed) const;
};

inline double midpoint(const TranscriptWord &word)
{
    return (word.s + word.e) * 0.5;
}

} // namespace tavo
