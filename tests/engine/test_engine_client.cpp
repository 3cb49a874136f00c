// The engine client's request frame, error envelope, health probe, cancellation and lifetime, against a small
// HTTP server on loopback.
#include "Engine/EngineClient.h"
#include "LoopbackServer.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tavo;
using namespace std::chrono_literals;

namespace {

struct Probe {
    QString name;
    std::optional<qint64> count;
    bool operator==(const Probe &) const = default;
};
TAVO_RECORD(Probe, name, count)

struct ProbeBody {
    QString workspaceId;
    std::optional<QString> note;
};
TAVO_RECORD(ProbeBody, workspaceId, note)

struct BadBody {
    double value = 0;
};
TAVO_RECORD(BadBody, value)

template <class T> QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop)
{
    out->emplace(co_await std::move(task));
    loop->quit();
}

// Runs the event loop until the task has finished (or a generous guard passes) and returns its result.
template <class T> T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10s);
    auto runner = collect(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    if (!out)
        qFatal("an engine request did not finish");
    return std::move(*out);
}

EnginePath path(const char *fixed)
{
    return EnginePath(fixed);
}

} // namespace

class EngineClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> server;
    std::shared_ptr<EngineClient> client;

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<LoopbackServer>();
        QVERIFY(server->port() != 0);
        client = EngineClient::create(server->port(), QStringLiteral("tok-123"));
    }
    void cleanup()
    {
        client.reset();
        server.reset();
    }

    void baseAddress()
    {
        QCOMPARE(client->baseUrl().toString(), QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
    }

    // ------------------------------------------------------------ error envelope and status test

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("error object wins over detail")
            << 409
            << QByteArray(R"({"error":{"code":"busy","message":"The clip is rendering."},"detail":"x"})")
            << false << "busy"
            << "The clip is rendering.";
        QTest::newRow("detail text") << 404 << QByteArray(R"({"detail":"No such clip."})") << false
                                     << "http_404"
                                     << "No such clip.";
        QTest::newRow("detail list") << 422 << QByteArray(R"({"detail":[{"loc":["body"],"msg":"bad"}]})")
                                     << false << "http_422"
                                     << "The engine answered with HTTP 422.";
        QTest::newRow("html page") << 500 << QByteArray("<html><body>Oops</body></html>") << false
                                   << "http_500"
                                   << "The engine answered with HTTP 500.";
        QTest::newRow("empty body") << 500 << QByteArray() << false << "http_500"
                                    << "The engine answered with HTTP 500.";
        QTest::newRow("error without message hides detail")
            << 400 << QByteArray(R"({"error":{"code":"x"},"detail":"Readable"})") << false << "http_400"
            << "The engine answered with HTTP 400.";
        QTest::newRow("null error, empty detail")
            << 400 << QByteArray(R"({"error":null,"detail":""})") << false << "http_400"
            << "";
        QTest::newRow("both null") << 400 << QByteArray(R"({"error":null,"detail":null})") << false
                                   << "http_400"
                                   << "The engine answered with HTTP 400.";
        QTest::newRow("not an object") << 401 << QByteArray(R"(["unauthorised"])") << false << "http_401"
                                       << "The engine answered with HTTP 401.";
        QTest::newRow("299 is success") << 299 << QByteArray(R"({"name":"a"})") << true << ""
                                        << "";
        QTest::newRow("300 is failure") << 300 << QByteArray(R"({"name":"a"})") << false << "http_300"
                                        << "The engine answered with HTTP 300.";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, code);
        QFETCH(QString, message);
        server->answerAll(CannedAnswer::json(status, body));

        const auto result = await(client->send<Probe>("GET", path("probe")));
        QCOMPARE(result.ok(), ok);
        if (ok) {
            QCOMPARE(result.value(), (Probe{QStringLiteral("a"), std::nullopt}));
            return;
        }
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(result.failure().engine.code, code);
        QCOMPARE(result.failure().engine.message, message);
        QCOMPARE(result.failure().description(), message);
    }

    void emptyResultNeverReadsTheBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204 without body") << 204 << QByteArray();
        QTest::newRow("200 with an object") << 200 << QByteArray(R"({"ok":true})");
        QTest::newRow("200 with text") << 200 << QByteArray("deleted");
    }
    void emptyResultNeverReadsTheBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->answerAll(CannedAnswer::json(status, body));
        QVERIFY(await(client->send<Empty>("DELETE", path("videos").id("v1"))).ok());
    }

    void recordResultNeedsABody()
    {
        server->answerAll(CannedAnswer::json(204, {}));
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QVERIFY(!result.failure().message.isEmpty());
    }

    void decodingFailureNamesThePlace()
    {
        server->answerAll(CannedAnswer::json(200, R"({"name":"a","count":1.5})"));
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QVERIFY2(result.failure().message.contains("count"), qPrintable(result.failure().message));
    }

    void optionalResultTakesNull()
    {
        server->answerAll(CannedAnswer::json(200, "null"));
        const auto result = await(client->send<std::optional<Probe>>("GET", path("probe")));
        QVERIFY(result.ok());
        QVERIFY(!result.value().has_value());
    }

    void notAnHttpAnswerIsStatusZero()
    {
        server->answerAll({200, {}, {}, 0, false, "hello there\r\n\r\n"});
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        // Either Qt reports a protocol failure without a status (status 0) or a transport failure; never
        // success.
        if (result.failure().kind == EngineFailure::Kind::Engine) {
            QCOMPARE(result.failure().engine.code, QStringLiteral("http_0"));
            QCOMPARE(result.failure().message, QStringLiteral("The engine answered with HTTP 0."));
        } else {
            QCOMPARE(result.failure().kind, EngineFailure::Kind::Transport);
        }
    }

    // ------------------------------------------------------------ the request's shape

    void requestWithoutBodyOrQuery()
    {
        QVERIFY(await(client->send<Empty>("POST", path("jobs").id("j1").then("cancel"))).ok());
        QCOMPARE(server->requests().size(), 1);
        const auto &r = server->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/jobs/j1/cancel"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("content-type"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(r.header("content-length").isEmpty() || r.header("content-length") == "0");
        QVERIFY(!r.hasHeader("cookie"));
    }

    void requestWithBody()
    {
        const auto result = await(client->send<Empty>("PATCH", path("workspaces").id("w1"), {},
                                                      ProbeBody{QStringLiteral("w1"), std::nullopt}));
        QVERIFY(result.ok());
        const auto &r = server->requests().first();
        QCOMPARE(r.method, QByteArray("PATCH"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r.body, QByteArray(R"({"workspace_id":"w1"})"));
    }

    void bodyThatCannotBeWrittenSendsNothing()
    {
        const auto result = await(
            client->send<Empty>("POST", path("probe"), {}, BadBody{std::numeric_limits<double>::infinity()}));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Encoding);
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    void queryItems_data()
    {
        QTest::addColumn<EngineQuery>("query");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("none") << EngineQuery{} << QByteArray("/knowledge/brief");
        QTest::newRow("in order") << EngineQuery{{"workspace_id", "w1"},
                                                 {"stage", "cut"},
                                                 {"channel_id", "c1"}}
                                  << QByteArray("/knowledge/brief?workspace_id=w1&stage=cut&channel_id=c1");
        QTest::newRow("values encoded") << EngineQuery{{"stage", "a b&c=d+e/f"}}
                                        << QByteArray("/knowledge/brief?stage=a%20b%26c%3Dd%2Be%2Ff");
    }
    void queryItems()
    {
        QFETCH(EngineQuery, query);
        QFETCH(QByteArray, target);
        QVERIFY(await(client->send<Empty>("GET", path("knowledge/brief"), query)).ok());
        QCOMPARE(server->requests().first().target, target);
    }

    // ------------------------------------------------------------ identifiers in paths

    void identifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target"); // empty: refused before sending
        QTest::newRow("plain") << "c-1_x.y~z" << QByteArray("/clips/c-1_x.y~z/transcript");
        QTest::newRow("slash") << "a/b" << QByteArray("/clips/a%2Fb/transcript");
        QTest::newRow("space") << "a b" << QByteArray("/clips/a%20b/transcript");
        QTest::newRow("question and hash") << "a?b#c" << QByteArray("/clips/a%3Fb%23c/transcript");
        QTest::newRow("percent") << "50%" << QByteArray("/clips/50%25/transcript");
        QTest::newRow("non-ascii") << QString::fromUtf8("é") << QByteArray("/clips/%C3%A9/transcript");
        QTest::newRow("three dots") << "..." << QByteArray("/clips/.../transcript");
        QTest::newRow("dot") << "." << QByteArray();
        QTest::newRow("dot dot") << ".." << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }
    void identifiers()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        const auto result = await(client->send<Empty>("GET", path("clips").id(id).then("transcript")));
        if (target.isEmpty()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.failure().kind, EngineFailure::Kind::Encoding);
            QCOMPARE(result.failure().message,
                     QStringLiteral("tavo got an identifier from the engine that it can't use."));
            QTest::qWait(50);
            QVERIFY(server->requests().isEmpty());
        } else {
            QVERIFY(result.ok());
            QCOMPARE(server->requests().first().target, target);
        }
    }

    // ------------------------------------------------------------ transport

    void idleTimeout()
    {
        server->answerAll(CannedAnswer::held());
        const auto result = await(client->send<Probe>("GET", path("probe"), {}, {}, 300ms));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Transport);
        QVERIFY(result.failure().isTimeout());
        QVERIFY(!result.failure().message.isEmpty());
    }

    void slowAnswerWithinTheTimeout()
    {
        server->setHandler([](const RecordedRequest &) {
            CannedAnswer a = CannedAnswer::json(200, R"({"name":"slow"})");
            a.delayMs = 150;
            return a;
        });
        const auto result = await(client->send<Probe>("GET", path("probe"), {}, {}, 1s));
        QVERIFY(result.ok());
        QCOMPARE(result.value().name, QStringLiteral("slow"));
    }

    void refusedConnection()
    {
        quint16 port;
        {
            LoopbackServer gone;
            port = gone.port();
        }
        auto offline = EngineClient::create(port, QStringLiteral("t"));
        const auto result = await(offline->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Transport);
        QCOMPARE(result.failure().network, QNetworkReply::ConnectionRefusedError);
        QVERIFY(!result.failure().message.isEmpty());
    }

    void sameOriginRedirectIsFollowed()
    {
        server->setHandler([](const RecordedRequest &r) {
            if (r.target == "/old")
                return CannedAnswer{302, {}, {{"Location", "/new"}}, 0, false, {}};
            return CannedAnswer::json(200, R"({"name":"moved"})");
        });
        const auto result = await(client->send<Probe>("GET", path("old")));
        QVERIFY(result.ok());
        QCOMPARE(result.value().name, QStringLiteral("moved"));
        // (Qt sometimes sends the first request twice on its connection before it follows the redirect.)
        QCOMPARE(server->requests().last().target, QByteArray("/new"));
        QCOMPARE(server->requests().last().header("authorization"), QByteArray("Bearer tok-123"));
    }

    void crossOriginRedirectIsNotFollowed()
    {
        LoopbackServer other;
        const QByteArray elsewhere = "http://127.0.0.1:" + QByteArray::number(other.port()) + "/steal";
        server->answerAll({302, {}, {{"Location", elsewhere}}, 0, false, {}});
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QTest::qWait(50);
        QVERIFY(other.requests().isEmpty());
    }

    // ------------------------------------------------------------ health

    void health_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("expected");
        QTest::newRow("200 with any body") << 200 << QByteArray("not json") << true;
        QTest::newRow("200 empty") << 200 << QByteArray() << true;
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("503") << 503 << QByteArray(R"({"detail":"starting"})") << false;
    }
    void health()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, expected);
        server->answerAll(CannedAnswer::json(status, body));
        QCOMPARE(await(client->health()), expected);
        const auto &r = server->requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/health"));
        QVERIFY(!r.hasHeader("authorization"));
        QVERIFY(!r.hasHeader("content-type"));
        QVERIFY(r.header("accept") != "application/json");
    }

    void healthWithoutEngine()
    {
        quint16 port;
        {
            LoopbackServer gone;
            port = gone.port();
        }
        QCOMPARE(await(EngineClient::create(port, QStringLiteral("t"))->health()), false);
    }

    void healthGivesUpAfterTwoSeconds()
    {
        server->setHandler([](const RecordedRequest &) {
            CannedAnswer a = CannedAnswer::json(200, {});
            a.delayMs = 2600;
            return a;
        });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(await(client->health()), false);
        QVERIFY(timer.elapsed() < 2500);
    }

    // ------------------------------------------------------------ cancellation and lifetime

    void cancelledWhileHeld()
    {
        server->answerAll(CannedAnswer::held());
        EngineCancelToken token;
        QSignalSpy received(server.get(), &LoopbackServer::received);
        auto task =
            client->send<Probe>("GET", path("snapshot"), {{"since", "5"}, {"wait", "25"}}, {}, {}, token);
        QVERIFY(received.wait(2000));
        token.cancel();
        const auto result = await(std::move(task));
        QVERIFY(!result.ok());
        QVERIFY(result.failure().isCancelled());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Cancelled);
        QVERIFY(!result.failure().isTimeout());
        QTRY_COMPARE_WITH_TIMEOUT(server->closedWhileHeld(), 1, 2000);
    }

    void cancelledBeforeSending()
    {
        EngineCancelToken token;
        token.cancel();
        const auto result = await(client->send<Probe>("GET", path("probe"), {}, {}, {}, token));
        QVERIFY(result.failure().isCancelled());
        QTest::qWait(50);
        QVERIFY(server->requests().isEmpty());
    }

    void cancellingOneTokenLeavesOthers()
    {
        server->setHandler([](const RecordedRequest &r) {
            if (r.target == "/held")
                return CannedAnswer::held();
            CannedAnswer a = CannedAnswer::json(200, R"({"name":"other"})");
            a.delayMs = 100;
            return a;
        });
        EngineCancelToken pollToken;
        QSignalSpy received(server.get(), &LoopbackServer::received);
        auto held = client->send<Probe>("GET", path("held"), {}, {}, {}, pollToken);
        auto other = client->send<Probe>("GET", path("other"));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 2000);
        pollToken.cancel();
        QVERIFY(await(std::move(held)).failure().isCancelled());
        const auto result = await(std::move(other));
        QVERIFY(result.ok());
        QCOMPARE(result.value().name, QStringLiteral("other"));
    }

    void requestOutlivesItsClientHandle()
    {
        server->setHandler([](const RecordedRequest &) {
            CannedAnswer a = CannedAnswer::json(200, R"({"name":"late"})");
            a.delayMs = 150;
            return a;
        });
        std::weak_ptr<EngineClient> watcher = client;
        auto task = client->send<Probe>("GET", path("probe"));
        client.reset();
        QVERIFY(!watcher.expired()); // the pending request holds it
        const auto result = await(std::move(task));
        QVERIFY(result.ok());
        QCOMPARE(result.value().name, QStringLiteral("late"));
        QVERIFY(watcher.expired()); // and lets go once it is answered
    }
};

QTEST_GUILESS_MAIN(EngineClientTest)
#include "test_engine_client.moc"
