/*
 * Serves a small sign-in flow over HTTP on the loopback interface. Requests enter through
 * dispatch(), which journals them (except journal reads) and picks the handler. connectPage()
 * issues a one-time code tied to a challenge, exchange() trades the code and a matching verifier
 * for a token, and me() and signOut() find the session through that token's digest. m_mutex guards
 * the codes, sessions and devices; sessionFor(), standing() and saveState() take no lock
 * themselves and rely on the caller holding it. Sessions and devices go to the state file when
 * they change, while codes live in memory only.
 */
#include "AccountServer.h"

#include "Http.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

#include <chrono>

namespace tavo::standin {

namespace {

// Ten minutes in milliseconds; a code aged exactly 600000 ms still passes, since both checks use a
// strict comparison.
constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;

bool isBase64Url(const QString &text, qsizetype length)
{
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]*$"));
    return text.size() == length && alphabet.match(text).hasMatch();
}

// Sessions are keyed by this digest, so the state file never holds a token itself: a session is
// found by hashing what the client sent.
QString digestHex(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// An error answer in the account server's form: {"error": {"message": ...}}.
void fail(httplib::Response &res, int status, const QString &message)
{
    const QJsonObject body{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}};
    sendJson(res, status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

std::optional<QJsonObject> objectBody(const httplib::Request &req)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A device description: exactly the five texts the app sends.
bool isDevice(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject device = value.toObject();
    for (const char *key : {"id", "name", "model", "os", "app_version"}) {
        if (!device.value(QLatin1String(key)).isString())
            return false;
    }
    // All five values must be strings, but only the id must be non-empty, because m_devices stores
    // devices by it.
    return !device.value(QStringLiteral("id")).toString().isEmpty();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Builds a small HTML page. A link, when given, appears both as an immediate refresh and as an
// anchor to click. toHtmlEscaped() also escapes double quotes, which keeps the link inside its
// quoted attribute.
std::string page(const QString &title, const QString &text, const QString &link = {})
{
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>")
                       .arg(title.toHtmlEscaped());
    if (!link.isEmpty())
        html +=
            QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">").arg(link.toHtmlEscaped());
    html +=
        QStringLiteral("</head><body><h1>%1</h1><p>%2</p>").arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    if (!link.isEmpty())
        html += QStringLiteral("<p><a href=\"%1\">Open tavo</a></p>").arg(link.toHtmlEscaped());
    html += QStringLiteral("</body></html>");
    return html.toStdString();
}

} // namespace

AccountServer::AccountServer(QString statePath, QString updatesFolder)
    : m_statePath(std::move(statePath)), m_updatesFolder(std::move(updatesFolder)),
      m_email(qEnvironmentVariable("TAVO_STANDIN_ACCOUNT_EMAIL", QStringLiteral("you@example.com"))),
      m_journal(qEnvironmentVariable("TAVO_STANDIN_JOURNAL"))
{
    serveThrough(
        m_server, [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); }, 8);
    // Runs before bind() can be called, so no request is being served yet and no lock is needed.
    loadState();
}

int AccountServer::bind(int port)
{
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : 0;
}

// Blocks until stop() is called from another thread, and needs a successful bind() first.
void AccountServer::serve()
{
    m_server.listen_after_bind();
}

void AccountServer::stop()
{
    m_server.stop();
}

void AccountServer::dispatch(const httplib::Request &req, httplib::Response &res)
{
    const std::vector<QString> segments = pathSegments(req);
    const QString path = QStringList(segments.begin(), segments.end()).join(QLatin1Char('/'));
    // Answered before the recording below, so reading the journal adds no entry to it.
    if (path == QLatin1String("_standin/journal") && req.method == "GET") {
        sendJson(res, 200,
                 QJsonDocument(QJsonObject{{QStringLiteral("entries"), m_journal.entries()}})
                     .toJson(QJsonDocument::Compact)
                     .toStdString());
        return;
    }
    if (path == QLatin1String("api/app/token")) {
        // The one-time code and verifier are blanked in the journal; the keys stay.
        auto body = objectBody(req);
        if (body) {
            for (const char *key : {"code", "verifier"}) {
                if (body->contains(QLatin1String(key)))
                    body->insert(QLatin1String(key), QStringLiteral("(blanked)"));
            }
            // The body is serialised again here, so its spacing and key order can differ from what
            // was sent.
            m_journal.record(req, QJsonDocument(*body).toJson(QJsonDocument::Compact));
        } else {
            m_journal.record(req);
        }
    } else {
        m_journal.record(req);
    }

    // Recording comes first, so requests that end in 404 are journalled too. A known path with the
    // wrong method also falls through to 404.
    if (path == QLatin1String("account/connect") && req.method == "GET")
        connectPage(req, res);
    else if (path == QLatin1String("api/app/token") && req.method == "POST")
        exchange(req, res);
    else if (path == QLatin1String("api/app/me") && req.method == "POST")
        me(req, res);
    else if (path == QLatin1String("api/app/sign-out") && req.method == "POST")
        signOut(req, res);
    else if (segments.size() == 2 && segments[0] == QLatin1String("updates") && req.method == "GET" &&
             !m_updatesFolder.isEmpty())
        updateFile(segments[1], res);
    else
        fail(res, 404, QStringLiteral("Not found."));
}

void AccountServer::updateFile(const QString &name, httplib::Response &res)
{
    // Plain names only: nothing outside the folder, nothing hidden.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    QFile file(QDir(m_updatesFolder).filePath(name));
    // The pattern is checked before the file is opened: the first character cannot be a dot, which
    // rules out "..", and a slash matches nowhere. isFile() then turns away folders.
    if (!plain.match(name).hasMatch() || !QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) {
        fail(res, 404, QStringLiteral("Not found."));
        return;
    }
    const QByteArray body = file.readAll();
    res.status = 200;
    res.set_content(body.constData(), size_t(body.size()), "application/octet-stream");
}

void AccountServer::connectPage(const httplib::Request &req, httplib::Response &res)
{
    const QUrlQuery query(QString::fromStdString(rawQuery(req)));
    const QString challenge = query.queryItemValue(QStringLiteral("challenge"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits per base64url character without padding
    // that takes 43 characters, the length asked of the challenge.
    if (!isBase64Url(challenge, 43) || !isBase64Url(state, 24)) {
        res.status = 400;
        res.set_content(page(QStringLiteral("This sign-in link is not valid"),
                             QStringLiteral("Start signing in again from tavo.")),
                        "text/html; charset=utf-8");
        return;
    }
    const QString code = randomToken(32);
    {
        std::lock_guard lock(m_mutex);
        // Codes nobody exchanged in time are dropped.
        const qint64 now = nowMs();
        // erase() answers the next iterator, so the loop moves on without touching the removed
        // entry. Sweeping at each new sign-in keeps abandoned codes from piling up.
        for (auto it = m_codes.begin(); it != m_codes.end();) {
            it = now - it->createdMs > kCodeLifetimeMs ? m_codes.erase(it) : std::next(it);
        }
        m_codes.insert(code, PendingCode{challenge, now});
    }
    // The state goes back unchanged and is not stored; only the challenge is kept, under the code.
    QUrlQuery callback;
    callback.addQueryItem(QStringLiteral("state"), state);
    callback.addQueryItem(QStringLiteral("code"), code);
    const QString link = QStringLiteral("tavo://signed-in?") + callback.toString(QUrl::FullyEncoded);
    res.status = 302;
    res.set_header("Location", link.toStdString());
    // A cached answer would hand out a code that may already be spent.
    res.set_header("Cache-Control", "no-store");
    res.set_content(page(QStringLiteral("Signed in to tavo"),
                         QStringLiteral("You are signed in as %1 on this stand-in account server. "
                                        "Your browser now hands you back to tavo.")
                             .arg(m_email),
                         link),
                    "text/html; charset=utf-8");
}

// Trades a code and its verifier for a new token. The lock is held from the lookup to the reply,
// so of two requests racing with the same code only the first finds it. A request refused as
// incomplete does not use up the code.
void AccountServer::exchange(const httplib::Request &req, httplib::Response &res)
{
    const auto body = objectBody(req);
    if (!body || !body->value(QStringLiteral("code")).isString() ||
        !body->value(QStringLiteral("verifier")).isString() ||
        !isDevice(body->value(QStringLiteral("device")))) {
        fail(res, 400, QStringLiteral("The sign-in request was incomplete. Try again."));
        return;
    }
    const QString code = body->value(QStringLiteral("code")).toString();
    const QString verifier = body->value(QStringLiteral("verifier")).toString();
    std::lock_guard lock(m_mutex);
    // A code is good for one exchange, whether that exchange succeeds or not.
    const auto pending = m_codes.find(code);
    if (pending == m_codes.end() || nowMs() - pending->createdMs > kCodeLifetimeMs) {
        if (pending != m_codes.end())
            m_codes.erase(pending);
        fail(res, 400, QStringLiteral("This sign-in has expired. Sign in again."));
        return;
    }
    // Copied out first because erasing invalidates the iterator. Erasing before the verifier check
    // is what spends the code on a failed attempt too.
    const QString challenge = pending->challenge;
    m_codes.erase(pending);
    // The challenge is the verifier's SHA-256 in base64url without padding, so the same form is
    // built here from the verifier.
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!sameSecret(expected.toStdString(), challenge.toStdString())) {
        fail(res, 400, QStringLiteral("This sign-in could not be verified. Sign in again."));
        return;
    }
    const QString token = randomToken(32);
    // Session and device are added before standing() runs, so the device count in the reply
    // includes this one.
    m_sessions.insert(digestHex(token), Session{m_email});
    m_devices.insert(body->value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toString());
    saveState();
    QJsonObject reply{{QStringLiteral("token"), token},
                      {QStringLiteral("account"), QJsonDocument::fromJson(standing(m_email)).object()}};
    sendJson(res, 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
}

// On false the 401 answer is already written and the caller should just return; on true
// *tokenDigest holds the key into m_sessions. A missing token is refused like an unknown one.
bool AccountServer::sessionFor(const httplib::Request &req, httplib::Response &res, QString *tokenDigest)
{
    const std::string token = bearerToken(req);
    const QString digest = digestHex(QString::fromStdString(token));
    if (token.empty() || !m_sessions.contains(digest)) {
        fail(res, 401, QStringLiteral("Sign in again."));
        return false;
    }
    *tokenDigest = digest;
    return true;
}

// Here the body itself is the device description, not nested under "device" as in exchange(). The
// token is checked first, so a bad token with a bad body gets 401, not 400.
void AccountServer::me(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_mutex);
    QString digest;
    if (!sessionFor(req, res, &digest))
        return;
    const auto body = objectBody(req);
    if (!body || !isDevice(*body)) {
        fail(res, 400, QStringLiteral("The request did not describe this computer."));
        return;
    }
    if (!m_devices.contains(body->value(QStringLiteral("id")).toString())) {
        m_devices.insert(body->value(QStringLiteral("id")).toString());
        saveState();
    }
    QJsonObject reply{{QStringLiteral("account"),
                       QJsonDocument::fromJson(standing(m_sessions.value(digest).email)).object()}};
    const auto client = [](const char *variable) -> std::optional<QJsonObject> {
        const QString value = qEnvironmentVariable(variable);
        // Splits at the first colon: "abc:de:f" gives id "abc" and secret "de:f". An unset
        // variable, ":x" and "x:" all give nothing, and the reply then leaves that client out.
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        if (colon <= 0 || colon == value.size() - 1)
            return std::nullopt;
        return QJsonObject{{QStringLiteral("id"), value.left(colon)},
                           {QStringLiteral("secret"), value.mid(colon + 1)}};
    };
    if (const auto youtube = client("TAVO_STANDIN_YOUTUBE_CLIENT"))
        reply.insert(QStringLiteral("youtube_client"), *youtube);
    if (const auto instagram = client("TAVO_STANDIN_INSTAGRAM_CLIENT"))
        reply.insert(QStringLiteral("instagram_client"), *instagram);
    sendJson(res, 200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
}

void AccountServer::signOut(const httplib::Request &req, httplib::Response &res)
{
    std::lock_guard lock(m_mutex);
    QString digest;
    if (!sessionFor(req, res, &digest))
        return;
    // Ends this one session only; other sessions and the device list stay, so the device count
    // does not drop.
    m_sessions.remove(digest);
    saveState();
    sendJson(res, 200, "{}");
}

QByteArray AccountServer::standing(const QString &email) const
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // Going to day 1 before adding a month avoids clamping in short months: 31 January becomes 1
    // January, then 1 February.
    const QDate resets = QDate(today.year(), today.month(), 1).addMonths(1);
    const QJsonObject account{
        {QStringLiteral("email"), email},
        // The $5 of use a month that tavo's sign-in and onboarding texts promise.
        {QStringLiteral("allowance_cents"), 500},
        {QStringLiteral("used_cents"), 0},
        {QStringLiteral("resets_on"), resets.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("devices"), qint64(std::max<qsizetype>(1, m_devices.size()))},
    };
    return QJsonDocument(account).toJson(QJsonDocument::Compact);
}

void AccountServer::loadState()
{
    if (m_statePath.isEmpty())
        return;
    QFile file(m_statePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Malformed JSON parses to an empty object, so a damaged file starts the server with no
    // sessions or devices instead of failing.
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject sessions = state.value(QStringLiteral("sessions")).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        m_sessions.insert(it.key(), Session{it.value().toObject().value(QStringLiteral("email")).toString()});
    for (const QJsonValue &device : state.value(QStringLiteral("devices")).toArray())
        m_devices.insert(device.toString());
}

void AccountServer::saveState() const
{
    if (m_statePath.isEmpty())
        return;
    QJsonObject sessions;
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        sessions.insert(it.key(), QJsonObject{{QStringLiteral("email"), it->email}});
    QJsonArray devices;
    for (const QString &device : m_devices)
        devices.append(device);
    // QSaveFile writes to a temporary file and replaces the old one at commit(), so an interrupted
    // write leaves the earlier state whole.
    QSaveFile file(m_statePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(
                   QJsonObject{{QStringLiteral("sessions"), sessions}, {QStringLiteral("devices"), devices}})
                   .toJson());
    // Set before commit(), so the file takes its place with access already limited to its owner.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.commit();
}

} // namespace tavo::standin
