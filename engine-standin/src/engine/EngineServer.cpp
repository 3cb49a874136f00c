/*
 * Answers the engine's HTTP requests on loopback and turns whatever goes wrong in a handler into a
 * JSON error reply. The constructor sends every request to dispatch() and fills one router with
 * the control routes and the app's routes; after that bind() has to succeed before serve(), which
 * blocks its thread until stop() is called from another. dispatch() journals the request, answers
 * the health check itself, then matches the route, checks the token and runs the handler. The
 * control routes steer a test by setting counters in the shared context, which later requests use
 * up, or by changing rows in the store.
 */
#include "EngineServer.h"
#include "Model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace tavo::standin {

namespace {

// Names under which a secret may travel in the environment; their values are never shown.
bool isSecretName(const QString &name)
{
    // The pattern is not anchored and ignores case, so it errs towards hiding: TAVO_ENGINE_TOKEN
    // matches, but so does a harmless name such as KEYBOARD.
    static const QRegularExpression secret(
        QStringLiteral("TOKEN|SECRET|KEY|PASSWORD|PASSWD|COOKIE|CREDENTIAL"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// An absent body counts as an empty object, so callers fall back to their defaults. Broken JSON,
// or JSON that is not an object, throws and reaches the client through dispatch().
QJsonObject jsonBody(const Call &call)
{
    if (!call.hasBody())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(call.req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw HttpError::unprocessable(QStringLiteral("The body should be a JSON object."));
    return doc.object();
}

} // namespace

EngineServer::EngineServer(EngineContext &context) : m_context(context), m_journal(context.config.journalPath)
{
    // Up to 32 server threads run dispatch() at once, so anything it or a handler shares needs a
    // lock or an atomic.
    serveThrough(
        m_server, [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); }, 32);

    // All routes are in place before serve() can hand out the first request; the threads then only
    // look them up.
    addControlRoutes();
    addSnapshotRoutes(m_router, m_context);
    addVideoRoutes(m_router, m_context);
    addClipRoutes(m_router, m_context);
    addWorkspaceRoutes(m_router, m_context);
    addPublishingRoutes(m_router, m_context);
    addKnowledgeRoutes(m_router, m_context);
}

bool EngineServer::bind(QString *error)
{
    if (!isLoopbackHost(m_context.config.host)) {
        *error = QStringLiteral("the stand-in engine listens on 127.0.0.1 only");
        return false;
    }
    // Cleared first, so that a value left by some earlier call is not reported as the reason. If
    // it is still 0 after a failed bind, the message leaves out the error number.
    errno = 0;
    if (!m_server.bind_to_port(m_context.config.host, m_context.config.port)) {
        // In the words of the server the app starts, so that the app reads the same line from either.
        const int cause = errno;
        const QString address = QStringLiteral("('%1', %2)")
                                    .arg(QString::fromStdString(m_context.config.host))
                                    .arg(m_context.config.port);
        *error = cause == 0 ? QStringLiteral("error while attempting to bind on address %1").arg(address)
                            : QStringLiteral("[Errno %1] error while attempting to bind on address %2: %3")
                                  .arg(cause)
                                  .arg(address, QString::fromLocal8Bit(std::strerror(cause)).toLower());
        return false;
    }
    return true;
}

void EngineServer::serve()
{
    // Blocks until the server stops. main() runs it on a thread of its own and takes its return as
    // a reason to end the process.
    m_server.listen_after_bind();
}

void EngineServer::stop()
{
    m_server.stop();
}

void EngineServer::dispatch(const httplib::Request &req, httplib::Response &res)
{
    const auto &config = m_context.config;
    const std::vector<QString> segments = pathSegments(req);
    // Control requests stay out of the journal, so reading or clearing it does not add entries of
    // its own.
    const bool control = !segments.empty() && segments.front() == QLatin1String("_standin");
    if (!control)
        m_journal.record(req);
    // The delay holds this server thread and also applies to health checks and control requests.
    if (config.switches.slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(config.switches.slowMs));

    try {
        if (segments.size() == 1 && segments.front() == QLatin1String("health") && req.method == "GET") {
            // Counts one failure off without going below zero when checks arrive together. A
            // failed exchange reloads `failing` and tries again: with 1 left and two checks, one
            // swaps 1 for 0 and fails, the other then reads 0 and passes. After the loop a value
            // above 0 means this check used one up.
            int failing = m_context.failHealth.load();
            while (failing > 0 && !m_context.failHealth.compare_exchange_weak(failing, failing - 1)) {
            }
            if (config.switches.noHealth || failing > 0)
                sendJson(res, 503, errorEnvelope(QStringLiteral("starting"), QStringLiteral("Not ready.")));
            else
                sendJson(res, 200, R"({"ok":true})");
        } else {
            // The route is matched before the token is checked because only the match tells
            // whether the route is open. Unknown paths and wrong methods need the token too, so a
            // caller without it gets 401 and does not learn which paths exist.
            const Router::Match match = m_router.match(req.method, segments);
            if (!(match.outcome == Router::Outcome::Found && match.open) &&
                !sameSecret(bearerToken(req), config.token)) {
                sendJson(res, 401,
                         errorEnvelope(QStringLiteral("unauthorized"),
                                       QStringLiteral("The request did not carry the engine's token.")));
            } else if (match.outcome == Router::Outcome::NoPath) {
                sendJson(res, 404, detailBody(QStringLiteral("Not Found")));
            } else if (match.outcome == Router::Outcome::WrongMethod) {
                sendJson(res, 405, detailBody(QStringLiteral("Method Not Allowed")));
            } else {
                Call call(req, res, match.params);
                (*match.handler)(call);
            }
        }
    } catch (const HttpError &e) {
        // Catch clauses are tried in order, so the specific errors have to stay ahead of
        // std::exception. An error without a code is sent in the same detail form as the 404 and
        // 405 above.
        sendJson(res, e.status, e.code.isEmpty() ? detailBody(e.message) : errorEnvelope(e.code, e.message));
    } catch (const StoreError &e) {
        // The state could not be read or written (a full disk): the person is told why, in the system's
        // words.
        std::fprintf(stderr, "tavo stand-in engine: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                     e.what());
        sendJson(
            res, 500,
            errorEnvelope(
                QStringLiteral("store_failed"),
                QStringLiteral("The engine could not save this: %1.").arg(QString::fromStdString(e.cause))));
    } catch (const std::exception &e) {
        // The exception's own text goes to stderr only; the client gets a fixed sentence.
        std::fprintf(stderr, "tavo stand-in engine: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                     e.what());
        sendJson(res, 500, errorEnvelope(QStringLiteral("internal"), QStringLiteral("The engine failed.")));
    }
    // Failures from 500 up are logged at every log level, including the 503 of a failing health
    // check.
    if (config.logsRequests() || res.status >= 500)
        std::fprintf(stderr, "tavo stand-in engine: %s %s -> %d\n", req.method.c_str(), req.path.c_str(),
                     res.status);
}

void EngineServer::addControlRoutes()
{
    m_router.add("GET", "_standin/journal", [this](Call &call) {
        call.replyRaw(QJsonDocument(QJsonObject{{QStringLiteral("entries"), m_journal.entries()}})
                          .toJson(QJsonDocument::Compact));
    });
    m_router.add("DELETE", "_standin/journal", [this](Call &call) {
        m_journal.clear();
        call.replyRaw("{}");
    });
    m_router.add("GET", "_standin/env", [](Call &call) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QJsonObject vars;
        QJsonArray secrets;
        QStringList names = env.keys();
        names.sort();
        for (const QString &name : names) {
            // A secret is listed by name only, so a test can see that it was passed on without
            // reading its value.
            if (isSecretName(name))
                secrets.append(name);
            else
                vars.insert(name, env.value(name));
        }
        QJsonObject body{{QStringLiteral("vars"), vars}, {QStringLiteral("secrets"), secrets}};
        call.replyRaw(QJsonDocument(body).toJson(QJsonDocument::Compact));
    });
    m_router.add("POST", "_standin/fail-snapshots", [this](Call &call) {
        // A missing count, or one that is not a whole number, means 1. The value replaces what was
        // left rather than adding to it, and 0 or less calls the remaining failures off.
        const int count = jsonBody(call).value(QStringLiteral("count")).toInt(1);
        m_context.failSnapshots = std::max(0, count);
        call.replyRaw("{}");
    });
    m_router.add("POST", "_standin/cut-snapshots", [this](Call &call) {
        const int count = jsonBody(call).value(QStringLiteral("count")).toInt(1);
        m_context.cutSnapshots = std::max(0, count);
        call.replyRaw("{}");
    });
    m_router.add("POST", "_standin/fail-health", [this](Call &call) {
        const int count = jsonBody(call).value(QStringLiteral("count")).toInt(1);
        m_context.failHealth = std::max(0, count);
        call.replyRaw("{}");
    });
    // The next jobs fail at "find" with the given error, as the real engine's model or download errors do.
    m_router.add("POST", "_standin/fail-jobs", [this](Call &call) {
        const QJsonObject body = jsonBody(call);
        const QString code = body.value(QStringLiteral("code")).toString().trimmed();
        const QString message = body.value(QStringLiteral("message")).toString().trimmed();
        const QJsonValue count = body.value(QStringLiteral("count"));
        if (code.isEmpty() || message.isEmpty())
            throw HttpError::unprocessable(QStringLiteral("\"code\" and \"message\" should be texts."));
        // Stricter than the counters above: 2.5, -1, null or a text is refused, and only a count
        // left out altogether means 1. A count of 0 withdraws an earlier order.
        if (!count.isUndefined() && (!count.isDouble() || count.toDouble() < 0 ||
                                     count.toDouble() != std::floor(count.toDouble()) || count.toDouble() > 1000))
            throw HttpError::unprocessable(QStringLiteral("\"count\" should be a whole number from 0 to 1000."));
        m_context.failNextJobs(code, message, count.isUndefined() ? 1 : count.toInt());
        call.replyRaw("{}");
    });
    // The platform ended a channel's connection: it must be signed in again ("reconnect").
    m_router.add("POST", "_standin/channels/{}/expire", [this](Call &call) {
        const Channel channel = m_context.store.write([&](Tx &tx) {
            Channel channel = tx.require<Channel>(kind::channels, call.param(0),
                                                  QStringLiteral("No channel with the id \"%1\".").arg(call.param(0)));
            channel.status = QStringLiteral("reconnect");
            tx.write(kind::channels, channel.id, channel);
            return channel;
        });
        call.reply(channel);
    });
    // YouTube paused posting (a test stands in for the platform's notice), or lifted the pause. Kept with the
    // state, so the revision moves and the next snapshot carries it.
    m_router.add("POST", "_standin/quota", [this](Call &call) {
        QuotaPause pause = call.body<QuotaPause>();
        if (pause.until.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("\"until\" should be a date and time."));
        // Set here, whatever time the body carried. The fixed key "pause" means a second post
        // replaces the first, and DELETE removes that same row.
        pause.at = nowIso();
        m_context.store.write([&](Tx &tx) { tx.write(kind::quota, QStringLiteral("pause"), pause); });
        call.reply(pause);
    });
    m_router.add("DELETE", "_standin/quota", [this](Call &call) {
        m_context.store.write([&](Tx &tx) { tx.remove(kind::quota, QStringLiteral("pause")); });
        call.replyRaw("{}");
    });
    // Moves every published post back by {"hours"}, as if that much time had passed; a refresh then reads
    // their numbers for the new age.
    m_router.add("POST", "_standin/age", [this](Call &call) {
        const double hours = jsonBody(call).value(QStringLiteral("hours")).toDouble(0);
        // Written as a negation so that NaN is refused as well; a missing or non-numeric value
        // reads as 0 and is refused too. The upper limit is 87600 hours, ten years of 365 days.
        if (!(hours > 0) || hours > 24 * 3650)
            throw HttpError::unprocessable(QStringLiteral("\"hours\" should be a number of hours above 0."));
        m_context.store.write([&](Tx &tx) {
            for (Publication p : tx.readAll<Publication>(kind::publications)) {
                const QDateTime at =
                    p.publishedAt ? QDateTime::fromString(*p.publishedAt, Qt::ISODateWithMs) : QDateTime();
                // Posts that are not published, or whose time is absent or unreadable, stay as
                // they are.
                if (p.status != u"published" || !at.isValid())
                    continue;
                // 1.5 hours is 5400 seconds, so a post published at 12:00 UTC moves to 10:30. The
                // shift starts from the stored time, so repeated calls add up.
                p.publishedAt = at.addSecs(-qint64(hours * 3600)).toUTC().toString(Qt::ISODate);
                tx.write(kind::publications, p.id, p);
            }
        });
        call.replyRaw("{}");
    });
    // Dies the way a crash does: no clean shutdown, only what was committed survives. The server's logger
    // runs once the answer is written, so the caller always reads its 200 first, however busy the machine.
    m_router.add("POST", "_standin/exit", [this](Call &call) {
        // Only notes the code, 1 by default; the logger below ends the process. A negative code
        // leaves the engine running.
        m_exitCode = jsonBody(call).value(QStringLiteral("code")).toInt(1);
        call.replyRaw("{}");
    });
    m_server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        const int code = m_exitCode.load();
        // The path is checked because another request may finish on its own thread once the code
        // is set; ending the process then could cut off the answer to this one.
        if (code >= 0 && req.path.ends_with("/_standin/exit")) {
            // _exit() runs no destructors and flushes no stdio buffers, so stderr is flushed by
            // hand first.
            std::fflush(stderr);
            _exit(code);
        }
    });
}

} // namespace tavo::standin
