// One thing that waits for the user in the needs-you inbox.
#pragma once

#include "Records/Channel.h"
#include "Records/Learning.h"
#include "Records/PostingPlan.h"
#include "Records/Video.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

struct InboxItem {
    // In declaration order.
    enum class Kind {
        Review,    // clips of one video wait for the user's decision: videoId, clipIds
        Plan,      // a weekly plan the engine proposed: plan
        Reconnect, // a channel whose connection must be renewed: channel
        Failed,    // the video's latest cut failed: videoId, job
        Changes,   // the client asked for changes on clips of one video: videoId, clipIds
        PutOff,    // picture requests the user put off with "Later", still open: requestIds
    };
    Kind kind = Kind::Review;
    QString videoId;
    QList<QString> clipIds;
    std::optional<PostingPlan> plan;
    std::optional<Channel> channel;
    std::optional<Job> job;
    QList<QString> requestIds;
    bool operator==(const InboxItem &) const = default;

    static InboxItem review(QString videoId, QList<QString> clipIds)
    {
        return {Kind::Review, std::move(videoId), std::move(clipIds), {}, {}, {}, {}};
    }
    static InboxItem proposedPlan(PostingPlan plan)
    {
        return {Kind::Plan, {}, {}, std::move(plan), {}, {}, {}};
    }
    static InboxItem reconnect(Channel channel)
    {
        return {Kind::Reconnect, {}, {}, {}, std::move(channel), {}, {}};
    }
    static InboxItem failed(QString videoId, Job job)
    {
        return {Kind::Failed, std::move(videoId), {}, {}, {}, std::move(job), {}};
    }
    static InboxItem changes(QString videoId, QList<QString> clipIds)
    {
        return {Kind::Changes, std::move(videoId), std::move(clipIds), {}, {}, {}, {}};
    }
    static InboxItem putOff(QList<QString> requestIds)
    {
        return {Kind::PutOff, {}, {}, {}, {}, {}, std::move(requestIds)};
    }

    // "review:<video>", "plan:<plan>", "reconnect:<channel>", "failed:<video>", "changes:<video>", "put-off".
    QString id() const
    {
        switch (kind) {
        case Kind::Review:
            return QStringLiteral("review:") + videoId;
        case Kind::Plan:
            return QStringLiteral("plan:") + (plan ? plan->id : QString());
        case Kind::Reconnect:
            return QStringLiteral("reconnect:") + (channel ? channel->id : QString());
        case Kind::Failed:
            return QStringLiteral("failed:") + videoId;
        case Kind::Changes:
            return QStringLiteral("changes:") + videoId;
        case Kind::PutOff:
            return QStringLiteral("put-off");
        }
        return {};
    }
};

size_t qHash(const InboxItem &item, size_t seed = 0);

} // namespace tavo
