// What the engine has learnt from published clips: findings, estimates, measured outcomes, and the index
// of the notes vault with the briefs drawn from it. The app only reads these; they encode for the stand-in.
#pragma once

#include "JsonFields.h"

#include <QHashFunctions>

namespace tavo {

namespace recordhash {

// Hashes a value field by field in declaration order, nested records and lists element by element, so
// that records which compare equal hash equal.
template <class T> size_t hashValue(const T &value, size_t seed);

inline size_t combine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

template <class T> size_t hashValue(const T &value, size_t seed)
{
    if constexpr (json::Record<T>) {
        std::apply([&](const auto &...f) { ((seed = hashValue(value.*(f.member), seed)), ...); },
                   json::fieldsOf<T>);
        return seed;
    } else if constexpr (json::IsOptional<T>::value) {
        return value ? hashValue(*value, combine(seed, 1)) : combine(seed, 0);
    } else if constexpr (requires {
                             typename T::key_type;
                             typename T::mapped_type;
                         }) {
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            seed = hashValue(it.value(), hashValue(it.key(), seed));
        return combine(seed, size_t(value.size()));
    } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, QString>) {
        for (const auto &item : value)
            seed = hashValue(item, seed);
        return combine(seed, size_t(value.size()));
    } else {
        return combine(seed, qHash(value));
    }
}

} // namespace recordhash

// One thing the engine has learnt. `scope` is "global", "niche_geo", "channel", or else the client itself;
// `status` "supported" means the engine acts on it.
struct Finding {
    QString id;
    QString scope;
    QString scopeId;
    QMap<QString, QString> dims; // dimension name to value; the names are data and travel as they stand
    QString statement;
    std::optional<double> effect; // a factor: 1.3 is 1.3 times as much
    std::optional<double> ciLo;
    std::optional<double> ciHi;
    qint64 nYes = 0;
    qint64 nNo = 0;
    QString metric; // "hold", or anything else for the median engaged views
    QString status;
    std::optional<QString> notePath; // relative to the vault folder
    QString firstSeen;
    QString updatedAt;
    bool operator==(const Finding &) const = default;
};
TAVO_RECORD(Finding, id, scope, scopeId, dims, statement, effect, ciLo, ciHi, nYes, nNo, metric, status,
            notePath, firstSeen, updatedAt)
TAVO_JSON_EXTERN(Finding)

// The numbers of one publication at one age ("d" and a number of days).
struct Outcome {
    QString ageBucket;
    std::optional<qint64> engagedViews;
    std::optional<qint64> views;
    std::optional<double> avgPct; // 0 to 100
    std::optional<double> earlyHold;
    std::optional<double> shortsShare;
    std::optional<double> baseline;
    std::optional<double> logRel; // natural logarithm of the result relative to the baseline
    std::optional<double> hold;
    QString at;
    bool operator==(const Outcome &) const = default;
};
TAVO_RECORD(Outcome, ageBucket, engagedViews, views, avgPct, earlyHold, shortsShare, baseline, logRel, hold,
            at)
TAVO_JSON_EXTERN(Outcome)

// The current estimate for one value of one factor, in one scope and for one metric.
struct Posterior {
    QString scope;
    QString scopeId;
    QString factor;
    QString value;
    QString metric;
    double n = 0;
    double mean = 0;
    double sd = 0;
    double lift = 0;
    std::optional<double> pBest; // none while it is too early to say
    bool operator==(const Posterior &) const = default;
};
TAVO_RECORD(Posterior, scope, scopeId, factor, value, metric, n, mean, sd, lift, pBest)
TAVO_JSON_EXTERN(Posterior)

struct LearningReport {
    // How the engine tries choices off the beaten track for this client.
    struct Explore {
        struct ChannelRate {
            QString channelId;
            qint64 published = 0;
            double rate = 0; // 0 to 1; 0 or less means none yet
            bool operator==(const ChannelRate &) const = default;
        };
        QString mode; // "off", "conservative", or anything else
        QList<ChannelRate> channels;
        bool operator==(const Explore &) const = default;
    };

    QString workspaceId;
    Explore explore;
    QList<Posterior> posteriors;
    QList<Finding> findings;
    bool operator==(const LearningReport &) const = default;
};
TAVO_RECORD(LearningReport::Explore::ChannelRate, channelId, published, rate)
TAVO_JSON_EXTERN(LearningReport::Explore::ChannelRate)
TAVO_RECORD(LearningReport::Explore, mode, channels)
TAVO_JSON_EXTERN(LearningReport::Explore)
TAVO_RECORD(LearningReport, workspaceId, explore, posteriors, findings)
TAVO_JSON_EXTERN(LearningReport)

// What one learning pass did.
struct LearningRun {
    qint64 outcomes = 0;
    qint64 cells = 0;
    qint64 findings = 0;
    qint64 notes = 0;
    qint64 indexed = 0;
    bool operator==(const LearningRun &) const = default;
};
TAVO_RECORD(LearningRun, outcomes, cells, findings, notes, indexed)
TAVO_JSON_EXTERN(LearningRun)

// The index of the notes vault.
struct KnowledgeIndex {
    // One note; its path (relative to the vault folder) is its identity.
    struct Note {
        QString path;
        QString kind;
        QString author; // "owner" for the user's notes, "tavo" for the engine's
        QString summary;
        std::optional<double> mtime; // seconds since 1970 (UTC)
        std::optional<QString> sha;
        QMap<QString, QString> dims; // names are data and travel as they stand
        bool operator==(const Note &) const = default;
    };
    QString path;
    bool exists = false;
    QList<Note> notes;
    bool operator==(const KnowledgeIndex &) const = default;
};
TAVO_RECORD(KnowledgeIndex::Note, path, kind, author, summary, mtime, sha, dims)
TAVO_JSON_EXTERN(KnowledgeIndex::Note)
TAVO_RECORD(KnowledgeIndex, path, exists, notes)
TAVO_JSON_EXTERN(KnowledgeIndex)

struct KnowledgeRebuild {
    qint64 written = 0;
    qint64 indexed = 0;
    bool operator==(const KnowledgeRebuild &) const = default;
};
TAVO_RECORD(KnowledgeRebuild, written, indexed)
TAVO_JSON_EXTERN(KnowledgeRebuild)

// The brief the engine gives its model for one stage ("finder" or "director").
struct DecisionBrief {
    QString stage;
    QString text;
    qint64 tokens = 0;
    QList<QString> findingIds;
    QList<QString> notePaths;
    bool operator==(const DecisionBrief &) const = default;
};
TAVO_RECORD(DecisionBrief, stage, text, tokens, findingIds, notePaths)
TAVO_JSON_EXTERN(DecisionBrief)

size_t qHash(const Finding &value, size_t seed = 0);
size_t qHash(const Outcome &value, size_t seed = 0);
size_t qHash(const Posterior &value, size_t seed = 0);
size_t qHash(const LearningReport &value, size_t seed = 0);
size_t qHash(const LearningRun &value, size_t seed = 0);
size_t qHash(const KnowledgeIndex &value, size_t seed = 0);
size_t qHash(const KnowledgeIndex::Note &value, size_t seed = 0);
size_t qHash(const KnowledgeRebuild &value, size_t seed = 0);
size_t qHash(const DecisionBrief &value, size_t seed = 0);

} // namespace tavo
