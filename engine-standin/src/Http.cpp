/*
 * Builds the error and JSON bodies a server answers with, takes request targets and credentials
 * apart, and configures an httplib server. Path and query helpers work on the undecoded request
 * target, so decoding happens once, after splitting. serveThrough ties the server setup together
 * and has to run before the server binds and listens, because the pool factory and socket options
 * are used at that point. ClientConnection stands apart from it: a handler builds one from its
 * request and polls it while waiting.
 */
#include "Http.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdlib>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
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

// The message goes out twice, as error.message and as detail, so a client that reads either place
// gets the same text.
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
    // A length mismatch already sets diff, so "abc" against "abcd" fails although the three shared
    // bytes agree.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Two empty values would otherwise compare equal; an empty secret must match nothing,
    // including the empty result of bearerToken.
    return diff == 0 && !a.empty();
}

std::string bearerToken(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    static constexpr std::string_view prefix = "Bearer ";
    // The scheme is matched case-sensitively with exactly one space. A header that is only "Bearer
    // " has the prefix's own size and counts as carrying no token.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

static std::string rawPath(const httplib::Request &req)
{
    // httplib has already decoded req.path, where an encoded "/" looks like a separator, so it
    // serves only when target is empty.
    const std::string &target = req.target.empty() ? req.path : req.target;
    const auto q = target.find('?');
    return q == std::string::npos ? target : target.substr(0, q);
}

std::vector<QString> pathSegments(const httplib::Request &req)
{
    const QByteArray path = QByteArray::fromStdString(rawPath(req));
    std::vector<QString> segments;
    // Splitting comes before decoding: "/a%2Fb/c" yields "a/b" and "c". Empty segments in the
    // middle survive, so "/a//b" gives three, while "/" gives none.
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
    // Cuts at the first "?" and leaves percent-encoding in place: "/a?x=1?y" gives "x=1?y".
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
    // The text is longer than the byte count: 16 bytes become 22 characters.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isLoopbackHost(const std::string &host)
{
    return host == "127.0.0.1";
}

void answerBodilessRequestsEarly(httplib::Server &server, const httplib::Server::Handler &handler)
{
    // The lambda keeps its own copy of the handler, as it runs long after this call returns.
    // Unhandled sends the request on to normal routing: a DELETE with "Content-Length: 0" goes
    // that way, one without the header is answered here.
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
    // httplib calls this factory when it starts listening and takes ownership of the pool.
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

namespace {

// An empty address matches any address, leaving only the port to decide. Ports are stored in
// network byte order, hence ntohs. Families other than IPv4 and IPv6 never match.
bool endIs(const sockaddr_storage &end, const std::string &address, int port)
{
    if (end.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(end);
        char text[INET_ADDRSTRLEN] = {};
        return ntohs(in.sin_port) == port && ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) &&
               (address.empty() || address == text);
    }
    if (end.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(end);
        char text[INET6_ADDRSTRLEN] = {};
        return ntohs(in6.sin6_port) == port && ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) &&
               (address.empty() || address == text);
    }
    return false;
}

} // namespace

ClientConnection::ClientConnection(const httplib::Request &req, int serverPort)
{
    // Leaves m_socket at -1, which gone() reports as still open.
    if (req.remote_port <= 0 || serverPort <= 0)
        return;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return;
    const int listed = ::dirfd(fds);
    while (const dirent *entry = ::readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which do not parse as numbers, and the descriptor that opendir
        // itself holds on this directory.
        if (end == entry->d_name || *end != '\0' || fd == listed)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for plain files, pipes and listening sockets, which drops them here.
        if (::getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
            !endIs(peer, req.remote_addr, req.remote_port))
            continue;
        sockaddr_storage local{};
        // getpeername overwrote length with the size of the peer address, so it is reset to the
        // full buffer.
        length = sizeof local;
        // The local port tells apart the two ends of a connection this process made to itself:
        // with server port 8080 and client port 50000, the accepted socket is local 8080, the
        // client's own is local 50000.
        if (::getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &length) == 0 &&
            endIs(local, std::string(), serverPort)) {
            // The descriptor is borrowed and must not be closed here. Once the handler returns,
            // its number may be reused for another connection, so this object must not outlive the
            // handler.
            m_socket = int(fd);
            break;
        }
    }
    ::closedir(fds);
}

bool ClientConnection::gone() const
{
    if (m_socket < 0)
        return false;
    // A client that hangs up closes its end: the socket reads the end of the stream (POLLRDHUP), or is reset.
    pollfd watched{m_socket, POLLRDHUP, 0};
    // The zero timeout makes this an instant check, fit for calling repeatedly in a wait loop. A
    // failed poll counts as still open. Only POLLRDHUP has to be requested; the other three flags
    // are reported regardless.
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

sigset_t blockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Call this before starting any thread: a new thread inherits the mask, but threads already
    // running keep theirs and could still take the signal.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signals;
}

} // namespace tavo::standin
