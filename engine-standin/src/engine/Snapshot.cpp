// The whole state at one revision, built from the stored rows with the app's own records, and the long
// poll that answers it.
#include "EngineServer.h"
#include "Model.h"
#include "Posting.h"
#include "Records/Json.h"

#include <malloc.h>

namespace tavo::standin {

namespace {

// How often a held poll looks whether its client is still there.
constexpr std::chrono::milliseconds kGoneCheckInterval{200};

// The running bill of the month, derived from the plan and the clips approved so far.
Usage usageOf(const BillingPlan &plan, qint64 delivered)
{
    Usage usage;
    usage.period = currentPeriod();
    usage.delivered = delivered;
    usage.included = plan.clipsIncluded;
    usage.extra = plan.clipsIncluded > 0 ? std::max<qint64>(0, delivered - plan.clipsIncluded) : 0;
    usage.currency = plan.currency;
    usage.lines.append(BillLine{QStringLiteral("Monthly retainer"), plan.monthlyFee});
    if (usage.extra > 0)
        usage.lines.append(
            BillLine{QStringLiteral("%1 extra clips").arg(usage.extra), usage.extra * plan.extraClipFee});
    for (const BillLine &line : usage.lines)
        usage.total += line.amount;
    return usage;
}

} // namespace

Usage usageForWorkspace(const Tx &tx, const Workspace &workspace)
{
    // Clips approved this month, by the time of their approval.
    const QString period = currentPeriod();
    qint64 delivered = 0;
    for (const Clip &clip : clipsOfWorkspace(tx, workspace.id))
        delivered += clip.review == u"approved" && approvalPeriod(tx, clip) == period ? 1 : 0;
    return usageOf(workspace.plan.value_or(BillingPlan{}), delivered);
}

Workspace workspaceForReply(const Tx &tx, Workspace workspace)
{
    if (workspace.plan)
        workspace.usage = usageForWorkspace(tx, workspace);
    return workspace;
}

Snapshot buildSnapshot(const Tx &tx, const EngineConfig &config)
{
    (void)config;
    Snapshot snapshot;
    snapshot.rev = tx.revision();
    snapshot.workspaces = tx.readAll<Workspace>(kind::workspaces);
    for (Workspace &workspace : snapshot.workspaces)
        workspace = workspaceForReply(tx, std::move(workspace));
    snapshot.videos = tx.readAll<Video>(kind::videos);
    snapshot.clips = tx.readAll<Clip>(kind::clips);
    snapshot.reviews = tx.readAll<Review>(kind::reviews);
    snapshot.invoices = tx.readAll<Invoice>(kind::invoices);
    snapshot.publications = tx.readAll<Publication>(kind::publications);
    snapshot.channels = tx.readAll<Channel>(kind::channels);
    snapshot.plans = tx.readAll<PostingPlan>(kind::plans);
    snapshot.findings = tx.readAll<Finding>(kind::findings);
    snapshot.agentRuns = tx.readAll<AgentRun>(kind::agentRuns);
    snapshot.requests = tx.readAll<ResourceRequest>(kind::requests);
    snapshot.quota = tx.read<QuotaPause>(kind::quota, QStringLiteral("pause"));

    // A client with its YouTube channel connected has the month's numbers of its published posts.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (Workspace &workspace : snapshot.workspaces) {
        if (workspace.publishing && workspace.publishing->channel)
            workspace.performance = performanceOf(*snapshot.publications, workspace.id, now);
    }

    const QList<WatchedAccount> accounts = tx.readAll<WatchedAccount>(kind::watched);
    QList<Watching> watching;
    for (const Workspace &workspace : snapshot.workspaces) {
        Watching entry;
        entry.workspaceId = workspace.id;
        for (const WatchedAccount &account : accounts) {
            if (account.workspaceId == workspace.id)
                entry.accounts.append(account);
        }
        entry.own = ownClipsOf(*snapshot.publications, workspace.id, now);
        watching.append(entry);
    }
    snapshot.watching = watching;

    Spend spend;
    spend.period = currentPeriod();
    snapshot.spend = spend;
    return snapshot;
}

namespace {

// The answer to a snapshot request that came now: one built after it came, by this request or by another
// that built while it waited. Only one is built at a time.
std::shared_ptr<const QByteArray> snapshotAnswer(EngineContext &context)
{
    SnapshotAnswers &answers = context.snapshots;
    quint64 came = 0;
    {
        const std::lock_guard lock(answers.mutex);
        came = answers.begun;
    }
    const std::lock_guard building(answers.building);
    quint64 build = 0;
    {
        const std::lock_guard lock(answers.mutex);
        if (answers.newestBuild > came) {
            if (auto newest = answers.newest.lock())
                return newest;
        }
        build = ++answers.begun;
    }
    std::shared_ptr<const QByteArray> answer;
    {
        const Snapshot snapshot =
            context.store.read([&](const Tx &tx) { return buildSnapshot(tx, context.config); });
        auto encoded = encodeSnapshot(snapshot);
        if (!encoded)
            throw HttpError(500, QStringLiteral("internal"), encoded.error->description());
        answer = std::make_shared<const QByteArray>(std::move(encoded.json));
    }
    // What the rows and the records held is free now, but glibc keeps freed memory in the arena of the
    // thread that built the answer: it goes back to the system, so that an engine asked again and again
    // does not keep one answer's worth in each of its threads.
    ::malloc_trim(0);
    const std::lock_guard lock(answers.mutex);
    answers.newest = answer;
    answers.newestBuild = build;
    return answer;
}

} // namespace

void addSnapshotRoutes(Router &router, EngineContext &context)
{
    router.add("GET", "snapshot", [&context](Call &call) {
        const auto since = call.query("since");
        if (since) {
            bool okSince = false;
            const qint64 held = since->toLongLong(&okSince);
            const auto waitText = call.query("wait");
            bool okWait = !waitText;
            const qint64 wait = waitText ? waitText->toLongLong(&okWait) : 25;
            if (!okSince || !okWait || wait < 0)
                throw HttpError::unprocessable(
                    QStringLiteral("\"since\" and \"wait\" should be whole numbers."));
            // Held until the revision moves, the wait passes, the engine shuts down or the client goes. A
            // client that has gone (the app gave the poll up) must not keep one of the request threads
            // for the rest of its wait, nor have a whole snapshot built for nobody when the revision moves.
            const ClientConnection client(call.req, context.config.port);
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::seconds(std::min<qint64>(wait, 300));
            while (!client.gone()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                if (left.count() <= 0 ||
                    context.store.waitForChange(held, std::min(left, kGoneCheckInterval)) != held ||
                    context.store.shuttingDown())
                    break;
            }
            if (client.gone()) {
                sendJson(call.res, 499,
                         errorEnvelope(QStringLiteral("client_gone"),
                                       QStringLiteral("The client closed the connection.")));
                return;
            }
        }
        if (context.failSnapshots > 0) {
            --context.failSnapshots;
            throw HttpError(500, QStringLiteral("standin_fault"),
                            QStringLiteral("A snapshot failed on purpose."));
        }
        if (context.cutSnapshots > 0) {
            --context.cutSnapshots;
            call.replyCutShort(snapshotAnswer(context));
            return;
        }
        call.replyShared(snapshotAnswer(context));
    });
}

} // namespace tavo::standin
