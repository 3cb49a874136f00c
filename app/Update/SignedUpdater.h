// tavo's own update engine. A check fetches the feed and its signature (at most 1 MiB and 4 KiB, counted as
// they arrive), checks the signature with the build's key before reading anything, and offers the newest
// version for this architecture. "Install" checks that this install can be updated, downloads the package
// into the cache's updates folder (stopped past the promised length), checks its length and SHA-256, unpacks
// it off the GUI thread into a staging folder, and on the second "Install" puts it in place, starts the new
// tavo and quits. The new tavo, finding its version noted, reports it installed and removes the old version.
//
// Settings (QSettings): "update/automaticChecks", "update/lastCheck", "update/skippedVersion", and the
// note of a switch, "update/installedVersion" and "update/replacedVersion".
#pragma once

#include "InstallLayout.h"
#include "UpdateFeed.h"
#include "UpdateFramework.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace tavo {
class BoundedNetwork;
}

namespace tavo::update {

class SignedUpdater : public QObject, public UpdateFramework {
    Q_OBJECT
public:
    struct Setup {
        QString publicKey;      // base64 Ed25519
        QString feed;           // the build's feed address
        QString currentVersion; // the running build's
        QString architecture;
        QString programFolder;  // the running program's folder
        QString installRoot;    // the install's prefix; empty: found from programFolder
        QString cacheFolder;    // the "updates" folder is made inside it
        bool allowRoot = false; // tests only: they may run as root
        // Starts the new tavo, detached; whether it started.
        std::function<bool(const QString &program, const QProcessEnvironment &environment)> launch;
        std::function<void()> quit;
    };
    // The build's own set-up: its key, feed and version, the running program, the cache folder given.
    static Setup defaultSetup(const QString &cacheFolder);
    // The variable through which a new tavo learns which process it replaces.
    static const char *const kPreviousProcessVariable;

    SignedUpdater(Setup setup, UserDriver &driver, FeedDelegate &delegate, QObject *parent = nullptr);
    ~SignedUpdater() override;

    std::optional<QString> start() override;
    bool automaticChecks() const override;
    void setAutomaticChecks(bool on) override;
    std::optional<QDateTime> lastCheckDate() const override;
    void setCheckInterval(double seconds) override;
    bool sessionInProgress() const override { return m_session != nullptr; }
    void checkInBackground() override { check(false); }
    void checkForUpdates() override { check(true); }

    static QString unreachableText();
    static QString unsignedText();
    static QString unreadableText();
    static QString addressText();
    static QString mismatchText();

private:
    enum class Stage { Checking, Offered, Downloading, Unpacking, Ready, Installing, Ended };
    struct Session;
    // A small document read whole, or refused as too large.
    struct Fetched {
        QByteArray data;
        bool tooLarge = false; // announced or sent beyond the limit: the transfer was stopped
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
    };

    void check(bool user);
    void fetch(const QUrl &url, qint64 limit, std::function<void(const Fetched &)> done);
    void feedArrived(quint64 id, const QUrl &feed, const QByteArray &json, const QByteArray &signature);
    void answerFound(quint64 id, UpdateChoice choice);
    void download(quint64 id);
    void downloadedData(quint64 id);
    void downloadFinished(quint64 id);
    void unpacked(quint64 id, const QString &problem);
    void answerReady(quint64 id, UpdateChoice choice);
    void install(quint64 id);
    void cancel(quint64 id);
    // Ends the session with an error: shown and kept until acknowledged for a user's check, else dropped.
    void fail(quint64 id, const QString &message, const QString &detail = {});
    // Ends the session; the driver hears of it when it was shown the update.
    void close(quint64 id);
    void discardFiles();
    Session *live(quint64 id, Stage stage) const;
    void reportInstalled();
    void scheduledCheck();

    Setup m_setup;
    UserDriver &m_driver;
    FeedDelegate &m_delegate;
    BoundedNetwork *m_network;
    std::unique_ptr<Session> m_session;
    quint64 m_nextId = 1;
    bool m_started = false;
    QTimer m_schedule;
    // Unpacking runs here, not on Qt's global pool, whose threads the GUI thread's paints wait for.
    QThreadPool m_unpacking;
};

} // namespace tavo::update
