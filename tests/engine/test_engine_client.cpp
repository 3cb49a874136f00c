// The engine client's request frame, error envelope, health probe, cancellation and lifetime, against a small
// HTTP server on loopback.
#include "../support/AwaitTask.h"
#include "../support/BusyThread.h"
#include "../support/EndlessAnswerServer.h"
#include "../support/FloodServer.h"
#include "../support/TestMain.h"
#include "Engine/EngineClient.h"
#include "LoopbackServer.h"
#include "Records/Json.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

#include <zlib.h>

using namespace tavo;
using namespace std::chrono_literals;

// QTest keeps the cells of a data table as QVariant, so a type of our own must be declared here
// before addColumn() and QFETCH can use it.
Q_DECLARE_METATYPE(EngineFailure::Kind)
Q_DECLARE_METATYPE(testsupport::FloodServer::Route)

namespace {

// The small record that most plain exchanges here decode. An answer of {"name":"a"} gives the name
// "a" and no count; a count that is present must be a whole number, as
// decodingFailureNamesThePlace() shows with 1.5.
struct Probe {
    QString name;
    std::optional<qint64> count;
    // Lets a test compare a whole decoded value in one step, an absent count included.
    bool operator==(const Probe &) const = default;
};
TAVO_RECORD(Probe, name, count)

struct ProbeBody {
    // Goes out with its name in snake case, and the note is left out when unset: workspace "w1"
    // without a note is written as {"workspace_id":"w1"}.
    QString workspaceId;
    std::optional<QString> note;
};
TAVO_RECORD(ProbeBody, workspaceId, note)

struct BadBody {
    // A double can hold infinity, which JSON has no number for, so this record can be made
    // impossible to write.
    double value = 0;
};
TAVO_RECORD(BadBody, value)

template <class T> T await(QCoro::Task<T> task)
{
    // The limit has to stay above the slowest exchange planned here, the answer in
    // answersMustKeepAPace() that takes 12 seconds to arrive.
    return testsupport::awaitTask(std::move(task), std::chrono::seconds(60));
}

// For the fixed part of a path, whose slashes stay as they are: "knowledge/brief" is sent as
// /knowledge/brief. Identifiers go through id() instead, which turns a slash into %2F.
EnginePath path(const char *fixed)
{
    return EnginePath(fixed);
}

// Turns an operation's task into "did it succeed", so operations of every result type fit one table.
template <class T> QCoro::Task<bool> succeeded(QCoro::Task<EngineResult<T>> task)
{
    // The task came in by value, so it lives in this coroutine's frame until its answer is in.
    // Only success or failure is passed on; a test that needs the kind of failure has to call the
    // client directly.
    const auto result = co_await std::move(task);
    co_return result.ok();
}
// models() returns a bare list with no failure in it, so there is nothing to judge: true says only
// that the call has ended.
QCoro::Task<bool> finished(QCoro::Task<QList<QString>> task)
{
    co_await std::move(task);
    co_return true;
}
using Call = std::function<QCoro::Task<bool>(const EngineClient &)>;
// Marks a row whose request must have neither body bytes nor a Content-Type. It is never compared
// with a body, and it differs from "{}", which is a real body of two bytes sent with a
// Content-Type.
const QByteArray kNoBody = "-";

// One row per operation (and per edge case of its wire form): how to call it, and the request it must send.
void addOperationRows()
{
    // The cells must follow the order and the types of the columns that operations_data() adds:
    // call, method, target, body.
    auto row = [](const char *name, Call call, const char *method, const char *target, QByteArray body) {
        QTest::newRow(name) << call << QByteArray(method) << QByteArray(target) << body;
    };
    // The lambdas below copy this text. They run from operations(), after this function has
    // returned, so a reference to it would dangle.
    const QString w = QStringLiteral("w1");

    // The long poll.
    row(
        "snapshot without revision", [](auto &c) { return succeeded(c.snapshot(std::nullopt, 25)); }, "GET",
        "/snapshot", kNoBody);
    // Revision 0 is a revision like another and must be sent. A test for zero instead of for an
    // absent value would drop since and wait, as the row above has it, where the 25 seconds are
    // not sent either.
    row(
        "snapshot at revision 0", [](auto &c) { return succeeded(c.snapshot(0, 25)); }, "GET",
        "/snapshot?since=0&wait=25", kNoBody);
    row(
        "snapshot at revision 12", [](auto &c) { return succeeded(c.snapshot(12, 25)); }, "GET",
        "/snapshot?since=12&wait=25", kNoBody);

    // Clients, references, invoices, YouTube.
    row(
        "createWorkspace", [](auto &c) { return succeeded(c.createWorkspace("Acme", "#FF0000")); }, "POST",
        "/workspaces", R"({"name":"Acme","color":"#FF0000"})");
    // A patch that changes nothing still has a body, the empty object, so it is not a kNoBody row.
    row(
        "updateWorkspace empty", [w](auto &c) { return succeeded(c.updateWorkspace(w, WorkspacePatch{})); },
        "PATCH", "/workspaces/w1", "{}");
    // Only the part of the patch that is set is written, and the one field within it comes out as
    // default_description.
    row(
        "updateWorkspace publishing",
        [w](auto &c) {
            WorkspacePatch patch;
            patch.publishing = PublishingPatch{QStringLiteral("Links below")};
            return succeeded(c.updateWorkspace(w, patch));
        },
        "PATCH", "/workspaces/w1", R"({"publishing":{"default_description":"Links below"}})");
    row(
        "setLogo", [w](auto &c) { return succeeded(c.setLogo(w, "/home/u/logo.png")); }, "POST",
        "/workspaces/w1/logo", R"({"path":"/home/u/logo.png"})");
    row(
        "removeLogo", [w](auto &c) { return succeeded(c.removeLogo(w)); }, "DELETE", "/workspaces/w1/logo",
        kNoBody);
    row(
        "addReference", [w](auto &c) { return succeeded(c.addReference(w, "https://x.test/a", "pacing")); },
        "POST", "/workspaces/w1/references", R"({"source":"https://x.test/a","label":"pacing"})");
    // Two identifiers in one path, each a segment of its own: the workspace first, then the
    // reference.
    row(
        "removeReference", [w](auto &c) { return succeeded(c.removeReference(w, "r1")); }, "DELETE",
        "/workspaces/w1/references/r1", kNoBody);
    row(
        "createInvoice", [w](auto &c) { return succeeded(c.createInvoice(w)); }, "POST",
        "/workspaces/w1/invoices", kNoBody);
    // The action is the last segment of the path, not part of a body; the same holds for
    // publication(), plan() and agentRun() below.
    row(
        "invoice email", [](auto &c) { return succeeded(c.invoice("i1", "email")); }, "POST",
        "/invoices/i1/email", kNoBody);
    row(
        "connectYouTube", [w](auto &c) { return succeeded(c.connectYouTube(w)); }, "POST",
        "/workspaces/w1/youtube/connect", kNoBody);
    row(
        "importYouTubeHistory", [w](auto &c) { return succeeded(c.importYouTubeHistory(w)); }, "POST",
        "/workspaces/w1/youtube/import", kNoBody);

    // Videos, jobs, clips, picture requests.
    row(
        "addVideo link alone", [](auto &c) { return succeeded(c.addVideoLink("https://v.test/1")); }, "POST",
        "/videos", R"({"url":"https://v.test/1"})");
    // The space in the file name stays a space, because it travels in the JSON body. Percent
    // encoding is for the target only.
    row(
        "addVideo file with client", [w](auto &c) { return succeeded(c.addVideoFile("/m/a b.mp4", w)); },
        "POST", "/videos", R"({"path":"/m/a b.mp4","workspace_id":"w1"})");
    // Options that are given but empty are written as an empty object, while options not given
    // leave the key out, as the link-alone row shows. The patch must therefore be tested for
    // presence, not for content.
    row(
        "addVideo link with empty options",
        [](auto &c) { return succeeded(c.addVideoLink("u", std::nullopt, JobOptionsPatch{})); }, "POST",
        "/videos", R"({"url":"u","options":{}})");
    row(
        "rerender", [](auto &c) { return succeeded(c.rerender("j1")); }, "POST", "/jobs/j1/rerender",
        kNoBody);
    // The choice is spelled out in both cases: keeping the files sends files=false rather than
    // leaving the item out.
    row(
        "deleteVideo keeping files", [](auto &c) { return succeeded(c.deleteVideo("v1", false)); }, "DELETE",
        "/videos/v1?files=false", kNoBody);
    row(
        "deleteVideo to trash", [](auto &c) { return succeeded(c.deleteVideo("v1", true)); }, "DELETE",
        "/videos/v1?files=true", kNoBody);
    row(
        "cancel", [](auto &c) { return succeeded(c.cancel("j1")); }, "POST", "/jobs/j1/cancel", kNoBody);
    row(
        "retry", [](auto &c) { return succeeded(c.retry("j1")); }, "POST", "/jobs/j1/retry", kNoBody);
    // With options the request gains a body even if none of them is set; the row above, without
    // options, sends no body at all.
    row(
        "retry with empty options", [](auto &c) { return succeeded(c.retry("j1", JobOptionsPatch{})); },
        "POST", "/jobs/j1/retry", R"({"options":{}})");
    row(
        "editVideo", [](auto &c) { return succeeded(c.editVideo("v1", "shorter")); }, "POST",
        "/videos/v1/edit", R"({"prompt":"shorter"})");
    // Both people change in a single request, so a swap never passes through a state where two
    // people have the same role. The third member of each change is unset and does not appear in
    // the body.
    row(
        "correctCast swap",
        [](auto &c) {
            const QList<CastChange> people{{1, QStringLiteral("guest"), std::nullopt},
                                           {2, QStringLiteral("host"), std::nullopt}};
            return succeeded(c.correctCast("v1", people));
        },
        "PATCH", "/videos/v1/cast", R"({"people":[{"id":1,"role":"guest"},{"id":2,"role":"host"}]})");
    // An empty list is written as [] and the key stays, so the request still says which people it
    // means: none.
    row(
        "correctCast empty", [](auto &c) { return succeeded(c.correctCast("v1", {})); }, "PATCH",
        "/videos/v1/cast", R"({"people":[]})");
    // An empty prompt is sent as "", not left out, since the call was given one.
    row(
        "moreClips empty prompt", [](auto &c) { return succeeded(c.moreClips("v1", 3, "")); }, "POST",
        "/videos/v1/more", R"({"count":3,"prompt":""})");
    row(
        "useHeadline", [](auto &c) { return succeeded(c.useHeadline("c1", "Big news")); }, "POST",
        "/clips/c1/headline", R"({"headline":"Big news"})");
    row(
        "skipRequest", [](auto &c) { return succeeded(c.skipRequest("q1")); }, "POST", "/requests/q1/skip",
        kNoBody);
    // Three fields are set and only those three are written. The numbers take their shortest form:
    // 20.0 becomes 20, while 1.5 stays 1.5.
    row(
        "cutClip changed fields only",
        [](auto &c) {
            ClipCutBody body;
            body.startS = 1.5;
            body.endS = 20.0;
            body.look = QStringLiteral("none");
            return succeeded(c.cutClip("c1", body));
        },
        "PUT", "/clips/c1/cut", R"({"start_s":1.5,"end_s":20,"look":"none"})");
    // Version 0 must reach the path as the digit 0; treating it as no version would ask for
    // another address.
    row(
        "restoreVersion 0", [](auto &c) { return succeeded(c.restoreVersion("c1", 0)); }, "POST",
        "/clips/c1/versions/0/restore", kNoBody);
    row(
        "transcript", [](auto &c) { return succeeded(c.transcript("c1")); }, "GET", "/clips/c1/transcript",
        kNoBody);
    // The same call as above with an identifier that needs encoding: the space becomes %20 within
    // its segment.
    row(
        "transcript of an id with a space", [](auto &c) { return succeeded(c.transcript("c 1")); }, "GET",
        "/clips/c%201/transcript", kNoBody);
    row(
        "editClip", [](auto &c) { return succeeded(c.editClip("c1", "punchier")); }, "POST", "/clips/c1/edit",
        R"({"prompt":"punchier"})");

    // Channels, publications, watched accounts, plans, learning.
    row(
        "publication retry", [](auto &c) { return succeeded(c.publication("p1", "retry")); }, "POST",
        "/publications/p1/retry", kNoBody);
    row(
        "connectChannel", [w](auto &c) { return succeeded(c.connectChannel(w, "instagram")); }, "POST",
        "/workspaces/w1/channels", R"({"platform":"instagram"})");
    // One member of the schedule is set and two are not, so the object holds slots alone. Writing
    // the unset ones as null would make a different request.
    row(
        "updateChannel slots only",
        [](auto &c) {
            ChannelPatch patch;
            patch.schedule =
                ChannelPatch::Schedule{QList<QString>{QStringLiteral("08:30")}, std::nullopt, std::nullopt};
            return succeeded(c.updateChannel("ch1", patch));
        },
        "PATCH", "/channels/ch1", R"({"schedule":{"slots":["08:30"]}})");
    // An audience that is present but empty is written as {"audience":{}}; the next row, with no
    // audience at all, gives {}. The two must stay distinct.
    row(
        "updateChannel empty audience",
        [](auto &c) {
            ChannelPatch patch;
            patch.audience = ChannelPatch::Audience{};
            return succeeded(c.updateChannel("ch1", patch));
        },
        "PATCH", "/channels/ch1", R"({"audience":{}})");
    row(
        "updateChannel nothing", [](auto &c) { return succeeded(c.updateChannel("ch1", ChannelPatch{})); },
        "PATCH", "/channels/ch1", "{}");
    row(
        "importChannel", [](auto &c) { return succeeded(c.importChannel("ch1")); }, "POST",
        "/channels/ch1/import", kNoBody);
    row(
        "watch", [w](auto &c) { return succeeded(c.watch(w, "https://s.test/@a")); }, "POST",
        "/workspaces/w1/watched", R"({"url":"https://s.test/@a"})");
    row(
        "checkWatched", [](auto &c) { return succeeded(c.checkWatched("a1")); }, "POST", "/watched/a1/check",
        kNoBody);
    // Without a week the body is the empty object rather than no body, unlike createInvoice()
    // above, which posts nothing.
    row(
        "draftPlan without week", [w](auto &c) { return succeeded(c.draftPlan(w, std::nullopt)); }, "POST",
        "/workspaces/w1/plans", "{}");
    row(
        "draftPlan with week", [w](auto &c) { return succeeded(c.draftPlan(w, "2024-06-03")); }, "POST",
        "/workspaces/w1/plans", R"({"week_start":"2024-06-03"})");
    row(
        "updatePlan empty", [](auto &c) { return succeeded(c.updatePlan("pl1", {})); }, "PATCH", "/plans/pl1",
        R"({"items":[]})");
    // The item is built with five values, the last of them "pub9", and the body expected has four
    // keys: that last value is left out even though it is set.
    row(
        "updatePlan leaves publications out",
        [](auto &c) {
            const QList<PlanItem> items{{QStringLiteral("c1"), QStringLiteral("ch1"),
                                         QStringLiteral("2024-06-03T08:30:00Z"), QStringLiteral("fresh"),
                                         QStringLiteral("pub9")}};
            return succeeded(c.updatePlan("pl1", items));
        },
        "PATCH", "/plans/pl1",
        R"({"items":[{"clip_id":"c1","channel_id":"ch1","at":"2024-06-03T08:30:00Z","reason":"fresh"}]})");
    row(
        "plan approve", [](auto &c) { return succeeded(c.plan("pl1", "approve")); }, "POST",
        "/plans/pl1/approve", kNoBody);
    row(
        "learning", [w](auto &c) { return succeeded(c.learning(w)); }, "GET", "/workspaces/w1/learning",
        kNoBody);

    // Briefs, agent runs, settings, models.
    row(
        "brief without channel", [w](auto &c) { return succeeded(c.brief(w, "cut")); }, "GET",
        "/knowledge/brief?workspace_id=w1&stage=cut", kNoBody);
    // The channel is added behind the other two items only when given; the row before shows the
    // target ending at stage=cut.
    row(
        "brief with channel", [w](auto &c) { return succeeded(c.brief(w, "cut", "ch1")); }, "GET",
        "/knowledge/brief?workspace_id=w1&stage=cut&channel_id=ch1", kNoBody);
    // A refusal to confirm is written out as false, so the body is never empty here.
    row(
        "runAgent unconfirmed", [](auto &c) { return succeeded(c.runAgent("r1", false)); }, "POST",
        "/agent/runs/r1/run", R"({"confirm":false})");
    row(
        "agentRun cancel", [](auto &c) { return succeeded(c.agentRun("r1", "cancel")); }, "POST",
        "/agent/runs/r1/cancel", kNoBody);
    row(
        "settings", [](auto &c) { return succeeded(c.settings()); }, "GET", "/settings", kNoBody);
    // Uses finished(), because models() returns a plain list that succeeded() could not take.
    row(
        "models", [](auto &c) { return finished(c.models("gemini")); }, "GET", "/models?provider=gemini",
        kNoBody);

    // Requests the store sends itself through the frame.
    row(
        "store: settings change",
        [](auto &c) {
            SettingsUpdate update;
            update.llm = LLMChoice{QStringLiteral("claude"), QStringLiteral("sonnet")};
            // The word template is needed because c has a deduced type in this lambda: without it
            // the compiler would read the angle bracket as a comparison.
            return succeeded(c.template send<EngineSettings>("PUT", EnginePath("settings"), {}, update));
        },
        "PUT", "/settings", R"({"llm":{"provider":"claude","model":"sonnet"}})");
    row(
        "store: forget a channel",
        [](auto &c) {
            // Query and body are left to their defaults, which gives a request with neither.
            return succeeded(c.template send<Empty>("DELETE", EnginePath("channels").id("ch 1")));
        },
        "DELETE", "/channels/ch%201", kNoBody);
    // An answer body with no member set still goes out as {}, with its Content-Type, so it is
    // distinct from a request without a body.
    row(
        "store: picture request answered with nothing",
        [](auto &c) {
            return succeeded(c.template send<RequestResult>(
                "POST", EnginePath("requests").id("q1").then("answer"), {}, RequestAnswerBody{}));
        },
        "POST", "/requests/q1/answer", "{}");
}

// `head`, `times` copies of `piece` and `tail`, compressed with gzip as the engine's HTTP library sends an
// answer: without ever holding the whole uncompressed.
QByteArray gzipped(const QByteArray &head, const QByteArray &piece, qint64 times, const QByteArray &tail)
{
    // Zeroed members make zlib use its own allocation functions; deflateInit2() reads them, so
    // they must be set before it is called.
    z_stream stream{};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own: 15
    // + 16 = 31. A Content-Encoding of gzip needs that form.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    QByteArray out;
    // Compresses one piece and appends what comes out. A chunk filled to the brim may mean that
    // more output is waiting, so deflate() is called again until a chunk has room left; by then
    // the whole piece has been taken in.
    const auto put = [&](const QByteArray &bytes, int flush) {
        // next_in may be declared without const, hence the cast; deflate() only reads from it.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        // avail_in is an unsigned int, so a piece has to fit in one. Long content is passed as
        // many small pieces instead.
        stream.avail_in = uInt(bytes.size());
        do {
            char chunk[64 * 1024];
            stream.next_out = reinterpret_cast<Bytef *>(chunk);
            stream.avail_out = sizeof chunk;
            deflate(&stream, flush);
            // What was written is the size of the chunk less the room left: with 65,000 of 65,536
            // bytes still free, 536 are appended.
            out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    put(head, Z_NO_FLUSH);
    for (qint64 i = 0; i < times; ++i)
        put(piece, Z_NO_FLUSH);
    // Z_FINISH has to come last and just once: it flushes what deflate still keeps back and writes
    // the trailer, after which the stream takes no more input.
    put(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// How the store calls the client: from a coroutine, with temporaries in the awaited call.
QCoro::Task<EngineResult<Probe>> callFromCoroutine(std::shared_ptr<EngineClient> client, QString id)
{
    const EngineQuery query{{"a", "b"}}; // (g++ 12 rejects a braced list of literals inside co_await)
    // The client and the identifier are parameters by value and live in the coroutine's frame. The
    // path, the body and the token are temporaries that last until the awaited expression has
    // ended, so the call may use them while it is suspended.
    co_return co_await client->send<Probe>("POST", EnginePath("things").id(id).then("go"), query,
                                           ProbeBody{id, QStringLiteral("n")},
                                           std::chrono::milliseconds(5000), EngineCancelToken());
}

} // namespace

// Each test slot, and each row of one with a data function, gets a fresh server and client from
// init(). A test typically sets the server's answer, awaits a call, then looks at the result and
// at the requests recorded. LoopbackServer lives on the test's own thread, so nothing is answered
// while that thread does not run its event loop.
class EngineClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackServer> server;
    // Shared, because a pending request keeps its client alive by itself;
    // requestOutlivesItsClientHandle() gives up this handle in the middle of a request.
    std::shared_ptr<EngineClient> client;

    // The targets the server has seen once a request of the test's own has been there and back: a request
    // the client had sent before it would have reached the server by then, so a call that sent nothing
    // leaves the fence's alone.
    QList<QByteArray> targetsUpToAFence()
    {
        // Replaces whatever handler the test had set, so the fence gets a plain answer even after
        // a test of held ones or redirects. Requests recorded earlier stay in the list: after one
        // that was sent to /probe the result is /probe, then /fence.
        server->answerAll(CannedAnswer::json(200, R"({"name":"fence"})"));
        const auto fence = await(client->send<Probe>("GET", path("fence")));
        QList<QByteArray> targets;
        for (const RecordedRequest &request : server->requests())
            targets.append(request.target);
        // Without this entry a fence that was recorded but not answered would look like a good
        // one. The extra text makes a comparison with {"/fence"} fail and says why.
        if (!fence.ok())
            targets.append("(the fence was not answered)");
        return targets;
    }

private Q_SLOTS:
    // QTest runs this before each test and each row of data, so requests and counts never carry
    // over from one to the next.
    void init()
    {
        server = std::make_unique<LoopbackServer>();
        // The port is 0 when the server could not listen; the client would then be made for an
        // address that cannot answer.
        QVERIFY(server->port() != 0);
        client = EngineClient::create(server->port(), QStringLiteral("tok-123"));
    }
    void cleanup()
    {
        // The client may be empty already, as after requestOutlivesItsClientHandle(); resetting an
        // empty pointer does nothing.
        client.reset();
        server.reset();
    }

    void baseAddress()
    {
        // The whole text is compared, so a slash at the end or localhost in place of the number
        // would fail too.
        QCOMPARE(client->baseUrl().toString(), QStringLiteral("http://127.0.0.1:%1").arg(server->port()));
    }

    // ------------------------------------------------------------ error envelope and status test

    void answers_data()
    {
        // The code and the message belong to failures. In the row that succeeds they are empty,
        // and answers() returns before it compares them.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        // When both forms are present, the code and the message come from the error object and the
        // detail "x" is not shown.
        QTest::newRow("error object wins over detail")
            << 409
            << QByteArray(R"({"error":{"code":"busy","message":"The clip is rendering."},"detail":"x"})")
            << false << "busy"
            << "The clip is rendering.";
        // With a text as detail the message is that text, and the code is made from the status:
        // 404 gives http_404.
        QTest::newRow("detail text") << 404 << QByteArray(R"({"detail":"No such clip."})") << false
                                     << "http_404"
                                     << "No such clip.";
        // A detail that is a list is not a message. The status is then all there is to say, in the
        // code and in the sentence alike.
        QTest::newRow("detail list") << 422 << QByteArray(R"({"detail":[{"loc":["body"],"msg":"bad"}]})")
                                     << false << "http_422"
                                     << "The engine answered with HTTP 422.";
        // A body that is not JSON must not turn into a decoding failure: with status 500 the
        // status decides, and the same sentence stands for a page and for no body at all.
        QTest::newRow("html page") << 500 << QByteArray("<html><body>Oops</body></html>") << false
                                   << "http_500"
                                   << "The engine answered with HTTP 500.";
        QTest::newRow("empty body") << 500 << QByteArray() << false << "http_500"
                                    << "The engine answered with HTTP 500.";
        // An error object that is present settles the matter even when it lacks a message: the
        // result is the general sentence and a code from the status, neither "x" nor the readable
        // detail.
        QTest::newRow("error without message hides detail")
            << 400 << QByteArray(R"({"error":{"code":"x"},"detail":"Readable"})") << false << "http_400"
            << "The engine answered with HTTP 400.";
        // A null error counts as absent, so the detail is looked at. An empty text is still a text
        // and becomes an empty message, whereas the null detail in the next row leads to the
        // general sentence.
        QTest::newRow("null error, empty detail")
            << 400 << QByteArray(R"({"error":null,"detail":""})") << false << "http_400"
            << "";
        QTest::newRow("both null") << 400 << QByteArray(R"({"error":null,"detail":null})") << false
                                   << "http_400"
                                   << "The engine answered with HTTP 400.";
        QTest::newRow("not an object") << 401 << QByteArray(R"(["unauthorised"])") << false << "http_401"
                                       << "The engine answered with HTTP 401.";
        // This row and the next mark the upper edge of success with one and the same body: 299 is
        // decoded, 300 is a failure whatever the body holds.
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
        // Only success has a value to compare. The count was not in the body and must come out as
        // absent, not as 0.
        if (ok) {
            QCOMPARE(result.value(), (Probe{QStringLiteral("a"), std::nullopt}));
            return;
        }
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(result.failure().engine.code, code);
        QCOMPARE(result.failure().engine.message, message);
        // For a failure reported by the engine the text meant for display is the message itself,
        // with nothing put around it.
        QCOMPARE(result.failure().description(), message);
    }

    // With Empty as the result type only the status matters. The text "deleted" is not JSON, so a
    // client that tried to parse it would fail the third row.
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

    // The status 204 passes the status test, but a Probe cannot be made from no bytes. The failure
    // is therefore one of decoding, not one reported by the engine.
    void recordResultNeedsABody()
    {
        server->answerAll(CannedAnswer::json(204, {}));
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QVERIFY(!result.failure().message.isEmpty());
    }

    // 1.5 is valid JSON but no whole number, so the count is what fails. The message has to name
    // that field; the rest of its wording is left open.
    void decodingFailureNamesThePlace()
    {
        server->answerAll(CannedAnswer::json(200, R"({"name":"a","count":1.5})"));
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QVERIFY2(result.failure().message.contains("count"), qPrintable(result.failure().message));
    }

    // The body null is a value here, the absent one: the call succeeds and the optional is empty.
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
            // No status line was understood, so the status counts as 0 and goes through the same
            // wording as any other: http_0 and HTTP 0.
            QCOMPARE(result.failure().engine.code, QStringLiteral("http_0"));
            QCOMPARE(result.failure().message, QStringLiteral("The engine answered with HTTP 0."));
        } else {
            QCOMPARE(result.failure().kind, EngineFailure::Kind::Transport);
        }
    }

    // ------------------------------------------------------------ the request's shape

    void requestWithoutBodyOrQuery()
    {
        // No answer is set, so the server's first handler replies 200 with {}, which is enough for
        // an Empty result.
        QVERIFY(await(client->send<Empty>("POST", path("jobs").id("j1").then("cancel"))).ok());
        QCOMPARE(server->requests().size(), 1);
        const auto &r = server->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/jobs/j1/cancel"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("content-type"));
        QVERIFY(r.body.isEmpty());
        // header() returns an empty value for a header that is missing, so this accepts both a
        // request without a length and one that says 0.
        QVERIFY(r.header("content-length").isEmpty() || r.header("content-length") == "0");
        QVERIFY(!r.hasHeader("cookie"));
    }

    // The cookie is valid for the path /, so a client with a cookie store would send it along with
    // the second request, which goes to another path on the same server.
    void cookiesAreNeitherKeptNorSent()
    {
        server->answerAll({200, "{}", {{"Set-Cookie", "session=abc; Path=/"}}, 0, false, {}});
        QVERIFY(await(client->send<Empty>("GET", path("one"))).ok());
        QVERIFY(await(client->send<Empty>("GET", path("two"))).ok());
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(!server->requests().last().hasHeader("cookie"));
    }

    void awaitedWithTemporaries()
    {
        server->answerAll(CannedAnswer::json(200, R"({"name":"ok"})"));
        // The identifier is used twice, which shows both encodings side by side: t%201 in the
        // target and "t 1" in the body.
        const auto result = await(callFromCoroutine(client, QStringLiteral("t 1")));
        QVERIFY(result.ok());
        const auto &r = server->requests().first();
        QCOMPARE(r.target, QByteArray("/things/t%201/go?a=b"));
        QCOMPARE(r.body, QByteArray(R"({"workspace_id":"t 1","note":"n"})"));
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
        // The unset note does not appear, not even as null.
        QCOMPARE(r.body, QByteArray(R"({"workspace_id":"w1"})"));
    }

    // Infinity cannot be written as JSON, so the call ends before the network is used. The result
    // alone does not prove that; the fence does, as the only target the server saw.
    void bodyThatCannotBeWrittenSendsNothing()
    {
        const auto result = await(
            client->send<Empty>("POST", path("probe"), {}, BadBody{std::numeric_limits<double>::infinity()}));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Encoding);
        QCOMPARE(targetsUpToAFence(), QList<QByteArray>{"/fence"});
    }

    void queryItems_data()
    {
        QTest::addColumn<EngineQuery>("query");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("none") << EngineQuery{} << QByteArray("/knowledge/brief");
        // The items keep the order in which they were given and are not sorted by name, where
        // channel_id would come first.
        QTest::newRow("in order") << EngineQuery{{"workspace_id", "w1"},
                                                 {"stage", "cut"},
                                                 {"channel_id", "c1"}}
                                  << QByteArray("/knowledge/brief?workspace_id=w1&stage=cut&channel_id=c1");
        // Characters that have a meaning in a query are escaped within a value. Left bare, the &
        // would start a second item, and many servers read + as a space, so it goes out as %2B.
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

    // ------------------------------------------------------------ every operation's wire form

    void operations_data()
    {
        // addOperationRows() streams its cells in this order, so a column added or moved here
        // needs the same change there.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body"); // kNoBody: no body bytes and no Content-Type
        addOperationRows();
    }
    void operations()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        // An error status ends each operation without a body that fits its result type, so one
        // answer serves all rows. The outcome is dropped on purpose: this test is about the
        // request.
        server->answerAll(CannedAnswer::json(500, {}));
        await(call(*client));
        // One request and no more: a 500 must not make the client try again by itself.
        QCOMPARE(server->requests().size(), 1);
        const auto &r = server->requests().first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.target, target);
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        if (body == kNoBody) {
            QVERIFY(r.body.isEmpty());
            QVERIFY(!r.hasHeader("content-type"));
        } else {
            QCOMPARE(r.body, body);
            QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        }
    }

    // The segments . and .. have a meaning of their own in a path: /jobs/../cancel comes to the
    // same as /cancel, another address altogether. An empty identifier would leave a segment out
    // of place.
    void unusableIdentifiersAreNotSent_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("job ..") << Call([](auto &c) { return succeeded(c.cancel("..")); });
        QTest::newRow("empty workspace") << Call([](auto &c) { return succeeded(c.learning("")); });
        QTest::newRow("reference .") << Call([](auto &c) { return succeeded(c.removeReference("w1", ".")); });
        // The action is a segment too and is held to the same rule as an identifier, even though
        // pl1 before it is fine.
        QTest::newRow("plan action ..") << Call([](auto &c) { return succeeded(c.plan("pl1", "..")); });
    }
    void unusableIdentifiersAreNotSent()
    {
        QFETCH(Call, call);
        QCOMPARE(await(call(*client)), false);
        // The false above says only that the call failed, which a refused answer would do as well.
        // That the fence stands alone shows that no request went out.
        QCOMPARE(targetsUpToAFence(), QList<QByteArray>{"/fence"});
    }

    // ------------------------------------------------------------ answers of particular operations

    void snapshotDecodes()
    {
        // The key extra is unknown and must be passed over, so an engine may add fields. reviews
        // may be null and is then absent rather than an error.
        server->answerAll(CannedAnswer::json(
            200, R"({"rev":7,"workspaces":[],"videos":[],"clips":[],"reviews":null,"extra":{"a":1}})"));
        const auto result = await(client->snapshot(6, 25));
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().message));
        QCOMPARE(result.value().rev, qint64(7));
        QVERIFY(!result.value().reviews);
    }

    // The same answer without clips fails as a whole, with the missing list named, instead of
    // being read as a state that has no clips.
    void snapshotWithoutRequiredListFails()
    {
        server->answerAll(CannedAnswer::json(200, R"({"rev":7,"workspaces":[],"videos":[]})"));
        const auto result = await(client->snapshot(std::nullopt, 25));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QVERIFY2(result.failure().message.contains("clips"), qPrintable(result.failure().message));
    }

    void answersAreReadUpToTheCap()
    {
        // A real answer larger than the read chunks comes through whole, its pieces in their order: a
        // client's brief of 3 MB whose every part differs.
        Snapshot state;
        state.rev = 7;
        Workspace acme;
        acme.id = QStringLiteral("ws_1");
        acme.name = QStringLiteral("Acme");
        QStringList words;
        for (int i = 0; words.size() < 600 * 1024; ++i)
            words.append(QString::number(i * 7919 % 100003));
        acme.strategy.brief = words.join(QLatin1Char(' '));
        // Checks the premise of the test: a brief much shorter than this could arrive in a single
        // read and would prove nothing about the order of the pieces.
        QVERIFY(acme.strategy.brief.size() > 3 * 1024 * 1024);
        state.workspaces = {acme};
        // The answer is made with the app's own encoder, so the state that comes back can be
        // compared in full with the one that went in.
        server->answerAll(CannedAnswer::json(200, encodeSnapshot(state).json));
        const auto whole = await(client->snapshot(6, 25));
        QVERIFY2(whole.ok(), qPrintable(whole.ok() ? QString() : whole.failure().message));
        QCOMPARE(whole.value().rev, qint64(7));
        QVERIFY(whole.value().workspaces.value(0).strategy.brief == acme.strategy.brief);
        QCOMPARE(whole.value(), state);

        // One that announces more than the cap is refused before its body is read, as an answer the app
        // cannot read (not a silent engine).
        server->answerAll({200,
                           {},
                           {},
                           0,
                           false,
                           "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               QByteArray::number(EngineClient::kMostAnswerBytes + 1) + "\r\n\r\n{\"rev\":"});
        const auto huge = await(client->snapshot(6, 25));
        QVERIFY(!huge.ok());
        QCOMPARE(huge.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(huge.failure().message, QStringLiteral("The engine's answer was too large to read."));
    }

    void endlessAnswersAreCutOff()
    {
        // An engine gone wrong that never ends its answers and announces no length: read whole, an answer
        // would hold a gigabyte, and the health check would hold it as well and then call the engine healthy.
        constexpr qint64 mebibyte = 1024 * 1024;
        testsupport::EndlessAnswerServer endless(qint64(1) << 30);
        QVERIFY(endless.isListening());
        const auto runaway = EngineClient::create(endless.serverPort(), QStringLiteral("t"));
        // Under the sanitizers this program holds some 140 MiB of its own before it sends anything; what the
        // answers add is what the app would. The peak starts again here: an earlier test's answers may have
        // raised it.
        QVERIFY(testsupport::resetPeakResident());
        // Taken after the peak is reset and before any request, so that the peak less this figure
        // is what the two answers below added.
        const qint64 before = testsupport::residentBytes();
        QVERIFY(before > 0);

        const auto answer = await(runaway->snapshot(std::nullopt, 0));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(answer.failure().message, QStringLiteral("The engine's answer was too large to read."));
        // Cut off at the cap; what loopback's socket buffers held beyond it is a few megabytes.
        QVERIFY2(endless.sent() < EngineClient::kMostAnswerBytes + 64 * mebibyte,
                 qPrintable(QString::number(endless.sent())));

        // sent() goes on counting over both requests, so the health check's share is the
        // difference from this point.
        const qint64 sentBefore = endless.sent();
        // The probe has to end by itself and say false, though the server never ends its answer.
        QCOMPARE(await(runaway->health()), false);
        QVERIFY2(endless.sent() - sentBefore < EngineClient::kMostAnswerBytes + 64 * mebibyte,
                 qPrintable(QString::number(endless.sent() - sentBefore)));

        // At most about the cap was held at once: the answer's bytes, not copies of them, and none of the
        // health check's.
        const qint64 added = testsupport::peakResidentBytes() - before;
        QVERIFY2(added < EngineClient::kMostAnswerBytes + 64 * mebibyte, qPrintable(QString::number(added)));
    }

    // An endless answer in chunks, sent as fast as the client lets it in, while the thread that reads the
    // answers is busy for seconds at a time (a window that is drawing or applying a state): the bytes must be
    // held back where they arrive, not only counted when the thread comes back. A request with a body is
    // sent a moment later than one without, which once let its answer in unbounded. Behind a redirect Qt
    // would read the answer on a transfer of its own, which no bound reaches: a redirect is not followed, and
    // one whose own body never ends is bounded like any answer.
    void endlessAnswersWhileTheThreadIsBusy_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<testsupport::FloodServer::Route>("route");
        // Each call is reduced to whether it succeeded, so operations with different results fit
        // one column. The kind of failure is lost on the way.
        const Call state = [](auto &c) { return succeeded(c.snapshot(std::nullopt, 0)); };
        const Call newClient = [](auto &c) { return succeeded(c.createWorkspace("Acme", "#FF0000")); };
        const Call link = [](auto &c) { return succeeded(c.addVideoLink("https://example.com/v")); };
        using Route = testsupport::FloodServer::Route;
        QTest::newRow("state (GET)") << state << Route::Direct;
        QTest::newRow("new client (POST with a body)") << newClient << Route::Direct;
        QTest::newRow("video link (POST with a body)") << link << Route::Direct;
        QTest::newRow("state behind a redirect") << state << Route::BehindRedirect;
        QTest::newRow("new client behind a redirect") << newClient << Route::BehindRedirect;
        QTest::newRow("state, a redirect that floods") << state << Route::RedirectThatFloods;
    }

    void endlessAnswersWhileTheThreadIsBusy()
    {
        QFETCH(Call, call);
        QFETCH(testsupport::FloodServer::Route, route);
        constexpr qint64 mebibyte = 1024 * 1024;
        // Far more than the cap and the buffers, but not the machine's memory should the client let it all
        // in.
        testsupport::FloodServer flood(EngineClient::kMostAnswerBytes + 512 * mebibyte, 0, {}, route);
        QVERIFY(flood.isListening());
        const auto runaway = EngineClient::create(flood.serverPort(), QStringLiteral("t"));
        // Started before the request, so the thread is already being held up when the first bytes
        // of the answer arrive.
        testsupport::BusyThread busy;
        // Asks only that the call fails, since the rows differ in what they meet, a flood or a
        // redirect. The wording for a flood is checked in endlessAnswerIsSaidAsTooLarge().
        QVERIFY(!await(call(*runaway)));
        busy.stop();
        // What the kernel's buffers on both ends hold is a few megabytes; an answer let in while the thread
        // slept would be hundreds.
        QVERIFY2(flood.sent() < EngineClient::kMostAnswerBytes + 32 * mebibyte,
                 qPrintable(QString::number(flood.sent() / mebibyte)));
        // A second request would mean that a redirect was followed or that the client tried again.
        QCOMPARE(flood.requests(), 1);
    }

    // An answer given up stops being read: its connection is closed, so the server's sending stops, rather
    // than left open for Qt to go on reading or to keep.
    void givenUpAnswerClosesItsConnection_data()
    {
        QTest::addColumn<int>("bytesPerSecond"); // 0: as fast as it is taken
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<EngineFailure::Kind>("kind");
        QTest::newRow("past the cap") << 0 << false << EngineFailure::Kind::Decoding;
        // At 1,000 bytes a second the gigabyte on offer would take some twelve days, so it is the
        // pace that ends this request, not the cap.
        QTest::newRow("slower than the pace") << 1000 << false << EngineFailure::Kind::Decoding;
        QTest::newRow("cancelled") << 1000 << true << EngineFailure::Kind::Cancelled;
    }
    void givenUpAnswerClosesItsConnection()
    {
        QFETCH(int, bytesPerSecond);
        QFETCH(bool, cancelled);
        QFETCH(EngineFailure::Kind, kind);
        testsupport::FloodServer flood(qint64(1) << 30, bytesPerSecond);
        QVERIFY(flood.isListening());
        const auto engine = EngineClient::create(flood.serverPort(), QStringLiteral("t"));
        EngineCancelToken token;
        // The task is kept and awaited further down, because the row that cancels has to act while
        // the request is under way.
        auto request = engine->send<Probe>("GET", path("probe"), {}, {}, {}, token);
        if (cancelled) {
            // Waits for the first bytes, so that the token cuts off an answer that has begun. A
            // token cancelled earlier is the case of cancelledBeforeSending().
            QTRY_VERIFY_WITH_TIMEOUT(flood.sent() > 0, 20000);
            token.cancel();
        }
        const auto result = await(std::move(request));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, kind);
        // The server learns of the close from its socket, maybe later than the client has its
        // result, so this is awaited and not read once.
        QTRY_VERIFY_WITH_TIMEOUT(flood.closedByClient(), 20000);
    }

    // The flood runs at full speed with the thread free, which leaves the cap as the reason, and
    // it must be named as such for a request with a body too.
    void endlessAnswerIsSaidAsTooLarge()
    {
        testsupport::FloodServer flood(qint64(1) << 30);
        QVERIFY(flood.isListening());
        const auto runaway = EngineClient::create(flood.serverPort(), QStringLiteral("t"));
        const auto answer = await(runaway->createWorkspace("Acme", "#FF0000"));
        QVERIFY(!answer.ok());
        QCOMPARE(answer.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(answer.failure().message, QStringLiteral("The engine's answer was too large to read."));
    }

    // A large state compresses well: the same brief of plain prose in every job makes a state of some 14 MB
    // that compresses to some 60 KB. tavo asks for answers as they are, so it is read whole, however well it
    // would compress; an answer that comes compressed all the same is refused as such, not read as empty.
    void compressedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("failure"); // empty: read whole

        // The head ends inside an open string and the tail closes that string, the list and the
        // object. Any number of copies of the prose between them gives valid JSON, as long as the
        // prose has no quotation mark or backslash.
        const QByteArray head = R"({"rev":7,"workspaces":[],"videos":[],"clips":[],"briefs":[)"
                                "\"";
        const QByteArray prose =
            "The guest talks about how the first year of the studio went, what they would do again and what "
            "they would never do again, and why the audience they found was not the one they planned for. ";
        const QByteArray tail = "\"]}";
        QTest::newRow("a large state of prose, as it is")
            << head + prose.repeated(14 * 1024 * 1024 / prose.size()) + tail << QByteArray() << QString();
        const QString compressed = QStringLiteral(
            "tavo couldn't read the engine's answer: it came compressed (gzip), though tavo asks for answers "
            "as they are.");
        // Each piece is eight copies of the prose and the count is divided by the same eight, so
        // about as much text goes in as in the row before, in fewer calls to deflate().
        QTest::newRow("a large state of prose, compressed all the same")
            << gzipped(head, prose.repeated(8), 14 * 1024 * 1024 / (8 * prose.size()), tail)
            << QByteArray("gzip") << compressed;
        // The body is plain JSON that could be read, but the header says gzip. It is refused with
        // the same words, so the header decides and not the bytes.
        QTest::newRow("not compressed as it says")
            << QByteArray(R"({"rev":7,"workspaces":[],"videos":[],"clips":[]})") << QByteArray("gzip")
            << compressed;
    }
    void compressedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, failure);
        QList<QPair<QByteArray, QByteArray>> headers;
        // The first row adds no header at all, which is how an uncompressed answer normally comes.
        if (!encoding.isEmpty())
            headers.append({"Content-Encoding", encoding});
        server->answerAll({200, body, headers, 0, false, {}});
        const auto result = await(client->snapshot(std::nullopt, 25));
        // Checked ahead of both outcomes: the request must ask for an uncompressed answer whatever
        // comes back.
        QCOMPARE(server->requests().last().header("accept-encoding"), QByteArray("identity"));
        if (failure.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().message));
            QCOMPARE(result.value().rev, qint64(7));
            return;
        }
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(result.failure().message, failure);
    }

    // The long poll uses the same error envelope as other requests, so the engine's own code gets
    // through to the caller.
    void snapshotEngineError()
    {
        server->answerAll(
            CannedAnswer::json(401, R"({"error":{"code":"unauthorized","message":"Bad token."}})"));
        const auto result = await(client->snapshot(std::nullopt, 25));
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(result.failure().engine.code, QStringLiteral("unauthorized"));
    }

    // The list of models comes back empty for an error, for null and for a body of the wrong shape
    // alike. A caller cannot tell these apart and only has to cope with an empty list.
    void models_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QString>>("expected");
        QTest::newRow("list") << 200 << QByteArray(R"({"models":["a","b"]})") << QList<QString>{"a", "b"};
        QTest::newRow("null") << 200 << QByteArray("null") << QList<QString>{};
        QTest::newRow("engine error") << 500 << QByteArray(R"({"detail":"boom"})") << QList<QString>{};
        QTest::newRow("undecodable") << 200 << QByteArray(R"({"models":"a"})") << QList<QString>{};
    }
    void models()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QList<QString>, expected);
        server->answerAll(CannedAnswer::json(status, body));
        QCOMPARE(await(client->models("gemini")), expected);
    }

    void modelsWithoutEngine()
    {
        quint16 port;
        {
            // Lives just long enough to learn a port number. Once it is destroyed at the end of
            // the block nothing listens there, so a connection to that port is refused.
            LoopbackServer gone;
            port = gone.port();
        }
        QCOMPARE(await(EngineClient::create(port, QStringLiteral("t"))->models("gemini")), QList<QString>{});
    }

    // Unlike models(), this call hands on the engine's code and message, so the user can be told
    // what was wrong.
    void settingsEngineError()
    {
        server->answerAll(CannedAnswer::json(401, R"({"error":{"code":"auth","message":"Wrong token."}})"));
        const auto result = await(client->settings());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(result.failure().engine.code, QStringLiteral("auth"));
        QCOMPARE(result.failure().message, QStringLiteral("Wrong token."));
    }

    // ------------------------------------------------------------ identifiers in paths

    void identifiers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target"); // empty: refused before sending
        // Letters, digits and the four marks - . _ ~ need no encoding in a URL and are sent as
        // they are.
        QTest::newRow("plain") << "c-1_x.y~z" << QByteArray("/clips/c-1_x.y~z/transcript");
        // Bare, the slash would make two segments out of one identifier and so ask for another
        // address.
        QTest::newRow("slash") << "a/b" << QByteArray("/clips/a%2Fb/transcript");
        QTest::newRow("space") << "a b" << QByteArray("/clips/a%20b/transcript");
        QTest::newRow("question and hash") << "a?b#c" << QByteArray("/clips/a%3Fb%23c/transcript");
        // The percent sign is escaped itself: 50% becomes 50%25, which decodes to 50% again at the
        // other end.
        QTest::newRow("percent") << "50%" << QByteArray("/clips/50%25/transcript");
        // Encoded as UTF-8, byte by byte: this letter is the two bytes C3 and A9.
        QTest::newRow("non-ascii") << QString::fromUtf8("é") << QByteArray("/clips/%C3%A9/transcript");
        // Three dots are an ordinary name; only one or two have a meaning in a path. The rule must
        // compare the whole identifier and not look for dots at its start.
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
            // A refused identifier must leave no request behind, and the message blames the
            // engine's data and not the connection.
            QVERIFY(!result.ok());
            QCOMPARE(result.failure().kind, EngineFailure::Kind::Encoding);
            QCOMPARE(result.failure().message,
                     QStringLiteral("tavo got an identifier from the engine that it can't use."));
            QCOMPARE(targetsUpToAFence(), QList<QByteArray>{"/fence"});
        } else {
            QVERIFY(result.ok());
            QCOMPARE(server->requests().first().target, target);
        }
    }

    // ------------------------------------------------------------ transport

    void idleTimeout()
    {
        // The server takes the request and never answers, so the 300 ms passed below are what ends
        // the call. The failure counts as one of transport and can be told from others by
        // isTimeout().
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
            // The delay of 150 ms is far below the 5 seconds allowed, so a slow answer must not be
            // mistaken for a missing one.
            a.delayMs = 150;
            return a;
        });
        const auto result = await(client->send<Probe>("GET", path("probe"), {}, {}, 5s));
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
        // The cause from Qt stays available next to the sentence for the user. That sentence may
        // promise that nothing was changed, because no connection was ever made.
        QCOMPARE(result.failure().network, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(result.failure().message,
                 QStringLiteral("The engine isn't answering. Nothing was changed."));
    }

    // A connection closed before any answer reads as what it means for the user, not as Qt's bare
    // "Connection closed"; an answer that began and broke off is an answer that could not be read, which
    // says nothing of the engine being gone.
    void closedConnectionIsSaidInTheUsersWords_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<EngineFailure::Kind>("kind");
        QTest::addColumn<QString>("message");
        // The bytes stop within the status line, so no answer has begun. The request may have been
        // carried out all the same, and the message leaves that open.
        QTest::newRow("before the answer")
            << QByteArray("HTTP/1.1 20") << EngineFailure::Kind::Transport
            << QStringLiteral(
                   "The engine stopped answering before this was done. It may not have been saved.");
        // Forty bytes are announced and seven follow before the server closes the connection.
        QTest::newRow("half of an announced length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"name\"")
            << EngineFailure::Kind::Decoding
            << QStringLiteral("tavo couldn't read the engine's answer: it broke off before its end.");
        // The one chunk is complete, seven bytes as it says, but the chunk of size 0 that ends
        // such an answer never comes.
        QTest::newRow("chunks without their end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"name\"\r\n")
            << EngineFailure::Kind::Decoding
            << QStringLiteral("tavo couldn't read the engine's answer: it broke off before its end.");
    }
    void closedConnectionIsSaidInTheUsersWords()
    {
        QFETCH(QByteArray, sent);
        QFETCH(EngineFailure::Kind, kind);
        QFETCH(QString, message);
        server->answerAll({200, {}, {}, 0, false, sent});
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        // The kind is compared before the other wording is allowed for, so that wording can only
        // excuse a difference in the text.
        QCOMPARE(result.failure().kind, kind);
        // Qt's reader takes a connection that closes between two chunks, with nothing left to read, for the
        // end of the answer when it sees the close before it looks for the next chunk (a busy machine makes
        // that likely): the answer then comes as complete and is what it is, JSON cut short. Either way it is
        // an answer that could not be read, never an engine gone.
        const QString cutShort = QStringLiteral(
            "tavo couldn't read the engine's answer: it is not valid JSON (The JSON document has an improper "
            "structure: missing or superfluous commas, braces, missing keys, etc.).");
        if (sent.contains("chunked") && result.failure().message == cutShort)
            return;
        QCOMPARE(result.failure().message, message);
    }

    // An answer that has begun must go on arriving at a pace: a trickle is given up as an answer that could
    // not be read, while one that keeps its pace is read however many windows it takes.
    void answersMustKeepAPace_data()
    {
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("read");
        // The length is out of reach at this speed, so the call can end only by being given up.
        QTest::newRow("a trickle of 1 KB/s") << 1000 << (qint64(1) << 30) << false;
        // 1,200,000 bytes at 100,000 a second take 12 seconds. The time as a whole must not count
        // against the answer, only its pace.
        QTest::newRow("100 KB/s for 12 s") << 100 * 1000 << qint64(1200 * 1000) << true;
    }
    void answersMustKeepAPace()
    {
        QFETCH(int, bytesPerSecond);
        QFETCH(qint64, length);
        QFETCH(bool, read);
        testsupport::FloodServer slow(length, bytesPerSecond, R"({"name":"slow"})");
        QVERIFY(slow.isListening());
        const auto engine = EngineClient::create(slow.serverPort(), QStringLiteral("t"));
        QElapsedTimer clock;
        // Started before the request is made, so the figure checked at the end covers the
        // connection as well as the wait.
        clock.start();
        const auto result = await(engine->send<Probe>("GET", path("probe")));
        if (read) {
            QVERIFY(result.ok());
            QCOMPARE(result.value().name, QStringLiteral("slow"));
            return;
        }
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(
            result.failure().message,
            QStringLiteral("tavo couldn't read the engine's answer: it came too slowly to be waited for."));
        // Given up after one window without its pace, not after the request's minute of silence.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // The engine has no reason to send tavo elsewhere, on its own address or another: a redirect is not
    // followed, and is said as the answer it is, not as an engine out of reach.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("302 on the engine's address") << 302 << true;
        QTest::newRow("307 on the engine's address") << 307 << true;
        QTest::newRow("302 elsewhere") << 302 << false;
        QTest::newRow("307 elsewhere") << 307 << false;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        // A second server on a port of its own, which makes it another origin. It is there to show
        // that no request, and so no token, reaches it.
        LoopbackServer other;
        const QByteArray elsewhere = sameOrigin
                                         ? QByteArray("/moved")
                                         : "http://127.0.0.1:" + QByteArray::number(other.port()) + "/steal";
        server->setHandler([status, elsewhere](const RecordedRequest &r) {
            // A redirect that was followed would end in a Probe that decodes, and the call would
            // succeed. The mistake would then show in the result as well as in the list of
            // requests.
            if (r.target == "/moved")
                return CannedAnswer::json(200, R"({"name":"moved"})");
            return CannedAnswer{status, {}, {{"Location", elsewhere}}, 0, false, {}};
        });
        const auto result = await(client->send<Probe>("GET", path("probe")));
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(result.failure().message, QStringLiteral("The engine answered with HTTP %1.").arg(status));
        // The fence also catches a redirect followed late, after the call had returned. /probe
        // itself is in the list, so the test asks only that /moved is not.
        QVERIFY(!targetsUpToAFence().contains("/moved"));
        QVERIFY(other.requests().isEmpty());
    }

    // A long poll the engine took and never began to answer is given up well before the transfer's minute
    // of silence, and said as an answer that stalls: the store then shows its state as not up to date and
    // asks again, rather than showing an old state as current meanwhile.
    void longPollThatNeverBeginsStalls()
    {
        server->answerAll(CannedAnswer::held());
        const auto result = await(client->snapshot(5, 1));
        QVERIFY(!result.ok());
        // The kind is Decoding, where idleTimeout() gets Transport from a server just as silent:
        // the long poll has a limit of its own, with its own message.
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Decoding);
        QCOMPARE(
            result.failure().message,
            QStringLiteral("tavo couldn't read the engine's answer: it came too slowly to be waited for."));
        // Giving up has to close the connection too. The server counts a close only for a held
        // request, and it hears of it through the event loop, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(server->closedWhileHeld(), 1, 20000);
    }

    // ------------------------------------------------------------ health

    void health_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("expected");
        // The body plays no part: text that is not JSON and no text at all both count as healthy.
        QTest::newRow("200 with any body") << 200 << QByteArray("not json") << true;
        QTest::newRow("200 empty") << 200 << QByteArray() << true;
        // A 204 is enough for an Empty result elsewhere, but the probe does not take it for
        // health.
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
        // The probe goes out without the token, unlike the other requests here, and does not ask
        // for JSON either.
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
        // A 200 that comes too late: had the probe waited for it, it would say true.
        server->setHandler([](const RecordedRequest &) {
            CannedAnswer a = CannedAnswer::json(200, {});
            // If cleanup() destroys the server before the four seconds are over, the pending
            // answer goes with it, because the timer has the server as its context.
            a.delayMs = 4000;
            return a;
        });
        QCOMPARE(await(client->health()), false);
    }

    // ------------------------------------------------------------ cancellation and lifetime

    void cancelledLongPoll()
    {
        server->answerAll(CannedAnswer::held());
        EngineCancelToken token;
        QSignalSpy received(server.get(), &LoopbackServer::received);
        auto poll = client->snapshot(5, 25, token);
        // The wait runs the event loop, which the request needs to reach the server at all. It
        // also makes sure that the token below cancels a poll the server has taken, not one still
        // on its way.
        QVERIFY(received.wait(20000));
        QCOMPARE(server->requests().first().target, QByteArray("/snapshot?since=5&wait=25"));
        token.cancel();
        const auto result = await(std::move(poll));
        QVERIFY(!result.ok());
        QVERIFY(result.failure().isCancelled());
        QCOMPARE(result.failure().kind, EngineFailure::Kind::Cancelled);
        // Both end a request without an answer, so a caller must be able to tell being cancelled
        // from running out of time.
        QVERIFY(!result.failure().isTimeout());
        // The client's result is not enough: the held connection must close as well, or the engine
        // would go on waiting for nobody.
        QTRY_COMPARE_WITH_TIMEOUT(server->closedWhileHeld(), 1, 20000);
    }

    void cancelledBeforeSending()
    {
        EngineCancelToken token;
        // The token is spent before the request exists, so send() has to look at its present
        // state; waiting for a change would miss it.
        token.cancel();
        const auto result = await(client->send<Probe>("GET", path("probe"), {}, {}, {}, token));
        QVERIFY(result.failure().isCancelled());
        QCOMPARE(targetsUpToAFence(), QList<QByteArray>{"/fence"});
    }

    void cancellingOneTokenLeavesOthers()
    {
        server->setHandler([](const RecordedRequest &r) {
            if (r.target == "/held")
                return CannedAnswer::held();
            CannedAnswer a = CannedAnswer::json(200, R"({"name":"other"})");
            // received() is emitted before the delay begins, so the second request is still
            // unanswered when the signal for it arrives.
            a.delayMs = 100;
            return a;
        });
        EngineCancelToken pollToken;
        QSignalSpy received(server.get(), &LoopbackServer::received);
        auto held = client->send<Probe>("GET", path("held"), {}, {}, {}, pollToken);
        auto other = client->send<Probe>("GET", path("other"));
        // Both requests must have reached the server before one is cancelled; otherwise the test
        // might cancel a request not yet sent. The spy was set up before either was made, so it
        // misses neither.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 20000);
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
        // A weak pointer sees whether the client still exists without keeping it alive, which a
        // second shared one would do.
        std::weak_ptr<EngineClient> watcher = client;
        auto task = client->send<Probe>("GET", path("probe"));
        // Gives up the fixture's handle while the answer is still 150 ms away, so from here on the
        // client depends on the pending request.
        client.reset();
        QVERIFY(!watcher.expired()); // the pending request holds it
        const auto result = await(std::move(task));
        QVERIFY(result.ok());
        QCOMPARE(result.value().name, QStringLiteral("late"));
        QVERIFY(watcher.expired()); // and lets go once it is answered
    }
};

TAVO_TEST_GUILESS_MAIN(EngineClientTest)
#include "test_engine_client.moc"
