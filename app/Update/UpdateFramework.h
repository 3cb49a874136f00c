// The roles between the app and the engine that updates it. The engine draws nothing: at every step it
// calls the user driver, always on the GUI thread, and asks the delegate for a feed address that replaces
// the build's. The app's update state (AppUpdater) plays both roles; the engine is SignedUpdater, or a
// fake in tests.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavo::update {

enum class UpdateChoice { Install, Skip, Dismiss };

class UserDriver {
public:
    virtual ~UserDriver() = default;
    // May the engine check on its own? The reply: automatic checks, send a system profile.
    virtual void
    showUpdatePermissionRequest(std::function<void(bool automaticChecks, bool sendProfile)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancel) = 0;
    // `notes` is empty when the update has none. The reply: Install, Skip or Dismiss.
    virtual void showUpdateFound(const QString &version, const QString &notes, bool userInitiated,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdateNotFound(const QString &message, std::function<void()> acknowledge) = 0;
    virtual void showUpdaterError(const QString &message, std::function<void()> acknowledge) = 0;
    virtual void showDownloadInitiated(std::function<void()> cancel) = 0;
    virtual void showDownloadExpectedLength(quint64 length) = 0;
    virtual void showDownloadReceivedData(quint64 length) = 0;
    virtual void showExtractionStarted() = 0;
    virtual void showExtractionProgress(double fraction) = 0;
    // The reply: Install (now) or Dismiss (later).
    virtual void showReadyToInstall(std::function<void(UpdateChoice)> reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledge) = 0;
    virtual void showUpdateInFocus() = 0;
    // The update the user was shown is closed, whatever its end.
    virtual void dismissUpdateInstallation() = 0;
};

class FeedDelegate {
public:
    virtual ~FeedDelegate() = default;
    // A feed address that replaces the build's, used exactly as given; none keeps the build's.
    virtual std::optional<QString> feedAddress() = 0;
};

// What the app calls on the engine.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // An error text when the engine can't start.
    virtual std::optional<QString> start() = 0;
    virtual bool automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual std::optional<QDateTime> lastCheckDate() const = 0;
    virtual void setCheckInterval(double seconds) = 0;
    virtual bool sessionInProgress() const = 0;
    virtual void checkInBackground() = 0;
    virtual void checkForUpdates() = 0;
};

} // namespace tavo::update
