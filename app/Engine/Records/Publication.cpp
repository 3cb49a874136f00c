/*
 * Compiles the publication records' codecs once and defines hashes that follow their field lists.
 * PublicationList gets a codec but no qHash.
 */
#include "Publication.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(ClipAnalytics::Country)
TAVO_JSON_INSTANTIATE(ClipAnalytics::Audience)
TAVO_JSON_INSTANTIATE(ClipAnalytics)
TAVO_JSON_INSTANTIATE(Publication)
TAVO_JSON_INSTANTIATE(PublicationList)
TAVO_JSON_INSTANTIATE(PublishSchedule)
TAVO_JSON_INSTANTIATE(CurvePoint)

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
    // An absent optional mixes in 0, a present one mixes in 1 and then its content, so missing
    // views and zero views are hashed by different steps.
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
