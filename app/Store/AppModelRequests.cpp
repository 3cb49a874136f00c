// The engine's requests for a picture that a clip needs: which one to offer, and answering, skipping or
// putting one off.
#include "AppModel.h"
#include "Records/Json.h"

namespace tavo {

std::optional<ResourceRequest> AppModel::nextRequest() const
{
    // Never over the cut playground or the clip editor.
    if (m_playground || m_editorClipId)
        return std::nullopt;
    for (const ResourceRequest &request : m_resourceRequests) {
        if (request.status == u"open" && !m_laterRequests.contains(request.id))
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
    m_laterRequests.insert(request.id);
    Q_EMIT laterRequestsChanged();
}

} // namespace tavo
