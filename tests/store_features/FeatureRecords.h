// Small engine records for the store's feature tests, with only the fields the features read.
#pragma once

#include "AppModel.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace featuretest {

using namespace tavo;

// A home of the test's own: the user settings (the client choice, the watch settings) live there.
class Home {
public:
    // Points the process at a temporary directory. m_dir is built before this body runs, so its
    // path is ready here. The variables stay set after the object is gone while the directory goes
    // with it, so keep a Home alive for as long as settings are used, and create it before the
    // first of them is opened.
    Home()
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
        // A QSettings built without arguments finds its file through these two names.
        QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
        QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A name left out falls back to the id, so client("w1") is also called "w1".
inline Workspace client(const QString &id, const QString &name = {})
{
    Workspace w;
    w.id = id;
    w.name = name.isEmpty() ? id : name;
    return w;
}

// A message left out stays nullopt, which is not the same as an empty text.
inline Job job(const QString &id, const QString &videoId, const QString &status, qint64 progress = 0,
               std::optional<QString> message = {})
{
    Job j;
    j.id = id;
    j.videoId = videoId;
    j.status = status;
    j.progress = progress;
    j.message = std::move(message);
    return j;
}

// Without a job the video has no latestJob; the title follows from the id, as in "Video v1".
inline Video video(const QString &id, const QString &workspaceId, std::optional<Job> latest = {})
{
    Video v;
    v.id = id;
    v.workspaceId = workspaceId;
    v.title = QStringLiteral("Video ") + id;
    v.latestJob = std::move(latest);
    return v;
}

inline Clip clip(const QString &id, const QString &videoId, const QString &jobId, qint64 rank,
                 const QString &status = QStringLiteral("ready"),
                 const QString &review = QStringLiteral("unreviewed"), bool rendered = true,
                 std::optional<QString> clientReview = {})
{
    Clip c;
    c.id = id;
    c.videoId = videoId;
    c.jobId = jobId;
    c.rank = rank;
    c.status = status;
    c.review = review;
    // Only a rendered clip gets a path. It is a text such as "/clips/k1.mp4"; no file is made for
    // it.
    if (rendered)
        c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.clientReview = std::move(clientReview);
    // The same for each clip, so a test about creation order has to set it afterwards.
    c.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
    return c;
}

inline Channel channel(const QString &id, const QString &workspaceId,
                       const QString &status = QStringLiteral("active"),
                       const QString &role = QStringLiteral("main"), std::optional<QString> handle = {})
{
    Channel c;
    c.id = id;
    c.workspaceId = workspaceId;
    c.platform = QStringLiteral("youtube");
    c.title = QStringLiteral("Channel ") + id;
    c.handle = std::move(handle);
    c.role = role;
    c.status = status;
    // In UTC the slots read the same as the clock time in a timestamp ending in Z.
    c.schedule.timezone = QStringLiteral("UTC");
    c.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("18:00")};
    return c;
}

inline PostingPlan plan(const QString &id, const QString &workspaceId, const QString &week,
                        const QString &status, QList<PlanItem> items = {})
{
    PostingPlan p;
    p.id = id;
    p.workspaceId = workspaceId;
    p.weekStart = week;
    p.status = status;
    p.items = std::move(items);
    p.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
    return p;
}

inline AgentRun run(const QString &id, std::optional<QString> workspaceId, const QString &status,
                    const QString &createdAt, const QString &summary = QStringLiteral("Do a thing."))
{
    AgentRun r;
    r.id = id;
    r.workspaceId = std::move(workspaceId);
    r.prompt = QStringLiteral("prompt of ") + id;
    r.status = status;
    r.createdAt = createdAt;
    // Only the summary of the plan is set; a test that needs steps adds them.
    r.plan.summary = summary;
    return r;
}

inline Finding finding(const QString &id, const QString &scope, const QString &scopeId, const QString &status,
                       const QString &updatedAt)
{
    Finding f;
    f.id = id;
    f.scope = scope;
    f.scopeId = scopeId;
    f.status = status;
    f.updatedAt = updatedAt;
    return f;
}

// An inbox item gives its id through a method, so the template below, which reads a field, can't
// take it; for such a list this plain overload is preferred.
inline QStringList idsOf(const QList<InboxItem> &items)
{
    QStringList out;
    for (const InboxItem &item : items)
        out.append(item.id());
    return out;
}

// Works for records with a field named id, keeping the order and any duplicates of the list.
template <class T> QStringList idsOf(const QList<T> &records)
{
    QStringList out;
    for (const T &record : records)
        out.append(record.id);
    return out;
}

} // namespace featuretest
