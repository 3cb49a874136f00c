// What the store's operation tests share: a home of their own, the stand-in engine started through the
// store's own start-up, its request journal, and a held engine whose answers the test gives by hand.
// The fixtures' code is compiled once, in Fixtures.cpp (the tests' support library): only what a test
// instantiates stays here.
#pragma once

#include "../support/Processes.h"
#include "../support/TestPaths.h"
#include "AppModel.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The stand-in engine is a real process doing real work (ffmpeg cuts among it): on a loaded machine its
// answers can take longer than QtTest's default wait of 5 s, so the waits here allow 30 s. Only a failing
// wait lasts that long.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 30000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 30000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 30000)

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Banners read plainly in a failed comparison.
namespace QTest {
template <> inline char *toString(const std::optional<tavo::Banner> &banner)
{
    if (!banner)
        return qstrdup("no banner");
    return qstrdup(
        ((banner->isError ? QStringLiteral("error: ") : QStringLiteral("information: ")) + banner->message)
            .toUtf8()
            .constData());
}
} // namespace QTest

namespace opstest {

// A home of the test's own: the user defaults, the key store, the engine's copy and its log live there.
class Home {
public:
    Home();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

bool standinBuilt();

using testsupport::enginesOf;

// A child program that is asked to end when the test is done.
class Program {
public:
    Program(const QString &program, const QStringList &arguments);
    ~Program();
    QString nextLine(int timeoutMs = 20000);

private:
    QProcess m_process;
};

// The stand-in account server on a free loopback port; TAVO_SERVER points the store at it.
class AccountServer {
public:
    AccountServer();
    bool running() const { return !m_base.isEmpty(); }
    QString base() const { return m_base; }

private:
    Program m_program;
    QString m_base;
};

// A GET that does not follow redirects, finished (or given up after 10 s) when it returns.
QNetworkReply *getWithoutRedirects(QNetworkAccessManager &network, const QUrl &url);

// Plays the browser on the account server's sign-in page: it redirects to the app's callback, returned here.
QString callbackOf(QNetworkAccessManager &network, const QUrl &page);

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
// The stand-in's own answers (its journal, its switches) are plain objects: that one is compiled with the
// fixtures, where the codec is, so a test asking for one needs no codec of its own.
extern template std::optional<QJsonObject> ask<QJsonObject>(const std::shared_ptr<tavo::EngineClient> &,
                                                            const QByteArray &, const char *);

// Waits until every operation the store started has its answer and has done what the answer does: a snapshot
// can show an operation's change before its answer comes, and that answer still acts (it may choose the
// current client, show a banner, take a copy back). A test waits for this before it reads what an operation
// did to the store, and before it ends, so that no answer lands in the next test.
bool allAnswered(const tavo::AppModel &store, int timeoutMs = 30000);

// Waits until the store has applied a snapshot at least as new as the engine's state now: what the engine
// has done so far, the store shows.
bool caughtUp(const tavo::AppModel &store, int timeoutMs = 30000);

// A store that posts no desktop notifications and whose banners stay until the next one, so a test reads the
// last one at its leisure.
std::unique_ptr<tavo::AppModel> quietStore();

// The store started through its own start-up against the stand-in engine in the build's resources.
class StandinStore {
public:
    StandinStore();
    ~StandinStore();

    // Starts the engine and waits for the first snapshot.
    bool start(int timeoutMs = 180000);

    // The requests the engine received since the last clear, oldest first, without the poll loop's and the
    // start-up's own.
    QList<QJsonObject> journal() const;
    void clearJournal() const;

    // Waits until the journal holds at least `count` requests and answers them.
    QList<QJsonObject> waitForRequests(qsizetype count, int timeoutMs = 60000) const;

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

    HeldEngine();
    // Requests still held are answered, so that nothing waits for them after the test.
    ~HeldEngine() override;

    std::shared_ptr<tavo::EngineClient> client() const;

    const QList<Request> &requests() const { return m_requests; }
    bool waitForRequests(qsizetype count, int timeoutMs = 10000);
    // The requests received once one of the test's own, sent through `client` after what the test did, has
    // been answered: one that client sent before it has arrived by then. That one is answered at once and
    // not kept among the requests. For a check that nothing (more) was sent, in place of a wait.
    qsizetype requestsUpToAFence(const std::shared_ptr<tavo::EngineClient> &client);

    // Answers one held request and closes its connection.
    void reply(qsizetype index, int status, const QByteArray &body = QByteArrayLiteral("{}"));
    // The record's JSON as a 200 answer. A test that answers with a record includes "Records/Json.h", whose
    // encoder this instantiates.
    template <class T> void replyWith(qsizetype index, const T &record)
    {
        reply(index, 200, tavo::json::encode(record).json);
    }
    void fail(qsizetype index, const QString &message);
    // Ends a held request's connection with no answer, as an engine that goes away before reading it.
    void drop(qsizetype index);

private:
    void read(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};

// A revision no snapshot of this run had yet: the store skips a snapshot whose revision it has seen.
inline qint64 nextRev()
{
    static qint64 rev = 0;
    return ++rev;
}

} // namespace opstest

// A change a test makes to the model, as a column of Qt Test's data tables (declared once for the tests that
// compile together).
Q_DECLARE_METATYPE(std::function<void(tavo::AppModel &)>)
