// `tavo-vision-picture`: decodes one HEIC or AVIF with libheif, as heif-convert reads it (the primary
// picture, its rotation, mirroring and crop applied: they are part of the picture in this format), in a
// process of its own under the system's limits on processor time and memory (see HeifDecoding.h for how it is
// started and answers). libheif reads a file through a parser of its own, whose costs no reader in front of
// it can be sure to foresee: here, whatever the file makes it do ends within the bounds, and the tool says
// which one it met. Built without the sanitizers, which would blur its memory bound.
#include "HeifBoxes.h"
#include "HeifDecoding.h"
#include "PictureCodec.h"

#include <libheif/heif.h>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace tavo::vision;
using heifdecoding::Answer;
using heifdecoding::AnswerKind;

namespace {

constexpr int answerFile = STDOUT_FILENO;

bool writeAt(const void *data, std::size_t size, off_t at)
{
    const char *from = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t wrote = ::pwrite(answerFile, from, size, at);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        from += wrote;
        size -= std::size_t(wrote);
        at += wrote;
    }
    return true;
}

bool writeAnswer(const Answer &answer)
{
    return writeAt(&answer, sizeof answer, 0);
}

int refuse(const std::string &why)
{
    Answer answer;
    answer.kind = AnswerKind::refused;
    answer.payload = std::int64_t(why.size());
    writeAt(why.data(), why.size(), sizeof answer);
    return writeAnswer(answer) ? 0 : 1;
}

// A C++ allocation past the memory limit: said as such, not as a crash.
[[noreturn]] void outOfMemory()
{
    Answer answer;
    answer.kind = AnswerKind::outOfMemory;
    writeAnswer(answer);
    ::_exit(heifdecoding::exitOutOfMemory);
}

} // namespace

// Every thread the decoders start, through here: one that cannot be started for want of memory would leave a
// decoder waiting for it for ever (libde265 does), so the memory limit is said to be met at once.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!create)
        return EAGAIN;
    const int made = create(thread, attributes, start, argument);
    if (made == EAGAIN || made == ENOMEM)
        outOfMemory();
    return made;
}

namespace {

// libheif's entry points, in the library loaded here: the tool itself never loads it.
struct HeifLibrary {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setMaximumSize = nullptr;
    decltype(&heif_context_set_max_decoding_threads) setDecodingThreads = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImage = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_get_ispe_width) storedWidth = nullptr;
    decltype(&heif_image_handle_get_ispe_height) storedHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) hasAlpha = nullptr;
    decltype(&heif_decoding_options_alloc) optionsAlloc = nullptr;
    decltype(&heif_decoding_options_free) optionsFree = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_plane_readonly) imagePlane = nullptr;
    decltype(&heif_have_decoder_for_format) haveDecoder = nullptr;
    std::string missing; // why the library cannot be used; empty once it can
};

template <typename Function> bool symbol(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

HeifLibrary loadHeif()
{
    HeifLibrary library;
    void *handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        library.missing = std::string("libheif, which reads HEIC and AVIF pictures, could not be loaded (") +
                          (error ? error : "not found") + ")";
        return library;
    }
    const bool found = symbol(handle, "heif_context_alloc", library.contextAlloc) &&
                       symbol(handle, "heif_context_free", library.contextFree) &&
                       symbol(handle, "heif_context_read_from_memory_without_copy", library.readFromMemory) &&
                       symbol(handle, "heif_context_set_maximum_image_size_limit", library.setMaximumSize) &&
                       symbol(handle, "heif_context_set_max_decoding_threads", library.setDecodingThreads) &&
                       symbol(handle, "heif_context_get_primary_image_handle", library.primaryImage) &&
                       symbol(handle, "heif_image_handle_release", library.handleRelease) &&
                       symbol(handle, "heif_image_handle_get_width", library.handleWidth) &&
                       symbol(handle, "heif_image_handle_get_height", library.handleHeight) &&
                       symbol(handle, "heif_image_handle_get_ispe_width", library.storedWidth) &&
                       symbol(handle, "heif_image_handle_get_ispe_height", library.storedHeight) &&
                       symbol(handle, "heif_image_handle_has_alpha_channel", library.hasAlpha) &&
                       symbol(handle, "heif_decoding_options_alloc", library.optionsAlloc) &&
                       symbol(handle, "heif_decoding_options_free", library.optionsFree) &&
                       symbol(handle, "heif_decode_image", library.decodeImage) &&
                       symbol(handle, "heif_image_release", library.imageRelease) &&
                       symbol(handle, "heif_image_get_width", library.imageWidth) &&
                       symbol(handle, "heif_image_get_height", library.imageHeight) &&
                       symbol(handle, "heif_image_get_plane_readonly", library.imagePlane) &&
                       symbol(handle, "heif_have_decoder_for_format", library.haveDecoder);
    if (!found)
        library.missing = "the libheif on this computer is too old to read HEIC and AVIF pictures";
    return library;
}

// The kind the file's brands name, for a reason that says which decoder is missing.
bool isAvif(const std::string &bytes)
{
    const std::string head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 64));
    return head.find("avif") != std::string::npos || head.find("avis") != std::string::npos;
}

// libheif's own words, on one line (some of its messages hold line breaks).
std::string libheifReason(const heif_error &error, const char *otherwise)
{
    if (!error.message || !*error.message)
        return otherwise;
    std::string text = "libheif:";
    bool space = true;
    for (const char *c = error.message; *c; ++c) {
        const bool blank = *c == '\n' || *c == '\r' || *c == '\t' || *c == ' ';
        if (blank && space)
            continue;
        text += blank ? ' ' : *c;
        space = blank;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    text.insert(8, " ");
    return text;
}

bool outOfMemoryError(const heif_error &error)
{
    return error.code == heif_error_Memory_allocation_error;
}

double processorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time bound from here on, `seconds` more than has been spent and up to one more (the system
// counts whole seconds); said in the answer first, so that the tool can name the bound a picture met. The
// clock is bounded too, at twice as long and 5 s more (a busy computer runs the decoder slower than its
// processor time), for a decoder that waits on something for ever.
bool limitProcessorTime(int seconds, int most)
{
    ::alarm(unsigned(2 * seconds + 5));
    Answer answer;
    answer.seconds = seconds;
    if (!writeAnswer(answer))
        return false;
    rlimit limit{};
    ::getrlimit(RLIMIT_CPU, &limit);
    // At least `seconds` more, whatever part of a second has been spent (0: none more, for the tests).
    limit.rlim_cur = std::min<rlim_t>(
        {rlim_t(processorSeconds()) + rlim_t(seconds) + (seconds > 0 ? 1 : 0), rlim_t(most), limit.rlim_max});
    return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

// The address space mapped so far (the program, its libraries, the file's bytes).
std::int64_t mappedBytes()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return std::int64_t(pages) * ::sysconf(_SC_PAGESIZE);
}

bool readInput(std::string &bytes)
{
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0 || status.st_size < 0 || status.st_size > pictureMostBytes)
        return false;
    bytes.resize(std::size_t(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(STDIN_FILENO, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Processor time to parse the file, at least (the system counts whole seconds, so up to one more): libheif
// matches up 4096 items in 0.6 s.
constexpr int parseSeconds = 1;
// Processor time to decode, beyond the parsing: 2 s and 1 s for each 1.5 megapixels the picture says it
// has (44 s at the most pixels). Measured on a busy computer (load 20 on 8 threads), where threads spend
// processor time faster: a camera's 10-bit 4:2:0 picture of 48-50 megapixels took 12-14 s (libheif converts
// deeper pictures through 16-bit planes), a 12-bit 4:4:4 one at the most pixels in tiles 31 s; with an alpha
// plane, decoded beside the colour, a deep one at the most pixels 15-22 s where the same without took 10-15 s
// (at load 4-17, four decoded at once).
int decodeSeconds(std::int64_t pixels)
{
    return int(2 + pixels * 2 / (std::int64_t(3) << 20));
}

int decode(int channels, int mostSeconds, std::int64_t mostMemory)
{
    // At most 4 heaps for the threads: each reserves 64 MiB of address space, which the memory limit counts
    // (one for all cost a 12-megapixel photograph about a tenth more processor time, its decoder's threads
    // waiting on each other). Blocks of a megabyte and more are mapped apart and given back as soon as they
    // are freed (libheif converts a picture through planes of its whole size, each made as the one before it
    // is freed).
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::set_new_handler(outOfMemory);
    // A process stopped at its limit leaves no core behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    const HeifLibrary lib = loadHeif();
    if (!lib.missing.empty())
        return refuse(lib.missing);
    std::string bytes;
    if (!readInput(bytes))
        return refuse("the HEIF file could not be handed to its decoder");
    // From here on, everything the picture makes libheif do is within the limits.
    // Never above what this process was given already (raising a hard limit is not allowed).
    const auto within = [](int resource, rlim_t wanted) {
        rlimit given{};
        ::getrlimit(resource, &given);
        const rlim_t value = std::min(wanted, given.rlim_max);
        return rlimit{value, value};
    };
    const rlimit memory = within(RLIMIT_AS, rlim_t(mappedBytes() + mostMemory));
    const rlimit processor = within(RLIMIT_CPU, rlim_t(mostSeconds + 1)); // its soft limit lowered below
    if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CPU, &processor) != 0 ||
        !limitProcessorTime(std::min(parseSeconds, mostSeconds), mostSeconds))
        return refuse(std::string("the HEIF decoder could not be bounded: ") + std::strerror(errno));

    const bool avif = isAvif(bytes);
    if (!lib.haveDecoder(avif ? heif_compression_AV1 : heif_compression_HEVC))
        return refuse(avif ? "an AVIF picture, which this computer's libheif has no AV1 decoder for"
                           : "a HEIC picture, which this computer's libheif has no HEVC decoder for");
    const std::unique_ptr<heif_context, decltype(lib.contextFree)> context(lib.contextAlloc(),
                                                                           lib.contextFree);
    if (!context)
        outOfMemory();
    // libheif's own bound is on each side; the pixels in all are checked below, before decoding.
    lib.setMaximumSize(context.get(), 1 << 16);
    // A phone's photograph is a grid of tiles, which libheif decodes side by side.
    lib.setDecodingThreads(context.get(), int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
    if (const heif_error error = lib.readFromMemory(context.get(), bytes.data(), bytes.size(), nullptr);
        error.code != heif_error_Ok) {
        if (outOfMemoryError(error))
            outOfMemory();
        return refuse(libheifReason(error, "a damaged HEIF picture"));
    }
    heif_image_handle *handle = nullptr;
    if (const heif_error error = lib.primaryImage(context.get(), &handle); error.code != heif_error_Ok)
        return refuse(libheifReason(error, "a HEIF file without a primary picture"));
    const std::unique_ptr<heif_image_handle, decltype(lib.handleRelease)> image(handle, lib.handleRelease);
    // Both the stored size and the one shown (a crop may make it smaller): the decoder works at the stored.
    const std::int64_t storedWidth = lib.storedWidth(handle), storedHeight = lib.storedHeight(handle);
    const std::int64_t width = lib.handleWidth(handle), height = lib.handleHeight(handle);
    if (width <= 0 || height <= 0)
        return refuse("a HEIF picture of no pixels");
    if (width * height > pictureMostPixels || storedWidth * storedHeight > pictureMostPixels)
        return refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                      std::to_string(pictureMostPixels) + " a picture may have");
    // What the picture's sides claim bounds its tiles too (a grid's own sides were checked before).
    const std::int64_t pixels = std::max(storedWidth * storedHeight, width * height);
    const bool storedLarger = storedWidth * storedHeight > width * height;
    if (std::string tiles =
            heifboxes::tilesRefusal(heifboxes::primaryWork(bytes).tiles, storedLarger ? storedWidth : width,
                                    storedLarger ? storedHeight : height);
        !tiles.empty())
        return refuse(tiles);
    if (!limitProcessorTime(std::min(decodeSeconds(pixels), mostSeconds), mostSeconds))
        return refuse(std::string("the HEIF decoder could not be bounded: ") + std::strerror(errno));

    const std::unique_ptr<heif_decoding_options, decltype(lib.optionsFree)> options(lib.optionsAlloc(),
                                                                                    lib.optionsFree);
    if (!options)
        outOfMemory();
    // Deeper pictures come out at 8 bits, as everything here is read.
    options->convert_hdr_to_8bit = 1;
    const bool alpha = channels == 4 && lib.hasAlpha(handle);
    heif_image *decoded = nullptr;
    if (const heif_error error = lib.decodeImage(
            handle, &decoded, heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        error.code != heif_error_Ok || !decoded) {
        if (decoded)
            lib.imageRelease(decoded);
        if (outOfMemoryError(error))
            outOfMemory();
        return refuse(libheifReason(error, "a HEIF picture libheif could not decode"));
    }
    const std::unique_ptr<heif_image, decltype(lib.imageRelease)> picture(decoded, lib.imageRelease);
    int stride = 0;
    const std::uint8_t *plane = lib.imagePlane(decoded, heif_channel_interleaved, &stride);
    const int decodedWidth = lib.imageWidth(decoded, heif_channel_interleaved);
    const int decodedHeight = lib.imageHeight(decoded, heif_channel_interleaved);
    const int from = alpha ? 4 : 3;
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 ||
        std::int64_t(decodedWidth) * decodedHeight > pictureMostPixels || stride < decodedWidth * from)
        return refuse("a HEIF picture libheif could not decode");

    // The rows in the tool's order of channels, a block of them at a time: a megabyte at most, and no more
    // than the picture has (every page of the block is a fault to the system, which costs a small picture
    // more than its decoding).
    const std::size_t rowBytes = std::size_t(decodedWidth) * std::size_t(channels);
    const std::size_t rowsABlock =
        std::clamp<std::size_t>((std::size_t(1) << 20) / rowBytes, 1, std::size_t(decodedHeight));
    std::vector<std::uint8_t> block(rowBytes * rowsABlock);
    off_t at = sizeof(Answer);
    for (int y = 0; y < decodedHeight;) {
        std::size_t rows = 0;
        for (; rows < rowsABlock && y < decodedHeight; ++rows, ++y) {
            const std::uint8_t *in = plane + std::size_t(y) * std::size_t(stride);
            std::uint8_t *to = block.data() + rows * rowBytes;
            for (int x = 0; x < decodedWidth; ++x, in += from, to += channels) {
                to[0] = in[2];
                to[1] = in[1];
                to[2] = in[0];
                if (channels == 4)
                    to[3] = alpha ? in[3] : 255;
            }
        }
        if (!writeAt(block.data(), rows * rowBytes, at))
            return refuse("the decoded HEIF picture could not be handed back");
        at += off_t(rows * rowBytes);
    }
    Answer answer;
    answer.kind = AnswerKind::pixels;
    answer.width = decodedWidth;
    answer.height = decodedHeight;
    answer.channels = channels;
    answer.payload = std::int64_t(rowBytes) * decodedHeight;
    return writeAnswer(answer) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return heifdecoding::exitUsage;
    const int channels = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const long long memory = std::atoll(argv[3]);
    if ((channels != 3 && channels != 4) || seconds < 0 || memory <= 0)
        return heifdecoding::exitUsage;
    return decode(channels, seconds, memory);
}
