// The bodies of the engine requests that change something. Each is one JSON
// object written in declaration order; a required member is always written, an
// optional one only when it holds a value (never as null). They decode too, for
// the stand-in engine that receives them.
#pragma once

#include "AgentRun.h"
#include "Billing.h"
#include "Channel.h"
#include "PostingPlan.h"
#include "Publication.h"
#include "Video.h"
#include "Workspace.h"

namespace tavo {

// The body type of a request that sends nothing; such a request passes no body
// at all.
struct NoBody {
    bool operator==(const NoBody &) const = default;
};
TAVO_RECORD(NoBody)

// POST "videos": exactly one of `url` (a web address) and `path` (a local file)
// is set.
struct AddVideoBody {
    std::optional<QString> url;
    std::optional<QString> path;
    std::optional<QString> workspaceId;
    std::optional<JobOptionsPatch> options;
    bool operator==(const AddVideoBody &) const = default;
};
TAVO_RECORD(AddVideoBody, url, path, workspaceId, options)
TAVO_JSON_EXTERN(AddVideoBody)

// POST "reviews": a review link for the client.
struct ReviewBody {
    QString workspaceId;
    QList<QString> clipIds;
    QString title;
    QString note;
    bool operator==(const ReviewBody &) const = default;
};
TAVO_RECORD(ReviewBody, workspaceId, clipIds, title, note)
TAVO_JSON_EXTERN(ReviewBody)

// POST "publications"; without a schedule the clips go out at once.
struct PublishBody {
    QString workspaceId;
    QList<QString> clipIds;
    QString privacy; // "public", "unlisted" or "private"
    std::optional<PublishSchedule> schedule;
    bool operator==(const PublishBody &) const = default;
};
TAVO_RECORD(PublishBody, workspaceId, clipIds, privacy, schedule)
TAVO_JSON_EXTERN(PublishBody)

// POST "workspaces/<id>/references".
struct ReferenceBody {
    QString source;
    QString label;
    bool operator==(const ReferenceBody &) const = default;
};
TAVO_RECORD(ReferenceBody, source, label)
TAVO_JSON_EXTERN(ReferenceBody)

// POST "jobs/<id>/retry" when cutting again with changed options; an all-none
// patch is written as {}.
struct RetryBody {
    JobOptionsPatch options;
    bool operator==(const RetryBody &) const = default;
};
TAVO_RECORD(RetryBody, options)
TAVO_JSON_EXTERN(RetryBody)

// POST "videos/<id>/more"; the prompt may be empty text and is written all the
// same.
struct MoreBody {
    qint64 count = 0;
    QString prompt;
    bool operator==(const MoreBody &) const = default;
};
TAVO_RECORD(MoreBody, count, prompt)
TAVO_JSON_EXTERN(MoreBody)

// POST "workspaces/<id>/logo".
struct PathBody {
    QString path;
    bool operator==(const PathBody &) const = default;
};
TAVO_RECORD(PathBody, path)
TAVO_JSON_EXTERN(PathBody)

// POST "videos/<id>/edit" and "clips/<id>/edit".
struct EditBody {
    QString prompt;
    bool operator==(const EditBody &) const = default;
};
TAVO_RECORD(EditBody, prompt)
TAVO_JSON_EXTERN(EditBody)

// POST "strategy/draft".
struct DraftBody {
    QString prompt;
    std::optional<QString> workspaceId;
    bool operator==(const DraftBody &) const = default;
};
TAVO_RECORD(DraftBody, prompt, workspaceId)
TAVO_JSON_EXTERN(DraftBody)

// POST "requests/<id>/answer": a file, a link or a note; any of them may be
// left out, even all.
struct RequestAnswerBody {
    std::optional<QString> file;
    std::optional<QString> url;
    std::optional<QString> prompt;
    bool operator==(const RequestAnswerBody &) const = default;
};
TAVO_RECORD(RequestAnswerBody, file, url, prompt)
TAVO_JSON_EXTERN(RequestAnswerBody)

// POST "clips/<id>/headline".
struct HeadlineBody {
    QString headline;
    bool operator==(const HeadlineBody &) const = default;
};
TAVO_RECORD(HeadlineBody, headline)
TAVO_JSON_EXTERN(HeadlineBody)

// PATCH "clips/<id>": only what changes.
struct ClipPatch {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> review;
    std::optional<QString> hook;
    std::optional<QString> channelId;
    bool operator==(const ClipPatch &) const = default;
};
TAVO_RECORD(ClipPatch, title, description, review, hook, channelId)
TAVO_JSON_EXTERN(ClipPatch)

// POST "workspaces/<id>/channels".
struct PlatformBody {
    QString platform;
    bool operator==(const PlatformBody &) const = default;
};
TAVO_RECORD(PlatformBody, platform)
TAVO_JSON_EXTERN(PlatformBody)

// One plan entry as sent: a plan item without its publication.
struct PlanItemBody {
    QString clipId;
    QString channelId;
    QString at;
    QString reason;
    bool operator==(const PlanItemBody &) const = default;
};
TAVO_RECORD(PlanItemBody, clipId, channelId, at, reason)
TAVO_JSON_EXTERN(PlanItemBody)

// PATCH "plans/<id>": the plan's complete list of items as it should stand.
struct PlanItemsBody {
    QList<PlanItemBody> items;
    bool operator==(const PlanItemsBody &) const = default;
};
TAVO_RECORD(PlanItemsBody, items)
TAVO_JSON_EXTERN(PlanItemsBody)

// The items as sent, in the order given; the engine keeps the publications
// itself.
PlanItemsBody planItemsBody(const QList<PlanItem> &items);

// POST "workspaces/<id>/plans"; without a week start the body is {}.
struct WeekBody {
    std::optional<QString> weekStart;
    bool operator==(const WeekBody &) const = default;
};
TAVO_RECORD(WeekBody, weekStart)
TAVO_JSON_EXTERN(WeekBody)

// POST "workspaces/<id>/watched".
struct WatchBody {
    QString url;
    bool operator==(const WatchBody &) const = default;
};
TAVO_RECORD(WatchBody, url)
TAVO_JSON_EXTERN(WatchBody)

// POST "agent/runs/<id>/run".
struct ConfirmBody {
    bool confirm = false;
    bool operator==(const ConfirmBody &) const = default;
};
TAVO_RECORD(ConfirmBody, confirm)
TAVO_JSON_EXTERN(ConfirmBody)

// A change of a client's publishing defaults; its one member is always written.
struct PublishingPatch {
    QString defaultDescription;
    bool operator==(const PublishingPatch &) const = default;
};
TAVO_RECORD(PublishingPatch, defaultDescription)
TAVO_JSON_EXTERN(PublishingPatch)

// POST "workspaces" and PATCH "workspaces/<id>": only the members that are set
// travel.
struct WorkspacePatch {
    std::optional<QString> name;
    std::optional<QString> color;
    std::optional<BrandKit> brand;
    std::optional<Strategy> strategy;
    std::optional<BillingPlan> plan;
    std::optional<PublishingPatch> publishing;
    std::optional<WorkspaceAudience> audience;
    std::optional<QString> explore;
    bool operator==(const WorkspacePatch &) const = default;
};
TAVO_RECORD(WorkspacePatch, name, color, brand, strategy, plan, publishing, audience, explore)
TAVO_JSON_EXTERN(WorkspacePatch)

// One correction of a person in a video's cast; the person's number is always
// written.
struct CastChange {
    qint64 id = 0;
    std::optional<QString> role; // "host" or "guest"
    std::optional<QString> name;
    bool operator==(const CastChange &) const = default;
};
TAVO_RECORD(CastChange, id, role, name)
TAVO_JSON_EXTERN(CastChange)

// PATCH "videos/<id>/cast".
struct CastBody {
    QList<CastChange> people;
    bool operator==(const CastBody &) const = default;
};
TAVO_RECORD(CastBody, people)
TAVO_JSON_EXTERN(CastBody)

// PATCH "channels/<id>": a present member carries the channel's new value, an
// absent one leaves it as it is.
struct ChannelPatch {
    struct Schedule {
        std::optional<QList<QString>> slots;
        std::optional<QString> timezone;
        std::optional<qint64> perDay;
        bool operator==(const Schedule &) const = default;
    };
    // Changes only the audience's languages.
    struct Audience {
        std::optional<QList<QString>> languages;
        bool operator==(const Audience &) const = default;
    };

    std::optional<QString> handle;
    std::optional<QString> niche;
    std::optional<QString> geo;
    std::optional<QString> role;
    std::optional<Schedule> schedule;
    std::optional<Audience> audience;
    bool operator==(const ChannelPatch &) const = default;
};
TAVO_RECORD(ChannelPatch::Schedule, slots, timezone, perDay)
TAVO_JSON_EXTERN(ChannelPatch::Schedule)
TAVO_RECORD(ChannelPatch::Audience, languages)
TAVO_JSON_EXTERN(ChannelPatch::Audience)
TAVO_RECORD(ChannelPatch, handle, niche, geo, role, schedule, audience)
TAVO_JSON_EXTERN(ChannelPatch)

} // namespace tavo
