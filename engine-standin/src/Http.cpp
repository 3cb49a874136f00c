#include "Http.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <pthread.h>
#include <sys/socket.h>

namespace tavo::standin {

HttpError HttpError::notFound(const QString &what)
{
    return HttpError(404, QStringLiteral("not_found"), what);
}

HttpError HttpError::badRequest(const QString &message)
{
    return HttpError(400, QStringLiteral("bad_request"), message);
}

HttpError HttpError::conflict(const QString &message)
{
    return HttpError(409, QStringLiteral("conflict"), message);
}

HttpError HttpError::unprocessable(const QString &detail)
{
    // 422 carries no "error" object: callers read the plain "detail" text.
    return HttpError(422, QString(), detail);
}

std::string errorEnvelope(const QString &code, const QString &message)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    QJsonObject body{{QStringLiteral("error"), error}, {QStringLiteral("detail"), message}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

std::string detailBody(const QString &detail)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("detail"), detail}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

void sendJson(httplib::Response &res, int status, std::string body)
{
    res.status = status;
    res.set_content(std::move(body), "application/json");
}

bool sameSecret(std::string_view a, std::string_view b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0 && !a.empty();
}

std::string bearerToken(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    static constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

static std::string rawPath(const httplib::Request &req)
{
    const std::string &target = req.target.empty() ? req.path : req.target;
    const auto q = target.find('?');
    return q == std::string::npos ? target : target.substr(0, q);
}

std::vector<QString> pathSegments(const httplib::Request &req)
{
    const QByteArray path = QByteArray::fromStdString(rawPath(req));
    std::vector<QString> segments;
    for (const QByteArray &piece : path.split('/')) {
        segments.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(piece)));
    }
    while (!segments.empty() && segments.front().isEmpty())
        segments.erase(segments.begin());
    while (!segments.empty() && segments.back().isEmpty())
        segments.pop_back();
    return segments;
}

std::string rawQuery(const httplib::Request &req)
{
    const std::string &target = req.target;
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isLoopbackHost(const std::string &host)
{
    return host == "127.0.0.1";
}

void answerBodilessRequestsEarly(httplib::Server &server, const httplib::Server::Handler &handler)
{
    server.set_pre_routing_handler([handler](const httplib::Request &req, httplib::Response &res) {
        const bool mayHaveBody =
            req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
        if (!mayHaveBody || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        handler(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
}

void useExclusivePort(httplib::Server &server)
{
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

void useWidePool(httplib::Server &server, int threads)
{
    server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
}

void serveThrough(httplib::Server &server, const httplib::Server::Handler &handler, int threads)
{
    useWidePool(server, threads);
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    answerBodilessRequestsEarly(server, handler);
    useExclusivePort(server);
}

sigset_t blockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

} // namespace tavo::standin
