/*
 * Turns the engine's learning records into what can be shown: an ordered list of findings, the
 * experiments still open, and short sentences about a finished run. Everything is computed from
 * the arguments and returned by value, except the fixed list of groups, which is built once and
 * shared. Findings are merged by id and then sorted; posteriors are grouped, a leader is chosen in
 * each group, and the others become experiments ordered by their progress and id.
 */
#include "Learnings.h"

#include <QSet>

#include <algorithm>

namespace tavo {

// The leader is left out, so an experiment keeps its id when another value takes the lead.
QString Experiment::id() const
{
    return scope + u'/' + scopeId + u'/' + factor + u'/' + metric + u'/' + challenger.value;
}

// Evidence of 6 gives 0.4; 15 or more gives 1.
double Experiment::progress() const
{
    return std::min(challenger.n / Learnings::kEnoughEvidence, 1.0);
}

// Mixes in every field that operator== compares, so equal experiments hash alike.
size_t qHash(const Experiment &experiment, size_t seed)
{
    return recordhash::hashValue(
        experiment.leader,
        recordhash::hashValue(experiment.challenger, qHashMulti(seed, experiment.scope, experiment.scopeId,
                                                                experiment.factor, experiment.metric)));
}

QString rawValue(FindingGroup group)
{
    switch (group) {
    case FindingGroup::Client:
        return QStringLiteral("client");
    case FindingGroup::Niche:
        return QStringLiteral("niche");
    case FindingGroup::Everywhere:
        return QStringLiteral("everywhere");
    }
    return QStringLiteral("client");
}

// Searches through rawValue(), so both directions share one spelling. The match is exact, and an
// empty or unknown text gives nullopt.
std::optional<FindingGroup> findingGroupFromRawValue(const QString &raw)
{
    for (FindingGroup group : allFindingGroups()) {
        if (rawValue(group) == raw)
            return group;
    }
    return std::nullopt;
}

const QList<FindingGroup> &allFindingGroups()
{
    static const QList<FindingGroup> groups{FindingGroup::Client, FindingGroup::Niche,
                                            FindingGroup::Everywhere};
    return groups;
}

FindingGroup groupOf(const Finding &finding)
{
    if (finding.scope == u"global")
        return FindingGroup::Everywhere;
    if (finding.scope == u"niche_geo")
        return FindingGroup::Niche;
    return FindingGroup::Client;
}

namespace Learnings {

QList<Finding> shownFindings(const std::optional<LearningReport> &report,
                             const QList<Finding> &clientFindings)
{
    QList<Finding> out;
    QSet<QString> seen;
    // Both calls share `seen`, so the list taken first wins a repeated id; repeats within one list
    // are dropped too.
    auto take = [&](const QList<Finding> &findings) {
        for (const Finding &finding : findings) {
            if (!seen.contains(finding.id)) {
                seen.insert(finding.id);
                out.append(finding);
            }
        }
    };
    if (report)
        take(report->findings);
    take(clientFindings);
    std::stable_sort(out.begin(), out.end(), [](const Finding &a, const Finding &b) {
        const bool supportedA = a.status == u"supported";
        const bool supportedB = b.status == u"supported";
        if (supportedA != supportedB)
            return supportedA;
        return a.updatedAt > b.updatedAt;
    });
    return out;
}

QList<Experiment> experiments(const std::optional<LearningReport> &report)
{
    QList<Experiment> out;
    if (!report)
        return out;

    // Groups in the order they first appear; each keeps the report's order.
    QList<QString> keys;
    QHash<QString, QList<Posterior>> groups;
    for (const Posterior &posterior : report->posteriors) {
        const QString key =
            posterior.scope + u'/' + posterior.scopeId + u'/' + posterior.factor + u'/' + posterior.metric;
        // QHash has no dependable order, so `keys` records it. The test must come before
        // groups[key], which creates the entry.
        if (!groups.contains(key))
            keys.append(key);
        groups[key].append(posterior);
    }

    for (const QString &key : keys) {
        const QList<Posterior> &group = groups[key];
        if (group.size() < 2)
            continue;
        const Posterior *leader = &group.first();
        for (const Posterior &p : group) {
            // Strict comparisons leave the earlier value leading on a full tie. With equal means
            // of 0.4, evidence of 9 beats 3.
            if (p.mean > leader->mean || (p.mean == leader->mean && p.n > leader->n))
                leader = &p;
        }
        for (const Posterior &p : group) {
            // Compares by value, so an exact copy of the leader is skipped as well. Evidence of 0
            // or 15 is left out, 14 stays.
            if (p == *leader || !(p.n > 0 && p.n < kEnoughEvidence))
                continue;
            out.append(Experiment{p.scope, p.scopeId, p.factor, p.metric, p, *leader});
        }
    }

    // Evidence of 12 (0.8) comes before 6 (0.4); equal progress falls back to the id, in
    // descending order.
    std::stable_sort(out.begin(), out.end(), [](const Experiment &a, const Experiment &b) {
        if (a.progress() != b.progress())
            return a.progress() > b.progress();
        return a.id() > b.id();
    });
    return out;
}

QString learnedMessage(const LearningRun &run)
{
    QList<QString> parts;
    // Counts below 1 add no part, so a run with only notes names just those.
    if (run.outcomes >= 1)
        parts.append(QString::number(run.outcomes) + QStringLiteral(" new results"));
    if (run.findings >= 1)
        parts.append(QString::number(run.findings) + QStringLiteral(" findings"));
    if (run.notes >= 1)
        parts.append(QString::number(run.notes) + QStringLiteral(" notes"));
    if (parts.isEmpty())
        return QStringLiteral("Nothing new to learn from yet.");
    return QStringLiteral("Learned from ") + parts.join(QStringLiteral(", ")) + u'.';
}

QString rebuiltMessage(const KnowledgeRebuild &rebuild)
{
    return QStringLiteral("Wrote ") + QString::number(rebuild.written) +
           (rebuild.written == 1 ? QStringLiteral(" note, ") : QStringLiteral(" notes, ")) +
           QString::number(rebuild.indexed) + QStringLiteral(" indexed.");
}

QString nicheGeoLabel(const QString &scopeId)
{
    QString label = scopeId;
    // The inserted separator holds neither character replaced here, so the two steps cannot
    // disturb each other.
    label.replace(u'_', QStringLiteral(" · "));
    label.replace(u'/', QStringLiteral(" · "));
    return label;
}

} // namespace Learnings

} // namespace tavo
