#include "CrashLog.h"

#include <array>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace tavo::CrashLog {

namespace {

// The log's own descriptor, taken at the start: whatever later becomes of descriptor 2, the line still goes
// where the log went.
int s_log = -1;

constexpr int kFrames = 64;
// The handler's own stack: one that ran out (endless recursion) is a SIGSEGV too.
constexpr std::size_t kStackBytes = 64 * 1024;

struct Fatal {
    int signal;
    const char *line;
};
const std::array<Fatal, 5> kFatal{{
    {SIGSEGV, "tavo: ended by SIGSEGV (invalid memory access); backtrace:\n"},
    {SIGBUS, "tavo: ended by SIGBUS (bus error); backtrace:\n"},
    {SIGABRT, "tavo: ended by SIGABRT (abort); backtrace:\n"},
    {SIGFPE, "tavo: ended by SIGFPE (arithmetic error); backtrace:\n"},
    {SIGILL, "tavo: ended by SIGILL (illegal instruction); backtrace:\n"},
}};

void writeAll(int fd, const char *text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

extern "C" void onFatalSignal(int signal)
{
    // Only what is safe in a signal handler: write, backtrace (loaded at install) and raise.
    const char *line = "tavo: ended by a fatal signal; backtrace:\n";
    for (const Fatal &fatal : kFatal) {
        if (fatal.signal == signal)
            line = fatal.line;
    }
    writeAll(s_log, line);
    void *frames[kFrames];
    const int count = ::backtrace(frames, kFrames);
    ::backtrace_symbols_fd(frames, count, s_log);
    // The handler was reset to the default action as it was called: the signal ends the process once this
    // returns (a fault faults again; a raised one is delivered as soon as it is no longer blocked).
    ::raise(signal);
}

} // namespace

void install()
{
    if (s_log >= 0)
        return;
    s_log = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (s_log < 0)
        s_log = STDERR_FILENO;
    // backtrace() loads its unwinder the first time it runs, which is not safe inside a handler: once now.
    void *frame[1];
    ::backtrace(frame, 1);
    static char stackMemory[kStackBytes];
    stack_t stack = {};
    stack.ss_sp = stackMemory;
    stack.ss_size = sizeof stackMemory;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const Fatal &fatal : kFatal)
        ::sigaction(fatal.signal, &action, nullptr);
}

} // namespace tavo::CrashLog
