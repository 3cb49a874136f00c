#include "PreviousProcess.h"

#include "SignedUpdater.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace tavo::update {

namespace {

// Nothing shows while this waits; a tenth of a second is soon enough after the quit.
constexpr unsigned long kLookAgainMs = 100;

bool running(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // An ended process its parent has not reaped yet is a zombie: it holds nothing any more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X'))
            return false;
    }
    return true;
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
    while (running(pid_t(pid)))
        QThread::msleep(kLookAgainMs);
}

} // namespace tavo::update
