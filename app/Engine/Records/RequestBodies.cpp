/*
 * Instantiates the JSON code for the request bodies and turns plan items into the body that
 * replaces a plan's list.
 */
#include "RequestBodies.h"
#include "Json.h"

namespace tavo {

// Pairs with the TAVO_JSON_EXTERN lines in the header; NoBody has neither.
TAVO_JSON_INSTANTIATE(AddVideoBody)
TAVO_JSON_INSTANTIATE(ReviewBody)
TAVO_JSON_INSTANTIATE(PublishBody)
TAVO_JSON_INSTANTIATE(ReferenceBody)
TAVO_JSON_INSTANTIATE(RetryBody)
TAVO_JSON_INSTANTIATE(MoreBody)
TAVO_JSON_INSTANTIATE(PathBody)
TAVO_JSON_INSTANTIATE(EditBody)
TAVO_JSON_INSTANTIATE(DraftBody)
TAVO_JSON_INSTANTIATE(RequestAnswerBody)
TAVO_JSON_INSTANTIATE(HeadlineBody)
TAVO_JSON_INSTANTIATE(ClipPatch)
TAVO_JSON_INSTANTIATE(PlatformBody)
TAVO_JSON_INSTANTIATE(PlanItemBody)
TAVO_JSON_INSTANTIATE(PlanItemsBody)
TAVO_JSON_INSTANTIATE(WeekBody)
TAVO_JSON_INSTANTIATE(WatchBody)
TAVO_JSON_INSTANTIATE(ConfirmBody)
TAVO_JSON_INSTANTIATE(PublishingPatch)
TAVO_JSON_INSTANTIATE(WorkspacePatch)
TAVO_JSON_INSTANTIATE(CastChange)
TAVO_JSON_INSTANTIATE(CastBody)
TAVO_JSON_INSTANTIATE(ChannelPatch::Schedule)
TAVO_JSON_INSTANTIATE(ChannelPatch::Audience)
TAVO_JSON_INSTANTIATE(ChannelPatch)

PlanItemsBody planItemsBody(const QList<PlanItem> &items)
{
    PlanItemsBody body;
    body.items.reserve(items.size());
    // The braces fill PlanItemBody by position, and its four members are all QString, so
    // reordering them there would still compile but send values under the wrong keys.
    for (const PlanItem &item : items)
        body.items.append({item.clipId, item.channelId, item.at, item.reason});
    return body;
}

} // namespace tavo
