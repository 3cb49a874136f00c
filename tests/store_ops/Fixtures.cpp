#include "Fixtures.h"

#include "../support/HttpRequests.h"
#include "Records/Json.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace opstest {

template std::optional<QJsonObject> ask<QJsonObject>(const std::shared_ptr<tavo::EngineClient> &,
                                                     const QByteArray &, const char *);

Home::Home()
{
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    // QSettings reads where the user's settings live once per process: a later home's would otherwise be
    // the first one's (what a function before stored, such as onboarding done, in a folder gone since).
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    // Values inherited from the shell would leak into the test. With the two XDG variables unset,
    // data and cache fall back to folders below HOME. This also clears a TAVO_SERVER left by an
    // earlier AccountServer, so a new AccountServer has to be built after the Home.
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CACHE_HOME", "TAVO_BACKEND", "VIRTUAL_ENV", "TAVO_STANDIN", "TAVO_SERVER"})
        qunsetenv(name);
    // A default-constructed QSettings builds its file path from these two names, below the config
    // folder set above.
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
}

bool standinBuilt()
{
    return QFileInfo(testsupport::testPath(testsupport::buildDir, "/share/tavo/bin/uv")).isExecutable() &&
           QFileInfo(testsupport::testPath(testsupport::buildDir, "/share/tavo/bin/tavo-standin-engine"))
               .isExecutable();
}

Program::Program(const QString &program, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that aborts (a sanitizer report) runs no destructor: the child must not outlive it, holding
    // the test runner's output open.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program, arguments);
}

Program::~Program()
{
    // Ending takes at most about ten seconds: five for the program to react to SIGTERM, then five
    // more after a kill. If the first wait succeeds, the last one returns at once.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QString Program::nextLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Output can arrive in pieces, so one wake-up need not mean a whole line; the deadline spans
    // all the waits. On a timeout or an ended program, readLine hands over whatever partial text
    // there is, or nothing, so an empty result can also mean failure.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

AccountServer::AccountServer()
    : m_program(testsupport::testPath(testsupport::buildDir, "/bin/tavo-standin-account"), {})
{
    const QRegularExpressionMatch listening =
        QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")).match(m_program.nextLine());
    if (listening.hasMatch()) {
        m_base = listening.captured(1);
        qputenv("TAVO_SERVER", m_base.toUtf8());
    }
}

QNetworkReply *getWithoutRedirects(QNetworkAccessManager &network, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    return reply;
}

// The result is empty when the reply has no Location header or did not finish in time.
QString callbackOf(QNetworkAccessManager &network, const QUrl &page)
{
    QNetworkReply *reply = getWithoutRedirects(network, page);
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

bool allAnswered(const tavo::AppModel &store, int timeoutMs)
{
    if (store.operationsRunning() == 0)
        return true;
    QSignalSpy changed(&store, &tavo::AppModel::operationsRunningChanged);
    QDeadlineTimer deadline(timeoutMs);
    // The signal may announce a count that is still above zero, hence the loop. The deadline can
    // run out between the check and the call, so the wait is kept to at least 1 ms.
    while (store.operationsRunning() > 0 && !deadline.hasExpired())
        changed.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    return store.operationsRunning() == 0;
}

bool caughtUp(const tavo::AppModel &store, int timeoutMs)
{
    // The target revision is read once: with the engine at 12 and the store at 10, a snapshot of
    // 12 or later ends the wait. A store without a revision counts as 0. The timeout covers the
    // wait for the store, not this request.
    const std::optional<tavo::Snapshot> now = ask<tavo::Snapshot>(store.client(), "GET", "snapshot");
    return now && QTest::qWaitFor([&] { return store.rev().value_or(0) >= now->rev; }, timeoutMs);
}

std::unique_ptr<tavo::AppModel> quietStore()
{
    auto store = std::make_unique<tavo::AppModel>();
    store->setNotifier({});
    store->setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
    return store;
}

StandinStore::StandinStore()
{
    store = quietStore();
    store->setBrowserOpener([this](const QUrl &address) { opened.append(address); });
    // The sign-in page goes where a test's URL handler sees it, never to the desktop's xdg-open.
    store->accountService().setBrowserOpener(
        [](const QUrl &page, const std::function<void()> &) { return QDesktopServices::openUrl(page); });
}

StandinStore::~StandinStore()
{
    // The member is public, so a test may already have released the store.
    if (!store)
        return;
    store->shutdown();
    // Cancelled requests unwind from the event loop; let them, so no request outlives its store.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        // A plain pass can leave deferred deletions queued, so they are requested by type.
        // Handling them may post further events, which the next round picks up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool StandinStore::start(int timeoutMs)
{
    store->start();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (store->engineState().kind == tavo::EngineState::Kind::Failed) {
            qWarning() << "the engine failed:" << store->engineState().message;
            return false;
        }
        // Readiness alone is not enough: the workspaces must have arrived too. A failed engine
        // ends the wait early, instead of using up the timeout.
        if (store->engineState().isReady() && !store->workspaces().isEmpty())
            return true;
        QTest::qWait(20);
    }
    return false;
}

QList<QJsonObject> StandinStore::journal() const
{
    QList<QJsonObject> out;
    const auto answer = ask<QJsonObject>(store->client(), "GET", "_standin/journal");
    if (!answer)
        return out;
    for (const QJsonValue &value : answer->value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString method = entry.value(QStringLiteral("method")).toString();
        const QString path = entry.value(QStringLiteral("path")).toString();
        // Method and path must both match: GET /settings is dropped, while PUT /settings stays. A
        // test therefore can't use this list to check its own reads of these three paths.
        if (method == u"GET" && (path == u"/snapshot" || path == u"/health" || path == u"/settings"))
            continue;
        out.append(entry);
    }
    return out;
}

void StandinStore::clearJournal() const
{
    ask<QJsonObject>(store->client(), "DELETE", "_standin/journal");
}

// The count includes requests already in the journal, so clear it first to wait for new ones. On a
// timeout the shorter list is returned.
QList<QJsonObject> StandinStore::waitForRequests(qsizetype count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QList<QJsonObject> seen = journal();
    while (seen.size() < count && !deadline.hasExpired()) {
        QTest::qWait(30);
        seen = journal();
    }
    return seen;
}

// The path of a test's own request that shows what was sent before it (HeldEngine::requestsUpToAFence).
constexpr char kFence[] = "_fence";

HeldEngine::HeldEngine()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several pending connections, so the queue is drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    });
}

HeldEngine::~HeldEngine()
{
    // Entries already answered or dropped are skipped; the pause below lets the event loop send
    // these replies and the clients take them in.
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        if (!m_requests[i].answered)
            reply(i, 503, QByteArrayLiteral("{\"detail\":\"The test ended.\"}"));
    }
    QTest::qWait(100);
}

std::shared_ptr<tavo::EngineClient> HeldEngine::client() const
{
    return tavo::EngineClient::create(m_server.serverPort(), QStringLiteral("held-engine-token"));
}

bool HeldEngine::waitForRequests(qsizetype count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return m_requests.size() >= count;
}

qsizetype HeldEngine::requestsUpToAFence(const std::shared_ptr<tavo::EngineClient> &client)
{
    // Blocking here runs the event loop, in which read() answers the fence and removes it again.
    // With two requests held the result is 2; -1 means the fence itself got no successful answer.
    if (!ask<QJsonObject>(client, "GET", kFence))
        return -1;
    return m_requests.size();
}

void HeldEngine::reply(qsizetype index, int status, const QByteArray &body)
{
    Request &request = m_requests[index];
    // Marked even if the socket is gone, so the destructor does not answer it again. The entry
    // stays in the list, which keeps the other indexes valid.
    request.answered = true;
    if (!request.socket)
        return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
    answer += "Content-Type: application/json\r\nConnection: close\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    request.socket->write(answer);
    // Closes once the pending bytes are written, whereas drop() uses abort(), which discards them.
    request.socket->disconnectFromHost();
}

void HeldEngine::fail(qsizetype index, const QString &message)
{
    const QJsonObject error{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("held")},
                                              {QStringLiteral("message"), message}}}};
    reply(index, 409, QJsonDocument(error).toJson(QJsonDocument::Compact));
}

void HeldEngine::drop(qsizetype index)
{
    Request &request = m_requests[index];
    request.answered = true;
    if (request.socket)
        request.socket->abort();
}

void HeldEngine::read(QTcpSocket *socket)
{
    // A request may come in several reads, so the bytes collect per socket until takeRequest finds
    // a complete one.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const std::optional<testsupport::HttpRequest> taken = testsupport::takeRequest(buffer);
    if (!taken)
        return;
    buffer.clear(); // one request per connection
    m_requests.append(Request{taken->method, taken->target, taken->headers, taken->body, socket});
    if (taken->target == QByteArray("/") + kFence) {
        // reply() works by index, so the fence has to be appended before it is answered. It is
        // then the last entry, and removing it shifts no other index.
        reply(m_requests.size() - 1, 200);
        m_requests.removeLast();
    }
}

} // namespace opstest
