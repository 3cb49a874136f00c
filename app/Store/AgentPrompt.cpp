/*
 * Tells a typed video address or path from an instruction, and turns a stepless proposed run's
 * closing question into its text and short choices, keeping no state between calls.
 */
#include "AgentPrompt.h"

#include <QTextBoundaryFinder>

namespace tavo::AgentPrompt {

namespace {

// Characters as the user sees them: an emoji or a letter with its accents is one.
qsizetype visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

bool looksLikeVideo(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.contains(u' ') && !trimmed.startsWith(u'/'))
        return false;
    if (trimmed.startsWith(u'/') || trimmed.startsWith(QStringLiteral("file://")))
        return true;
    const QString lower = trimmed.toLower();
    return lower.contains(QStringLiteral("youtube.com/")) || lower.contains(QStringLiteral("youtu.be/")) ||
           lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"));
}

std::optional<AgentQuestion> question(const AgentRun &run)
{
    if (run.status != u"proposed" || !run.plan.steps.isEmpty())
        return std::nullopt;
    const QString text = run.plan.summary.trimmed();
    if (!text.endsWith(u'?'))
        return std::nullopt;

    AgentQuestion asked{text, {}};
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return asked;
    QString options = text.mid(colon + 1);
    options.chop(1); // the "?"
    // The spaces around "or" keep a word such as "color" whole; "red, blue, or green" becomes
    // "red, blue,,green", whose empty piece the split skips.
    options.replace(QStringLiteral(" or "), QStringLiteral(","));
    QList<QString> choices;
    for (const QString &piece : options.split(u',', Qt::SkipEmptyParts)) {
        const QString choice = piece.trimmed();
        if (!choice.isEmpty() && visibleLength(choice) <= kLongestChoice)
            choices.append(choice);
    }
    // Overlong pieces were dropped one by one, so three may still leave two; with a single one
    // left, the question keeps its text alone.
    if (choices.size() >= 2)
        asked.choices = choices;
    return asked;
}

} // namespace tavo::AgentPrompt
