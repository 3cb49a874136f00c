// The stand-in engine's resident size while its state is larger than the app reads (128 MiB) and the app
// keeps asking for it: clients that each ask for the whole state, read it up to the app's cap, close and ask
// again half a second later, side by side for a while. The state is made first through the engine's own
// operations: 72 clients, each with a 2 MB brief.
//
//   standin_memory [--seconds S] [--askers N] [--engine PROGRAM] [--before PROGRAM]
//
// Prints the state's size, the engine's resident size at rest, its peak and its size once the askers stopped,
// every 10 s in between, and the answers read (target: peak at most 2 GiB; exit status 1 above it). Asking
// stops once the engine holds 4 GiB: the machine is shared. `--before` runs another engine (an older build)
// the same way first, for its figures beside this one's.
#include "BenchSay.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tavo::bench::say;

namespace {

constexpr qint64 kAppCap = qint64(128) * 1024 * 1024;
constexpr double kGoalMiB = 2048;
constexpr double kStopMiB = 4096;
const QByteArray kToken(72, 'T');

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray request(const char *method, const QByteArray &path, const QByteArray &body = {})
{
    QByteArray out = QByteArray(method) + " /" + path +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                     "\r\nConnection: close\r\n";
    if (!body.isEmpty())
        out +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// A whole answer's status and body (the engine closes the connection after it); none when it could not be
// had.
std::optional<std::pair<int, QByteArray>> call(int port, const char *method, const QByteArray &path,
                                               const QByteArray &body = {})
{
    const int fd = connectTo(port);
    if (fd < 0)
        return std::nullopt;
    QByteArray answer;
    if (sendAll(fd, request(method, path, body))) {
        char buffer[1 << 16];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, n);
    }
    ::close(fd);
    const qsizetype head = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 ") || head < 0)
        return std::nullopt;
    return std::pair{answer.mid(9, 3).toInt(), answer.mid(head + 4)};
}

// Reads an answer up to the app's cap, as the app does, and closes; the bytes read.
qint64 askAsTheAppDoes(int port)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return 0;
    qint64 read = 0;
    if (sendAll(fd, request("GET", "snapshot"))) {
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; read < kAppCap && (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            read += n;
    }
    ::close(fd);
    return read;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs one engine through the whole measurement; its peak resident size in MiB, or a negative number when it
// could not be measured.
double measure(const QString &program, int seconds, int askers)
{
    QTemporaryDir home;
    QProcess engine;
    const int port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), QString::fromLatin1(kToken));
    env.insert(QStringLiteral("TAVO_HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TAVO_LIBRARY"), home.filePath(QStringLiteral("library")));
    engine.setProcessEnvironment(env);
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.start(program, {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(port), QStringLiteral("--log-level"), QStringLiteral("warning")});
    if (!engine.waitForStarted(10000)) {
        say("%s: could not be started", qPrintable(program));
        return -1;
    }
    const auto stopEngine = [&engine] {
        engine.terminate();
        if (!engine.waitForFinished(10000))
            engine.kill();
        engine.waitForFinished(-1);
    };
    std::optional<std::pair<int, QByteArray>> state;
    for (int i = 0; i < 200 && !(state = call(port, "GET", "snapshot")); ++i)
        QThread::msleep(50);
    const QJsonArray clients =
        state ? QJsonDocument::fromJson(state->second).object().value(QStringLiteral("workspaces")).toArray()
              : QJsonArray();
    if (clients.isEmpty()) {
        say("%s: no state to start from", qPrintable(program));
        stopEngine();
        return -1;
    }
    QJsonObject strategy = clients.first().toObject().value(QStringLiteral("strategy")).toObject();
    const QByteArray line("A line of the client's brief, long enough to make a large state. ");
    strategy.insert(QStringLiteral("brief"), QString::fromLatin1(line.repeated(2'000'000 / line.size())));
    const QByteArray patch =
        QJsonDocument(QJsonObject{{QStringLiteral("strategy"), strategy}}).toJson(QJsonDocument::Compact);
    for (int i = 0; i < 72; ++i) {
        const QByteArray made =
            QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("Client %1").arg(i)},
                                      {QStringLiteral("color"), QStringLiteral("#112233")}})
                .toJson(QJsonDocument::Compact);
        const auto added = call(port, "POST", "workspaces", made);
        const QString id =
            added ? QJsonDocument::fromJson(added->second).object().value(u"id").toString() : QString();
        const auto changed = call(port, "PATCH", "workspaces/" + id.toUtf8(), patch);
        if (id.isEmpty() || !changed || changed->first != 200) {
            say("%s: the state could not be made", qPrintable(program));
            stopEngine();
            return -1;
        }
    }
    const qint64 pid = engine.processId();
    const auto whole = call(port, "GET", "snapshot");
    const double atRest = residentMiB(pid);
    say("%s", qPrintable(program));
    say("  state %.1f MiB (the app reads %lld MiB), resident at rest %.0f MiB",
        whole ? double(whole->second.size()) / 1048576.0 : 0.0, kAppCap / 1048576, atRest);

    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < askers; ++i) {
        threads.emplace_back([&] {
            while (!stop) {
                if (askAsTheAppDoes(port) > 0)
                    ++answers;
                for (int t = 0; t < 10 && !stop; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    double peak = atRest;
    QByteArray series;
    const auto start = std::chrono::steady_clock::now();
    int second = 0;
    for (; second < seconds; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
        const double now = residentMiB(pid);
        peak = std::max(peak, now);
        if ((second + 1) % 10 == 0)
            series += QByteArray::number(now, 'f', 0) + ' ';
        if (now > kStopMiB) {
            ++second;
            break;
        }
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    say("  %d askers for %d s: %d answers; resident every 10 s: %sMiB", askers, second, answers.load(),
        series.constData());
    say("  peak %.0f MiB%s, %.0f MiB once the askers stopped (goal: peak at most %.0f MiB)", peak,
        peak > kStopMiB ? " (asking stopped there)" : "", residentMiB(pid), kGoalMiB);
    stopEngine();
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    int askers = 4;
    QString engine = QCoreApplication::applicationDirPath() + QStringLiteral("/tavo-standin-engine");
    QString before;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--seconds")
            seconds = args[i + 1].toInt();
        else if (args[i] == u"--askers")
            askers = args[i + 1].toInt();
        else if (args[i] == u"--engine")
            engine = args[i + 1];
        else if (args[i] == u"--before")
            before = args[i + 1];
    }
    if (!before.isEmpty()) {
        say("before:");
        measure(before, seconds, askers);
        say("this build:");
    }
    const double peak = measure(engine, seconds, askers);
    return peak >= 0 && peak <= kGoalMiB ? 0 : 1;
}
