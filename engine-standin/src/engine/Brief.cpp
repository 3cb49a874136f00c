/*
 * Builds a fixed-form brief from the transcript by quoting and counting words. standInBrief()
 * takes an opening quote, the most frequent longer words and up to three quotes from further in,
 * all derived from word positions and counts, so the same transcript gives the same brief.
 * standInResearch() takes no input and answers constant text.
 */
#include "Brief.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace tavo::standin {

namespace {

constexpr int kLineWords = 8;

// Joins up to count words starting at from; a range that runs past the end of the list is cut
// short.
QString quote(const QList<TranscriptWord> &words, qsizetype from, qsizetype count)
{
    QStringList said;
    for (qsizetype i = from; i < std::min(words.size(), from + count); ++i)
        said << words.at(i).w;
    return said.join(u' ');
}

} // namespace

EpisodeBrief standInBrief(const QList<TranscriptWord> &words)
{
    EpisodeBrief brief;
    brief.guest = QStringLiteral("The guest (a stand-in: without AI nobody is recognised)");
    brief.whyItMatters = QStringLiteral(
        "A stand-in brief: the real engine says here why the episode matters; this one only quotes and counts "
        "the episode's words.");
    // Without words only the guest and whyItMatters texts are set. Past this point there is at
    // least one word, so first() and at(anchorCount - 1) are valid.
    if (words.isEmpty())
        return brief;

    BriefAnchor anchor;
    const qsizetype anchorCount = std::min<qsizetype>(words.size(), kLineWords);
    anchor.idea = QStringLiteral("Stand-in anchor: the opening words, \u201C%1\u201D").arg(quote(words, 0, anchorCount));
    anchor.quote = quote(words, 0, anchorCount);
    anchor.start = words.first().s;
    anchor.end = words.at(anchorCount - 1).e;
    brief.anchor = anchor;

    // The longer words said most often, ties broken alphabetically (QMap's order), so the themes are stable.
    QMap<QString, int> counts;
    static const QRegularExpression nonWord(QStringLiteral("[^\\w']+"));
    for (const TranscriptWord &word : words) {
        // Case and punctuation are dropped so that "People," and "people" count together.
        // Apostrophes stay and count towards the length: "don't" has five characters and is kept,
        // "that" is not.
        const QString bare = word.w.toLower().remove(nonWord);
        if (bare.size() >= 5)
            ++counts[bare];
    }
    QList<QPair<QString, int>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.append({it.key(), it.value()});
    // With music 4, people 6 and story 4 the order becomes people, music, story; an unstable sort
    // could swap the equal pair.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<BriefTheme> themes;
    for (qsizetype i = 0; i < std::min<qsizetype>(ranked.size(), 3); ++i) {
        const auto &[word, count] = ranked.at(i);
        themes.append({QStringLiteral("Stand-in theme: %1").arg(word),
                       QStringLiteral("\u201C%1\u201D is said %2 times; the stand-in counts words, it does not "
                                      "read them.")
                           .arg(word)
                           .arg(count)});
    }
    brief.themes = themes;

    QList<TrailerLine> trailer;
    // Quotes start a quarter, half and three quarters of the way in: 40 words give positions 10,
    // 20 and 30. In a short transcript they overlap and shrink: 10 words give positions 2, 5 and 7
    // with 8, 5 and 3 words.
    const struct {
        qsizetype at;
        std::optional<QString> angle;
        std::optional<QString> evokes;
    } picks[] = {{words.size() / 4, QStringLiteral("big claim"), QStringLiteral("Curiosity (a stand-in guess)")},
                 {words.size() / 2, QStringLiteral("story"), std::nullopt},
                 {words.size() * 3 / 4, std::nullopt, std::nullopt}};
    for (const auto &pick : picks) {
        const qsizetype count = std::min<qsizetype>(kLineWords, words.size() - pick.at);
        if (count <= 0)
            continue;
        TrailerLine line;
        line.quote = quote(words, pick.at, count);
        line.start = words.at(pick.at).s;
        line.end = words.at(pick.at + count - 1).e;
        line.angle = pick.angle;
        line.evokes = pick.evokes;
        trailer.append(line);
    }
    brief.trailer = trailer;
    return brief;
}

VideoResearch standInResearch()
{
    VideoResearch research;
    ResearchShow show;
    show.name = QStringLiteral("Stand-in show");
    show.host = QStringLiteral("the host (a stand-in)");
    show.audience = QStringLiteral("The stand-in engine does no research: nothing here was looked up.");
    research.show = show;
    ResearchGuest guest;
    guest.name = QStringLiteral("The guest");
    guest.role = QStringLiteral("Guest (a stand-in)");
    guest.knownFor = QStringLiteral("Nothing known: the stand-in does not look people up.");
    research.guests = QList<ResearchGuest>{guest};
    return research;
}

} // namespace tavo::standin
