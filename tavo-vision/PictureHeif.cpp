// HEIC and AVIF: the file's boxes are checked here for a quick refusal with a precise reason (HeifBoxes.h),
// then the picture is decoded by tavo-vision-picture in a process of its own, under the system's limits on
// processor time and memory (HeifDecoderMain.cpp). Whatever a file makes libheif do, the tool goes on: a
// picture that meets a limit is refused with the limit it met. The program is started once a picture, which
// costs 20-30 ms of processor time, nearly all of it loading a process and libheif's codecs (a run of the
// tool reads one picture, so a decoder kept for several would save nothing); the tool itself never loads
// libheif.
#include "HeifBoxes.h"
#include "HeifDecoding.h"
#include "PictureDecoders.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

namespace tavo::vision::decoders {

namespace {

using heifdecoding::Answer;
using heifdecoding::AnswerKind;

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Beside the running program, unless the environment names it elsewhere.
std::string decoderProgram()
{
    if (const char *named = std::getenv(heifdecoding::programVariable); named && *named)
        return named;
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || std::size_t(length) >= self.size())
        return {};
    self.resize(std::size_t(length));
    return self.substr(0, self.rfind('/') + 1) + heifdecoding::programName;
}

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

bool readAt(int fd, void *data, std::size_t size, off_t at)
{
    char *to = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::pread(fd, to, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= std::size_t(got);
        at += got;
    }
    return true;
}

// Waits for the decoder to end, for at most `seconds` of the clock (its processor time and its clock are
// bounded by the system already; this is the last resort); it is killed past them. Its status, or -1 when it
// cannot be awaited (errno says why), and the processor time it spent, in `spent`.
int waitFor(pid_t pid, int seconds, bool &timedOut, double &spent)
{
    timedOut = false;
    const int watch = int(::syscall(SYS_pidfd_open, pid, 0));
    if (watch >= 0) {
        pollfd ended{watch, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&ended, 1, seconds * 1000);
        while (ready < 0 && errno == EINTR);
        ::close(watch);
        if (ready == 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return -1;
    spent = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return status;
}

// The hard limit on the decoder's processor time, in seconds, as the decoder sets it: a second past its
// bound, never above the limit this process hands down.
double processorHardLimit(int seconds)
{
    rlimit given{};
    ::getrlimit(RLIMIT_CPU, &given);
    const rlim_t wanted = rlim_t(seconds) + 1;
    return double(given.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, given.rlim_max));
}

std::string seconds(int count)
{
    return std::to_string(count) + " s of processor time";
}

} // namespace

std::optional<Pixels> heif(const std::string &bytes, int channels, std::string &why, const HeifBounds &bounds)
{
    if (std::string refused = heifboxes::refusal(bytes); !refused.empty()) {
        why = refused;
        return std::nullopt;
    }
    const std::string program = decoderProgram();
    const Descriptor input(::memfd_create("heif-picture", MFD_CLOEXEC));
    const Descriptor output(::memfd_create("heif-answer", MFD_CLOEXEC));
    if (input.get() < 0 || output.get() < 0 || !writeAll(input.get(), bytes)) {
        why = std::string("the HEIF picture could not be handed to its decoder: ") + std::strerror(errno);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
    // Its libraries' warnings are not the tool's to print.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string channelsText = std::to_string(channels);
    const std::string secondsText = std::to_string(bounds.seconds);
    const std::string bytesText = std::to_string(bounds.bytes);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(channelsText.c_str()),
                    const_cast<char *>(secondsText.c_str()), const_cast<char *>(bytesText.c_str()), nullptr};
    // The signals its limits end it with act as the system's defaults, whatever this process does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, limits;
    sigemptyset(&none);
    sigemptyset(&limits);
    for (const int signal : {SIGXCPU, SIGALRM, SIGPIPE})
        sigaddset(&limits, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &limits);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        why = "the program that decodes HEIF pictures (" + std::string(heifdecoding::programName) +
              ") could not be started: " + std::strerror(spawned);
        return std::nullopt;
    }
    bool timedOut = false;
    double spent = 0;
    const int status = waitFor(pid, 2 * bounds.seconds + 10, timedOut, spent);
    const int waitError = errno;

    Answer answer;
    const bool answered = readAt(output.get(), &answer, sizeof answer, 0) &&
                          std::memcmp(answer.magic, Answer().magic, sizeof answer.magic) == 0;
    const std::string memory = std::to_string(bounds.bytes >> 20) + " MiB";
    if (timedOut) {
        why = "a HEIF picture whose decoder did not end within " + std::to_string(2 * bounds.seconds + 10) +
              " s";
        return std::nullopt;
    }
    if (status < 0) {
        why = std::string("the end of the HEIF picture's decoder could not be awaited: ") +
              std::strerror(waitError);
        return std::nullopt;
    }
    // The system ends a process at its processor time's soft limit with SIGXCPU and at its hard limit with
    // SIGKILL, which anything else may send as well (another program, or the system itself when it runs short
    // of memory): only a decoder that spent its hard limit met it.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && spent < processorHardLimit(bounds.seconds)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", spent);
        why = std::string("a HEIF picture whose decoder was killed from outside after ") + text +
              " s of processor time (by another program, or by the system when it ran short of memory)";
        return std::nullopt;
    }
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
        why = "a HEIF picture that took more than " + seconds(answered ? answer.seconds : bounds.seconds) +
              " to decode";
        return std::nullopt;
    }
    if ((WIFEXITED(status) && WEXITSTATUS(status) == heifdecoding::exitOutOfMemory) ||
        (answered && answer.kind == AnswerKind::outOfMemory)) {
        why = "a HEIF picture that took more than " + memory + " to decode";
        return std::nullopt;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        why = "a HEIF picture whose decoder did not end within " +
              std::to_string(2 * (answered ? answer.seconds : bounds.seconds) + 5) + " s";
        return std::nullopt;
    }
    if (WIFSIGNALED(status)) {
        why = "a HEIF picture whose decoder stopped on signal " + std::to_string(WTERMSIG(status)) + " (" +
              strsignal(WTERMSIG(status)) + ") within the bounds of " + seconds(bounds.seconds) + " and " +
              memory;
        return std::nullopt;
    }
    if (!answered || WEXITSTATUS(status) != 0 || answer.payload < 0 || answer.payload > pictureMostBytes) {
        why = "a HEIF picture whose decoder gave no answer";
        return std::nullopt;
    }
    if (answer.kind == AnswerKind::refused) {
        why.assign(std::size_t(answer.payload), '\0');
        if (!readAt(output.get(), why.data(), why.size(), sizeof answer) || why.empty())
            why = "a damaged HEIF picture";
        return std::nullopt;
    }
    if (answer.kind != AnswerKind::pixels || answer.channels != channels ||
        !pictureSizeRefusal(answer.width, answer.height).empty() ||
        answer.payload != std::int64_t(answer.width) * answer.height * channels) {
        why = "a HEIF picture whose decoder gave " + std::to_string(answer.width) + " x " +
              std::to_string(answer.height) + " pixels it could not hold";
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = answer.width;
    pixels.height = answer.height;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(answer.payload));
    if (!readAt(output.get(), pixels.data.data(), pixels.data.size(), sizeof answer)) {
        why = "a HEIF picture whose decoder gave part of its pixels";
        return std::nullopt;
    }
    return pixels;
}

} // namespace tavo::vision::decoders
