// The one HTTP client through which tavo talks to its local engine.
//
// One client exists per engine start, made with the port and token the engine was launched with, and is
// always held through a std::shared_ptr: every request in flight keeps its client alive, so dropping the
// client at an engine restart cancels nothing. Each operation is a coroutine that builds one request, sends
// it and returns the decoded answer or a failure value (EngineError.h); none of them throws. Use a client on
// the thread that made it (the GUI thread); results come back on that thread.
//
// A request can be cancelled through an EngineCancelToken: cancelling aborts the pending reply and the
// request ends with a failure of kind Cancelled, which callers can tell apart from every other failure.
#pragma once

#include "Engine/EngineError.h"
#include "Net/BoundedReply.h"
#include "Records/AgentRun.h"
#include "Records/Billing.h"
#include "Records/Channel.h"
#include "Records/ClipCut.h"
#include "Records/JsonFields.h"
#include "Records/Learning.h"
#include "Records/PostingPlan.h"
#include "Records/Publication.h"
#include "Records/References.h"
#include "Records/RequestBodies.h"
#include "Records/Review.h"
#include "Records/Settings.h"
#include "Records/Snapshot.h"
#include "Records/Video.h"
#include "Records/Watching.h"
#include "Records/Workspace.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class QNetworkReply;

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tavo {

class BoundedNetwork;

// Cancels the engine requests it was handed. Copies share one state; a cancelled token stays cancelled, and a
// request started with it afterwards fails at once without being sent. Make a fresh token per run of work.
class EngineCancelToken {
public:
    EngineCancelToken();
    void cancel() const;
    // Cancels, and ends the cancelled requests now rather than from the event loop, which resumes them
    // otherwise: for a caller whose loop has ended. Nothing else waiting in the loop runs.
    void cancelNow() const;
    bool isCancelled() const;

private:
    friend class EngineClient;
    struct State;
    std::shared_ptr<State> d;
};

// The path of a request below the engine's base address. Fixed pieces are written as given; every identifier
// or action word is percent-encoded as exactly one path segment, so a "/" or a space inside it cannot change
// which resource is meant. An identifier that is empty, "." or ".." cannot be one segment (the path would
// collapse), and a request with such a path fails before anything is sent.
class EnginePath {
public:
    explicit EnginePath(std::string_view fixed) : m_encoded(fixed.data(), qsizetype(fixed.size())) {}
    EnginePath &then(std::string_view fixed);
    EnginePath &id(const QString &identifier);
    EnginePath &number(qint64 value);

    const QByteArray &encoded() const { return m_encoded; }
    bool usable() const { return m_usable; }

private:
    QByteArray m_encoded;
    bool m_usable = true;
};

// Query items in order; an empty list adds nothing to the address, not even the "?". Names and values are
// percent-encoded in full, so "&", "=" and "+" inside a value stay part of it. (Inside a coroutine, build a
// query of string literals as a named local: g++ 12 rejects such a braced list within a co_await.)
using EngineQuery = QList<QPair<QString, QString>>;

// A request body, encoded as JSON when it is made. A default-made body means "no body": nothing is sent
// and there is no Content-Type.
class EngineBody {
public:
    EngineBody() = default;
    template <json::Record B> EngineBody(const B &body)
    {
        auto encoded = json::encode(body);
        if (encoded.error)
            m_error = std::move(encoded.error);
        else
            m_json = std::move(encoded.json);
    }

    bool isPresent() const { return m_json.has_value() || m_error.has_value(); }
    const std::optional<QByteArray> &json() const { return m_json; }
    const std::optional<json::EncodeError> &error() const { return m_error; }

private:
    std::optional<QByteArray> m_json;
    std::optional<json::EncodeError> m_error;
};

class EngineClient : public std::enable_shared_from_this<EngineClient> {
    struct Passkey {};

public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kDefaultTimeout = std::chrono::seconds(60);
    static constexpr Timeout kHealthTimeout = std::chrono::seconds(2);
    // The most of one answer that is read: what the app holds at most of one answer while it reads it, so
    // that an engine gone wrong (an answer that never ends, a length that lies) cannot take the machine's
    // memory. The answer that grows with the library is the state: about 34 MiB with 20,000 clips, but a
    // long brief is copied into every job, so 62 videos cut with a 2 MB brief make a state of this size too.
    // What a user meets there is the state said as too large to read, with the last one read still shown;
    // the engine's other answers stay far below it.
    static constexpr qint64 kMostAnswerBytes = qint64(128) * 1024 * 1024;
    // The least pace of an answer that has begun: 64 KiB in every 10 s. The engine writes to loopback from
    // the same machine, where even a loaded one moves megabytes a second; an answer slower than this one
    // (a 1 KB/s trickle) would keep the largest state an hour and a half in coming, showing an old state as
    // current meanwhile. Ten seconds give a busy machine room; the wait before the answer's head is the
    // request's own time-out (the long poll's included).
    static constexpr BoundedReply::Pace kLeastPace{std::chrono::seconds(10), 64 * 1024};
    // The longest a whole answer may take from its head on. The pace alone lets the largest state take
    // some 5.7 hours (128 MiB at 64 KiB a window); a real engine, even a loaded one, writes megabytes a
    // second to loopback. Its floor is one MiB a second, over the largest answer, and one window of the
    // pace more: 128 + 10 s.
    static constexpr std::chrono::milliseconds kMostAnswerTime =
        std::chrono::seconds(kMostAnswerBytes / (1024 * 1024)) + kLeastPace.window;
    // How late beyond its wait a long poll's answer may begin before it is given up as stalled: one window
    // of the pace, as an answer that has begun is given up after one window without its pace.
    static constexpr std::chrono::milliseconds kLongPollGrace = kLeastPace.window;

    // A client for the engine listening on 127.0.0.1:`port` with the bearer `token`.
    static std::shared_ptr<EngineClient> create(qint64 port, QString token);
    EngineClient(Passkey, qint64 port, QString token);
    ~EngineClient();
    EngineClient(const EngineClient &) = delete;
    EngineClient &operator=(const EngineClient &) = delete;

    // "http://127.0.0.1:<port>", no path, no trailing "/".
    const QUrl &baseUrl() const { return m_baseUrl; }

    // The engine behind this client has ended: its port may be another program's from now on. Requests
    // still under way end now, and none is sent again, whoever still holds the client: each fails as a
    // request to an engine that does not answer.
    void retire();
    bool isRetired() const { return m_retired; }

    // Whether a freshly started engine answers: GET "health" without any header of its own, at most 2 s
    // without a byte; true only for status 200 with an answer that ends within the answers' cap. Cancelling
    // `cancel` ends a check in flight with false. Never fails.
    QCoro::Task<bool> health(EngineCancelToken cancel = {}) const;

    // The request frame that every operation shares, also used directly for the few requests that have no
    // operation of their own. `timeout` is the longest time to wait without receiving data (60 s when none).
    // For the result `Empty` the body of a successful answer is never read; a result that is itself optional
    // turns a JSON null answer into none.
    template <class Result>
    QCoro::Task<EngineResult<Result>> send(QByteArray method, EnginePath path, EngineQuery query = {},
                                           EngineBody body = {}, std::optional<Timeout> timeout = {},
                                           EngineCancelToken cancel = {}) const;

    // ---------------------------------------------------------------- operations
    //
    // Each sends exactly one request and returns the decoded answer or a failure. Identifiers are the `id`s
    // of engine records; action words ("cancel", "approve", ...) travel as the last path segment. Every
    // operation takes an optional cancel token last.
    template <class T> using Op = QCoro::Task<EngineResult<T>>;
    using Token = EngineCancelToken;
    using CastChange = tavo::CastChange;

    // The whole state. Without `since` the engine answers at once and no query is sent; with it the engine
    // holds the request until its revision moves past `since` or `wait` seconds pass. Decoded off the GUI
    // thread (a snapshot can be tens of MB); the result comes back on the calling thread.
    Op<Snapshot> snapshot(std::optional<qint64> since, qint64 wait, Token token = {}) const;
    // The same, decoded against the state `prior` gives when the answer has come (called on the calling
    // thread): lists equal to its lists come back as those lists (see decodeSnapshot). `inspect`, if any, is
    // then run on the decoding thread with the decoded state and the prior one, before the result comes back.
    Op<Snapshot>
    snapshot(std::optional<qint64> since, qint64 wait, std::function<Snapshot()> prior, Token token = {},
             std::function<void(const Snapshot &next, const Snapshot &prior)> inspect = {}) const;

    // Clients, references, invoices, YouTube.
    Op<Workspace> createWorkspace(QString name, QString color, Token token = {}) const;
    Op<Workspace> updateWorkspace(QString workspace, WorkspacePatch patch, Token token = {}) const;
    Op<Workspace> setLogo(QString workspace, QString path, Token token = {}) const;
    Op<Workspace> removeLogo(QString workspace, Token token = {}) const;
    Op<ClipReference> addReference(QString workspace, QString source, QString label, Token token = {}) const;
    Op<ReferenceSet> removeReference(QString workspace, QString reference, Token token = {}) const;
    Op<Invoice> createInvoice(QString workspace, Token token = {}) const;
    Op<Invoice> invoice(QString invoice, QString action, Token token = {}) const;
    Op<ConnectStart> connectYouTube(QString workspace, Token token = {}) const;
    Op<Workspace> importYouTubeHistory(QString workspace, Token token = {}) const;

    // Videos, jobs, clips, picture requests. The two forms of adding a video send exactly one of "url" and
    // "path".
    Op<Video> addVideoLink(QString url, std::optional<QString> workspace = {},
                           std::optional<JobOptionsPatch> options = {}, Token token = {}) const;
    Op<Video> addVideoFile(QString path, std::optional<QString> workspace = {},
                           std::optional<JobOptionsPatch> options = {}, Token token = {}) const;
    Op<Job> rerender(QString job, Token token = {}) const;
    Op<Empty> deleteVideo(QString video, bool moveFilesToTrash, Token token = {}) const;
    Op<Job> cancel(QString job, Token token = {}) const;
    Op<Job> retry(QString job, Token token = {}) const; // no body
    Op<Job> retry(QString job, JobOptionsPatch options,
                  Token token = {}) const; // cut again with these options
    Op<VideoEditResult> editVideo(QString video, QString prompt, Token token = {}) const;
    Op<Video> correctCast(QString video, QList<CastChange> people, Token token = {}) const;
    Op<Job> moreClips(QString video, qint64 count, QString prompt, Token token = {}) const;
    Op<HeadlineResult> useHeadline(QString clip, QString headline, Token token = {}) const;
    Op<RequestResult> skipRequest(QString request, Token token = {}) const;
    Op<HeadlineResult> cutClip(QString clip, ClipCutBody body, Token token = {}) const;
    Op<HeadlineResult> restoreVersion(QString clip, qint64 version, Token token = {}) const;
    Op<ClipTranscript> transcript(QString clip, Token token = {}) const;
    Op<ClipEditResult> editClip(QString clip, QString prompt, Token token = {}) const;

    // Channels, publications, watched accounts, plans, learning.
    Op<Publication> publication(QString publication, QString action, Token token = {}) const;
    Op<ConnectStart> connectChannel(QString workspace, QString platform, Token token = {}) const;
    Op<Channel> updateChannel(QString channel, ChannelPatch patch, Token token = {}) const;
    Op<Channel> importChannel(QString channel, Token token = {}) const;
    Op<WatchedAccount> watch(QString workspace, QString url, Token token = {}) const;
    Op<WatchedAccount> checkWatched(QString account, Token token = {}) const;
    Op<PostingPlan> draftPlan(QString workspace, std::optional<QString> weekStart, Token token = {}) const;
    Op<PostingPlan> updatePlan(QString plan, QList<PlanItem> items,
                               Token token = {}) const; // publications stay
    Op<PostingPlan> plan(QString plan, QString action, Token token = {}) const;
    Op<LearningReport> learning(QString workspace, Token token = {}) const;

    // Briefs, agent runs, settings, models.
    Op<DecisionBrief> brief(QString workspace, QString stage, std::optional<QString> channel = {},
                            Token token = {}) const;
    Op<AgentRun> runAgent(QString run, bool confirm, Token token = {}) const;
    Op<AgentRun> agentRun(QString run, QString action, Token token = {}) const;
    Op<EngineSettings> settings(Token token = {}) const;
    // The model names of one AI provider; an empty list on any failure or a null answer. Never fails.
    QCoro::Task<QList<QString>> models(QString provider, Token token = {}) const;

    // The failure an answer outside 200-299 stands for, read from its error envelope.
    static EngineError errorFromAnswer(int status, const QByteArray &body);

    // The message of a request that was refused because an identifier cannot stand in a path.
    static QString unusableIdentifierMessage();

private:
    struct Request {
        QByteArray method;
        EnginePath path;
        EngineQuery query;
        EngineBody body;
        std::optional<Timeout> timeout;
        EngineCancelToken cancel;
        // For an answer the engine may hold back (the long poll): how late its head may come.
        std::optional<Timeout> headWithin = {};
    };
    // What came back from the engine before decoding: the failure, or the body of a successful answer.
    struct Exchange {
        std::optional<EngineFailure> failure;
        // As it arrived: made one array where it is decoded, which for the state is off the GUI thread.
        BoundedReply::Pieces body;
    };
    QCoro::Task<Exchange> exchange(Request request, bool readBody) const;
    QUrl urlFor(const EnginePath &path, const EngineQuery &query) const;

    template <class Result> static EngineResult<Result> decodeAnswer(const QByteArray &body);

    QUrl m_baseUrl;
    QString m_token;
    std::unique_ptr<BoundedNetwork> m_network;
    bool m_retired = false;
    mutable QList<QPointer<QNetworkReply>> m_underWay; // what retire() ends
};

// An empty answer as a view that points somewhere: the JSON parser copies from the pointer even for no bytes.
inline QByteArrayView answerBytes(const QByteArray &body)
{
    return body.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(body);
}

template <class Result> EngineResult<Result> EngineClient::decodeAnswer(const QByteArray &body)
{
    auto decoded = json::decode<Result>(answerBytes(body));
    if (!decoded.ok())
        return EngineFailure::of(EngineFailure::Kind::Decoding, decoded.error().description());
    return std::move(decoded).value();
}

template <class Result>
QCoro::Task<EngineResult<Result>> EngineClient::send(QByteArray method, EnginePath path, EngineQuery query,
                                                     EngineBody body, std::optional<Timeout> timeout,
                                                     EngineCancelToken cancel) const
{
    constexpr bool readBody = !std::is_same_v<Result, Empty>;
    // A named request, not a temporary in the co_await: g++ 12 mishandles aggregate temporaries passed by
    // value to a coroutine.
    Request request{std::move(method), std::move(path), std::move(query),
                    std::move(body),   timeout,         std::move(cancel)};
    Exchange answer = co_await exchange(std::move(request), readBody);
    if (answer.failure)
        co_return std::move(*answer.failure);
    if constexpr (!readBody)
        co_return Empty{};
    else
        co_return decodeAnswer<Result>(std::move(answer.body).joined());
}

} // namespace tavo
