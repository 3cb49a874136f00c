#include "CommandLine.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // A reader that goes away is a failed write (status 1), not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);

    tavo::vision::Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tavo::vision::Outcome outcome = tavo::vision::dispatch(args);

    if (outcome.status == 0) {
        const bool written =
            std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout) == outcome.out.size() &&
            std::fflush(stdout) == 0;
        if (written)
            return 0;
        outcome = tavo::vision::Outcome::failure("cannot write the report to standard output");
    }
    // One line, whatever names the message quotes: a line break inside it is written as "\n" or "\r".
    std::string line;
    for (const char c : outcome.error)
        line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}
