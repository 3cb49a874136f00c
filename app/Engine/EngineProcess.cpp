#include "EngineProcess.h"

#include "EngineClient.h"
#include "Folders.h"
#include "Keychain.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef TAVO_VERSION
#define TAVO_VERSION "0"
#endif

namespace tavo {

Q_LOGGING_CATEGORY(lcEngineProcess, "tavo.engine.process")

namespace {

namespace fs = std::filesystem;

constexpr int kFallbackPort = 47820;
constexpr auto kHealthPause = std::chrono::milliseconds(400);
// Launches of one start whose port another program took first. The port comes from the system each time, so
// a second one taken as well is already rare; a third stops the start with its error.
constexpr int kMostLaunches = 3;
// How long a killed engine is waited for before it is given up on.
constexpr auto kAfterKill = std::chrono::milliseconds(2000);

const auto kMissingInstaller =
    QStringLiteral("This copy of tavo is missing its installer (uv). Download tavo again.");
const auto kSyncFailed =
    QStringLiteral("Setup couldn't download what tavo needs. Check your internet connection and try again.");
const auto kPrefetchFailed =
    QStringLiteral("Setup couldn't download the speech model. Check your internet connection and try again.");
const auto kNoEngine = QStringLiteral("tavo couldn't find its engine. Download tavo again.");
const auto kNoUV = QStringLiteral("tavo is missing part of its engine. Download tavo again.");
const auto kTimedOut = QStringLiteral("The engine didn't start within 3 minutes. Details are in engine.log.");
const auto kStoppedEarly = QStringLiteral("The engine stopped during startup. Details are in engine.log.");
// The same with why, when the engine ended by itself: the screen that waits for it can say so.
const auto kStoppedBecause =
    QStringLiteral("The engine stopped during startup: %1 Details are in engine.log.");
const auto kPortInUse = QStringLiteral("the engine's port was in use");
// Of the engine's last line the screen shows this much; engine.log holds all of it.
constexpr qsizetype kMostCauseChars = 240;

QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

fs::path nativePath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

EngineProcess::LaunchError launchError(const QString &message)
{
    return EngineProcess::LaunchError{message};
}

// The system's own words for a failed file or process operation, with the path it concerns.
EngineProcess::LaunchError platformError(const QString &path, const QString &reason)
{
    return EngineProcess::LaunchError{QStringLiteral("%1: %2").arg(path, reason)};
}

// A failed file system call's error, with the path it concerns.
EngineProcess::LaunchError failedFile(const QString &path, const std::error_code &error)
{
    const int code = error.category() == std::generic_category() || error.category() == std::system_category()
                         ? error.value()
                         : 0;
    return EngineProcess::fileError(path, QString::fromLocal8Bit(error.message()), code);
}

// A file Qt could not open or write. Qt keeps no errno: a write refused for room is its resource error, and
// an open the disk refused is told by the disk holding the path (its nearest folder that is there).
EngineProcess::LaunchError failedFile(const QFileDevice &file)
{
    int code = file.error() == QFileDevice::ResourceError ? ENOSPC : 0;
    if (code == 0) {
        QString folder = QFileInfo(file.fileName()).absolutePath();
        while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
            folder = QFileInfo(folder).absolutePath();
        const QStorageInfo disk(folder);
        if (disk.isValid() && disk.isReady() && disk.isReadOnly())
            code = EROFS;
        else if (disk.isValid() && disk.isReady() && disk.bytesAvailable() == 0)
            code = ENOSPC;
    }
    return EngineProcess::fileError(file.fileName(), file.errorString(), code);
}

std::optional<EngineProcess::LaunchError> makeFolder(const QString &folder)
{
    std::error_code error;
    fs::create_directories(nativePath(folder), error);
    if (error)
        return failedFile(folder, error);
    return std::nullopt;
}

bool holdsProject(const QString &folder)
{
    return QFileInfo::exists(join(folder, QStringLiteral("pyproject.toml")));
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The engine and the set-up commands end with the app, even when the app is killed, and only through it: in
// a session of their own, a closed terminal's hang-up (or its Ctrl+C) reaches the app alone, which then stops
// them as its quit does, rather than ending them where they stand. Runs in the child between fork and exec,
// so it may only make system calls.
std::function<void()> dieWithParent()
{
    const pid_t parent = ::getpid();
    return [parent] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) // the app died before the request took effect
            ::_exit(127);
    };
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// The line the engine's server prints at the "info" level once its socket listens, naming the port: only
// then is the port known to be the engine's and not another program's.
bool saysItListens(const QString &line, int port)
{
    static const QRegularExpression running(
        QStringLiteral("Uvicorn running on http://127\\.0\\.0\\.1:(\\d{1,5})(?!\\d)"));
    const QRegularExpressionMatch match = running.match(line);
    return match.hasMatch() && match.captured(1).toInt() == port;
}

// The server's words, at any level, for a port it could not bind because another program holds it; the
// system's reason comes last, in English whatever the user's language.
bool saysPortTaken(const QString &line)
{
    return line.contains(QLatin1String("address already in use"), Qt::CaseInsensitive);
}

// What one launched engine prints. Every byte goes to the log as it comes, for as long as the process lives,
// so the engine never waits on a full pipe; its lines are read only until it says that it listens.
struct EngineOutput {
    EngineOutput(std::unique_ptr<QFile> file, int enginePort)
        : log(std::move(file)), port(enginePort), lines([this](const QString &line) { read(line); })
    {
    }

    void read(const QString &line)
    {
        lastLine = line;
        if (saysPortTaken(line))
            portTaken = true;
        if (saysItListens(line, port)) {
            listening = true;
            wake();
        }
    }
    void wake()
    {
        if (waker)
            waker->start(0);
    }

    const std::unique_ptr<QFile> log;
    const int port;
    EngineProcess::LineBuffer lines;
    bool listening = false;
    bool portTaken = false;
    bool answered = false;  // its health check answered: its lines are no longer read
    QString lastLine;       // the last line it printed before that
    QPointer<QTimer> waker; // the start waiting for this engine, while it waits

    // Why an engine that ended by itself during its start did so, in the user's words, as the end of a
    // sentence.
    QString cause() const
    {
        if (portTaken)
            return kPortInUse + u'.';
        if (lastLine.isEmpty())
            return {};
        qsizetype cut = kMostCauseChars;
        if (lastLine.size() <= cut) {
            // A line that ends its own sentence ends this one too.
            const bool ended = lastLine.endsWith(u'.') || lastLine.endsWith(u'!') || lastLine.endsWith(u'?');
            return u'\u201c' + lastLine + u'\u201d' + (ended ? QString() : QStringLiteral("."));
        }
        if (lastLine[cut - 1].isHighSurrogate())
            --cut;
        return u'\u201c' + lastLine.left(cut) + QStringLiteral("\u2026\u201d.");
    }
};

void watchOutput(QProcess *process, const std::shared_ptr<EngineOutput> &output)
{
    const auto drain = [process, output] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (bytes.isEmpty())
            return;
        output->log->write(bytes);
        output->log->flush();
        if (!output->answered)
            output->lines.append(bytes);
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, drain);
    QObject::connect(process, &QProcess::finished, process, [drain, output] {
        drain();
        output->lines.flush();
        output->wake();
    });
}

} // namespace

// Context ------------------------------------------------------------------------------------------------

EngineProcess::Context EngineProcess::Context::current()
{
    Context context;
    context.executableDir =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    context.resourcesDir = QDir::cleanPath(context.executableDir + QStringLiteral("/../share/tavo"));
    context.homeDir = QDir::homePath();
    context.supportDir = Folders::inside(Folders::Root::Support);
    context.cachesDir = Folders::inside(Folders::Root::Caches);
    context.libraryDir = Folders::inside(Folders::Root::Movies);
    context.version = QStringLiteral(TAVO_VERSION);
    context.environment = QProcessEnvironment::systemEnvironment();
    context.systemUvFolders = {QStringLiteral("/usr/local/bin")};
    return context;
}

EngineProcess::EngineProcess(Context context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

EngineProcess::~EngineProcess()
{
    // The engines end below with their signals blocked: their clients are let go of here.
    for (const std::weak_ptr<EngineClient> &issued : std::as_const(m_issued)) {
        if (const auto client = issued.lock())
            client->retire();
    }
    m_client.reset();
    // Nothing may be woken up by a child while this object goes away.
    for (const QPointer<QProcess> &child : std::as_const(m_children)) {
        if (!child || child->state() == QProcess::NotRunning)
            continue;
        child->blockSignals(true);
        child->closeWriteChannel();
        child->terminate();
        if (!child->waitForFinished(3000)) {
            child->kill();
            child->waitForFinished(3000);
        }
    }
}

// Location ----------------------------------------------------------------------------------------------

std::optional<EngineProcess::Location> EngineProcess::locate(const Context &context)
{
    const QString backend = context.environment.value(QStringLiteral("TAVO_BACKEND"));
    if (!backend.isEmpty() && holdsProject(backend))
        return Location::development(backend);

    const QString bundled = join(context.resourcesDir, QStringLiteral("engine"));
    if (!context.resourcesDir.isEmpty() && holdsProject(bundled))
        return Location::bundled(bundled);

    if (!context.executableDir.isEmpty()) {
        QDir folder(context.executableDir);
        while (folder.absolutePath() != QLatin1String("/")) {
            const QString checkout = folder.absoluteFilePath(QStringLiteral("backend"));
            if (holdsProject(checkout))
                return Location::development(checkout);
            if (!folder.cdUp())
                break;
        }
    }
    return std::nullopt;
}

std::optional<QString> EngineProcess::findUV(const Context &context)
{
    QStringList candidates;
    if (!context.resourcesDir.isEmpty())
        candidates << join(context.resourcesDir, QStringLiteral("bin/uv"));
    for (const QString &folder : context.systemUvFolders)
        candidates << join(folder, QStringLiteral("uv"));
    if (!context.homeDir.isEmpty()) {
        candidates << context.homeDir + QStringLiteral("/.local/bin/uv");
        candidates << context.homeDir + QStringLiteral("/.cargo/bin/uv");
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> EngineProcess::ffmpegDirectory(const Context &context)
{
    if (!context.resourcesDir.isEmpty()) {
        const QString bin = join(context.resourcesDir, QStringLiteral("bin"));
        if (isExecutableFile(join(bin, QStringLiteral("ffmpeg"))))
            return bin;
    }
    const auto location = locate(context);
    if (location && location->kind == Location::Kind::Development) {
        QDir parent(location->folder);
        if (parent.cdUp()) {
            const QString vendor = parent.absoluteFilePath(QStringLiteral("linux/vendor/bin"));
            if (isExecutableFile(join(vendor, QStringLiteral("ffmpeg"))))
                return vendor;
        }
    }
    return std::nullopt;
}

// Environment, port, token, log -------------------------------------------------------------------------

QProcessEnvironment EngineProcess::environment(const Location &location, const QMap<QString, QString> &keys,
                                               const Context &context)
{
    QProcessEnvironment env = context.environment;

    QStringList path;
    if (const auto ffmpeg = ffmpegDirectory(context))
        path << *ffmpeg;
    path << QStringLiteral("/usr/bin") << QStringLiteral("/bin") << QStringLiteral("/usr/sbin")
         << QStringLiteral("/sbin") << QStringLiteral("/usr/local/bin");
    env.insert(QStringLiteral("PATH"), path.join(u':'));

    env.insert(QStringLiteral("TAVO_HOME"), context.supportDir);
    env.insert(QStringLiteral("TAVO_LIBRARY"), context.libraryDir);
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));

    // No credential reaches the engine from the app's own environment: only through `keys`.
    static const QStringList credentials{
        QStringLiteral("TAVO_ACCOUNT_TOKEN"),       QStringLiteral("STRIPE_API_KEY"),
        QStringLiteral("TAVO_YOUTUBE_CLIENT_ID"),   QStringLiteral("TAVO_YOUTUBE_CLIENT_SECRET"),
        QStringLiteral("TAVO_INSTAGRAM_CLIENT_ID"), QStringLiteral("TAVO_INSTAGRAM_CLIENT_SECRET"),
    };
    for (const QString &name : credentials)
        env.remove(name);
    for (const QString &name : Keychain::retiredEnvNames())
        env.remove(name);

    for (auto it = keys.begin(); it != keys.end(); ++it)
        env.insert(it.key(), it.value());

    if (location.isBundled()) {
        env.insert(QStringLiteral("UV_PROJECT_ENVIRONMENT"),
                   join(context.supportDir, QStringLiteral("engine-env")));
        env.insert(QStringLiteral("UV_PYTHON_INSTALL_DIR"),
                   join(context.supportDir, QStringLiteral("python")));
        env.insert(QStringLiteral("UV_CACHE_DIR"), join(context.cachesDir, QStringLiteral("uv")));
        env.insert(QStringLiteral("UV_PYTHON_PREFERENCE"), QStringLiteral("only-managed"));
        env.insert(QStringLiteral("UV_PYTHON"), QStringLiteral("3.11"));
        env.insert(QStringLiteral("UV_NO_CONFIG"), QStringLiteral("1"));
        env.remove(QStringLiteral("VIRTUAL_ENV"));
    }
    return env;
}

int EngineProcess::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kFallbackPort;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = kFallbackPort;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

QString EngineProcess::makeToken()
{
    const auto uuid = [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        char bytes[16];
        std::memcpy(bytes, words, sizeof(bytes));
        bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
        bytes[8] = char((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
        return QUuid::fromRfc4122(QByteArrayView(bytes, 16)).toString(QUuid::WithoutBraces).toUpper();
    };
    return uuid() + uuid();
}

EngineProcess::LaunchError EngineProcess::fileError(const QString &path, const QString &reason, int error)
{
    if (error == ENOSPC)
        return LaunchError{QStringLiteral("The disk holding %1 is full (%2), so the engine does not start: "
                                          "make room on it, then try again.")
                               .arg(path, reason)};
    if (error == EROFS)
        return LaunchError{QStringLiteral("The disk holding %1 is read-only (%2), so the engine does not "
                                          "start: mount it so that it can be written, then try again.")
                               .arg(path, reason)};
    return platformError(path, reason);
}

QByteArray EngineProcess::logHeaderLine(const QString &header)
{
    const QString when = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("\n--- %1 %2 +0000\n").arg(header, when).toUtf8();
}

std::unique_ptr<QFile> EngineProcess::openLog(const QString &supportDir, const QString &header,
                                              LaunchError *error)
{
    const auto fail = [error](LaunchError e) -> std::unique_ptr<QFile> {
        if (error)
            *error = std::move(e);
        return nullptr;
    };
    if (auto failed = makeFolder(supportDir))
        return fail(*failed);
    auto file = std::make_unique<QFile>(join(supportDir, QStringLiteral("engine.log")));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Created for the user alone; an older, wider log is narrowed before anything more goes in.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, owner))
        return fail(failedFile(*file));
    if (file->permissions() & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file->setPermissions(owner);
    const QByteArray line = logHeaderLine(header);
    if (file->write(line) != line.size() || !file->flush())
        return fail(failedFile(*file));
    return file;
}

// Set-up output -----------------------------------------------------------------------------------------

QString EngineProcess::describeUvLine(const QString &line)
{
    const QString lower = line.toLower();
    if (lower.contains(QLatin1String("install")))
        return QStringLiteral("Installing");
    if (lower.contains(QLatin1String("download")) || lower.contains(QLatin1String("prepar")) ||
        lower.contains(QLatin1String("resolv")))
        return QStringLiteral("Downloading");
    return QStringLiteral("Preparing");
}

std::optional<EngineProcess::SetupProgress> EngineProcess::prefetchProgress(const QString &line,
                                                                            QString &step)
{
    if (line.startsWith(QLatin1String("STEP "))) {
        // At most three parts: empty pieces between spaces are dropped, and the third part is the rest of the
        // line after the space that follows the second, unchanged.
        QStringList parts;
        qsizetype at = 0;
        const qsizetype size = line.size();
        while (at < size && parts.size() < 2) {
            while (at < size && line[at] == u' ')
                ++at;
            if (at >= size)
                break;
            qsizetype end = line.indexOf(u' ', at);
            if (end < 0)
                end = size;
            parts << line.mid(at, end - at);
            at = end + 1;
        }
        if (parts.size() == 2 && at < size)
            parts << line.mid(at);
        if (parts.size() >= 2)
            step = parts[1];
        return SetupProgress{step, parts.size() >= 3 ? parts[2] : QString()};
    }

    static const QRegularExpression percent(QStringLiteral("(\\d{1,3})%"));
    QRegularExpressionMatch last;
    for (auto it = percent.globalMatch(line); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    return SetupProgress{step, QString::number(last.captured(1).toInt()) + QStringLiteral("% downloaded")};
}

void EngineProcess::LineBuffer::append(QByteArrayView bytes)
{
    QStringList lines;
    {
        QMutexLocker locker(&m_lock);
        // A stateful decoder: a character split between two reads is still read whole; invalid bytes are
        // replaced, never rejected.
        const QString text = m_decoder.decode(bytes);
        const auto keep = [this](QStringView piece) {
            if (m_cut)
                return;
            qsizetype room = kMostLineChars - m_pending.size();
            if (piece.size() <= room) {
                m_pending += piece;
                return;
            }
            // Never half a character at the cut.
            if (room > 0 && piece[room - 1].isHighSurrogate())
                --room;
            m_pending += piece.first(room);
            m_cut = true;
        };
        // Only the new text is searched for breaks: what is pending holds none. Every "\r" and "\n" ends a
        // line; the empty line between the two of a "\r\n" is dropped with the other empty ones.
        qsizetype from = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'\n' && text[i] != u'\r')
                continue;
            keep(QStringView(text).sliced(from, i - from));
            lines << std::exchange(m_pending, QString());
            m_cut = false;
            from = i + 1;
        }
        keep(QStringView(text).sliced(from));
    }
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (!trimmed.isEmpty() && m_onLine)
            m_onLine(trimmed);
    }
}

void EngineProcess::LineBuffer::flush()
{
    QString rest;
    {
        QMutexLocker locker(&m_lock);
        rest = m_pending.trimmed();
        m_pending.clear();
        m_cut = false;
    }
    if (!rest.isEmpty() && m_onLine)
        m_onLine(rest);
}

// Set-up ------------------------------------------------------------------------------------------------

QString EngineProcess::readyMarkerPath() const
{
    return join(m_context.supportDir, QStringLiteral("engine-env/.tavo-ready"));
}

QString EngineProcess::setupStamp(const QString &engineFolder, const QString &version)
{
    QByteArray lock;
    QFile file(join(engineFolder, QStringLiteral("uv.lock")));
    if (file.open(QIODevice::ReadOnly))
        lock = file.readAll();
    const QByteArray digest = QCryptographicHash::hash(lock, QCryptographicHash::Sha256);
    const QString prefix = version.isEmpty() ? QStringLiteral("0") : version;
    return prefix + u'-' + QString::fromLatin1(digest.left(8).toHex());
}

bool EngineProcess::isUpdating() const
{
    return QFileInfo::exists(readyMarkerPath()) ||
           QFileInfo::exists(join(m_context.supportDir, QStringLiteral("engine.db")));
}

bool EngineProcess::needsSetup() const
{
    const auto location = locate(m_context);
    if (!location || !location->isBundled())
        return false;
    QFile marker(readyMarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return true;
    const QString written = QString::fromUtf8(marker.readAll());
    return written != setupStamp(location->folder, m_context.version);
}

void EngineProcess::track(QProcess *process)
{
    m_children.removeIf([](const QPointer<QProcess> &p) { return p.isNull(); });
    m_children.append(process);
}

QCoro::Task<EngineProcess::RunOutcome> EngineProcess::run(QString program, QStringList arguments,
                                                          QProcessEnvironment environment, QFile *log,
                                                          std::function<void(const QString &)> onLine)
{
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier(dieWithParent());

    LineBuffer buffer(std::move(onLine));
    const auto drain = [process, log, &buffer] {
        const QByteArray bytes = process->readAllStandardOutput();
        if (bytes.isEmpty())
            return;
        log->write(bytes);
        log->flush();
        buffer.append(bytes);
    };
    const auto connection = connect(process, &QProcess::readyReadStandardOutput, process, drain);

    process->start();
    if (!process->waitForStarted(-1)) {
        RunOutcome outcome{-1, platformError(program, process->errorString())};
        disconnect(connection);
        process->deleteLater();
        co_return outcome;
    }
    track(process);
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process, &QProcess::finished);

    // Resumed from inside the process's own signal: the object is released later, never here.
    disconnect(connection);
    drain();
    buffer.flush();
    const int status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->deleteLater();
    co_return RunOutcome{status, std::nullopt};
}

QCoro::Task<std::optional<EngineProcess::LaunchError>> EngineProcess::setup(ProgressHandler progress)
{
    const auto report = [&progress](const QString &step, const QString &detail) {
        if (progress)
            progress(SetupProgress{step, detail});
    };

    const auto location = locate(m_context);
    if (!location || !location->isBundled())
        co_return std::nullopt;
    const QString source = location->folder;
    const auto uv = findUV(m_context);
    if (!uv)
        co_return launchError(kMissingInstaller);

    if (auto failed = makeFolder(m_context.supportDir))
        co_return failed;
    if (auto failed = makeFolder(m_context.cachesDir))
        co_return failed;

    report(QStringLiteral("runtime"), QStringLiteral("Preparing"));

    const QString work = join(m_context.supportDir, QStringLiteral("engine"));
    QDir(work).removeRecursively();
    {
        std::error_code error;
        fs::copy(nativePath(source), nativePath(work),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (error)
            co_return failedFile(work, error);
    }

    const QProcessEnvironment env = environment(*location, {}, m_context);
    LaunchError logError;
    const std::unique_ptr<QFile> log = openLog(m_context.supportDir, QStringLiteral("setup"), &logError);
    if (!log)
        co_return logError;

    const QStringList syncArguments{QStringLiteral("sync"), QStringLiteral("--frozen"),
                                    QStringLiteral("--no-dev"), QStringLiteral("--project"), work};
    const RunOutcome sync = co_await run(*uv, syncArguments, env, log.get(), [&report](const QString &line) {
        report(QStringLiteral("runtime"), describeUvLine(line));
    });
    if (sync.error)
        co_return sync.error;
    if (sync.status != 0)
        co_return launchError(kSyncFailed);

    report(QStringLiteral("speech"), QStringLiteral("Starting download"));
    QString step = QStringLiteral("speech");
    const QStringList prefetchArguments{QStringLiteral("run"),
                                        QStringLiteral("--frozen"),
                                        QStringLiteral("--no-sync"),
                                        QStringLiteral("--project"),
                                        work,
                                        QStringLiteral("python"),
                                        QStringLiteral("-m"),
                                        QStringLiteral("app.engine.prefetch")};
    const RunOutcome prefetch =
        co_await run(*uv, prefetchArguments, env, log.get(), [&progress, &step](const QString &line) {
            if (const auto p = prefetchProgress(line, step); p && progress)
                progress(*p);
        });
    if (prefetch.error)
        co_return prefetch.error;
    if (prefetch.status != 0)
        co_return launchError(kPrefetchFailed);

    // Written last, and whole or not at all: a failed set-up never leaves a marker behind.
    QSaveFile marker(readyMarkerPath());
    const QByteArray stamp = setupStamp(source, m_context.version).toUtf8();
    if (!marker.open(QIODevice::WriteOnly) || marker.write(stamp) != stamp.size() || !marker.commit())
        co_return failedFile(marker);
    co_return std::nullopt;
}

// Start and stop ----------------------------------------------------------------------------------------

bool EngineProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool EngineProcess::hasEnded() const
{
    return m_process && m_process->state() == QProcess::NotRunning;
}

void EngineProcess::retire(QProcess *process)
{
    // The engine learns from the end of its standard input that it should go, then it is asked to terminate.
    // The object stays until the process has ended by itself: it is never destroyed while the process runs.
    process->closeWriteChannel();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    // An engine that does not end (hung, or in a graceful shutdown that takes too long) is not waited for
    // without end: until it has ended, no new engine starts on this home and the app does not let go of it.
    m_ending.removeIf([](const QPointer<QProcess> &p) { return p.isNull(); });
    m_ending.append(process);
    QTimer::singleShot(m_context.stopGrace, process, [process] {
        if (process->state() == QProcess::NotRunning)
            return;
        qCWarning(lcEngineProcess) << "the engine" << process->processId() << "did not end within"
                                   << "its grace after a terminate: killing it";
        process->kill();
    });
}

void EngineProcess::stop()
{
    ++m_stops;
    m_client.reset();
    if (QProcess *process = m_process.data()) {
        m_process.clear();
        retire(process);
    }
}

bool EngineProcess::anEngineEnding() const
{
    return std::any_of(m_ending.cbegin(), m_ending.cend(),
                       [](const QPointer<QProcess> &p) { return p && p->state() != QProcess::NotRunning; });
}

QCoro::Task<> EngineProcess::waitForStoppedEngines()
{
    const QPointer<EngineProcess> self(this);
    // Killed at the end of its grace; after the kill it is gone at once unless the system holds it (a
    // disk that does not answer): then the start goes on rather than waiting for ever.
    const QDeadlineTimer deadline(m_context.stopGrace + kAfterKill);
    QTimer waker;
    waker.setSingleShot(true);
    for (const QPointer<QProcess> &process : std::as_const(m_ending)) {
        if (process)
            connect(process.data(), &QProcess::finished, &waker, [&waker] { waker.start(0); });
    }
    while (self && self->anEngineEnding()) {
        if (deadline.hasExpired()) {
            qCWarning(lcEngineProcess) << "a stopped engine still runs after it was killed";
            co_return;
        }
        waker.start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));
        co_await waker;
    }
}

void EngineProcess::stopAndWait()
{
    stop();
    const QDeadlineTimer grace(m_context.stopGrace);
    for (const QPointer<QProcess> &process : std::as_const(m_ending)) {
        if (process && process->state() != QProcess::NotRunning)
            process->waitForFinished(int(std::max<qint64>(grace.remainingTime(), 0)));
    }
    for (const QPointer<QProcess> &process : std::as_const(m_ending)) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        qCWarning(lcEngineProcess) << "the engine" << process->processId() << "did not end within"
                                   << m_context.stopGrace.count() << "ms of its terminate: killing it";
        process->kill();
        if (!process->waitForFinished(int(kAfterKill.count())))
            qCWarning(lcEngineProcess)
                << "the engine" << process->processId() << "still runs after it was killed; giving up on it";
    }
}

QCoro::Task<EngineProcess::StartResult> EngineProcess::start(QMap<QString, QString> keys)
{
    const auto failure = [](LaunchError error) { return StartResult{nullptr, std::move(error)}; };

    stop();
    const QPointer<EngineProcess> self(this);
    if (anEngineEnding()) {
        const quint64 stops = m_stops;
        co_await waitForStoppedEngines();
        // A stop() or a newer start while the old engine ended: this start is over.
        if (!self || m_stops != stops)
            co_return failure(launchError(kStoppedEarly));
    }
    const auto location = locate(m_context);
    if (!location)
        co_return failure(launchError(kNoEngine));
    const auto uv = findUV(m_context);
    if (!uv)
        co_return failure(launchError(kNoUV));
    if (auto failed = makeFolder(m_context.supportDir))
        co_return failure(*failed);
    if (auto failed = makeFolder(m_context.libraryDir))
        co_return failure(*failed);

    const QProcessEnvironment environmentWithoutToken = environment(*location, keys, m_context);
    const QString project =
        location->isBundled() ? join(m_context.supportDir, QStringLiteral("engine")) : location->folder;

    // A monotonic deadline for the whole start, every launch in it: a change of the wall clock neither cuts
    // the wait short nor stretches it.
    const QDeadlineTimer deadline(m_context.startTimeout);
    const auto remaining = [&deadline] {
        return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    };
    // The deadline also ends a health check in flight: an engine that keeps its answer coming, however
    // slowly, would otherwise hold the start past it.
    const EngineCancelToken giveUp;
    QTimer expiry;
    expiry.setSingleShot(true);
    expiry.setTimerType(Qt::PreciseTimer);
    QObject::connect(&expiry, &QTimer::timeout, [giveUp] { giveUp.cancel(); });
    expiry.start(remaining());

    for (int launch = 1;; ++launch) {
        const int port = m_context.choosePort ? m_context.choosePort() : freePort();
        const QString token = makeToken();
        QProcessEnvironment env = environmentWithoutToken;
        env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), token);

        QStringList arguments{QStringLiteral("run"), QStringLiteral("--quiet")};
        if (location->isBundled())
            arguments << QStringLiteral("--frozen") << QStringLiteral("--no-sync");
        // At the "info" level the server says when it listens, which is what the start waits for; its
        // access log, one line a request at that level, is left out so the log grows no faster than at
        // "warning".
        arguments << QStringLiteral("--project") << project << QStringLiteral("uvicorn")
                  << QStringLiteral("app.engine.server:app") << QStringLiteral("--host")
                  << QStringLiteral("127.0.0.1") << QStringLiteral("--port") << QString::number(port)
                  << QStringLiteral("--log-level") << QStringLiteral("info")
                  << QStringLiteral("--no-access-log");

        LaunchError logError;
        auto log = openLog(m_context.supportDir, QStringLiteral("engine start port %1").arg(port), &logError);
        if (!log)
            co_return failure(logError);

        auto *process = new QProcess(this);
        process->setProgram(*uv);
        process->setArguments(arguments);
        process->setWorkingDirectory(project);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setChildProcessModifier(dieWithParent());
        const auto output = std::make_shared<EngineOutput>(std::move(log), port);
        watchOutput(process, output);
        process->start();
        if (!process->waitForStarted(-1)) {
            const LaunchError error = platformError(*uv, process->errorString());
            process->deleteLater();
            co_return failure(error);
        }
        m_process = process;
        track(process);

        const QPointer<QProcess> launched(process);
        // Whether the process this launch started is still the engine this object holds and still runs; a
        // stop() or a newer start meanwhile ends this wait.
        const auto stillOurs = [&] {
            return self && launched && self->m_process == launched &&
                   launched->state() != QProcess::NotRunning;
        };
        // An engine that ended by itself says why as far as it can; one a stop() or a newer start ended was
        // only let go.
        const auto stoppedEarly = [&] {
            const bool endedByItself = self && launched && self->m_process == launched;
            const QString cause = endedByItself ? output->cause() : QString();
            return failure(launchError(cause.isEmpty() ? kStoppedEarly : kStoppedBecause.arg(cause)));
        };
        const auto timedOut = [&] {
            if (self && launched && self->m_process == launched)
                stop();
            return failure(launchError(kTimedOut));
        };

        // Nothing is asked of the port, not even the health check without the token, before the engine has
        // said that it listens there: until then whatever answers on it may be another program.
        {
            QTimer waker;
            waker.setSingleShot(true);
            output->waker = &waker;
            while (!output->listening) {
                if (deadline.hasExpired())
                    co_return timedOut();
                if (!stillOurs())
                    break;
                // Woken by the line or by the engine's end; the pause bounds how late a stop() is seen.
                waker.start(std::min(kHealthPause, remaining()));
                co_await waker;
            }
        }
        if (!output->listening) {
            // Ended by itself because another program took its port first: tried again on another port.
            const bool endedByItself = self && launched && self->m_process == launched;
            if (endedByItself && output->portTaken && launch < kMostLaunches) {
                stop();
                continue;
            }
            co_return stoppedEarly();
        }

        const std::shared_ptr<EngineClient> client = EngineClient::create(port, token);
        for (;;) {
            if (deadline.hasExpired())
                co_return timedOut();
            if (!stillOurs())
                co_return stoppedEarly();
            const bool healthy = co_await client->health(giveUp);
            if (!stillOurs())
                co_return stoppedEarly();
            if (healthy) {
                output->answered = true;
                m_client = client;
                m_issued.removeIf([](const std::weak_ptr<EngineClient> &c) { return c.expired(); });
                m_issued.append(client);
                // The moment the engine ends its client goes: whatever listens on the port next is not
                // the engine, and gets neither a request nor the token, from whoever still holds the
                // client.
                connect(launched.data(), &QProcess::finished, launched.data(),
                        [self, ended = std::weak_ptr<EngineClient>(client)] {
                            const std::shared_ptr<EngineClient> client = ended.lock();
                            if (!client)
                                return;
                            client->retire();
                            if (self && self->m_client == client)
                                self->m_client.reset();
                        });
                co_return StartResult{client, std::nullopt};
            }
            co_await QCoro::sleepFor(std::min(kHealthPause, remaining()));
        }
    }
}

} // namespace tavo
