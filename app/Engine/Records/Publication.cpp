#include "Publication.h"

namespace tavo {

size_t qHash(const ClipAnalytics &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const ClipAnalytics::Country &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const ClipAnalytics::Audience &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const Publication &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const PublishSchedule &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}
size_t qHash(const CurvePoint &value, size_t seed)
{
    return recordhash::hashValue(value, seed);
}

} // namespace tavo
