// Cutting one clip out of its source with ffmpeg: the clip's span less its cuts, centre-cropped to a
// vertical frame and scaled, with a poster image.
#pragma once

#include <Records/Clip.h>
#include <Records/ClipCut.h>

#include <QString>

#include <functional>
#include <optional>

namespace tavo::standin {

// What the render takes out by itself when the client's pauses are tightened: every pause of 0.75 s or more
// between two of the clip's words, whether or not they were cut, and every filler word ("um", "uh", ...)
// outside the user's cuts, in time order. Kept-in ones are listed too; the render keeps those.
QList<AutoEdit> autoEditsOf(const Clip &clip, const QList<TranscriptWord> &words);
// The stretches of the source the clip plays after its cold open, in order: its span less the cuts the user
// made and less the automatic edits of `found` the user did not keep in.
QList<std::pair<double, double>> keptRanges(const Clip &clip, const QList<AutoEdit> &found = {});
// What the render plays: the cold open first (part "cold_open"), then the kept stretches; the automatic edits
// found when `tighten` is set.
RenderTimeline timelineOf(const Clip &clip, const QList<TranscriptWord> &words, bool tighten);

struct RenderResult {
    std::optional<QString> error; // a sentence for the user; none on success
    bool sound = false;           // the rendered file carries an audio track
    QString detail; // with an error: what the tool said, working file names and all, for the log
};

// What the stand-in's check of a rendered clip finds, in this order: a clip without sound, and a clip
// shorter than the client's minimum length (`minimumS` whole seconds; 0 or less: no minimum).
QList<QString> qualityProblems(bool sound, double durationS, qint64 minimumS);

// Renders the segments of `timeline` from `source` into `videoPath` and `posterPath`. `cancelled` is asked
// while ffmpeg runs; when it answers true ffmpeg is stopped and the result is an error. While `diskFull`
// answers true (the full-disk test switch) each step fails as ffmpeg does on a full disk.
RenderResult renderClip(const QString &source, const Clip &clip, const RenderTimeline &timeline,
                        const QString &videoPath, const QString &posterPath,
                        const std::function<bool()> &cancelled, const std::function<bool()> &diskFull = {});

} // namespace tavo::standin
