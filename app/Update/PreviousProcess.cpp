#include "PreviousProcess.h"

#include "SignedUpdater.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace tavo::update {

namespace {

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

bool waitForPreviousProcess(int timeoutMs)
{
    const QByteArray text = qgetenv(SignedUpdater::kPreviousProcessVariable);
    qunsetenv(SignedUpdater::kPreviousProcessVariable);
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 1 || pid == qint64(::getpid()))
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    while (running(pid_t(pid))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace tavo::update
