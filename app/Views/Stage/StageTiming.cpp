/*
 * Maps source time to render time and back, and works out the kept stretches and the expected
 * length of an edit. If the render's own pieces are known, they decide the mapping; if not, it is
 * estimated from the cold open's length followed by the kept stretches, scaled towards the
 * render's real duration. render() and source() each hold both paths, so a change to one mapping
 * needs the matching change in the other.
 */
#include "StageTiming.h"

#include <algorithm>

namespace tavo {

StageTiming StageTiming::of(const StageDraft &draft)
{
    return StageTiming{draft.start, draft.end, draft.cuts, draft.teaser, std::nullopt, {}, {}};
}

StageTiming StageTiming::of(const StageDraft &draft, const StageAutoEdits &removed)
{
    StageTiming timing = of(draft);
    for (const StageAutoEdit &edit : removed.items) {
        if (edit.removed && !draft.keeps(edit))
            timing.autoCuts.append({edit.s, edit.e});
    }
    return timing;
}

StageTiming StageTiming::applied(const StageDraft &base, const Clip &clip)
{
    StageTiming timing = of(base);
    timing.rendered = clip.durationS;
    if (clip.timeline && clip.timeline->segments)
        timing.segments = *clip.timeline->segments;
    return timing;
}

double StageTiming::teaserLength() const
{
    return teaser.size() == 2 ? std::max(teaser[1] - teaser[0], 0.0) : 0.0;
}

QList<QList<double>> StageTiming::spans() const
{
    QList<QList<double>> kept;
    double c = start;
    // c marks how far the walk has come. Start 10, end 30 and a cut from 15 to 18 give 10 to 15
    // and 18 to 30. A cut across the start only moves c on, and one past the end leaves no last
    // stretch.
    for (const QList<double> &cut : StageDraft::merged(cuts + autoCuts)) {
        if (!(start < cut[1] && end > cut[0]))
            continue;
        if (c < cut[0])
            kept.append({c, cut[0]});
        c = std::max(c, cut[1]);
    }
    if (end > c)
        kept.append({c, end});
    return kept;
}

namespace {

double total(const QList<QList<double>> &spans)
{
    double sum = 0;
    for (const QList<double> &span : spans)
        sum += span[1] - span[0];
    return sum;
}

} // namespace

double StageTiming::length() const
{
    return teaserLength() + total(spans());
}

double StageTiming::scale() const
{
    if (!rendered)
        return 1;
    const double kept = total(spans());
    if (kept <= 0.5)
        return 1;
    // Render seconds per kept source second: a 27 s render with a 2 s cold open and 20 s kept
    // gives 1.25, which is held to 1.15.
    return std::clamp((*rendered - teaserLength()) / kept, 0.5, 1.15);
}

QList<RenderSegment> StageTiming::played() const
{
    QList<RenderSegment> out;
    for (const RenderSegment &segment : segments) {
        if (!segment.inColdOpen())
            out.append(segment);
    }
    return out;
}

double StageTiming::teaserRendered() const
{
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->inColdOpen())
            return std::max(it->outE, 0.0);
    }
    return teaserLength();
}

double StageTiming::render(double x) const
{
    // Cold open pieces are left out, so a moment that also plays there maps to its place in the
    // body.
    const QList<RenderSegment> played = this->played();
    if (!played.isEmpty()) {
        for (const RenderSegment &segment : played) {
            if (!(x < segment.srcE))
                continue;
            // A time that was cut out lands on the start of the next piece.
            if (x <= segment.srcS)
                return segment.outS;
            const double source = segment.srcE - segment.srcS;
            const double rate = source > 0.001 ? (segment.outE - segment.outS) / source : 1.0;
            return segment.outS + (x - segment.srcS) * rate;
        }
        return played.last().outE;
    }
    double sum = 0;
    for (const QList<double> &span : spans()) {
        if (span[0] >= x)
            break;
        sum += std::min(span[1], x) - span[0];
    }
    return teaserLength() + sum * scale();
}

StageTiming::Moment StageTiming::source(double t) const
{
    if (!segments.isEmpty()) {
        for (const RenderSegment &segment : segments) {
            if (!(t < segment.outE))
                continue;
            const double source = segment.srcE - segment.srcS;
            // The floor keeps the division below from dividing by zero when a piece has no render
            // length.
            const double rate =
                source > 0.001 ? std::max((segment.outE - segment.outS) / source, 0.001) : 1.0;
            const double time = std::min(segment.srcS + std::max(t - segment.outS, 0.0) / rate, segment.srcE);
            return {time, segment.inColdOpen()};
        }
        return {segments.last().srcE, segments.last().inColdOpen()};
    }
    const double length = teaserLength();
    if (teaser.size() == 2 && length > 0 && t < length)
        return {teaser[0] + t, true};
    // What is left of t after the cold open, in source seconds; each stretch passed is taken off
    // it.
    double u = std::max(t - length, 0.0) / scale();
    for (const QList<double> &span : spans()) {
        const double stretch = span[1] - span[0];
        if (u <= stretch)
            return {span[0] + u, false};
        u -= stretch;
    }
    return {end, false};
}

} // namespace tavo
