/*
 * Carries one update at a time from the check to the relaunch, as a session that moves through
 * stages. The feed and then its signature are fetched, the verified feed yields an offer, the
 * package is streamed to disk while it is hashed, unpacked on a worker, and activated before the
 * new program is launched. Steps that resume later carry the session's id and ask live() whether
 * their session and stage still stand. The driver's answers come back through the event loop, not
 * inside the call that asked. Checks do nothing until start() has succeeded.
 */
#include "SignedUpdater.h"

#include "OutsideText.h"
#include "PackageUnpacker.h"
#include "Signature.h"
#include "UpdateConfig.h"

#include "Net/BoundedNetwork.h"
#include "Net/BoundedReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpdate, "tavo.update")

namespace tavo::update {

namespace {

const QString kAutomatic = QStringLiteral("update/automaticChecks");
const QString kLastCheck = QStringLiteral("update/lastCheck");
const QString kSkipped = QStringLiteral("update/skippedVersion");
// These two are a note from install() to the next process, which reads and removes it in
// reportInstalled().
const QString kInstalled = QStringLiteral("update/installedVersion");
const QString kReplaced = QStringLiteral("update/replacedVersion");

constexpr qint64 kLargestFeed = 1024 * 1024;
// A 64-byte signature is 88 characters of base64, so this leaves ample room for white space.
constexpr qint64 kLargestSignature = 4096;
// Counts time without any bytes moving, not the whole transfer: a slow but steady download may
// take longer.
constexpr int kIdleTimeoutMs = 30000;
// What the network layer may hold of the package before it is taken: it stops reading the socket beyond this.
constexpr qint64 kPackageReadChunk = 64 * 1024;

// A request that always goes to the network and asks for the bytes as published, uncompressed: the
// limits and the promised length count exactly the bytes that are sent.
QNetworkRequest plainRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kIdleTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// The length a successful answer announces for its body, when it announces one.
std::optional<qint64> announcedLength(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // The body of an error or a redirect has a length of its own, which must not be held against
    // the package's. Without an announced length the caller relies on counting the bytes.
    if (status < 200 || status > 299 || !length.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Why a redirect is not followed, for the log: the feed and its package are published where the feed says.
QString redirectDetail(QNetworkReply *reply)
{
    return QStringLiteral("the server answered with a redirect (HTTP %1), which is not followed")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

} // namespace

// Set by install() for the program it launches and read there by waitForPreviousProcess().
const char *const SignedUpdater::kPreviousProcessVariable = "TAVO_UPDATE_PREVIOUS_PID";

// All that belongs to one check and the update it may lead to. The reply, the download path and
// the staging folder are what discardFiles() gives up; each is emptied once it is dealt with, so
// that nothing is released twice.
struct SignedUpdater::Session {
    // Tells a late answer meant for an earlier session from one meant for this session.
    quint64 id = 0;
    bool user = false;  // started by the user
    bool shown = false; // the driver was shown this update
    Stage stage = Stage::Checking;
    FeedEntry entry;
    // Becomes null by itself when the reply is deleted.
    QPointer<QNetworkReply> reply;
    std::optional<InstallLayout> layout;
    QString downloadPath;
    std::unique_ptr<QFile> file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Bytes both written to the file and added to the hash.
    quint64 received = 0;
    QString staging;
};

QString SignedUpdater::unreachableText()
{
    return QStringLiteral("tavo couldn't reach its update server. Check your connection and try again.");
}

// Also shown when the signature is too large or can't be fetched: without it the feed counts as
// unsigned.
QString SignedUpdater::unsignedText()
{
    return QStringLiteral("The update feed isn't signed with tavo's key, so tavo didn't use it.");
}

QString SignedUpdater::unreadableText()
{
    return QStringLiteral("The update feed couldn't be read, so tavo didn't use it.");
}

QString SignedUpdater::addressText()
{
    return QStringLiteral("The update address isn't a secure one, so tavo didn't use it.");
}

// Used as soon as the announced length differs, when the bytes run past the promise, and after the
// last byte when length or hash differ.
QString SignedUpdater::mismatchText()
{
    return QStringLiteral(
        "The download didn't match what the update feed promised, so nothing was installed.");
}

SignedUpdater::Setup SignedUpdater::defaultSetup(const QString &cacheFolder)
{
    Setup setup;
    setup.publicKey = UpdateConfig::publicKey();
    setup.feed = UpdateConfig::feed();
    setup.currentVersion = UpdateConfig::appVersion();
    setup.architecture = UpdateConfig::architecture();
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.cacheFolder = cacheFolder;
    // Detached, so the new program outlives this process, which quits right after the launch.
    setup.launch = [](const QString &program, const QProcessEnvironment &environment) {
        QProcess process;
        process.setProgram(program);
        process.setProcessEnvironment(environment);
        return process.startDetached();
    };
    setup.quit = [] { QCoreApplication::quit(); };
    return setup;
}

// The timer is connected but not running: scheduled checks begin with setCheckInterval().
SignedUpdater::SignedUpdater(Setup setup, UserDriver &driver, FeedDelegate &delegate, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_driver(driver), m_delegate(delegate),
      m_network(new BoundedNetwork(this))
{
    connect(&m_schedule, &QTimer::timeout, this, &SignedUpdater::scheduledCheck);
}

SignedUpdater::~SignedUpdater()
{
    if (m_session)
        discardFiles();
}

// Returns a text for the user when the build can't update, else nothing. With a bad key m_started
// stays false, which keeps check() shut. A second call changes nothing.
std::optional<QString> SignedUpdater::start()
{
    if (m_started)
        return std::nullopt;
    if (!Signature::isPublicKey(m_setup.publicKey))
        return QStringLiteral(
            "This build's update key isn't an Ed25519 public key, so tavo can't check for updates.");
    m_started = true;
    // Clears what an interrupted run left behind, both staging folders and downloads. No session
    // can exist yet, since check() refuses before start(), so nothing in use by this updater is
    // removed.
    if (auto located = InstallLayout::locate(m_setup.programFolder, m_setup.currentVersion,
                                             m_setup.installRoot, m_setup.allowRoot);
        located.layout)
        located.layout->removeLeftoverStaging();
    removeTree(QDir(m_setup.cacheFolder).filePath(QStringLiteral("updates")));
    // The question returns at each start until an answer has been stored. Until then
    // automaticChecks() reads as on.
    if (!QSettings().contains(kAutomatic)) {
        QPointer<SignedUpdater> self(this);
        m_driver.showUpdatePermissionRequest([self](bool automatic, bool) {
            if (self)
                self->setAutomaticChecks(automatic);
        });
    }
    // Queued, so the driver hears of the finished update after start() has returned.
    QMetaObject::invokeMethod(this, &SignedUpdater::reportInstalled, Qt::QueuedConnection);
    return std::nullopt;
}

// Finishes in the new process what install() began in the old one: announces the update and
// removes the version it replaced.
void SignedUpdater::reportInstalled()
{
    QSettings settings;
    const QString installed = settings.value(kInstalled).toString();
    const QString replaced = settings.value(kReplaced).toString();
    if (installed.isEmpty())
        return;
    // Removed before the versions are compared, so a note is acted on at most once, whether or not
    // it fits.
    settings.remove(kInstalled);
    settings.remove(kReplaced);
    const auto mine = Version::parse(m_setup.currentVersion);
    const auto noted = Version::parse(installed);
    // If 1.3.0 was noted but 1.2.0 is running, the new version isn't the one in use: nothing is
    // announced and no version is removed.
    if (!mine || !noted || !(*mine == *noted))
        return;
    settings.remove(kSkipped);
    const auto located = InstallLayout::locate(m_setup.programFolder, m_setup.currentVersion,
                                               m_setup.installRoot, m_setup.allowRoot);
    // The comparison with the current version keeps the running program's own folder from being
    // removed. A failed removal is only logged, as the update itself has worked.
    if (located.layout && !replaced.isEmpty() && replaced != m_setup.currentVersion &&
        !located.layout->removeVersion(replaced))
        qCWarning(lcUpdate) << "could not remove the replaced version" << replaced;
    m_driver.showUpdateInstalledAndRelaunched(true, [] {});
}

bool SignedUpdater::automaticChecks() const
{
    return QSettings().value(kAutomatic, true).toBool();
}

void SignedUpdater::setAutomaticChecks(bool on)
{
    QSettings().setValue(kAutomatic, on);
}

std::optional<QDateTime> SignedUpdater::lastCheckDate() const
{
    const QDateTime date = QSettings().value(kLastCheck).toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void SignedUpdater::setCheckInterval(double seconds)
{
    // Held between a minute and a day: 10 becomes 60000 ms and 1000000 becomes 86400000 ms, which
    // still fits an int.
    m_schedule.start(int(qBound(60.0, seconds, 86400.0) * 1000));
}

void SignedUpdater::scheduledCheck()
{
    if (!automaticChecks() || m_session)
        return;
    // The date is written once a feed has passed its signature and been parsed, so a failed check
    // is tried again at the next beat. With an hourly interval, a check by the user 20 minutes ago
    // (1200000 of 3600000 ms) makes this beat pass.
    const auto last = lastCheckDate();
    if (!last || last->msecsTo(QDateTime::currentDateTimeUtc()) >= m_schedule.interval())
        checkInBackground();
}

// Gives the session if it is still the one with this id and still in this stage, else null. Ask
// again after each call to the driver or to fail(), as either may have ended the session or moved
// it on.
SignedUpdater::Session *SignedUpdater::live(quint64 id, Stage stage) const
{
    return m_session && m_session->id == id && m_session->stage == stage ? m_session.get() : nullptr;
}

void SignedUpdater::check(bool user)
{
    if (!m_started)
        return;
    // One session at a time: a second request starts nothing, and at most brings the shown one to
    // the front.
    if (m_session) {
        if (user && m_session->shown)
            m_driver.showUpdateInFocus();
        return;
    }
    m_session = std::make_unique<Session>();
    const quint64 id = m_session->id = m_nextId++;
    m_session->user = user;
    // The driver may keep its callbacks longer than this object lives, so they hold a guarded
    // pointer and the id, not the session.
    QPointer<SignedUpdater> self(this);
    if (user) {
        m_session->shown = true;
        // The cancel is queued because the driver may call it while still inside this method;
        // closing the session there would pull it away from the code below.
        m_driver.showUserInitiatedUpdateCheck([self, id] {
            if (self)
                QMetaObject::invokeMethod(
                    self, [self, id] { self->cancel(id); }, Qt::QueuedConnection);
        });
        if (!live(id, Stage::Checking))
            return;
    }
    // The delegate's address is used exactly as given: an empty or refused one fails the check.
    const QString address = m_delegate.feedAddress().value_or(m_setup.feed);
    const QUrl feed(address, QUrl::StrictMode);
    if (address.isEmpty() || !UpdateFeed::refusal(feed).isEmpty()) {
        fail(id, addressText(), QStringLiteral("feed address refused: ") + address);
        return;
    }
    // The signature is asked for after the feed has arrived, so each answer has its own stage
    // check and the session tracks one reply at a time.
    fetch(feed, kLargestFeed, [this, id, feed, address](const Fetched &feedReply) {
        if (!live(id, Stage::Checking))
            return;
        if (feedReply.tooLarge) {
            fail(id, unreadableText(), QStringLiteral("the feed is larger than %1 bytes").arg(kLargestFeed));
            return;
        }
        if (feedReply.error != QNetworkReply::NoError) {
            fail(id, unreachableText(), feedReply.errorString);
            return;
        }
        // Kept as the bytes that came: the signature covers exactly these, and JSON parsed and
        // written again could differ.
        const QByteArray json = feedReply.data;
        // The suffix goes at the very end of the address, so feed.json is paired with
        // feed.json.sig.
        fetch(QUrl(address + QStringLiteral(".sig"), QUrl::StrictMode), kLargestSignature,
              [this, id, feed, json](const Fetched &sigReply) {
                  if (!live(id, Stage::Checking))
                      return;
                  if (sigReply.tooLarge) {
                      fail(id, unsignedText(),
                           QStringLiteral("the signature is larger than %1 bytes").arg(kLargestSignature));
                      return;
                  }
                  if (sigReply.error != QNetworkReply::NoError) {
                      fail(id, unsignedText(), sigReply.errorString);
                      return;
                  }
                  feedArrived(id, feed, json, sigReply.data);
              });
    });
}

// Needs a session, which keeps the reply so that discardFiles() can stop it. `done` runs once the
// reply has finished, on success and on failure alike; a session that is given up disconnects it
// first.
void SignedUpdater::fetch(const QUrl &url, qint64 limit, std::function<void(const Fetched &)> done)
{
    // The limit holds for the bytes that arrive, taken as they come: the progress signal is throttled, and
    // by its next beat a fast server has sent far more than any feed.
    BoundedReply::Bound bound;
    bound.mostBytes = limit;
    QNetworkReply *reply = m_network->send(plainRequest(url), "GET", std::nullopt, bound);
    m_session->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        Fetched fetched;
        // Callers look at this before the error, so an oversized body is reported as such whatever
        // error the reply carries.
        fetched.tooLarge = BoundedReply::exceeded(reply);
        fetched.data = BoundedReply::body(reply).value_or(QByteArray());
        fetched.error = reply->error();
        fetched.errorString = reply->errorString();
        // A redirect that isn't followed finishes without a network error. It is turned into one
        // here, and its body dropped, so that callers don't take it for the feed.
        if (fetched.error == QNetworkReply::NoError && BoundedNetwork::isRedirect(reply)) {
            fetched.error = QNetworkReply::InsecureRedirectError;
            fetched.errorString = redirectDetail(reply);
            fetched.data.clear();
        }
        done(fetched);
    });
}

void SignedUpdater::feedArrived(quint64 id, const QUrl &feed, const QByteArray &json,
                                const QByteArray &signature)
{
    // Comes before the parsing, so that no content of the feed is interpreted until the key has
    // vouched for it.
    if (!Signature::verify(m_setup.publicKey, json, signature)) {
        fail(id, unsignedText(), QStringLiteral("bad feed signature"));
        return;
    }
    const auto entries = UpdateFeed::parse(json, feed);
    if (!entries) {
        fail(id, unreadableText(), QStringLiteral("feed is not JSON of the expected form"));
        return;
    }
    QSettings settings;
    settings.setValue(kLastCheck, QDateTime::currentDateTimeUtc());
    Session *session = m_session.get();
    // A check the user asked for offers a skipped version again; a background one passes over it.
    const QString skipped = session->user ? QString() : settings.value(kSkipped).toString();
    const auto offer = UpdateFeed::offered(*entries, m_setup.currentVersion, m_setup.architecture, skipped);
    QPointer<SignedUpdater> self(this);
    if (!offer) {
        // Nothing was shown in a background check, so it ends without a word to the driver.
        if (!session->user) {
            close(id);
            return;
        }
        // The session stays until the driver's answer closes it. In this stage live() finds none
        // of the working stages and fail() does nothing.
        session->stage = Stage::Ended;
        m_driver.showUpdateNotFound(
            QStringLiteral("tavo %1 is the latest version.").arg(m_setup.currentVersion), [self, id] {
                if (self)
                    QMetaObject::invokeMethod(
                        self, [self, id] { self->close(id); }, Qt::QueuedConnection);
            });
        return;
    }
    // Set before the driver is asked, since answerFound() accepts an answer in this stage alone.
    session->stage = Stage::Offered;
    session->entry = *offer;
    if (session->user)
        session->shown = true;
    m_driver.showUpdateFound(offer->version, offer->notes, session->user, [self, id](UpdateChoice choice) {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id, choice] { self->answerFound(id, choice); }, Qt::QueuedConnection);
    });
}

// A second answer to the same question finds the stage moved on or the session gone, and is
// dropped.
void SignedUpdater::answerFound(quint64 id, UpdateChoice choice)
{
    Session *session = live(id, Stage::Offered);
    if (!session)
        return;
    switch (choice) {
    case UpdateChoice::Install:
        // A background find that the user now wants is shown from here on.
        session->shown = true;
        download(id);
        break;
    case UpdateChoice::Skip:
        // Read by later background checks in feedArrived(), and removed once an update has been
        // installed and relaunched.
        QSettings().setValue(kSkipped, session->entry.version);
        close(id);
        break;
    case UpdateChoice::Dismiss:
        close(id);
        break;
    }
}

// Settles everything that can fail locally before the first byte is requested: a replaceable
// installation, an acceptable address and a writable file. The caller has already made sure that
// the session is live.
void SignedUpdater::download(quint64 id)
{
    Session *session = m_session.get();
    const auto located = InstallLayout::locate(m_setup.programFolder, m_setup.currentVersion,
                                               m_setup.installRoot, m_setup.allowRoot);
    if (!located.layout) {
        fail(id, InstallLayout::cannotUpdateText(), located.problem);
        return;
    }
    session->layout = located.layout;
    // The package's address passes the same test as the feed's, even though it comes from a signed
    // feed.
    if (!UpdateFeed::refusal(session->entry.url).isEmpty()) {
        fail(id, addressText(), QStringLiteral("package address refused: ") + session->entry.url.toString());
        return;
    }
    const QString folder = QDir(m_setup.cacheFolder).filePath(QStringLiteral("updates"));
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        fail(id, QStringLiteral("tavo couldn't make room for the download."), folder);
        return;
    }
    // Recorded before the file is opened, so that discardFiles() also removes it if a later step
    // here fails.
    session->downloadPath = QDir(folder).filePath(
        QStringLiteral("tavo-%1-%2.package").arg(session->entry.version, session->entry.architecture));
    session->file = std::make_unique<QFile>(session->downloadPath);
    if (!session->file->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !session->file->setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        fail(id, QStringLiteral("tavo couldn't make room for the download."), session->downloadPath);
        return;
    }
    session->stage = Stage::Downloading;
    QPointer<SignedUpdater> self(this);
    m_driver.showDownloadInitiated([self, id] {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id] { self->cancel(id); }, Qt::QueuedConnection);
    });
    if (!live(id, Stage::Downloading))
        return;
    m_driver.showDownloadExpectedLength(session->entry.length);
    if (!live(id, Stage::Downloading))
        return;
    // Streamed and not collected like the feed: the package goes to disk piece by piece, and
    // little of it is held in memory.
    QNetworkReply *reply = m_network->stream(plainRequest(session->entry.url), kPackageReadChunk);
    session->reply = reply;
    // Runs when the headers arrive, so a redirect or a wrong length ends the download early.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
        const Session *downloading = live(id, Stage::Downloading);
        if (downloading && BoundedNetwork::isRedirect(reply)) {
            fail(id, unreachableText(), redirectDetail(reply));
            return;
        }
        // A length other than the promised one can only end in a mismatch: nothing of it is read.
        const auto announced = announcedLength(reply);
        if (downloading && announced && quint64(*announced) != downloading->entry.length)
            fail(id, mismatchText(),
                 QStringLiteral("the server announced %1 bytes, the feed promised %2")
                     .arg(*announced)
                     .arg(downloading->entry.length));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { downloadedData(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] {
        reply->deleteLater();
        downloadFinished(id);
    });
}

void SignedUpdater::downloadedData(quint64 id)
{
    Session *session = live(id, Stage::Downloading);
    if (!session || !session->reply)
        return;
    const QByteArray data = session->reply->readAll();
    if (data.isEmpty())
        return;
    // Tested before writing, so the file can't grow past the promise. With 1000 bytes promised and
    // 900 received, a piece of 100 passes and one of 101 ends the download.
    if (session->received + quint64(data.size()) > session->entry.length) {
        fail(id, mismatchText(), QStringLiteral("the download ran past its promised length"));
        return;
    }
    // A short write, as on a full disk, counts as a failure. The hash and the count below
    // therefore cover exactly what was saved.
    if (session->file->write(data) != data.size()) {
        fail(id, QStringLiteral("tavo couldn't save the download."), session->file->errorString());
        return;
    }
    session->hash.addData(data);
    session->received += quint64(data.size());
    m_driver.showDownloadReceivedData(quint64(data.size()));
}

void SignedUpdater::downloadFinished(quint64 id)
{
    // Takes what arrived since the last readyRead. This may itself fail the session, so the stage
    // is looked up afterwards.
    downloadedData(id);
    Session *session = live(id, Stage::Downloading);
    if (!session)
        return;
    QNetworkReply *reply = session->reply;
    if (!reply || reply->error() != QNetworkReply::NoError) {
        fail(id, unreachableText(), reply ? reply->errorString() : QString());
        return;
    }
    // The finished handler has already scheduled the reply's deletion, so discardFiles() must not
    // give it up again.
    session->reply = nullptr;
    // Writes are buffered, so an error may surface only here; its result is kept because close()
    // reports none.
    const bool flushed = session->file->flush();
    session->file->close();
    // The digest is compared as lowercase hex text. A download that ended early is caught by its
    // length, and altered bytes of the right length by the hash.
    if (!flushed || session->received != session->entry.length ||
        session->hash.result().toHex() != session->entry.sha256) {
        fail(id, mismatchText(), QStringLiteral("length or SHA-256 differ from the feed's"));
        return;
    }
    session->stage = Stage::Unpacking;
    m_driver.showExtractionStarted();
    if (!live(id, Stage::Unpacking))
        return;
    session->staging = session->layout->makeStaging(session->entry.version);
    if (session->staging.isEmpty()) {
        fail(id, InstallLayout::cannotUpdateText(), QStringLiteral("no staging folder"));
        return;
    }
    // The worker gets its own copies of both paths, and the result is taken up on this object's
    // thread. If the session has ended by then, unpacked() drops it.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        unpacked(id, watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run(&m_unpacking, &PackageUnpacker::unpack, session->downloadPath, session->staging));
}

void SignedUpdater::unpacked(quint64 id, const QString &problem)
{
    Session *session = live(id, Stage::Unpacking);
    if (!session)
        return;
    // The package has served its purpose whether or not unpacking worked. The staging folder of a
    // refused one is removed through fail().
    QFile::remove(session->downloadPath);
    session->downloadPath.clear();
    if (!problem.isEmpty()) {
        fail(id, PackageUnpacker::refusedText(), problem);
        return;
    }
    m_driver.showExtractionProgress(1.0);
    if (!live(id, Stage::Unpacking))
        return;
    // The unpacked folder now waits for the user's answer. While it does, the session stands and
    // scheduled checks stay away.
    session->stage = Stage::Ready;
    QPointer<SignedUpdater> self(this);
    m_driver.showReadyToInstall([self, id](UpdateChoice choice) {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id, choice] { self->answerReady(id, choice); }, Qt::QueuedConnection);
    });
}

void SignedUpdater::answerReady(quint64 id, UpdateChoice choice)
{
    // "Later" leaves the update ready: the next check brings this same question forward.
    if (choice == UpdateChoice::Install && live(id, Stage::Ready))
        install(id);
}

void SignedUpdater::install(quint64 id)
{
    Session *session = m_session.get();
    session->stage = Stage::Installing;
    m_driver.showInstallingUpdate(false, [] {});
    if (!live(id, Stage::Installing))
        return;
    const QString version = session->entry.version;
    // An empty text means the new version is now the current one; otherwise the text itself is
    // shown to the user.
    const QString problem = session->layout->activate(session->staging, version);
    if (!problem.isEmpty()) {
        fail(id, problem, problem);
        return;
    }
    // The unpacked content now belongs to the installation: a later fail() or the destructor must
    // not remove it as staging.
    session->staging.clear();
    QSettings settings;
    // Written out before the launch, because the new process reads this note as it starts.
    settings.setValue(kInstalled, version);
    settings.setValue(kReplaced, m_setup.currentVersion);
    settings.sync();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the new program wait until this one has ended.
    environment.insert(QString::fromLatin1(kPreviousProcessVariable), QString::number(::getpid()));
    // Goes through the current link, which activate() has just switched to the new version.
    const QString program = QDir(session->layout->currentLink()).filePath(QStringLiteral("bin/tavo"));
    // The new version stays in place when it can't be started. The note is withdrawn, so the next
    // start by hand doesn't announce a relaunch that didn't happen.
    if (!m_setup.launch || !m_setup.launch(program, environment)) {
        settings.remove(kInstalled);
        settings.remove(kReplaced);
        fail(id,
             QStringLiteral("tavo %1 is installed but didn't start. Open tavo again to use it.").arg(version),
             program);
        return;
    }
    // The session is left in its Installing stage. Quitting may take a while or ask a question
    // first, and no other check can start meanwhile.
    if (m_setup.quit)
        m_setup.quit();
}

// Takes effect while checking or downloading. A cancel that arrives later, when unpacking has
// begun, is ignored.
void SignedUpdater::cancel(quint64 id)
{
    if (live(id, Stage::Checking) || live(id, Stage::Downloading))
        close(id);
}

// Ends a session from any working stage. `message` is for the user and `detail` for the log, where
// an empty detail is replaced by the message. Further failures of the same session are ignored.
void SignedUpdater::fail(quint64 id, const QString &message, const QString &detail)
{
    if (!m_session || m_session->id != id || m_session->stage == Stage::Ended)
        return;
    // The detail carries entry names, addresses and servers' words as they came: escaped, they stay one line.
    qCWarning(lcUpdate).noquote() << "update stopped:" << loggable(detail.isEmpty() ? message : detail);
    discardFiles();
    // A background session the user hasn't seen leaves its trace in the log alone, and makes room
    // for the next check at once.
    if (!m_session->shown) {
        m_session.reset();
        return;
    }
    // Files are gone by now, but the session stays until the error is acknowledged; until then a
    // check by the user brings it into focus.
    m_session->stage = Stage::Ended;
    QPointer<SignedUpdater> self(this);
    m_driver.showUpdaterError(message, [self, id] {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id] { self->close(id); }, Qt::QueuedConnection);
    });
}

void SignedUpdater::close(quint64 id)
{
    if (!m_session || m_session->id != id)
        return;
    discardFiles();
    // Copied and the session dropped before the driver is told, so the driver meets an updater
    // that is free for a new check.
    const bool shown = m_session->shown;
    m_session.reset();
    if (shown)
        m_driver.dismissUpdateInstallation();
}

// Needs a session, but can be called at any stage and more than once, as each part is cleared when
// released.
void SignedUpdater::discardFiles()
{
    Session *session = m_session.get();
    if (QNetworkReply *reply = session->reply) {
        session->reply = nullptr;
        // Disconnected first: giving up the reply could otherwise bring its finished signal back
        // into this session's handlers.
        reply->disconnect(this);
        BoundedReply::giveUp(reply);
        reply->deleteLater();
    }
    // Closed before the file is removed below, so that no open handle is left on it.
    if (session->file)
        session->file->close();
    if (!session->downloadPath.isEmpty()) {
        QFile::remove(session->downloadPath);
        session->downloadPath.clear();
    }
    if (!session->staging.isEmpty()) {
        removeTree(session->staging);
        session->staging.clear();
    }
}

} // namespace tavo::update
