/*
 * Gives a job's stages their labels and order, and picks the host and guest out of a video's cast.
 * The stage tables are shared by reference, while a person comes back as a copy that outlives the
 * cast.
 */
#include "Video.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(JobOptions)
TAVO_JSON_INSTANTIATE(JobOptionsPatch)
TAVO_JSON_INSTANTIATE(Job)
TAVO_JSON_INSTANTIATE(CastPerson)
TAVO_JSON_INSTANTIATE(VideoCast)
TAVO_JSON_INSTANTIATE(Video)

namespace {

std::optional<CastPerson> firstWithRole(const QList<CastPerson> &people, QStringView role)
{
    // The match is case-sensitive and list order decides: guest A, host B, host C gives B for
    // "host".
    for (const CastPerson &person : people) {
        if (person.role == role)
            return person;
    }
    return std::nullopt;
}

} // namespace

const QMap<QString, QString> &Job::stageLabels()
{
    // Built once; static initialisation is thread-safe, so concurrent first readers see one table.
    static const QMap<QString, QString> labels = {
        {QStringLiteral("ingest"), QStringLiteral("Read")},
        {QStringLiteral("find"), QStringLiteral("Find moments")},
        {QStringLiteral("download"), QStringLiteral("Download")},
        {QStringLiteral("render"), QStringLiteral("Render")},
        {QStringLiteral("done"), QStringLiteral("Done")},
    };
    return labels;
}

// The label map cannot stand in for this list: QMap iterates by key, which would put "done" first
// and "ingest" after "find".
const QList<QString> &Job::stageOrder()
{
    static const QList<QString> order = {QStringLiteral("ingest"), QStringLiteral("find"),
                                         QStringLiteral("download"), QStringLiteral("render"),
                                         QStringLiteral("done")};
    return order;
}

std::optional<CastPerson> VideoCast::host() const
{
    return firstWithRole(people, u"host");
}

std::optional<CastPerson> VideoCast::guest() const
{
    return firstWithRole(people, u"guest");
}

} // namespace tavo
