#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavo {

namespace {

constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000; // a later process waits this long for the running one to take its link
constexpr int kClientMs = 5000; // the running one gives a connection this long to say what it wants
constexpr int kLockMs = 5000;   // two tavo starting at once: the second waits for the first to listen
constexpr int kRetryMs = 50;
constexpr qsizetype kMaxLine = 64 * 1024;

const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kReopen = QByteArrayLiteral("reopen");
const QByteArray kTaken = QByteArrayLiteral("ok");
const QByteArray kRefused = QByteArrayLiteral("no");
const QByteArray kEnding = QByteArrayLiteral("ending");

// A control character (C0, DEL, C1) or a line or paragraph separator: no address carries one as it is (it
// would be percent-encoded), and a line break would end the request early.
bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

QString diskFullText(const QString &folder)
{
    return QStringLiteral(
               "tavo couldn't start: the disk holding %1 is full. Make room on it, then start tavo "
               "again.")
        .arg(folder);
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The peer of a local connection runs as this user (root aside, nobody else can reach the socket's
// folder; this holds even if the folder's permissions were loosened later).
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

// Whether the process at the other end of a local connection is ending: it was killed, or its main thread
// has ended. Such a process answers nothing, yet holds the home (and its socket) until the last of its
// threads has come back from the system: a copy's sync to disk can keep it for many seconds after a kill.
// A process that merely hangs shows neither.
bool peerIsEnding(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.pid <= 0)
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(credentials.pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    constexpr quint64 kKill = quint64(1) << (SIGKILL - 1);
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // "Z (zombie)" or "X (dead)": the main thread has ended, others may still finish a call.
        if (key == "State" && (value.startsWith('Z') || value.startsWith('X')))
            return true;
        // A kill waits in the pending signals (the process's or its main thread's own) until every thread
        // has ended.
        if ((key == "ShdPnd" || key == "SigPnd") && (value.toULongLong(nullptr, 16) & kKill))
            return true;
    }
    return false;
}

// What the lock file holds while its tavo ends. While it runs, the file holds that tavo's process id: each
// holder writes its own as it claims the home, so a launch waiting for one tavo's end sees the home change
// hands to another.
const QByteArray kEndingMark = QByteArrayLiteral("ending\n");

// What the lock file `lock` holds now (its start: the mark or a process id).
QByteArray lockText(int lock)
{
    char text[32] = {};
    const ssize_t read = ::pread(lock, text, sizeof text, 0);
    return read > 0 ? QByteArray(text, int(read)) : QByteArray();
}

// Whether the holder of the lock file `lock` has said there that it is ending.
bool markedEnding(int lock)
{
    return lockText(lock).startsWith(kEndingMark);
}

// Makes the folder of the socket exist, belong to this user and be reachable by this user alone.
QString prepareDirectory(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral(
            "tavo found no private runtime folder for its local socket. Log out and back in, then start "
            "tavo again.");
    // Two starts at once may both try to make it: losing that race to the other start is fine, the checks
    // below still decide whether the folder is fit to use.
    if (!QFileInfo::exists(path) && !QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
        return QStringLiteral(
                   "tavo couldn't create its runtime folder %1. Check that you can write to the folder "
                   "holding it, then start tavo again.")
            .arg(path);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != geteuid())
        return QStringLiteral(
                   "tavo's runtime folder %1 is not a folder of this user. Remove it, then start tavo "
                   "again.")
            .arg(path);
    if ((info.permissions() & ~(kOwnerOnly | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) &&
        !QFile::setPermissions(path, kOwnerOnly | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
        return QStringLiteral(
                   "tavo couldn't make its runtime folder %1 private. Remove it, then start tavo again.")
            .arg(path);
    return QString();
}

} // namespace

SingleInstance::SingleInstance(QString home, QString directory, QObject *parent)
    : QObject(parent), m_home(std::move(home)), m_directory(std::move(directory))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    // The file stays: removed, a later tavo could lock a new file while another still holds the old one.
    if (m_homeLock >= 0)
        ::close(m_homeLock);
}

QString SingleInstance::defaultDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    return runtime + QStringLiteral("/tavo");
}

QString SingleInstance::lockPath() const
{
    return m_home + QStringLiteral("/instance.lock");
}

QString SingleInstance::socketPath() const
{
    // Named after the home, so that only a tavo of the same home hands over to it. The home as the system
    // resolves it: two spellings of one folder are one home.
    const QString canonical = QFileInfo(m_home).canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash((canonical.isEmpty() ? m_home : canonical).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return m_directory +
           QStringLiteral("/instance-%1.socket").arg(QString::fromLatin1(digest.left(8).toHex()));
}

bool SingleInstance::isTavoLink(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && url.scheme() == QLatin1String("tavo");
}

std::optional<QString> SingleInstance::linkArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isTavoLink(arguments[i]))
            return arguments[i];
    }
    return std::nullopt;
}

QString SingleInstance::stillEndingText()
{
    return QStringLiteral("tavo is still ending. Start tavo again in a moment.");
}

QString SingleInstance::unusableLinkText()
{
    return QStringLiteral("tavo can't open that link: it holds a line break or another control character.");
}

SingleInstance::Claim SingleInstance::claim(const std::optional<QString> &link)
{
    if (m_server)
        return {Role::Running, QString()};
    // Refused before anything else, by whichever process would take it: handed over, the running tavo could
    // only ever get part of it.
    if (link && holdsControlCharacter(*link))
        return {Role::Failed, unusableLinkText()};

    const auto diskFull = [](const QString &folder) {
        const QStorageInfo disk(folder);
        return disk.isValid() && disk.bytesAvailable() == 0;
    };
    if (!QDir().mkpath(m_home))
        return {Role::Failed,
                QStringLiteral("tavo couldn't create its folder %1. Check that you can write to "
                               "it, then start tavo again.")
                    .arg(m_home)};
    // Not inherited by the engine or any other child: the claim ends with this process.
    const int lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        // Kept at once: looking at the disk reads files of its own, whose failures overwrite errno.
        const int error = errno;
        if (error == ENOSPC || diskFull(m_home))
            return {Role::Failed, diskFullText(m_home)};
        return {Role::Failed,
                QStringLiteral("tavo couldn't write its lock file in %1: %2. Check that you can "
                               "write to the folder, then start tavo again.")
                    .arg(m_home, QString::fromLocal8Bit(std::strerror(error)))};
    }
    const auto failed = [lock](QString message) {
        ::close(lock);
        return Claim{Role::Failed, std::move(message)};
    };

    // The lock decides which tavo runs for the home, so two started together never both listen. Held by
    // another, it is the running tavo of this home or one still starting: that one is asked, for a few
    // seconds, until it listens. The system lets go of the lock when its holder ends, even by a crash.
    QDeadlineTimer deadline(kLockMs);
    const QString path = socketPath();
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return failed(QStringLiteral("tavo couldn't lock its folder %1: %2.")
                              .arg(m_home, QString::fromLocal8Bit(std::strerror(errno))));
        // Read before the holder is asked anything: a change from this is a new holder.
        const QByteArray holder = lockText(lock);
        // It is ending: handed to it, the link would go with it. Once it has ended, this one runs; or, when
        // another launch took the home first, this one hands its link to that one, which just started.
        if (holder.startsWith(kEndingMark)) {
            const End end = waitForTheEnd(lock, holder);
            if (end == End::StillEnding)
                return failed(stillEndingText());
            if (end == End::Ours)
                break;
            deadline.setRemainingTime(kLockMs); // the new holder gets its time to listen
            continue;
        }
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kConnectMs)) {
            if (!peerIsEnding(socket.socketDescriptor())) {
                if (std::optional<Claim> answer = handOver(socket, link, lock)) {
                    ::close(lock);
                    return *answer;
                }
            }
            socket.abort();
            const End end = waitForTheEnd(lock, holder);
            if (end == End::StillEnding)
                return failed(stillEndingText());
            if (end == End::Ours)
                break;
            deadline.setRemainingTime(kLockMs);
            continue;
        }
        if (socket.error() != QLocalSocket::ServerNotFoundError &&
            socket.error() != QLocalSocket::ConnectionRefusedError)
            return failed(
                QStringLiteral("tavo is already running but couldn't be reached: %1. Quit tavo, then start "
                               "it again.")
                    .arg(socket.errorString()));
        if (deadline.hasExpired())
            // It runs where this process can't reach it: another log-in of this user, or a start with
            // another runtime folder.
            return failed(QStringLiteral("tavo is already running in another session. Quit tavo there, then "
                                         "start it again."));
        QThread::msleep(kRetryMs);
    }

    // A tavo killed while it ended left its mark: this one is not ending. Making a file shorter takes no
    // room. Then this holder's own id, so that a launch waiting for the previous holder sees the change (on a
    // full disk the file may stay empty, which a launch that saw the mark sees as well).
    const QByteArray id = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(lock, 0) == 0) [[maybe_unused]]
        const ssize_t written = ::pwrite(lock, id.constData(), size_t(id.size()), 0);

    if (const QString problem = prepareDirectory(m_directory); !problem.isEmpty()) {
        if (!m_directory.isEmpty() && diskFull(QFileInfo(m_directory).absolutePath()))
            return failed(diskFullText(m_directory));
        return failed(problem);
    }
    // Nobody of this home listens: a socket file still there belongs to a tavo that ended without cleaning
    // up.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        const QString why = server->errorString();
        delete server;
        if (diskFull(m_directory))
            return failed(diskFullText(m_directory));
        return failed(
            QStringLiteral("tavo couldn't listen on %1: %2. Start tavo again in a moment.").arg(path, why));
    }
    m_server = server;
    m_homeLock = lock;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return {Role::Running, QString()};
}

SingleInstance::End SingleInstance::waitForTheEnd(int lock, const QByteArray &holder) const
{
    const QDeadlineTimer deadline(m_endingWait);
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            return End::Ours;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return End::StillEnding;
        // Another launch waited too and took the home as it was let go: that tavo runs on, and is the one
        // to hand over to. What the ending one wrote stays until a new holder writes over it.
        if (lockText(lock) != holder)
            return End::ChangedHands;
        if (deadline.hasExpired())
            return End::StillEnding;
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::beginEnding()
{
    if (m_ending)
        return;
    m_ending = true;
    // Best effort: on a full disk the mark may not be written, and a launch then learns it from the answer.
    if (m_homeLock >= 0 && ::ftruncate(m_homeLock, 0) == 0) [[maybe_unused]]
        const ssize_t written = ::pwrite(m_homeLock, kEndingMark.constData(), size_t(kEndingMark.size()), 0);
}

std::optional<SingleInstance::Claim> SingleInstance::handOver(QLocalSocket &socket,
                                                              const std::optional<QString> &link, int lock)
{
    // One request, one line: the link holds no line break (see claim()), and the running tavo refuses a
    // connection that sends more than its first line.
    const QByteArray message = (link ? kOpen + link->toUtf8() : kReopen) + '\n';
    socket.write(message);
    socket.flush();
    QByteArray answer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            // It may have begun to end meanwhile (its end's steps hold its event loop a while): then there is
            // nothing left to quit or end.
            if (markedEnding(lock) || peerIsEnding(socket.socketDescriptor()))
                return std::nullopt;
            return Claim{
                Role::Failed,
                QStringLiteral("tavo is already running but didn't answer. Quit it (or end it if it doesn't "
                               "respond), then start tavo again.")};
        }
    }
    answer = socket.readLine(16).trimmed();
    socket.disconnectFromServer();
    if (answer == kEnding)
        return std::nullopt;
    if (answer != kTaken)
        return Claim{
            Role::Failed,
            QStringLiteral("tavo is already running but didn't take the link. Open the link again in a "
                           "moment.")};
    return Claim{Role::HandedOver, QString()};
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket *socket)
{
    // A connection that says nothing useful in time is dropped.
    QTimer::singleShot(kClientMs, socket, [socket] { socket->abort(); });

    auto read = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
            return;
        }
        QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr); // one request per connection
        if (m_ending) {
            // What it asks for would be dropped as this process exits: the launch runs once this one ended.
            socket->write(kEnding + '\n');
            socket->disconnectFromServer();
            return;
        }
        QByteArray line = socket->readLine(kMaxLine + 1);
        // Only the line break goes: the link keeps every other character as sent. A line cut short by the
        // size limit is nothing this side asked for.
        // The line must be all the peer sent: with more behind it, the line is only part of what was meant
        // (a link split at a line break), and taking it would report the whole as taken.
        const bool whole = line.endsWith('\n') && socket->bytesAvailable() == 0;
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!whole)
            line.clear();
        std::optional<QString> link;
        bool reopen = false;
        if (line == kReopen) {
            reopen = true;
        } else if (line.startsWith(kOpen)) {
            const QString candidate = QString::fromUtf8(line.mid(kOpen.size()));
            if (isTavoLink(candidate) && !holdsControlCharacter(candidate))
                link = candidate;
        }
        const bool taken = reopen || link;
        socket->write((taken ? kTaken : kRefused) + '\n');
        socket->disconnectFromServer();
        // Answered first, so the other process can exit while this one handles the request.
        if (reopen) {
            Q_EMIT reopenRequested();
        } else if (link) {
            Q_EMIT linkReceived(*link);
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0)
        read();
}

} // namespace tavo
