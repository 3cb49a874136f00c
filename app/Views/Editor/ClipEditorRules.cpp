/*
 * Turns a clip, its unsaved edit and the selection into the sizes, texts and flags the editor
 * displays. Each function works from its arguments alone and keeps no state, so call order doesn't
 * matter. Lengths of an unsaved edit come from StageTiming, which takes the draft together with
 * the automatic removals, so header and status line agree. Times are matched to words by midpoint
 * for spans and by a 0.02 tolerance around the word for single points.
 */
#include "ClipEditorRules.h"

#include "Common/Graphemes.h"
#include "Views/Format.h"
#include "Views/Stage/StageTiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavo::ClipEditorRules {

int pictureWidth(double height)
{
    // The timeline, the decision buttons and the column's spacing take 104 + 36 + 54 points.
    const double usable = std::max(height - 104 - 36 - 54, 220.0);
    // A height of 600 leaves 406 and gives 228; the floor of 220 gives 124, and the cap takes hold
    // from a height of about 906.
    return int(std::min(std::round(usable * 9 / 16), 400.0));
}

double pictureHeight(int width)
{
    return width * 16.0 / 9.0;
}

bool compact(double width, int pictureWidth)
{
    // 24 is taken off besides the picture, so at the widest picture of 400 the panel turns narrow
    // below 1064.
    return width - pictureWidth - 24 < 640;
}

bool busy(const Clip &clip)
{
    // Pending counts even without a file, while a first render under way doesn't; `reRendering`
    // needs the file in both states.
    return clip.status == u"pending" || (clip.path && clip.status == u"rendering");
}

bool reRendering(const Clip &clip)
{
    return clip.path && (clip.status == u"pending" || clip.status == u"rendering");
}

bool canRerender(const Clip &clip)
{
    return clip.status == u"ready" && clip.path;
}

ClipCutBody refreshBody()
{
    ClipCutBody body;
    body.refresh = true;
    return body;
}

QString shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // `to_chars` writes no terminating zero, hence the explicit length below.
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Infinity and NaN have neither a point nor an exponent reliably, so the finite check keeps
    // ".0" off them; 1e+22 stays as it is.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString playerKey(const Clip &clip)
{
    // The shortest form still tells any two different durations apart, so a slight change alters
    // the key. A missing path leaves the first part empty.
    return clip.path.value_or(QString()) + u'|' + clip.status + u'|' + shortestDecimal(clip.durationS);
}

QString title(const Clip &clip, const StageDraft &draft)
{
    return draft.headline ? *draft.headline : clip.title;
}

QString subtitle(const Clip &clip, const QList<Video> &videos, const std::optional<EditSpan> &edit)
{
    QStringList parts{Format::timecode(edit ? edit->length : clip.durationS),
                      QStringLiteral("from ") + Format::timecode(edit ? edit->start : clip.startS)};
    const auto video =
        std::find_if(videos.begin(), videos.end(), [&](const Video &v) { return v.id == clip.videoId; });
    if (video != videos.end())
        parts.append(video->title);
    return parts.join(QStringLiteral(" · "));
}

std::optional<EditSpan> editSpan(const Clip &clip, int changes, const StageDraft &draft,
                                 const StageAutoEdits &removed)
{
    if (changes < 1 && !reRendering(clip))
        return std::nullopt;
    return EditSpan{StageTiming::of(draft, removed).length(), draft.start};
}

std::optional<QString> planReason(const Clip &clip)
{
    if (!clip.edit || !clip.edit->plan || !clip.edit->plan->reason || clip.edit->plan->reason->isEmpty())
        return std::nullopt;
    return clip.edit->plan->reason;
}

QString changesText(int changes, double seconds)
{
    return QString::number(changes) +
           (changes == 1 ? QStringLiteral(" change") : QStringLiteral(" changes")) +
           QStringLiteral(" · about ") + Format::timecode(seconds) + QStringLiteral(" · not rendered yet");
}

StatusLine statusLine(const std::optional<QString> &notice, bool busy, int changes, const StageDraft &draft,
                      const StageAutoEdits &removed)
{
    // The order is the priority: a notice hides a running render, which hides pending changes.
    if (notice)
        return {StatusLine::Kind::notice, *notice};
    if (busy)
        return {StatusLine::Kind::busy, QStringLiteral("Rendering your edit…")};
    if (changes >= 1)
        return {StatusLine::Kind::changes, changesText(changes, StageTiming::of(draft, removed).length())};
    return {};
}

QString applyTitle(int changes)
{
    return changes == 1 ? QStringLiteral("Apply Change")
                        : QStringLiteral("Apply ") + QString::number(changes) + QStringLiteral(" Changes");
}

QString teaserText(const StageDraft &draft, const QList<TranscriptWord> &words)
{
    // A cold open is a start and an end; any other count means there is none.
    if (draft.teaser.size() != 2)
        return {};
    const double a = draft.teaser[0];
    const double b = draft.teaser[1];
    QStringList line;
    for (const TranscriptWord &word : words) {
        const double m = midpoint(word);
        if (m < a || m > b)
            continue;
        // A word from 1.00 to 1.30 takes a fix at 0.99; if several fixes fit, the first in the
        // list wins.
        const auto fix = std::find_if(draft.fixes.begin(), draft.fixes.end(), [&](const WordFix &f) {
            return word.s - 0.02 <= f.at && f.at <= word.e + 0.02;
        });
        line.append(fix == draft.fixes.end() ? word.w : fix->text);
    }
    const QString text = line.join(u' ');
    if (Graphemes::count(text) <= 140)
        return text;
    // Counting graphemes keeps the cut from splitting a combined character; 139 plus the ellipsis
    // makes 140 again.
    return Graphemes::prefix(text, 139) + u'…';
}

BarFlags barFlags(const StageDraft &draft, const QList<TranscriptWord> &words,
                  std::optional<WordRange> selection)
{
    // Besides guarding `mid`, this rules out an empty pick, for which `all_of` would report true.
    // `hi` is inclusive: 2 to 4 picks three words.
    if (!selection || selection->lo < 0 || selection->lo > selection->hi || selection->hi >= words.size())
        return {};
    const QList<TranscriptWord> picked = words.mid(selection->lo, selection->hi - selection->lo + 1);
    BarFlags flags;
    flags.isCut = std::all_of(picked.begin(), picked.end(),
                              [&](const TranscriptWord &w) { return draft.isCut(midpoint(w)); });
    // One unstarred word clears the flag for the whole selection, as one uncut word does for
    // `isCut`.
    flags.starred = std::all_of(picked.begin(), picked.end(), [&](const TranscriptWord &w) {
        return std::any_of(draft.emphasis.begin(), draft.emphasis.end(),
                           [&](double t) { return w.s - 0.02 <= t && t <= w.e + 0.02; });
    });
    flags.single = picked.size() == 1;
    return flags;
}

} // namespace tavo::ClipEditorRules
