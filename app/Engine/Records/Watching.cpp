/*
 * Lets the watching records serve as keys of QHash and QSet, each overload passing the whole
 * record and the caller's seed to one shared helper.
 */
#include "Watching.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(WatchedPost)
TAVO_JSON_INSTANTIATE(WatchedAccount)
TAVO_JSON_INSTANTIATE(OwnClip)
TAVO_JSON_INSTANTIATE(OwnClips)
TAVO_JSON_INSTANTIATE(Watching)

size_t qHash(const WatchedPost &value, size_t seed)
{
    // Records equal under operator== must hash alike, or a QHash lookup misses them.
    return recordhash::hashValue(value, seed);
}
size_t qHash(const WatchedAccount &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const OwnClip &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const OwnClips &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const Watching &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
