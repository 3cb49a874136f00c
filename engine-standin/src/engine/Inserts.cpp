/*
 * Turns transcript words and requests into timed overlays for a clip, using fixed rules only.
 * Times in and out are on the same clock as the transcript words, and each end is held to the
 * clip's end. The automatic inserts and the picture both pick their words through wordsBetween.
 * The caption style decision is kept apart from the inserts, in the clip's optional list of
 * decisions.
 */
#include "Inserts.h"

#include "Moments.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace tavo::standin {

namespace {

constexpr double kNameTagSeconds = 2.5;
constexpr double kNumberSeconds = 1.5;
constexpr double kPictureSeconds = 3;

// A word said as a figure ("42", "3.5", "$20", "70%,"), as written, without the punctuation around it.
std::optional<QString> figure(const QString &word)
{
    // The leading \W*? is lazy so that a currency sign lands in the captured group: "($20)" gives
    // "$20". A letter anywhere, as in "3rd", makes the match fail.
    static const QRegularExpression pattern(QStringLiteral("^\\W*?([$€£]?\\d[\\d.,]*%?)\\W*$"));
    const QRegularExpressionMatch match = pattern.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    QString text = match.captured(1);
    // The digit class is greedy and takes closing punctuation too, so "1,000." is captured whole
    // and cut back to "1,000" here.
    while (text.endsWith(u'.') || text.endsWith(u','))
        text.chop(1);
    return text;
}

} // namespace

QList<ClipInsert> standInInserts(const QList<TranscriptWord> &words, double from, double to,
                                 const QString &guestName)
{
    const QList<TranscriptWord> said = wordsBetween(words, from, to);
    QList<ClipInsert> inserts;
    if (said.isEmpty())
        return inserts;
    ClipInsert tag;
    tag.s = said.first().s;
    tag.e = std::min(to, tag.s + kNameTagSeconds);
    tag.graphic = InsertGraphic{QStringLiteral("name"),
                                guestName.trimmed().isEmpty() ? QStringLiteral("Guest") : guestName.trimmed(),
                                std::nullopt};
    inserts.append(tag);
    for (const TranscriptWord &word : said) {
        const std::optional<QString> number = figure(word.w);
        if (!number)
            continue;
        ClipInsert big;
        big.s = word.s;
        // A short word still gets 1.5 seconds: one said from 10.0 to 10.4 shows until 11.5, or
        // until 11.0 when the clip ends there.
        big.e = std::min(to, std::max(word.e, word.s + kNumberSeconds));
        big.graphic = InsertGraphic{QStringLiteral("number"), *number, std::nullopt};
        inserts.append(big);
    }
    // The sort is stable, so the name tag stays ahead of a number that starts on the same first
    // word.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const ClipInsert &a, const ClipInsert &b) { return a.s < b.s; });
    return inserts;
}

ClipInsert pictureInsert(const ResourceRequest &request, const QString &file, const Clip &clip,
                         const QList<TranscriptWord> &words)
{
    ClipInsert insert;
    // The request's time is counted from the clip's start.
    insert.s = std::min(clip.endS, clip.startS + std::max(0.0, request.atS));
    // For a clip from 20 to 50 and a request at 28, the picture runs from 48 to 50, not to 51.
    insert.e = std::min(clip.endS, insert.s + kPictureSeconds);
    insert.display = QStringLiteral("split");
    insert.image = file;
    insert.query = request.what;
    insert.credit = QFileInfo(file).fileName();
    QStringList anchor;
    for (const TranscriptWord &word : wordsBetween(words, insert.s, clip.endS)) {
        // Three words at most make the anchor; with no words left in the clip it stays unset.
        if (anchor.size() == 3)
            break;
        anchor.append(word.w);
    }
    if (!anchor.isEmpty())
        insert.anchor = anchor.join(u' ');
    return insert;
}

void decideCaptionStyle(Clip &clip, const std::optional<QString> &style, const QString &source)
{
    QList<ClipDecision> decisions = clip.decisions.value_or(QList<ClipDecision>{});
    // The old entry goes first, so the list holds one caption style decision at most. Other
    // factors are left as they are.
    decisions.removeIf([](const ClipDecision &d) { return d.factor == u"caption_style"; });
    if (style)
        decisions.append(ClipDecision{QStringLiteral("caption_style"), *style, source, std::nullopt});
    if (decisions.isEmpty())
        clip.decisions.reset();
    else
        clip.decisions = decisions;
}

} // namespace tavo::standin
