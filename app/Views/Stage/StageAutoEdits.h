// What a render takes out by itself (pauses, filler words, stumbles, false starts): as the render reported
// them, or worked out from the words when it reported none.
#pragma once

#include "StageDraft.h"

#include <QMap>

namespace tavo {

struct StageAutoEdit {
    enum class Kind { pause, filler, stumble, falseStart };
    qsizetype id = 0; // its position in the sorted list
    Kind kind = Kind::pause;
    double s = 0;
    double e = 0;
    QList<QString> words; // empty for a pause
    bool removed = false; // the render takes it out
    bool guessed = false; // worked out from the words
    bool operator==(const StageAutoEdit &) const = default;

    double midpoint() const { return (s + e) * 0.5; }
    // The capsule's text: "0.8 s pause", "filler", "stumble", "false start".
    QString label() const;
    // The non-empty words joined with single spaces.
    QString said() const;
    QString help(bool kept) const;
};

struct StageAutoEdits {
    QList<StageAutoEdit> items; // sorted by start
    bool guessed = false;
    QMap<qsizetype, qsizetype> byWord; // word index -> position of the edit covering its midpoint

    StageAutoEdits() = default;
    // The reported edits of `timeline` when it has any, else those guessed from `words`; only those
    // overlapping the clip of `draft`. `tightened`: the clip's pauses are tightened.
    StageAutoEdits(const SharedOptional<RenderTimeline> &timeline, const QList<TranscriptWord> &words,
                   const StageDraft &draft, bool tightened);
    bool operator==(const StageAutoEdits &) const = default;

    std::optional<StageAutoEdit> removal(qsizetype word) const;

    // The nine filler words, lower case.
    static bool isFiller(const QString &word);

private:
    static QList<StageAutoEdit> guess(const QList<TranscriptWord> &words, const StageDraft &draft,
                                      bool tightened);
};

// "%.1f" of a length floored at 0, written with a point whatever the locale.
QString oneDecimal(double seconds);

} // namespace tavo
