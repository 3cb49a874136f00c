// What the store's operation tests share: a home of their own, the stand-in engine started through the
// store's own start-up, its request journal, and a held engine whose answers the test gives by hand.
#pragma once

#include "AppModel.h"
#include "../support/HttpRequests.h"
#include "../support/TestPaths.h"
#include "Records/Json.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The stand-in engine is a real process doing real work (ffmpeg cuts among it): on a loaded machine its answers
// can take longer than QtTest's default wait of 5 s, so the waits here allow 30 s. Only a failing wait lasts that
// long.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

#include <memory>

#include <csignal>
#include <sys/prctl.h>

// Banners read plainly in a failed comparison.
namespace QTest {
template <> inline char *toString(const std::optional<tavo::Banner> &banner)
{
    if (!banner)
        return qstrdup("no banner");
    return qstrdup(((banner->isError ? QStringLiteral("error: ") : QStringLiteral("information: ")) + banner->message)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace opstest {

// A home of the test's own: the user defaults, the key store, the engine's copy and its log live there.
class Home {
public:
    Home()
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "TAVO_BACKEND", "VIRTUAL_ENV",
                                 "TAVO_STANDIN", "TAVO_SERVER"})
            qunsetenv(name);
        QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
        QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

inline bool standinBuilt()
{
    return QFileInfo(testsupport::testPath(testsupport::buildDir, "/share/tavo/bin/uv")).isExecutable() &&
           QFileInfo(testsupport::testPath(testsupport::buildDir, "/share/tavo/bin/tavo-standin-engine")).isExecutable();
}

// The stand-in engines alive whose environment names this home: a restart must leave exactly one behind,
// and quitting none.
inline QList<qint64> enginesOf(const QString &home)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("tavo-standin-engine"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains(QFile::encodeName(home)))
            pids.append(pid);
    }
    return pids;
}

// A child program that is asked to end when the test is done.
class Program {
public:
    Program(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that aborts (a sanitizer report) runs no destructor: the child must not outlive it, holding
        // the test runner's output open.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, arguments);
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString nextLine(int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// The stand-in account server on a free loopback port; TAVO_SERVER points the store at it.
class AccountServer {
public:
    AccountServer() : m_program(testsupport::testPath(testsupport::buildDir, "/bin/tavo-standin-account"), {})
    {
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")).match(m_program.nextLine());
        if (listening.hasMatch()) {
            m_base = listening.captured(1);
            qputenv("TAVO_SERVER", m_base.toUtf8());
        }
    }
    bool running() const { return !m_base.isEmpty(); }
    QString base() const { return m_base; }

private:
    Program m_program;
    QString m_base;
};

// A GET that does not follow redirects, finished (or given up after 10 s) when it returns.
inline QNetworkReply *getWithoutRedirects(QNetworkAccessManager &network, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    return reply;
}

// Plays the browser on the account server's sign-in page: it redirects to the app's callback, returned here.
inline QString callbackOf(QNetworkAccessManager &network, const QUrl &page)
{
    QNetworkReply *reply = getWithoutRedirects(network, page);
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

// An engine answer in a form a test can wait for (a result without a value cannot be waited for).
template <class T> struct Outcome {
    std::optional<T> value;
    std::optional<tavo::EngineFailure> failure;
};
template <class T> QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<tavo::EngineResult<T>> task)
{
    tavo::EngineResult<T> result = co_await std::move(task);
    if (!result.ok())
        co_return Outcome<T>{std::nullopt, result.failure()};
    co_return Outcome<T>{std::move(result).value(), std::nullopt};
}
template <class T> Outcome<T> waitFor(QCoro::Task<tavo::EngineResult<T>> task)
{
    return QCoro::waitFor(outcomeOf<T>(std::move(task)));
}

// Blocks on an engine request of the store's own client (the engine's token stays inside it).
template <class T>
std::optional<T> ask(const std::shared_ptr<tavo::EngineClient> &client, const QByteArray &method,
                     const char *path)
{
    if (!client)
        return std::nullopt;
    return waitFor(client->send<T>(method, tavo::EnginePath(path))).value;
}

// A store that posts no desktop notifications and whose banners stay until the next one, so a test reads the
// last one at its leisure.
inline std::unique_ptr<tavo::AppModel> quietStore()
{
    auto store = std::make_unique<tavo::AppModel>();
    store->setNotifier({});
    store->setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
    return store;
}

// The store started through its own start-up against the stand-in engine in the build's resources.
class StandinStore {
public:
    StandinStore()
    {
        store = quietStore();
        store->setBrowserOpener([this](const QUrl &address) { opened.append(address); });
    }
    ~StandinStore()
    {
        if (!store)
            return;
        store->shutdown();
        // Cancelled requests unwind from the event loop; let them, so no request outlives its store.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Starts the engine and waits for the first snapshot.
    bool start(int timeoutMs = 180000)
    {
        store->start();
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (store->engineState().kind == tavo::EngineState::Kind::Failed) {
                qWarning() << "the engine failed:" << store->engineState().message;
                return false;
            }
            if (store->engineState().isReady() && !store->workspaces().isEmpty())
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    // The requests the engine received since the last clear, oldest first, without the poll loop's and the
    // start-up's own.
    QList<QJsonObject> journal() const
    {
        QList<QJsonObject> out;
        const auto answer = ask<QJsonObject>(store->client(), "GET", "_standin/journal");
        if (!answer)
            return out;
        for (const QJsonValue &value : answer->value(QStringLiteral("entries")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString method = entry.value(QStringLiteral("method")).toString();
            const QString path = entry.value(QStringLiteral("path")).toString();
            if (method == u"GET" && (path == u"/snapshot" || path == u"/health" || path == u"/settings"))
                continue;
            out.append(entry);
        }
        return out;
    }
    void clearJournal() const { ask<QJsonObject>(store->client(), "DELETE", "_standin/journal"); }

    // Waits until the journal holds at least `count` requests and answers them.
    QList<QJsonObject> waitForRequests(qsizetype count, int timeoutMs = 20000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        QList<QJsonObject> seen = journal();
        while (seen.size() < count && !deadline.hasExpired()) {
            QTest::qWait(30);
            seen = journal();
        }
        return seen;
    }

    std::unique_ptr<tavo::AppModel> store;
    QList<QUrl> opened;
};

// An engine that holds every request until the test answers it: for the order of what the store does
// before, during and after a request.
class HeldEngine : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QPointer<QTcpSocket> socket;
        bool answered = false;

        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    HeldEngine()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    // Requests still held are answered, so that nothing waits for them after the test.
    ~HeldEngine() override
    {
        for (qsizetype i = 0; i < m_requests.size(); ++i) {
            if (!m_requests[i].answered)
                reply(i, 503, QByteArrayLiteral("{\"detail\":\"The test ended.\"}"));
        }
        QTest::qWait(100);
    }

    std::shared_ptr<tavo::EngineClient> client() const
    {
        return tavo::EngineClient::create(m_server.serverPort(), QStringLiteral("held-engine-token"));
    }

    const QList<Request> &requests() const { return m_requests; }
    bool waitForRequests(qsizetype count, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_requests.size() < count && !deadline.hasExpired())
            QTest::qWait(10);
        return m_requests.size() >= count;
    }

    // Answers one held request and closes its connection.
    void reply(qsizetype index, int status, const QByteArray &body = QByteArrayLiteral("{}"))
    {
        Request &request = m_requests[index];
        request.answered = true;
        if (!request.socket)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
        answer += "Content-Type: application/json\r\nConnection: close\r\n";
        answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        request.socket->write(answer);
        request.socket->disconnectFromHost();
    }
    template <class T> void replyWith(qsizetype index, const T &record)
    {
        reply(index, 200, tavo::json::encode(record).json);
    }
    void fail(qsizetype index, const QString &message)
    {
        const QJsonObject error{
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("held")},
                                                  {QStringLiteral("message"), message}}}};
        reply(index, 409, QJsonDocument(error).toJson(QJsonDocument::Compact));
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const std::optional<testsupport::HttpRequest> taken = testsupport::takeRequest(buffer);
        if (!taken)
            return;
        buffer.clear(); // one request per connection
        m_requests.append(Request{taken->method, taken->target, taken->headers, taken->body, socket});
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};

} // namespace opstest
