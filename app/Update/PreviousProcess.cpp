#include "PreviousProcess.h"

#include "SignedUpdater.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <optional>

namespace tavo::update {

namespace {

// Nothing shows while this waits; a tenth of a second is soon enough after the quit.
constexpr unsigned long kLookAgainMs = 100;

// The process `pid` as it stands: its state letter and its start (clock ticks after boot), or nothing when
// there is no such process.
struct Seen {
    char state = 0;
    QByteArray start;
};

std::optional<Seen> look(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return Seen{};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return Seen{};
    // After the name: the state, then 18 fields before the start.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    const QByteArray state = fields.value(0);
    return Seen{state.isEmpty() ? char(0) : state.front(), fields.value(19)};
}

// Whether the process first seen as `first` still runs: an ended process its parent has not reaped yet is a
// zombie and holds nothing any more, and one that started since is another program that took the number.
bool running(pid_t pid, const Seen &first)
{
    const std::optional<Seen> now = look(pid);
    return now && now->state != 'Z' && now->state != 'X' && now->start == first.start;
}

} // namespace

void waitForPreviousProcess()
{
    const QByteArray text = qgetenv(SignedUpdater::kPreviousProcessVariable);
    qunsetenv(SignedUpdater::kPreviousProcessVariable);
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 1 || pid == qint64(::getpid()))
        return;
    const std::optional<Seen> first = look(pid_t(pid));
    if (!first)
        return;
    // However long: the tavo being replaced may keep its quit question open for as long as its user likes.
    while (running(pid_t(pid), *first))
        QThread::msleep(kLookAgainMs);
}

} // namespace tavo::update
