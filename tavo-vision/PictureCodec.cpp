#include "PictureCodec.h"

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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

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

// What a picture's first bytes say, before any decoder sees them: its kind, its size where the header gives
// it (0 when it does not: the decoder's own allocation is bounded too), and why it is refused, if it is.
struct Header {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string refusal;
};

void readPngSize(const std::string &bytes, Header &header)
{
    if (startsWith(bytes, 12, "IHDR", 4)) {
        header.width = bigEndian(bytes, 16, 4);
        header.height = bigEndian(bytes, 20, 4);
    }
}

// The size is in the first frame header; markers before it are skipped by their lengths.
void readJpegSize(const std::string &bytes, Header &header)
{
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && byteAt(bytes, at) == 0xff) {
        const std::uint32_t marker = byteAt(bytes, at + 1);
        if (marker == 0xff) { // fill
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // the scan, or the end, before any frame header
            return;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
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

// The first directory's size and storage, and the kinds FFmpeg's decoder takes but renders wrongly: it gives
// a JPEG-compressed TIFF as black, and CMYK samples other than 8-bit interleaved ones as if they were RGB.
void readTiff(const std::string &bytes, Header &header)
{
    const bool little = bytes[0] == 'I';
    const auto number = [&](std::size_t at, int size) {
        return little ? littleEndian(bytes, at, size) : bigEndian(bytes, at, size);
    };
    if (number(2, 2) == 43) {
        header.refusal = "a BigTIFF picture, which is not read";
        return;
    }
    std::uint32_t compression = 1, photometric = 0, bits = 1, planar = 1, inks = 1;
    const std::size_t directory = number(4, 4);
    const std::uint32_t entries = number(directory, 2);
    for (std::uint32_t i = 0; i < entries && directory + 2 + (i + 1) * 12 <= bytes.size(); ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        const std::uint32_t type = number(entry + 2, 2);
        const std::uint32_t count = number(entry + 4, 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 1 ? 1 : 0;
        if (size == 0 || count == 0)
            continue;
        // The first value, kept in the entry when all of them fit its four bytes.
        const std::size_t at =
            std::uint64_t(count) * std::uint64_t(size) <= 4 ? entry + 8 : number(entry + 8, 4);
        const std::uint32_t value = number(at, size);
        switch (number(entry, 2)) {
        case 256:
            header.width = value;
            break;
        case 257:
            header.height = value;
            break;
        case 258:
            bits = value;
            break;
        case 259:
            compression = value;
            break;
        case 262:
            photometric = value;
            break;
        case 284:
            planar = value;
            break;
        case 332:
            inks = value;
            break;
        default:
            break;
        }
    }
    if (compression == 6 || compression == 7)
        header.refusal = "a JPEG-compressed TIFF, which is not read";
    else if (photometric == 5 && inks != 1)
        header.refusal = "a TIFF of inks other than CMYK, which is not read";
    else if (photometric == 5 && bits != 8)
        header.refusal = "a CMYK TIFF of " + std::to_string(bits) + " bits a sample, which is not read";
    else if (photometric == 5 && planar != 1)
        header.refusal = "a CMYK TIFF stored plane by plane, which is not read";
}

// "P6 640 480 255" with comments between the numbers; the PAM kind ("P7") names them instead.
void readNetpbmSize(const std::string &bytes, Header &header)
{
    std::size_t at = 2;
    const auto word = [&] {
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                at = std::min(bytes.find('\n', at), bytes.size());
            else if (std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            else
                break;
        }
        const std::size_t from = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])) && bytes[at] != '#')
            ++at;
        return bytes.substr(from, at - from);
    };
    const auto count = [](const std::string &text) -> std::int64_t {
        if (text.empty() || text.size() > 10 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        return std::stoll(text);
    };
    if (bytes[1] != '7') {
        header.width = count(word());
        header.height = count(word());
        return;
    }
    for (std::string key = word(); !key.empty() && key != "ENDHDR"; key = word()) {
        if (key == "WIDTH")
            header.width = count(word());
        else if (key == "HEIGHT")
            header.height = count(word());
    }
}

Header headerOf(const std::string &bytes)
{
    Header header;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8)) {
        header.codec = AV_CODEC_ID_PNG;
        readPngSize(bytes, header);
    } else if (startsWith(bytes, 0, "\xff\xd8\xff", 3)) {
        header.codec = AV_CODEC_ID_MJPEG;
        readJpegSize(bytes, header);
    } else if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) {
        header.codec = AV_CODEC_ID_WEBP;
        readWebpSize(bytes, header);
    } else if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26) {
        header.codec = AV_CODEC_ID_BMP;
        readBmpSize(bytes, header);
    } else if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) ||
               startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4)) {
        header.codec = AV_CODEC_ID_TIFF;
        readTiff(bytes, header);
    } else if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
               std::isspace(static_cast<unsigned char>(bytes[2]))) {
        static constexpr AVCodecID netpbm[] = {AV_CODEC_ID_PBM, AV_CODEC_ID_PGM, AV_CODEC_ID_PPM};
        header.codec = bytes[1] == '7' ? AV_CODEC_ID_PAM : netpbm[(bytes[1] - '1') % 3];
        readNetpbmSize(bytes, header);
    }
    return header;
}

std::string tooManyPixels(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           std::to_string(pictureMostPixels) + " a picture may have";
}

// Every decoder asks for its frame once it has read the header and before it decodes a pixel: the last place
// where a picture's size is known for certain and nothing has been spent on it yet.
int boundedBuffer(AVCodecContext *context, AVFrame *frame, int flags)
{
    std::string &refusal = *static_cast<std::string *>(context->opaque);
    if (std::int64_t(frame->width) * frame->height > pictureMostPixels) {
        refusal = tooManyPixels(frame->width, frame->height);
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
    pixels.data.resize(std::size_t(pixels.stride()) * std::size_t(pixels.height));
    return pixels;
}

// One chroma plane brought to the picture's size as libjpeg brings it by default: where a sample stands for
// two, each of the two takes 3/4 of it and 1/4 of its neighbour on that side (a triangle filter, for chroma
// sited between the luma samples), with libjpeg's rounding, which alternates so that no colour drifts; the
// edge samples count as their own neighbours. Other factors, and planes two samples wide or less, repeat
// samples, as libjpeg does. `width` and `height` may be the picture's, rounded up to whole factors.
std::vector<std::uint8_t> upsampleAsLibjpeg(const std::uint8_t *plane, std::ptrdiff_t stride, int inWidth,
                                            int inHeight, int xFactor, int yFactor)
{
    const int width = inWidth * xFactor;
    const int height = inHeight * yFactor;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height));
    const auto row = [&](int y) { return plane + std::clamp(y, 0, inHeight - 1) * stride; };
    for (int y = 0; y < inHeight; ++y) {
        for (int v = 0; v < yFactor; ++v) {
            std::uint8_t *to = out.data() + std::size_t(y * yFactor + v) * std::size_t(width);
            const std::uint8_t *near = row(y);
            if (xFactor == 2 && yFactor == 2 && inWidth > 2) {
                const std::uint8_t *far = row(v == 0 ? y - 1 : y + 1);
                int last = 0;
                int here = near[0] * 3 + far[0];
                int next = near[1] * 3 + far[1];
                to[0] = static_cast<std::uint8_t>((here * 4 + 8) >> 4);
                to[1] = static_cast<std::uint8_t>((here * 3 + next + 7) >> 4);
                for (int x = 1; x < inWidth - 1; ++x) {
                    last = here;
                    here = next;
                    next = near[x + 1] * 3 + far[x + 1];
                    to[2 * x] = static_cast<std::uint8_t>((here * 3 + last + 8) >> 4);
                    to[2 * x + 1] = static_cast<std::uint8_t>((here * 3 + next + 7) >> 4);
                }
                last = here;
                here = next;
                to[width - 2] = static_cast<std::uint8_t>((here * 3 + last + 8) >> 4);
                to[width - 1] = static_cast<std::uint8_t>((here * 4 + 7) >> 4);
            } else if (xFactor == 2 && yFactor == 1 && inWidth > 2) {
                to[0] = near[0];
                to[1] = static_cast<std::uint8_t>((near[0] * 3 + near[1] + 2) >> 2);
                for (int x = 1; x < inWidth - 1; ++x) {
                    to[2 * x] = static_cast<std::uint8_t>((near[x] * 3 + near[x - 1] + 1) >> 2);
                    to[2 * x + 1] = static_cast<std::uint8_t>((near[x] * 3 + near[x + 1] + 2) >> 2);
                }
                to[width - 2] =
                    static_cast<std::uint8_t>((near[inWidth - 1] * 3 + near[inWidth - 2] + 1) >> 2);
                to[width - 1] = near[inWidth - 1];
            } else if (xFactor == 1 && yFactor == 2) {
                const std::uint8_t *far = row(v == 0 ? y - 1 : y + 1);
                const int bias = v == 0 ? 1 : 2;
                for (int x = 0; x < inWidth; ++x)
                    to[x] = static_cast<std::uint8_t>((near[x] * 3 + far[x] + bias) >> 2);
            } else {
                for (int x = 0; x < width; ++x)
                    to[x] = near[x / xFactor];
            }
        }
    }
    return out;
}

// libjpeg's YCbCr to RGB: its constants in 16-bit fixed point and its rounding, so that every value comes out
// as libjpeg's own decoder gives it.
struct JpegColourTables {
    int redFromCr[256];
    int blueFromCb[256];
    std::int32_t greenFromCr[256];
    std::int32_t greenFromCb[256];

    JpegColourTables()
    {
        constexpr int bits = 16;
        constexpr std::int32_t half = std::int32_t(1) << (bits - 1);
        const auto fixed = [](double x) { return static_cast<std::int32_t>(x * (1 << bits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const std::int32_t x = i - 128;
            redFromCr[i] = (fixed(1.40200) * x + half) >> bits;
            blueFromCb[i] = (fixed(1.77200) * x + half) >> bits;
            greenFromCr[i] = -fixed(0.71414) * x;
            greenFromCb[i] = -fixed(0.34414) * x + half;
        }
    }
};

std::uint8_t clampByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// A baseline JPEG's planes as libjpeg would turn them into pixels; nothing for a layout it does not make.
std::optional<Pixels> convertLikeLibjpeg(const AVFrame &frame, int channels)
{
    bool fullRange = false;
    const AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
    Pixels pixels = blankPixels(frame, channels);
    const auto put = [&](int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        std::uint8_t *to = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()) +
                           std::size_t(x) * std::size_t(channels);
        to[0] = blue;
        to[1] = green;
        to[2] = red;
        if (channels == 4)
            to[3] = 255;
    };
    if (format == AV_PIX_FMT_GRAY8) {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t luma = frame.data[0][std::ptrdiff_t(y) * frame.linesize[0] + x];
                put(x, y, luma, luma, luma);
            }
        return pixels;
    }
    const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(format);
    if (!(fullRange || frame.color_range == AVCOL_RANGE_JPEG) || !description ||
        description->nb_components != 3 || (description->flags & ~AV_PIX_FMT_FLAG_PLANAR) != 0 ||
        description->comp[0].depth != 8)
        return std::nullopt;
    const int xFactor = 1 << description->log2_chroma_w;
    const int yFactor = 1 << description->log2_chroma_h;
    const int chromaWidth = AV_CEIL_RSHIFT(frame.width, description->log2_chroma_w);
    const int chromaHeight = AV_CEIL_RSHIFT(frame.height, description->log2_chroma_h);
    const std::vector<std::uint8_t> cb =
        upsampleAsLibjpeg(frame.data[1], frame.linesize[1], chromaWidth, chromaHeight, xFactor, yFactor);
    const std::vector<std::uint8_t> cr =
        upsampleAsLibjpeg(frame.data[2], frame.linesize[2], chromaWidth, chromaHeight, xFactor, yFactor);
    const std::size_t chromaStride = std::size_t(chromaWidth) * std::size_t(xFactor);
    static const JpegColourTables tables;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *luma = frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0];
        const std::uint8_t *blueness = cb.data() + std::size_t(y) * chromaStride;
        const std::uint8_t *redness = cr.data() + std::size_t(y) * chromaStride;
        for (int x = 0; x < frame.width; ++x) {
            const int l = luma[x];
            const int b = blueness[x];
            const int r = redness[x];
            put(x, y, clampByte(l + tables.redFromCr[r]),
                clampByte(l + ((tables.greenFromCb[b] + tables.greenFromCr[r]) >> 16)),
                clampByte(l + tables.blueFromCb[b]));
        }
    }
    return pixels;
}

// A lossy WebP's planes as libwebp turns them into pixels by default: its chroma upsampling (each sample
// weighs 9/16 its nearest chroma, 3/16 each of the two beside and 1/16 the diagonal, the first row and column
// leaning on themselves) and its fixed-point conversion from video range. Nothing for another layout.
std::optional<Pixels> convertLikeLibwebp(const AVFrame &frame, int channels)
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVA420P)
        return std::nullopt;
    Pixels pixels = blankPixels(frame, channels);
    const int width = frame.width;
    const auto scaled = [](int value, int factor) { return (value * factor) >> 8; };
    const auto clip = [](int value) {
        constexpr int mask = (256 << 6) - 1;
        return static_cast<std::uint8_t>((value & ~mask) == 0 ? value >> 6 : value < 0 ? 0 : 255);
    };
    const auto put = [&](int x, int y, int u, int v) {
        const int luma = scaled(frame.data[0][std::ptrdiff_t(y) * frame.linesize[0] + x], 19077);
        std::uint8_t *to = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()) +
                           std::size_t(x) * std::size_t(channels);
        to[0] = clip(luma + scaled(u, 33050) - 17685);
        to[1] = clip(luma - scaled(u, 6419) - scaled(v, 13320) + 8708);
        to[2] = clip(luma + scaled(v, 26149) - 14234);
        if (channels == 4)
            to[3] = format == AV_PIX_FMT_YUVA420P ? frame.data[3][std::ptrdiff_t(y) * frame.linesize[3] + x]
                                                  : 255;
    };
    // One row from two chroma rows: `near` is the closer one (the same row at the top and bottom edges).
    const auto row = [&](int y, int nearRow, int farRow) {
        const std::uint8_t *nearU = frame.data[1] + std::ptrdiff_t(nearRow) * frame.linesize[1];
        const std::uint8_t *nearV = frame.data[2] + std::ptrdiff_t(nearRow) * frame.linesize[2];
        const std::uint8_t *farU = frame.data[1] + std::ptrdiff_t(farRow) * frame.linesize[1];
        const std::uint8_t *farV = frame.data[2] + std::ptrdiff_t(farRow) * frame.linesize[2];
        const auto edge = [](int near, int far) { return (3 * near + far + 2) >> 2; };
        put(0, y, edge(nearU[0], farU[0]), edge(nearV[0], farV[0]));
        for (int x = 1; x <= (width - 1) / 2; ++x) {
            // libwebp's rounding: the two diagonals first, then each sample halfway to its nearest.
            const auto pair = [&](const std::uint8_t *n, const std::uint8_t *f, int &left, int &right) {
                const int sum = n[x - 1] + n[x] + f[x - 1] + f[x] + 8;
                left = (((sum + 2 * (n[x] + f[x - 1])) >> 3) + n[x - 1]) >> 1;
                right = (((sum + 2 * (n[x - 1] + f[x])) >> 3) + n[x]) >> 1;
            };
            int leftU = 0, rightU = 0, leftV = 0, rightV = 0;
            pair(nearU, farU, leftU, rightU);
            pair(nearV, farV, leftV, rightV);
            put(2 * x - 1, y, leftU, leftV);
            put(2 * x, y, rightU, rightV);
        }
        if (width % 2 == 0) {
            const int last = width / 2 - 1;
            put(width - 1, y, edge(nearU[last], farU[last]), edge(nearV[last], farV[last]));
        }
    };
    const int chromaHeight = (frame.height + 1) / 2;
    for (int y = 0; y < frame.height; ++y) {
        // Rows 2k - 1 and 2k lie between chroma rows k - 1 and k; the first and an even height's last lie on
        // the edge.
        const int below = std::min((y + 1) / 2, chromaHeight - 1);
        const int above = std::max((y - 1) / 2, 0);
        if (y == 0 || (y == frame.height - 1 && frame.height % 2 == 0))
            row(y, y / 2, y / 2);
        else if (y % 2 == 1)
            row(y, above, below);
        else
            row(y, below, above);
    }
    return pixels;
}

// Colour or grey of more than 8 bits a channel, each value brought to 8 bits as libpng does when asked to
// scale: rounded to the nearest step, where swscale dithers. Nothing for other layouts.
std::optional<Pixels> reduceDeepPixels(const AVFrame &frame, int channels)
{
    const AVPixFmtDescriptor *description = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    constexpr std::uint64_t unlike = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                     AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if (!description || (description->flags & unlike) != 0)
        return std::nullopt;
    const bool colour = (description->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const int components = description->nb_components;
    if (!(colour ? components >= 3 : components <= 2) || description->comp[0].depth <= 8 ||
        description->comp[0].depth > 16)
        return std::nullopt;
    const bool alpha = (description->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    Pixels pixels = blankPixels(frame, channels);
    std::vector<std::uint16_t> line(std::size_t(frame.width));
    // Red, green, blue and alpha, as the descriptor numbers them; grey stands for all three colours.
    const int sources[4] = {0, colour ? 1 : 0, colour ? 2 : 0, alpha ? components - 1 : -1};
    const int targets[4] = {2, 1, 0, 3};
    for (int c = 0; c < (channels == 4 ? 4 : 3); ++c) {
        const int source = sources[c];
        const std::uint32_t most = source < 0 ? 1 : (std::uint32_t(1) << description->comp[source].depth) - 1;
        for (int y = 0; y < frame.height; ++y) {
            std::uint8_t *to =
                pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride()) + std::size_t(targets[c]);
            if (source < 0) {
                for (int x = 0; x < frame.width; ++x)
                    to[std::size_t(x) * std::size_t(channels)] = 255;
                continue;
            }
            av_read_image_line2(line.data(), const_cast<const std::uint8_t **>(frame.data), frame.linesize,
                                description, 0, y, source, frame.width, 0, 2);
            for (int x = 0; x < frame.width; ++x)
                to[std::size_t(x) * std::size_t(channels)] =
                    static_cast<std::uint8_t>((line[std::size_t(x)] * 255u + most / 2) / most);
        }
    }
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

std::optional<std::string> encode(AVCodecID id, AVPixelFormat format, const std::uint8_t *data, int width,
                                  int height, int stride, int sourceChannels, int qscale)
{
    if (!data || width <= 0 || height <= 0 || std::int64_t(width) * height > pictureMostPixels ||
        stride < width * sourceChannels)
        return std::nullopt;
    const AVCodec *codec = avcodec_find_encoder(id);
    std::optional<Coding> coding = codingFor(codec);
    if (!coding)
        return std::nullopt;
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
        return std::nullopt;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return std::nullopt;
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
            return std::nullopt;
        const std::uint8_t *planes[4] = {data, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        if (sws_scale(scale.get(), planes, strides, 0, height, frame->data, frame->linesize) != height)
            return std::nullopt;
    }

    std::string bytes;
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0)
        return std::nullopt;
    while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
        bytes.append(reinterpret_cast<const char *>(packet->data), std::size_t(packet->size));
        av_packet_unref(packet.get());
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<Pixels> decodePicture(const std::string &bytes, int channels, std::string *refusal)
{
    std::string ignored;
    std::string &why = refusal ? *refusal : ignored;
    why.clear();
    if (channels != 3 && channels != 4)
        return std::nullopt;
    static_assert(pictureMostBytes <= INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE,
                  "one packet holds any picture");
    if (bytes.size() > std::uint64_t(pictureMostBytes)) {
        why = "a file of " + std::to_string(bytes.size()) + " bytes, more than any picture takes";
        return std::nullopt;
    }
    Header header = headerOf(bytes);
    if (header.codec == AV_CODEC_ID_NONE)
        return std::nullopt;
    // Either side alone may be past the bound (a header may give 32 bits to each): their product could
    // overflow.
    if (header.refusal.empty() && (header.width > pictureMostPixels || header.height > pictureMostPixels ||
                                   header.width * header.height > pictureMostPixels))
        header.refusal = tooManyPixels(header.width, header.height);
    if (!header.refusal.empty()) {
        why = header.refusal;
        return std::nullopt;
    }
    const AVCodec *codec = avcodec_find_decoder(header.codec);
    std::optional<Coding> coding = codingFor(codec);
    if (!coding)
        return std::nullopt;
    auto &[context, frame, packet] = *coding;
    // FFmpeg's own check counts rows padded to its alignment, so it stands back: the frame's request is where
    // the bound is kept.
    context->max_pixels = pictureMostPixels * 2;
    context->opaque = &why;
    context->get_buffer2 = boundedBuffer;
    context->thread_count = 1;
    // libjpeg's exact integer transform, the one its decoder uses by default.
    context->idct_algo = FF_IDCT_INT;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return std::nullopt;
    // The whole picture is one packet; decoders read a little past its end, so it is padded with zeros.
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return std::nullopt;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(context.get(), packet.get()) < 0)
        return std::nullopt;
    avcodec_send_packet(context.get(), nullptr);
    if (avcodec_receive_frame(context.get(), frame.get()) < 0 || frame->width <= 0 || frame->height <= 0 ||
        std::int64_t(frame->width) * frame->height > pictureMostPixels)
        return std::nullopt;
    if (header.codec == AV_CODEC_ID_MJPEG)
        if (std::optional<Pixels> pixels = convertLikeLibjpeg(*frame, channels))
            return pixels;
    if (header.codec == AV_CODEC_ID_WEBP)
        if (std::optional<Pixels> pixels = convertLikeLibwebp(*frame, channels))
            return pixels;
    if (std::optional<Pixels> pixels = reduceDeepPixels(*frame, channels))
        return pixels;
    return convertFrame(*frame, channels);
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
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const std::unique_ptr<const int, void (*)(const int *)> closing(&descriptor,
                                                                    [](const int *d) { ::close(*d); });
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    // A file larger than any picture is refused on its size, before it is read (and the reading below stops
    // at the bound, for a file that grows meanwhile).
    if (status.st_size > pictureMostBytes) {
        why = "a file of " + std::to_string(status.st_size) + " bytes, more than any picture takes";
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(std::size_t(status.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (bytes.size() + std::size_t(got) > std::size_t(pictureMostBytes)) {
            why = "a file of more than " + std::to_string(pictureMostBytes) +
                  " bytes, more than any picture takes";
            return std::nullopt;
        }
        bytes.append(chunk, std::size_t(got));
    }
    return decodePicture(bytes, channels, refusal);
}

std::optional<std::string> encodePng(const std::uint8_t *data, int width, int height, int stride,
                                     int channels)
{
    if (channels != 3 && channels != 4)
        return std::nullopt;
    return encode(AV_CODEC_ID_PNG, channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, data, width, height,
                  stride, channels, 0);
}

std::optional<std::string> encodeJpeg(const std::uint8_t *data, int width, int height, int stride,
                                      int quality)
{
    // The common quality scale makes the standard tables 200 - 2q percent as coarse above 50 and 5000 / q
    // percent below; FFmpeg's quantiser scale steps about a fifth of the tables' size.
    const int q = std::clamp(quality, 1, 100);
    const double percent = q < 50 ? 5000.0 / q : 200.0 - 2.0 * q;
    const int qscale = std::clamp(static_cast<int>(std::lround(percent / 5.0)), 2, 31);
    return encode(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, data, width, height, stride, 3, qscale);
}

} // namespace tavo::vision
