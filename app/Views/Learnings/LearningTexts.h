// The notes sheet's texts as plain functions of the records, so each can be checked without widgets:
// the counts line, a finding's evidence and range, the explore line, an experiment's title, count and
// so-far, a brief's provenance, a run's status word and the Run button's title.
#pragma once

#include "Learnings.h"
#include "Records/AgentRun.h"
#include "Records/Channel.h"
#include "Records/Learning.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavo::LearningTexts {

// 15 clips complete an experiment; a channel experiments after 10 published clips.
inline constexpr int kExperimentClips = 15;
inline constexpr int kPublishedBeforeTrying = 10;

// "%.1f×" whatever the locale; "—" for a number that is not finite.
QString multiple(double value);
// `value` rounded to a whole number, halves away from zero; none when not finite or beyond 64 bits.
std::optional<qint64> rounded(double value);
// A rounded number as a plain integer, or "—" when it has none.
QString roundedText(double value);

// "2 supported · 1 tentative for Acme", or "Nothing learned for Acme yet".
QString countsLine(const QList<Finding> &shown, const QString &clientName);

// "1.4× the typical hold · 12 vs 30 clips · everywhere".
QString evidence(const Finding &finding, const QString &scopeLabel);
// "Likely between 1.1× and 1.8× · updated 2 days ago"; none unless both bounds are there.
std::optional<QString> range(const Finding &finding, const QString &updated);

// How the engine explores for the client. `channel` finds a channel by its identifier.
QString exploreLine(const LearningReport::Explore &explore,
                    const std::function<std::optional<Channel>(const QString &)> &channel);

// "word level vs simple caption style · Acme".
QString experimentTitle(const Experiment &experiment, const QString &scopeLabel);
// "8 of 15 clips".
QString experimentCount(const Experiment &experiment);
// "1.2× on hold so far · 62% chance it's better · too early to say".
QString soFar(const Experiment &experiment);

// "From 2 findings and 1 note · about 850 tokens".
QString provenance(const DecisionBrief &brief);

// The one word of a run's state ("Plan", "Running", "Done · $0.02", "Didn't finish", …).
QString statusWord(const AgentRun &run);
// "Run · $0.40" when a step costs, else "Run".
QString runTitle(const AgentRun &run);

} // namespace tavo::LearningTexts
