/*
 * Holds the single compiled copy of the learning records' JSON codecs, and their hash functions.
 * Each qHash passes its record to recordhash::hashValue, which walks the TAVO_RECORD field list. A
 * member left out of that list would still count in operator== but not in the hash.
 */
#include "Learning.h"
#include "Json.h"

namespace tavo {

// Each line pairs with a TAVO_JSON_EXTERN in the header, which tells other units to expect the
// definition here.
TAVO_JSON_INSTANTIATE(Finding)
TAVO_JSON_INSTANTIATE(Outcome)
TAVO_JSON_INSTANTIATE(Posterior)
TAVO_JSON_INSTANTIATE(LearningReport::Explore::ChannelRate)
TAVO_JSON_INSTANTIATE(LearningReport::Explore)
TAVO_JSON_INSTANTIATE(LearningReport)
TAVO_JSON_INSTANTIATE(LearningRun)
TAVO_JSON_INSTANTIATE(KnowledgeIndex::Note)
TAVO_JSON_INSTANTIATE(KnowledgeIndex)
TAVO_JSON_INSTANTIATE(KnowledgeRebuild)
TAVO_JSON_INSTANTIATE(DecisionBrief)

size_t qHash(const Finding &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const Outcome &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const Posterior &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const LearningReport &value, size_t seed)
{
    // Nested records are walked through their own field lists, not through their qHash, so Explore
    // and ChannelRate need none.
    return recordhash::hashValue(value, seed);
}
size_t qHash(const LearningRun &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const KnowledgeIndex &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const KnowledgeIndex::Note &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const KnowledgeRebuild &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const DecisionBrief &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
