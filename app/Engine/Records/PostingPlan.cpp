/*
 * Compiles both plan records' codecs once and hashes them by field list, a plan's items included.
 */
#include "PostingPlan.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(PlanItem)
TAVO_JSON_INSTANTIATE(PostingPlan)

size_t qHash(const PlanItem &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const PostingPlan &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
