#include "PictureCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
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

AVCodecID codecOf(const std::string &bytes)
{
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8))
        return AV_CODEC_ID_PNG;
    if (startsWith(bytes, 0, "\xff\xd8\xff", 3))
        return AV_CODEC_ID_MJPEG;
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4))
        return AV_CODEC_ID_WEBP;
    if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26)
        return AV_CODEC_ID_BMP;
    if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4))
        return AV_CODEC_ID_TIFF;
    return AV_CODEC_ID_NONE;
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

std::optional<Pixels> convertFrame(const AVFrame &frame, bool fullRangeHint, int channels)
{
    bool fullRange = false;
    const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
    fullRange = fullRange || fullRangeHint;
    const AVPixelFormat target = channels == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Same size: no filter is applied, so a packed picture only has its channels moved.
    const Scale scale(sws_getContext(frame.width, frame.height, source, frame.width, frame.height, target,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                     nullptr));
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
    Pixels pixels;
    pixels.width = frame.width;
    pixels.height = frame.height;
    pixels.channels = channels;
    pixels.data.resize(std::size_t(pixels.stride()) * std::size_t(pixels.height));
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

std::optional<Pixels> decodePicture(const std::string &bytes, int channels)
{
    if (channels != 3 && channels != 4)
        return std::nullopt;
    const AVCodecID id = codecOf(bytes);
    static_assert(pictureMostBytes <= INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE,
                  "one packet holds any picture");
    if (id == AV_CODEC_ID_NONE || bytes.size() > std::uint64_t(pictureMostBytes))
        return std::nullopt;
    const AVCodec *codec = avcodec_find_decoder(id);
    std::optional<Coding> coding = codingFor(codec);
    if (!coding)
        return std::nullopt;
    auto &[context, frame, packet] = *coding;
    context->max_pixels = pictureMostPixels;
    context->thread_count = 1;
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
    return convertFrame(*frame, frame->color_range == AVCOL_RANGE_JPEG, channels);
}

std::optional<Pixels> readPicture(const std::string &path, int channels)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Anything but a picture is refused on its first bytes, before a large file is read whole.
    constexpr std::size_t headSize = 32; // enough for every signature codecOf reads
    std::string head(headSize, '\0');
    file.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(file.gcount()));
    if (codecOf(head) == AV_CODEC_ID_NONE)
        return std::nullopt;
    // So is a file larger than any picture, on its size where it has one (a pipe has none, and a file may
    // grow while it is read: the reading below stops at the bound too).
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > std::uintmax_t(pictureMostBytes))
        return std::nullopt;
    std::string bytes = head;
    if (!failed)
        bytes.reserve(std::size_t(size));
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        if (bytes.size() + std::size_t(file.gcount()) > std::size_t(pictureMostBytes))
            return std::nullopt;
        bytes.append(chunk, std::size_t(file.gcount()));
    }
    if (file.bad())
        return std::nullopt;
    return decodePicture(bytes, channels);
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
