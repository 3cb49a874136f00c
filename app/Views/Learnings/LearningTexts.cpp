/*
 * Turns learning records, decision briefs and agent runs into short English phrases. The functions
 * keep no state: whatever needs a lookup, such as a scope label, a client's name or a relative
 * time, comes in as an argument, and the explore line takes a callback to find channels. Ratios
 * and percentages go through two helpers that give a dash when there is no number to print. Longer
 * phrases are collected as parts and joined with a spaced dot, so a part left out leaves no stray
 * separator.
 */
#include "LearningTexts.h"

#include "Common/LocaleFormat.h"
#include "Views/Format.h"

#include <algorithm>
#include <cmath>

namespace tavo::LearningTexts {

namespace {
const QString kDot = QStringLiteral(" \u00B7 ");
} // namespace

QString multiple(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    return cFixed(value, 1) + QStringLiteral("\u00D7");
}

std::optional<qint64> rounded(double value)
{
    // 2^63: the first magnitude no qint64 holds, exactly representable as a double.
    constexpr double kLimit = 9223372036854775808.0;
    // The comparison includes the limit because 2^63 itself does not fit. Taking the magnitude
    // also refuses -2^63, which would fit, and so keeps the range symmetric.
    if (!std::isfinite(value) || std::fabs(value) >= kLimit)
        return std::nullopt;
    // The bound is tested again on the rounded value, so llround is never called with a number
    // outside its range. 2.5 becomes 3 and -2.5 becomes -3.
    const double whole = std::round(value); // halves away from zero
    if (std::fabs(whole) >= kLimit)
        return std::nullopt;
    return std::llround(value);
}

QString roundedText(double value)
{
    const auto whole = rounded(value);
    return whole ? QString::number(*whole) : QStringLiteral("\u2014");
}

QString countsLine(const QList<Finding> &shown, const QString &clientName)
{
    const auto supported =
        std::count_if(shown.cbegin(), shown.cend(), [](const Finding &f) { return f.status == u"supported"; });
    // Whatever is not exactly "supported" counts as tentative, so the two numbers add up to the
    // length of the list.
    const auto tentative = shown.size() - supported;
    QStringList parts;
    if (supported > 0)
        parts << QString::number(supported) + QStringLiteral(" supported");
    if (tentative > 0)
        parts << QString::number(tentative) + QStringLiteral(" tentative");
    if (parts.isEmpty())
        return QStringLiteral("Nothing learned for %1 yet").arg(clientName);
    return parts.join(kDot) + QStringLiteral(" for ") + clientName;
}

QString evidence(const Finding &finding, const QString &scopeLabel)
{
    QStringList parts;
    // Without an effect the line begins with the clip counts. A metric other than "hold" is worded
    // as engaged views.
    if (finding.effect) {
        parts << multiple(*finding.effect) +
                     (finding.metric == u"hold" ? QStringLiteral(" the typical hold")
                                                : QStringLiteral(" the median engaged views"));
    }
    parts << QStringLiteral("%1 vs %2 clips").arg(finding.nYes).arg(finding.nNo);
    parts << scopeLabel;
    return parts.join(kDot);
}

std::optional<QString> range(const Finding &finding, const QString &updated)
{
    if (!finding.ciLo || !finding.ciHi)
        return std::nullopt;
    return QStringLiteral("Likely between ") + multiple(*finding.ciLo) + QStringLiteral(" and ") +
           multiple(*finding.ciHi) + QStringLiteral(" \u00B7 updated ") + updated;
}

QString exploreLine(const LearningReport::Explore &explore,
                    const std::function<std::optional<Channel>(const QString &)> &channel)
{
    if (explore.mode == u"off")
        return QStringLiteral("tavo isn't trying anything new for this client.");
    if (explore.mode == u"conservative")
        return QStringLiteral("Conservative: tries only choices inside the brand kit, on about 1 clip in 20.");
    // Any other mode is described channel by channel.
    QStringList entries;
    for (const auto &rate : explore.channels) {
        const std::optional<Channel> known = channel ? channel(rate.channelId) : std::nullopt;
        // A channel that cannot be found is left out rather than shown by its identifier; the same
        // happens to all of them when no callback was given.
        if (!known)
            continue;
        const QString name = known->handle ? *known->handle : known->title;
        // The rate is a fraction: 0.05 reads "5% of clips", and 0.004 still counts as above zero
        // but reads "0% of clips". At zero the text shows how far the channel is, as in "none yet
        // (4 of 10 published)".
        const QString part = rate.rate > 0
                                 ? roundedText(rate.rate * 100) + QStringLiteral("% of clips")
                                 : QStringLiteral("none yet (%1 of %2 published)")
                                       .arg(rate.published)
                                       .arg(kPublishedBeforeTrying);
        entries << name + QStringLiteral(": ") + part;
    }
    // Reached both when the report lists no channels and when none of those listed could be found.
    if (entries.isEmpty())
        return QStringLiteral("One non-default choice on a small share of clips.");
    return entries.join(kDot);
}

QString experimentTitle(const Experiment &experiment, const QString &scopeLabel)
{
    // Values and factors are identifiers with underscores: "word_level" against "simple" for
    // "caption_style" reads "word level vs simple caption style".
    const auto spaced = [](QString text) { return text.replace(u'_', u' '); };
    return spaced(experiment.challenger.value) + QStringLiteral(" vs ") + spaced(experiment.leader.value) + u' ' +
           spaced(experiment.factor) + kDot + scopeLabel;
}

QString experimentCount(const Experiment &experiment)
{
    // The challenger's clips alone are counted here, not the leader's.
    return QStringLiteral("%1 of %2 clips").arg(roundedText(experiment.challenger.n)).arg(kExperimentClips);
}

QString soFar(const Experiment &experiment)
{
    QString text = multiple(experiment.challenger.lift) + QStringLiteral(" on ") +
                   (experiment.metric == u"hold" ? QStringLiteral("hold") : QStringLiteral("reach")) +
                   QStringLiteral(" so far");
    // The chance is a fraction, so 0.62 reads 62%; without one the phrase goes straight to its
    // closing words.
    if (experiment.challenger.pBest)
        text += kDot + roundedText(*experiment.challenger.pBest * 100) + QStringLiteral("% chance it's better");
    return text + kDot + QStringLiteral("too early to say");
}

QString provenance(const DecisionBrief &brief)
{
    const auto findings = brief.findingIds.size();
    const auto notes = brief.notePaths.size();
    // The singular is used for exactly one, so one finding and no notes read "From 1 finding and 0
    // notes".
    return QStringLiteral("From %1 %2 and %3 %4 \u00B7 about %5 tokens")
        .arg(findings)
        .arg(findings == 1 ? QStringLiteral("finding") : QStringLiteral("findings"))
        .arg(notes)
        .arg(notes == 1 ? QStringLiteral("note") : QStringLiteral("notes"))
        .arg(brief.tokens);
}

QString statusWord(const AgentRun &run)
{
    const QString &status = run.status;
    // A proposed run without steps has no plan to name, so the word is empty and callers must
    // expect that.
    if (status == u"proposed")
        return run.plan.steps.isEmpty() ? QString() : QStringLiteral("Plan");
    if (status == u"running")
        return QStringLiteral("Running");
    // The cost is added only above zero; a run that cost nothing reads plain "Done".
    if (status == u"done")
        return run.cost > 0 ? QStringLiteral("Done \u00B7 ") + Format::usd(run.cost) : QStringLiteral("Done");
    if (status == u"failed")
        return QStringLiteral("Didn't finish");
    if (status == u"canceled")
        return QStringLiteral("Canceled");
    if (status == u"undone")
        return QStringLiteral("Undone");
    // Any other word of the engine's: every word's first letter in upper case and the rest in lower case,
    // words being what spaces, tabs and line breaks delimit.
    QString word = status;
    // True at the beginning and after each space: "timed OUT" becomes "Timed Out". An underscore
    // is not a space, so "timed_out" becomes "Timed_out".
    bool start = true;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c.isSpace()) {
            start = true;
            continue;
        }
        word[i] = start ? c.toUpper() : c.toLower();
        start = false;
    }
    return word;
}

QString runTitle(const AgentRun &run)
{
    // One step that is not free is enough to show the estimate for the run; an empty plan has none
    // and reads "Run".
    const bool costs =
        std::any_of(run.plan.steps.cbegin(), run.plan.steps.cend(), [](const AgentStep &s) { return !s.free; });
    return costs ? QStringLiteral("Run \u00B7 ") + Format::usd(run.estCost) : QStringLiteral("Run");
}

} // namespace tavo::LearningTexts
