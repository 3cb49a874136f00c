// What waits for the user, and the lines at the foot of the sidebar.
#include "AppModel.h"

#include "Common/LocaleFormat.h"

namespace tavo {

namespace {

// Dollars as the user's locale writes them, with exactly two decimals; a sliver of a cent reads "<$0.01".
QString usd(double amount)
{
    // An amount such as 0.004 would round to zero in the formatter, so it gets its own text; zero,
    // negative amounts and 0.005 upwards go on to the formatter.
    if (amount > 0 && amount < 0.005)
        return QStringLiteral("<$0.01");
    return LocaleFormat::currency(amount, u"USD", 2);
}

bool waitsForReview(const Clip &clip)
{
    // A clip with no path is left out whatever its status; a pending or rendering one counts once
    // it has a path.
    return clip.review == u"unreviewed" && clip.path &&
           (clip.status == u"ready" || clip.status == u"pending" || clip.status == u"rendering");
}

} // namespace

// Answers from the cache when it can; otherwise walks the video's clips and stores the result,
// even an empty one, so a video that asks for nothing is not walked each time.
AppModel::ClientClips::Asks AppModel::asksOf(const Video &video) const
{
    const std::optional<QString> jobId =
        video.latestJob ? std::optional<QString>(video.latestJob->id) : std::nullopt;
    {
        const ClientClips &memo = clientClips();
        const auto known = memo.asks.constFind(video.id);
        // A new latest job makes the entry stale. Two missing ids compare equal, so a video
        // without a job is served from the cache too.
        if (known != memo.asks.constEnd() && known->jobId == jobId)
            return *known;
    }
    ClientClips::Asks asks;
    asks.jobId = jobId;
    const QList<Clip> clipsOfVideo = clips(video.id);
    for (const Clip &clip : clipsOfVideo) {
        // The two lists are independent: an unreviewed clip with changes requested can land in
        // both, while a rejected one lands in neither.
        if (clip.clientReview && *clip.clientReview == u"changes" && clip.review != u"rejected")
            asks.changes.append(clip.id);
        if (waitsForReview(clip))
            asks.waiting.append(clip.id);
    }
    clientClips().asks.insert(video.id, asks);
    return asks;
}

QList<InboxItem> AppModel::inboxItems() const
{
    // Read again at every change of the store: what the clips ask is kept until they change.
    const QList<Video> clientVideos = videos();
    QList<ClientClips::Asks> asks;
    asks.reserve(clientVideos.size());
    for (const Video &video : clientVideos)
        asks.append(asksOf(video));

    QList<InboxItem> items;
    // One pass per kind, not per video, so the list runs failures, changes, reviews, plans,
    // channels, put-off requests; one video can appear in each of the first three.
    for (const Video &video : clientVideos) {
        if (video.latestJob && video.latestJob->status == u"failed")
            items.append(InboxItem::failed(video.id, *video.latestJob));
    }
    for (qsizetype i = 0; i < clientVideos.size(); ++i) {
        if (!asks[i].changes.isEmpty())
            items.append(InboxItem::changes(clientVideos[i].id, asks[i].changes));
    }
    for (qsizetype i = 0; i < clientVideos.size(); ++i) {
        if (!asks[i].waiting.isEmpty())
            items.append(InboxItem::review(clientVideos[i].id, asks[i].waiting));
    }
    for (const PostingPlan &plan : plans()) {
        if (plan.status == u"proposed")
            items.append(InboxItem::proposedPlan(plan));
    }
    for (const Channel &channel : channels()) {
        if (channel.status == u"reconnect")
            items.append(InboxItem::reconnect(channel));
    }
    // "Later" lasts across starts: what was put off is found here again, whichever client's clip asks. The
    // picture sheet offers requests of every client too.
    QList<QString> putOff;
    // An id in m_laterRequests counts only while its request is still open, and all such requests
    // share one item.
    for (const ResourceRequest &request : m_resourceRequests) {
        if (request.isOpen() && m_laterRequests.contains(request.id))
            putOff.append(request.id);
    }
    if (!putOff.isEmpty())
        items.append(InboxItem::putOff(std::move(putOff)));
    return items;
}

QList<InboxItem> AppModel::needsYouItems() const
{
    QList<InboxItem> items = inboxItems();
    // A video with both requested changes and waiting clips keeps its changes item.
    items.removeIf([](const InboxItem &item) { return item.kind == InboxItem::Kind::Review; });
    return items;
}

QString AppModel::readingText()
{
    return QStringLiteral("Reading the library");
}

// Gives a line only while the engine or its state stands in the way; nullopt lets statusLine go on
// to jobs and agent runs.
std::optional<AppModel::StatusLine> AppModel::engineLine(const EngineState &state, bool stateUnread,
                                                         bool stateKnown)
{
    switch (state.kind) {
    case EngineState::Kind::SettingUp:
        return StatusLine{StatusDot::Wait, QStringLiteral("Setting up")};
    case EngineState::Kind::Failed:
        return StatusLine{StatusDot::Stop, QStringLiteral("Engine stopped")};
    case EngineState::Kind::Starting:
        return StatusLine{StatusDot::Wait, QStringLiteral("Starting")};
    case EngineState::Kind::Ready:
        break;
    }
    // Tested before stateKnown, otherwise a state that could not be read would show as still being
    // read.
    if (stateUnread)
        return StatusLine{StatusDot::Stop, QStringLiteral("Can't read the engine's state")};
    if (!stateKnown)
        return StatusLine{StatusDot::Wait, readingText()};
    return std::nullopt;
}

AppModel::StatusLine AppModel::statusLine() const
{
    if (const std::optional<StatusLine> engine =
            engineLine(m_engineState, m_stateUnread.has_value(), m_knowsEngineState))
        return *engine;
    const QList<Job> active = activeJobs();
    if (!active.isEmpty()) {
        // Only the first active job is shown; without a message and at progress 40 it reads
        // "Working · 40%".
        const Job &job = active.first();
        return {StatusDot::Wait, job.message.value_or(QStringLiteral("Working")) + QStringLiteral(" · ") +
                                     QString::number(job.progress) + u'%'};
    }
    for (const AgentRun &run : m_agentRuns) {
        if (run.status == u"running")
            return {StatusDot::Wait, run.plan.summary};
    }
    return {StatusDot::Go, QStringLiteral("Ready")};
}

std::optional<QString> AppModel::quotaLine() const
{
    if (!m_quota)
        return std::nullopt;
    const std::optional<QDateTime> until = parseInternetDateTime(m_quota->until);
    const QDateTime current = now();
    // A pause ending exactly now is over, and a date that cannot be parsed hides the line.
    if (!until || *until <= current)
        return std::nullopt;
    const QDateTime local = until->toLocalTime();
    // Both days are taken in local time: at 23:00, a pause until 01:00 falls on another day and
    // gets its weekday.
    const bool today = local.date() == current.toLocalTime().date();
    return QStringLiteral("YouTube paused until ") +
           LocaleFormat::skeleton(local, today ? u"jmm" : u"EEEEjmm");
}

std::optional<QString> AppModel::spendLine() const
{
    // With at least one call the line shows even when the total is zero.
    if (!m_spend || m_spend->calls < 1)
        return std::nullopt;
    return usd(m_spend->totalUsd) + QStringLiteral(" this month");
}

} // namespace tavo
