// The stand-in engine's HTTP frame and state: the token, the error envelopes, the long poll, a state that
// survives a restart and a crash, a quick exit on terminate, the journal and the test-only controls.
#include "Harness.h"

#include "../support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace standintest;

namespace {

// Reads an answer's revision. -1 stands for an answer without one, such as an error or a body that
// is not JSON. The tests want at least 1 of a real revision, so the two cannot be mixed up.
qint64 revOf(const Answer &answer)
{
    return answer.object().value(QStringLiteral("rev")).toInteger(-1);
}

// Whether the engine has received a snapshot request with `query` since its journal was last cleared:
// the journal records a request as it arrives, before a held poll waits.
bool arrived(const Engine &engine, const QString &query)
{
    // The journal is read again over HTTP until the entry shows up or 20 s pass. A read that fails
    // gives an empty array, which counts as not yet there and is simply tried again.
    return QTest::qWaitFor(
        [&] {
            const QJsonArray entries = engine.get(QStringLiteral("_standin/journal"))
                                           .object()
                                           .value(QStringLiteral("entries"))
                                           .toArray();
            return std::any_of(entries.begin(), entries.end(), [&](const QJsonValue &entry) {
                // The journal keeps path and query apart. The query is compared whole, so a caller
                // must spell it as in the URL it sent: "since=7&wait=25" does not match
                // "wait=25&since=7".
                return entry[QStringLiteral("path")].toString() == u"/snapshot" &&
                       entry[QStringLiteral("query")].toString() == query;
            });
        },
        20000);
}

// A request sent now and read later, so that another request can run while it is held.
class Pending {
public:
    // Sends the request at once, with a network manager of its own. A transfer timeout of 0
    // switches Qt's timeout off, which a poll held for longer than the default 60 s needs.
    Pending(const QString &url, const QByteArray &token, int transferTimeoutMs = 60000)
    {
        QNetworkRequest req{QUrl(url)};
        req.setTransferTimeout(transferTimeoutMs);
        req.setRawHeader("Authorization", "Bearer " + token);
        // Started before the request goes out, so that the measured time includes connecting.
        m_timer.start();
        m_reply = m_manager.get(req);
        // The time is taken in the finished signal and not when a test gets round to asking, so a
        // late wait() does not lengthen it. The connection ends with the reply, which this object
        // deletes itself.
        QObject::connect(m_reply, &QNetworkReply::finished, [this] { m_elapsed = m_timer.elapsed(); });
    }
    // Runs before the members are destroyed, so the reply goes while its manager still exists.
    // Deleting a reply also takes it off its parent's list of children, so the manager does not
    // delete it a second time.
    ~Pending() { delete m_reply; }
    bool finished() const { return m_reply->isFinished(); }
    // Waits up to `ms` for the reply and returns whether it has finished; a finished one returns
    // at once.
    bool wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        // The reply advances only while the event loop runs, and qWait runs it. A plain sleep here
        // would hold the reply back until the time is up.
        while (!m_reply->isFinished() && t.elapsed() < ms)
            QTest::qWait(10);
        // Asked afresh, so that a reply which finished during the last step still counts.
        return m_reply->isFinished();
    }
    // 0 when no status line has come, as with a refused connection.
    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QJsonObject object() const
    {
        // readAll() empties the reply, so the bytes are kept for the next call; without that a
        // second object() would be empty. Call it only once the reply has finished: an earlier
        // call would keep the part received so far and read no more.
        return QJsonDocument::fromJson(m_body = m_body.isEmpty() ? m_reply->readAll() : m_body).object();
    }
    // -1 until the reply has finished.
    qint64 elapsedMs() const { return m_elapsed; }
    QNetworkReply::NetworkError error() const { return m_reply->error(); }

private:
    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    QElapsedTimer m_timer;
    qint64 m_elapsed = -1;
    // Mutable because object() is const but fills it on its first call.
    mutable QByteArray m_body;
};

// A long poll sent on a connection of its own, written at once and given up when the socket closes.
int sendPoll(int port, const QByteArray &token, qint64 since)
{
    // Returns the open socket, which the caller must close, or -1 when connecting or sending
    // fails. Nothing reads the answer: closing the socket is how a test gives the poll up.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The descriptor is checked first, so connect() is not called with -1, and only a socket that
    // was really opened is closed below.
    if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (sock >= 0)
            ::close(sock);
        return -1;
    }
    // The empty line at the end closes the request's head. Without it the engine would go on
    // waiting for more headers, and there would be no poll to hold.
    const QByteArray request = "GET /snapshot?since=" + QByteArray::number(since) +
                               "&wait=25 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                               "\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a connection the engine has closed into an error; by default
    // it would raise SIGPIPE, which ends the test program. A partly sent request counts as a
    // failure too.
    if (::send(sock, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// Builds the body that creates a workspace. QJsonObject sorts its keys and the compact form has no
// spaces, so "X" gives {"color":"#112233","name":"X"}. The same name gives the same bytes each
// time, and the journal test compares them.
QByteArray createWorkspaceBody(const QString &name)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("color"), QStringLiteral("#112233")}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Each test function, and each data row, gets an engine newly made by init(), so revisions and
// workspaces made by one test are not expected in another. Only the journal's directory is shared
// by them all.
class StandinEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Engine> m_engine;

    // The variables for the engine under test: where it writes its journal, and a made-up key.
    QProcessEnvironment journalEnvironment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN_JOURNAL"),
                   m_journalDir.path() + QStringLiteral("/journal.jsonl"));
        // A value known to the tests, so that journalKeepsTheWireFormButNoSecrets() can look for
        // it in what the engine reports about its environment.
        env.insert(QStringLiteral("GEMINI_API_KEY"), QStringLiteral("gemini-secret-value"));
        return env;
    }
    // Lives as long as the test object, so the journal's path stays the same from one engine to
    // the next.
    QTemporaryDir m_journalDir;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. When a check in it fails,
    // the test function is not run.
    void init()
    {
        m_engine = std::make_unique<Engine>(journalEnvironment());
        QVERIFY(m_engine->start());
    }
    // Qt Test calls this after a test function even when one of its checks failed and returned
    // early, so the engine does not outlive its test.
    void cleanup() { m_engine.reset(); }

    // The rows are sent as the bearer token. The last one is for a check that compares only as
    // many characters as were sent: such a check would let it in.
    void healthNeedsNoTokenAndEverythingElseDoes_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("wrong") << QByteArray("not-the-token");
        QTest::newRow("prefix of the token") << QByteArray("test-token");
    }
    void healthNeedsNoTokenAndEverythingElseDoes()
    {
        QFETCH(QByteArray, token);
        // Sent without a token in every row, as a health check must get its answer before any
        // token is known to be right.
        QCOMPARE(request("GET", m_engine->url(QStringLiteral("health"))).status, 200);
        // "nowhere" is no route at all, yet 401 is expected where a request with the token gets
        // 404. The token is thus checked before the route is looked up, and a caller without it
        // cannot learn which routes exist.
        for (const QString &path :
             {QStringLiteral("snapshot"), QStringLiteral("settings"), QStringLiteral("nowhere")}) {
            const Answer answer = request("GET", m_engine->url(path), token);
            QCOMPARE(answer.status, 401);
            const QJsonObject error = answer.object().value(QStringLiteral("error")).toObject();
            QVERIFY(!error.value(QStringLiteral("code")).toString().isEmpty());
            QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
        }
        // The body is a valid one, so that only the token can be the reason for the refusal.
        QCOMPARE(request("POST", m_engine->url(QStringLiteral("workspaces")), token, createWorkspaceBody("X"))
                     .status,
                 401);
    }

    // Errors come in two forms. An unknown route or a body that does not fit has "detail"; a known
    // route that is asked for an unknown object has "error" with a code and a message.
    void unknownRoutesAndBadBodiesHaveTheirEnvelopes()
    {
        const Answer unknown = m_engine->get(QStringLiteral("no/such/route"));
        QCOMPARE(unknown.status, 404);
        // Compared byte for byte, so even a space after the colon would fail.
        QCOMPARE(unknown.body, QByteArray(R"({"detail":"Not Found"})"));

        // The body breaks off inside the object, so it does not parse as JSON.
        const Answer notJson = m_engine->send("POST", QStringLiteral("workspaces"), QByteArray("{name"));
        QCOMPARE(notJson.status, 422);
        QVERIFY(notJson.object().value(QStringLiteral("detail")).isString());
        // This one does parse, but "count" is the text "2" and not a number. The engine must not
        // convert it, and its message must name the field at fault.
        const Answer wrongType = m_engine->send("POST", QStringLiteral("videos/x/more"),
                                                QByteArray(R"({"count":"2","prompt":""})"));
        QCOMPARE(wrongType.status, 422);
        QVERIFY(
            wrongType.object().value(QStringLiteral("detail")).toString().contains(QStringLiteral("count")));

        const Answer missing = m_engine->send("POST", QStringLiteral("jobs/job_999/cancel"));
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.object()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toString(),
                 QStringLiteral("not_found"));
    }

    void routesWithAWordDoNotCollideWithIdentifiers()
    {
        // "invoices/refresh" is its own route, not an invoice called "refresh".
        QCOMPARE(m_engine->send("POST", QStringLiteral("invoices/refresh")).status, 200);
        // Here "refresh" stands where an identifier goes, with a further word behind it. The
        // refresh route must not take the request on the strength of its beginning, so 404 is
        // expected.
        QCOMPARE(m_engine->send("POST", QStringLiteral("invoices/refresh/void")).status, 404);
        QCOMPARE(m_engine->send("POST", QStringLiteral("publications/refresh")).status, 200);
        // An identifier holding an encoded "/" stays one segment.
        QCOMPARE(m_engine->send("POST", QStringLiteral("jobs/a%2Fb/cancel"))
                     .object()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString(),
                 QStringLiteral("No job with the id \"a/b\"."));
    }

    void longPollAnswersAtOnceWithoutSinceOrWithAnOldRevision()
    {
        const Answer first = m_engine->get(QStringLiteral("snapshot"));
        QCOMPARE(first.status, 200);
        const qint64 rev = revOf(first);
        // Also makes sure that `rev - 1` below is not negative: at revision 1 the poll asks for
        // since=0.
        QVERIFY(rev >= 1);
        // Held, either would take the 25 s of its wait: well under that is at once, on a busy machine too.
        QVERIFY2(first.elapsedMs < 10000, qPrintable(QString::number(first.elapsedMs)));
        // The caller's revision is one behind, so there is news for it already and the wait of 25
        // s must not begin.
        const Answer old = m_engine->get(QStringLiteral("snapshot?since=%1&wait=25").arg(rev - 1));
        QCOMPARE(revOf(old), rev);
        QVERIFY2(old.elapsedMs < 10000, qPrintable(QString::number(old.elapsedMs)));
    }

    void longPollHoldsUntilTheWaitPassesWithTheSameRevision()
    {
        const qint64 rev = revOf(m_engine->get(QStringLiteral("snapshot")));
        // The caller already has the newest revision, so the request is held. When its 2 s are out
        // it gets an ordinary 200 with the state unchanged, not an error.
        const Answer held = m_engine->get(QStringLiteral("snapshot?since=%1&wait=2").arg(rev));
        QCOMPARE(held.status, 200);
        QCOMPARE(revOf(held), rev);
        // Only a lower limit, with 200 ms to spare for clocks that differ a little. A slow machine
        // can make the answer later without failing the test.
        QVERIFY2(held.elapsedMs >= 1800, qPrintable(QString::number(held.elapsedMs)));
    }

    // Snapshots asked for side by side are built one at a time and may share an answer: each still gets the
    // whole state as it was when it was asked for or later, and one asked for after a change has it.
    void snapshotsAskedSideBySideEachGetTheWholeState()
    {
        // The reference for the eight answers below. Nothing changes the state until they have all
        // been compared, so they can be expected to equal it entirely, revision included.
        const QJsonObject alone = m_engine->get(QStringLiteral("snapshot")).object();
        std::vector<std::unique_ptr<Pending>> asked;
        // Each request has its own manager and so its own connection. One shared manager would
        // open only six to the same host at a time and queue the other two.
        for (int i = 0; i < 8; ++i)
            asked.push_back(
                std::make_unique<Pending>(m_engine->url(QStringLiteral("snapshot")), m_engine->token()));
        // Waiting for one runs the event loop for all, so the later ones move on meanwhile and
        // often need no wait of their own.
        for (const auto &pending : asked) {
            QVERIFY(pending->wait(30000));
            QCOMPARE(pending->status(), 200);
            QCOMPARE(pending->object(), alone);
        }
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("workspaces"), createWorkspaceBody(QStringLiteral("Side")))
                .status,
            200);
        const QJsonObject after = m_engine->get(QStringLiteral("snapshot")).object();
        // Creating one workspace is one change, so the revision rises by exactly 1. An answer
        // shared with a request from before the change would still show the old number.
        QCOMPARE(after.value(QStringLiteral("rev")).toInteger(),
                 alone.value(QStringLiteral("rev")).toInteger() + 1);
        QCOMPARE(after.value(QStringLiteral("workspaces")).toArray().size(),
                 alone.value(QStringLiteral("workspaces")).toArray().size() + 1);
    }

    void longPollIsAnsweredByAChangeWhileOtherRequestsAreServed()
    {
        const qint64 rev = revOf(m_engine->get(QStringLiteral("snapshot")));
        // Clears the journal, so that the entry found below can only be the poll's. Clearing it
        // must not count as a change of state, or the poll would be answered at once.
        QCOMPARE(m_engine->send("DELETE", QStringLiteral("_standin/journal")).status, 200);
        Pending poll(m_engine->url(QStringLiteral("snapshot?since=%1&wait=25").arg(rev)), m_engine->token());
        QVERIFY(arrived(*m_engine, QStringLiteral("since=%1&wait=25").arg(rev))); // and held
        QVERIFY(!poll.finished());
        // Other requests are served while the poll is held.
        QCOMPARE(m_engine->get(QStringLiteral("settings")).status, 200);
        // Serving another request must not release the poll; only a change may.
        QVERIFY(!poll.finished());
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("workspaces"), createWorkspaceBody(QStringLiteral("Acme")))
                .status,
            200);
        QVERIFY(poll.wait(20000)); // the change answers it, long before its 25 s are out
        QCOMPARE(poll.status(), 200);
        // Exactly one more than the poll's `since`: the answer is built after the change and not
        // from the state the poll was held with.
        QCOMPARE(poll.object().value(QStringLiteral("rev")).toInteger(), rev + 1);
        bool found = false;
        for (const QJsonValue &ws : poll.object().value(QStringLiteral("workspaces")).toArray())
            found = found || ws.toObject().value(QStringLiteral("name")).toString() == u"Acme";
        QVERIFY(found);
    }

    // A held poll whose client has gone ends: it keeps none of the engine's request threads for the rest of
    // its wait. A thousand polls given up (the first ones surely held when they are) leave the engine
    // answering at once, while a poll whose client stays is held and answered by the next change.
    void abandonedPollsLeaveTheEngineAnswering()
    {
        const qint64 rev = revOf(m_engine->get(QStringLiteral("snapshot")));
        QCOMPARE(m_engine->send("DELETE", QStringLiteral("_standin/journal")).status, 200);
        // Its wait outlasts the test on a busy machine: only a change, or a poll wrongly taken as gone, ends
        // it.
        Pending kept(m_engine->url(QStringLiteral("snapshot?since=%1&wait=300").arg(rev)), m_engine->token(),
                     0);

        // Counts the polls by their query. A plain snapshot has none and is left out. The journal
        // was cleared above and none of these polls has a reason to end yet, so the number
        // received is the number held.
        const auto heldPolls = [&] {
            int held = 0;
            const QJsonArray entries = m_engine->get(QStringLiteral("_standin/journal"))
                                           .object()
                                           .value(QStringLiteral("entries"))
                                           .toArray();
            for (const QJsonValue &entry : entries)
                held +=
                    entry.toObject().value(QStringLiteral("query")).toString().startsWith(u"since=") ? 1 : 0;
            return held;
        };
        // Fewer than the engine's request threads, so that the journal can still be read while they are held.
        constexpr int firstHeld = 16;
        QList<int> sockets;
        for (int i = 0; i < firstHeld; ++i) {
            // All are sent with the current revision, so each has to wait.
            const int sock = sendPoll(m_engine->port(), m_engine->token(), rev);
            QVERIFY(sock >= 0);
            sockets.append(sock);
        }
        // 16 sockets and the kept poll make 17. Closing sockets before this number is reached
        // could mean that the engine had not begun to hold them, and the case of a client leaving
        // during the wait would go untested.
        QTRY_COMPARE_WITH_TIMEOUT(heldPolls(), firstHeld + 1, 20000); // and the one kept
        for (const int sock : std::as_const(sockets))
            ::close(sock);
        // The other 984 are closed as soon as they are written, so the engine may meet them at any
        // stage: not yet accepted, being read or already held.
        for (int i = firstHeld; i < 1000; ++i) {
            const int sock = sendPoll(m_engine->port(), m_engine->token(), rev);
            QVERIFY(sock >= 0);
            ::close(sock);
        }

        // Held to the end of their wait, they would keep every thread for 25 s: the deadline is far below
        // that, and room enough for a busy machine.
        const Answer plain = m_engine->get(QStringLiteral("snapshot"), 5000);
        QCOMPARE(plain.status, 200);
        qInfo("a plain snapshot after 1000 abandoned polls answered in %lld ms", plain.elapsedMs);
        // Polls that come and go are no change of state.
        QCOMPARE(revOf(plain), rev);

        // The kept poll has the same query as nobody else but the same revision as all the others;
        // ending those must not end it too.
        QVERIFY(!kept.finished());
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("workspaces"), createWorkspaceBody(QStringLiteral("Acme")))
                .status,
            200);
        QVERIFY(kept.wait(20000));
        QCOMPARE(kept.status(), 200);
        QCOMPARE(kept.object().value(QStringLiteral("rev")).toInteger(), rev + 1);
    }

    void terminateEndsAHeldPollAndTheEngineQuickly()
    {
        const qint64 rev = revOf(m_engine->get(QStringLiteral("snapshot")));
        QCOMPARE(m_engine->send("DELETE", QStringLiteral("_standin/journal")).status, 200);
        Pending poll(m_engine->url(QStringLiteral("snapshot?since=%1&wait=25").arg(rev)), m_engine->token());
        // Without this the engine could be stopped before the poll has reached it, and the test
        // would not show that a held poll lets the engine go.
        QVERIFY(arrived(*m_engine, QStringLiteral("since=%1&wait=25").arg(rev))); // and held
        const qint64 took = m_engine->stop();
        QVERIFY(took >= 0); // it ended by itself within the stop's wait
        // A process ended by a signal it does not handle would be a CrashExit. Together with code
        // 0 this shows that the engine handled the request to terminate and left in order.
        QCOMPARE(m_engine->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_engine->process().exitCode(), 0);
        // Only that the reply finishes is asked, not how: an answer and a closed connection are
        // both accepted.
        QVERIFY(poll.wait(20000));
    }

    void stateSurvivesARestartAndACrash()
    {
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("workspaces"), createWorkspaceBody(QStringLiteral("Kept")))
                .status,
            200);
        const Answer before = m_engine->get(QStringLiteral("snapshot"));
        QVERIFY(m_engine->stop() >= 0);
        // Looked for while the engine is stopped, so it is the file that the next start finds.
        QVERIFY(QFileInfo::exists(m_engine->home() + QStringLiteral("/engine.db")));
        QVERIFY(m_engine->start());
        const Answer after = m_engine->get(QStringLiteral("snapshot"));
        // Starting again must not raise the revision; a client that polls with its old number
        // would otherwise be told of a change that did not happen.
        QCOMPARE(revOf(after), revOf(before));
        QCOMPARE(after.object().value(QStringLiteral("workspaces")),
                 before.object().value(QStringLiteral("workspaces")));

        // A crash right after a change keeps the change.
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("workspaces"), createWorkspaceBody(QStringLiteral("Late")))
                .status,
            200);
        // Code 3 differs from the 0 of an orderly stop and the 1 of a failed start, so the check
        // below can tell that it was this order that ended the process.
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/exit"), QByteArray(R"({"code":3})")).status,
                 200);
        // It may have ended while the answer was read.
        QVERIFY(m_engine->process().state() == QProcess::NotRunning ||
                m_engine->process().waitForFinished(30000));
        QCOMPARE(m_engine->process().exitCode(), 3);
        QVERIFY(m_engine->start());
        const Answer recovered = m_engine->get(QStringLiteral("snapshot"));
        // One more for the workspace "Late", and nothing for the crash or the start after it.
        QCOMPARE(revOf(recovered), revOf(after) + 1);
        // A new workspace is expected at the end of the list.
        QCOMPARE(recovered.object()
                     .value(QStringLiteral("workspaces"))
                     .toArray()
                     .last()
                     .toObject()
                     .value(QStringLiteral("name"))
                     .toString(),
                 QStringLiteral("Late"));
    }

    void aTakenPortIsNotShared()
    {
        Engine second;
        second.setPort(m_engine->port());
        // launch() is used and not start(), as this engine is meant to fail: the process begins,
        // finds the port taken and ends with code 1.
        QVERIFY(second.launch());
        QTRY_COMPARE_WITH_TIMEOUT(second.process().state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.process().exitCode(), 1);
        // The first engine must still hold the port and answer on it.
        QCOMPARE(m_engine->get(QStringLiteral("settings")).status, 200);
    }

    void aFreshEngineHoldsOneClient()
    {
        // A new engine has one workspace already. Tests that add one therefore compare with a
        // count read beforehand or look for a name.
        const QJsonArray workspaces =
            m_engine->get(QStringLiteral("snapshot")).object().value(QStringLiteral("workspaces")).toArray();
        QCOMPARE(workspaces.size(), 1);
    }

    void journalKeepsTheWireFormButNoSecrets()
    {
        const QByteArray body = createWorkspaceBody(QStringLiteral("Journal"));
        QCOMPARE(m_engine->send("POST", QStringLiteral("workspaces"), body).status, 200);
        // Two parameters, so that the journal is seen to keep the query whole and in its order.
        QCOMPARE(m_engine->get(QStringLiteral("knowledge/brief?workspace_id=ws_1&stage=find")).status, 200);
        const QJsonArray entries = m_engine->get(QStringLiteral("_standin/journal"))
                                       .object()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        QJsonObject post;
        QJsonObject brief;
        // The last entry with a path wins. If there is none the object stays empty, and the
        // comparisons below fail on their own.
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("path")).toString() == u"/workspaces")
                post = entry;
            if (entry.value(QStringLiteral("path")).toString() == u"/knowledge/brief")
                brief = entry;
        }
        QCOMPARE(post.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(post.value(QStringLiteral("body")).toString().toUtf8(), body);
        // The headers are a list of names. That a token was sent can be seen, while the check of
        // the file below makes sure that its value was not written.
        QVERIFY(post.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("Authorization")));
        QCOMPARE(brief.value(QStringLiteral("query")).toString(),
                 QStringLiteral("workspace_id=ws_1&stage=find"));

        // Read from disk while the engine still runs, so entries must be written out as they come
        // and not only at its end.
        QFile file(m_journalDir.path() + QStringLiteral("/journal.jsonl"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("\"/workspaces\""));
        QVERIFY(!written.contains(m_engine->token()));

        // The engine reports its environment in two parts: "secrets" holds names alone, "vars"
        // holds names with their values.
        const QJsonObject env = m_engine->get(QStringLiteral("_standin/env")).object();
        QVERIFY(env.value(QStringLiteral("secrets")).toArray().contains(QStringLiteral("TAVO_ENGINE_TOKEN")));
        QVERIFY(env.value(QStringLiteral("secrets")).toArray().contains(QStringLiteral("GEMINI_API_KEY")));
        QCOMPARE(env.value(QStringLiteral("vars")).toObject().value(QStringLiteral("TAVO_HOME")).toString(),
                 m_engine->home());
        // The whole answer is turned back into text and searched, so a value that slipped in under
        // any key is found.
        QVERIFY(!QJsonDocument(env).toJson().contains("gemini-secret-value"));
        QVERIFY(!QJsonDocument(env).toJson().contains(m_engine->token()));
    }

    void aQuotaPauseIsKeptWithTheStateUntilLifted()
    {
        const QJsonObject before = m_engine->get(QStringLiteral("snapshot")).object();
        // Without a pause the key is absent altogether, not null or empty.
        QVERIFY(!before.contains(QStringLiteral("quota")));
        const QByteArray pause =
            standintest::json({{QStringLiteral("until"), QStringLiteral("2031-03-05T14:30:00Z")},
                               {QStringLiteral("reason"), QStringLiteral("Daily upload limit")}});
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/quota"), pause).status, 200);
        const QJsonObject paused = m_engine->get(QStringLiteral("snapshot")).object();
        // Setting the pause counts as a change, so a held poll would be answered by it. Only a
        // rise is asked for here, not by how much.
        QVERIFY(paused.value(QStringLiteral("rev")).toInteger() >
                before.value(QStringLiteral("rev")).toInteger());
        const QJsonObject quota = paused.value(QStringLiteral("quota")).toObject();
        QCOMPARE(quota.value(QStringLiteral("until")).toString(), QStringLiteral("2031-03-05T14:30:00Z"));
        QCOMPARE(quota.value(QStringLiteral("reason")).toString(), QStringLiteral("Daily upload limit"));
        // The engine adds this itself, as the request did not carry it. Its value cannot be known
        // beforehand, only that there is one.
        QVERIFY(!quota.value(QStringLiteral("at")).toString().isEmpty());
        // A pause needs its end and its reason.
        QCOMPARE(m_engine
                     ->send("POST", QStringLiteral("_standin/quota"),
                            standintest::json({{QStringLiteral("reason"), QStringLiteral("no end")}}))
                     .status,
                 422);
        // An end of nothing but a space counts as missing, so a test for an empty text alone would
        // not do.
        QCOMPARE(m_engine
                     ->send("POST", QStringLiteral("_standin/quota"),
                            standintest::json({{QStringLiteral("until"), QStringLiteral(" ")},
                                               {QStringLiteral("reason"), QStringLiteral("blank end")}}))
                     .status,
                 422);
        // Compared whole, "at" included: the two refused requests must leave the pause as it was
        // and not even renew its time.
        QCOMPARE(m_engine->get(QStringLiteral("snapshot")).object().value(QStringLiteral("quota")).toObject(),
                 quota);

        QCOMPARE(m_engine->send("DELETE", QStringLiteral("_standin/quota")).status, 200);
        const QJsonObject lifted = m_engine->get(QStringLiteral("snapshot")).object();
        // Lifting the pause takes the key away again and, as checked next, is a change with a
        // higher revision of its own.
        QVERIFY(!lifted.contains(QStringLiteral("quota")));
        QVERIFY(lifted.value(QStringLiteral("rev")).toInteger() >
                paused.value(QStringLiteral("rev")).toInteger());
        // The control route is the test's, not the app's: it stays out of the journal.
        const QJsonArray journal = m_engine->get(QStringLiteral("_standin/journal"))
                                       .object()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        QVERIFY(std::none_of(journal.begin(), journal.end(), [](const QJsonValue &entry) {
            return entry.toObject()
                .value(QStringLiteral("path"))
                .toString()
                .contains(QStringLiteral("quota"));
        }));
    }

    void failedSnapshotsCanBeOrdered()
    {
        // Each snapshot request uses up one of the ordered failures: with a count of 2 the answers
        // are 500, 500 and 200. Another snapshot read in between would shift the row.
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("_standin/fail-snapshots"), QByteArray(R"({"count":2})"))
                .status,
            200);
        QCOMPARE(m_engine->get(QStringLiteral("snapshot")).status, 500);
        QCOMPARE(m_engine->get(QStringLiteral("snapshot")).status, 500);
        QCOMPARE(m_engine->get(QStringLiteral("snapshot")).status, 200);
    }

    // An answer that breaks off: its head promises the whole state, half of it comes, the connection closes.
    void snapshotsCutShortCanBeOrdered()
    {
        QCOMPARE(
            m_engine->send("POST", QStringLiteral("_standin/cut-snapshots"), QByteArray(R"({"count":1})"))
                .status,
            200);
        const Answer cut = m_engine->get(QStringLiteral("snapshot"));
        // The head arrives complete, so the status is 200 although the body is not. A client that
        // looks only at the status would take half a state for a whole one.
        QCOMPARE(cut.status, 200);
        // Qt reports this because the connection closed before as many bytes came as
        // Content-Length promised.
        QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
        // The order was for one answer, so this one is complete. Nothing changes the state in
        // between, which is why the two bodies can be compared byte for byte.
        const Answer whole = m_engine->get(QStringLiteral("snapshot"));
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.error, QNetworkReply::NoError);
        QCOMPARE(cut.header("Content-Length"), QByteArray::number(whole.body.size()));
        QVERIFY(!cut.body.isEmpty());
        QVERIFY(whole.body.startsWith(cut.body));
        // A whole-number division: a body of 1001 bytes is cut after 500.
        QCOMPARE(cut.body.size(), whole.body.size() / 2);
    }

    void failedHealthChecksCanBeOrdered()
    {
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/fail-health"), QByteArray(R"({"count":2})"))
                     .status,
                 200);
        // Sent without a token, as health checks are: an ordered failure shows as 503 and not 401.
        QCOMPARE(request("GET", m_engine->url(QStringLiteral("health"))).status, 503);
        QCOMPARE(request("GET", m_engine->url(QStringLiteral("health"))).status, 503);
        QCOMPARE(request("GET", m_engine->url(QStringLiteral("health"))).status, 200);
        // Health failures have a count of their own and leave snapshots alone.
        QCOMPARE(m_engine->get(QStringLiteral("snapshot")).status, 200);
    }
};

// Here each test makes its own engine, because the switch is an environment variable and has to be
// set before the process starts.
class StandinEngineSwitchesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noHealthKeepsHealthFailing()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("no-health"));
        Engine engine(env);
        QVERIFY(engine.launch());
        // Health cannot tell when this engine is ready, so a snapshot is asked for until it
        // succeeds. Attempts made before the engine listens have another status and are repeated.
        QTRY_COMPARE_WITH_TIMEOUT(engine.get(QStringLiteral("snapshot")).status, 200, 60000);
        // Checked once snapshots work, so the 503 comes from a running engine and not from one
        // still starting.
        QCOMPARE(request("GET", engine.url(QStringLiteral("health"))).status, 503);
    }
    void exitAtStartEndsTheEngineBeforeItListens()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("exit-at-start"));
        Engine engine(env);
        QVERIFY(engine.launch());
        // The process does start, so launch() succeeds; that it ends by itself is what has to be
        // waited for.
        QTRY_COMPARE_WITH_TIMEOUT(engine.process().state(), QProcess::NotRunning, 30000);
        QCOMPARE(engine.process().exitCode(), 1);
        // Status 0 means that no HTTP answer came at all, so nothing listens on the port.
        QCOMPARE(request("GET", engine.url(QStringLiteral("health"))).status, 0);
    }
};

// Where the engine finds the vision tool the settings report: the one built and installed with it, else one
// on PATH. The engine is laid out as the build and an install lay it out, its copy in the app's resources
// (share/tavo/bin) or beside the other programs (bin/).
class StandinEngineToolsTest : public QObject {
    Q_OBJECT

    static bool place(const QString &from, const QString &to)
    {
        // Copies a program to a place in the tree, making the folders first, and stops at the
        // first step that fails. QFile::copy() does not overwrite, so the place must be free. The
        // owner's right to execute is added because the script is written as a plain file without
        // it.
        return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to) &&
               QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner);
    }

private Q_SLOTS:
    void theVisionToolIsFoundBesideTheEngineThenOnPath_data()
    {
        QTest::addColumn<QString>("engineAt"); // the engine's place in the tree
        // In the "path" row the tool lies in a folder that is neither the engine's nor the tree's
        // bin, so only a search of PATH can find it.
        QTest::addColumn<QString>("toolAt");   // the tool's, "path/" a folder on PATH; none: nowhere
        QTest::addColumn<bool>("found");
        QTest::newRow("engine in the resources, the tool in the tree's bin") << "share/tavo/bin"
                                                                             << "bin" << true;
        QTest::newRow("beside the engine") << "bin"
                                           << "bin" << true;
        QTest::newRow("in the resources beside the engine") << "share/tavo/bin"
                                                            << "share/tavo/bin" << true;
        QTest::newRow("on PATH only") << "share/tavo/bin"
                                      << "path" << true;
        // An empty place means that no tool is copied, and the settings must then report false.
        QTest::newRow("nowhere") << "share/tavo/bin" << QString() << false;
    }
    void theVisionToolIsFoundBesideTheEngineThenOnPath()
    {
        QFETCH(QString, engineAt);
        QFETCH(QString, toolAt);
        QFETCH(bool, found);
        // A new tree for each row, so a tool placed by an earlier row cannot be found. It is
        // declared before the engine and so removed after it.
        QTemporaryDir tree;
        const QString engineProgram = tree.filePath(engineAt + QStringLiteral("/tavo-standin-engine"));
        // The engine is run from a copy, because its search begins at the place it lies in; the
        // built one could find the tool built beside it.
        QVERIFY(place(binary(QStringLiteral("tavo-standin-engine")), engineProgram));
        const QString tool = tree.filePath(QStringLiteral("tool.sh"));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 0\n");
        // Closing writes the buffered text to disk. Copied before that, the tool could be an empty
        // file.
        script.close();
        if (!toolAt.isEmpty())
            QVERIFY(place(tool, tree.filePath(toolAt + QStringLiteral("/tavo-vision"))));

        QProcessEnvironment env;
        // PATH is only this folder, so a tool installed on the machine cannot turn up in the
        // "nowhere" row. In the other rows the folder may be missing, which must do no harm.
        env.insert(QStringLiteral("PATH"), tree.filePath(QStringLiteral("path")));
        Engine engine(env);
        engine.setProgram(engineProgram);
        QVERIFY(engine.start());
        const Answer settings = engine.get(QStringLiteral("settings"));
        QCOMPARE(settings.status, 200);
        // toBool() gives false for a missing key too, so the rows that expect true are the ones
        // that show the key is there.
        QCOMPARE(settings.object().value(QStringLiteral("vision")).toBool(), found);
    }
};

TAVO_TEST_GUILESS_MAIN(StandinEngineTest)
TAVO_TEST_GUILESS_MAIN(StandinEngineToolsTest)
TAVO_TEST_GUILESS_MAIN(StandinEngineSwitchesTest)
#include "test_standin_engine.moc"
