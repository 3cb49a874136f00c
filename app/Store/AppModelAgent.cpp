// The prompt bar's instructions to the engine's agent, and the runs they start.
#include "AppModel.h"
#include "Records/Json.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace tavo {

namespace {

using namespace std::chrono_literals;

// An empty plan does not count as free. std::all_of is true for an empty range, so without the
// isEmpty() check a plan with no steps would start without confirmation. One step that is not free
// is enough to make the answer false.
bool everyStepFree(const AgentPlan &plan)
{
    return !plan.steps.isEmpty() && std::all_of(plan.steps.cbegin(), plan.steps.cend(),
                                                [](const AgentStep &step) { return step.free; });
}

QCoro::Task<std::optional<EngineFailure>> confirmRun(QPointer<AppModel> store,
                                                     std::shared_ptr<EngineClient> client, QString runId)
{
    // The true here marks a run the user confirmed; sendPrompt passes false for a plan whose steps
    // are all free.
    EngineResult<AgentRun> started = co_await client->runAgent(runId, true);
    if (!started.ok())
        co_return started.failure();
    if (store) {
        store->setAgentRun(started.value());
        // Clears the flag runCurrentPlan set, on success only. After a failure the callback
        // runCurrentPlan gives to perform clears it.
        store->setAsking(false);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<EngineFailure>> cancelRun(QPointer<AppModel> store,
                                                    std::shared_ptr<EngineClient> client, QString runId)
{
    const QString action = QStringLiteral("cancel");
    EngineResult<AgentRun> canceled = co_await client->agentRun(runId, action);
    if (!canceled.ok())
        co_return canceled.failure();
    if (store)
        store->setAgentRun(canceled.value());
    co_return std::nullopt;
}

} // namespace

// Prefers the copy in m_agentRuns, matched by id, over the one held from an answer. If m_agentRun
// still says "proposed" while the list says "running", the caller gets "running". The held copy
// serves while the list does not contain the run.
std::optional<AgentRun> AppModel::currentRun() const
{
    if (!m_agentRun)
        return std::nullopt;
    for (const AgentRun &run : m_agentRuns) {
        if (run.id == m_agentRun->id)
            return run;
    }
    return m_agentRun;
}

QList<AgentRun> AppModel::recentRuns() const
{
    const std::optional<Workspace> client = workspace();
    QList<AgentRun> runs;
    for (const AgentRun &run : m_agentRuns) {
        // A run without a workspace is listed under every client. With no client chosen, only such
        // runs remain.
        if (!run.workspaceId || (client && *run.workspaceId == client->id))
            runs.append(run);
    }
    // Greatest createdAt first; the stable sort keeps runs with equal times in the order of
    // m_agentRuns.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const AgentRun &a, const AgentRun &b) { return a.createdAt > b.createdAt; });
    return runs;
}

void AppModel::submitPrompt()
{
    const QString text = m_prompt.trimmed();
    if (text.isEmpty() || m_asking)
        return;
    if (looksLikeVideo(text)) {
        // A link or a file is cut, not sent to the agent; this needs no engine.
        setPrompt(QString());
        PlaygroundRequest request;
        request.link = text;
        setPlayground(std::move(request));
        return;
    }
    if (!m_client) {
        show(EngineError::engineDown().message, true);
        return;
    }

    AgentAsk ask;
    ask.prompt = text;
    if (const std::optional<Workspace> client = workspace())
        ask.workspaceId = client->id;
    // The video on the stage wins over the one selected in the sidebar, which is used only when
    // the stage has none.
    if (m_stageVideoId)
        ask.videoId = m_stageVideoId;
    else if (m_selection && m_selection->isVideo())
        ask.videoId = m_selection->videoId;
    if (m_stageClipId)
        ask.clipIds = {*m_stageClipId};

    // Set before the request goes, so a second submit returns at the m_asking check above. Each
    // path in sendPrompt that still has a store must clear it again.
    setAsking(true);
    sendPrompt(m_client, std::move(ask));
}

// The client and the ask are taken by value: they live in the coroutine's frame across each
// co_await, whatever happens to m_client meanwhile.
QCoro::Task<> AppModel::sendPrompt(std::shared_ptr<EngineClient> client, AgentAsk ask)
{
    // The store can be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<AppModel> self(this);
    const Running running(this);
    EngineResult<AgentRun> answer =
        co_await client->send<AgentRun>("POST", EnginePath("agent/ask"), {}, EngineBody(ask), 120s);
    if (!self)
        co_return;
    if (!answer.ok()) {
        // The prompt stays as typed so that it can be sent again.
        show(answer.failure().description(), true);
        setAsking(false);
        co_return;
    }
    setPrompt(QString());
    const AgentRun run = answer.value();
    if (everyStepFree(run.plan)) {
        // Nothing to pay for: the plan runs at once.
        EngineResult<AgentRun> started = co_await client->runAgent(run.id, false);
        if (!self)
            co_return;
        if (started.ok())
            setAgentRun(started.value());
        else
            show(started.failure().description(), true);
    } else {
        // A step that is not free makes the plan wait here: it is held as the current run until
        // runCurrentPlan or cancelCurrentPlan acts on it.
        setAgentRun(run);
    }
    setAsking(false);
}

void AppModel::runCurrentPlan()
{
    const std::optional<AgentRun> run = currentRun();
    // The status comes from currentRun, so a plan the list already shows as started is not started
    // a second time from an older held copy.
    if (!run || run->status != u"proposed" || m_asking)
        return;
    setAsking(true);
    QPointer<AppModel> self(this);
    const QString runId = run->id;
    perform(
        std::nullopt,
        [self, runId](std::shared_ptr<EngineClient> client) { return confirmRun(self, client, runId); },
        [self] {
            if (self)
                self->setAsking(false);
        });
}

void AppModel::cancelCurrentPlan()
{
    const std::optional<AgentRun> run = currentRun();
    if (!run)
        return;
    // "proposed" and "running" are the two states sent to the engine to cancel; a run in another
    // state, such as "done", is just let go of here.
    if (run->status != u"proposed" && run->status != u"running") {
        // Nothing to stop: the card goes away.
        setAgentRun(std::nullopt);
        return;
    }
    QPointer<AppModel> self(this);
    const QString runId = run->id;
    perform(std::nullopt,
            [self, runId](std::shared_ptr<EngineClient> client) { return cancelRun(self, client, runId); });
}

void AppModel::undo(const AgentRun &run)
{
    if (!run.undoable || run.status != u"done")
        return;
    QPointer<AppModel> self(this);
    const QString runId = run.id;
    perform(QStringLiteral("Undone"), [self, runId](std::shared_ptr<EngineClient> client) {
        // The inner lambda captures nothing and takes its values as parameters, which are copied
        // into the coroutine's frame. Captures would live in the lambda object, which is gone once
        // the call returns at the first suspension.
        return [](QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                  QString id) -> QCoro::Task<std::optional<EngineFailure>> {
            const QString action = QStringLiteral("undo");
            EngineResult<AgentRun> undone = co_await engine->agentRun(id, action);
            if (!undone.ok())
                co_return undone.failure();
            if (store) {
                // Undoing an older run from the list must not replace a different run that is
                // current.
                if (store->agentRun() && store->agentRun()->id == id)
                    store->setAgentRun(undone.value());
                // The list copy is changed too, since currentRun and recentRuns read from it and
                // would otherwise still show the run as "done".
                store->replaceAgentRunInPlace(undone.value());
            }
            co_return std::nullopt;
        }(self, client, runId);
    });
}

// Overwrites the run with the same id where it stands. A run that is not in the list is not added,
// and no signal is sent.
void AppModel::replaceAgentRunInPlace(const AgentRun &run)
{
    for (AgentRun &held : m_agentRuns) {
        if (held.id == run.id) {
            held = run;
            Q_EMIT agentRunsChanged();
            return;
        }
    }
}

} // namespace tavo
