/*
 * Turns the unsaved edit's cuts and the automatic removals into one list of jumps sorted by start,
 * and words them for display. list() filters both sources by the same bounds, merges them, then
 * numbers the result, so an id is a position and holds only for the list it came from.
 */
#include "StageJumps.h"

#include <algorithm>

namespace tavo {

QString StageJump::label() const
{
    if (cause.kind == Cause::Kind::cut)
        return QStringLiteral("Cut, ") + oneDecimal(e - s) + QStringLiteral(" s out");
    QString word;
    switch (cause.edit.kind) {
    case StageAutoEdit::Kind::pause:
        return QStringLiteral("Pause, ") + oneDecimal(e - s) + QStringLiteral(" s out");
    case StageAutoEdit::Kind::filler:
        word = QStringLiteral("Filler");
        break;
    case StageAutoEdit::Kind::stumble:
        word = QStringLiteral("Stumble");
        break;
    case StageAutoEdit::Kind::falseStart:
        word = QStringLiteral("False Start");
        break;
    }
    // A pause has returned by now, described by its length; the other kinds quote what was said,
    // or stand alone when that is empty.
    const QString said = cause.edit.said();
    if (said.isEmpty())
        return word;
    return word + QStringLiteral(", \u201C") + said + QStringLiteral("\u201D");
}

QList<StageJump> StageJumps::list(const StageDraft &draft, const StageAutoEdits &removed)
{
    QList<StageJump> jumps;
    const double start = draft.start;
    const double end = draft.end;
    for (qsizetype i = 0; i < draft.cuts.size(); ++i) {
        const QList<double> &cut = draft.cuts[i];
        // The negated comparisons also drop a NaN bound. In a clip from 10 to 20, a cut from 10.2
        // to 12 is listed and one from 10.03 to 12 is not.
        if (cut.size() != 2 || !(cut[0] < cut[1]) || !(cut[0] > start + 0.05) || !(cut[1] < end - 0.05))
            continue;
        jumps.append(StageJump{0, StageJump::Cause::ofCut(i), cut[0], cut[1], false});
    }
    for (const StageAutoEdit &edit : removed.items) {
        if (!edit.removed || !(edit.s < edit.e) || !(edit.s > start + 0.05) || !(edit.e < end - 0.05))
            continue;
        jumps.append(StageJump{0, StageJump::Cause::ofRemoval(edit), edit.s, edit.e, draft.keeps(edit)});
    }
    // Stable, so a cut stays ahead of a removal with the same start.
    std::stable_sort(jumps.begin(), jumps.end(),
                     [](const StageJump &a, const StageJump &b) { return a.s < b.s; });
    for (qsizetype n = 0; n < jumps.size(); ++n)
        jumps[n].id = n;
    return jumps;
}

QString StageJumps::summary(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("The picture never jumps.");
    if (count == 1)
        return QStringLiteral("1 jump. Click its mark to hear it.");
    return QString::number(count) + QStringLiteral(" jumps. Click a mark to hear one.");
}

} // namespace tavo
