// What the engine has learnt for the current client, its caption styles, and the notes vault.
#include "AppModel.h"
#include "Records/Json.h"

#include "NoteLinks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace tavo {

namespace {

using namespace std::chrono_literals;

// Shows the file selected in the desktop's file manager; without one that answers, opens its folder.
void revealInFileManager(const QUrl &url)
{
    // Worked out first because both fallbacks need it: a missing session bus, and a call that
    // fails after this function has returned, hence the handler's own copy.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not plain paths, so the address goes fully encoded: a space in a file
    // name travels as %20.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // The call does not block. The watcher has no parent, so the handler has to delete it, and
    // does so with deleteLater because the watcher is still emitting its signal.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [folder](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             QDesktopServices::openUrl(folder);
                         finished->deleteLater();
                     });
}

// Both pointers are taken by value, so the coroutine keeps its own copies while suspended. A
// failure goes back to the caller; nullopt means the run went through.
QCoro::Task<std::optional<EngineFailure>> learnWork(QPointer<AppModel> store,
                                                    std::shared_ptr<EngineClient> engine)
{
    EngineResult<LearningRun> run =
        co_await engine->send<LearningRun>("POST", EnginePath("learning/run"), {}, {}, 120s);
    if (!run.ok())
        co_return run.failure();
    // The store may be gone by the time the engine answers; the run then still counts as done,
    // only without a message or a reload.
    if (store) {
        store->show(Learnings::learnedMessage(run.value()), false);
        store->loadLearnings();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<EngineFailure>> rebuildWork(QPointer<AppModel> store,
                                                      std::shared_ptr<EngineClient> engine)
{
    EngineResult<KnowledgeRebuild> rebuilt =
        co_await engine->send<KnowledgeRebuild>("POST", EnginePath("knowledge/rebuild"), {}, {}, 120s);
    if (!rebuilt.ok())
        co_return rebuilt.failure();
    if (store) {
        store->show(Learnings::rebuiltMessage(rebuilt.value()), false);
        store->loadLearnings();
    }
    co_return std::nullopt;
}

} // namespace

void AppModel::loadLearnings()
{
    const std::optional<Workspace> client = workspace();
    if (!m_client || !client)
        return;
    // The client and the id are passed by value, so a switch during the load does not redirect
    // requests already under way.
    fetchLearnings(m_client, client->id);
}

QCoro::Task<> AppModel::fetchLearnings(std::shared_ptr<EngineClient> client, QString workspaceId)
{
    // The model can be destroyed while a request is out, so self is tested after each wait before
    // a member is touched.
    QPointer<AppModel> self(this);
    const Running running(this);
    // Both requests start now and run side by side; their answers are stored one after the other.
    QCoro::Task<EngineResult<LearningReport>> reportRequest = client->learning(workspaceId);
    QCoro::Task<EngineResult<KnowledgeIndex>> indexRequest =
        client->send<KnowledgeIndex>("GET", EnginePath("knowledge"));

    EngineResult<LearningReport> report = co_await std::move(reportRequest);
    if (!self)
        co_return;
    if (report.ok()) {
        // The user may have switched clients meanwhile: a report about another client is dropped.
        const std::optional<Workspace> current = workspace();
        if (current && report.value().workspaceId == current->id)
            setLearningReport(report.value());
    }
    // A failed or dropped report does not hold back the index, whose request names no client and
    // so needs no such comparison.
    EngineResult<KnowledgeIndex> index = co_await std::move(indexRequest);
    if (!self)
        co_return;
    if (index.ok())
        setKnowledgeIndex(index.value());
}

void AppModel::loadCaptionStyles()
{
    // An empty list stands for not loaded, so after a failed load or an empty answer the next call
    // asks again.
    if (!m_captionStyles.isEmpty() || !m_client)
        return;
    fetchCaptionStyles(m_client);
}

QCoro::Task<> AppModel::fetchCaptionStyles(std::shared_ptr<EngineClient> client)
{
    QPointer<AppModel> self(this);
    const Running running(this);
    EngineResult<CaptionCatalogue> catalogue =
        co_await client->send<CaptionCatalogue>("GET", EnginePath("captions/styles"));
    // Loaded once per run: an answer that finds the catalogue filled meanwhile is dropped.
    if (self && catalogue.ok() && m_captionStyles.isEmpty())
        setCaptionStyles(catalogue.value().styles);
}

std::optional<CaptionStyleInfo> AppModel::captionStyle(const std::optional<QString> &id) const
{
    // An id that is not in the list also gives nullopt, as does every id before the catalogue is
    // loaded.
    if (!id || id->isEmpty())
        return std::nullopt;
    for (const CaptionStyleInfo &style : m_captionStyles) {
        if (style.id == *id)
            return style;
    }
    return std::nullopt;
}

void AppModel::learnNow()
{
    QPointer<AppModel> self(this);
    // The lambda is not a coroutine itself: learnWork holds its own copies of self and engine, so
    // the task does not depend on how long the lambda lives.
    perform(std::nullopt, [self](std::shared_ptr<EngineClient> engine) { return learnWork(self, engine); });
}

void AppModel::rebuildVault()
{
    QPointer<AppModel> self(this);
    perform(std::nullopt, [self](std::shared_ptr<EngineClient> engine) { return rebuildWork(self, engine); });
}

QCoro::Task<std::optional<DecisionBrief>> AppModel::brief(QString stage)
{
    // Client and workspace are copied before the wait and no member is read after it. The answer
    // is for the client that was current at the call, even if the user has switched since.
    const std::shared_ptr<EngineClient> client = m_client;
    const std::optional<Workspace> current = workspace();
    if (!client || !current)
        co_return std::nullopt;
    EngineResult<DecisionBrief> answer = co_await client->brief(current->id, stage);
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.value();
}

QList<Finding> AppModel::shownFindings() const
{
    return Learnings::shownFindings(m_learningReport, findings());
}

QList<Experiment> AppModel::experiments() const
{
    return Learnings::experiments(m_learningReport);
}

QString AppModel::scopeLabel(const QString &scope, const QString &scopeId) const
{
    if (scope == u"global")
        return QStringLiteral("everywhere");
    if (scope == u"niche_geo")
        return Learnings::nicheGeoLabel(scopeId);
    // The handle is preferred to the title, and an id that matches no channel still gets a
    // readable label.
    if (scope == u"channel") {
        const std::optional<Channel> found = channel(scopeId);
        if (!found)
            return QStringLiteral("this channel");
        return found->handle ? *found->handle : found->title;
    }
    // Any other scope is treated as a client id and looked up among all workspaces, not just the
    // current one.
    for (const Workspace &client : m_workspaces) {
        if (client.id == scopeId)
            return client.name;
    }
    return QStringLiteral("this client");
}

std::optional<QUrl> AppModel::noteURL(const QString &path) const
{
    return NoteLinks::noteUrl(m_knowledgeIndex, path);
}

std::optional<QString> AppModel::noteText(const QString &path) const
{
    const std::optional<QUrl> url = noteURL(path);
    if (!url)
        return std::nullopt;
    return NoteLinks::readText(*url);
}

void AppModel::openNote(const std::optional<QString> &path)
{
    setOpenNotePath(path);
}

std::optional<KnowledgeIndex::Note> AppModel::note(const QString &linked) const
{
    return NoteLinks::linked(m_knowledgeIndex, linked);
}

void AppModel::revealNote(const std::optional<QString> &path)
{
    std::optional<QUrl> url;
    if (path)
        url = noteURL(*path);
    // Reached without a path and also with one that gives no address: the vault is shown instead.
    // If that has no address either, nothing happens.
    if (!url)
        url = NoteLinks::vaultUrl(m_knowledgeIndex);
    if (url)
        reveal(*url);
}

void AppModel::reveal(const QUrl &file)
{
    // A revealer that has been set replaces the call to the desktop.
    if (m_revealer)
        m_revealer(file);
    else
        revealInFileManager(file);
}

} // namespace tavo
