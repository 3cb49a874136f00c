#include "FfmpegVideoReader.h"

#include "AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace tavo::vision {

namespace {

// Media times of the reader's range are kept in 1/600 s, the usual movie time scale.
double toTimescale600(double seconds)
{
    return std::round(seconds * 600.0) / 600.0;
}

} // namespace

struct FfmpegVideoReader::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwsContext *scaler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *decoded = nullptr;
    AVFrame *output = nullptr;
    int stream = -1;
    int width = 0;
    int height = 0;
    double rangeStart = 0;
    double rangeEnd = 0;
    bool demuxerDone = false;
    bool decoderDone = false;
    bool finished = false;
    bool failed = false;
    std::string error;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&output);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    void fail(std::string description)
    {
        failed = true;
        finished = true;
        error = std::move(description);
    }

    // Feeds the decoder one packet of our stream; false at the end of the file or on failure.
    bool feed()
    {
        while (!demuxerDone) {
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                demuxerDone = true;
                avcodec_send_packet(codec, nullptr); // drain what the decoder still holds
                return true;
            }
            if (read < 0) {
                fail(describeAvError(read));
                return false;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            // A damaged packet is skipped as a decoder would conceal it; anything else stops the read.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                fail(describeAvError(sent));
                return false;
            }
            return true;
        }
        return false;
    }

    bool scale()
    {
        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), width, height,
                                      AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return false;
        // The output is always video range, whatever the source's range, so black reads about 16 everywhere.
        int *inverseTable = nullptr, *table = nullptr;
        int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler, &inverseTable, &sourceRange, &table, &destinationRange,
                                     &brightness, &contrast, &saturation) >= 0) {
            if (decoded->color_range == AVCOL_RANGE_JPEG)
                sourceRange = 1;
            sws_setColorspaceDetails(scaler, inverseTable, sourceRange, table, 0, brightness, contrast,
                                     saturation);
        }
        return sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, output->data,
                         output->linesize) > 0;
    }
};

FfmpegVideoReader::FfmpegVideoReader() : d(std::make_unique<State>()) {}

FfmpegVideoReader::~FfmpegVideoReader() = default;

std::optional<VideoTrackInfo> FfmpegVideoReader::open(const std::string &path)
{
    av_log_set_level(AV_LOG_QUIET);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&d->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    if (avformat_find_stream_info(d->format, nullptr) < 0)
        return std::nullopt;
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        const AVStream *s = d->format->streams[i];
        // A cover picture is not a video track.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            d->stream = static_cast<int>(i);
            break;
        }
    }
    if (d->stream < 0)
        return std::nullopt;

    const AVStream *s = d->format->streams[d->stream];
    VideoTrackInfo info;
    info.naturalWidth = s->codecpar->width;
    info.naturalHeight = s->codecpar->height;
    AVRational rate = s->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = s->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        info.frameRate = static_cast<float>(av_q2d(rate));
    if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0)
        info.duration = static_cast<double>(d->format->duration) / AV_TIME_BASE;
    else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        info.duration = static_cast<double>(s->duration) * av_q2d(s->time_base);
    return info;
}

bool FfmpegVideoReader::prepare(int width, int height, double start, double length)
{
    if (!d->format || d->stream < 0 || width <= 0 || height <= 0)
        return false;
    d->width = width;
    d->height = height;
    d->rangeStart = toTimescale600(start);
    d->rangeEnd = d->rangeStart + toTimescale600(length);
    d->packet = av_packet_alloc();
    d->decoded = av_frame_alloc();
    d->output = av_frame_alloc();
    if (!d->packet || !d->decoded || !d->output)
        return false;
    d->output->format = AV_PIX_FMT_NV12;
    d->output->width = width;
    d->output->height = height;
    return av_frame_get_buffer(d->output, 64) >= 0;
}

bool FfmpegVideoReader::start()
{
    if (!d->output) {
        d->error.clear();
        return false;
    }
    const AVStream *s = d->format->streams[d->stream];
    const AVCodec *decoder = avcodec_find_decoder(s->codecpar->codec_id);
    if (!decoder) {
        d->error = std::string("no decoder for ") + avcodec_get_name(s->codecpar->codec_id);
        return false;
    }
    d->codec = avcodec_alloc_context3(decoder);
    if (!d->codec) {
        d->error = describeAvError(AVERROR(ENOMEM));
        return false;
    }
    int result = avcodec_parameters_to_context(d->codec, s->codecpar);
    if (result >= 0) {
        d->codec->thread_count = 0; // as many as the machine has
        d->codec->pkt_timebase = s->time_base;
        result = avcodec_open2(d->codec, decoder, nullptr);
    }
    if (result < 0) {
        d->error = describeAvError(result);
        return false;
    }
    if (d->rangeStart > 0) {
        const auto target = static_cast<int64_t>(std::floor(d->rangeStart / av_q2d(s->time_base)));
        // Without a seek the file is read from its beginning and the frames before the range are passed over.
        if (av_seek_frame(d->format, d->stream, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(d->codec);
    }
    return true;
}

std::optional<DecodedFrame> FfmpegVideoReader::next()
{
    if (!d->codec || d->finished)
        return std::nullopt;
    const AVRational timeBase = d->format->streams[d->stream]->time_base;
    while (true) {
        const int received = avcodec_receive_frame(d->codec, d->decoded);
        if (received == AVERROR(EAGAIN)) {
            if (!d->feed()) {
                d->finished = true;
                return std::nullopt;
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            d->finished = true;
            return std::nullopt;
        }
        if (received == AVERROR_INVALIDDATA)
            continue;
        if (received < 0) {
            d->fail(describeAvError(received));
            return std::nullopt;
        }

        const int64_t pts = d->decoded->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            av_frame_unref(d->decoded);
            return DecodedFrame{};
        }
        const double time = static_cast<double>(pts) * av_q2d(timeBase);
        if (time >= d->rangeEnd) {
            av_frame_unref(d->decoded);
            d->finished = true;
            return std::nullopt;
        }
        if (time < d->rangeStart) {
            av_frame_unref(d->decoded);
            continue;
        }
        const bool scaled = d->scale();
        av_frame_unref(d->decoded);
        if (!scaled) {
            d->fail("cannot convert a frame to the analysed size");
            return std::nullopt;
        }
        DecodedFrame frame;
        frame.time = time;
        frame.hasPicture = true;
        frame.picture.luma = {d->output->data[0], d->width, d->height, d->output->linesize[0]};
        frame.picture.chroma = {d->output->data[1], d->width / 2, d->height / 2, d->output->linesize[1]};
        return frame;
    }
}

bool FfmpegVideoReader::failed() const
{
    return d->failed;
}

std::string FfmpegVideoReader::errorDescription() const
{
    return d->error;
}

} // namespace tavo::vision
