#include "PictureCodec.h"

#include "AvError.h"
#include "PictureDecoders.h"
#include "PictureFfmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace tavo::vision {

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scale = std::unique_ptr<SwsContext, ScaleFree>;

// A codec's context with a frame and a packet to pass through it; nothing when FFmpeg lacks the codec.
struct Coding {
    CodecContext context;
    Frame frame;
    Packet packet;
};
std::optional<Coding> codingFor(const AVCodec *codec)
{
    av_log_set_level(AV_LOG_QUIET);
    if (!codec)
        return std::nullopt;
    Coding coding{CodecContext(avcodec_alloc_context3(codec)), Frame(av_frame_alloc()),
                  Packet(av_packet_alloc())};
    if (!coding.context || !coding.frame || !coding.packet)
        return std::nullopt;
    return coding;
}

// FFmpeg's decoders say why they give up only in their log, which the tool keeps quiet: what they return is a
// bare error code ("Invalid argument" for a BMP's bitfields it does not know). While a picture is decoded on
// this thread, the last error its decoder logs is kept, to be the reason given; every other message goes
// where FFmpeg sends it anyway.
struct DecoderLog {
    const void *context = nullptr;
    std::string last;
};
thread_local DecoderLog *decoderLog = nullptr;

void keepDecoderError(void *object, int level, const char *format, va_list arguments)
{
    DecoderLog *log = decoderLog;
    if (!log || object != log->context) {
        av_log_default_callback(object, level, format, arguments);
        return;
    }
    if (level > AV_LOG_ERROR)
        return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (!text.empty())
        log->last = text;
}

// Keeps the decoder's errors while it lives.
class DecoderLogScope {
public:
    explicit DecoderLogScope(const AVCodecContext *context)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { av_log_set_callback(keepDecoderError); });
        m_log.context = context;
        decoderLog = &m_log;
    }
    ~DecoderLogScope() { decoderLog = nullptr; }
    DecoderLogScope(const DecoderLogScope &) = delete;
    DecoderLogScope &operator=(const DecoderLogScope &) = delete;
    const std::string &last() const { return m_log.last; }

private:
    DecoderLog m_log;
};

bool startsWith(const std::string &bytes, std::size_t at, const char *magic, std::size_t size)
{
    return bytes.size() >= at + size && std::memcmp(bytes.data() + at, magic, size) == 0;
}

// Whole numbers stored in a picture's header; 0 past the end of the bytes.
std::uint32_t byteAt(const std::string &bytes, std::size_t at)
{
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}
std::uint32_t bigEndian(const std::string &bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | byteAt(bytes, at + std::size_t(i));
    return value;
}
std::uint32_t littleEndian(const std::string &bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | byteAt(bytes, at + std::size_t(i));
    return value;
}

// Huge pages for the whole 2 MiB pages inside a block not yet touched. Only for a block of 32 MiB or more,
// which glibc maps apart whatever its threshold, so that the advice never reaches the heap that small blocks
// share later.
void adviseHugePages(const void *start, std::size_t size)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (size < (std::size_t(32) << 20))
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(hugePage - 1);
    // Advice only: where the system has no huge pages to give, the memory is faulted in as before.
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

enum class PictureKind { none, png, jpeg, gif, webp, tiff, heif, bmp, netpbm };

// What a picture's first bytes say, before any decoder sees them: its kind, its size where the header gives
// it (0 when it does not: each decoder checks the size it finds), and why it is refused, if it is.
struct Header {
    PictureKind kind = PictureKind::none;
    AVCodecID codec = AV_CODEC_ID_NONE; // for the kinds FFmpeg reads
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The file holds one picture, stored in at most 8 bytes a pixel: no larger file is that picture.
    bool sizeBoundsFile = false;
    std::string refusal;
};

// Formats known by their first bytes that are not read, so that they are refused by name.
struct UnreadFormat {
    const char *magic;
    std::size_t size;
    const char *refusal;
};
constexpr UnreadFormat unreadFormats[] = {
    {"\0\0\0\x0cjP  \r\n\x87\n", 12, "a JPEG 2000 picture, which is not read"},
    {"\xff\x4f\xff\x51", 4, "a JPEG 2000 picture, which is not read"},
    {"\0\0\0\x0cJXL \r\n\x87\n", 12, "a JPEG XL picture, which is not read"},
    {"\xff\x0a", 2, "a JPEG XL picture, which is not read"},
    {"\x76\x2f\x31\x01", 4, "an OpenEXR picture, which is not read"},
    {"#?RADIANCE", 10, "a Radiance HDR picture, which is not read"},
    {"#?RGBE", 6, "a Radiance HDR picture, which is not read"},
    {"PF\n", 3, "a PFM picture (floating point), which is not read"},
    {"Pf\n", 3, "a PFM picture (floating point), which is not read"},
    {"\x59\xa6\x6a\x95", 4, "a Sun raster picture, which is not read"},
    {"8BPS", 4, "a Photoshop document, which is not read"},
};

// An ISO media file (the box "ftyp" first) whose brands name a HEIF picture: HEIC, AVIF and their kin.
bool isHeif(const std::string &bytes)
{
    if (!startsWith(bytes, 4, "ftyp", 4))
        return false;
    const std::size_t boxEnd =
        std::min<std::size_t>(bigEndian(bytes, 0, 4), std::min<std::size_t>(bytes.size(), 4096));
    static constexpr const char *brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                             "hevs", "mif1", "msf1", "mif2", "avif", "avis"};
    // The major brand, then the compatible ones after the minor version.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4)
        for (const char *brand : brands)
            if (startsWith(bytes, at, brand, 4))
                return true;
    return false;
}

void readPngSize(const std::string &bytes, Header &header)
{
    if (startsWith(bytes, 12, "IHDR", 4)) {
        header.width = bigEndian(bytes, 16, 4);
        header.height = bigEndian(bytes, 20, 4);
    }
}

// The size is in the first frame header; markers before it are skipped by their lengths, and bytes between
// them that are no marker as libjpeg skips them (it warns of "extraneous bytes before marker" and goes on).
void readJpegSize(const std::string &bytes, Header &header)
{
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (byteAt(bytes, at) != 0xff) { // a stray byte
            ++at;
            continue;
        }
        const std::uint32_t marker = byteAt(bytes, at + 1);
        if (marker == 0xff) { // fill
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // the scan, or the end, before any frame header
            return;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 9 > bytes.size()) // cut inside the sizes: they are known once more is read
                return;
            header.height = bigEndian(bytes, at + 5, 2);
            header.width = bigEndian(bytes, at + 7, 2);
            return;
        }
        at += 2 + bigEndian(bytes, at + 2, 2);
    }
}

void readWebpSize(const std::string &bytes, Header &header)
{
    if (startsWith(bytes, 12, "VP8 ", 4) && startsWith(bytes, 23, "\x9d\x01\x2a", 3)) {
        header.width = littleEndian(bytes, 26, 2) & 0x3fff;
        header.height = littleEndian(bytes, 28, 2) & 0x3fff;
    } else if (startsWith(bytes, 12, "VP8L", 4) && byteAt(bytes, 20) == 0x2f) {
        const std::uint32_t bits = littleEndian(bytes, 21, 4);
        header.width = (bits & 0x3fff) + 1;
        header.height = (bits >> 14 & 0x3fff) + 1;
    } else if (startsWith(bytes, 12, "VP8X", 4)) {
        header.width = littleEndian(bytes, 24, 3) + 1;
        header.height = littleEndian(bytes, 27, 3) + 1;
    }
}

void readBmpSize(const std::string &bytes, Header &header)
{
    if (littleEndian(bytes, 14, 4) == 12) { // the oldest header, of 16-bit sizes
        header.width = littleEndian(bytes, 18, 2);
        header.height = littleEndian(bytes, 20, 2);
    } else { // a negative height stores the rows top first
        header.width = std::abs(std::int64_t(std::int32_t(littleEndian(bytes, 18, 4))));
        header.height = std::abs(std::int64_t(std::int32_t(littleEndian(bytes, 22, 4))));
    }
}

// How many colours a BMP's palette has, counted as FFmpeg's decoder counts them when it reads the palette:
// the header's count where it has one (from the third version on) within what the depth allows, else as many
// as the depth allows, or for the oldest header as many 3-byte entries as lie before the pixels.
std::uint32_t bmpPaletteColours(const std::string &bytes)
{
    const std::uint32_t headerSize = littleEndian(bytes, 14, 4);
    const std::uint32_t depth =
        std::min<std::uint32_t>(littleEndian(bytes, headerSize == 12 ? 24 : 28, 2), 8);
    const std::uint32_t most = std::uint32_t(1) << depth;
    if (headerSize >= 36) {
        const std::int32_t count = std::int32_t(littleEndian(bytes, 46, 4));
        return count > 0 && std::uint32_t(count) <= most ? std::uint32_t(count) : most;
    }
    const std::int64_t before = std::int64_t(littleEndian(bytes, 10, 4)) - headerSize - 14;
    return std::uint32_t(std::clamp<std::int64_t>(before / 3, 0, 256));
}

// The first colour past a BMP's palette its pixels use, as bmptopnm refuses it ("invalid index to color
// palette"): FFmpeg reads such pixels black. -1 when none does.
int colourPastPalette(const AVFrame &frame, std::uint32_t colours)
{
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *row = frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x)
            if (row[x] >= colours)
                return row[x];
    }
    return -1;
}

// FFmpeg's decoders check a frame's shape as its encoders do, but on its width rounded up to the alignment of
// its rows (64 pixels with AVX-512) before they ask for its buffer: a strip narrower than that is refused
// shorter than the shape bound says ("Invalid argument"), 1 pixel wide at 1,397,974 pixels high. Such a
// picture is refused here with its shape named.
constexpr std::int64_t ffmpegRowAlignment = 64;
std::string ffmpegDecoderShapeRefusal(std::int64_t width, std::int64_t height)
{
    const auto aligned = [](std::int64_t side) {
        return (side + ffmpegRowAlignment - 1) / ffmpegRowAlignment * ffmpegRowAlignment;
    };
    if ((aligned(width) + 128) * (height + 128) <= pictureMostPaddedArea)
        return {};
    const bool tall = height > width;
    std::string most;
    if (tall) {
        most = "at " + std::to_string(width) + (width == 1 ? " pixel" : " pixels") +
               " wide, FFmpeg decodes at most " +
               std::to_string(pictureMostPaddedArea / (aligned(width) + 128) - 128) + " pixels high";
    } else {
        const std::int64_t widest =
            (pictureMostPaddedArea / (height + 128) - 128) / ffmpegRowAlignment * ffmpegRowAlignment;
        most = "at " + std::to_string(height) + (height == 1 ? " pixel" : " pixels") +
               " high, FFmpeg decodes at most " + std::to_string(widest) + " pixels wide";
    }
    return std::to_string(width) + " x " + std::to_string(height) +
           " pixels, a strip too long to be decoded: " + most + " ((width rounded up to " +
           std::to_string(ffmpegRowAlignment) + " + 128) x (height + 128) within " +
           std::to_string(pictureMostPaddedArea) + ")";
}

// Netpbm's magic number, "P1" to "P7", as its readers take it: the header's first number or a comment may
// follow at once ("P5#c", "P51 1"); a letter after it is text that happens to start so.
bool isNetpbm(const std::string &bytes)
{
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7')
        return false;
    const unsigned char next = static_cast<unsigned char>(bytes[2]);
    return std::isspace(next) || next == '#' || (bytes[1] != '7' && std::isdigit(next));
}

Header headerOf(const std::string &bytes)
{
    Header header;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8)) {
        header.kind = PictureKind::png;
        header.sizeBoundsFile = true;
        readPngSize(bytes, header);
    } else if (startsWith(bytes, 0, "\xff\xd8", 2)) {
        // libjpeg wants its start marker first and skips whatever lies between it and the next marker.
        header.kind = PictureKind::jpeg;
        header.sizeBoundsFile = true;
        readJpegSize(bytes, header);
    } else if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6)) {
        // An animation's later frames may take any room: only the first is read, at its own size.
        header.kind = PictureKind::gif;
    } else if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        header.kind = PictureKind::webp;
        readWebpSize(bytes, header);
    } else if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26) {
        header.kind = PictureKind::bmp;
        header.codec = AV_CODEC_ID_BMP;
        header.sizeBoundsFile = true;
        readBmpSize(bytes, header);
    } else if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) ||
               startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4)) {
        // The first directory may be a thumbnail of a picture kept further on: the TIFF decoder chooses.
        header.kind = PictureKind::tiff;
    } else if (isHeif(bytes)) {
        header.kind = PictureKind::heif;
    } else if (isNetpbm(bytes)) {
        header.kind = PictureKind::netpbm;
        // The plain kinds write each value as decimal text, with comments anywhere.
        header.sizeBoundsFile = bytes[1] >= '4';
        // The size as libnetpbm reads it, whatever the header's spelling (leading zeros, comments anywhere).
        const decoders::NetpbmHeader map = decoders::netpbmHeader(bytes);
        header.width = map.width;
        header.height = map.height;
        header.refusal = map.refusal;
    } else {
        for (const UnreadFormat &format : unreadFormats)
            if (startsWith(bytes, 0, format.magic, format.size))
                header.refusal = format.refusal;
        if (header.refusal.empty())
            header.refusal = bytes.empty() ? "an empty file" : "not a picture in any format that is read";
    }
    // A side of 0 is not known yet, or no picture's: the decoder says which, unless the other is past the
    // bound already.
    if (header.refusal.empty() && ((header.width > 0 && header.height > 0) ||
                                   header.width > pictureMostPixels || header.height > pictureMostPixels))
        header.refusal = pictureSizeRefusal(header.width, header.height);
    if (header.refusal.empty() && header.codec != AV_CODEC_ID_NONE && header.width > 0 && header.height > 0)
        header.refusal = ffmpegDecoderShapeRefusal(header.width, header.height);
    return header;
}

// As many bytes as the file of a picture with this header may have: a picture's own bound while its size is
// not known, or for a file that may hold more than the one picture read.
std::int64_t mostFileBytes(const Header &header)
{
    constexpr std::int64_t bytesPerPixel = 8;
    constexpr std::int64_t besides = std::int64_t(16) << 20; // colour profiles, previews, metadata
    if (!header.sizeBoundsFile || header.width <= 0 || header.height <= 0)
        return pictureMostBytes;
    return std::min(pictureMostBytes, header.width * header.height * bytesPerPixel + besides);
}

// Every decoder asks for its frame once it has read the header and before it decodes a pixel: the last place
// where a picture's size is known for certain and nothing has been spent on it yet.
int boundedBuffer(AVCodecContext *context, AVFrame *frame, int flags)
{
    std::string &refusal = *static_cast<std::string *>(context->opaque);
    if (std::string size = pictureSizeRefusal(frame->width, frame->height); !size.empty()) {
        refusal = size;
        return AVERROR(ERANGE);
    }
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int bytes = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    if (bytes < 0 || bytes > pictureMostDecodedBytes) {
        const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(format);
        refusal = std::to_string(frame->width) + " x " + std::to_string(frame->height) + " pixels of " +
                  std::to_string(description ? av_get_bits_per_pixel(description) : 0) +
                  " bits, more than the " + std::to_string(pictureMostDecodedBytes >> 20) +
                  " MiB a picture may take";
        return AVERROR(ERANGE);
    }
    return avcodec_default_get_buffer2(context, frame, flags);
}

// The deprecated full-range formats say their range in their name; swscale wants it said apart.
AVPixelFormat plainFormat(AVPixelFormat format, bool &fullRange)
{
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        fullRange = false;
        return format;
    }
}

Pixels blankPixels(const AVFrame &frame, int channels)
{
    Pixels pixels;
    pixels.width = frame.width;
    pixels.height = frame.height;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(pixels.height));
    return pixels;
}

std::optional<Pixels> convertFrame(const AVFrame &frame, int channels)
{
    bool fullRange = false;
    const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
    fullRange = fullRange || frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat target = channels == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Same size: a packed picture only has its channels moved; subsampled chroma is interpolated, not
    // repeated, and every value rounded.
    const Scale scale(sws_getContext(frame.width, frame.height, source, frame.width, frame.height, target,
                                     SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP |
                                         SWS_ACCURATE_RND | SWS_BITEXACT,
                                     nullptr, nullptr, nullptr));
    if (!scale)
        return std::nullopt;
    if (fullRange) {
        int *inverse = nullptr;
        int *table = nullptr;
        int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scale.get(), &inverse, &sourceRange, &table, &targetRange, &brightness,
                                     &contrast, &saturation) >= 0)
            sws_setColorspaceDetails(scale.get(), inverse, 1, table, targetRange, brightness, contrast,
                                     saturation);
    }
    Pixels pixels = blankPixels(frame, channels);
    // A picture without alpha comes out opaque: swscale fills the alpha of BGRA from a source that has none.
    std::uint8_t *planes[4] = {pixels.data.data(), nullptr, nullptr, nullptr};
    int strides[4] = {pixels.stride(), 0, 0, 0};
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != frame.height)
        return std::nullopt;
    return pixels;
}

// Pixels to PNG or JPEG; nothing, with the reason in `why`, when FFmpeg cannot encode them.
std::optional<std::string> encode(AVCodecID id, AVPixelFormat format, const std::uint8_t *data, int width,
                                  int height, int stride, int sourceChannels, int qscale, std::string &why)
{
    const char *name = id == AV_CODEC_ID_PNG ? "PNG" : "JPEG";
    const auto fail = [&](std::string reason) -> std::optional<std::string> {
        why = std::move(reason);
        return std::nullopt;
    };
    const auto failed = [&](const char *what, int error) {
        const std::string text = describeAvError(error);
        return fail(std::string("FFmpeg's ") + name + " encoder " + what + (text.empty() ? "" : ": " + text));
    };
    if (!data)
        return fail("no pixels to encode");
    if (std::string size = pictureSizeRefusal(width, height); !size.empty())
        return fail(size);
    if (id == AV_CODEC_ID_MJPEG && std::max(width, height) > jpegMostSide)
        return fail(std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                    std::to_string(jpegMostSide) + " a side FFmpeg's JPEG encoder writes");
    if (stride < width * sourceChannels)
        return fail("rows " + std::to_string(stride) + " bytes apart, shorter than " + std::to_string(width) +
                    " pixels of " + std::to_string(sourceChannels) + " bytes");
    const AVCodec *codec = avcodec_find_encoder(id);
    std::optional<Coding> coding = codingFor(codec);
    if (!coding)
        return fail(codec ? std::string("no memory to encode a picture")
                          : std::string("FFmpeg has no ") + name + " encoder");
    auto &[context, frame, packet] = *coding;
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = {1, 1};
    if (qscale > 0) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * qscale;
        context->color_range = AVCOL_RANGE_JPEG;
    }
    AVDictionary *options = nullptr;
    if (id == AV_CODEC_ID_PNG) {
        // Made for speed, as pictures on their way to the engine are: the fastest deflate and each row from
        // its left neighbour, which keeps smooth pictures small.
        context->compression_level = 1;
        av_dict_set(&options, "pred", "sub", 0);
    }
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        return failed("would not start", opened);
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (const int made = av_frame_get_buffer(frame.get(), 0); made < 0)
        return failed("had no frame for the pixels", made);
    if (qscale > 0)
        frame->quality = context->global_quality;

    if (format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_RGBA) {
        // Lossless: the channels are swapped by hand, so that no conversion can touch a value.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *from = data + std::size_t(y) * std::size_t(stride);
            std::uint8_t *to = frame->data[0] + std::size_t(y) * std::size_t(frame->linesize[0]);
            for (int x = 0; x < width; ++x, from += sourceChannels, to += sourceChannels) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                if (sourceChannels == 4)
                    to[3] = from[3];
            }
        }
    } else {
        const AVPixelFormat source = sourceChannels == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
        const Scale scale(sws_getContext(width, height, source, width, height, format,
                                         SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!scale)
            return fail("swscale cannot convert " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels for the " + name + " encoder");
        const std::uint8_t *planes[4] = {data, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        if (sws_scale(scale.get(), planes, strides, 0, height, frame->data, frame->linesize) != height)
            return fail("swscale converted part of the pixels for the " + std::string(name) + " encoder");
    }

    std::string bytes;
    if (const int sent = avcodec_send_frame(context.get(), frame.get()); sent < 0)
        return failed("refused the pixels", sent);
    if (const int ended = avcodec_send_frame(context.get(), nullptr); ended < 0)
        return failed("would not finish", ended);
    int received = 0;
    while ((received = avcodec_receive_packet(context.get(), packet.get())) >= 0) {
        bytes.append(reinterpret_cast<const char *>(packet->data), std::size_t(packet->size));
        av_packet_unref(packet.get());
    }
    if (received != AVERROR_EOF)
        return failed("gave up", received);
    if (bytes.empty())
        return fail(std::string("FFmpeg's ") + name + " encoder gave no bytes");
    return bytes;
}

// Why a file cannot be opened or looked at, in words a person can act on.
std::string systemText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}
std::string unreachableFile(int error)
{
    switch (error) {
    case ENOENT:
        return "no such file";
    case EACCES:
    case EPERM:
        return "no permission to read the file";
    case ELOOP:
        return "a loop of symbolic links";
    case ENOTDIR:
        return "a folder on its path is a file";
    default:
        return systemText(error);
    }
}

} // namespace

namespace ffmpegpicture {

std::optional<Pixels> decode(int codecId, const std::string &bytes, int channels, std::string &why)
{
    // Every refusal says why: FFmpeg's own wording where it has one (what its decoder logged, else its error
    // code's text), else what failed.
    std::optional<DecoderLogScope> log;
    const auto fail = [&](const char *what, int error = 0) {
        if (why.empty()) {
            const std::string logged = log ? log->last() : std::string();
            const std::string text = error < 0 ? describeAvError(error) : std::string();
            why = "FFmpeg: " + (!logged.empty() ? logged : !text.empty() ? text : std::string(what));
        }
        return std::nullopt;
    };
    static_assert(pictureMostBytes <= INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE,
                  "one packet holds any picture");
    const AVCodec *codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    std::optional<Coding> coding = codingFor(codec);
    if (!coding)
        return fail("no decoder for the picture");
    auto &[context, frame, packet] = *coding;
    // FFmpeg's own check counts rows padded to its alignment, so it stands back: the frame's request is where
    // the bound is kept.
    context->max_pixels = pictureMostPixels * 2;
    context->opaque = &why;
    context->get_buffer2 = boundedBuffer;
    context->thread_count = 1;
    log.emplace(context.get());
    if (const int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0)
        return fail("the decoder would not start", opened);
    // The whole picture is one packet; decoders read a little past its end, so it is padded with zeros.
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return fail("no memory for the picture");
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    if (const int sent = avcodec_send_packet(context.get(), packet.get()); sent < 0)
        return fail("a damaged picture", sent);
    avcodec_send_packet(context.get(), nullptr);
    if (const int received = avcodec_receive_frame(context.get(), frame.get()); received < 0)
        return fail("a damaged picture", received);
    if (frame->width <= 0 || frame->height <= 0 ||
        std::int64_t(frame->width) * frame->height > pictureMostPixels)
        return fail("a picture of no pixels");
    if (codecId == AV_CODEC_ID_BMP && frame->format == AV_PIX_FMT_PAL8) {
        const std::uint32_t colours = bmpPaletteColours(bytes);
        if (const int past = colourPastPalette(*frame, colours); past >= 0) {
            why = "a BMP whose pixels use colour " + std::to_string(past) + " of a palette of " +
                  std::to_string(colours);
            return std::nullopt;
        }
    }
    if (std::optional<Pixels> pixels = convertFrame(*frame, channels))
        return pixels;
    return fail("the picture's pixels could not be converted");
}

} // namespace ffmpegpicture

std::string pictureSizeRefusal(std::int64_t width, std::int64_t height)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Either side alone may be past the bound (a header may give 32 bits to each): their product could
    // overflow.
    if (width > pictureMostPixels || height > pictureMostPixels || width * height > pictureMostPixels)
        return size + ", more than the " + std::to_string(pictureMostPixels) + " a picture may have";
    if (width <= 0 || height <= 0)
        return size + ", no picture";
    if ((width + 128) * (height + 128) > pictureMostPaddedArea) {
        const bool tall = height > width;
        const std::int64_t side = tall ? width : height;
        const std::int64_t most = (pictureMostPaddedArea / (side + 128)) - 128;
        return size + ", a strip too long to be written again: at " + std::to_string(side) +
               (side == 1 ? " pixel " : " pixels ") + (tall ? "wide" : "high") + ", FFmpeg writes at most " +
               std::to_string(most) + " pixels " + (tall ? "high" : "wide") +
               " ((width + 128) x (height + 128) within " + std::to_string(pictureMostPaddedArea) + ")";
    }
    return {};
}

void growPixels(std::vector<std::uint8_t> &data, std::size_t size)
{
    if (data.empty() && size > 0) {
        data.reserve(size);
        adviseHugePages(data.data(), size);
    }
    data.resize(size);
}

void reserveFile(std::string &bytes, std::size_t size)
{
    if (bytes.empty() && size > 0) {
        bytes.reserve(size);
        adviseHugePages(bytes.data(), size);
    }
}

std::optional<Pixels> decodePicture(const std::string &bytes, int channels, std::string *refusal)
{
    std::string ignored;
    std::string &why = refusal ? *refusal : ignored;
    why.clear();
    if (channels != 3 && channels != 4) {
        why = "pixels of " + std::to_string(channels) + " channels asked for, where 3 or 4 are given";
        return std::nullopt;
    }
    if (bytes.size() > std::uint64_t(pictureMostBytes)) {
        why = "a file of " + std::to_string(bytes.size()) + " bytes, more than any picture takes";
        return std::nullopt;
    }
    const Header header = headerOf(bytes);
    if (!header.refusal.empty()) {
        why = header.refusal;
        return std::nullopt;
    }
    std::optional<Pixels> pixels;
    switch (header.kind) {
    case PictureKind::png:
        pixels = decoders::png(bytes, channels, why);
        break;
    case PictureKind::jpeg:
        pixels = decoders::jpeg(bytes, channels, why);
        break;
    case PictureKind::gif:
        pixels = decoders::gif(bytes, channels, why);
        break;
    case PictureKind::webp:
        pixels = decoders::webp(bytes, channels, why);
        break;
    case PictureKind::tiff:
        pixels = decoders::tiff(bytes, channels, why);
        break;
    case PictureKind::heif:
        pixels = decoders::heif(bytes, channels, why);
        break;
    case PictureKind::netpbm:
        pixels = decoders::netpbm(bytes, channels, why);
        break;
    case PictureKind::bmp:
        pixels = ffmpegpicture::decode(header.codec, bytes, channels, why);
        break;
    case PictureKind::none:
        break;
    }
    // What a decoder gives is held to the bounds whatever it is: a picture past them, or pixels that do not
    // fill the size they claim, would be read past.
    if (pixels &&
        (pixels->channels != channels || !pictureSizeRefusal(pixels->width, pixels->height).empty() ||
         pixels->data.size() != std::size_t(pixels->stride()) * std::size_t(pixels->height))) {
        why = "a picture whose decoder gave " + std::to_string(pixels->width) + " x " +
              std::to_string(pixels->height) + " pixels it could not hold";
        pixels.reset();
    }
    if (!pixels && why.empty())
        why = "a damaged picture";
    if (pixels)
        why.clear();
    return pixels;
}

std::optional<Pixels> readPicture(const std::string &path, int channels, std::string *refusal)
{
    std::string ignored;
    std::string &why = refusal ? *refusal : ignored;
    why.clear();
    // A FIFO or a device may block for ever or never end: only a regular file is a picture. It is opened
    // without blocking in case another file takes the name after this look, and what was opened is looked at
    // again.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = unreachableFile(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        why = unreachableFile(errno);
        return std::nullopt;
    }
    const std::unique_ptr<const int, void (*)(const int *)> closing(&descriptor,
                                                                    [](const int *d) { ::close(*d); });
    if (::fstat(descriptor, &status) != 0) {
        why = unreachableFile(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    // A file larger than any picture is refused on its size, before it is read.
    if (status.st_size > pictureMostBytes) {
        why = "a file of " + std::to_string(status.st_size) + " bytes, more than any picture takes";
        return std::nullopt;
    }
    // The size is checked again as the file is read, for a file that grows meanwhile or whose size the
    // system does not know (it gives 0 for many of /proc's, which may never end). Once the first bytes say
    // what the picture is, a file that is not one is refused at once, and one that claims its size is read
    // no further than such a picture takes.
    std::string bytes;
    reserveFile(bytes, std::size_t(status.st_size));
    std::int64_t most = pictureMostBytes;
    // A JPEG's frame header may follow any amount of other segments, a binary Netpbm map's size any amount of
    // comments: until the size is found, it is looked for again each time the bytes read have doubled, so
    // that the bound holds wherever it lies for at most twice the reading.
    bool looked = false;
    constexpr std::size_t firstLook = std::size_t(1) << 16;
    std::size_t nextLook = firstLook;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "the file could not be read to its end: " + systemText(errno);
            return std::nullopt;
        }
        if (got > 0 && status.st_size > 0 && bytes.size() + std::size_t(got) > std::size_t(status.st_size)) {
            why = "a file that grew while it was read";
            return std::nullopt;
        }
        if (bytes.size() + std::size_t(got) > std::size_t(most)) {
            why = most == pictureMostBytes
                      ? "a file of more than " + std::to_string(most) + " bytes, more than any picture takes"
                      : "a file of more than " + std::to_string(most) + " bytes, more than its picture takes";
            return std::nullopt;
        }
        bytes.append(chunk, std::size_t(got));
        if (!looked && (got == 0 || bytes.size() >= nextLook)) {
            const Header header = headerOf(bytes);
            if (!header.refusal.empty()) {
                why = header.refusal;
                return std::nullopt;
            }
            most = mostFileBytes(header);
            looked = !header.sizeBoundsFile || (header.width > 0 && header.height > 0);
            nextLook = bytes.size() * 2;
            if (bytes.size() > std::size_t(most)) {
                why = "a file of more than " + std::to_string(most) + " bytes, more than its picture takes";
                return std::nullopt;
            }
        }
        if (got == 0)
            break;
    }
    return decodePicture(bytes, channels, refusal);
}

std::optional<std::string> encodePng(const std::uint8_t *data, int width, int height, int stride,
                                     int channels, std::string *refusal)
{
    std::string ignored;
    std::string &why = refusal ? *refusal : ignored;
    why.clear();
    if (channels != 3 && channels != 4) {
        why = "pixels of " + std::to_string(channels) + " channels, where a PNG is written of 3 or 4";
        return std::nullopt;
    }
    return encode(AV_CODEC_ID_PNG, channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, data, width, height,
                  stride, channels, 0, why);
}

std::optional<std::string> encodeJpeg(const std::uint8_t *data, int width, int height, int stride,
                                      int quality, std::string *refusal)
{
    std::string ignored;
    std::string &why = refusal ? *refusal : ignored;
    why.clear();
    // The common quality scale makes the standard tables 200 - 2q percent as coarse above 50 and 5000 / q
    // percent below; FFmpeg's quantiser scale steps about a fifth of the tables' size.
    const int q = std::clamp(quality, 1, 100);
    const double percent = q < 50 ? 5000.0 / q : 200.0 - 2.0 * q;
    const int qscale = std::clamp(static_cast<int>(std::lround(percent / 5.0)), 2, 31);
    return encode(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, data, width, height, stride, 3, qscale, why);
}

} // namespace tavo::vision
