// Small pieces of HTTP handling that the stand-in engine and the stand-in account server share.
#pragma once

#include <QByteArray>
#include <QString>

#include <httplib.h>

#include <csignal>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::standin {

// A request the server refuses. Thrown by handlers; the frame turns it into the error envelope
// {"error": {"code", "message"}, "detail"} with its status.
struct HttpError : std::exception {
    int status = 500;
    QString code;
    QString message;

    HttpError(int status, QString code, QString message)
        : status(status), code(std::move(code)), message(std::move(message))
    {
    }
    const char *what() const noexcept override { return "http error"; }

    static HttpError notFound(const QString &what);
    static HttpError badRequest(const QString &message);
    static HttpError conflict(const QString &message);
    // A body that does not fit: 422 with the reason as a plain "detail" text.
    static HttpError unprocessable(const QString &detail);
};

// The error envelope for a status, code and message.
std::string errorEnvelope(const QString &code, const QString &message);
// A body with only a "detail" text, as a web framework answers unknown routes and bad bodies.
std::string detailBody(const QString &detail);

void sendJson(httplib::Response &res, int status, std::string body);

// Compares two secrets in time that does not depend on where they first differ.
bool sameSecret(std::string_view a, std::string_view b);

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string bearerToken(const httplib::Request &req);

// The raw path of a request (before any "?"), split at "/" with each segment percent-decoded, so that an
// identifier holding an encoded "/" stays one segment. Leading and trailing empty segments are dropped.
std::vector<QString> pathSegments(const httplib::Request &req);
// The raw query text of a request, after "?" (empty when none).
std::string rawQuery(const httplib::Request &req);

// "2025-03-01T10:00:00.000Z"
QString nowIso();

// A random URL-safe text of `bytes` random bytes (base64url without padding).
QString randomToken(int bytes);

// Whether `host` names the loopback interface by the only spelling these servers accept.
bool isLoopbackHost(const std::string &host);

// A request without Content-Length and without Transfer-Encoding has no body (RFC 9112, 6.3), which is
// how Qt sends a POST or DELETE that carries nothing. The library would wait for the connection to close
// to learn its length, so such requests are answered by `handler` before the library reads anything.
void answerBodilessRequestsEarly(httplib::Server &server, const httplib::Server::Handler &handler);

// The library's default lets a second server bind the same port (SO_REUSEPORT), which would split one
// port's connections between two processes with different tokens. Only SO_REUSEADDR is set here, so a
// port that is taken fails to bind.
void useExclusivePort(httplib::Server &server);

// A thread pool large enough that held long polls never starve other requests.
void useWidePool(httplib::Server &server, int threads);

// Sets `server` up as both stand-ins serve: `threads` workers, every method of every path handed to
// `handler` (which routes, and answers unknown paths and methods itself), bodiless requests answered early
// and an exclusive port.
void serveThrough(httplib::Server &server, const httplib::Server::Handler &handler, int threads);

// The connection a request came in on, so that a handler holding a request (a long poll) can tell that its
// client has gone. This version of the library gives a handler no way to its socket: it is found among the
// process's open files by its two ends, the server's port and the client's address and port, which stay
// unique while the handler runs (the library closes the socket only after the handler returns).
class ClientConnection {
public:
    ClientConnection(const httplib::Request &req, int serverPort);
    // Whether the client has closed its end or the connection broke. A connection that was not found counts
    // as open: the request is then held as long as it asked, as before.
    bool gone() const;

private:
    int m_socket = -1;
};

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread it starts afterwards, so that one
// thread takes them with `sigwait` on the answered set; SIGPIPE is ignored, as a client that hangs up must
// not end the server.
sigset_t blockStopSignals();

} // namespace tavo::standin
