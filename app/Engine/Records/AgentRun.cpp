/*
 * Holds the out-of-line parts of the agent, spend and pause records: their JSON instantiations and
 * their hashes. Each qHash passes value and seed to recordhash::hashValue(), and sits in the
 * records' own namespace so that QHash and QSet find it by argument-dependent lookup.
 */
#include "AgentRun.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(AgentAsk)
TAVO_JSON_INSTANTIATE(AgentStep)
TAVO_JSON_INSTANTIATE(AgentPlan)
TAVO_JSON_INSTANTIATE(AgentRun::Context)
TAVO_JSON_INSTANTIATE(AgentRun)
TAVO_JSON_INSTANTIATE(Spend)
TAVO_JSON_INSTANTIATE(QuotaPause)

size_t qHash(const AgentAsk &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const AgentStep &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const AgentPlan &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const AgentRun &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const AgentRun::Context &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const Spend &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const QuotaPause &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
