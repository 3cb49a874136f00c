/*
 * Maps between source seconds, render seconds and points across the lane, and builds the list of
 * shapes to draw. The cold open takes a block at the left, then comes a gap, and the clip body
 * fills the rest; x() and source() convert within the body, and the other methods build on them.
 * Scrubbing and the playhead go through StageTiming, because a point on the lane stands for source
 * time while the player counts render time. The results follow from `draft`, `width` and the
 * arguments, with no state kept between calls.
 */
#include "StageLane.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

// What a reader counts as characters: an emoji or an accented letter is one.
int characters(const QString &text)
{
    // toNextBoundary() returns -1 once the end is passed, which stops the loop; an empty text
    // counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

qreal StageLane::teaserWidth() const
{
    const double length = teaserLength();
    if (!teaserValid() || !(length > 0))
        return 0;
    // The block gets its share of clip plus cold open: at 400 points, 4 s beside a 40 s clip gives
    // 400 * 4 / 44, about 36. One second would give under 10 and is raised to 22.
    return std::max(22.0, length * width / std::max((draft.end - draft.start) + length, 1.0));
}

qreal StageLane::gap() const
{
    return teaserValid() && draft.teaser[0] < draft.teaser[1] ? 5 : 0;
}

qreal StageLane::x(double source) const
{
    // The floor of 0.1 s keeps an empty clip from dividing by zero; source() needs none, as
    // bodyWidth() is at least 1.
    return bodyLeft() + bodyWidth() * (source - draft.start) / std::max(draft.end - draft.start, 0.1);
}

double StageLane::source(qreal x) const
{
    return draft.start + (draft.end - draft.start) * (x - bodyLeft()) / bodyWidth();
}

qreal StageLane::markX(const StageJump &jump) const
{
    // std::clamp requires its low bound not to exceed the high one, so the upper bound is raised
    // to the start if the end lies before it.
    return x(std::clamp((jump.s + jump.e) / 2, draft.start, std::max(draft.start, draft.end)));
}

std::optional<qsizetype> StageLane::pick(qreal at, const QList<StageJump> &jumps) const
{
    const StageJump *best = nullptr;
    qreal bestDistance = 0;
    for (const StageJump &jump : jumps) {
        const qreal distance = std::abs(at - markX(jump));
        if (!best || distance < bestDistance) {
            best = &jump;
            bestDistance = distance;
        }
    }
    if (!best || bestDistance > kPickReach)
        return std::nullopt;
    return best->id;
}

double StageLane::scrubTarget(qreal at, const StageTiming &timing) const
{
    const qreal x = std::clamp<qreal>(at, 0, std::max<qreal>(width, 0));
    const qreal teaser = teaserWidth();
    // The gap is scaled like the block: with 36 points for 4 rendered seconds, 18 gives 2 s and 40
    // about 4.4 s. A cold open that renders to nothing falls through to the body, where the clamp
    // gives the clip's start.
    if (teaser > 0 && x < teaser + gap()) {
        const double rendered = timing.teaserRendered();
        if (rendered > 0)
            return x / teaser * rendered;
    }
    const double s = std::clamp(source(x), draft.start, std::max(draft.start, draft.end));
    return timing.render(s);
}

qreal StageLane::playheadX(double time, const StageTiming &timing) const
{
    const StageTiming::Moment moment = timing.source(time);
    const qreal teaser = teaserWidth();
    const double rendered = timing.teaserRendered();
    if (moment.teaser && teaser > 0 && rendered > 0)
        return teaser * std::min(time / rendered, 1.0);
    return x(std::clamp(moment.time, draft.start, std::max(draft.start, draft.end)));
}

QList<StageLane::Shape> StageLane::shapes(const QList<TranscriptWord> &words, const StageAutoEdits &removed,
                                          const QList<StageJump> &jumps, std::optional<qsizetype> picked,
                                          std::optional<TimeSpan> selection, bool hover) const
{
    using Kind = Shape::Kind;
    using Tone = Shape::Tone;
    QList<Shape> out;
    const QRectF t = track(width);
    const double start = draft.start;
    const double end = draft.end;
    const qreal teaser = teaserWidth();
    if (teaser > 0)
        out.append({Kind::teaser, QRectF(0, t.top(), teaser, t.height()), Tone::mark, 0.85, 5, {}, {}});
    const QRectF body(bodyLeft(), t.top(), bodyWidth(), t.height());
    out.append({Kind::body, body, Tone::text, hover ? 0.12 : 0.09, 5, {}, {}});

    // `least` keeps a short span visible: at 9 points a second, a removal of 0.05 s would be under
    // half a point wide.
    const auto span = [&](double a, double b, qreal least) {
        const qreal x1 = x(a);
        const qreal x2 = x(b);
        return QRectF(x1, body.top(), std::max(x2 - x1, least), body.height());
    };
    for (const StageAutoEdit &edit : removed.items) {
        // A removal the user keeps gets no shade, since that stretch plays; its mark is still
        // drawn below.
        if (!edit.removed || draft.keeps(edit) || !(start < edit.e && edit.s < end))
            continue;
        out.append({Kind::removal,
                    span(std::max(edit.s, start), std::min(edit.e, end), 1),
                    Tone::canvas,
                    0.55,
                    0,
                    {},
                    {}});
    }
    for (const QList<double> &cut : draft.cuts) {
        if (cut.size() != 2 || !(start < cut[1] && end > cut[0]))
            continue;
        out.append({Kind::cut,
                    span(std::max(start, cut[0]), std::min(end, cut[1]), 1.5),
                    Tone::canvas,
                    0.75,
                    0,
                    {},
                    {}});
    }
    for (const TranscriptWord &word : words) {
        const double m = midpoint(word);
        if (m < start || m > end)
            continue;
        // The body is 20 high, so a tick stops at 12: five characters give 11.5, six would give
        // 12.8.
        const qreal height = std::min<qreal>(1.3 * characters(word.w) + 5, body.height() - 8);
        const QRectF bar(x(m) - 0.75, body.center().y() - height / 2, 1.5, height);
        out.append({Kind::tick, bar, Tone::text, draft.isCut(m) ? 0.14 : 0.45, 0.75, {}, {}});
    }
    for (const ClipInsert &insert : draft.inserts) {
        if (!(start < insert.e && insert.s < end))
            continue;
        const qreal x1 = x(std::max(start, insert.s));
        const qreal x2 = x(std::min(end, insert.e));
        out.append({Kind::insert,
                    QRectF(x1, body.bottom() - 4, std::max(x2 - x1, 3.0), 3),
                    Tone::mark,
                    1,
                    1.5,
                    {},
                    {}});
    }
    if (selection) {
        const qreal l = x(std::max(selection->lo, start));
        const qreal r = x(std::min(end, selection->hi));
        // A selection wholly outside the clip ends up with its edges reversed after trimming and
        // is dropped.
        if (l < r)
            out.append({Kind::selection,
                        QRectF(l, t.top() - 1, std::max(r - l, 2.0), t.height() + 2),
                        Tone::mark,
                        0.22,
                        3,
                        {},
                        {}});
    }
    for (const StageJump &jump : jumps) {
        const qreal mx = markX(jump);
        const bool isPicked = picked == jump.id;
        // Kept wins over picked, so a picked kept jump is told apart by its line, not by its
        // mark's colour.
        const Tone tone = jump.kept ? Tone::mark : isPicked ? Tone::text : Tone::faint;
        const QPolygonF triangle({QPointF(mx - 4.5, 1), QPointF(mx + 4.5, 1), QPointF(mx, 9.5)});
        out.append({Kind::mark, triangle.boundingRect(), tone, 1, 0, triangle, jump.id});
        if (isPicked)
            out.append({Kind::pickLine,
                        QRectF(mx - 0.5, t.top() - 2, 1, t.height() + 4),
                        tone,
                        0.85,
                        0,
                        {},
                        jump.id});
    }
    return out;
}

} // namespace tavo
