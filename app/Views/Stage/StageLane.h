// The timeline lane's geometry, without widgets: where the cold open, the clip body and each source time sit
// across the lane, the shapes it draws, the jump a click on the marks picks and the render time a scrub
// seeks to. The lane is drawn in the unsaved edit's source seconds; the player runs in render seconds.
#pragma once

#include "StageJumps.h"
#include "StageTiming.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>

#include <optional>

namespace tavo {

struct StageLane {
    StageDraft draft;
    qreal width = 0;

    static constexpr qreal kHeight = 47;
    static constexpr qreal kMarksBottom = 15; // a press at or above this picks, below it scrubs
    static constexpr qreal kPickReach = 11;

    bool teaserValid() const { return draft.teaser.size() == 2; }
    double teaserLength() const { return teaserValid() ? draft.teaser[1] - draft.teaser[0] : 0; }
    // At least 22 points for a cold open of any length, 0 without one.
    qreal teaserWidth() const;
    // 5 points between the cold open and the body.
    qreal gap() const;
    qreal bodyLeft() const { return teaserWidth() + gap(); }
    qreal bodyWidth() const { return std::max(width - bodyLeft(), 1.0); }
    // The track under the marks strip.
    static QRectF track(qreal width) { return {0, 20, width, kHeight - 27}; }

    // Unclamped mappings between source seconds and lane points.
    qreal x(double source) const;
    double source(qreal x) const;

    // A jump's mark: over its middle, kept within the clip.
    qreal markX(const StageJump &jump) const;
    // The jump a click on the marks strip at `x` picks: the nearest mark within 11 points, the earlier on a
    // tie; none otherwise.
    std::optional<qsizetype> pick(qreal x, const QList<StageJump> &jumps) const;
    // The render time a scrub at `x` seeks to: across the cold-open block by the rendered cold open, else
    // through the clip's source time (clamped to the clip) and `timing`.
    double scrubTarget(qreal x, const StageTiming &timing) const;
    // Where the playhead is drawn for a render time.
    qreal playheadX(double time, const StageTiming &timing) const;

    // One shape of the lane. `tone` names the colour, resolved when drawn.
    struct Shape {
        enum class Kind { teaser, body, removal, cut, tick, insert, selection, mark, pickLine };
        enum class Tone { mark, text, faint, canvas };
        Kind kind = Kind::body;
        QRectF rect;
        Tone tone = Tone::text;
        qreal opacity = 1;
        qreal radius = 0;
        QPolygonF triangle;            // a mark's
        std::optional<qsizetype> jump; // a mark's or a pick line's jump id
    };
    // Every shape but the playhead, back to front; removals, cuts, ticks and inserts lie within the body.
    QList<Shape> shapes(const QList<TranscriptWord> &words, const StageAutoEdits &removed,
                        const QList<StageJump> &jumps, std::optional<qsizetype> picked,
                        std::optional<TimeSpan> selection, bool hover) const;
};

} // namespace tavo
