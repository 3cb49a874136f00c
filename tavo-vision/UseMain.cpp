// The program of one use (TAVO_VISION_USE names its function), started by `tavo-vision` in its place.
#include "CommandLine.h"

#include <csignal>

int main(int argc, char **argv)
{
    // A reader that goes away is a failed write (status 1), not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    const tavo::vision::Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tavo::vision::finishRun(tavo::vision::TAVO_VISION_USE(args));
}
