// What the learnings place shows of the engine's learning, on plain values: the findings in their order,
// the experiments still running, and the messages of a learning pass and a vault rebuild.
#pragma once

#include "Records/Learning.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

// A value being tried against the leading value of the same factor, in one scope and for one metric.
struct Experiment {
    QString scope;
    QString scopeId;
    QString factor;
    QString metric;
    Posterior challenger;
    Posterior leader;
    bool operator==(const Experiment &) const = default;

    // scope/scopeId/factor/metric/challenger value
    QString id() const;
    // How far the challenger has come: its evidence over 15, at most 1.
    double progress() const;
};
size_t qHash(const Experiment &experiment, size_t seed = 0);

// The groups findings are shown in.
enum class FindingGroup { Client, Niche, Everywhere };
QString rawValue(FindingGroup group);
std::optional<FindingGroup> findingGroupFromRawValue(const QString &raw);
const QList<FindingGroup> &allFindingGroups();
// "global" is everywhere, "niche_geo" the niche, anything else the client.
FindingGroup groupOf(const Finding &finding);

namespace Learnings {

// A challenger needs this much evidence before its experiment ends.
inline constexpr double kEnoughEvidence = 15;

// The report's findings, then the client's, each id once (the report's copy wins); supported ones first,
// each part newest first.
QList<Finding> shownFindings(const std::optional<LearningReport> &report,
                             const QList<Finding> &clientFindings);

// For every scope, factor and metric with two or more values: each value other than the leader (greatest
// mean, then most evidence, then first) that has some but not yet enough evidence. The most advanced first.
QList<Experiment> experiments(const std::optional<LearningReport> &report);

// "Learned from 3 new results, 1 notes." or "Nothing new to learn from yet."
QString learnedMessage(const LearningRun &run);
// "Wrote 1 note, 12 indexed."
QString rebuiltMessage(const KnowledgeRebuild &rebuild);

// A niche and geography scope as a label: "fitness_us/ca" reads "fitness · us · ca".
QString nicheGeoLabel(const QString &scopeId);

} // namespace Learnings

} // namespace tavo
