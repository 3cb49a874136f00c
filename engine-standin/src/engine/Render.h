// Cutting one clip out of its source with ffmpeg: the clip's span less its cuts, centre-cropped to a
// vertical frame and scaled, with a poster image.
#pragma once

#include <Records/Clip.h>

#include <QString>

#include <functional>
#include <optional>

namespace tavo::standin {

// The stretches of the source the clip keeps, in order: its span less the cuts the user made.
QList<std::pair<double, double>> keptRanges(const Clip &clip);
// Where each kept stretch lands in the rendered clip.
RenderTimeline timelineOf(const Clip &clip);

struct RenderResult {
    std::optional<QString> error; // a sentence for the user; none on success
};

// Renders `clip` from `source` into `videoPath` and `posterPath`. `cancelled` is asked while ffmpeg runs;
// when it answers true ffmpeg is stopped and the result is an error.
RenderResult renderClip(const QString &source, const Clip &clip, const QString &videoPath,
                        const QString &posterPath, const std::function<bool()> &cancelled);

} // namespace tavo::standin
