// The two clocks of the clip editor: source time (words, cuts, the cold open) and render time (the player,
// which plays the cold open first and then the kept stretches, perhaps a little faster or slower).
#pragma once

#include "StageAutoEdits.h"
#include "StageDraft.h"

namespace tavo {

struct StageTiming {
    double start = 0;
    double end = 0;
    QList<QList<double>> cuts;
    QList<double> teaser; // [from, to] or empty
    std::optional<double> rendered;
    QList<RenderSegment> segments;
    // What the render takes out by itself (pauses, filler words) and the edit lets go: cut like `cuts`.
    QList<QList<double>> autoCuts;
    bool operator==(const StageTiming &) const = default;

    // The timing of an edit alone: what the clip will run once the edit is rendered.
    static StageTiming of(const StageDraft &draft);
    // The same, less what the render takes out by itself: the length the clip will have.
    static StageTiming of(const StageDraft &draft, const StageAutoEdits &removed);
    // The timing of the applied edit and the clip's render: what the player shows. Every seek and the
    // player's word look-up use it.
    static StageTiming applied(const StageDraft &base, const Clip &clip);

    struct Moment {
        double time = 0;     // source time
        bool teaser = false; // in the cold open
        bool operator==(const Moment &) const = default;
    };

    // The kept stretches of source time, as closed ranges in order.
    QList<QList<double>> spans() const;
    // The expected rendered length.
    double length() const;
    // The cold open's length in the render.
    double teaserRendered() const;
    // Render time of a source time.
    double render(double source) const;
    // Source time of a render time, and whether it is in the cold open.
    Moment source(double render) const;

private:
    double teaserLength() const;
    double scale() const;
    QList<RenderSegment> played() const;
};

} // namespace tavo
