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
    // One line, whatever names the message quotes: a line break inside it is written as "\n" or "\r", any
    // other control character (a C1 one in its UTF-8 form too) as "\xNN", so that no path or text the message
    // took from elsewhere can move the cursor or recolour the user's terminal.
    std::string line;
    const std::string &error = outcome.error;
    for (std::size_t i = 0; i < error.size(); ++i) {
        const auto byte = static_cast<unsigned char>(error[i]);
        const bool c1 =
            byte == 0xc2 && i + 1 < error.size() && (static_cast<unsigned char>(error[i + 1]) & 0xe0) == 0x80;
        if (byte == '\n') {
            line += "\\n";
        } else if (byte == '\r') {
            line += "\\r";
        } else if (byte < 0x20 || byte == 0x7f || c1) {
            for (std::size_t k = i; k <= i + (c1 ? 1 : 0); ++k) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(error[k]));
                line += escaped;
            }
            i += c1 ? 1 : 0;
        } else {
            line += error[i];
        }
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}
