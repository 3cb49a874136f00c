#include "Learning.h"

namespace tavo {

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
