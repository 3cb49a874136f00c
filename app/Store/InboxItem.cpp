#include "InboxItem.h"

namespace tavo {

// Out of line: hashing walks every field of the job and plan records, a deep tree of templates that each unit
// reading the store's header would otherwise compile again.
size_t qHash(const InboxItem &item, size_t seed)
{
    seed = qHashMulti(seed, int(item.kind), item.videoId);
    seed = recordhash::hashValue(item.clipIds, seed);
    seed = recordhash::hashValue(item.plan, seed);
    seed = recordhash::hashValue(item.channel, seed);
    seed = recordhash::hashValue(item.job, seed);
    return recordhash::hashValue(item.requestIds, seed);
}

} // namespace tavo
