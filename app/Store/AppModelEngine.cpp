// The engine's life in the store: start-up, restart, the long-poll loop, the account check and the
// operation runner.
#include "AppModel.h"

#include "Engine/WorkPool.h"
#include "Keychain.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcStore, "tavo.store")

namespace tavo {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kPollWaitSeconds = 25;
constexpr int kRetriesBeforeRestart = 4;

} // namespace

// ---------------------------------------------------------------- start-up and restart

void AppModel::start()
{
    if (m_engineState.isReady() && m_client)
        return;
    setEngineState(startingState());
    cancelPolling();
    // This start-up hands the engine whatever hosted clients the account holds when it builds the
    // environment.
    m_engineHostedClients.reset();
    // A newer start-up supersedes any older one still under way: the older one notices at its next step.
    runStart(++m_startGeneration);
}

void AppModel::restartEngine()
{
    cancelPolling();
    m_engine->stop();
    setClient(nullptr);
    setEngineState(startingState());
    start();
}

void AppModel::shutdown()
{
    ++m_startGeneration;
    // Quitting calls this as the event loop ends, and an aborted poll would resume through that loop: it is
    // ended here and now, letting go of its request and client instead of staying suspended until the
    // process is gone. Nothing else the loop holds is run.
    if (m_pollCancel) {
        m_pollCancel->cancelNow();
        m_pollCancel.reset();
    }
    // The app's claim on the home goes with the process: the engine has ended before, or a tavo started
    // at once could run a second engine on its store while this one still shuts down.
    m_engine->stopAndWait();
}

bool AppModel::keptWritten(std::chrono::milliseconds bound)
{
    return m_kept.flush(bound);
}

void AppModel::keepAgain()
{
    m_kept.writeAgain();
}

QString AppModel::lostByAQuit(std::chrono::milliseconds writerWait)
{
    if (m_kept.decisions().isEmpty() && m_kept.clientCopies().isEmpty())
        return {};
    const QString reason =
        m_kept.flush(writerWait) ? m_kept.whyNotKept() : QStringLiteral("its file was still being written");
    if (reason.isEmpty())
        return {};
    QStringList what;
    if (const qsizetype decisions = m_kept.decisions().size(); decisions > 0)
        what.append(decisions == 1 ? QStringLiteral("1 review decision")
                                   : QStringLiteral("%1 review decisions").arg(decisions));
    for (const KeptClientCopy &copy : m_kept.clientCopies())
        what.append(QStringLiteral("the edits of \u201c%1\u201d").arg(copy.client.name));
    return QStringLiteral("What waits for the engine could not be kept for the next start (%1): %2. If tavo "
                          "quits before the engine has it, it is lost.")
        .arg(reason, what.join(QStringLiteral(", ")));
}

void AppModel::useEngine(std::shared_ptr<EngineClient> client)
{
    cancelPolling();
    // Not started here: what it was given is not known, and it is never started again for the account.
    m_engineHostedClients.reset();
    takeEngine(std::move(client), ++m_startGeneration);
}

EngineState AppModel::startingState() const
{
    // A start-up asked for while a first-run set-up runs waits for that set-up: the set-up screen keeps
    // showing its progress instead of standing still on "starting".
    return m_setupRunning ? EngineState::settingUp(m_setupProgress) : EngineState::starting();
}

QCoro::Task<> AppModel::runStart(quint64 generation)
{
    QPointer<AppModel> self(this);
    auto stale = [&] { return !self || generation != m_startGeneration; };

    if (m_setupRunning) {
        // Two set-ups never run at once: a newer start-up waits for the one under way and takes its outcome,
        // so a set-up that failed is not run again behind the user's back.
        while (m_setupRunning) {
            co_await qCoro(this, &AppModel::setupEnded);
            if (stale())
                co_return;
        }
        if (m_setupFailure) {
            setEngineState(EngineState::failed(*m_setupFailure));
            co_return;
        }
        setEngineState(EngineState::starting());
    } else if (m_engine->needsSetup()) {
        m_setupProgress = {QStringLiteral("runtime"), QStringLiteral("Preparing")};
        setEngineState(EngineState::settingUp(m_setupProgress));
        m_setupRunning = true;
        // A named handler: this compiler destroys a capturing temporary inside a co_await expression twice,
        // which here released the store's guard one time too many.
        EngineProcess::ProgressHandler report = [self](const SetupProgress &progress) {
            if (!self)
                return;
            // Kept for a start-up that comes to wait for this set-up.
            self->m_setupProgress = progress;
            // Reports never override a failure, a start or readiness.
            if (self->m_engineState.kind == EngineState::Kind::SettingUp)
                self->setEngineState(EngineState::settingUp(progress));
        };
        const auto error = co_await m_engine->setup(std::move(report));
        if (!self)
            co_return;
        m_setupRunning = false;
        m_setupFailure = error ? std::optional<QString>(error->description()) : std::nullopt;
        Q_EMIT setupEnded();
        if (stale())
            co_return;
        if (error) {
            setEngineState(EngineState::failed(error->description()));
            co_return;
        }
        setEngineState(EngineState::starting());
    }

    QMap<QString, QString> environment =
        co_await QtConcurrent::run(&workPool(), [] { return Keychain::environment(); });
    if (stale())
        co_return;
    co_await refreshAccount();
    if (stale())
        co_return;
    // A token the account server has not accepted never reaches the engine.
    if (!m_signedIn)
        environment.remove(QStringLiteral("TAVO_ACCOUNT_TOKEN"));
    const HostedClients given{m_hostedYouTubeClient, m_hostedInstagramClient};
    if (m_hostedYouTubeClient) {
        environment.insert(QStringLiteral("TAVO_YOUTUBE_CLIENT_ID"), m_hostedYouTubeClient->id);
        environment.insert(QStringLiteral("TAVO_YOUTUBE_CLIENT_SECRET"), m_hostedYouTubeClient->secret);
    }
    if (m_hostedInstagramClient) {
        environment.insert(QStringLiteral("TAVO_INSTAGRAM_CLIENT_ID"), m_hostedInstagramClient->id);
        environment.insert(QStringLiteral("TAVO_INSTAGRAM_CLIENT_SECRET"), m_hostedInstagramClient->secret);
    }

    const auto started = co_await m_engine->start(environment);
    if (stale())
        co_return;
    if (!started.ok()) {
        setEngineState(EngineState::failed(started.error->description()));
        co_return;
    }
    m_engineHostedClients = given;
    co_await takeEngine(started.client, generation);
}

QCoro::Task<> AppModel::takeEngine(std::shared_ptr<EngineClient> client, quint64 generation)
{
    QPointer<AppModel> self(this);
    setClient(client);
    // The new loop's first request then carries no revision and is answered at once with everything.
    setRev(std::nullopt);
    m_pollFailures = 0;
    m_wholeStateAgain = false;

    const auto settings = co_await client->settings();
    if (!self || generation != m_startGeneration)
        co_return;
    // Without settings the engine is ready all the same; views read none until the next start-up.
    setSettings(settings.ok() ? std::optional<EngineSettings>(settings.value()) : std::nullopt);
    setEngineState(EngineState::ready());
    startPolling();
    resendUnsentSaves();
    resendUnansweredClipChanges();
    // An account check that answered while this engine started may have brought other hosted clients.
    lookAtHostedClients();
}

// ---------------------------------------------------------------- the account check

QCoro::Task<> AppModel::refreshAccount()
{
    QPointer<AppModel> self(this);
    const std::optional<QString> token = co_await QtConcurrent::run(
        &workPool(), [] { return Keychain::read(Keychain::Account::AccountToken); });
    if (!self)
        co_return;
    if (!token) {
        stopAccountRetry();
        setSignedIn(false);
        setAccount(std::nullopt);
        setAccountChecked(true);
        co_return;
    }
    setSignedIn(true);
    const auto me = co_await m_accountService->me(*token);
    if (!self)
        co_return;
    if (!me.ok()) {
        // The server could not be reached or failed otherwise: the user stays signed in, with what the last
        // answer brought (nothing, after a launch without the server), so the check is tried again until
        // an answer comes.
        qCInfo(lcStore).noquote() << "account check:" << me.error().description();
        setAccountChecked(true);
        retryAccountLater(me.error().status == 0);
        co_return;
    }
    if (const auto &answer = me.value()) {
        stopAccountRetry();
        setAccount(answer->account);
        setHostedYouTubeClient(answer->youtubeClient);
        setHostedInstagramClient(answer->instagramClient);
        setAccountChecked(true);
        lookAtHostedClients();
        co_return;
    }
    // The server no longer accepts the token: nothing is tried again, and the engine keeps running as it is
    // until its next start, which leaves the token out.
    stopAccountRetry();
    co_await QtConcurrent::run(&workPool(),
                               [] { Keychain::write(Keychain::Account::AccountToken, std::nullopt); });
    if (!self)
        co_return;
    setSignedIn(false);
    setAccount(std::nullopt);
    setHostedYouTubeClient(std::nullopt);
    setHostedInstagramClient(std::nullopt);
    setAccountChecked(true);
}

void AppModel::retryAccountLater(bool unreachable)
{
    if (!m_accountRetry) {
        m_accountRetry = new QTimer(this);
        m_accountRetry->setSingleShot(true);
        connect(m_accountRetry, &QTimer::timeout, this, [this] {
            // A sign-out meanwhile ends the tries; its own restart checks the account anyway.
            if (m_signedIn)
                refreshAccount();
        });
    }
    // One try waits at a time: a check the settings window or a start-up ran meanwhile does not add one.
    if (m_accountRetry->isActive())
        return;
    // A server that cannot be reached costs nothing to knock on, and the hosted clients should come within
    // seconds of its return however long it was away: its tries keep the first wait. One that answered with
    // a failure is given more room at each further failure.
    const int wait = unreachable ? m_accountRetryFirstMs : m_accountRetryMs;
    qCInfo(lcStore) << "account check: trying again in" << wait / 1000.0 << "s";
    m_accountRetry->start(wait);
    if (!unreachable)
        m_accountRetryMs = std::min(m_accountRetryMs * 2, m_accountRetryMostMs);
}

void AppModel::stopAccountRetry()
{
    if (m_accountRetry)
        m_accountRetry->stop();
    m_accountRetryMs = m_accountRetryFirstMs;
}

void AppModel::lookAtHostedClients()
{
    // Never inside the answer, the apply or the end of an operation that asks: a restart from there would
    // pull the engine out from under the code still running.
    if (m_hostedClientsLookQueued)
        return;
    m_hostedClientsLookQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_hostedClientsLookQueued = false;
            giveEngineHostedClients();
        },
        Qt::QueuedConnection);
}

bool AppModel::hostedClientsWaiting() const
{
    // A refused token signs the user out and clears the hosted clients, but that does not restart the engine:
    // only a signed-in account hands the engine other clients.
    return m_signedIn && m_engineHostedClients &&
           *m_engineHostedClients != HostedClients{m_hostedYouTubeClient, m_hostedInstagramClient};
}

void AppModel::giveEngineHostedClients()
{
    if (!hostedClientsWaiting())
        return;
    // A restart ends every request in flight and starts the engine's own work over: it waits until none
    // runs. The end of an operation and every applied snapshot look again.
    if (!m_client || !m_engineState.isReady() || m_operationsRunning > 0 || engineWorkUnderWay())
        return;
    if (m_snapshotApplied <= m_operationEndedAt) {
        // The engine's state since the last answer is not known yet: it is asked for now (unless a request
        // for it is on its way), and its apply looks again.
        if (!m_wholeStateAsked)
            resync(m_client);
        return;
    }
    qCInfo(lcStore) << "the account's hosted clients differ from the engine's: starting the engine again";
    restartEngine();
}

bool AppModel::engineWorkUnderWay() const
{
    const auto any = [](const auto &list, auto under) {
        return std::any_of(list.cbegin(), list.cend(), under);
    };
    return any(m_allVideos, [](const Video &v) { return v.latestJob && v.latestJob->isActive(); }) ||
           any(m_allClips,
               [](const Clip &c) { return c.status == u"pending" || c.status == u"rendering"; }) ||
           any(m_allPublications, [](const Publication &p) { return p.status == u"uploading"; }) ||
           any(m_allReviews, [](const Review &r) { return r.status == u"uploading"; }) ||
           any(m_agentRuns, [](const AgentRun &r) { return r.status == u"running"; });
}

// ---------------------------------------------------------------- the poll loop

void AppModel::cancelPolling()
{
    // The held request is aborted, not left to run out its 25 s: the next loop may start at once, and only
    // one snapshot request is ever outstanding. The aborted request ends its loop without a restart.
    if (m_pollCancel) {
        m_pollCancel->cancel();
        m_pollCancel.reset();
    }
    m_wholeStateAsked = false;
}

void AppModel::startPolling()
{
    cancelPolling();
    EngineCancelToken cancel;
    m_pollCancel = cancel;
    pollLoop(cancel);
}

QCoro::Task<> AppModel::pollLoop(EngineCancelToken cancel)
{
    // The loop holds the store weakly: it ends when the store is gone.
    QPointer<AppModel> self(this);
    while (self && !cancel.isCancelled() && self->m_client) {
        // An engine of ours that has ended listens no more: whatever answers on its port now is another
        // program, and neither the token nor a wait for a readable answer is for it.
        if (self->m_engine->hasEnded()) {
            self->m_pollFailures = 0;
            self->restartEngine();
            co_return;
        }
        const std::shared_ptr<EngineClient> client = self->m_client;
        // The answer is decoded against the store's lists as they are when it comes, off the GUI thread: an
        // unchanged list comes back as the store's own, and the apply then only takes what changed.
        // Made in statements of their own: g++ 12 destroys a temporary that holds captures twice when it
        // stands in a co_await expression.
        Snapshot held;
        std::function<Snapshot()> prior = [&held, self] {
            if (self)
                held = self->held();
            return held;
        };
        // Judged on the decoding thread too, against the same held lists.
        auto verdict = std::make_shared<Verdict>();
        std::function<void(const Snapshot &, const Snapshot &)> inspect =
            [verdict](const Snapshot &next, const Snapshot &prior) { *verdict = judge(next, prior); };
        const quint64 asked = ++self->m_snapshotsAsked;
        self->m_wholeStateAsked = !self->m_rev;
        auto request =
            client->snapshot(self->m_rev, kPollWaitSeconds, std::move(prior), cancel, std::move(inspect));
        const auto answer = co_await std::move(request);
        if (!self)
            co_return;
        if (cancel.isCancelled())
            co_return;
        self->m_wholeStateAsked = false;
        if (answer.ok()) {
            self->m_clipChanges.retireTaken(asked);
            self->makeAgainOverLate(answer.value(), client);
            self->apply(answer.value(), std::move(held), *verdict);
            self->m_snapshotApplied = asked;
            self->setStateUnread(std::nullopt);
            if (self->hostedClientsWaiting())
                self->lookAtHostedClients();
            // Every save that reached no engine goes now: the engine answers. Keyed on what waits, not on the
            // failures counted before this answer, which a healthy engine's silence sets back to none.
            self->resendUnsentSaves();
            self->resendUnansweredClipChanges();
            self->m_pollFailures = 0;
            // Refused meanwhile: what this answer holds may have been built before that refusal.
            if (std::exchange(self->m_wholeStateAgain, false))
                self->setRev(std::nullopt);
            continue;
        }
        const EngineFailure &failure = answer.failure();
        if (failure.isCancelled())
            co_return;
        // An answer that came and could not be read (too large, cut off, too slow, or not the record) still
        // came from something listening; no answer at all from an engine whose process does not run has
        // nothing left to wait for.
        const bool unreadable = failure.kind == EngineFailure::Kind::Decoding;
        if (!unreadable && !self->m_engine->isRunning()) {
            self->m_pollFailures = 0;
            self->restartEngine();
            co_return;
        }
        // From the first failure on, what shows is what was read before, and is said to be so: a request
        // given up has taken its whole bound already, and the next may take as long.
        self->setStateUnread(failure.message);
        if (unreadable) {
            qCWarning(lcStore).noquote() << "snapshot:" << failure.message;
            if (self->m_lastDecodeError != failure.message) {
                self->m_lastDecodeError = failure.message;
                self->show(failure.message, true);
            }
        }
        if (++self->m_pollFailures <= kRetriesBeforeRestart) {
            co_await QCoro::sleepFor(1s);
            continue;
        }
        // Failing again and again, readable or not, the engine is restarted only when it no longer answers
        // its health check: one that answers is working (an answer it sends that the app cannot read is not
        // mended by a restart), and a restart would end whatever it was cutting for nothing. Its state stays
        // said not to be up to date, and is asked for again.
        const QString unread = failure.message;
        const bool healthy = co_await client->health(cancel);
        if (!self || cancel.isCancelled() || self->m_client != client)
            co_return;
        self->m_pollFailures = 0;
        if (healthy) {
            qCWarning(lcStore).noquote() << "snapshot failing, engine healthy:" << unread;
            if (self->m_lastDecodeError != unread) {
                self->m_lastDecodeError = unread;
                self->show(unread, true);
            }
            co_await QCoro::sleepFor(1s);
            continue;
        }
        qCWarning(lcStore).noquote() << "snapshot failing, engine unhealthy: starting it again:" << unread;
        self->restartEngine();
        co_return;
    }
}

// ---------------------------------------------------------------- the operation runner

AppModel::Running::Running(AppModel *store) : m_store(store)
{
    ++store->m_operationsRunning;
    Q_EMIT store->operationsRunningChanged();
}

AppModel::Running::~Running()
{
    if (!m_store)
        return;
    --m_store->m_operationsRunning;
    m_store->m_operationEndedAt = m_store->m_snapshotsAsked;
    Q_EMIT m_store->operationsRunningChanged();
    if (m_store && m_store->m_operationsRunning == 0 && m_store->hostedClientsWaiting())
        m_store->lookAtHostedClients();
}

void AppModel::perform(std::optional<QString> confirmation, Work work, std::function<void()> failed)
{
    if (!m_client) {
        show(EngineError::engineDown().message, true);
        if (failed)
            failed();
        return;
    }
    // The work keeps the client it started with, even when the engine restarts meanwhile.
    runPerform(m_client, std::move(confirmation), std::move(work), std::move(failed));
}

QCoro::Task<> AppModel::runPerform(std::shared_ptr<EngineClient> client, std::optional<QString> confirmation,
                                   Work work, std::function<void()> failed)
{
    QPointer<AppModel> self(this);
    const Running running(this);
    // Not held: the work lets go of its client as soon as it is done with it.
    const std::weak_ptr<EngineClient> used = client;
    const std::optional<EngineFailure> failure = co_await work(std::move(client));
    if (!self)
        co_return;
    if (!failure) {
        if (confirmation)
            show(*confirmation, false);
        co_return;
    }
    show(failure->description(), true);
    if (failed)
        failed();
    // What the operation showed before its answer (a decision, a name, a request taken off the list) is
    // not what the engine holds. Whichever operation it was, the engine's state replaces it now.
    if (self)
        resync(used);
}

void AppModel::resync(const std::weak_ptr<EngineClient> &refused)
{
    // A newer engine's loop asks for everything at its start anyway; a store that does not poll has no
    // mirror to correct.
    const std::shared_ptr<EngineClient> engine = refused.lock();
    if (!engine || engine != m_client || !m_pollCancel)
        return;
    // One request for the whole state at a time: a burst of refusals must not give up a held request per
    // refusal, and each new request would start again behind the others. A refusal while one is on its way
    // asks for one more after it.
    if (m_wholeStateAsked) {
        m_wholeStateAgain = true;
        return;
    }
    // The loop's next request carries no revision: the engine answers at once with all it holds, and the
    // store takes it although its revision is the one already seen. The loop goes on with the failures it
    // counted.
    setRev(std::nullopt);
    startPolling();
}

} // namespace tavo
