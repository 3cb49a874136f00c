#include "AppModel.h"

#include "Engine/WorkPool.h"
#include "EngineProcess.h"
#include "Platform/BrowserLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <time.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

const QString kOnboardingKey = QStringLiteral("onboardingDone");
const QString kWorkspaceKey = QStringLiteral("workspace");
// How the word that what waits could not be kept begins, whatever the system's reason.
const QString kNotKeptLead =
    QStringLiteral("What waits for the engine could not be kept for the next start: ");

// Posts through the desktop's notification service; a missing service or a refusal is not looked at.
void postDesktopNotification(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    call << QStringLiteral("tavo") << uint(0) << QStringLiteral("tavo") << title << body << QStringList() << hints
         << int(-1);
    QDBusConnection::sessionBus().asyncCall(call);
}

// The sign-in's browser: the launcher, owned by the store, hears of a browser that fails after it started.
AccountService::BrowserOpener browserOpener(QObject *owner)
{
    auto *launcher = new BrowserLauncher(owner);
    return [launcher](const QUrl &url, std::function<void()> failedLater) {
        return launcher->open(url, std::move(failedLater));
    };
}

// Says in the log when the settings file cannot be read whole: tavo then goes on with what could be read and
// its defaults for the rest, and the next write of a setting replaces the file. Qt reads a settings file
// once per process and tells only the object that read it first that it is damaged (and only once it was
// asked for a value): whoever read the settings before the store took the word with them. So the file's
// bytes are read again here, as Qt reads them, through a copy no other object has read.
void sayWhetherSettingsAreRead(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem =
            QStringLiteral("cannot be read (%1): tavo starts with its defaults").arg(file.errorString());
    } else {
        // Only the user's to read, as the settings are.
        QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tavo-settings-XXXXXX.conf"));
        if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
            return;
        QSettings read(copy.fileName(), QSettings::IniFormat);
        read.allKeys();
        if (read.status() == QSettings::FormatError)
            problem = QStringLiteral(
                "are damaged: tavo reads what it can of them and takes its defaults for the rest");
    }
    if (!problem.isEmpty())
        qCWarning(lcStore).noquote() << "the settings in" << path << problem;
}

// Milliseconds on the clock that keeps counting while the computer sleeps and never jumps with the wall
// clock.
qint64 bootClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool applicationIsActive()
{
    // Without a GUI (a command-line run, a test) the app is never the active one.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

template <class T>
QList<T> ofClient(const QList<T> &all, const std::optional<Workspace> &client)
{
    QList<T> out;
    if (!client)
        return out;
    // Counted first: a list grown record by record copies its records again at every growth, and a client's
    // year of posts is thousands of them.
    qsizetype count = 0;
    for (const T &item : all)
        count += item.workspaceId == client->id ? 1 : 0;
    out.reserve(count);
    for (const T &item : all) {
        if (item.workspaceId == client->id)
            out.append(item);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- state

QString placeRawValue(Place place)
{
    switch (place) {
    case Place::Inbox: return QStringLiteral("inbox");
    case Place::Videos: return QStringLiteral("videos");
    case Place::Calendar: return QStringLiteral("calendar");
    case Place::Learnings: return QStringLiteral("learnings");
    }
    return {};
}

std::optional<Place> placeFromRawValue(const QString &raw)
{
    for (Place p : allPlaces()) {
        if (placeRawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}

const QList<Place> &allPlaces()
{
    static const QList<Place> places{Place::Inbox, Place::Videos, Place::Calendar, Place::Learnings};
    return places;
}

AppModel &AppModel::shared()
{
    // Never released: the store lives as long as the process.
    static AppModel *store = new AppModel;
    return *store;
}

AppModel::AppModel(QObject *parent)
    : QObject(parent), m_engine(std::make_unique<EngineProcess>()),
      m_accountService(new AccountService(browserOpener(this), this)), m_notifier(postDesktopNotification)
{
    QSettings defaults;
    // A settings file that cannot be read starts tavo over from the defaults: not without a word in the log.
    sayWhetherSettingsAreRead(defaults.fileName());
    m_onboardingDone = defaults.value(kOnboardingKey, false).toBool();
    if (defaults.contains(kWorkspaceKey))
        m_workspaceId = defaults.value(kWorkspaceKey).toString();
    m_laterRequests = laterRequestsStored();
    // Nothing shows as kept for the next start that is not: a decision showing "Rejected" that a quit would
    // lose is said to be so.
    connect(&m_kept, &KeptChanges::notKept, this, [this](const QString &reason) {
        show(kNotKeptLead + QStringLiteral("%1. Keep tavo open until it is sent.").arg(reason), true);
    });
    // Kept after all: that word goes at once rather than at the end of its time, where it still shows.
    connect(&m_kept, &KeptChanges::kept, this, [this] {
        if (m_banner && m_banner->isError && m_banner->message.startsWith(kNotKeptLead))
            setBanner(m_bannerUntilClosed);
    });
}

AppModel::~AppModel() = default;

void AppModel::setWorkspaceId(std::optional<QString> value)
{
    ++m_workspaceChoices;
    placeWorkspaceId(std::move(value));
}

void AppModel::placeWorkspaceId(std::optional<QString> value)
{
    // The user default follows every assignment, also one that changes nothing.
    QSettings defaults;
    if (value)
        defaults.setValue(kWorkspaceKey, *value);
    else
        defaults.remove(kWorkspaceKey);
    assign(m_workspaceId, std::move(value), &AppModel::workspaceIdChanged);
}

// ---------------------------------------------------------------- derived values

std::optional<Workspace> AppModel::workspace() const
{
    if (m_workspaceId) {
        for (const Workspace &w : m_workspaces) {
            if (w.id == *m_workspaceId)
                return w;
        }
    }
    if (!m_workspaces.isEmpty())
        return m_workspaces.first();
    return std::nullopt;
}

const QList<Video> AppModel::videos() const
{
    return clientClips().videos;
}

namespace {

// Whether every clip of `after` is where `before` had one of the same video and job: a list whose clips
// changed only in what they say (a title, a decision) leaves the clip index's positions standing.
bool sameClipPlaces(const QList<Clip> &before, const QList<Clip> &after)
{
    if (before.size() != after.size() || before.isEmpty())
        return false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].videoId != after[i].videoId || before[i].jobId != after[i].jobId)
            return false;
    }
    return true;
}

} // namespace

const AppModel::ClipIndex &AppModel::clipIndex() const
{
    if (m_clipIndex.of.isSharedWith(m_allClips) && m_clipIndex.of.size() == m_allClips.size())
        return m_clipIndex;
    if (sameClipPlaces(m_clipIndex.of, m_allClips)) {
        m_clipIndex.of = m_allClips;
        return m_clipIndex;
    }
    ClipIndex index;
    index.of = m_allClips;
    for (qsizetype i = 0; i < m_allClips.size(); ++i) {
        const Clip &c = m_allClips[i];
        index.byVideo[c.videoId].append(i);
    }
    m_clipIndex = std::move(index);
    return m_clipIndex;
}

namespace {

// The clips in `from`, ordered by `before` (a stable order): the sort moves pointers, not records.
template <class Less>
QList<Clip> sortedClips(const QList<const Clip *> &from, Less before)
{
    QList<const Clip *> order = from;
    std::stable_sort(order.begin(), order.end(), [&](const Clip *a, const Clip *b) { return before(*a, *b); });
    QList<Clip> out;
    out.reserve(order.size());
    for (const Clip *c : std::as_const(order))
        out.append(*c);
    return out;
}

} // namespace

AppModel::ClientClips &AppModel::clientClips() const
{
    ClientClips &memo = m_clientClips;
    // The client workspace() names, without copying its record.
    const Workspace *client = m_workspaces.isEmpty() ? nullptr : &m_workspaces.first();
    if (m_workspaceId) {
        for (const Workspace &w : m_workspaces) {
            if (w.id == *m_workspaceId) {
                client = &w;
                break;
            }
        }
    }
    const std::optional<QString> clientId = client ? std::optional<QString>(client->id) : std::nullopt;
    if (!memo.videosRead || !memo.videosOf.isSharedWith(m_allVideos) || memo.videosOf.size() != m_allVideos.size() ||
        memo.client != clientId) {
        QStringList all;
        all.reserve(m_allVideos.size());
        QStringList ids;
        QList<const Video *> theirs;
        for (const Video &v : m_allVideos) {
            all.append(v.id);
            if (!clientId || (v.workspaceId && *v.workspaceId == *clientId)) {
                ids.append(v.id);
                if (clientId)
                    theirs.append(&v);
            }
        }
        // Copied once each into a list of the right size: growing a list of records copies them all again.
        QList<Video> videos;
        videos.reserve(theirs.size());
        for (const Video *v : std::as_const(theirs))
            videos.append(*v);
        if (all != memo.allIds) {
            memo.videoAt.clear();
            memo.videoAt.reserve(all.size());
            // From the end, so that an id listed twice finds its first place.
            for (qsizetype i = all.size() - 1; i >= 0; --i)
                memo.videoAt.insert(all[i], i);
            memo.allIds = std::move(all);
        }
        memo.videosOf = m_allVideos;
        memo.videosRead = true;
        memo.client = clientId;
        memo.videos = clientId ? videos : m_allVideos;
        if (ids != memo.videoIds) {
            memo.videoIds = std::move(ids);
            memo.clipsChanged(m_clipsGeneration);
        }
    }
    if (!memo.clipsOf.isSharedWith(m_allClips) || memo.clipsOf.size() != m_allClips.size()) {
        memo.clipsOf = m_allClips;
        memo.clipsChanged(m_clipsGeneration);
        memo.ofVideo.clear();
    }
    return memo;
}

const Video *AppModel::findVideo(const QString &id) const
{
    const ClientClips &memo = clientClips();
    const auto at = memo.videoAt.constFind(id);
    return at == memo.videoAt.constEnd() ? nullptr : &m_allVideos[*at];
}

QList<qsizetype> AppModel::clientClipPositions() const
{
    const ClientClips &memo = clientClips();
    const ClipIndex &index = clipIndex();
    QList<qsizetype> at;
    for (const QString &id : std::as_const(memo.videoIds))
        at.append(index.byVideo.value(id));
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

qsizetype AppModel::countClientClips(bool (*counted)(const Clip &)) const
{
    const ClientClips &memo = clientClips();
    if (memo.clips)
        return std::count_if(memo.clips->cbegin(), memo.clips->cend(), counted);
    const QList<qsizetype> at = clientClipPositions();
    return std::count_if(at.cbegin(), at.cend(), [&](qsizetype i) { return counted(m_allClips[i]); });
}

const QList<Clip> AppModel::clips() const
{
    ClientClips &memo = clientClips();
    if (memo.clips)
        return *memo.clips;
    const QList<qsizetype> at = clientClipPositions();
    QList<Clip> out;
    out.reserve(at.size());
    for (const qsizetype i : std::as_const(at))
        out.append(m_allClips[i]);
    memo.clips = out;
    memo.clipsAt = at;
    return out;
}

const QList<Clip> AppModel::clips(const QString &videoId) const
{
    const Video *v = findVideo(videoId);
    if (!v || !v->latestJob)
        return {};
    ClientClips &memo = clientClips();
    const auto known = memo.ofVideo.constFind(videoId);
    if (known != memo.ofVideo.constEnd() && known->first == v->latestJob->id)
        return known->second;
    // Every clip the engine has for the video, whichever of its cuts made it: a cut again keeps beside its
    // own clips the ones judged before it, and earlier clips whose replacements could not be made, and
    // Review lists those too.
    const QList<qsizetype> at = clipIndex().byVideo.value(v->id);
    QList<const Clip *> found;
    found.reserve(at.size());
    for (const qsizetype i : std::as_const(at))
        found.append(&m_allClips[i]);
    const QList<Clip> out = sortedClips(found, [](const Clip &a, const Clip &b) { return a.rank < b.rank; });
    memo.ofVideo.insert(videoId, {v->latestJob->id, out});
    return out;
}

QList<PostingPlan> AppModel::plans() const { return ofClient(m_allPlans, workspace()); }
QList<Channel> AppModel::channels() const { return ofClient(m_allChannels, workspace()); }
QList<Publication> AppModel::publications() const { return ofClient(m_allPublications, workspace()); }
QList<Invoice> AppModel::invoices() const { return ofClient(m_allInvoices, workspace()); }

QList<Review> AppModel::reviews() const
{
    QList<Review> out = ofClient(m_allReviews, workspace());
    std::stable_sort(out.begin(), out.end(), [](const Review &a, const Review &b) { return a.createdAt > b.createdAt; });
    return out;
}

QList<Review> AppModel::reviews(const QString &videoId) const
{
    QSet<QString> clipIds;
    for (const qsizetype i : clipIndex().byVideo.value(videoId))
        clipIds.insert(m_allClips[i].id);
    QList<Review> out;
    if (clipIds.isEmpty())
        return out;
    for (const Review &r : reviews()) {
        if (std::any_of(r.clipIds.begin(), r.clipIds.end(), [&](const QString &id) { return clipIds.contains(id); }))
            out.append(r);
    }
    return out;
}

QList<Finding> AppModel::findings() const
{
    const auto client = workspace();
    QSet<QString> channelIds;
    for (const Channel &c : channels())
        channelIds.insert(c.id);
    QList<Finding> out;
    for (const Finding &f : m_allFindings) {
        const bool ofClientItself = f.scope == u"workspace" && client && f.scopeId == client->id;
        const bool ofItsChannel = f.scope == u"channel" && channelIds.contains(f.scopeId);
        if (ofClientItself || ofItsChannel)
            out.append(f);
    }
    return out;
}

namespace {

bool queuedForReview(const Clip &c)
{
    const bool shown = c.status == u"ready" || c.status == u"pending" || c.status == u"rendering";
    return c.path && shown && c.review == u"unreviewed";
}

bool shownApproved(const Clip &c)
{
    return c.status == u"ready" && c.path && c.review == u"approved";
}

} // namespace

qsizetype AppModel::countClips(bool (*counted)(const Clip &)) const
{
    ClientClips &memo = clientClips();
    for (const auto &[function, count] : memo.counts) {
        if (function == counted)
            return count;
    }
    const qsizetype count = countClientClips(counted);
    memo.counts.emplace_back(counted, count);
    return count;
}

quint64 AppModel::clipsGeneration() const
{
    clientClips();
    return m_clipsGeneration;
}

qsizetype AppModel::reviewQueueCount() const
{
    ClientClips &memo = clientClips();
    if (memo.reviewQueue)
        return memo.reviewQueue->size();
    if (!memo.reviewQueueCount)
        memo.reviewQueueCount = countClientClips(queuedForReview);
    return *memo.reviewQueueCount;
}

qsizetype AppModel::approvedCount() const
{
    ClientClips &memo = clientClips();
    if (memo.approved)
        return memo.approved->size();
    if (!memo.approvedCount)
        memo.approvedCount = countClientClips(shownApproved);
    return *memo.approvedCount;
}

const QList<Clip> AppModel::reviewQueue() const
{
    ClientClips &memo = clientClips();
    if (memo.reviewQueue)
        return *memo.reviewQueue;
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < memo.videoIds.size(); ++i)
        position.insert(memo.videoIds[i], i);
    const QList<Clip> all = clips();
    QList<const Clip *> waiting;
    for (const Clip &c : all) {
        if (queuedForReview(c))
            waiting.append(&c);
    }
    // By the video's place, then rank: each clip's place looked up once, not at every comparison.
    struct Keyed {
        qsizetype place;
        qint64 rank;
        const Clip *clip;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(waiting.size()));
    for (const Clip *c : std::as_const(waiting))
        keyed.push_back({position.value(c->videoId), c->rank, c});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.place != b.place ? a.place < b.place : a.rank < b.rank;
    });
    QList<Clip> out;
    out.reserve(qsizetype(keyed.size()));
    for (const Keyed &k : keyed)
        out.append(*k.clip);
    memo.reviewQueue = out;
    return out;
}

const QList<Clip> AppModel::approved() const
{
    ClientClips &memo = clientClips();
    if (memo.approved)
        return *memo.approved;
    const QList<Clip> all = clips();
    QList<const Clip *> chosen;
    for (const Clip &c : all) {
        if (shownApproved(c))
            chosen.append(&c);
    }
    const QList<Clip> out =
        sortedClips(chosen, [](const Clip &a, const Clip &b) { return a.createdAt > b.createdAt; });
    memo.approved = out;
    return out;
}

QList<Clip> AppModel::approved(const QString &videoId) const
{
    QList<Clip> out;
    for (const Clip &c : approved()) {
        if (c.videoId == videoId)
            out.append(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const Clip &a, const Clip &b) { return a.rank < b.rank; });
    return out;
}

bool AppModel::mendClientClips(const QList<Clip> &next, const QList<qsizetype> &changed)
{
    ClientClips &memo = m_clientClips;
    // Mending many clips costs more than making the lists again once read.
    constexpr qsizetype kMostMended = 64;
    if (!memo.clipsOf.isSharedWith(m_allClips) || changed.size() > kMostMended)
        return false;
    const QList<Clip> &before = m_allClips;
    const auto replaceById = [](QList<Clip> &list, const Clip &clip) {
        for (Clip &c : list) {
            if (c.id == clip.id) {
                c = clip;
                return true;
            }
        }
        return false;
    };
    bool ofClient = false;
    for (const qsizetype i : changed) {
        const Clip &was = before[i];
        const Clip &now = next[i];
        if (!memo.videoIds.contains(was.videoId))
            continue;
        ofClient = true;
        if (memo.clips) {
            const auto at = std::lower_bound(memo.clipsAt.cbegin(), memo.clipsAt.cend(), i);
            if (at == memo.clipsAt.cend() || *at != i)
                return false;
            (*memo.clips)[at - memo.clipsAt.cbegin()] = now;
        }
        memo.asks.remove(was.videoId);
        const auto ofVideo = memo.ofVideo.find(was.videoId);
        if (ofVideo != memo.ofVideo.end()) {
            if (was.rank != now.rank || !replaceById(ofVideo->second, now))
                memo.ofVideo.erase(ofVideo);
        }
        // A list keeps a clip that stays in it at its place and lets go of one that leaves it (a decision);
        // one that enters or moves makes it again.
        const bool queued = queuedForReview(now);
        const bool wasQueued = queuedForReview(was);
        if (memo.reviewQueue && !queued && wasQueued && was.rank == now.rank) {
            if (memo.reviewQueue->removeIf([&](const Clip &c) { return c.id == now.id; }) != 1)
                memo.reviewQueue.reset();
        } else if (memo.reviewQueue && (queued != wasQueued || was.rank != now.rank ||
                                        (queued && !replaceById(*memo.reviewQueue, now)))) {
            memo.reviewQueue.reset();
        }
        if (memo.reviewQueueCount)
            *memo.reviewQueueCount += qsizetype(queued) - qsizetype(queuedForReview(was));
        const bool approved = shownApproved(now);
        if (memo.approved && (approved != shownApproved(was) || was.createdAt != now.createdAt ||
                              (approved && !replaceById(*memo.approved, now))))
            memo.approved.reset();
        if (memo.approvedCount)
            *memo.approvedCount += qsizetype(approved) - qsizetype(shownApproved(was));
        for (auto &[counted, count] : memo.counts)
            count += qsizetype(counted(now)) - qsizetype(counted(was));
    }
    memo.clipsOf = next;
    if (ofClient)
        ++m_clipsGeneration;
    return true;
}

qint64 AppModel::reviewCount(const Workspace &client) const
{
    QSet<QString> ids;
    for (const Video &v : m_allVideos) {
        if (v.workspaceId && *v.workspaceId == client.id)
            ids.insert(v.id);
    }
    qint64 count = 0;
    for (const Clip &c : m_allClips) {
        if (ids.contains(c.videoId) && c.status == u"ready" && c.path && c.review == u"unreviewed")
            ++count;
    }
    return count;
}

QList<Job> AppModel::activeJobs() const
{
    QList<Job> out;
    for (const Video &v : m_allVideos) {
        if (v.latestJob && (v.latestJob->status == u"queued" || v.latestJob->status == u"running"))
            out.append(*v.latestJob);
    }
    return out;
}

std::optional<Video> AppModel::video(const QString &id) const
{
    const Video *v = findVideo(id);
    return v ? std::optional<Video>(*v) : std::nullopt;
}

std::optional<Channel> AppModel::channel(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Channel &c : m_allChannels) {
        if (c.id == *id)
            return c;
    }
    return std::nullopt;
}

void AppModel::select(const Workspace &client)
{
    if (m_workspaceId == client.id)
        return;
    setWorkspaceId(client.id);
    if (m_selection && m_selection->isVideo())
        setSelection(SidebarItem::of(SidebarItem::Kind::Library));
}

bool AppModel::needsOnboarding() const
{
    if (!m_accountChecked)
        return false;
    if (!m_signedIn)
        return true;
    if (m_onboardingDone)
        return false;
    // No video is known only once the engine's state was read: one not read yet, or that could not be read,
    // is no empty home. An engine that did not start has nothing to read: the onboarding says so itself.
    if (!m_knowsEngineState && m_engineState.kind != EngineState::Kind::Failed)
        return false;
    return videos().isEmpty();
}

bool AppModel::shareReady() const { return m_settings && m_settings->share && m_settings->share->configured; }

// ---------------------------------------------------------------- banners

void AppModel::show(const QString &message, bool error)
{
    const Banner shown{message, error};
    setBanner(shown);
    clearBannerAt(shown, bootClockMs() + (error ? m_errorMs : m_infoMs));
}

void AppModel::showUntilClosed(const QString &message, bool error)
{
    m_bannerUntilClosed = Banner{message, error, true};
    setBanner(m_bannerUntilClosed);
}

void AppModel::closeBanner()
{
    if (!m_banner || !m_banner->untilClosed)
        return;
    m_bannerUntilClosed.reset();
    setBanner(std::nullopt);
}

void AppModel::clearBannerAt(Banner shown, qint64 deadlineMs)
{
    // Timers stand still while the computer sleeps; the deadline counts on the boot clock, which does not.
    // The timer wakes at least once a second, so a banner whose time ran out during a sleep goes soon after
    // waking.
    const qint64 left = deadlineMs - bootClockMs();
    if (left > 0) {
        QTimer::singleShot(std::min<qint64>(left, 1000), this,
                           [this, shown, deadlineMs] { clearBannerAt(shown, deadlineMs); });
        return;
    }
    if (m_banner == shown)
        setBanner(m_bannerUntilClosed);
}

// ---------------------------------------------------------------- the mirror

void AppModel::apply(const Snapshot &snapshot)
{
    Retired retired;
    const std::optional<Snapshot> laid = m_clipChanges.laidOver(snapshot);
    applySnapshot(laid ? *laid : snapshot, nullptr, std::nullopt, retired);
    release(std::move(retired));
}

AppModel::Verdict AppModel::judge(const Snapshot &next, const Snapshot &held)
{
    Verdict verdict;
    // The held list itself (a revision that left every clip as it was): nothing to walk.
    if (next.clips.isSharedWith(held.clips)) {
        verdict.clipPlacesKept = !next.clips.isEmpty();
        return verdict;
    }
    verdict.clipPlacesKept = sameClipPlaces(held.clips, next.clips);
    if (verdict.clipPlacesKept) {
        for (qsizetype i = 0; i < next.clips.size(); ++i) {
            if (!(next.clips[i] == held.clips[i]))
                verdict.changedClips.append(i);
        }
    }
    return verdict;
}

void AppModel::apply(const Snapshot &snapshot, Snapshot held, std::optional<Verdict> verdict)
{
    Retired retired;
    // The verdict still holds for a snapshot with changes in flight laid over it: they are in the held
    // clips too, unless the store changed since, when the clip lists are made anew.
    const std::optional<Snapshot> laid = m_clipChanges.laidOver(snapshot);
    applySnapshot(laid ? *laid : snapshot, &held, verdict, retired);
    // The store's earlier lists may be held only here now.
    retired.emplace_back(std::move(held));
    release(std::move(retired));
}

void AppModel::release(Retired retired)
{
    if (retired.empty())
        return;
    workPool().start([retired = std::move(retired)]() mutable { retired.clear(); });
}

Snapshot AppModel::held() const
{
    Snapshot s;
    s.rev = m_rev.value_or(0);
    s.workspaces = m_workspaces;
    s.videos = m_allVideos;
    s.clips = m_allClips;
    s.reviews = m_allReviews;
    s.invoices = m_allInvoices;
    s.publications = m_allPublications;
    s.channels = m_allChannels;
    s.watching = m_allWatching;
    s.plans = m_allPlans;
    s.findings = m_allFindings;
    s.agentRuns = m_agentRuns;
    s.requests = m_resourceRequests;
    return s;
}

void AppModel::shareUnchanged(Snapshot &next, const Snapshot &held)
{
    const auto share = [](auto &list, const auto &heldList) {
        if (!list.isSharedWith(heldList) && list == heldList)
            list = heldList;
    };
    const auto shareOptional = [&](auto &list, const auto &heldList) {
        if (list && heldList)
            share(*list, *heldList);
    };
    share(next.workspaces, held.workspaces);
    share(next.videos, held.videos);
    share(next.clips, held.clips);
    shareOptional(next.reviews, held.reviews);
    shareOptional(next.invoices, held.invoices);
    shareOptional(next.publications, held.publications);
    shareOptional(next.channels, held.channels);
    shareOptional(next.watching, held.watching);
    shareOptional(next.plans, held.plans);
    shareOptional(next.findings, held.findings);
    shareOptional(next.agentRuns, held.agentRuns);
    shareOptional(next.requests, held.requests);
}

void AppModel::applySnapshot(const Snapshot &snapshot, const Snapshot *held,
                             const std::optional<Verdict> &verdict, Retired &retired)
{
    if (m_rev && *m_rev == snapshot.rev && !m_workspaces.isEmpty())
        return;
    setRev(snapshot.rev);
    const bool first = !std::exchange(m_knowsEngineState, true);
    notifyTransitions(snapshot.videos);
    retired.emplace_back(std::exchange(m_transitionsOf, snapshot.videos));

    // The one poll in flight when a client's creation was answered can bring a snapshot the engine built
    // before creating it. That snapshot keeps the new client as the store has it (and with it the current
    // client); every later one is built after the creation, so it decides.
    QList<Workspace> workspaces = snapshot.workspaces;
    for (const QString &id : std::as_const(m_createdNotListed)) {
        const auto has = [&](const Workspace &w) { return w.id == id; };
        if (std::any_of(workspaces.cbegin(), workspaces.cend(), has))
            continue;
        const auto local = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(), has);
        if (local != m_workspaces.cend())
            workspaces.append(*local);
    }
    m_createdNotListed.clear();
    m_clientSaves.keepUnsentEdits(workspaces);
    setWorkspaces(std::move(workspaces));
    const auto compared = [held](auto member) { return held && held->*member ? &*(held->*member) : nullptr; };
    const auto list = [](const auto &optional) { return optional.value_or(std::decay_t<decltype(*optional)>{}); };
    // The lists made from the clips stay while the client's videos do (a job's progress leaves them); the
    // video list they were read from leaves with the one it replaces.
    if (!snapshot.videos.isSharedWith(m_allVideos)) {
        retired.emplace_back(std::exchange(m_clientClips.videosOf, {}));
        m_clientClips.videosRead = false;
    }
    mirror(m_allVideos, snapshot.videos, held ? &held->videos : nullptr, &AppModel::allVideosChanged, retired);
    // The clip index leaves with a list whose clips moved, before the views read it again, and is freed
    // with that list; the lists made from the clips leave with any change.
    if (!snapshot.clips.isSharedWith(m_allClips)) {
        // The worker's verdict holds for the index only if the index was made from the clips it judged.
        const bool judged = verdict && held && m_clipIndex.of.isSharedWith(held->clips);
        const bool kept = judged ? verdict->clipPlacesKept : sameClipPlaces(m_clipIndex.of, snapshot.clips);
        if (kept)
            retired.emplace_back(std::exchange(m_clipIndex.of, snapshot.clips));
        else
            retired.emplace_back(std::exchange(m_clipIndex, {}));
        // The verdict's changed clips hold for the lists only if the store still holds the clips judged.
        const bool mendable = judged && kept && m_allClips.isSharedWith(held->clips);
        if (!mendable || !mendClientClips(snapshot.clips, verdict->changedClips))
            retired.emplace_back(std::exchange(m_clientClips, {}));
    }
    mirror(m_allClips, snapshot.clips, held ? &held->clips : nullptr, &AppModel::allClipsChanged, retired);
    mirror(m_allReviews, list(snapshot.reviews), compared(&Snapshot::reviews), &AppModel::allReviewsChanged, retired);
    mirror(m_allInvoices, list(snapshot.invoices), compared(&Snapshot::invoices), &AppModel::allInvoicesChanged, retired);
    mirror(m_allPublications, list(snapshot.publications), compared(&Snapshot::publications),
           &AppModel::allPublicationsChanged, retired);
    mirror(m_allChannels, list(snapshot.channels), compared(&Snapshot::channels), &AppModel::allChannelsChanged, retired);
    mirror(m_allWatching, list(snapshot.watching), compared(&Snapshot::watching), &AppModel::allWatchingChanged, retired);
    mirror(m_allPlans, list(snapshot.plans), compared(&Snapshot::plans), &AppModel::allPlansChanged, retired);
    mirror(m_allFindings, list(snapshot.findings), compared(&Snapshot::findings), &AppModel::allFindingsChanged, retired);
    mirror(m_agentRuns, list(snapshot.agentRuns), compared(&Snapshot::agentRuns), &AppModel::agentRunsChanged, retired);
    mirror(m_resourceRequests, list(snapshot.requests), compared(&Snapshot::requests),
           &AppModel::resourceRequestsChanged, retired);
    forgetSettledLaterRequests();
    setQuota(snapshot.quota);
    setSpend(snapshot.spend);

    // The current client: keep it while it exists, else fall back to the first one.
    const bool currentExists = m_workspaceId && std::any_of(m_workspaces.begin(), m_workspaces.end(),
                                                            [&](const Workspace &w) { return w.id == *m_workspaceId; });
    if (!currentExists) {
        if (m_workspaces.isEmpty())
            placeWorkspaceId(std::nullopt);
        else
            placeWorkspaceId(m_workspaces.first().id);
    }

    // A selected video that is gone or belongs to another client falls back to the library.
    if (m_selection && m_selection->isVideo()) {
        const auto v = video(m_selection->videoId);
        const std::optional<QString> videoClient = v ? v->workspaceId : std::nullopt;
        const auto current = workspace();
        const std::optional<QString> currentId = current ? std::optional<QString>(current->id) : std::nullopt;
        if (videoClient != currentId)
            setSelection(SidebarItem::of(SidebarItem::Kind::Library));
    }
    // Last, with the mirror whole: what follows it (the library's page, onboarding) sees the state read.
    if (first)
        Q_EMIT knowsEngineStateChanged();
}

void AppModel::notifyTransitions(const QList<Video> &videos)
{
    const bool seeding = m_knownJobStatus.isEmpty();
    // Copied only once a status moved: a job's progress alone leaves every status as it was.
    std::optional<QMap<QString, QString>> known;
    for (qsizetype i = 0; i < videos.size(); ++i) {
        const Video &v = videos[i];
        if (!v.latestJob)
            continue;
        const Job &job = *v.latestJob;
        // Most revisions keep every video where it was: a job in the state it had in the list seen last
        // time is known in that state already.
        if (!seeding && i < m_transitionsOf.size()) {
            const std::optional<Job> &seen = m_transitionsOf.at(i).latestJob;
            if (seen && seen->id == job.id && seen->status == job.status)
                continue;
        }
        if (m_awaitedJobs.contains(job.id))
            tellEnd(job);
        const QMap<QString, QString> &statuses = known ? *known : m_knownJobStatus;
        const auto earlier = statuses.constFind(job.id);
        const std::optional<QString> before =
            earlier == statuses.constEnd() ? std::nullopt : std::optional<QString>(*earlier);
        if (before == job.status)
            continue;
        if (!known)
            known = m_knownJobStatus;
        known->insert(job.id, job.status);
        if (seeding || !before)
            continue;
        if (job.status == u"succeeded")
            post(job.clipsReady == 1 ? QStringLiteral("1 clip ready")
                                     : QString::number(job.clipsReady) + QStringLiteral(" clips ready"),
                 v.title);
        else if (job.status == u"failed")
            post(QStringLiteral("Couldn't cut this video"), job.error ? job.error->message : v.title);
    }
    if (known)
        setKnownJobStatus(std::move(*known));
}

void AppModel::post(const QString &title, const QString &body)
{
    if (applicationIsActive() || !m_notifier)
        return;
    m_notifier(title, body);
}

} // namespace tavo
