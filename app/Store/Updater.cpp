/*
 * Turns the stages an update engine reports into the state of one update window, and the window's
 * buttons into answers to the engine. The driver receives each stage, stores the engine's reply
 * functions as button actions and moves the updater to a new phase; the updater signals each
 * change and shows or hides the panel. start() has to run first, since it creates the driver and
 * then the engine that refers to it. Quiet checks run at launch and when the app becomes active,
 * and pause while a found version is known.
 */
#include "Updater.h"

#include "Folders.h"
#include "SignedUpdater.h"
#include "UpdateConfig.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

namespace tavo {

using update::UpdateChoice;

// --- FeedOverride ----------------------------------------------------------------------------------------

std::optional<QString> FeedOverride::feedAddress()
{
    const QVariant value = QSettings().value(key);
    // A stored value of another type counts as no override instead of being converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// --- TavoUserDriver --------------------------------------------------------------------------------------

TavoUserDriver::TavoUserDriver(AppUpdater &updater) : m_updater(updater) {}

void TavoUserDriver::showUpdatePermissionRequest(std::function<void(bool, bool)> reply)
{
    // Answered at once, so the user is never asked.
    reply(true, false);
}

void TavoUserDriver::showUserInitiatedUpdateCheck(std::function<void()> cancel)
{
    // reset() clears every button action, so it must come before the new one is stored.
    m_updater.reset();
    m_updater.onCancel = std::move(cancel);
    m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::Checking));
    m_updater.presentWindow();
}

void TavoUserDriver::showUpdateFound(const QString &version, const QString &notes, bool userInitiated,
                                     std::function<void(UpdateChoice)> reply)
{
    m_updater.reset();
    m_updater.noteChecked();
    // Empty notes become none, so there is one way to say that a version has no notes.
    m_updater.setNotes(notes.isEmpty() ? std::nullopt : std::optional(notes.trimmed()));
    // The reply may end with the driver destroyed, so the guard is read after it. The updater owns
    // the driver, so while the driver lives the bare updater pointer is good too.
    QPointer<TavoUserDriver> self(this);
    AppUpdater *updater = &m_updater;
    // The window stays open, because the download stages continue in it.
    m_updater.onInstall = [reply] { reply(UpdateChoice::Install); };
    // Putting the update off keeps the available version, so it stays announced and quiet checks
    // stay paused.
    m_updater.onLater = [reply, self, updater] {
        reply(UpdateChoice::Dismiss);
        if (self)
            updater->hideWindow();
    };
    m_updater.onSkip = [reply, self, updater] {
        reply(UpdateChoice::Skip);
        if (!self)
            return;
        // A skipped version is forgotten on both sides: the next dismissal returns the phase to
        // Idle, and quiet checks may run again.
        self->m_hasPendingUpdate = false;
        updater->setAvailableVersion(std::nullopt);
        updater->hideWindow();
    };
    m_updater.setAvailableVersion(version);
    // The version is already set at this point, which is all a background find needs: the phase
    // stays as it was and no window opens.
    if (!userInitiated) {
        // A background find is only recorded: the toolbar button announces it.
        reply(UpdateChoice::Dismiss);
        return;
    }
    m_updater.setPhase(AppUpdater::Phase::available(version));
    // Makes dismissUpdateInstallation() keep the phase, so reopening the window still shows the
    // update.
    m_hasPendingUpdate = true;
    m_updater.presentWindow();
}

void TavoUserDriver::showUpdateNotFound(const QString &, std::function<void()> acknowledge)
{
    m_updater.reset();
    m_updater.noteChecked();
    // Cleared so that closing this session returns the phase to Idle and no older find stays
    // announced.
    m_hasPendingUpdate = false;
    m_updater.setAvailableVersion(std::nullopt);
    QPointer<TavoUserDriver> self(this);
    AppUpdater *updater = &m_updater;
    m_updater.onAcknowledge = [acknowledge, self, updater] {
        acknowledge();
        if (self)
            updater->hideWindow();
    };
    m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::UpToDate));
    m_updater.presentWindow();
}

void TavoUserDriver::showUpdaterError(const QString &message, std::function<void()> acknowledge)
{
    // A version found earlier stays announced: an error does not prove it gone.
    m_updater.reset();
    QPointer<TavoUserDriver> self(this);
    AppUpdater *updater = &m_updater;
    m_updater.onAcknowledge = [acknowledge, self, updater] {
        acknowledge();
        if (self)
            updater->hideWindow();
    };
    m_updater.setPhase(AppUpdater::Phase::failed(message));
    m_updater.presentWindow();
}

void TavoUserDriver::showDownloadInitiated(std::function<void()> cancel)
{
    // No reset() here: the notes of the version being fetched should stay in the window.
    m_updater.onCancel = std::move(cancel);
    // The expected size is 0 until the engine reports it.
    m_updater.setPhase(AppUpdater::Phase::downloading(0, 0));
    m_updater.presentWindow();
}

void TavoUserDriver::showDownloadExpectedLength(quint64 length)
{
    // Starts the received count again from 0.
    m_updater.setPhase(AppUpdater::Phase::downloading(0, length));
}

void TavoUserDriver::showDownloadReceivedData(quint64 length)
{
    const AppUpdater::Phase &phase = m_updater.phase();
    // Data reported after the phase has moved on is dropped, or it would pull the window back to
    // the download.
    if (phase.kind != AppUpdater::Phase::Kind::Downloading)
        return;
    // Each report holds only the new bytes: 100 received and a report of 50 make 150.
    m_updater.setPhase(AppUpdater::Phase::downloading(phase.received + length, phase.expected));
}

void TavoUserDriver::showExtractionStarted()
{
    // From unpacking on the download can no longer be canceled, so the action is withdrawn.
    m_updater.onCancel = nullptr;
    m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::Preparing));
}

// The Preparing phase is set without a fraction, so there is nothing to update.
void TavoUserDriver::showExtractionProgress(double) {}

void TavoUserDriver::showReadyToInstall(std::function<void(UpdateChoice)> reply)
{
    QPointer<TavoUserDriver> self(this);
    AppUpdater *updater = &m_updater;
    m_updater.onInstall = [reply] { reply(UpdateChoice::Install); };
    m_updater.onLater = [reply, self, updater] {
        reply(UpdateChoice::Dismiss);
        if (self)
            updater->hideWindow();
    };
    m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::Ready));
    m_updater.presentWindow();
}

void TavoUserDriver::showInstallingUpdate(bool, std::function<void()>)
{
    m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::Installing));
}

void TavoUserDriver::showUpdateInstalledAndRelaunched(bool, std::function<void()> acknowledge)
{
    m_hasPendingUpdate = false;
    m_updater.setAvailableVersion(std::nullopt);
    acknowledge();
    m_updater.hideWindow();
}

void TavoUserDriver::showUpdateInFocus()
{
    m_updater.presentWindow();
}

void TavoUserDriver::dismissUpdateInstallation()
{
    // With an update still pending the phase survives, and only the window goes away.
    if (!m_hasPendingUpdate)
        m_updater.setPhase(AppUpdater::Phase::of(AppUpdater::Phase::Kind::Idle));
    m_updater.hideWindow();
}

// --- AppUpdater ------------------------------------------------------------------------------------------

AppUpdater::Setup AppUpdater::buildSetup()
{
    Setup setup;
    setup.publicKey = update::UpdateConfig::publicKey();
    setup.feed = update::UpdateConfig::feed();
    setup.currentVersion = update::UpdateConfig::appVersion();
    // Only a factory: the engine is built when start() calls it, so a build without updates never
    // creates one.
    setup.framework = [](update::UserDriver &driver, update::FeedDelegate &delegate) {
        // The quit function below holds a bare pointer to the driver, which must therefore outlive
        // the engine.
        auto engine = update::SignedUpdater::defaultSetup(Folders::inside(Folders::Root::Caches));
        // The relaunch ends this tavo through the app's quit, not past it.
        if (auto *ours = dynamic_cast<TavoUserDriver *>(&driver))
            engine.quit = [ours] { ours->updater().quitToRelaunch(); };
        return std::make_unique<update::SignedUpdater>(std::move(engine), driver, delegate);
    };
    return setup;
}

AppUpdater &AppUpdater::shared()
{
    // Lives for the whole process, like the app's other windows' owners.
    static AppUpdater *updater = new AppUpdater;
    // Never deleted, so no destructor runs for it at exit.
    return *updater;
}

AppUpdater::AppUpdater(QObject *parent) : AppUpdater(buildSetup(), parent) {}

AppUpdater::AppUpdater(Setup setup, QObject *parent)
    : QObject(parent), m_enabled(updatesEnabled(setup.publicKey, setup.feed)),
      m_currentVersion(setup.currentVersion), m_framework(std::move(setup.framework)),
      m_launchCheckDelayMs(setup.launchCheckDelayMs)
{
}

AppUpdater::~AppUpdater()
{
    // The engine was given references to the driver and the feed delegate, so it goes first,
    // whatever the order of the members.
    m_updater.reset();
}

bool AppUpdater::updatesEnabled(const QVariant &publicKey, const QVariant &feed)
{
    // A value that is not text counts as empty and so turns updates off.
    const auto text = [](const QVariant &v) {
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    return text(publicKey).size() >= 40 && !text(feed).isEmpty();
}

QString AppUpdater::developerBuildText()
{
    return QStringLiteral(
        "This is a developer build, so it doesn't update itself. Rebuild it from the repository "
        "instead.");
}

void AppUpdater::setPhase(const Phase &phase)
{
    // Signals only a real change, and only after storing it, so a listener that reads the phase
    // back gets the new one. The setters below do the same.
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void AppUpdater::setNotes(const std::optional<QString> &notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    Q_EMIT notesChanged();
}

void AppUpdater::setAvailableVersion(const std::optional<QString> &version)
{
    if (m_availableVersion == version)
        return;
    m_availableVersion = version;
    Q_EMIT availableVersionChanged();
}

void AppUpdater::setLastChecked(const std::optional<QDateTime> &date)
{
    if (m_lastChecked == date)
        return;
    m_lastChecked = date;
    Q_EMIT lastCheckedChanged();
}

void AppUpdater::setAutomaticChecks(bool on)
{
    if (m_automaticChecks != on) {
        m_automaticChecks = on;
        Q_EMIT automaticChecksChanged();
    }
    // The engine keeps its own copy of the setting and is told only of a difference, so the value
    // start() reads from it is not written back.
    if (m_updater && m_updater->automaticChecks() != on)
        m_updater->setAutomaticChecks(on);
}

void AppUpdater::start()
{
    // The engine stays set even when its start fails, so a second call does nothing in either
    // case.
    if (!m_enabled || m_updater || !m_framework)
        return;
    m_driver = std::make_unique<TavoUserDriver>(*this);
    m_updater = m_framework(*m_driver, m_feed);
    // After a failure neither the launch check nor the activation listener is set up.
    if (const auto error = m_updater->start()) {
        setPhase(Phase::failed(*error));
        return;
    }
    setAutomaticChecks(m_updater->automaticChecks());
    setLastChecked(m_updater->lastCheckDate());
    m_updater->setCheckInterval(3600);
    // The delayed call is tied to this object and is dropped if the object goes first. Age 0 means
    // the check runs however recent the last one was.
    QTimer::singleShot(m_launchCheckDelayMs, this, [this] { quietCheck(0); });
    // Without a graphical application there is no activation to follow, and only the launch check
    // is set up.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                activated();
        });
    }
}

void AppUpdater::activated()
{
    // In seconds: coming back to the app checks at most once an hour.
    quietCheck(3600);
}

void AppUpdater::quietCheck(double ifOlderThan)
{
    // A known version needs no further search, and a session under way must not be disturbed.
    if (!m_updater || !m_automaticChecks || m_availableVersion || m_updater->sessionInProgress())
        return;
    if (ifOlderThan <= 0) {
        m_updater->checkInBackground();
        return;
    }
    const auto last = m_updater->lastCheckDate();
    // The difference is in milliseconds and the limit in seconds: 1,800,000 ms is 1800 s, too
    // recent for a limit of 3600. With no earlier check, one runs at once.
    if (!last || double(last->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0 >= ifOlderThan)
        m_updater->checkInBackground();
}

void AppUpdater::checkNow()
{
    if (m_enabled && m_updater) {
        // Asking again during a session brings its window forward instead of starting a second
        // one.
        if (m_updater->sessionInProgress())
            presentWindow();
        else
            m_updater->checkForUpdates();
        return;
    }
    // Reached when updates are off, and also when start() has not yet made an engine.
    setPhase(Phase::failed(developerBuildText()));
    presentWindow();
}

void AppUpdater::presentWindow()
{
    // The panel is made on first need and then reused. Without a factory nothing is shown, though
    // the phase still changes.
    if (!m_panel && m_createPanel)
        m_panel = m_createPanel();
    if (m_panel)
        m_panel->present();
}

void AppUpdater::hideWindow()
{
    if (m_panel)
        m_panel->hide();
}

void AppUpdater::reset()
{
    // Goes through the setter so that listeners hear of it. Phase and available version are left
    // to the caller.
    setNotes(std::nullopt);
    // Dropping the old actions keeps a button from answering a session that is over.
    onInstall = nullptr;
    onLater = nullptr;
    onSkip = nullptr;
    onCancel = nullptr;
    onAcknowledge = nullptr;
}

void AppUpdater::noteChecked()
{
    // The engine's own record is preferred; the current time stands in when it has none.
    const auto date = m_updater ? m_updater->lastCheckDate() : std::nullopt;
    setLastChecked(date ? *date : QDateTime::currentDateTimeUtc());
}

void AppUpdater::quitToRelaunch()
{
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}

void AppUpdater::installPanel(std::function<UpdatePanel *()> create)
{
    m_createPanel = std::move(create);
    // The old panel is let go, not deleted, and the next presentWindow() asks the new factory.
    m_panel = nullptr;
}

} // namespace tavo
