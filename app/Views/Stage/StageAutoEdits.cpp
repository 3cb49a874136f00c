/*
 * Gathers the edits a render makes by itself and words them for display. The constructor takes the
 * reported edits when there are some and otherwise guesses fillers and long pauses from the word
 * timings, then filters, sorts and numbers them and maps words to them. That order matters, since
 * each id and each mapped position is an index into the sorted list.
 */
#include "StageAutoEdits.h"

#include "Common/LocaleFormat.h"

#include <algorithm>

namespace tavo {

QString oneDecimal(double seconds)
{
    return cFixed(std::max(seconds, 0.0), 1);
}

QString StageAutoEdit::label() const
{
    switch (kind) {
    case Kind::pause:
        return oneDecimal(e - s) + QStringLiteral(" s pause");
    case Kind::filler:
        return QStringLiteral("filler");
    case Kind::stumble:
        return QStringLiteral("stumble");
    case Kind::falseStart:
        return QStringLiteral("false start");
    }
    return {};
}

QString StageAutoEdit::said() const
{
    QStringList spoken;
    for (const QString &word : words) {
        if (!word.isEmpty())
            spoken.append(word);
    }
    return spoken.join(u' ');
}

// Builds a lead from the kind and the spoken words, then adds the first ending that applies: a
// kept edit is told as staying in even when removed is set. The last ending is left for edits with
// removed unset, which come from guessing while pauses aren't tightened.
QString StageAutoEdit::help(bool kept) const
{
    const QString spoken = said();
    const QString quoted = QStringLiteral("\u201C") + spoken;
    QString lead;
    switch (kind) {
    case Kind::pause:
        // Whatever words an unknown kind brought, it is told as a pause.
        lead = QStringLiteral("A pause of ") + oneDecimal(e - s) + QStringLiteral(" s");
        break;
    case Kind::filler:
        lead = spoken.isEmpty() ? QStringLiteral("A filler word") : quoted + QStringLiteral("\u201D");
        break;
    case Kind::stumble:
        lead = spoken.isEmpty() ? QStringLiteral("A stumbled word")
                                : quoted + QStringLiteral("\u201D, said twice");
        break;
    case Kind::falseStart:
        lead = spoken.isEmpty() ? QStringLiteral("A false start")
                                : quoted + QStringLiteral("\u201D, a false start");
        break;
    }
    if (kept)
        return lead + QStringLiteral(". It stays in. Click to let the render take it out again.");
    if (removed && !guessed)
        return lead + QStringLiteral(", taken out of the render. Click to keep it in.");
    if (removed)
        return lead + QStringLiteral(", worked out from the words. Click to keep it in.");
    return lead + QStringLiteral(". It stays in: this clip's pauses aren't tightened.");
}

// Strips punctuation from both ends only and ignores case, so "Um," matches while "uh-huh" keeps
// its hyphen and doesn't. A word of nothing but punctuation shrinks to an empty text, which isn't
// in the list.
bool StageAutoEdits::isFiller(const QString &word)
{
    static const QStringList fillers{QStringLiteral("um"),  QStringLiteral("umm"), QStringLiteral("uh"),
                                     QStringLiteral("uhh"), QStringLiteral("erm"), QStringLiteral("er"),
                                     QStringLiteral("hmm"), QStringLiteral("mm"),  QStringLiteral("ah")};
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && word[from].isPunct())
        ++from;
    while (to > from && word[to - 1].isPunct())
        --to;
    return fillers.contains(word.mid(from, to - from).toLower());
}

namespace {

StageAutoEdit::Kind kindOf(const QString &text)
{
    if (text == u"filler")
        return StageAutoEdit::Kind::filler;
    if (text == u"stumble")
        return StageAutoEdit::Kind::stumble;
    if (text == u"false_start")
        return StageAutoEdit::Kind::falseStart;
    // An unknown kind falls back to a pause.
    return StageAutoEdit::Kind::pause;
}

} // namespace

QList<StageAutoEdit> StageAutoEdits::guess(const QList<TranscriptWord> &words, const StageDraft &draft,
                                           bool tightened)
{
    QList<StageAutoEdit> found;
    const auto within = [&](double m) { return draft.start <= m && m <= draft.end; };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TranscriptWord &word = words[i];
        const double m = midpoint(word);
        if (!within(m))
            continue;
        // A filler is added before the pause that precedes it, so this list isn't in time order
        // until the constructor sorts it.
        if (isFiller(word.w) && !draft.isCut(m))
            found.append({0, StageAutoEdit::Kind::filler, word.s, word.e, {word.w}, tightened, true});
        if (i == 0)
            continue;
        const TranscriptWord &p = words[i - 1];
        const double pm = midpoint(p);
        // Both neighbours must lie in the clip and be uncut. A word ending at 4.0 and the next
        // starting at 5.0 give a pause from 4.0 to 5.0.
        if (word.s - p.e >= 0.75 && within(pm) && !draft.isCut(pm) && !draft.isCut(m))
            found.append({0, StageAutoEdit::Kind::pause, p.e, word.s, {}, tightened, true});
    }
    return found;
}

StageAutoEdits::StageAutoEdits(const SharedOptional<RenderTimeline> &timeline,
                               const QList<TranscriptWord> &words, const StageDraft &draft, bool tightened)
{
    QList<StageAutoEdit> edits;
    // An empty report counts as none and leads to guessing as well.
    if (timeline && timeline->autoEdits && !timeline->autoEdits->isEmpty()) {
        for (const AutoEdit &reported : *timeline->autoEdits)
            edits.append({0, kindOf(reported.kind), reported.s, reported.e, reported.words, true, false});
        guessed = false;
    } else {
        edits = guess(words, draft, tightened);
        guessed = true;
    }
    for (const StageAutoEdit &edit : std::as_const(edits)) {
        // Drops empty or reversed spans and those that only touch the clip's edge: with a start of
        // 10, an edit from 9 to 10 goes and one from 9 to 10.5 stays.
        if (edit.s < edit.e && edit.e > draft.start && edit.s < draft.end)
            items.append(edit);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const StageAutoEdit &a, const StageAutoEdit &b) { return a.s < b.s; });
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i].id = i;
        items[i].guessed = guessed;
    }
    for (qsizetype w = 0; w < words.size(); ++w) {
        const double m = midpoint(words[w]);
        for (qsizetype j = 0; j < items.size(); ++j) {
            // The end is exclusive, so a midpoint on the border of two adjoining edits belongs to
            // the later one; where edits overlap, the first in the list wins.
            if (items[j].s <= m && m < items[j].e) {
                byWord.insert(w, j);
                break;
            }
        }
    }
}

std::optional<StageAutoEdit> StageAutoEdits::removal(qsizetype word) const
{
    const auto found = byWord.constFind(word);
    // The list and the map are public and can change separately, so the position is checked before
    // use.
    if (found == byWord.cend() || *found < 0 || *found >= items.size())
        return std::nullopt;
    return items[*found];
}

} // namespace tavo
