/*
 * Computes how the transcript is laid out, coloured, hit and scrolled, from plain values and
 * without keeping state. Sizes are broken into rows once in `arrange`, which both the measuring
 * and the placing call, so the two agree as long as they are given the same width. For a word's
 * look, its state is first gathered from the edit, selection and playhead, and the look is then
 * derived from that state alone. The geometry functions work on rectangles keyed by word index and
 * rely on the map's ascending order.
 */
#include "StageFlow.h"

#include "StageStyle.h"
#include "Views/Format.h"

#include <QtMath>

#include <algorithm>
#include <limits>

namespace tavo {

// ---- StageFlow

QList<StageFlow::Row> StageFlow::arrange(const QList<QSizeF> &sizes, qreal width) const
{
    // Starts with one empty row, so `rows.last()` is valid even without pieces and the height is
    // then 0.
    QList<Row> rows{Row{}};
    qreal x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // The test on `x` keeps a piece wider than the line from leaving an empty row before it.
        // At width 100, pieces 60, 30 and 20 wide break before the third, as 90 + 20 exceeds 100.
        if (x > 0 && x + size.width() > width) {
            const Row &last = rows.last();
            rows.append(Row{{}, {}, last.y + last.height + lineGap, 0});
            x = 0;
        }
        Row &row = rows.last();
        row.indices.append(i);
        row.xs.append(x);
        row.height = std::max(row.height, size.height());
        x += size.width();
    }
    return rows;
}

QSizeF StageFlow::sizeThatFits(const QList<QSizeF> &sizes, std::optional<qreal> width) const
{
    const qreal w = width.value_or(kUnproposedWidth);
    const QList<Row> rows = arrange(sizes, w);
    return {w, rows.last().y + rows.last().height};
}

QList<QPointF> StageFlow::place(const QList<QSizeF> &sizes, const QRectF &bounds) const
{
    // Each index lands in exactly one row, so every point gets set. A piece 12 high in a row 20
    // high sits 4 below the row's top.
    QList<QPointF> points(sizes.size());
    for (const Row &row : arrange(sizes, bounds.width())) {
        for (qsizetype k = 0; k < row.indices.size(); ++k) {
            const qsizetype i = row.indices[k];
            points[i] = QPointF(bounds.left() + row.xs[k],
                                bounds.top() + row.y + (row.height - sizes[i].height()) / 2);
        }
    }
    return points;
}

// ---- word state and look

StageWordState StageWordState::of(qsizetype i, const QList<TranscriptWord> &words, const StageDraft &draft,
                                  std::optional<WordRange> selection, std::optional<qsizetype> current,
                                  const StageAutoEdits &removed)
{
    const TranscriptWord &word = words[i];
    const double m = midpoint(word);
    const std::optional<WordFix> fix = draft.fix(word);
    // Guards the indexing below, as the teaser list may be empty or of another length.
    const bool hasTeaser = draft.teaser.size() == 2;
    const auto inTeaser = [&](double at) {
        return hasTeaser && draft.teaser[0] <= at && at <= draft.teaser[1];
    };
    const auto contains = [&](qsizetype k) { return selection && selection->lo <= k && k <= selection->hi; };

    StageWordState state;
    state.text = fix ? fix->text : word.w;
    state.region = draft.region(word);
    state.cut = draft.cutIndex(word).has_value();
    state.selected = contains(i);
    state.current = current == i;
    // Emphasis is stored as times, so a mark belongs to each word whose span, widened by 0.02 s at
    // both ends, holds it.
    state.starred = std::any_of(draft.emphasis.begin(), draft.emphasis.end(),
                                [&](double v) { return word.s - 0.02 <= v && v <= word.e + 0.02; });
    state.fixed = fix.has_value();
    state.teaser = inTeaser(m) && draft.start <= m && m <= draft.end;
    // The explanation is set for a kept edit too, while `taken` needs an edit that removes and has
    // not been kept.
    if (const std::optional<StageAutoEdit> edit = removed.removal(i)) {
        const bool kept = draft.keeps(*edit);
        state.taken = edit->removed && !kept;
        state.why = edit->help(kept);
    }
    // The joins describe the band that gets drawn, and selection outranks the teaser. `contains`
    // only compares numbers, so i - 1 and i + 1 may lie outside the list; the teaser branch reads
    // the neighbours and must check the bounds.
    if (state.selected) {
        state.joinsBefore = contains(i - 1);
        state.joinsAfter = contains(i + 1);
    } else if (state.teaser) {
        state.joinsBefore = i > 0 && inTeaser(midpoint(words[i - 1]));
        state.joinsAfter = i + 1 < words.size() && inTeaser(midpoint(words[i + 1]));
    }
    return state;
}

StageWordLook StageWordLook::of(const StageWordState &state)
{
    StageWordLook look;
    // A selected word shows no strike, whereas the spoken word keeps its own. A cut outranks an
    // automatic removal.
    if (!state.selected) {
        if (state.cut)
            look.strike = StageStyle::faint;
        else if (state.taken)
            look.strike = StageStyle::ghost;
    }
    look.dottedUnderline = state.fixed && !state.selected;
    // The first match wins: selected, spoken, outside the clip, then cut or taken inside it. A
    // spoken word outside the clip is therefore drawn in full text colour.
    if (state.selected) {
        look.foreground = Palette::ink;
    } else if (state.current) {
        look.foreground = StageStyle::text;
    } else if (state.region != StageRegion::inside) {
        look.foreground = StageStyle::ghost;
        look.foregroundOpacity = state.cut ? 0.7 : 1;
    } else {
        look.foreground = state.cut ? StageStyle::faint : state.taken ? StageStyle::quiet : StageStyle::text;
    }
    constexpr qreal radius = 5;
    // The spoken word gives up its teaser band for the current band, which is rounded at both ends
    // whatever the joins say. A selected word keeps the selection band even while spoken.
    if (state.selected || (!state.current && state.teaser)) {
        look.band = state.selected ? Band::selected : Band::teaser;
        look.bandOpacity = state.selected ? 1 : state.cut ? 0.06 : 0.13;
        look.leftRadius = state.joinsBefore ? 0 : radius;
        look.rightRadius = state.joinsAfter ? 0 : radius;
    } else if (state.current) {
        look.band = Band::current;
        look.leftRadius = radius;
        look.rightRadius = radius;
    }
    look.currentBar = state.current && !state.selected;
    look.starDot = state.starred && !state.selected;
    return look;
}

// ---- geometry

namespace StageTranscriptGeometry {

std::optional<qsizetype> indexAt(const QMap<qsizetype, QRectF> &frames, const QPointF &point, bool nearest)
{
    // Grown rectangles of neighbouring words can overlap; the lower index then wins.
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        if (it.value().adjusted(-1, -3, 1, 3).contains(point))
            return it.key();
    }
    if (!nearest || frames.isEmpty())
        return std::nullopt;
    std::optional<qsizetype> best;
    qreal bestDistance = std::numeric_limits<qreal>::infinity();
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const QRectF r = it.value();
        // Only words whose height range, widened by 4, holds the point count as being on its line.
        // An equal distance keeps the earlier word.
        if (point.y() < r.top() - 4 || point.y() > r.bottom() + 4)
            continue;
        const qreal distance = std::abs(r.center().x() - point.x());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = it.key();
        }
    }
    if (best)
        return best;
    // Reached only with `best` unset, so `bestDistance` is still infinite. A distance of zero
    // along one axis means the point lies within the rectangle's extent there.
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const QRectF r = it.value();
        const qreal dx = point.x() < r.left()    ? r.left() - point.x()
                         : point.x() > r.right() ? point.x() - r.right()
                                                 : 0;
        const qreal dy = point.y() < r.top()      ? r.top() - point.y()
                         : point.y() > r.bottom() ? point.y() - r.bottom()
                                                  : 0;
        const qreal distance = std::hypot(dx, dy);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = it.key();
        }
    }
    return best;
}

WordRange dragged(qsizetype anchor, qsizetype to)
{
    return WordRange{std::min(anchor, to), std::max(anchor, to)};
}

std::optional<QRectF> selectionBounds(const QMap<qsizetype, QRectF> &frames, WordRange selection)
{
    QList<QRectF> rects;
    // Starts at the first key not below `lo`, so selected words without a rectangle are simply
    // passed over.
    for (auto it = frames.lowerBound(selection.lo); it != frames.end() && it.key() <= selection.hi; ++it)
        rects.append(it.value());
    if (rects.isEmpty())
        return std::nullopt;
    // The highest selected index marks the last line; tops within 4 of its top count as the same
    // line.
    const qreal lastTop = rects.last().top();
    QRectF bounds;
    for (const QRectF &r : rects) {
        if (std::abs(r.top() - lastTop) <= 4)
            bounds = bounds.isNull() ? r : bounds.united(r);
    }
    return bounds;
}

QPointF barOrigin(qreal contentWidth, const QSizeF &barSize, const QRectF &bounds)
{
    // With content 400 wide and a bar of 200, a selection centred at 350 asks for x = 250 but gets
    // 184. If the content is too narrow for both margins, the right limit itself becomes 16.
    const qreal x = std::min(std::max(contentWidth - barSize.width() - 16, 16.0),
                             std::max(bounds.center().x() - barSize.width() / 2, 16.0));
    return {x, bounds.bottom() + 10};
}

QString stamp(double at, double start)
{
    const double t = at - start;
    // Up to half a second before the start still reads as zero: -0.3 is clamped to 0, while -75
    // gives a minus sign and the timecode of 75.
    if (t < -0.5)
        return QStringLiteral("\u2212") + Format::timecode(-t);
    return Format::timecode(std::max(t, 0.0));
}

qreal placementOffset(const QRectF &word)
{
    return std::max(word.top() - 110, 0.0);
}

qreal revealOffset(const QRectF &word)
{
    return std::max(word.top() - 90, 0.0);
}

std::optional<qreal> followOffset(const QRectF &word, const QRectF &visible)
{
    // With a view 500 high scrolled to 100, a word centred between 200 and 500 causes no
    // scrolling. Otherwise its top goes 150 below the view's top, inside that zone for a word of
    // ordinary height, so the following words on the line do not scroll again.
    const qreal inset = visible.height() * 0.2;
    const qreal centre = word.center().y();
    if (centre >= visible.top() + inset && centre <= visible.bottom() - inset)
        return std::nullopt;
    return std::max(word.top() - visible.height() * 0.3, 0.0);
}

} // namespace StageTranscriptGeometry

} // namespace tavo
