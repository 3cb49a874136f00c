// The GUI thread of a running process watched from outside: every 2 ms the kernel's figures for its main
// thread (whose id is the process's) are read, and each stretch in which it ran without a break for over 16
// ms (a frame) is printed with when it started and how long it lasted. Nothing in the app changes and nothing
// is asked of it, so the figures hold for the real app in its real session.
//
//   gui_blocks PID [--seconds S] [--label TEXT]
//
// S defaults to 20. The lines, on stdout:
//   block <start> s <length> ms ran <ms> waited <ms>   a stretch, from the watch's start; its length is the
//                                                      time the thread was awake, "ran" the part of it on a
//                                                      processor, "waited" the part it stood ready to run
//                                                      while other programs ran (a busy machine)
//   longest <ms> blocks <n> ran <ms> over <s>          the longest stretch, how many there were, the thread's
//                                                      whole run time over the watch
// A stretch that still runs when the watch ends is printed as it stands, marked "(still running)". The exit
// status is 2 when the process or its figures cannot be read.
//
// A break is the thread going to sleep (waiting in its event loop, or for a lock): the kernel counts each one
// as a voluntary context switch. Between two of them the thread is awake, and its run time and run-queue wait
// (/proc/PID/task/PID/schedstat) add up to how long. The run time alone cannot show a block as it happens:
// the kernel adds to it only at its scheduler ticks (every 4 ms at 250 Hz) and when the thread leaves the
// processor, so two readings 2 ms apart of a thread that runs throughout often differ by nothing.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr long long kPeriodNs = 2'000'000;
constexpr long long kBlockNs = 16'000'000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

struct Reading {
    long long at = 0;     // monotonic ns
    long long ran = 0;    // ns on a processor so far
    long long waited = 0; // ns ready to run on a run queue so far
    long long sleeps = 0; // voluntary context switches so far
};

// The thread's figures, or false when it is gone (its files cannot be read any more).
bool readThread(const std::string &task, Reading &reading)
{
    FILE *file = std::fopen((task + "/schedstat").c_str(), "r");
    if (!file)
        return false;
    unsigned long long ran = 0, waited = 0;
    const int fields = std::fscanf(file, "%llu %llu", &ran, &waited);
    std::fclose(file);
    if (fields != 2)
        return false;
    file = std::fopen((task + "/status").c_str(), "r");
    if (!file)
        return false;
    char line[256];
    long long sleeps = -1;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0) {
            sleeps = std::atoll(line + 24);
            break;
        }
    }
    std::fclose(file);
    if (sleeps < 0)
        return false;
    reading.at = monotonicNs();
    reading.ran = static_cast<long long>(ran);
    reading.waited = static_cast<long long>(waited);
    reading.sleeps = sleeps;
    return true;
}

struct Stretch {
    long long from = 0; // monotonic ns of the reading before it
    long long ran = 0;
    long long waited = 0;
    long long length() const { return ran + waited; }
};

void print(const Stretch &stretch, long long start, const char *tail)
{
    std::printf("block %8.3f s %7.1f ms ran %7.1f ms waited %6.1f ms%s\n", double(stretch.from - start) / 1e9,
                double(stretch.length()) / 1e6, double(stretch.ran) / 1e6, double(stretch.waited) / 1e6,
                tail);
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: gui_blocks PID [--seconds S] [--label TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    char *end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || pid <= 0)
        return usage();
    double seconds = 20;
    std::string label;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(seconds > 0))
                return usage();
        } else if (std::strcmp(argv[i], "--label") == 0 && i + 1 < argc) {
            label = argv[++i];
        } else {
            return usage();
        }
    }
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    Reading first;
    if (!readThread(task, first)) {
        std::fprintf(stderr, "gui_blocks: cannot read %s: %s\n", task.c_str(), std::strerror(errno));
        return 2;
    }
    if (!label.empty())
        std::printf("watch %s\n", label.c_str());
    const long long start = first.at;
    const long long stop = start + static_cast<long long>(seconds * 1e9);
    Reading last = first;
    bool awake = false;
    bool gone = false;
    Stretch current;
    long long longest = 0;
    long long count = 0;
    const auto close = [&](const char *tail) {
        if (current.length() <= kBlockNs)
            return;
        ++count;
        longest = std::max(longest, current.length());
        print(current, start, tail);
    };
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (last.at < stop) {
        next.tv_nsec += kPeriodNs;
        if (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        Reading now;
        if (!readThread(task, now)) {
            gone = true;
            break;
        }
        const bool slept = now.sleeps != last.sleeps;
        const long long ran = now.ran - last.ran;
        const long long waited = now.waited - last.waited;
        if (awake) {
            // Up to its sleep the thread was awake: what this reading adds is the stretch's end. Whatever it
            // did after waking again within the same 2 ms is too short to count.
            current.ran += ran;
            current.waited += waited;
            if (slept) {
                awake = false;
                close("");
            }
        } else if (!slept && ran + waited > 0) {
            awake = true;
            current = Stretch{last.at, ran, waited};
        }
        last = now;
    }
    if (awake)
        close(" (still running)");
    std::printf("longest %.1f ms blocks %lld ran %.1f ms over %.1f s%s\n", double(longest) / 1e6, count,
                double(last.ran - first.ran) / 1e6, double(last.at - start) / 1e9,
                gone ? " (the process ended)" : "");
    return 0;
}
