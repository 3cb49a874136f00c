// One client's proposed, approved or rejected posting plan for a week, and its planned posts.
#pragma once

#include "Learning.h"

namespace tavo {

// One planned post. Within a plan an item is named by its clip and channel together.
struct PlanItem {
    QString clipId;
    QString channelId;
    QString at; // ISO 8601 in UTC; the app writes whole seconds and a trailing "Z"
    QString reason;
    std::optional<QString> publicationId; // once the item has been scheduled
    bool operator==(const PlanItem &) const = default;
};
TAVO_RECORD(PlanItem, clipId, channelId, at, reason, publicationId)
TAVO_JSON_EXTERN(PlanItem)

// `status` is "proposed" (items may still change), "approved" (every item scheduled) or "rejected".
struct PostingPlan {
    QString id;
    QString workspaceId;
    QString weekStart; // the Monday, "yyyy-MM-dd"
    QString status;
    QList<PlanItem> items;
    QString note;
    QString createdAt;
    std::optional<QString> decidedAt;
    bool operator==(const PostingPlan &) const = default;
};
TAVO_RECORD(PostingPlan, id, workspaceId, weekStart, status, items, note, createdAt, decidedAt)
TAVO_JSON_EXTERN(PostingPlan)

size_t qHash(const PlanItem &value, size_t seed = 0);
size_t qHash(const PostingPlan &value, size_t seed = 0);

} // namespace tavo
