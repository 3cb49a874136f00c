// The one observable store that every window reads.
//
// It owns the engine (process and client), mirrors the engine's state through one long poll, and runs every
// engine operation a view asks for. Each property has its own change signal, emitted only on real change,
// so a view redraws only for what it reads. Everything here lives on the GUI thread; there are no locks.
#pragma once

#include "StoreTypes.h"

#include "AccountService.h"
#include "ClientSaves.h"
#include "ClipChangesInFlight.h"
#include "EngineClient.h"
#include "EngineProcess.h"
#include "Records/Records.h"
// ---- store features
#include "AgentPrompt.h"
#include "InboxItem.h"
#include "Learnings.h"
#include "NavigationScreen.h"
#include "PlanCalendar.h"

#include <QDateTime>
#include <QUrl>
// ---- end of store features

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tavo {

using HostedClient = AccountService::Me::Client;

class AppModel : public QObject {
    Q_OBJECT
public:
    // The process-wide store, created on first use.
    static AppModel &shared();

    explicit AppModel(QObject *parent = nullptr);
    ~AppModel() override;

    // ---- observable state (read)
    const EngineState &engineState() const { return m_engineState; }
    const std::optional<AccountStanding> &account() const { return m_account; }
    const bool &signedIn() const { return m_signedIn; }
    const bool &signingIn() const { return m_signingIn; }
    const bool &accountChecked() const { return m_accountChecked; }
    const bool &onboardingDone() const { return m_onboardingDone; }
    const std::optional<HostedClient> &hostedYouTubeClient() const { return m_hostedYouTubeClient; }
    const std::optional<HostedClient> &hostedInstagramClient() const { return m_hostedInstagramClient; }
    const QList<Workspace> &workspaces() const { return m_workspaces; }
    const QList<Review> &allReviews() const { return m_allReviews; }
    const QList<Invoice> &allInvoices() const { return m_allInvoices; }
    const QList<Publication> &allPublications() const { return m_allPublications; }
    const QList<Video> &allVideos() const { return m_allVideos; }
    const QList<Clip> &allClips() const { return m_allClips; }
    const std::optional<QString> &workspaceId() const { return m_workspaceId; }
    const std::optional<EngineSettings> &settings() const { return m_settings; }
    const std::optional<SidebarItem> &selection() const { return m_selection; }
    const std::optional<Banner> &banner() const { return m_banner; }
    // The jobs the person started whose good ending the store told (in a banner, gone in seconds): while
    // such a job is its video's latest, the video's page keeps saying how it ended.
    const QSet<QString> &toldEndings() const { return m_toldEndings; }
    const bool &measuringReference() const { return m_measuringReference; }
    const QSet<QString> &editing() const { return m_editing; }
    const QSet<QString> &editingVideos() const { return m_editingVideos; }
    const std::optional<PlaygroundRequest> &playground() const { return m_playground; }
    const QList<Channel> &allChannels() const { return m_allChannels; }
    const QList<Watching> &allWatching() const { return m_allWatching; }
    const QList<PostingPlan> &allPlans() const { return m_allPlans; }
    const QList<Finding> &allFindings() const { return m_allFindings; }
    const QList<AgentRun> &agentRuns() const { return m_agentRuns; }
    const QList<ResourceRequest> &resourceRequests() const { return m_resourceRequests; }
    const QSet<QString> &laterRequests() const { return m_laterRequests; }
    const std::optional<QuotaPause> &quota() const { return m_quota; }
    const std::optional<Spend> &spend() const { return m_spend; }
    const Place &place() const { return m_place; }
    const QString &prompt() const { return m_prompt; }
    const std::optional<AgentRun> &agentRun() const { return m_agentRun; }
    const bool &asking() const { return m_asking; }
    const std::optional<QString> &stageClipId() const { return m_stageClipId; }
    const std::optional<QString> &stageVideoId() const { return m_stageVideoId; }
    const std::optional<QString> &calendarWeek() const { return m_calendarWeek; }
    const std::optional<LearningReport> &learningReport() const { return m_learningReport; }
    const QList<CaptionStyleInfo> &captionStyles() const { return m_captionStyles; }
    const std::optional<KnowledgeIndex> &knowledgeIndex() const { return m_knowledgeIndex; }
    const std::optional<QString> &openNotePath() const { return m_openNotePath; }
    const std::shared_ptr<EngineClient> &client() const { return m_client; }
    const std::optional<qint64> &rev() const { return m_rev; }
    const QMap<QString, QString> &knownJobStatus() const { return m_knownJobStatus; }
    const std::optional<QString> &editorClipId() const { return m_editorClipId; }
    // Whether a snapshot of an engine has been taken since launch: the mirror then holds what the user works
    // on, and an engine restart keeps it. Before that, an empty mirror says nothing about the library: it
    // is being read (or cannot be, see stateUnread), not empty.
    bool knowsEngineState() const { return m_knowsEngineState; }
    // Why the engine's latest state could not be read, while its answers come and cannot be read: what the
    // store holds is then what it read before (or nothing, before a first state: not an empty home).
    const std::optional<QString> &stateUnread() const { return m_stateUnread; }

    // ---- assignment: notifies on real change (the few without equality notify on every assignment)
    void setEngineState(EngineState value) { assign(m_engineState, std::move(value), &AppModel::engineStateChanged); }
    void setAccount(std::optional<AccountStanding> value) { assign(m_account, std::move(value), &AppModel::accountChanged); }
    void setSignedIn(bool value) { assign(m_signedIn, std::move(value), &AppModel::signedInChanged); }
    void setSigningIn(bool value) { assign(m_signingIn, std::move(value), &AppModel::signingInChanged); }
    void setAccountChecked(bool value) { assign(m_accountChecked, std::move(value), &AppModel::accountCheckedChanged); }
    void setOnboardingDone(bool value) { assign(m_onboardingDone, std::move(value), &AppModel::onboardingDoneChanged); }
    void setHostedYouTubeClient(std::optional<HostedClient> value) { m_hostedYouTubeClient = std::move(value); Q_EMIT hostedYouTubeClientChanged(); }
    void setHostedInstagramClient(std::optional<HostedClient> value) { m_hostedInstagramClient = std::move(value); Q_EMIT hostedInstagramClientChanged(); }
    void setWorkspaces(QList<Workspace> value) { assign(m_workspaces, std::move(value), &AppModel::workspacesChanged); }
    void setAllReviews(QList<Review> value) { assign(m_allReviews, std::move(value), &AppModel::allReviewsChanged); }
    void setAllInvoices(QList<Invoice> value) { assign(m_allInvoices, std::move(value), &AppModel::allInvoicesChanged); }
    void setAllPublications(QList<Publication> value) { assign(m_allPublications, std::move(value), &AppModel::allPublicationsChanged); }
    void setAllVideos(QList<Video> value) { assign(m_allVideos, std::move(value), &AppModel::allVideosChanged); }
    void setAllClips(QList<Clip> value) { assign(m_allClips, std::move(value), &AppModel::allClipsChanged); }
    // The current client as chosen from outside the store (the switcher, a test): an engine answer that
    // comes later does not choose another one over it.
    void setWorkspaceId(std::optional<QString> value);
    void setSettings(std::optional<EngineSettings> value) { assign(m_settings, std::move(value), &AppModel::settingsChanged); }
    void setSelection(std::optional<SidebarItem> value) { assign(m_selection, std::move(value), &AppModel::selectionChanged); }
    void setBanner(std::optional<Banner> value) { assign(m_banner, std::move(value), &AppModel::bannerChanged); }
    void setToldEndings(QSet<QString> value) { assign(m_toldEndings, std::move(value), &AppModel::toldEndingsChanged); }
    void setMeasuringReference(bool value) { assign(m_measuringReference, std::move(value), &AppModel::measuringReferenceChanged); }
    void setEditing(QSet<QString> value) { assign(m_editing, std::move(value), &AppModel::editingChanged); }
    void setEditingVideos(QSet<QString> value) { assign(m_editingVideos, std::move(value), &AppModel::editingVideosChanged); }
    void setPlayground(std::optional<PlaygroundRequest> value) { m_playground = std::move(value); Q_EMIT playgroundChanged(); }
    void setAllChannels(QList<Channel> value) { assign(m_allChannels, std::move(value), &AppModel::allChannelsChanged); }
    void setAllWatching(QList<Watching> value) { assign(m_allWatching, std::move(value), &AppModel::allWatchingChanged); }
    void setAllPlans(QList<PostingPlan> value) { assign(m_allPlans, std::move(value), &AppModel::allPlansChanged); }
    void setAllFindings(QList<Finding> value) { assign(m_allFindings, std::move(value), &AppModel::allFindingsChanged); }
    void setAgentRuns(QList<AgentRun> value) { assign(m_agentRuns, std::move(value), &AppModel::agentRunsChanged); }
    void setResourceRequests(QList<ResourceRequest> value) { assign(m_resourceRequests, std::move(value), &AppModel::resourceRequestsChanged); }
    // Kept in the user defaults as well, so that what was put off stays put off at the next start.
    void setLaterRequests(QSet<QString> value);
    void setQuota(std::optional<QuotaPause> value) { assign(m_quota, std::move(value), &AppModel::quotaChanged); }
    void setSpend(std::optional<Spend> value) { assign(m_spend, std::move(value), &AppModel::spendChanged); }
    void setPlace(Place value) { assign(m_place, std::move(value), &AppModel::placeChanged); }
    void setPrompt(QString value) { assign(m_prompt, std::move(value), &AppModel::promptChanged); }
    void setAgentRun(std::optional<AgentRun> value) { assign(m_agentRun, std::move(value), &AppModel::agentRunChanged); }
    void setAsking(bool value) { assign(m_asking, std::move(value), &AppModel::askingChanged); }
    void setStageClipId(std::optional<QString> value) { assign(m_stageClipId, std::move(value), &AppModel::stageClipIdChanged); }
    void setStageVideoId(std::optional<QString> value) { assign(m_stageVideoId, std::move(value), &AppModel::stageVideoIdChanged); }
    void setCalendarWeek(std::optional<QString> value) { assign(m_calendarWeek, std::move(value), &AppModel::calendarWeekChanged); }
    void setLearningReport(std::optional<LearningReport> value) { assign(m_learningReport, std::move(value), &AppModel::learningReportChanged); }
    void setCaptionStyles(QList<CaptionStyleInfo> value) { assign(m_captionStyles, std::move(value), &AppModel::captionStylesChanged); }
    void setKnowledgeIndex(std::optional<KnowledgeIndex> value) { assign(m_knowledgeIndex, std::move(value), &AppModel::knowledgeIndexChanged); }
    void setOpenNotePath(std::optional<QString> value) { assign(m_openNotePath, std::move(value), &AppModel::openNotePathChanged); }
    void setClient(std::shared_ptr<EngineClient> value) { m_client = std::move(value); Q_EMIT clientChanged(); }
    void setRev(std::optional<qint64> value) { assign(m_rev, std::move(value), &AppModel::revChanged); }
    void setKnownJobStatus(QMap<QString, QString> value) { assign(m_knownJobStatus, std::move(value), &AppModel::knownJobStatusChanged); }
    void setEditorClipId(std::optional<QString> value) { assign(m_editorClipId, std::move(value), &AppModel::editorClipIdChanged); }
    void setStateUnread(std::optional<QString> value) { assign(m_stateUnread, std::move(value), &AppModel::stateUnreadChanged); }

Q_SIGNALS:
    // A first-run set-up ended (internal: a newer start-up waits for it instead of running its own).
    void setupEnded();
    void engineStateChanged();
    void accountChanged();
    void signedInChanged();
    void signingInChanged();
    void accountCheckedChanged();
    void onboardingDoneChanged();
    void hostedYouTubeClientChanged();
    void hostedInstagramClientChanged();
    void workspacesChanged();
    void allReviewsChanged();
    void allInvoicesChanged();
    void allPublicationsChanged();
    void allVideosChanged();
    void allClipsChanged();
    void workspaceIdChanged();
    void settingsChanged();
    void selectionChanged();
    void bannerChanged();
    void toldEndingsChanged();
    void measuringReferenceChanged();
    void editingChanged();
    void editingVideosChanged();
    void playgroundChanged();
    // `add(input)` failed for this text (trimmed), for the reason `why` the error banner shows.
    void linkRefused(const QString &link, const QString &why);
    void allChannelsChanged();
    void allWatchingChanged();
    void allPlansChanged();
    void allFindingsChanged();
    void agentRunsChanged();
    void resourceRequestsChanged();
    void laterRequestsChanged();
    void quotaChanged();
    void spendChanged();
    void placeChanged();
    void promptChanged();
    void agentRunChanged();
    void askingChanged();
    void stageClipIdChanged();
    void stageVideoIdChanged();
    void calendarWeekChanged();
    void learningReportChanged();
    void captionStylesChanged();
    void knowledgeIndexChanged();
    void openNotePathChanged();
    void clientChanged();
    void revChanged();
    void knownJobStatusChanged();
    void editorClipIdChanged();
    void stateUnreadChanged();
    // The first snapshot since launch was taken: knowsEngineState() holds from now on. A first state that
    // holds nothing changes no list, so this is the one news of it.
    void knowsEngineStateChanged();

public:
    // ---- per-client views and derived values. The clip lists are kept between reads while what they come
    // from stays, and handed out shared: they are returned const so that reading one (a range-for over the
    // call, say) never copies every clip in it.
    std::optional<Workspace> workspace() const;
    const QList<Video> videos() const;
    const QList<Clip> clips() const;
    const QList<Clip> clips(const QString &videoId) const;
    QList<PostingPlan> plans() const;
    QList<Channel> channels() const;
    QList<Publication> publications() const;
    QList<Invoice> invoices() const;
    QList<Review> reviews() const;
    QList<Review> reviews(const QString &videoId) const;
    QList<Finding> findings() const;
    const QList<Clip> reviewQueue() const;
    const QList<Clip> approved() const;
    // reviewQueue().size() and approved().size(), counted without making the lists: a count shown beside a
    // place should not copy every clip of the client at each change of one.
    qsizetype reviewQueueCount() const;
    qsizetype approvedCount() const;
    // How many of the client's clips `counted` holds for, without copying them; kept, for that function,
    // until the client's clips change.
    qsizetype countClips(bool (*counted)(const Clip &)) const;
    // Moves on whenever the client's clips may have changed, when clips() hands out a new list.
    quint64 clipsGeneration() const;
    QList<Clip> approved(const QString &videoId) const;
    qint64 reviewCount(const Workspace &client) const;
    QList<Job> activeJobs() const;
    std::optional<Video> video(const QString &id) const;
    std::optional<Channel> channel(const std::optional<QString> &id) const;
    void select(const Workspace &client);
    bool needsOnboarding() const;
    bool shareReady() const;

    // ---- banners
    // Shows a banner for 3 s (information) or 6 s (error). A timer clears only a banner equal to the one it
    // showed, so a newer, different banner is never cleared by an older timer.
    void show(const QString &message, bool error = false);
    // Shows a banner that stays until the user closes it (closeBanner): a later banner shows over it for its
    // time, and then it shows again.
    void showUntilClosed(const QString &message, bool error = false);
    // The user closed the banner that stays until closed.
    void closeBanner();

    // ---- the engine's life
    // Brings the engine up unless it is already up: set-up when needed, key store, account check, start,
    // settings, then the poll loop. Returns at once; the outcome shows in engineState.
    void start();
    // Tears the running engine down and starts it again.
    void restartEngine();
    // Cancels the poll loop, stops the engine and waits until it has ended (the app's quit).
    void shutdown();
    // What waits for the engine that a quit now would lose, as it could not be kept for the next start (the
    // settings folder cannot be written, or its file was still being written after `writerWait`), in a
    // sentence for the user; empty when nothing would be lost.
    QString lostByAQuit(std::chrono::milliseconds writerWait);
    // Whether the file of what waits for the engine holds all of it (or its failure is known), the writer
    // waited for `bound` at most.
    bool keptWritten(std::chrono::milliseconds bound);
    // After a write of that file that failed, writes it again now (a quit asks of the disk as it is now).
    void keepAgain();
    // Takes the client of an engine that already runs as a start-up takes the one it started: no revision,
    // the engine's settings, ready, then the poll loop. Public so that tests can hand the store an engine of
    // their own.
    void useEngine(std::shared_ptr<EngineClient> client);
    // The account check: reads the token, asks the account server, sets signedIn, account and the hosted
    // clients. Never fails. One that could not reach the server (or that the server failed) is tried again
    // on its own while the user stays signed in; hosted clients that differ from those the running engine
    // was started with reach it through an engine restart, once nothing under way would be cut off by one.
    QCoro::Task<> refreshAccount();
    // The wait between tries of an account check while the server cannot be reached; for a server that
    // answered with a failure, the first wait, doubled at each further failure up to `mostMs` (tests
    // shorten both).
    void setAccountRetry(int firstMs, int mostMs)
    {
        m_accountRetryFirstMs = m_accountRetryMs = firstMs;
        m_accountRetryMostMs = mostMs;
    }

    EngineProcess &engine() { return *m_engine; }
    AccountService &accountService() { return *m_accountService; }

    // ---- the operation runner
    // The work of one operation: one or more engine calls; a failure value when one of them failed.
    using Work = std::function<QCoro::Task<std::optional<EngineFailure>>(std::shared_ptr<EngineClient>)>;
    // Runs `work` with the engine client and reports the outcome as a banner: `confirmation` on success
    // (none shows nothing), the failure's sentence as an error, then `failed`, and then the engine's whole
    // state is asked for at once, so that nothing the operation showed before its answer reads as done.
    // Without an engine: "The engine isn't running yet." and `failed`, at once. Never throws; returns at
    // once.
    void perform(std::optional<QString> confirmation, Work work, std::function<void()> failed = {});
    // The operations sent and not yet answered (with what their answers do to the store done): a caller
    // that must see an operation's whole effect, such as a test, waits for operationsRunningChanged to
    // bring this to nought.
    int operationsRunning() const { return m_operationsRunning; }
    template <class T>
    static std::optional<EngineFailure> failureOf(const EngineResult<T> &result)
    {
        return result.ok() ? std::nullopt : std::optional<EngineFailure>(result.failure());
    }

    // ---- the mirror
    // The only way engine data enters the store. Public so that tests can feed snapshots directly.
    void apply(const Snapshot &snapshot);
    // A large state's lists cost the GUI thread a record-by-record comparison at every revision. The poll
    // compares them on a worker thread instead: `held` is taken on the GUI thread (it shares the store's
    // lists), the answer is decoded against it there (decodeSnapshot with a prior state; shareUnchanged does
    // the same for a snapshot already decoded), and apply(next, held) then tells an unchanged list by its
    // shared identity and a changed one by the worker's verdict, while the store still holds what was
    // compared. Lists the store changed meanwhile are compared again. Either apply frees the lists it
    // replaces on a worker thread: tens of thousands of records take longer to free than a frame lasts.
    Snapshot held() const;
    static void shareUnchanged(Snapshot &next, const Snapshot &held);
    // What the worker finds beside the decode, which would otherwise walk tens of thousands of records on
    // the GUI thread: whether every clip of `next` is where `held` had one of the same video and job (a
    // rename or a decision leaves the clip index standing). The apply takes it only while the store still
    // holds the clips it was judged against, and judges again otherwise.
    struct Verdict {
        bool clipPlacesKept = false;
        // With the places kept: where the clips that changed are, so that the lists made from the client's
        // clips are mended instead of made again.
        QList<qsizetype> changedClips;
    };
    static Verdict judge(const Snapshot &next, const Snapshot &held);
    void apply(const Snapshot &snapshot, Snapshot held, std::optional<Verdict> verdict = std::nullopt);

    // How a finished or failed cut is told to the user while the app is not active. Replaceable for tests.
    using Notifier = std::function<void(const QString &title, const QString &body)>;
    void setNotifier(Notifier notifier) { m_notifier = std::move(notifier); }

    // Banner durations, shortened by tests.
    void setBannerDurations(int infoMs, int errorMs) { m_infoMs = infoMs, m_errorMs = errorMs; }

    // ---- store features
    // Navigation. The screen follows the place and the sidebar's selection; the calendar is a place.
    Screen screen() const;
    void go(const Screen &to);

    // The needs-you inbox and the status lines of the sidebar's foot.
    enum class StatusDot { Go, Wait, Stop };
    struct StatusLine {
        StatusDot dot = StatusDot::Go;
        QString text;
        bool operator==(const StatusLine &) const = default;
    };
    // Failed cuts, change requests, clips to review, proposed plans, channels to reconnect, then the picture
    // requests put off with "Later" (one item for them all), in that order.
    QList<InboxItem> inboxItems() const;
    // The inbox without the clips to review.
    QList<InboxItem> needsYouItems() const;
    StatusLine statusLine() const;
    // The status line of an engine that is not ready ("Setting up", "Starting", "Engine stopped"), whose
    // state cannot be read, or whose first state is still being read (`stateKnown` false): "Reading the
    // library", never "Ready" for a library nobody has read yet; none once it is ready and read. Whatever
    // follows a job tells the engine's state by this, as the status foot does: a job's progress read before
    // is no longer the job's.
    static std::optional<StatusLine> engineLine(const EngineState &state, bool stateUnread = false,
                                                bool stateKnown = true);
    static QString readingText();
    std::optional<QString> quotaLine() const;
    std::optional<QString> spendLine() const;

    // The agent prompt and its runs.
    std::optional<AgentRun> currentRun() const;
    QList<AgentRun> recentRuns() const;
    void submitPrompt();
    void runCurrentPlan();
    void cancelCurrentPlan();
    void undo(const AgentRun &run);
    static bool looksLikeVideo(const QString &text) { return AgentPrompt::looksLikeVideo(text); }
    static std::optional<AgentQuestion> question(const AgentRun &run) { return AgentPrompt::question(run); }

    // Channels. Changes and imports put the engine's answer in place at once.
    void connectChannel(const QString &platform);
    void update(const Channel &channel, const ChannelPatch &patch);
    void importHistory(const Channel &channel);
    void forget(const Channel &channel);

    // Watching the client's own channel, and other creators' accounts.
    std::optional<QString> watchLine() const;
    std::optional<Watching> watching() const;
    void watchAccount(const QString &url, std::function<void(bool)> done);
    void checkAgain(const WatchedAccount &account);
    void stopWatching(const WatchedAccount &account);

    // The weekly posting calendar.
    QString shownWeek() const;
    std::optional<PostingPlan> plan(const QString &weekStart) const;
    std::optional<Channel> mainChannel() const;
    QList<CalendarEntry> entries(const QString &weekStart) const;
    std::optional<CalendarCell> cell(const CalendarEntry &entry, const QString &weekStart) const;
    std::optional<Clip> clip(const QString &clipId) const;
    QList<Clip> unplannedClips(const QString &weekStart) const;
    void place(const QString &clipId, const Channel &on, qint64 day, const QString &slot);
    void removeFromPlan(const QString &clipId);
    void draftShownWeek();
    void approve(const PostingPlan &plan);
    void reject(const PostingPlan &plan);
    std::optional<ChannelLift> recentLift(const Channel &channel, qint64 days) const;
    static std::optional<Outcome> latestOutcome(const std::optional<Publication> &publication)
    {
        return PlanCalendar::latestOutcome(publication);
    }

    // Learnings, caption styles and the notes vault.
    void loadLearnings();
    void loadCaptionStyles();
    std::optional<CaptionStyleInfo> captionStyle(const std::optional<QString> &id) const;
    void learnNow();
    void rebuildVault();
    // The engine's brief for a stage of its work for the current client; none when it cannot be had.
    QCoro::Task<std::optional<DecisionBrief>> brief(QString stage);
    QList<Finding> shownFindings() const;
    QList<Experiment> experiments() const;
    QString scopeLabel(const QString &scope, const QString &scopeId) const;
    std::optional<QUrl> noteURL(const QString &path) const;
    std::optional<QString> noteText(const QString &path) const;
    void openNote(const std::optional<QString> &path);
    std::optional<KnowledgeIndex::Note> note(const QString &linked) const;
    void revealNote(const std::optional<QString> &path);

    // Shows the file or folder selected in the desktop's file manager (the revealer when one is set).
    void reveal(const QUrl &file);
    // Opens a web address in the user's browser; anything but http and https is refused, so an address from
    // outside never starts a program or opens a file.
    void openInBrowser(const QUrl &address);

    // What shows a file selected in the file manager, and the clock: replaceable for tests.
    using Revealer = std::function<void(const QUrl &)>;
    void setRevealer(Revealer revealer) { m_revealer = std::move(revealer); }
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // Put an earlier instruction back into the prompt: the prompt bar takes the keyboard focus.
    void tavoFocusPrompt();

public:
    // ---- end of store features

    // ---- operations
    // Links of the tavo:// scheme. The text is read as written: its scheme and host are compared
    // case-sensitively, which a QUrl (it lower-cases both) can no longer tell; pass the text when there is
    // one. An "add" link is not run at once: it waits as a pending add for the user's yes.
    void handle(const QString &link);
    void handle(const QUrl &link);
    // Options for a cut limited to these topics of the current client; none without topics or client.
    std::optional<JobOptionsPatch> focusOptions(const QList<QString> &topics) const;

    // A video handed over by an "add" link (another program or a web page), waiting for the user to confirm.
    struct PendingAdd {
        QUuid id = QUuid::createUuid();
        std::optional<QString> url;
        std::optional<QString> path;
        QList<QString> focus;
        bool operator==(const PendingAdd &) const = default;
    };
    // The pending add to ask about now; the next one follows once it is confirmed or dropped.
    std::optional<PendingAdd> pendingAdd() const;
    // "Add": once the engine is ready and its first state read, adds the link (limited to the topics) and
    // the file.
    void confirmPendingAdd(const QUuid &id);
    // "Cancel": forgets the pending add.
    void dropPendingAdd(const QUuid &id);
    // How often and how far apart readiness (the engine ready and its first state read) is tested before a
    // confirmed add is given up (tests shorten it).
    void setReadyWait(int tests, int intervalMs) { m_readyTests = tests, m_readyIntervalMs = intervalMs; }

    // Videos and jobs.
    // A typed link or path the engine refuses (or that finds no engine running) comes back in `linkRefused`
    // after the error banner, so that what was typed is not lost with the sheet that sent it.
    // How an add ended, for a caller that still shows what was typed: none when the engine took it, else
    // the reason the banner gave. Such a caller keeps the text, so no `linkRefused` goes out for it.
    using AddEnded = std::function<void(std::optional<QString> refusal)>;
    void add(const QString &input, std::optional<JobOptionsPatch> options = std::nullopt,
             AddEnded ended = {});
    // Several dropped at once: each its own cut on the current client, added in the order given. `leftOut`,
    // when given, says what of the drop was not added, as the last banner, so the adds' own do not hide it.
    void add(const QList<QUrl> &items, const QString &leftOut = {});
    void add(const QUrl &file, std::optional<JobOptionsPatch> options = std::nullopt,
             std::function<void()> failed = {}, std::function<void()> added = {});
    void recut(const Video &video, const JobOptionsPatch &options);
    void editVideo(const Video &video, const QString &prompt);
    void swapHostAndGuest(const Video &video);
    void moreClips(const Video &video, qint64 count, const QString &prompt);
    void cancel(const Job &job);
    void retry(const Job &job);
    void rerender(const Video &video);
    void delete_(const Video &video, bool moveFiles);

    // Clips. Decisions and names change in the store at once; answers that carry the clip replace it.
    void setReview(const Clip &clip, const QString &review);
    // `failed` runs after the error banner when the engine refuses the names (or is not running).
    void rename(const Clip &clip, const QString &title, const QString &description,
                const std::optional<QString> &hook, std::function<void()> failed = {});
    void useHeadline(const Clip &clip, const QString &headline);
    void edit(const Clip &clip, const QString &prompt);
    // `failed` runs after the error banner when the engine refuses the cut (or is not running), so that the
    // editor can give the edit back.
    void cut(const Clip &clip, const ClipCutBody &body, std::function<void()> failed = {});
    void restore(const Clip &clip, const ClipVersion &version);
    // The clip's words; none without an engine, on any failure or once `cancel` is cancelled.
    QCoro::Task<std::optional<QList<TranscriptWord>>> transcript(Clip clip, EngineCancelToken cancel = {});

    // Picture requests.
    std::optional<ResourceRequest> nextRequest() const;
    // How many requests wait to be offered, the one offered now included: open and not put off, in front of
    // the cut playground and the clip editor as well.
    qsizetype waitingRequests() const;
    // The title of the video a request's clip comes from; none while the store does not hold that video.
    std::optional<QString> requestVideoTitle(const ResourceRequest &request) const;
    void answer(const ResourceRequest &request, const std::optional<QUrl> &file, const QString &link,
                const QString &note);
    void skip(const ResourceRequest &request);
    void later(const ResourceRequest &request);

    // Clients.
    // Once the engine has made it, the new client becomes the current one and its page opens (unless another
    // client was chosen meanwhile); a failure is said, and leaves the client and the page as they were.
    void createWorkspace(const QString &name, const QString &color);
    // Takes `client` as the stored copy at once and sends it; a copy equal to the stored one sends nothing,
    // unless the engine refused the stored copy when it was last sent. A refusal leaves the copy in place
    // and calls `failed`. So does a save that reaches no engine; its copy then also outlives snapshots and is
    // sent again once an engine answers.
    void save(const Workspace &client, std::function<void()> failed = {});
    void delete_(const Workspace &client);
    void setLogo(const Workspace &client, const std::optional<QUrl> &file);
    void addReference(const Workspace &client, const QString &source, const QString &label);
    void removeReference(const Workspace &client, const ClipReference &reference);
    void connectYouTube(const Workspace &client);
    void importChannelHistory(const Workspace &client);
    // Not through the runner: the caller shows the failure itself.
    QCoro::Task<EngineResult<Strategy>> draftStrategy(QString prompt, Workspace client);

    // Publishing, client review, invoices and the engine's settings.
    void publish(const QList<Clip> &clips, const QString &privacy,
                 const std::optional<PublishSchedule> &schedule);
    void cancel(const Publication &publication);
    void retry(const Publication &publication);
    void refreshPerformance();
    void sendForReview(const QList<Clip> &clips, const QString &title, const QString &note);
    void takeDown(const Review &review);
    void createInvoice();
    // Saves `client` as save() does when it differs from the stored copy and, once the engine has stored it,
    // raises the month's invoice for it; a failed save raises nothing. One request after the other, so the
    // invoice bills the plan just saved.
    void saveAndCreateInvoice(const Workspace &client);
    void invoiceAction(const Invoice &invoice, const QString &action, const std::optional<QString> &done);
    void refreshInvoices();
    // `settled`, when given, runs once the save has ended, stored or failed (the settings window sends a
    // typed model name one save at a time).
    void save(const SettingsUpdate &update, std::function<void()> settled = {});
    std::optional<Publication> publication(const Clip &clip) const;

    // The account: browser sign-in and sign-out both restart the engine, which learns of the token only
    // through its environment.
    void signIn();
    void signOut();
    void cancelSignIn();

    // Opens an address the engine handed back in the user's browser; replaceable for tests.
    using BrowserOpener = std::function<void(const QUrl &)>;
    void setBrowserOpener(BrowserOpener opener) { m_browserOpener = std::move(opener); }

Q_SIGNALS:
    void pendingAddChanged();
    void operationsRunningChanged();
    // A sign-in came back from the browser: the application comes to the front.
    void activationRequested();

public:
    // ---- end of operations

private:
    EngineState m_engineState;
    std::optional<AccountStanding> m_account;
    bool m_signedIn = false;
    bool m_signingIn = false;
    bool m_accountChecked = false;
    bool m_onboardingDone = false;
    std::optional<HostedClient> m_hostedYouTubeClient;
    std::optional<HostedClient> m_hostedInstagramClient;
    QList<Workspace> m_workspaces;
    // Decisions and client copies waiting for the engine, kept for the next start until it has them.
    KeptChanges m_kept;
    // The client copies on their way to the engine: what waits to be sent again, what the engine refused.
    ClientSaves m_clientSaves;
    // The client copies an earlier run kept unsent, until a snapshot shows whether their clients are there.
    QHash<QString, KeptClientCopy> m_copiesToRestore = m_kept.clientCopies();
    bool m_notReadSaid = false; // what an earlier run kept that could not be read has been said
    // Clients this store created whose creation no snapshot has shown yet (see apply).
    QSet<QString> m_createdNotListed;
    QList<Review> m_allReviews;
    QList<Invoice> m_allInvoices;
    QList<Publication> m_allPublications;
    QList<Video> m_allVideos;
    QList<Clip> m_allClips;
    std::optional<QString> m_workspaceId;
    // Counts the choices made through setWorkspaceId, so that an answer can tell whether one was made while
    // it was under way.
    quint64 m_workspaceChoices = 0;
    std::optional<EngineSettings> m_settings;
    std::optional<SidebarItem> m_selection = SidebarItem::of(SidebarItem::Kind::Library);
    std::optional<Banner> m_banner;
    // The banner shown until the user closes it, also while a later one shows over it.
    std::optional<Banner> m_bannerUntilClosed;
    bool m_measuringReference = false;
    QSet<QString> m_editing;
    QSet<QString> m_editingVideos;
    std::optional<PlaygroundRequest> m_playground;
    QList<Channel> m_allChannels;
    QList<Watching> m_allWatching;
    QList<PostingPlan> m_allPlans;
    QList<Finding> m_allFindings;
    QList<AgentRun> m_agentRuns;
    QList<ResourceRequest> m_resourceRequests;
    QSet<QString> m_laterRequests;
    std::optional<QuotaPause> m_quota;
    std::optional<Spend> m_spend;
    Place m_place = Place::Inbox;
    QString m_prompt;
    std::optional<AgentRun> m_agentRun;
    bool m_asking = false;
    std::optional<QString> m_stageClipId;
    std::optional<QString> m_stageVideoId;
    std::optional<QString> m_calendarWeek;
    std::optional<LearningReport> m_learningReport;
    QList<CaptionStyleInfo> m_captionStyles;
    std::optional<KnowledgeIndex> m_knowledgeIndex;
    std::optional<QString> m_openNotePath;
    std::shared_ptr<EngineClient> m_client;
    std::optional<qint64> m_rev;
    bool m_knowsEngineState = false;
    std::optional<QString> m_stateUnread;
    QMap<QString, QString> m_knownJobStatus;
    // The videos the job states above were last read from.
    QList<Video> m_transitionsOf;
    // Jobs the person started (a cut again, more clips, a retry) and waits on: how each ends is told in a
    // banner, in the engine's words, as the page shows no finished job.
    QSet<QString> m_awaitedJobs;
    QSet<QString> m_toldEndings;
    // Tells how an awaited job ended, once it has; answers whether it had.
    bool tellEnd(const Job &job);
    // The engine's answer to an operation that started `job`: its end is told when a snapshot shows it.
    void awaitEnd(const Job &job);
    // What an operation that starts a job hands its answer to.
    static std::function<std::optional<EngineFailure>(const Job &)> awaiting(QPointer<AppModel> store);
    std::optional<QString> m_editorClipId;

    template <class T, class Signal>
    void assign(T &field, T value, Signal signal)
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }
    void notifyTransitions(const QList<Video> &videos);
    // What an apply replaced, freed on a worker thread once the apply is done.
    using Retired = std::vector<std::any>;
    void applySnapshot(const Snapshot &snapshot, const Snapshot *held, const std::optional<Verdict> &verdict,
                       Retired &retired);
    static void release(Retired retired);
    // Where each video's clips are in the store's clip list, in list order: the per-video
    // reads would otherwise walk every clip of every client. Made again on the first read after the list
    // changed; it holds the list it was made from, so its identity tells (an address alone could be reused).
    struct ClipIndex {
        QList<Clip> of;
        QHash<QString, QList<qsizetype>> byVideo;
    };
    const ClipIndex &clipIndex() const;
    // The current client's clips and the lists made from them, which several views read again at every
    // change of the store: made once per change of what they come from. A job's progress replaces the
    // video list but leaves the client's videos as they are, so those lists stay. Like the clip index, it
    // holds the lists it was made from.
    struct ClientClips {
        // Whether the parts read from the videos are made: an empty list is shared with every other one.
        bool videosRead = false;
        QList<Video> videosOf;
        std::optional<QString> client;
        QStringList videoIds;
        QList<Video> videos;
        // Where each video is in the store's list; kept while every video stays where it was.
        QStringList allIds;
        QHash<QString, qsizetype> videoAt;
        QList<Clip> clipsOf;
        std::optional<QList<Clip>> clips;
        // Where each of `clips` is in the store's list (ascending).
        QList<qsizetype> clipsAt;
        std::optional<QList<Clip>> reviewQueue;
        std::optional<QList<Clip>> approved;
        std::optional<qsizetype> reviewQueueCount;
        std::optional<qsizetype> approvedCount;
        std::vector<std::pair<bool (*)(const Clip &), qsizetype>> counts;
        // Forgets what was made from the client's clips.
        void clipsChanged(quint64 &generation)
        {
            clips.reset();
            reviewQueue.reset();
            approved.reset();
            reviewQueueCount.reset();
            approvedCount.reset();
            counts.clear();
            asks.clear();
            ++generation;
        }
        // By video id, with the latest job they were read for.
        QHash<QString, std::pair<QString, QList<Clip>>> ofVideo;
        // What each video's clips ask of the user (the inbox's changes and review items), by video id, with
        // the latest job they were read for.
        struct Asks {
            std::optional<QString> jobId;
            QList<QString> changes;
            QList<QString> waiting;
        };
        QHash<QString, Asks> asks;
    };
    ClientClips &clientClips() const;
    // Mends the lists made from the client's clips for `next`, which differs from the store's clips only at
    // `changed` (every clip in its place); false where they must be made again instead.
    bool mendClientClips(const QList<Clip> &next, const QList<qsizetype> &changed);
    // Where the client's clips are in the store's list, in its order.
    QList<qsizetype> clientClipPositions() const;
    qsizetype countClientClips(bool (*counted)(const Clip &)) const;
    ClientClips::Asks asksOf(const Video &video) const;
    const Video *findVideo(const QString &id) const;
    // Takes `value` and notifies unless it is the list the store holds: by shared identity, by the worker's
    // verdict against `compared` (which `field` still is), or else record by record.
    template <class T, class Signal>
    void mirror(QList<T> &field, const QList<T> &value, const QList<T> *compared, Signal signal, Retired &retired)
    {
        if (field.isSharedWith(value))
            return;
        const bool knownChanged = compared && field.isSharedWith(*compared) && !value.isSharedWith(*compared);
        if (!knownChanged && field == value)
            return;
        retired.emplace_back(std::move(field));
        field = value;
        Q_EMIT(this->*signal)();
    }
    QCoro::Task<> runStart(quint64 generation);
    QCoro::Task<> takeEngine(std::shared_ptr<EngineClient> client, quint64 generation);
    EngineState startingState() const;
    // Clears the banner once its deadline on the boot clock has passed, if it is still the one shown.
    void clearBannerAt(Banner shown, qint64 deadlineMs);
    QCoro::Task<> runPerform(std::shared_ptr<EngineClient> client, std::optional<QString> confirmation, Work work,
                             std::function<void()> failed);
    void startPolling();
    QCoro::Task<> pollLoop(EngineCancelToken cancel);
    void cancelPolling();
    // Asks the engine that `refused` an operation for its whole state now, in place of the change the poll
    // waits for: a refusal changes nothing there, so no change would come to correct what the store showed.
    void resync(const std::weak_ptr<EngineClient> &refused);

    // Counts one operation as running for as long as it lives, in the frame of the coroutine that runs it.
    class Running {
    public:
        explicit Running(AppModel *store);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        QPointer<AppModel> m_store;
    };
    int m_operationsRunning = 0;

    std::unique_ptr<EngineProcess> m_engine;
    AccountService *m_accountService = nullptr;
    // Start-ups never overlap in effect: each one checks after every wait that it is still the newest.
    quint64 m_startGeneration = 0;
    bool m_setupRunning = false;
    // The running set-up's last report, and the outcome of the last set-up to end.
    SetupProgress m_setupProgress;
    std::optional<QString> m_setupFailure;
    std::optional<EngineCancelToken> m_pollCancel;

    // The account check tried again: the next wait, and the timer that waits it (made at the first failure).
    int m_accountRetryFirstMs = 10000;
    int m_accountRetryMostMs = 300000;
    int m_accountRetryMs = 10000;
    QTimer *m_accountRetry = nullptr;
    void retryAccountLater(bool unreachable);
    void stopAccountRetry();
    // The hosted clients travel to the engine in its environment only: the ones the running engine was
    // started with, none while a start-up is under way or for an engine the store did not start itself.
    struct HostedClients {
        std::optional<HostedClient> youtube;
        std::optional<HostedClient> instagram;
        bool operator==(const HostedClients &) const = default;
    };
    std::optional<HostedClients> m_engineHostedClients;
    // The account's hosted clients differ from the running engine's: it is started again once idle.
    bool hostedClientsWaiting() const;
    bool m_hostedClientsLookQueued = false;
    // Looks, from the event loop, whether the engine should be started again for the hosted clients.
    void lookAtHostedClients();
    void giveEngineHostedClients();
    // Work the engine does on its own that a restart would cut off or start over: a cut, a render, an
    // upload, an agent run.
    bool engineWorkUnderWay() const;
    // What an operation started (the job of an add or a Cut Again) shows only in a snapshot asked for after
    // its answer: until one is applied, the mirror cannot tell whether work is under way. The
    // m_snapshotsAsked of the last snapshot applied, and when the last operation ended.
    quint64 m_snapshotApplied = 0;
    quint64 m_operationEndedAt = 0;

    // The poll's failures in a row, answers that could not be read among them, kept across the loops a
    // refusal starts: asking again does not make an engine that runs but does not answer look any healthier.
    int m_pollFailures = 0;
    // A request for the engine's whole state is on its way; a refusal meanwhile asks for one more after it.
    bool m_wholeStateAsked = false;
    bool m_wholeStateAgain = false;
    // Snapshot requests started so far, so that a change the engine took is known to be in every snapshot
    // asked for after its answer came.
    quint64 m_snapshotsAsked = 0;
    QString m_lastDecodeError;
    void post(const QString &title, const QString &body);

    Notifier m_notifier;
    int m_infoMs = 3000;
    int m_errorMs = 6000;

    // ---- store features (private)
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    QCoro::Task<> sendPrompt(std::shared_ptr<EngineClient> client, AgentAsk ask);
    QCoro::Task<> fetchLearnings(std::shared_ptr<EngineClient> client, QString workspaceId);
    QCoro::Task<> fetchCaptionStyles(std::shared_ptr<EngineClient> client);
    // Changes made in place notify even when the new value equals the old one.
    void replaceAgentRunInPlace(const AgentRun &run);
    void replaceChannelInPlace(const Channel &channel);
    void removeChannelInPlace(const QString &channelId);
    Revealer m_revealer;
    Clock m_clock;
    // ---- end of store features (private)

    // ---- operations (private)
    QList<PendingAdd> m_pendingAdds;
    int m_readyTests = 600;
    int m_readyIntervalMs = 300;
    BrowserOpener m_browserOpener;
    // Runs the action once the engine is ready and its first state is read (the clients, and which one is
    // current, are known only then), or drops it when the tests run out.
    void whenReady(std::function<void()> action);
    static QCoro::Task<> waitUntilReady(QPointer<AppModel> store, std::function<void()> action,
                                        std::shared_ptr<const Running> running);
    // The changes of clips shown before the engine's answer: which is newest, what waits to be sent again,
    // what goes when the engine answers.
    ClipChangesInFlight m_clipChanges{m_kept};
    // The decisions the banner `m_notStoredShown` names as not stored: which clip, named how, and the review
    // it went back to.
    struct NotStored {
        QString clipId;
        QString title;
        QString back;
    };
    QList<NotStored> m_notStored;
    QString m_notStoredShown;
    // The review decisions that were on their way when the last of those was refused: refused too, they are
    // named with it, also once its banner has gone.
    QList<quint64> m_notStoredBurst;
    // Decides again, once a snapshot shows the clips, what an earlier run kept unsent.
    void restoreDecisions();
    // Whether the engine works in the library a kept change was made in.
    bool inKeptLibrary(const std::optional<QString> &library) const;
    // Shows the change now and keeps it over snapshots while it is in flight; the work's answer settles it.
    // A change with a `decisionKind` that got no answer is kept and sent again once the engine answers.
    void changeClipInFlight(QString clipId, std::function<void(Clip &)> change, Work work,
                            std::function<void()> failed = {}, bool withdrawsPosts = false,
                            QString decisionKind = {}, std::optional<KeptDecision> keep = std::nullopt);
    void sendClipChange(quint64 change);
    // Sends the clip's change of the kind that waited for the answer to the one before it.
    void sendNextInTurn(const QString &clipId, const QString &decisionKind);
    // What a change or a client copy that got no answer tells the user: it waits, and is sent again.
    static const QString &sentWhenBack();
    // Takes that banner down once nothing waits to be sent again.
    void clearSentWhenBackOnceSent();
    // Sends again the changes that got no answer: the engine answers again.
    void resendUnansweredClipChanges();
    // Makes again, over `snapshot` from `engine`, each newest decision an older one that came late undid.
    void makeAgainOverLate(const Snapshot &snapshot, const std::shared_ptr<EngineClient> &engine);
    // What the user is told of the review decision `change` on `clipId` the engine refused for `why`, which
    // took the clip back to the review `back`, with those refused before it in the same burst.
    QString notStored(quint64 change, const QString &clipId, const QString &back, const QString &why);
    static QCoro::Task<std::optional<EngineFailure>> settleInFlight(QPointer<AppModel> store, quint64 change,
                                                                    QString clipId, QString decisionKind,
                                                                    QString before, Work work,
                                                                    std::shared_ptr<EngineClient> engine);
    // Changes made in place notify even when the new value equals the old one.
    void changeClipInPlace(const QString &clipId, const std::function<void(Clip &)> &change);
    void replaceClipInPlace(const QString &clipId, const Clip &clip);
    // Shows at once what rejecting a clip does in the engine to its waiting posts and plans.
    void withdrawPostsInPlace(const QString &clipId);
    // Sends a change of one clip whose answer is the clip as the engine now has it, and keeps that answer.
    void changeClip(std::optional<QString> confirmation, const QString &clipId,
                    std::function<EngineClient::Op<HeadlineResult>(const EngineClient &)> request,
                    std::function<void()> failed = {});
    void replaceWorkspaceInPlace(const Workspace &client);
    // The current client as the store moves it itself (a new client, a removed or vanished one).
    void placeWorkspaceId(std::optional<QString> value);
    void removeRequestInPlace(QString requestId);
    // Lets go of put-off requests the engine no longer lists, here and in the user defaults.
    void forgetSettledLaterRequests();
    // The requests put off at earlier runs, from the user defaults.
    static QSet<QString> laterRequestsStored();
    static QCoro::Task<> runVideoEdit(QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                                      QString videoId, QString prompt);
    static QCoro::Task<std::optional<EngineFailure>>
    addInTurn(QPointer<AppModel> self, std::shared_ptr<EngineClient> engine, QList<QUrl> items,
              std::optional<QString> client, QString leftOut);
    static QCoro::Task<> runClipEdit(QPointer<AppModel> store, std::shared_ptr<EngineClient> engine,
                                     QString clipId, QString prompt);
    static QCoro::Task<> runSignIn(QPointer<AppModel> store);
    static QCoro::Task<> runSignOut(QPointer<AppModel> store);
    // Sends the whole copy of a client; a copy the engine did not get is kept in m_clientSaves.
    void sendClient(const Workspace &client, std::function<void()> failed = {});
    static QCoro::Task<std::optional<EngineFailure>> runClientSave(QPointer<AppModel> store,
                                                                   std::shared_ptr<EngineClient> engine,
                                                                   Workspace client, quint64 send);
    // Sends again each client copy that no engine has taken yet.
    void resendUnsentSaves();
    // Keeps the client's newest copy the engine has not stored yet for the next start, or lets go of it once
    // the engine has stored or refused it.
    void keepUnconfirmedCopy(const QString &clientId);
    // Says once, at the first snapshot, what an earlier run kept that could not be read, so was not sent.
    void sayWhatWasNotRead();
    // Sends, once a snapshot shows the clients, what an earlier run kept unsent of a client still shown.
    void restoreClientCopies();
    // Awaits one engine call and hands a successful answer to `then`, whose failure (if any) becomes the
    // operation's. Keeps the engine client alive while the call runs.
    template <class T>
    static QCoro::Task<std::optional<EngineFailure>>
    settle(std::shared_ptr<EngineClient> engine, QCoro::Task<EngineResult<T>> call,
           std::function<std::optional<EngineFailure>(const T &)> then = {})
    {
        const EngineResult<T> result = co_await std::move(call);
        engine.reset();
        if (!result.ok())
            co_return result.failure();
        if (then)
            co_return then(result.value());
        co_return std::nullopt;
    }
    // ---- end of operations (private)

    mutable ClipIndex m_clipIndex;
    mutable ClientClips m_clientClips;
    // The calendar's entries of the week last asked for, with the lists they were derived from: the page,
    // its header and its clock ask again and again between two revisions. A post on a channel without a
    // zone of its own falls on its day in this computer's zone, which may change between two revisions.
    struct CalendarEntries {
        QString week;
        QByteArray systemZone;
        std::optional<QString> clientId;
        QList<PostingPlan> allPlans;
        QList<Publication> allPublications;
        QList<Channel> allChannels;
        QList<CalendarEntry> entries;
    };
    mutable std::optional<CalendarEntries> m_calendarEntries;
    // Outlives m_clientClips, which an apply replaces.
    mutable quint64 m_clipsGeneration = 0;
};

} // namespace tavo
