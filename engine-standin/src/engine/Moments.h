// Where the stand-in puts its clips and what it says in them: evenly spaced moments of the strategy's
// length range instead of moments an AI found, and words from a sidecar file or a plainly fake text.
#pragma once

#include "Model.h"

#include <optional>

namespace tavo::standin {

// Clips for up to `count` moments of `video`, apart from the clips the video already has, each as long as
// the strategy asks (`minS` to `maxS` of what plays, less the pauses and fillers a render takes out when
// `tighten` is set): evenly spread for a first cut, in the largest free stretches beside `existing`. Fewer
// when the video holds no more of that length; one shorter clip only when the whole video plays shorter than
// `minS`. Identifiers are left empty. Each has a made-up score (0-100, falling with its rank), the strategy's
// topics in turn as its subject and a stand-in summary.
QList<Clip> placeMoments(const Video &video, const Job &job, const Strategy &strategy, qint64 count,
                         const QList<Clip> &existing, const QList<TranscriptWord> &words, bool tighten);

// The words of "<video>.words.json" or "<video without extension>.words.json" beside the video, with the
// sidecar's path: a JSON list of {"w", "s", "e"} or an object with such a list under "words".
std::optional<std::pair<VideoWords, QString>> sidecarWords(const QString &videoPath);

// A clearly fake transcript spread over `duration` seconds.
VideoWords standInWords(double duration);

// The words of [from, to). Inline: the inserts' test builds Inserts.cpp without the rest of the engine.
inline QList<TranscriptWord> wordsBetween(const QList<TranscriptWord> &words, double from, double to)
{
    QList<TranscriptWord> inside;
    for (const TranscriptWord &word : words) {
        if (word.s >= from && word.e <= to)
            inside.append(word);
    }
    return inside;
}

} // namespace tavo::standin
