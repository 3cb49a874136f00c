// `tavo-vision`: chooses the program of the use its first argument names and becomes it (same process, same
// arguments), so that a run loads only what its use needs; the usage and a missing program are answered here.
#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    using namespace tavo::vision;
    std::signal(SIGPIPE, SIG_IGN);
    const Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::optional<Use> use = useOf(args);
    if (!use)
        return finishRun(usageOutcome());

    // Beside this program, wherever it was started from.
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size())
        return finishRun(Outcome::failure("cannot find where tavo-vision lies"));
    self.resize(static_cast<std::size_t>(length));
    std::string program = self.substr(0, self.rfind('/') + 1) + std::string(programOf(*use));

    // What the use program inherits must be what it would have had if started directly.
    std::signal(SIGPIPE, SIG_DFL);
    argv[0] = program.data();
    ::execv(program.c_str(), argv);
    const int error = errno;
    std::signal(SIGPIPE, SIG_IGN);
    return finishRun(Outcome::failure("cannot start " + program + ": " + std::strerror(error)));
}
