#include "Engine/EngineClient.h"
#include "Net/BoundedNetwork.h"
#include "Net/BoundedReply.h"
#include "Records/Json.h"

#include "Engine/WorkPool.h"
#include "Records/Settings.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>

namespace tavo {

// Kept out of the anonymous namespace: the coroutines below hold them in their frames, and GCC warns of a
// frame type that holds a type of no linkage whenever the unit is compiled as part of a batch.
namespace replies {

// Resumes the awaiting coroutine once the reply has finished, from the event loop rather than from inside the
// reply's own signal: what runs next may drop the last reference to the client and with it the network
// manager that owns the reply.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply, [awaiting] { awaiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
};

// Hands a finished reply back to the event loop for deletion.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

EngineFailure cancelled()
{
    return EngineFailure::of(EngineFailure::Kind::Cancelled,
                             QStringLiteral("The request to the engine was cancelled."),
                             QNetworkReply::OperationCanceledError);
}

} // namespace replies

using replies::ReplyFinished;
using replies::ReplyHandle;

Q_LOGGING_CATEGORY(lcEngineClient, "tavo.engine")

namespace {

// The body of a failed answer as the engine writes it. Either member may be missing or null; a member of the
// wrong type (or an "error" without "code" or "message") makes the whole envelope unreadable.
struct ErrorEnvelope {
    std::optional<EngineErrorBody> error;
    std::optional<QString> detail;
};
TAVO_RECORD(ErrorEnvelope, error, detail)

// Network-layer failures (connection, time-out, proxy): no usable answer came back, whatever status line
// may already have arrived. Higher codes are Qt's reading of an HTTP status, which the frame reads itself.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// What a request that got no answer means for the user.
QString transportMessage(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The engine isn't answering. Nothing was changed.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral(
            "The engine stopped answering before this was done. It may not have been saved.");
    default:
        return QStringLiteral("The engine couldn't be reached. This may not have been saved.");
    }
}

// Why a successful answer is not the answer, or an empty text when it is: one that came compressed though
// tavo asks for answers as they are (Qt inflates only what it asked for itself), or one that could not be
// read to its end (Qt's own words may name nothing).
QString unreadAnswerMessage(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return QStringLiteral(
                   "tavo couldn't read the engine's answer: it came compressed (%1), though tavo asks for "
                   "answers as they are.")
            .arg(QString::fromLatin1(encoding));
    if (reply.error() == QNetworkReply::NoError)
        return {};
    QString words = reply.errorString().trimmed();
    while (words.endsWith(u':') || words.endsWith(u'.'))
        words = words.chopped(1).trimmed();
    return QStringLiteral("tavo couldn't read the engine's answer to its end (%1).").arg(words);
}

void applyCommonSettings(QNetworkRequest &request, std::chrono::milliseconds timeout)
{
    request.setTransferTimeout(int(timeout.count()));
    // Nothing is remembered between requests: no cookies in or out, no reused credentials.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Answers come as they are. On loopback compression saves nothing and costs both ends: a state of 30 MB
    // (a 2 MB brief in every job) took the engine seconds to compress at each revision, and tavo a fifth of a
    // second on the GUI thread to inflate and join; and Qt's guard against compressed bombs read a well
    // compressed state of 14 MB as nothing. Named here, the encoding is not one Qt inflates by itself, and
    // the answers' own cap bounds what an answer holds.
    request.setRawHeader("Accept-Encoding", "identity");
}

} // namespace

// ---------------------------------------------------------------- cancellation

struct EngineCancelToken::State {
    bool cancelled = false;
    QList<QPointer<QNetworkReply>> pending;
};

EngineCancelToken::EngineCancelToken() : d(std::make_shared<State>()) {}

void EngineCancelToken::cancel() const
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    // abort() finishes the reply at once; the request's coroutine resumes later from the event loop.
    const auto pending = std::exchange(d->pending, {});
    for (const auto &reply : pending)
        BoundedReply::giveUp(reply);
}

void EngineCancelToken::cancelNow() const
{
    const QList<QPointer<QNetworkReply>> pending = d->pending;
    cancel();
    // Only the resumptions queued on these replies are delivered.
    for (const auto &reply : pending) {
        if (reply)
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
}

bool EngineCancelToken::isCancelled() const
{
    return d->cancelled;
}

// ---------------------------------------------------------------- paths

EnginePath &EnginePath::then(std::string_view fixed)
{
    m_encoded.append('/');
    m_encoded.append(fixed.data(), qsizetype(fixed.size()));
    return *this;
}

EnginePath &EnginePath::id(const QString &identifier)
{
    if (identifier.isEmpty() || identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        m_usable = false;
    m_encoded.append('/');
    m_encoded.append(QUrl::toPercentEncoding(identifier));
    return *this;
}

EnginePath &EnginePath::number(qint64 value)
{
    m_encoded.append('/');
    m_encoded.append(QByteArray::number(value));
    return *this;
}

// ---------------------------------------------------------------- the client

std::shared_ptr<EngineClient> EngineClient::create(qint64 port, QString token)
{
    return std::make_shared<EngineClient>(Passkey{}, port, std::move(token));
}

EngineClient::EngineClient(Passkey, qint64 port, QString token)
    : m_baseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), m_token(std::move(token)),
      m_network(std::make_unique<BoundedNetwork>())
{
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setTransferTimeout(kDefaultTimeout);
}

EngineClient::~EngineClient() = default;

void EngineClient::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    // abort() finishes each reply at once; its request resumes from the event loop and reads m_retired.
    const auto underWay = std::exchange(m_underWay, {});
    for (const auto &reply : underWay)
        BoundedReply::giveUp(reply);
}

QString EngineClient::unusableIdentifierMessage()
{
    return QStringLiteral("tavo got an identifier from the engine that it can't use.");
}

QUrl EngineClient::urlFor(const EnginePath &path, const EngineQuery &query) const
{
    QByteArray address = m_baseUrl.toEncoded();
    address.append('/');
    address.append(path.encoded());
    if (!query.isEmpty()) {
        address.append('?');
        for (qsizetype i = 0; i < query.size(); ++i) {
            if (i > 0)
                address.append('&');
            address.append(QUrl::toPercentEncoding(query[i].first));
            address.append('=');
            address.append(QUrl::toPercentEncoding(query[i].second));
        }
    }
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

EngineError EngineClient::errorFromAnswer(int status, const QByteArray &body)
{
    const auto envelope = json::decode<ErrorEnvelope>(answerBytes(body));
    if (envelope.ok() && envelope->error)
        return {envelope->error->code, envelope->error->message};
    EngineError error;
    error.code = QStringLiteral("http_%1").arg(status);
    if (envelope.ok() && envelope->detail)
        error.message = *envelope->detail;
    else
        error.message = QStringLiteral("The engine answered with HTTP %1.").arg(status);
    return error;
}

QCoro::Task<bool> EngineClient::health(EngineCancelToken cancel) const
{
    const auto self = shared_from_this();
    if (cancel.isCancelled() || m_retired)
        co_return false;
    QNetworkRequest request(urlFor(EnginePath("health"), {}));
    applyCommonSettings(request, kHealthTimeout);
    // Only the status counts, yet the answer is read to its end: counted as it comes, not kept, and cut off
    // at the cap, so one that never ends neither grows the app nor holds the check.
    ReplyHandle reply(self->m_network->send(
        request, "GET", std::nullopt,
        {kMostAnswerBytes, BoundedReply::Keep::Nothing, kLeastPace, std::nullopt, kMostAnswerTime}));
    cancel.d->pending.append(reply.get());
    m_underWay.append(reply.get());
    co_await ReplyFinished(reply.get());
    cancel.d->pending.removeAll(reply.get());
    m_underWay.removeAll(reply.get());
    if (cancel.isCancelled() || m_retired || BoundedReply::exceeded(reply.get()) ||
        isTransportError(reply->error()))
        co_return false;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return status.isValid() && status.toInt() == 200;
}

QCoro::Task<EngineClient::Exchange> EngineClient::exchange(Request r, bool readBody) const
{
    // Held until the answer is in: a request in flight keeps its client.
    const auto self = shared_from_this();

    if (!r.path.usable())
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Encoding, unusableIdentifierMessage()), {}};
    if (r.body.error())
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Encoding, r.body.error()->description()),
                           {}};
    if (r.cancel.isCancelled())
        co_return Exchange{replies::cancelled(), {}};
    // Its engine has ended: the token goes nowhere.
    if (m_retired)
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport,
                                             transportMessage(QNetworkReply::ConnectionRefusedError),
                                             QNetworkReply::ConnectionRefusedError),
                           {}};

    QNetworkRequest request(urlFor(r.path, r.query));
    applyCommonSettings(request, r.timeout.value_or(kDefaultTimeout));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (r.body.json())
        request.setRawHeader("Content-Type", "application/json");
    ReplyHandle reply(self->m_network->send(
        request, r.method, r.body.json(),
        {kMostAnswerBytes, BoundedReply::Keep::Body, kLeastPace, r.headWithin, kMostAnswerTime}));
    r.cancel.d->pending.append(reply.get());
    m_underWay.append(reply.get());
    co_await ReplyFinished(reply.get());
    r.cancel.d->pending.removeAll(reply.get());
    m_underWay.removeAll(reply.get());

    if (r.cancel.isCancelled())
        co_return Exchange{replies::cancelled(), {}};
    // Ended by retire(): the engine went away under it, whatever its reply says.
    if (m_retired && reply->error() == QNetworkReply::OperationCanceledError)
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport,
                                             transportMessage(QNetworkReply::RemoteHostClosedError),
                                             QNetworkReply::RemoteHostClosedError),
                           {}};
    // Cut off at the cap, the reply reads as aborted; it is an answer the app cannot read, not a silence.
    if (BoundedReply::exceeded(reply.get()))
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Decoding,
                                             QStringLiteral("The engine's answer was too large to read.")),
                           {}};

    if (BoundedReply::stalled(reply.get()))
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Decoding,
                                             QStringLiteral("tavo couldn't read the engine's answer: it "
                                                            "came too slowly to be waited for.")),
                           {}};

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The engine has no reason to send tavo elsewhere, and a redirect is not followed: it is the engine's
    // answer as it came, a status outside 200-299 like any other.
    const auto error = reply->error();
    // The engine answered (its status line came) and the answer then broke off or fell silent: the engine
    // was there, and what it sent cannot be read. That is no sign of an engine gone, which only a request
    // that got no answer at all may be.
    if (isTransportError(error) && statusValue.isValid()) {
        qCWarning(lcEngineClient).noquote()
            << r.method << r.path.encoded() << "answer broke off:" << reply->errorString();
        const bool silent =
            error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        co_return Exchange{
            EngineFailure::of(EngineFailure::Kind::Decoding,
                              silent ? QStringLiteral("tavo couldn't read the engine's answer: it stopped "
                                                      "arriving before its end.")
                                     : QStringLiteral("tavo couldn't read the engine's answer: it broke off "
                                                      "before its end.")),
            {}};
    }
    if (isTransportError(error)) {
        // An idle time-out aborts the transfer, which Qt reports as a cancellation; the caller did not
        // cancel (that was handled above), so say what really happened.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport,
                                                 QStringLiteral("The engine didn't answer in time."),
                                                 QNetworkReply::TimeoutError),
                               {}};
        // Qt's own text ("Connection closed") names no cause the user knows: say what it means for what
        // they did, and keep Qt's words in the log.
        qCWarning(lcEngineClient).noquote()
            << r.method << r.path.encoded() << "failed:" << reply->errorString();
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport, transportMessage(error), error),
                           {}};
    }

    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    // A successful answer that came compressed all the same, or began and could not be read to its end, is
    // not the answer: decoding it would only say that it is empty or cut short. An answer that is not read
    // anyway leaves the success as it is.
    if (readBody && status >= 200 && status <= 299) {
        if (const QString unread = unreadAnswerMessage(*reply); !unread.isEmpty()) {
            qCWarning(lcEngineClient).noquote()
                << r.method << r.path.encoded() << "answer unreadable:" << unread;
            co_return Exchange{EngineFailure::of(EngineFailure::Kind::Decoding, unread), {}};
        }
    }
    BoundedReply::Pieces body = BoundedReply::pieces(reply.get()).value_or(BoundedReply::Pieces());
    if (status >= 200 && status <= 299)
        co_return Exchange{std::nullopt, readBody ? std::move(body) : BoundedReply::Pieces()};
    co_return Exchange{EngineFailure::fromEngine(errorFromAnswer(status, std::move(body).joined())), {}};
}

// ---------------------------------------------------------------- operations

using namespace std::chrono_literals;

namespace {
EnginePath at(const char *fixed)
{
    return EnginePath(fixed);
}
} // namespace

EngineClient::Op<Snapshot> EngineClient::snapshot(std::optional<qint64> since, qint64 wait, Token token) const
{
    return snapshot(since, wait, {}, std::move(token));
}

EngineClient::Op<Snapshot>
EngineClient::snapshot(std::optional<qint64> since, qint64 wait, std::function<Snapshot()> prior, Token token,
                       std::function<void(const Snapshot &, const Snapshot &)> inspect) const
{
    EngineQuery query;
    if (since) {
        query.append({QStringLiteral("since"), QString::number(*since)});
        query.append({QStringLiteral("wait"), QString::number(wait)});
    }
    Request request{"GET", at("snapshot"), std::move(query), EngineBody(), std::nullopt, std::move(token)};
    // The engine holds a long poll until its wait is over, and then answers at once: an answer that has not
    // begun well after that will not come, and is given up as one that stalls (not as a silence, which
    // would wait out the whole transfer time-out first).
    if (since)
        request.headWithin = std::chrono::seconds(std::max<qint64>(wait, 0)) + kLongPollGrace;
    Exchange answer = co_await exchange(std::move(request), true);
    if (answer.failure)
        co_return std::move(*answer.failure);
    QFuture<json::Decoded<Snapshot>> decoding =
        QtConcurrent::run(&workPool(), [body = std::move(answer.body), held = prior ? prior() : Snapshot(),
                                        inspect = std::move(inspect)]() mutable {
            // Joined here rather than on the GUI thread: tens of megabytes copied into fresh memory. With
            // room for the reader's padding, so that adding it moves nothing.
            json::Decoded<Snapshot> decoded =
                decodeSnapshot(std::move(body).joined(qsizetype(simdjson::SIMDJSON_PADDING)), held);
            if (decoded.ok() && inspect)
                inspect(decoded.value(), held);
            return decoded;
        });
    json::Decoded<Snapshot> decoded = co_await decoding;
    if (!decoded.ok())
        co_return EngineFailure::of(EngineFailure::Kind::Decoding, decoded.error().description());
    co_return std::move(decoded).value();
}

// Clients, references, invoices, YouTube.

EngineClient::Op<Workspace> EngineClient::createWorkspace(QString name, QString color, Token token) const
{
    WorkspacePatch patch;
    patch.name = std::move(name);
    patch.color = std::move(color);
    return send<Workspace>("POST", at("workspaces"), {}, patch, {}, std::move(token));
}

EngineClient::Op<Workspace> EngineClient::updateWorkspace(QString workspace, WorkspacePatch patch,
                                                          Token token) const
{
    return send<Workspace>("PATCH", at("workspaces").id(workspace), {}, patch, {}, std::move(token));
}

EngineClient::Op<Workspace> EngineClient::setLogo(QString workspace, QString path, Token token) const
{
    return send<Workspace>("POST", at("workspaces").id(workspace).then("logo"), {}, PathBody{std::move(path)},
                           {}, std::move(token));
}

EngineClient::Op<Workspace> EngineClient::removeLogo(QString workspace, Token token) const
{
    return send<Workspace>("DELETE", at("workspaces").id(workspace).then("logo"), {}, {}, {},
                           std::move(token));
}

EngineClient::Op<ClipReference> EngineClient::addReference(QString workspace, QString source, QString label,
                                                           Token token) const
{
    // The engine reads the clip before it answers.
    return send<ClipReference>("POST", at("workspaces").id(workspace).then("references"), {},
                               ReferenceBody{std::move(source), std::move(label)}, 180s, std::move(token));
}

EngineClient::Op<ReferenceSet> EngineClient::removeReference(QString workspace, QString reference,
                                                             Token token) const
{
    return send<ReferenceSet>("DELETE", at("workspaces").id(workspace).then("references").id(reference), {},
                              {}, {}, std::move(token));
}

EngineClient::Op<Invoice> EngineClient::createInvoice(QString workspace, Token token) const
{
    return send<Invoice>("POST", at("workspaces").id(workspace).then("invoices"), {}, {}, 90s,
                         std::move(token));
}

EngineClient::Op<Invoice> EngineClient::invoice(QString invoice, QString action, Token token) const
{
    return send<Invoice>("POST", at("invoices").id(invoice).id(action), {}, {}, 60s, std::move(token));
}

EngineClient::Op<ConnectStart> EngineClient::connectYouTube(QString workspace, Token token) const
{
    return send<ConnectStart>("POST", at("workspaces").id(workspace).then("youtube/connect"), {}, {}, {},
                              std::move(token));
}

EngineClient::Op<Workspace> EngineClient::importYouTubeHistory(QString workspace, Token token) const
{
    return send<Workspace>("POST", at("workspaces").id(workspace).then("youtube/import"), {}, {}, {},
                           std::move(token));
}

// Videos, jobs, clips, picture requests.

EngineClient::Op<Video> EngineClient::addVideoLink(QString url, std::optional<QString> workspace,
                                                   std::optional<JobOptionsPatch> options, Token token) const
{
    AddVideoBody body;
    body.url = std::move(url);
    body.workspaceId = std::move(workspace);
    body.options = std::move(options);
    return send<Video>("POST", at("videos"), {}, body, {}, std::move(token));
}

EngineClient::Op<Video> EngineClient::addVideoFile(QString path, std::optional<QString> workspace,
                                                   std::optional<JobOptionsPatch> options, Token token) const
{
    AddVideoBody body;
    body.path = std::move(path);
    body.workspaceId = std::move(workspace);
    body.options = std::move(options);
    return send<Video>("POST", at("videos"), {}, body, {}, std::move(token));
}

EngineClient::Op<Job> EngineClient::rerender(QString job, Token token) const
{
    return send<Job>("POST", at("jobs").id(job).then("rerender"), {}, {}, {}, std::move(token));
}

EngineClient::Op<Empty> EngineClient::deleteVideo(QString video, bool moveFilesToTrash, Token token) const
{
    EngineQuery query{
        {QStringLiteral("files"), moveFilesToTrash ? QStringLiteral("true") : QStringLiteral("false")}};
    return send<Empty>("DELETE", at("videos").id(video), std::move(query), {}, {}, std::move(token));
}

EngineClient::Op<Job> EngineClient::cancel(QString job, Token token) const
{
    return send<Job>("POST", at("jobs").id(job).then("cancel"), {}, {}, {}, std::move(token));
}

EngineClient::Op<Job> EngineClient::retry(QString job, Token token) const
{
    return send<Job>("POST", at("jobs").id(job).then("retry"), {}, {}, {}, std::move(token));
}

EngineClient::Op<Job> EngineClient::retry(QString job, JobOptionsPatch options, Token token) const
{
    return send<Job>("POST", at("jobs").id(job).then("retry"), {}, RetryBody{std::move(options)}, {},
                     std::move(token));
}

EngineClient::Op<VideoEditResult> EngineClient::editVideo(QString video, QString prompt, Token token) const
{
    return send<VideoEditResult>("POST", at("videos").id(video).then("edit"), {}, EditBody{std::move(prompt)},
                                 120s, std::move(token));
}

EngineClient::Op<Video> EngineClient::correctCast(QString video, QList<CastChange> people, Token token) const
{
    return send<Video>("PATCH", at("videos").id(video).then("cast"), {}, CastBody{std::move(people)}, {},
                       std::move(token));
}

EngineClient::Op<Job> EngineClient::moreClips(QString video, qint64 count, QString prompt, Token token) const
{
    return send<Job>("POST", at("videos").id(video).then("more"), {}, MoreBody{count, std::move(prompt)}, {},
                     std::move(token));
}

EngineClient::Op<HeadlineResult> EngineClient::useHeadline(QString clip, QString headline, Token token) const
{
    return send<HeadlineResult>("POST", at("clips").id(clip).then("headline"), {},
                                HeadlineBody{std::move(headline)}, {}, std::move(token));
}

EngineClient::Op<RequestResult> EngineClient::skipRequest(QString request, Token token) const
{
    return send<RequestResult>("POST", at("requests").id(request).then("skip"), {}, {}, {}, std::move(token));
}

EngineClient::Op<HeadlineResult> EngineClient::cutClip(QString clip, ClipCutBody body, Token token) const
{
    return send<HeadlineResult>("PUT", at("clips").id(clip).then("cut"), {}, body, {}, std::move(token));
}

EngineClient::Op<HeadlineResult> EngineClient::restoreVersion(QString clip, qint64 version, Token token) const
{
    return send<HeadlineResult>("POST", at("clips").id(clip).then("versions").number(version).then("restore"),
                                {}, {}, {}, std::move(token));
}

EngineClient::Op<ClipTranscript> EngineClient::transcript(QString clip, Token token) const
{
    return send<ClipTranscript>("GET", at("clips").id(clip).then("transcript"), {}, {}, {}, std::move(token));
}

EngineClient::Op<ClipEditResult> EngineClient::editClip(QString clip, QString prompt, Token token) const
{
    return send<ClipEditResult>("POST", at("clips").id(clip).then("edit"), {}, EditBody{std::move(prompt)},
                                120s, std::move(token));
}

// Channels, publications, watched accounts, plans, learning.

EngineClient::Op<Publication> EngineClient::publication(QString publication, QString action,
                                                        Token token) const
{
    return send<Publication>("POST", at("publications").id(publication).id(action), {}, {}, {},
                             std::move(token));
}

EngineClient::Op<ConnectStart> EngineClient::connectChannel(QString workspace, QString platform,
                                                            Token token) const
{
    return send<ConnectStart>("POST", at("workspaces").id(workspace).then("channels"), {},
                              PlatformBody{std::move(platform)}, {}, std::move(token));
}

EngineClient::Op<Channel> EngineClient::updateChannel(QString channel, ChannelPatch patch, Token token) const
{
    return send<Channel>("PATCH", at("channels").id(channel), {}, patch, {}, std::move(token));
}

EngineClient::Op<Channel> EngineClient::importChannel(QString channel, Token token) const
{
    return send<Channel>("POST", at("channels").id(channel).then("import"), {}, {}, {}, std::move(token));
}

EngineClient::Op<WatchedAccount> EngineClient::watch(QString workspace, QString url, Token token) const
{
    return send<WatchedAccount>("POST", at("workspaces").id(workspace).then("watched"), {},
                                WatchBody{std::move(url)}, {}, std::move(token));
}

EngineClient::Op<WatchedAccount> EngineClient::checkWatched(QString account, Token token) const
{
    return send<WatchedAccount>("POST", at("watched").id(account).then("check"), {}, {}, {},
                                std::move(token));
}

EngineClient::Op<PostingPlan> EngineClient::draftPlan(QString workspace, std::optional<QString> weekStart,
                                                      Token token) const
{
    return send<PostingPlan>("POST", at("workspaces").id(workspace).then("plans"), {},
                             WeekBody{std::move(weekStart)}, {}, std::move(token));
}

EngineClient::Op<PostingPlan> EngineClient::updatePlan(QString plan, QList<PlanItem> items, Token token) const
{
    return send<PostingPlan>("PATCH", at("plans").id(plan), {}, planItemsBody(items), {}, std::move(token));
}

EngineClient::Op<PostingPlan> EngineClient::plan(QString plan, QString action, Token token) const
{
    return send<PostingPlan>("POST", at("plans").id(plan).id(action), {}, {}, {}, std::move(token));
}

EngineClient::Op<LearningReport> EngineClient::learning(QString workspace, Token token) const
{
    return send<LearningReport>("GET", at("workspaces").id(workspace).then("learning"), {}, {}, {},
                                std::move(token));
}

// Briefs, agent runs, settings, models.

EngineClient::Op<DecisionBrief> EngineClient::brief(QString workspace, QString stage,
                                                    std::optional<QString> channel, Token token) const
{
    EngineQuery query{{QStringLiteral("workspace_id"), std::move(workspace)},
                      {QStringLiteral("stage"), std::move(stage)}};
    if (channel)
        query.append({QStringLiteral("channel_id"), std::move(*channel)});
    return send<DecisionBrief>("GET", at("knowledge/brief"), std::move(query), {}, {}, std::move(token));
}

EngineClient::Op<AgentRun> EngineClient::runAgent(QString run, bool confirm, Token token) const
{
    // A run may work for minutes before it answers.
    return send<AgentRun>("POST", at("agent/runs").id(run).then("run"), {}, ConfirmBody{confirm}, 300s,
                          std::move(token));
}

EngineClient::Op<AgentRun> EngineClient::agentRun(QString run, QString action, Token token) const
{
    return send<AgentRun>("POST", at("agent/runs").id(run).id(action), {}, {}, {}, std::move(token));
}

EngineClient::Op<EngineSettings> EngineClient::settings(Token token) const
{
    return send<EngineSettings>("GET", at("settings"), {}, {}, {}, std::move(token));
}

QCoro::Task<QList<QString>> EngineClient::models(QString provider, Token token) const
{
    EngineQuery query{{QStringLiteral("provider"), std::move(provider)}};
    auto result = co_await send<std::optional<ModelList>>("GET", at("models"), std::move(query), EngineBody(),
                                                          std::nullopt, std::move(token));
    if (!result.ok() || !result.value())
        co_return QList<QString>();
    co_return std::move(result.value()->models);
}

} // namespace tavo
