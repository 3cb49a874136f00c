#include "PostingPlan.h"

namespace tavo {

size_t qHash(const PlanItem &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const PostingPlan &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
