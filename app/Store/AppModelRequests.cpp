// The engine's requests for a picture that a clip needs: which one to offer, and answering, skipping or
// putting one off.
#include "AppModel.h"
#include "Records/Json.h"

#include <QSettings>

namespace tavo {

namespace {

// The identifiers of the requests the user put off, kept across runs: a request put off is not asked again
// at the next start, and the engine gives no way to tell it "later".
const QString kLaterRequestsKey = QStringLiteral("laterRequests");

bool offerable(const ResourceRequest &request, const QSet<QString> &later)
{
    return request.status == u"open" && !later.contains(request.id);
}

} // namespace

QSet<QString> AppModel::laterRequestsStored()
{
    const QStringList ids = QSettings().value(kLaterRequestsKey).toStringList();
    return QSet<QString>(ids.begin(), ids.end());
}

void AppModel::setLaterRequests(QSet<QString> value)
{
    if (value == m_laterRequests)
        return;
    QStringList ids(value.begin(), value.end());
    ids.sort(); // one order for the same set, so the defaults file changes only with the set
    QSettings defaults;
    if (ids.isEmpty())
        defaults.remove(kLaterRequestsKey);
    else
        defaults.setValue(kLaterRequestsKey, ids);
    assign(m_laterRequests, std::move(value), &AppModel::laterRequestsChanged);
}

void AppModel::forgetSettledLaterRequests()
{
    if (m_laterRequests.isEmpty())
        return;
    QSet<QString> listed;
    for (const ResourceRequest &request : m_resourceRequests)
        listed.insert(request.id);
    QSet<QString> kept = m_laterRequests;
    kept.intersect(listed);
    setLaterRequests(std::move(kept));
}

qsizetype AppModel::waitingRequests() const
{
    return std::count_if(m_resourceRequests.begin(), m_resourceRequests.end(),
                         [&](const ResourceRequest &r) { return offerable(r, m_laterRequests); });
}

std::optional<QString> AppModel::requestVideoTitle(const ResourceRequest &request) const
{
    for (const Video &video : m_allVideos) {
        if (video.id == request.videoId)
            return video.title;
    }
    return std::nullopt;
}

std::optional<ResourceRequest> AppModel::nextRequest() const
{
    // Never over the cut playground or the clip editor.
    if (m_playground || m_editorClipId)
        return std::nullopt;
    for (const ResourceRequest &request : m_resourceRequests) {
        if (offerable(request, m_laterRequests))
            return request;
    }
    return std::nullopt;
}

void AppModel::removeRequestInPlace(QString requestId)
{
    m_resourceRequests.removeIf([&](const ResourceRequest &r) { return r.id == requestId; });
    Q_EMIT resourceRequestsChanged();
}

void AppModel::answer(const ResourceRequest &offered, const std::optional<QUrl> &file, const QString &link,
                      const QString &note)
{
    // A copy: the sheet may hand over an element of the list that is about to lose it.
    const ResourceRequest request = offered;
    // The sheet moves on to the next request at once.
    removeRequestInPlace(request.id);

    RequestAnswerBody body;
    if (file)
        body.file = file->isLocalFile() ? file->toLocalFile() : file->path(QUrl::FullyDecoded);
    if (const QString url = link.trimmed(); !url.isEmpty())
        body.url = url;
    if (const QString prompt = note.trimmed(); !prompt.isEmpty())
        body.prompt = prompt;

    // A failed answer offers the request again, unless a snapshot has listed it meanwhile: then the store
    // already holds the engine's own view of it, and putting it back would show it twice or revive it.
    struct Watch {
        bool relisted = false;
        QMetaObject::Connection connection;
    };
    auto watch = std::make_shared<Watch>();
    watch->connection =
        connect(this, &AppModel::resourceRequestsChanged, this, [this, watch, id = request.id] {
            for (const ResourceRequest &r : m_resourceRequests) {
                if (r.id == id)
                    watch->relisted = true;
            }
        });
    auto stopWatching = [watch] { QObject::disconnect(watch->connection); };

    QPointer<AppModel> self(this);
    perform(
        QStringLiteral("Adding it to \u201C") + request.clipTitle + QStringLiteral("\u201D"),
        [id = request.id, body, stopWatching](std::shared_ptr<EngineClient> engine) {
            auto call =
                engine->send<RequestResult>("POST", EnginePath("requests").id(id).then("answer"), {}, body);
            return settle<RequestResult>(
                std::move(engine), std::move(call),
                [stopWatching](const RequestResult &) -> std::optional<EngineFailure> {
                    stopWatching();
                    return std::nullopt;
                });
        },
        [self, request, watch, stopWatching] {
            stopWatching();
            if (!self || watch->relisted)
                return;
            self->m_resourceRequests.prepend(request);
            Q_EMIT self->resourceRequestsChanged();
        });
}

void AppModel::skip(const ResourceRequest &request)
{
    const QString id = request.id; // the request may be an element of the list it leaves
    removeRequestInPlace(id);
    perform(std::nullopt, [id](std::shared_ptr<EngineClient> engine) {
        auto call = engine->skipRequest(id);
        return settle<RequestResult>(std::move(engine), std::move(call));
    });
}

void AppModel::later(const ResourceRequest &request)
{
    QSet<QString> later = m_laterRequests;
    later.insert(request.id);
    setLaterRequests(std::move(later));
}

} // namespace tavo
