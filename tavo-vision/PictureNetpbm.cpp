// Netpbm's maps (PBM, PGM, PPM and PAM, plain and raw) through libnetpbm, as Netpbm's own tools read them:
// the header as its readers parse it (leading zeros, a comment right after the magic number), every sample
// checked against the maxval, and the pictures pamtopng takes (the tuple types BLACKANDWHITE, GRAYSCALE and
// RGB, each with or without _ALPHA) scaled from any maxval to 8 bits with Netpbm's rounding, as pamdepth
// scales them. Alpha is kept as it is stored (not premultiplied). What pamtopng refuses (CMYK, a tuple type
// it does not know, a depth that disagrees with the type) is refused with the reason.
//
// libnetpbm reports a failure by calling a message function and then jumping to a buffer set beforehand, or
// by ending the process when none is set; both are globals. Every call into it runs under one lock with this
// file's handlers and a jump buffer set, so that nothing is printed, nothing ends the process, and two
// pictures read at once do not share a handler.
#include "PictureDecoders.h"

extern "C" {
#include <netpbm/pam.h>
}

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tavo::vision::decoders {

namespace {

std::mutex netpbmLock;
// libnetpbm's last error, kept by its message function while the lock is held.
char netpbmError[512];

void keepNetpbmError(const char *message)
{
    std::snprintf(netpbmError, sizeof netpbmError, "%s", message ? message : "");
}
// Its informational messages (none of which changes what is read) would go to standard error.
void dropNetpbmMessage(const char *) {}

// The lock, and libnetpbm's handlers set to this file's for as long as it is held.
class NetpbmSession {
public:
    NetpbmSession() : m_lock(netpbmLock)
    {
        pm_setusererrormsgfn(keepNetpbmError);
        pm_setusermessagefn(dropNetpbmMessage);
        netpbmError[0] = '\0';
    }
    std::string error() const { return netpbmError[0] ? netpbmError : "a damaged Netpbm map"; }

private:
    std::lock_guard<std::mutex> m_lock;
};

// What a reading leaves for its caller to free, whether libnetpbm finished or jumped out.
struct NetpbmReading {
    FILE *file = nullptr;
    struct pam pam {};
    tuple *row = nullptr;
    jmp_buf *previous = nullptr;
};

// The part of the structure libnetpbm fills in, up to the tuple type (its own macro for this takes a member
// of a null pointer, which the sanitizers rightly refuse).
constexpr int pamSize = int(offsetof(struct pam, tuple_type) + sizeof(pam::tuple_type));

// These two call into libnetpbm, which leaves them by a long jump when it gives up: nothing in them has a
// destructor the jump would skip, and what they allocate is kept in `reading`. False when libnetpbm gave up.
bool readNetpbmHeader(NetpbmReading &reading)
{
    jmp_buf jump;
    if (setjmp(jump)) {
        pm_setjmpbuf(reading.previous);
        return false;
    }
    pm_setjmpbufsave(&jump, &reading.previous);
    pnm_readpaminit(reading.file, &reading.pam, pamSize);
    pm_setjmpbuf(reading.previous);
    return true;
}

// Each row into `pixels` (sized already), grey copied to the three colours, each sample scaled to 8 bits.
bool readNetpbmRows(NetpbmReading &reading, unsigned colours, bool alpha, Pixels &pixels)
{
    jmp_buf jump;
    if (setjmp(jump)) {
        pm_setjmpbuf(reading.previous);
        return false;
    }
    pm_setjmpbufsave(&jump, &reading.previous);
    const struct pam &pam = reading.pam;
    reading.row = pnm_allocpamrow(&pam);
    const sample maxval = pam.maxval;
    const auto eight = [maxval](sample value) {
        return static_cast<std::uint8_t>(pnm_scalesample(value, maxval, 255));
    };
    const std::size_t channels = std::size_t(pixels.channels);
    const unsigned green = colours == 3 ? 1 : 0, blue = colours == 3 ? 2 : 0;
    for (int y = 0; y < pam.height; ++y) {
        pnm_readpamrow(&pam, reading.row);
        std::uint8_t *to = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride());
        for (int x = 0; x < pam.width; ++x, to += channels) {
            const tuple from = reading.row[x];
            to[0] = eight(from[blue]);
            to[1] = eight(from[green]);
            to[2] = eight(from[0]);
            if (channels == 4)
                to[3] = alpha ? eight(from[colours]) : 255;
        }
    }
    pm_setjmpbuf(reading.previous);
    return true;
}

void finish(NetpbmReading &reading)
{
    if (reading.row)
        pnm_freepamrow(reading.row);
    if (reading.file)
        std::fclose(reading.file);
}

// libnetpbm keeps a PAM header's comments as it reads them, and leaves them allocated when it gives up on the
// header: a file of many comment lines whose header fails (or is cut short, as the file's first part is while
// it is read) would leave them all behind, at each look. Comments change nothing of what it reads, so its
// stream leaves them out. It reads a PAM's header a piece at a time, each piece a line or its next 255 bytes
// (a longer line goes on as further pieces), after the rest of the magic number's line; a piece that starts
// with '#' is a comment, and the piece whose first word is ENDHDR the last. Everything after that, and every
// other map, is given as it is.
struct NetpbmSource {
    const std::string &bytes;
    std::size_t at = 0;
    std::size_t givenUntil = 0; // the bytes before this are given unchanged
    bool inHeader = false;
};
constexpr std::size_t pamPieceBytes = 255;

NetpbmSource sourceOf(const std::string &bytes)
{
    NetpbmSource source{bytes};
    source.inHeader = bytes.size() > 1 && bytes[1] == '7';
    const std::size_t magicLine = bytes.find('\n');
    source.givenUntil = !source.inHeader                 ? bytes.size()
                        : magicLine == std::string::npos ? bytes.size()
                                                         : magicLine + 1;
    return source;
}

// Moves past the header's next piece: leaves it out if it is a comment, else marks it to be given.
void nextPiece(NetpbmSource &source)
{
    const std::size_t most = std::min(pamPieceBytes, source.bytes.size() - source.at);
    const char *start = source.bytes.data() + source.at;
    const void *newline = std::memchr(start, '\n', most);
    const std::size_t end =
        source.at + (newline ? std::size_t(static_cast<const char *>(newline) - start) + 1 : most);
    if (*start == '#') {
        source.at = end;
        return;
    }
    std::size_t word = source.at;
    while (word < end && std::isspace(static_cast<unsigned char>(source.bytes[word])))
        ++word;
    // Any piece that starts so ends the header here: libnetpbm either ends it there too or refuses that
    // piece, so that no byte of the raster is ever taken for a comment.
    if (word + 6 <= end && source.bytes.compare(word, 6, "ENDHDR") == 0)
        source.inHeader = false;
    source.givenUntil = end;
}

ssize_t readNetpbmSource(void *cookie, char *buffer, std::size_t size)
{
    NetpbmSource &source = *static_cast<NetpbmSource *>(cookie);
    std::size_t given = 0;
    while (given < size && source.at < source.bytes.size()) {
        if (source.at >= source.givenUntil) {
            if (source.inHeader) {
                nextPiece(source);
                continue;
            }
            source.givenUntil = source.bytes.size();
        }
        const std::size_t count = std::min(size - given, source.givenUntil - source.at);
        std::memcpy(buffer + given, source.bytes.data() + source.at, count);
        given += count;
        source.at += count;
    }
    return ssize_t(given);
}

// Whether a PAM's header ends within `bytes` (any other map's header may end anywhere).
bool headerEnds(const std::string &bytes)
{
    NetpbmSource source = sourceOf(bytes);
    for (source.at = source.givenUntil; source.inHeader && source.at < source.bytes.size();
         source.at = std::max(source.at, source.givenUntil))
        nextPiece(source);
    return !source.inHeader;
}

// The bytes as a stream libnetpbm reads, through `source` (it only reads them).
FILE *streamOf(NetpbmSource &source)
{
    return ::fopencookie(&source, "r", cookie_io_functions_t{readNetpbmSource, nullptr, nullptr, nullptr});
}

// A tuple type as a file gave it, fit to be quoted in a reason.
std::string quoted(const char *type)
{
    std::string text;
    for (const char *c = type; *c && text.size() < 64; ++c)
        text += *c >= ' ' && *c <= '~' ? *c : '?';
    return "'" + text + "'";
}

// The pictures pamtopng writes, each with its colour planes, whether its last plane is alpha, and whether its
// samples are black and white (maxval 1); anything else is refused as pamtopng refuses it.
struct NetpbmKind {
    const char *type;
    unsigned colours;
    bool alpha;
    bool blackAndWhite;
};
constexpr NetpbmKind netpbmKinds[] = {
    {PAM_PBM_TUPLETYPE, 1, false, true},       {PAM_PGM_TUPLETYPE, 1, false, false},
    {PAM_PPM_TUPLETYPE, 3, false, false},      {PAM_PBM_ALPHA_TUPLETYPE, 1, true, true},
    {PAM_PGM_ALPHA_TUPLETYPE, 1, true, false}, {PAM_PPM_ALPHA_TUPLETYPE, 3, true, false},
};

const NetpbmKind *kindOf(const struct pam &pam, std::string &why)
{
    for (const NetpbmKind &kind : netpbmKinds) {
        if (std::strcmp(pam.tuple_type, kind.type) != 0)
            continue;
        const unsigned depth = kind.colours + (kind.alpha ? 1 : 0);
        if (pam.depth != depth) {
            why = "a PAM of tuple type " + quoted(kind.type) + " and " + std::to_string(pam.depth) +
                  " planes, where that type has " + std::to_string(depth);
            return nullptr;
        }
        if (kind.blackAndWhite && pam.maxval != 1) {
            why = "a PAM of tuple type " + quoted(kind.type) + " and maxval " + std::to_string(pam.maxval) +
                  ", where that type has 1";
            return nullptr;
        }
        return &kind;
    }
    why =
        (pam.tuple_type[0] ? "a PAM of tuple type " + quoted(pam.tuple_type)
                           : std::string("a PAM of no tuple type")) +
        ", which Netpbm does not show as a picture (it shows BLACKANDWHITE, GRAYSCALE and RGB, each with or "
        "without _ALPHA)";
    return nullptr;
}

} // namespace

NetpbmHeader netpbmHeader(const std::string &bytes)
{
    NetpbmHeader header;
    // Until its header ends the size is not known, and libnetpbm would only give up at the end of the bytes.
    if (!headerEnds(bytes))
        return header;
    NetpbmSession session;
    NetpbmSource source = sourceOf(bytes);
    NetpbmReading reading;
    reading.file = streamOf(source);
    if (!reading.file) {
        header.refusal = "no memory to read a Netpbm map";
        return header;
    }
    const bool read = readNetpbmHeader(reading);
    // A header cut off by the end of the bytes read so far goes on in the rest of the file.
    const bool ended = std::feof(reading.file) != 0;
    finish(reading);
    if (read) {
        header.width = reading.pam.width;
        header.height = reading.pam.height;
    } else if (!ended) {
        header.refusal = "Netpbm: " + session.error();
    }
    return header;
}

std::optional<Pixels> netpbm(const std::string &bytes, int channels, std::string &why)
{
    NetpbmSession session;
    NetpbmSource source = sourceOf(bytes);
    NetpbmReading reading;
    reading.file = streamOf(source);
    if (!reading.file) {
        why = "no memory to read a Netpbm map";
        return std::nullopt;
    }
    if (!readNetpbmHeader(reading)) {
        why = "Netpbm: " + session.error();
        finish(reading);
        return std::nullopt;
    }
    const struct pam &pam = reading.pam;
    const NetpbmKind *kind = kindOf(pam, why);
    if (kind)
        why = pictureSizeRefusal(pam.width, pam.height);
    if (!kind || !why.empty()) {
        finish(reading);
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = pam.width;
    pixels.height = pam.height;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(pixels.height));
    const bool read = readNetpbmRows(reading, kind->colours, kind->alpha, pixels);
    finish(reading);
    if (!read) {
        why = "Netpbm: " + session.error();
        return std::nullopt;
    }
    return pixels;
}

} // namespace tavo::vision::decoders
