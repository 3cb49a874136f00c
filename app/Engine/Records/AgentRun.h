// Agent runs started from a prompt with their plans of steps, the prompt itself, the period's AI spend and
// YouTube's pause of uploads.
#pragma once

#include "Learning.h"

namespace tavo {

// One prompt to the agent with what is open at that moment.
struct AgentAsk {
    QString prompt;
    std::optional<QString> workspaceId;
    std::optional<QString> videoId;
    QList<QString> clipIds; // the clip open on the stage, or empty; always written
    bool operator==(const AgentAsk &) const = default;
};
TAVO_RECORD(AgentAsk, prompt, workspaceId, videoId, clipIds)
TAVO_JSON_EXTERN(AgentAsk)

struct AgentStep {
    QString op;
    QString label;
    double costUsd = 0;
    bool free = false;
    QString status; // "done", "failed" or "skipped" once ended
    bool operator==(const AgentStep &) const = default;
};
TAVO_RECORD(AgentStep, op, label, costUsd, free, status)
TAVO_JSON_EXTERN(AgentStep)

// What the agent does, or, without steps, the question it asks back.
struct AgentPlan {
    QString summary;
    QList<AgentStep> steps;
    bool operator==(const AgentPlan &) const = default;
};
TAVO_RECORD(AgentPlan, summary, steps)
TAVO_JSON_EXTERN(AgentPlan)

// `status` is "proposed", "running", "done", "failed", "canceled", "undone" or a word of the engine's own.
struct AgentRun {
    struct Context {
        std::optional<QString> videoId;
        QList<QString> clipIds;
        bool operator==(const Context &) const = default;
    };

    QString id;
    std::optional<QString> workspaceId;
    QString prompt;
    Context context;
    AgentPlan plan;
    QString status;
    double estCost = 0; // US dollars
    double cost = 0;    // US dollars
    std::optional<QString> error;
    bool undoable = false;
    QString createdAt;
    std::optional<QString> finishedAt;
    bool operator==(const AgentRun &) const = default;
};
TAVO_RECORD(AgentRun::Context, videoId, clipIds)
TAVO_JSON_EXTERN(AgentRun::Context)
TAVO_RECORD(AgentRun, id, workspaceId, prompt, context, plan, status, estCost, cost, error, undoable,
            createdAt, finishedAt)
TAVO_JSON_EXTERN(AgentRun)

// What the AI calls have cost in one period.
struct Spend {
    QString period;
    double totalUsd = 0;
    qint64 calls = 0;
    qint64 cached = 0;
    QMap<QString, double> byPurpose; // the engine's purpose names, as they stand
    bool operator==(const Spend &) const = default;
};
TAVO_RECORD(Spend, period, totalUsd, calls, cached, byPurpose)
TAVO_JSON_EXTERN(Spend)

// YouTube has paused uploads until `until`.
struct QuotaPause {
    QString until;
    QString reason;            // kept, not read
    std::optional<QString> at; // kept, not read
    bool operator==(const QuotaPause &) const = default;
};
TAVO_RECORD(QuotaPause, until, reason, at)
TAVO_JSON_EXTERN(QuotaPause)

size_t qHash(const AgentAsk &value, size_t seed = 0);
size_t qHash(const AgentStep &value, size_t seed = 0);
size_t qHash(const AgentPlan &value, size_t seed = 0);
size_t qHash(const AgentRun &value, size_t seed = 0);
size_t qHash(const AgentRun::Context &value, size_t seed = 0);
size_t qHash(const Spend &value, size_t seed = 0);
size_t qHash(const QuotaPause &value, size_t seed = 0);

} // namespace tavo
