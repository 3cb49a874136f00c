// What the GUI thread pays to receive a large engine state: the real engine connection reads a state of some
// 40 MB from a loopback server, the way the app's poll does while a cut runs, and the state is decoded on the
// work pool as in the app. The state is the benchmarks' shared state with 18 videos (of 20 clips each), every
// job of which carries a client's brief of 2 MB on one line, as a cut copies it.
//
// Figures, as medians over the answers (and the resident size, the most a series held after its last answer):
//   work     the GUI thread's own processor time from the request until the decoded state is back (ms)
//   block    the longest the GUI thread answered none of a 2 ms timer's ticks meanwhile (ms)
//   wall     from the request until the decoded state is back (ms)
//
//   snapshot_receive [--answers N] [--videos N] [--before PROGRAM]    (default 12 answers, 18 videos)
//
// With --before, PROGRAM is this benchmark built from another tree (an older version of the app): the two
// take turns, a series of answers each, and both are printed side by side. Build it in Release without
// sanitizers (TAVO_BUILD_BENCH). Exit status 1 when an answer was not read whole, or when the GUI thread's
// median work for one answer passes the bound below.
#include "BenchSeries.h"
#include "BenchSnapshot.h"
#include "BlockMeter.h"
#include "Engine/Arenas.h"
#include "Engine/EngineClient.h"
#include "ProcStatus.h"
#include "Records/Snapshot.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

using namespace tavo;
using tavo::bench::say;

namespace {

// The GUI thread's work for one answer: the answer arrives in the blocks the network thread read, and what
// the GUI thread does with them is to hand them on. Copying them into fresh memory there, as it once did,
// cost it some 150 ms an answer on a virtual machine of 8 processors.
constexpr double kMostWorkMs = 25;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `task` has finished, as the app's loop runs while it awaits an answer.
template <class T> QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> &out, QEventLoop &loop)
{
    out.emplace(co_await std::move(task));
    loop.quit();
}

template <class T> T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    auto runner = collect(std::move(task), out, loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A state of `videos` videos whose jobs each carry the same 2 MB brief, as the engine sends it.
QByteArray largeState(int videos)
{
    Snapshot state = bench::makeSnapshot(videos);
    const QByteArray words = "growth clips lessons learned hard moments hiring the short way founders who ";
    const QString brief = QString::fromLatin1(words.repeated(2 * 1024 * 1024 / words.size()));
    for (Video &video : state.videos) {
        if (!video.latestJob)
            continue;
        JobOptions options = video.latestJob->options.value_or(JobOptions());
        Strategy strategy = options.strategy.value_or(Strategy());
        strategy.brief = brief;
        options.strategy = strategy;
        video.latestJob->options = options;
    }
    json::Encoded encoded = encodeSnapshot(state);
    if (!encoded)
        return {};
    return std::move(encoded.json);
}

// Answers every request on 127.0.0.1 with the same state, over kept-alive connections, from a thread of its
// own, as the engine's process would from another process.
class StateServer {
public:
    explicit StateServer(QByteArray body)
        : m_answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StateServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 port = 0;

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            while (!m_stop) {
                pollfd readable{connection, POLLIN, 0};
                if (::poll(&readable, 1, 100) <= 0)
                    continue;
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, got);
                // One answer for each request whose head has come; the app's requests for the state have no
                // body.
                qsizetype end;
                while ((end = request.indexOf("\r\n\r\n")) >= 0) {
                    request.remove(0, end + 4);
                    if (!sendAll(connection))
                        break;
                }
            }
            ::close(connection);
        }
    }

    bool sendAll(int connection) const
    {
        qsizetype sent = 0;
        while (sent < m_answer.size()) {
            const ssize_t wrote =
                ::send(connection, m_answer.constData() + sent, size_t(m_answer.size() - sent), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += wrote;
        }
        return true;
    }

    const QByteArray m_answer;
    int m_listener = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Figures {
    std::vector<double> work, block, wall;
    qint64 residentKb = 0; // the most a series held once its answers had gone
};

// One series in this process: prints "answer WORK BLOCK WALL" for each answer.
int runSeries(int answers, int videos)
{
    const QByteArray body = largeState(videos);
    if (body.isEmpty()) {
        say("the state could not be written");
        return 1;
    }
    StateServer server(body);
    if (server.port == 0) {
        say("the loopback server did not start");
        return 1;
    }
    const auto client = EngineClient::create(server.port, QStringLiteral("bench"));
    bench::BlockMeter meter;
    // One answer first, unmeasured: the connection is opened and the pool's threads are started.
    for (int i = 0; i <= answers; ++i) {
        meter.start();
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        EngineResult<Snapshot> answer = awaitTask(client->snapshot(std::nullopt, 0));
        const double work = threadCpuMs() - cpuBefore;
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        meter.stop();
        if (!answer.ok()) {
            say("the state was not read: %s", qPrintable(answer.failure().message));
            return 1;
        }
        if (answer.value().videos.size() != videos) {
            say("the state was read with %lld videos of %d", qlonglong(answer.value().videos.size()), videos);
            return 1;
        }
        // The state goes where the store lets it go, off this thread, and outside the figures.
        std::thread([held = std::move(answer).value()]() mutable { held = Snapshot(); }).join();
        if (i > 0)
            say("answer %.1f %.1f %.1f", work, double(meter.longestNs) / 1e6, wallMs);
    }
    say("bytes %lld", qlonglong(body.size()));
    say("resident %lld", qlonglong(bench::procStatus().residentMiB * 1024));
    return 0;
}

// Reads one series of `program` into `figures`.
bool readSeries(const QString &program, const QStringList &arguments, Figures &figures, qint64 &bytes)
{
    return bench::runSeries(program, arguments, [&](const QList<QByteArray> &words) {
        if (words.value(0) == "answer" && words.size() == 4) {
            figures.work.push_back(words[1].toDouble());
            figures.block.push_back(words[2].toDouble());
            figures.wall.push_back(words[3].toDouble());
            return true;
        }
        if (words.value(0) == "bytes" && words.size() == 2) {
            bytes = words[1].toLongLong();
            return true;
        }
        if (words.value(0) == "resident" && words.size() == 2) {
            figures.residentKb = std::max(figures.residentKb, words[1].toLongLong());
            return true;
        }
        return false;
    });
}

} // namespace

int main(int argc, char **argv)
{
    int answers = 12;
    int videos = 18;
    QString before;
    bool series = false;
    bench::readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run")
            series = true;
        else if (name == "--answers")
            answers = std::max(1, value.toInt());
        else if (name == "--videos")
            videos = std::max(1, value.toInt());
        else if (name == "--before")
            before = QString::fromLocal8Bit(value);
        else
            return false;
        return name != "--run";
    });
    QCoreApplication app(argc, argv);
    if (series) {
        shareAllocatorArenas();
        return runSeries(answers, videos);
    }

    // The programs take turns, a few answers at a time, so that a change in the machine's load falls on both.
    std::map<QString, Figures> figures;
    QStringList programs{QCoreApplication::applicationFilePath()};
    if (!before.isEmpty())
        programs.prepend(before);
    const int rounds = 3;
    const int perRound = std::max(1, answers / rounds);
    qint64 bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &program : programs) {
            const QStringList arguments{QStringLiteral("--run"), QStringLiteral("--answers"),
                                        QString::number(perRound), QStringLiteral("--videos"),
                                        QString::number(videos)};
            if (!readSeries(program, arguments, figures[program], bytes))
                return 1;
        }
    }
    say("snapshot receive: a state of %.1f MB read %d times over loopback and decoded on the work pool",
        double(bytes) / 1e6, rounds * perRound);
    say("%-10s %10s %10s %10s %12s", "", "work ms", "block ms", "wall ms", "resident MB");
    for (const QString &program : programs) {
        const Figures &f = figures[program];
        say("%-10s %10.1f %10.1f %10.1f %12.0f", program == before ? "before" : "this", median(f.work),
            median(f.block), median(f.wall), double(f.residentKb) / 1024);
    }
    const double work = median(figures[QCoreApplication::applicationFilePath()].work);
    if (work > kMostWorkMs) {
        say("the GUI thread worked %.1f ms for one answer, more than %.0f ms", work, kMostWorkMs);
        return 1;
    }
    return 0;
}
