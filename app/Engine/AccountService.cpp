/*
 * Signs in through the browser, asks for the account's standing and signs out. `signIn` opens a
 * page and suspends on a `Waiting` until a callback, a cancellation, a newer sign-in or a browser
 * failure gives it an outcome through `finish`; it then exchanges the callback's code for a token.
 * Requests go through `call`, which judges transport and status, and a reader for each kind of
 * answer then checks the body. `m_pending` is the one sign-in that waits for the browser;
 * `m_resuming` holds those that have their outcome but have not gone on yet.
 */
#include "AccountService.h"

#include "Net/BoundedNetwork.h"
#include "Net/BoundedReply.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcAccount, "tavo.account")

namespace tavo {

// Said when the callback has no code, or not the state this sign-in sent.
const QString AccountService::kUnfinished = QStringLiteral("Signing in didn't finish. Try again.");
const QString AccountService::kNoBrowser =
    QStringLiteral("tavo couldn't open the sign-in page in your browser.");
const QString AccountService::kUnreachable =
    QStringLiteral("tavo couldn't reach its server. Check your internet connection, then try again.");
const QString AccountService::kNoAnswer =
    QStringLiteral("tavo's server didn't answer in time. Try again in a minute.");
const QString AccountService::kTooLarge =
    QStringLiteral("tavo's server sent an answer too large to read. Try again in a minute.");
const QString AccountService::kServerProblem =
    QStringLiteral("tavo's server couldn't sign you in right now. Try again in a minute.");
const QString AccountService::kNotAccepted =
    QStringLiteral("tavo's server didn't accept this sign-in. Sign in again.");
const QString AccountService::kCancelled = QStringLiteral("Signing in was stopped.");
const QString AccountService::kDefaultServer = QStringLiteral("https://tavo.app");

namespace {

// Qt counts this from the last bytes that moved, so it limits silence; the time for a whole answer
// is limited separately in `call`.
constexpr int kTimeoutMs = 15000;

AccountError failure(const QString &message)
{
    // 0 where `call` puts the HTTP status: no status belongs to this error.
    return AccountError{AccountError::Kind::Failure, message, 0};
}

AccountError cancelled()
{
    return AccountError{AccountError::Kind::Cancelled, AccountService::kCancelled, 0};
}

AccountError unreadable(const QString &description)
{
    return AccountError{AccountError::Kind::Unreadable, description, 0};
}

// `bytes` bytes from the system's secure random source, as base64url without "=": 32 bytes give 43
// characters, 18 give 24.
QString randomString(int bytes)
{
    // Rounds up to whole 32-bit words: 18 bytes need (18 + 3) / 4 = 5 words, of which the last two
    // bytes go unused.
    std::vector<quint32> words(static_cast<size_t>((bytes + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    // May stay uninitialised, because the copy below fills every byte.
    QByteArray buffer(bytes, Qt::Uninitialized);
    std::memcpy(buffer.data(), words.data(), static_cast<size_t>(bytes));
    return base64Url(buffer);
}

// Any JSON value, the top level included (QJsonDocument alone reads only objects and lists).
std::optional<QJsonValue> parseJson(const QByteArray &body, AccountReadError &error)
{
    QJsonParseError parseError;
    // In brackets a lone `null` becomes the list `[null]`, whose one element is the value. An
    // empty body gives an empty list and `1,2` a list of two, so the size check refuses both.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        error.path.clear();
        error.problem = body.trimmed().isEmpty() ? QStringLiteral("is empty") : QStringLiteral("is not JSON");
        return std::nullopt;
    }
    return doc.array().at(0);
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Why a TAVO_SERVER value is not used; empty when it is.
QString refusal(const QUrl &url)
{
    // An address typed without its scheme is relative to Qt and ends here.
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("it is not an absolute web address");
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QStringLiteral("only https addresses, or http to this computer's loopback, are allowed");
    if (url.host().isEmpty())
        return QStringLiteral("it names no host");
    if (scheme == QLatin1String("http") && !isLoopback(url.host()))
        return QStringLiteral("plain http is allowed only to this computer's loopback address");
    return QString();
}

// A transport failure: nothing usable came back from the server.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return false;
    default:
        // Qt numbers its errors in groups: connection and proxy errors lie below
        // `ContentAccessDenied`. Errors from there on come with an HTTP answer, which `call`
        // judges by its status.
        return error < QNetworkReply::ContentAccessDenied;
    }
}

} // namespace

// One sign-in waiting for the browser: the coroutine to resume and, once known, how it ends.
struct AccountService::Waiting {
    // Empty until the coroutine suspends, which is how `finish` knows whether there is something
    // to resume.
    std::coroutine_handle<> handle;
    std::optional<std::variant<QUrl, AccountError>> outcome;
};

// Shares ownership of the `Waiting`, which therefore outlives its removal from `m_pending`.
class AccountService::WaitAwaiter {
public:
    explicit WaitAwaiter(std::shared_ptr<Waiting> waiting) : m_waiting(std::move(waiting)) {}
    // With an outcome already there the coroutine goes straight on. It must, since `finish`
    // resumes nothing when it finds no handle.
    bool await_ready() const noexcept { return m_waiting->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_waiting->handle = handle; }
    // Needs an outcome: `finish` and the destructor both set one before they resume the handle.
    std::variant<QUrl, AccountError> await_resume() { return std::move(*m_waiting->outcome); }

private:
    std::shared_ptr<Waiting> m_waiting;
};

AccountService::AccountService(BrowserOpener openBrowser, QObject *parent)
    : QObject(parent), m_openBrowser(std::move(openBrowser)), m_network(new BoundedNetwork(this))
{
}

AccountService::~AccountService()
{
    // Every started operation finishes, none of them after this object is gone: requests in flight end
    // as transport failures, waiting sign-ins as cancelled, all before the members go.
    m_network->giveUpAll();
    // Also moves the sign-in into `m_resuming` if it is suspended, so the loop below deals with
    // it.
    if (m_pending)
        finish(m_pending, cancelled());
    // Resumed directly, because queued calls to this object are dropped with it. The list is
    // emptied first, so that it does not change while the loop runs.
    const QList<std::shared_ptr<Waiting>> resuming = std::exchange(m_resuming, {});
    for (const std::shared_ptr<Waiting> &waiting : resuming) {
        // Replaces even a callback that had arrived: with it the coroutine would go on to send a
        // request through an object that is going away.
        waiting->outcome = cancelled();
        waiting->handle.resume();
    }
}

// The variable is read on each call, so a change counts from the next address built. A value that
// is refused falls back to the default server.
QUrl AccountService::server()
{
    const QByteArray raw = qgetenv("TAVO_SERVER");
    if (raw.isEmpty())
        return QUrl(kDefaultServer);
    const QString value = QString::fromLocal8Bit(raw);
    const QUrl url(value, QUrl::StrictMode);
    const QString why = refusal(url);
    if (why.isEmpty())
        return url;
    // Each refused value is logged once, though this runs for every request.
    if (!m_refusedServers.contains(value)) {
        m_refusedServers.insert(value);
        const QString shown = url.isValid() ? url.toString(QUrl::RemovePassword) : value;
        qCWarning(lcAccount).noquote()
            << QStringLiteral("Ignoring TAVO_SERVER \"%1\": %2; using %3.").arg(shown, why, kDefaultServer);
    }
    return QUrl(kDefaultServer);
}

// Keeps a path the server address may have: "/base" and "api/app/me" give "/base/api/app/me".
// `path` must not begin with a slash, or there would be two.
QUrl AccountService::address(const QString &path)
{
    QUrl url = server();
    QString joined = url.path();
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    url.setPath(joined + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// `waiting` is taken by value on purpose: callers pass `m_pending` itself, and through a reference
// the reset below would empty the pointer still in use.
void AccountService::finish(std::shared_ptr<Waiting> waiting, std::variant<QUrl, AccountError> outcome)
{
    if (m_pending == waiting)
        m_pending.reset();
    // The first outcome stays; a later one is dropped and resumes nothing.
    if (waiting->outcome)
        return;
    waiting->outcome = std::move(outcome);
    if (!waiting->handle)
        return; // still inside signIn(): it sees the outcome before it would suspend
    // Resumed from the event loop, so a sign-in never goes on inside the caller of received() or
    // cancel() (which may itself be reacting to a sign-in ending).
    m_resuming.append(waiting);
    QMetaObject::invokeMethod(
        this,
        [this, waiting] {
            // Whoever takes the entry out of the list resumes it, so the handle is resumed once.
            if (m_resuming.removeOne(waiting))
                waiting->handle.resume();
        },
        Qt::QueuedConnection);
}

// Only the verifier's SHA-256 goes through the browser. The verifier itself is sent later with the
// code, which shows the server that both come from the same tavo. The state ties the callback to
// this one attempt.
QCoro::Task<AccountResult<AccountService::SignedIn>> AccountService::signIn()
{
    const QString verifier = randomString(32);
    const QString challenge =
        base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    const QString state = randomString(18);

    QUrl page = address(QStringLiteral("account/connect"));
    QUrlQuery pageQuery;
    pageQuery.addQueryItem(QStringLiteral("challenge"), challenge);
    pageQuery.addQueryItem(QStringLiteral("state"), state);
    page.setQuery(pageQuery);

    // One sign-in can wait at a time, since `received` has nothing but `m_pending` to give a
    // callback to. The older one ends as cancelled.
    if (m_pending)
        finish(m_pending, cancelled());
    auto waiting = std::make_shared<Waiting>();
    // Set before the browser is opened, so that a callback or a cancellation that arrives while
    // the opener still runs finds this sign-in.
    m_pending = waiting;
    // A late failure is for this sign-in only: not one that replaced it, not after it got its callback or
    // was cancelled, and not after the service is gone.
    const auto failedLater = [service = QPointer<AccountService>(this),
                              weak = std::weak_ptr<Waiting>(waiting)] {
        // The lambda holds weak pointers only: an opener that keeps it for long keeps neither the
        // service nor the sign-in alive.
        const std::shared_ptr<Waiting> stillWaiting = weak.lock();
        if (service && stillWaiting && service->m_pending == stillWaiting)
            service->finish(stillWaiting, failure(kNoBrowser));
    };
    if (!m_openBrowser(page, failedLater)) {
        // Clears `m_pending`. Nothing is suspended yet, so nothing gets queued and the error is
        // returned right here.
        finish(waiting, failure(kNoBrowser));
        co_return failure(kNoBrowser);
    }
    // When the destructor resumes this, the outcome is an error, and the return just below leaves
    // without touching the service again.
    const std::variant<QUrl, AccountError> outcome = co_await WaitAwaiter(waiting);
    if (const auto *error = std::get_if<AccountError>(&outcome))
        co_return *error;

    // The values are compared fully decoded; the first item of a name counts.
    const QUrlQuery callback(std::get<QUrl>(outcome));
    const QString gotState = callback.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // A callback with another state belongs to some other attempt, perhaps a page left open from
    // an earlier one, and its code must not be exchanged.
    if (!callback.hasQueryItem(QStringLiteral("state")) || gotState != state)
        co_return failure(kUnfinished);
    const QString code = callback.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        co_return failure(kUnfinished);

    const QJsonObject body{
        {QStringLiteral("code"), code},
        {QStringLiteral("verifier"), verifier},
        {QStringLiteral("device"), Device::current().json()},
    };
    // There is no token yet, so the request goes out without an Authorization header; the code and
    // the verifier stand in its place.
    const AccountResult<QByteArray> answer =
        co_await call(QStringLiteral("api/app/token"), QByteArrayLiteral("POST"), std::nullopt, body);
    if (!answer)
        co_return answer.error();

    co_return readTokenAnswer(answer.value());
}

// True means that a sign-in was waiting and took the callback, not that it succeeded: `signIn`
// checks the state and the code after it resumes. Without one the callback is dropped.
bool AccountService::received(const QUrl &callback)
{
    if (!m_pending)
        return false;
    finish(m_pending, callback);
    return true;
}

// Ends a sign-in while it waits for the browser. Once its callback has come it is no longer
// `m_pending`, and this does nothing.
void AccountService::cancel()
{
    if (m_pending)
        finish(m_pending, cancelled());
}

// An empty result means that the server does not know the token: it answered 401, or with a JSON
// null. Other failures stay errors, so a lost connection does not look like a sign-out.
QCoro::Task<AccountResult<std::optional<AccountService::Me>>> AccountService::me(QString token)
{
    const AccountResult<QByteArray> answer = co_await call(
        QStringLiteral("api/app/me"), QByteArrayLiteral("POST"), std::move(token), Device::current().json());
    if (!answer) {
        if (answer.error().kind == AccountError::Kind::Unauthorized)
            co_return std::optional<Me>{};
        co_return answer.error();
    }
    co_return readMeAnswer(answer.value());
}

QCoro::Task<AccountDone> AccountService::signOut(QString token)
{
    const AccountResult<QByteArray> answer = co_await call(
        QStringLiteral("api/app/sign-out"), QByteArrayLiteral("POST"), std::move(token), QJsonObject());
    // Unlike in `me`, a 401 is passed on as an error here.
    if (!answer)
        co_return answer.error();
    co_return readSignOutAnswer(answer.value());
}

// The parameters are taken by value because the coroutine lives on past the caller's statement;
// references to temporaries would dangle after the first suspension.
QCoro::Task<AccountResult<QByteArray>> AccountService::call(QString path, QByteArray method,
                                                            std::optional<QString> token, QJsonObject body)
{
    QNetworkRequest request(address(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (token)
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
    request.setTransferTimeout(kTimeoutMs);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);

    // The answer is bounded in size, in pace and in total time, so a server that trickles bytes
    // cannot hold the request open by avoiding the idle time-out.
    QNetworkReply *reply = m_network->send(request, method, payload,
                                           {kMostAnswerBytes, BoundedReply::Keep::Body,
                                            BoundedReply::Pace{kPaceWindow, kLeastBytesPerWindow},
                                            std::nullopt, kMostAnswerTime});
    co_await reply;

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError networkError = reply->error();
    const std::optional<QByteArray> answer = BoundedReply::body(reply);
    const bool cutOff = BoundedReply::exceeded(reply);
    // Deletion waits for the event loop, and nothing below suspends, so `reply` can still be asked
    // about a redirect.
    reply->deleteLater();

    // An idle time-out aborts the transfer, which Qt reports as a cancellation: the server was reached and
    // kept silent, which is not what "couldn't reach" tells the user. An answer cut off at the cap is no
    // silence.
    if (!cutOff && (networkError == QNetworkReply::OperationCanceledError ||
                    networkError == QNetworkReply::TimeoutError))
        co_return failure(kNoAnswer);
    if (cutOff)
        co_return failure(kTooLarge);
    // Size and silence have been dealt with above. An error answer such as 404 or 500 has a status
    // and is no transport failure, so it passes on to the checks below.
    if (!answer || !statusAttribute.isValid() || isTransportFailure(networkError))
        co_return failure(kUnreachable);
    const QByteArray &data = *answer;
    const int status = statusAttribute.toInt();
    // Not followed: the account server has no reason to send tavo elsewhere, and the answer is said as the
    // failure it is.
    if (BoundedNetwork::isRedirect(reply))
        qCWarning(lcAccount).noquote()
            << "the server answered" << path << "with a redirect (" << status << "), which is not followed";
    // An empty body passes here too; it is `parseJson` that refuses it.
    if (status >= 200 && status <= 299)
        co_return data;
    // Has a kind of its own so that `me` can tell an unknown token from a failure.
    if (status == 401)
        co_return AccountError{AccountError::Kind::Unauthorized, kNotAccepted, 401};

    // Redirects end here as well, with their status.
    co_return AccountError{AccountError::Kind::Failure, errorMessageOf(data), status};
}

// ---------------------------------------------------------------- reading answers

AccountResult<AccountService::SignedIn> AccountService::readTokenAnswer(const QByteArray &body)
{
    AccountReadError readError;
    const std::optional<QJsonValue> json = parseJson(body, readError);
    if (!json)
        return unreadable(readError.description());
    // The path is still empty, so the sentence speaks of the answer as a whole.
    if (!json->isObject()) {
        readError.problem = QStringLiteral("should be an object");
        return unreadable(readError.description());
    }
    const QJsonObject reply = json->toObject();
    const QJsonValue token = reply.value(QStringLiteral("token"));
    if (!token.isString()) {
        readError.path = QStringLiteral("token");
        // An absent key and a null get the same words as in the records' own reader.
        readError.problem = token.isUndefined() || token.isNull() ? QStringLiteral("is missing")
                                                                  : QStringLiteral("should be text");
        return unreadable(readError.description());
    }
    const QJsonValue accountValue = reply.value(QStringLiteral("account"));
    if (accountValue.isUndefined() || accountValue.isNull()) {
        readError.path = QStringLiteral("account");
        readError.problem = QStringLiteral("is missing");
        return unreadable(readError.description());
    }
    std::optional<AccountStanding> standing = AccountStanding::fromJson(accountValue, readError);
    if (!standing) {
        // `fromJson` knows only its own keys: its "devices" becomes "account.devices" here.
        readError.under(QStringLiteral("account"));
        return unreadable(readError.description());
    }
    return SignedIn{token.toString(), std::move(*standing)};
}

AccountResult<std::optional<AccountService::Me>> AccountService::readMeAnswer(const QByteArray &body)
{
    AccountReadError readError;
    const std::optional<QJsonValue> json = parseJson(body, readError);
    if (!json)
        return unreadable(readError.description());
    // A null is a proper answer and no misfit; it gives the same empty result as a 401 does in
    // `me`.
    if (json->isNull())
        return std::optional<Me>{};
    std::optional<Me> me = Me::fromJson(*json, readError);
    if (!me)
        return unreadable(readError.description());
    return me;
}

AccountDone AccountService::readSignOutAnswer(const QByteArray &body)
{
    // Any JSON value will do; only a body that is not JSON is refused.
    AccountReadError readError;
    if (!parseJson(body, readError))
        return unreadable(readError.description());
    return AccountOk{};
}

// Each level is checked before the next is opened, so a body of any other shape, or one that is
// not JSON, falls through to the general sentence.
QString AccountService::errorMessageOf(const QByteArray &body)
{
    // The server's own words when its error body carries them: {"error": {"message": text}}.
    AccountReadError readError;
    const std::optional<QJsonValue> json = parseJson(body, readError);
    if (json && json->isObject()) {
        const QJsonValue error = json->toObject().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QStringLiteral("message"));
            if (message.isString())
                return message.toString();
        }
    }
    return kServerProblem;
}

} // namespace tavo
