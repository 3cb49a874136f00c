#include "Watching.h"

namespace tavo {

size_t qHash(const WatchedPost &value, size_t seed)
{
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
