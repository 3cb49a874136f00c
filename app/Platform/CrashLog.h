// No end of tavo goes unsaid: a fatal signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL) writes one line
// naming it and a backtrace to tavo's log (its standard error, as it was at the start) before the process
// ends by the signal's default action, a core dump where the system keeps them.
#pragma once

namespace tavo::CrashLog {

// Installs the handlers for the rest of the process's life. Call early, once.
void install();

} // namespace tavo::CrashLog
