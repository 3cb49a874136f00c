#include "QuitSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tavo {

namespace {

Q_LOGGING_CATEGORY(lcQuitSignals, "tavo.platform")

const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends while an object holds the handlers; the handler reads the writing end only.
std::atomic<int> s_writeEnd{-1};
int s_readEnd = -1;

extern "C" void onQuitSignal(int signal)
{
    // Only what is safe in a signal handler: one write of the signal's number, errno left as it was.
    const int savedErrno = errno;
    const int fd = s_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

const char *nameOf(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (s_readEnd >= 0)
        return;
    int ends[2];
    // Neither end goes to the programs tavo starts; a burst of signals never blocks the handler.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcQuitSignals) << "SIGTERM, SIGHUP and SIGINT end tavo without its quit: no pipe:"
                                 << qt_error_string(errno);
        return;
    }
    s_readEnd = ends[0];
    s_writeEnd.store(ends[1]);
    m_notifier = new QSocketNotifier(s_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on where it was.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    const int writeEnd = s_writeEnd.exchange(-1);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(writeEnd);
    ::close(std::exchange(s_readEnd, -1));
}

void QuitSignals::readSignals()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(s_readEnd, numbers, sizeof numbers);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcQuitSignals) << "quitting on" << nameOf(numbers[i]);
            Q_EMIT quitAsked(numbers[i]);
        }
    }
}

} // namespace tavo
