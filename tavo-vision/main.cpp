#include "CommandLine.h"

#include <csignal>
#include <cstdio>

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
    std::fputs(outcome.error.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}
