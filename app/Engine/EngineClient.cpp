#include "Engine/EngineClient.h"

#include "Records/Settings.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>

namespace tavo {

namespace {

// The body of a failed answer as the engine writes it. Either member may be missing or null; a member of the
// wrong type (or an "error" without "code" or "message") makes the whole envelope unreadable.
struct ErrorEnvelope {
    std::optional<EngineErrorBody> error;
    std::optional<QString> detail;
};
TAVO_RECORD(ErrorEnvelope, error, detail)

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

// Network-layer failures (connection, time-out, proxy): no usable answer came back, whatever status line
// may already have arrived. Higher codes are Qt's reading of an HTTP status, which the frame reads itself.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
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
    // The engine speaks plain HTTP/1.1 on loopback; no upgrade attempts.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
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
    for (const auto &reply : pending) {
        if (reply)
            reply->abort();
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
      m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setTransferTimeout(int(kDefaultTimeout.count()));
    m_network->setStrictTransportSecurityEnabled(false);
}

EngineClient::~EngineClient() = default;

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

QCoro::Task<bool> EngineClient::health() const
{
    const auto self = shared_from_this();
    QNetworkRequest request(urlFor(EnginePath("health"), {}));
    applyCommonSettings(request, kHealthTimeout);
    ReplyHandle reply(self->m_network->get(request));
    co_await ReplyFinished(reply.get());
    if (isTransportError(reply->error()))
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
    const auto cancelled = [] {
        return Exchange{EngineFailure::of(EngineFailure::Kind::Cancelled,
                                          QStringLiteral("The request to the engine was cancelled."),
                                          QNetworkReply::OperationCanceledError),
                        {}};
    };
    if (r.cancel.isCancelled())
        co_return cancelled();

    QNetworkRequest request(urlFor(r.path, r.query));
    applyCommonSettings(request, r.timeout.value_or(kDefaultTimeout));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    ReplyHandle reply;
    if (r.body.json()) {
        request.setRawHeader("Content-Type", "application/json");
        reply.reset(self->m_network->sendCustomRequest(request, r.method, *r.body.json()));
    } else {
        reply.reset(self->m_network->sendCustomRequest(request, r.method, static_cast<QIODevice *>(nullptr)));
    }

    r.cancel.d->pending.append(reply.get());
    co_await ReplyFinished(reply.get());
    r.cancel.d->pending.removeAll(reply.get());

    if (r.cancel.isCancelled())
        co_return cancelled();

    const auto error = reply->error();
    if (isTransportError(error)) {
        // An idle time-out aborts the transfer, which Qt reports as a cancellation; the caller did not
        // cancel (that was handled above), so say what really happened.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport,
                                                 QStringLiteral("The engine didn't answer in time."),
                                                 QNetworkReply::TimeoutError),
                               {}};
        co_return Exchange{EngineFailure::of(EngineFailure::Kind::Transport, reply->errorString(), error),
                           {}};
    }

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    if (status >= 200 && status <= 299)
        co_return Exchange{std::nullopt, readBody ? reply->readAll() : QByteArray()};
    co_return Exchange{EngineFailure::fromEngine(errorFromAnswer(status, reply->readAll())), {}};
}

} // namespace tavo
