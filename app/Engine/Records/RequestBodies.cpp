#include "RequestBodies.h"

namespace tavo {

PlanItemsBody planItemsBody(const QList<PlanItem> &items)
{
    PlanItemsBody body;
    body.items.reserve(items.size());
    for (const PlanItem &item : items)
        body.items.append({item.clipId, item.channelId, item.at, item.reason});
    return body;
}

} // namespace tavo
