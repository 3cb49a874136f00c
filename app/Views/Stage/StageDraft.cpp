/*
 * Answers questions about a draft of clip edits and lays the transcript out as paragraphs. Words
 * are matched to the clip, to cuts and to kept edits by their midpoints, so a word is in or out as
 * a whole. The paragraph builder walks the words and the automatic edits side by side in one pass,
 * which relies on both being in time order.
 */
#include "StageDraft.h"

#include "StageAutoEdits.h"

#include <algorithm>
#include <cmath>

namespace tavo {

double roundToMillisecond(double seconds)
{
    return std::round(seconds * 1000) / 1000; // std::round takes halves away from zero
}

// Each comparison adds 0 or 1, so the result counts changed groups, not single edits: three new
// cuts add one, and moving both start and end adds one.
int StageDraft::changes(const StageDraft &other) const
{
    int count = 0;
    count += start != other.start || end != other.end;
    count += cuts != other.cuts;
    count += keepAuto != other.keepAuto;
    count += fixes != other.fixes;
    count += emphasis != other.emphasis;
    count += teaser != other.teaser;
    count += inserts != other.inserts;
    count += look != other.look;
    count += captionStyle != other.captionStyle;
    count += format != other.format;
    count += headline != other.headline;
    return count;
}

// Skips entries that aren't pairs, then joins ranges that overlap or touch. Sorting first means
// only the last result can meet the next range: [5,6], [1,2], [2,3] become [1,3], [5,6].
QList<QList<double>> StageDraft::merged(const QList<QList<double>> &ranges)
{
    QList<QList<double>> pairs;
    for (const QList<double> &range : ranges) {
        if (range.size() == 2)
            pairs.append(range);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const QList<double> &a, const QList<double> &b) { return a[0] < b[0]; });
    QList<QList<double>> result;
    for (const QList<double> &range : pairs) {
        if (!result.isEmpty() && range[0] <= result.last()[1])
            result.last()[1] = std::max(result.last()[1], range[1]);
        else
            result.append(range);
    }
    return result;
}

namespace {

// Both ends count here, unlike in cuts, whose end is exclusive.
bool holds(const QList<double> &range, double at)
{
    return range.size() == 2 && range[0] <= at && at <= range[1];
}

} // namespace

bool StageDraft::keeps(const StageAutoEdit &edit) const
{
    const double m = edit.midpoint();
    return std::any_of(keepAuto.begin(), keepAuto.end(),
                       [m](const QList<double> &range) { return holds(range, m); });
}

void StageDraft::toggleKeep(const StageAutoEdit &edit)
{
    const double m = edit.midpoint();
    const double from = roundToMillisecond(edit.s);
    const double to = roundToMillisecond(edit.e);
    if (!keeps(edit)) {
        QList<QList<double>> ranges{{from, to}};
        ranges.append(keepAuto);
        keepAuto = merged(ranges);
        return;
    }
    // Only this edit's own span goes: a kept neighbour merged into the same range stays kept.
    QList<QList<double>> ranges;
    for (const QList<double> &range : std::as_const(keepAuto)) {
        if (!holds(range, m)) {
            ranges.append(range);
            continue;
        }
        // Splits the range around the edit. With [1, 3] kept and an edit from 1 to 2, the left
        // piece [1, 1] is empty and dropped, and [2, 3] stays.
        for (const QList<double> &piece : {QList<double>{range[0], std::min(range[1], from)},
                                           QList<double>{std::max(range[0], to), range[1]}}) {
            // Rounding can leave the midpoint of a very short edit inside a piece; such a piece is
            // dropped, or keeps() would still report the edit as kept.
            if (piece[0] < piece[1] && !holds(piece, m))
                ranges.append(piece);
        }
    }
    keepAuto = ranges;
}

std::optional<WordFix> StageDraft::fix(const TranscriptWord &word) const
{
    for (const WordFix &fix : fixes) {
        // The 0.02 s margin absorbs small timing differences; the first fix in range wins.
        if (word.s - 0.02 <= fix.at && fix.at <= word.e + 0.02)
            return fix;
    }
    return std::nullopt;
}

// Uses the same half-open test as isCut(), so with cuts [1, 2] and [2, 3] a midpoint of 2 belongs
// to the second.
std::optional<qsizetype> StageDraft::cutIndex(const TranscriptWord &word) const
{
    const double m = midpoint(word);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (cuts[i].size() == 2 && cuts[i][0] <= m && m < cuts[i][1])
            return i;
    }
    return std::nullopt;
}

bool StageDraft::isCut(double at) const
{
    return std::any_of(cuts.begin(), cuts.end(),
                       [at](const QList<double> &c) { return c.size() == 2 && c[0] <= at && at < c[1]; });
}

// Needs words sorted by start, for the binary search. A time shortly after a word still finds it:
// for a last word ending at 2.4, 2.7 gives that word and 2.8 gives none.
std::optional<qsizetype> StageDraft::word(double at, const QList<TranscriptWord> &words)
{
    // The first word starting later than at + 0.02; the one before it is the candidate.
    const auto later = std::upper_bound(words.begin(), words.end(), at + 0.02,
                                        [](double x, const TranscriptWord &w) { return x < w.s; });
    if (later == words.begin())
        return std::nullopt;
    const qsizetype index = (later - words.begin()) - 1;
    if (at - words[index].e < 0.35)
        return index;
    return std::nullopt;
}

StageRegion StageDraft::region(const TranscriptWord &word) const
{
    const double m = midpoint(word);
    if (m < start)
        return StageRegion::before;
    if (m > end)
        return StageRegion::after;
    return StageRegion::inside;
}

namespace {

bool endsSentence(const QString &text)
{
    return text.endsWith(u'.') || text.endsWith(u'?') || text.endsWith(u'!');
}

} // namespace

QList<StageParagraph> StageDraft::paragraphs(const QList<TranscriptWord> &words,
                                             const StageAutoEdits &removed) const
{
    QList<StageParagraph> result;
    QList<StageItem> items;
    qsizetype first = 0;
    qsizetype k = 0;
    qsizetype cursor = 0;
    const QList<StageAutoEdit> &edits = removed.items;
    // Needs at least one word, since it reads words[first]. The first word's region stands for the
    // whole paragraph because a change of region always closes one.
    const auto close = [&] {
        result.append(StageParagraph{first, region(words[first]), words[first].s, items});
        items.clear();
        k = 0;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TranscriptWord &word = words[i];
        const StageRegion here = region(word);
        if (i > 0) {
            const TranscriptWord &p = words[i - 1];
            const double gap = word.s - p.e;
            const bool sentence = endsSentence(p.w);
            // Without a sentence end, a paragraph runs on to 90 words; after one, it continues
            // only below 42 words and with a gap under 0.7 s. A gap of 0.8 s thus breaks after
            // "done." but not after "done".
            const bool flows = region(p) == here && gap < 1.6 &&
                               ((!sentence && k < 90) || (sentence && gap < 0.7 && k < 42));
            if (!flows && !items.isEmpty())
                close();
        }
        if (items.isEmpty())
            first = i;
        const bool inside = here == StageRegion::inside;
        if (inside && (i == 0 || region(words[i - 1]) != StageRegion::inside))
            items.append(StageItem::start());
        // Edits that end by this word's start go in front of it. The cursor also moves on at words
        // outside the clip, without adding items, so edits from before the clip don't pile up at
        // its first word.
        while (cursor < edits.size() && edits[cursor].e <= word.s + 0.02) {
            if (inside)
                items.append(StageItem::removed(edits[cursor].id));
            ++cursor;
        }
        items.append(StageItem::word(i));
        ++k;
        if (inside) {
            const bool hasNext = i + 1 < words.size();
            const bool nextInside = hasNext && region(words[i + 1]) == StageRegion::inside;
            if (const std::optional<qsizetype> c = cutIndex(word)) {
                // Only the last word of a run in the same cut gets the restore item: a cut over
                // words 4 to 6 puts it after word 6.
                if (!(nextInside && cutIndex(words[i + 1]) == c))
                    items.append(StageItem::restore(*c, i));
            }
            if (!nextInside)
                items.append(StageItem::end());
        }
    }
    // Edits left after the last word join the final paragraph. With no words there is no paragraph
    // to hold them, and the result is empty.
    if (!items.isEmpty()) {
        for (; cursor < edits.size(); ++cursor)
            items.append(StageItem::removed(edits[cursor].id));
        close();
    }
    return result;
}

} // namespace tavo
