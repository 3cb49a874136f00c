// Runs a fuzz target once over each input it is given (files, or folders read recursively, in name order):
// the seed corpora's regression run inside the sanitizer build of the tests, which then needs no libFuzzer
// build of its own. A finding ends the run as libFuzzer's would: a sanitizer report or a failed check aborts,
// an input that runs longer than 10 s or takes more than 2 GiB fails, and the input's path is on stdout.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

constexpr unsigned kSecondsPerInput = 10;
constexpr long kMaxResidentKiB = 2048L * 1024;

const char *g_current = "";

void onAlarm(int)
{
    static const char message[] = "fuzz seeds: an input ran longer than 10 s: ";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    (void)!::write(STDERR_FILENO, g_current, std::strlen(g_current));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(1);
}

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &argument)
{
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(argument)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(argument)) {
            if (entry.is_regular_file())
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
    } else {
        found.push_back(argument);
    }
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "fuzz seeds: no such input: %s\n", argv[i]);
            return 2;
        }
        const auto more = inputsOf(argv[i]);
        inputs.insert(inputs.end(), more.begin(), more.end());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s <input file or folder>...\n", argv[0]);
        return 2;
    }
    std::signal(SIGALRM, onAlarm);
    for (const auto &input : inputs) {
        const std::string path = input.string();
        std::ifstream file(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "fuzz seeds: cannot read %s\n", path.c_str());
            return 2;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        g_current = path.c_str();
        ::alarm(kSecondsPerInput);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        ::alarm(0);
        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > kMaxResidentKiB) {
            std::fprintf(stderr, "fuzz seeds: %s took %ld MiB (limit 2048)\n", path.c_str(),
                         usage.ru_maxrss / 1024);
            return 1;
        }
    }
    std::printf("fuzz seeds: %zu inputs passed\n", inputs.size());
    return 0;
}
