// The observable update state over the update engine (app/Update), the user driver that turns the engine's
// steps into that state, and the delegate through which a user setting can redirect the feed. The update
// panel is a window the app installs (UpdatePanel): the state shows and hides it, the views draw it.
#pragma once

#include "UpdateFramework.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tavo {

class AppUpdater;

// The update panel as the state sees it.
class UpdatePanel {
public:
    virtual ~UpdatePanel() = default;
    // Centres the panel when it is hidden, activates the app and brings the panel to the front as the key
    // window.
    virtual void present() = 0;
    // Orders the panel out; it stays created.
    virtual void hide() = 0;
};

// The user-driver role: every step of the engine becomes a change of the update state and a showing or
// hiding of the panel; the engine's pending questions become the state's answer actions.
class TavoUserDriver : public QObject, public update::UserDriver {
    Q_OBJECT
public:
    explicit TavoUserDriver(AppUpdater &updater);

    bool hasPendingUpdate() const { return m_hasPendingUpdate; }
    AppUpdater &updater() const { return m_updater; }

    void showUpdatePermissionRequest(std::function<void(bool, bool)> reply) override;
    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override;
    void showUpdateFound(const QString &version, const QString &notes, bool userInitiated,
                         std::function<void(update::UpdateChoice)> reply) override;
    void showUpdateNotFound(const QString &message, std::function<void()> acknowledge) override;
    void showUpdaterError(const QString &message, std::function<void()> acknowledge) override;
    void showDownloadInitiated(std::function<void()> cancel) override;
    void showDownloadExpectedLength(quint64 length) override;
    void showDownloadReceivedData(quint64 length) override;
    void showExtractionStarted() override;
    void showExtractionProgress(double fraction) override;
    void showReadyToInstall(std::function<void(update::UpdateChoice)> reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminating) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledge) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    AppUpdater &m_updater; // owns this driver
    bool m_hasPendingUpdate = false;
};

// The delegate role: the user setting "TavoUpdateFeed", when it holds text, replaces the feed address
// exactly as stored (the empty text included).
class FeedOverride : public update::FeedDelegate {
public:
    static inline const QString key = QStringLiteral("TavoUpdateFeed");
    std::optional<QString> feedAddress() override;
};

class AppUpdater : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind {
            Idle,
            Checking,
            Available,
            Downloading,
            Preparing,
            Ready,
            Installing,
            UpToDate,
            Failed
        };
        Kind kind = Kind::Idle;
        QString version;      // Available
        quint64 received = 0; // Downloading
        quint64 expected = 0; // Downloading; 0 while unknown
        QString message;      // Failed
        bool operator==(const Phase &) const = default;

        static Phase of(Kind kind) { return {kind, {}, 0, 0, {}}; }
        static Phase available(const QString &version) { return {Kind::Available, version, 0, 0, {}}; }
        static Phase downloading(quint64 received, quint64 expected)
        {
            return {Kind::Downloading, {}, received, expected, {}};
        }
        static Phase failed(const QString &message) { return {Kind::Failed, {}, 0, 0, message}; }
    };

    using Framework =
        std::function<std::unique_ptr<update::UpdateFramework>(update::UserDriver &, update::FeedDelegate &)>;
    struct Setup {
        QVariant publicKey; // the build's values; a value that is not text counts as empty
        QVariant feed;
        QString currentVersion;
        Framework framework;
        int launchCheckDelayMs = 5000;
    };
    // The build's own: its key, feed, version and the signed update engine.
    static Setup buildSetup();

    static AppUpdater &shared();
    explicit AppUpdater(QObject *parent = nullptr); // with buildSetup()
    explicit AppUpdater(Setup setup, QObject *parent = nullptr);
    ~AppUpdater() override;

    // A key of at least 40 characters and a feed address: anything less is a developer build.
    static bool updatesEnabled(const QVariant &publicKey, const QVariant &feed);
    static QString developerBuildText();

    const Phase &phase() const { return m_phase; }
    void setPhase(const Phase &phase);
    const std::optional<QString> &notes() const { return m_notes; }
    void setNotes(const std::optional<QString> &notes);
    const std::optional<QString> &availableVersion() const { return m_availableVersion; }
    void setAvailableVersion(const std::optional<QString> &version);
    const std::optional<QDateTime> &lastChecked() const { return m_lastChecked; }
    void setLastChecked(const std::optional<QDateTime> &date);
    bool automaticChecks() const { return m_automaticChecks; }
    // Written by the settings switch; reaches the engine when it differs from the engine's setting.
    void setAutomaticChecks(bool on);

    bool enabled() const { return m_enabled; }
    update::UpdateFramework *updater() const { return m_updater.get(); }
    TavoUserDriver *driver() const { return m_driver.get(); }
    QString currentVersion() const { return m_currentVersion; }

    // The answers the panel's buttons give to the engine's pending question.
    std::function<void()> onInstall, onLater, onSkip, onCancel, onAcknowledge;

    void start();
    // "Check for Updates…", the settings window's update buttons and the toolbar button.
    void checkNow();
    // A background check that shows nothing unless an update is found.
    void quietCheck(double ifOlderThan);
    // The app became active.
    void activated();
    void presentWindow();
    void hideWindow();
    void reset();
    void noteChecked();

    // The app installs the panel: `create` makes it the first time it is shown. An empty function drops it.
    void installPanel(std::function<UpdatePanel *()> create);
    // The app's own quit, which an installed update ends this tavo through once the new one is started (its
    // question, then the end's steps); an empty function leaves the bare end of the event loop.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    // An installed update's new tavo is started: this one quits.
    void quitToRelaunch();

Q_SIGNALS:
    void phaseChanged();
    void notesChanged();
    void availableVersionChanged();
    void lastCheckedChanged();
    void automaticChecksChanged();

private:
    Phase m_phase;
    std::optional<QString> m_notes;
    std::optional<QString> m_availableVersion;
    std::optional<QDateTime> m_lastChecked;
    bool m_automaticChecks = true;
    bool m_enabled = false;
    QString m_currentVersion;
    Framework m_framework;
    int m_launchCheckDelayMs = 5000;
    // The driver is declared before the engine so that the engine, which calls it, goes first.
    std::unique_ptr<TavoUserDriver> m_driver;
    FeedOverride m_feed;
    std::unique_ptr<update::UpdateFramework> m_updater;
    std::function<UpdatePanel *()> m_createPanel;
    UpdatePanel *m_panel = nullptr;
    std::function<void()> m_quit;
};

} // namespace tavo
