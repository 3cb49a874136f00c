// The one observable store that every window reads.
//
// It owns the engine (process and client), mirrors the engine's state through one long poll, and runs every
// engine operation a view asks for. Each property has its own change signal, emitted only on real change,
// so a view redraws only for what it reads. Everything here lives on the GUI thread; there are no locks.
#pragma once

#include "StoreTypes.h"

#include "AccountService.h"
#include "EngineClient.h"
#include "EngineProcess.h"
#include "Records/Records.h"

#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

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
    void setWorkspaceId(std::optional<QString> value);
    void setSettings(std::optional<EngineSettings> value) { assign(m_settings, std::move(value), &AppModel::settingsChanged); }
    void setSelection(std::optional<SidebarItem> value) { assign(m_selection, std::move(value), &AppModel::selectionChanged); }
    void setBanner(std::optional<Banner> value) { assign(m_banner, std::move(value), &AppModel::bannerChanged); }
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
    void setLaterRequests(QSet<QString> value) { assign(m_laterRequests, std::move(value), &AppModel::laterRequestsChanged); }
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
    void measuringReferenceChanged();
    void editingChanged();
    void editingVideosChanged();
    void playgroundChanged();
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


public:
    // ---- per-client views and derived values (computed on every read, never cached)
    std::optional<Workspace> workspace() const;
    QList<Video> videos() const;
    QList<Clip> clips() const;
    QList<Clip> clips(const QString &videoId) const;
    QList<PostingPlan> plans() const;
    QList<Channel> channels() const;
    QList<Publication> publications() const;
    QList<Invoice> invoices() const;
    QList<Review> reviews() const;
    QList<Review> reviews(const QString &videoId) const;
    QList<Finding> findings() const;
    QList<Clip> reviewQueue() const;
    QList<Clip> approved() const;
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

    // ---- the engine's life
    // Brings the engine up unless it is already up: set-up when needed, key store, account check, start,
    // settings, then the poll loop. Returns at once; the outcome shows in engineState.
    void start();
    // Tears the running engine down and starts it again.
    void restartEngine();
    // Cancels the poll loop and stops the engine (the app's shutdown).
    void shutdown();
    // The account check: reads the token, asks the account server, sets signedIn, account and the hosted
    // clients. Never fails.
    QCoro::Task<> refreshAccount();

    EngineProcess &engine() { return *m_engine; }
    AccountService &accountService() { return *m_accountService; }

    // ---- the operation runner
    // The work of one operation: one or more engine calls; a failure value when one of them failed.
    using Work = std::function<QCoro::Task<std::optional<EngineFailure>>(std::shared_ptr<EngineClient>)>;
    // Runs `work` with the engine client and reports the outcome as a banner: `confirmation` on success
    // (none shows nothing), the failure's sentence as an error, then `failed`. Without an engine:
    // "The engine isn't running yet." and `failed`, at once. Never throws; returns at once.
    void perform(std::optional<QString> confirmation, Work work, std::function<void()> failed = {});
    template <class T>
    static std::optional<EngineFailure> failureOf(const EngineResult<T> &result)
    {
        return result.ok() ? std::nullopt : std::optional<EngineFailure>(result.failure());
    }

    // ---- the mirror
    // The only way engine data enters the store. Public so that tests can feed snapshots directly.
    void apply(const Snapshot &snapshot);

    // How a finished or failed cut is told to the user while the app is not active. Replaceable for tests.
    using Notifier = std::function<void(const QString &title, const QString &body)>;
    void setNotifier(Notifier notifier) { m_notifier = std::move(notifier); }

    // Banner durations, shortened by tests.
    void setBannerDurations(int infoMs, int errorMs) { m_infoMs = infoMs, m_errorMs = errorMs; }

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
    QList<Review> m_allReviews;
    QList<Invoice> m_allInvoices;
    QList<Publication> m_allPublications;
    QList<Video> m_allVideos;
    QList<Clip> m_allClips;
    std::optional<QString> m_workspaceId;
    std::optional<EngineSettings> m_settings;
    std::optional<SidebarItem> m_selection = SidebarItem::of(SidebarItem::Kind::Library);
    std::optional<Banner> m_banner;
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
    QMap<QString, QString> m_knownJobStatus;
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
    QCoro::Task<> runStart(quint64 generation);
    QCoro::Task<> runPerform(std::shared_ptr<EngineClient> client, std::optional<QString> confirmation, Work work,
                             std::function<void()> failed);
    void startPolling();
    QCoro::Task<> pollLoop(EngineCancelToken cancel);
    void cancelPolling();

    std::unique_ptr<EngineProcess> m_engine;
    AccountService *m_accountService = nullptr;
    // Start-ups never overlap in effect: each one checks after every wait that it is still the newest.
    quint64 m_startGeneration = 0;
    bool m_setupRunning = false;
    std::optional<EngineCancelToken> m_pollCancel;
    QString m_lastDecodeError;
    void post(const QString &title, const QString &body);

    Notifier m_notifier;
    int m_infoMs = 3000;
    int m_errorMs = 6000;
};

} // namespace tavo
