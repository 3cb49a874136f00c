/*
 * Decodes one video stream with FFmpeg and hands out the frames inside a time range, converted to
 * a requested size. The calls go in the order open, prepare, start, then next or nextPending until
 * nothing is returned; failed then tells a decoding error from the plain end. nextPending keeps a
 * reference to the decoded frame and leaves the conversion to render, which uses none of the
 * reader's state and so can run on another thread. next does both steps on the calling thread. The
 * reader's progress is kept in State.
 */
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
    // Rounds to the nearest step, so 0.001 s, which is 0.6 of a step, becomes 1/600 s.
    return std::round(seconds * 600.0) / 600.0;
}

// One converter per thread, kept between frames: making one costs more than converting a small frame.
struct Scaler {
    SwsContext *context = nullptr;
    // The source range read from a converter when it is new. Frames not marked as JPEG range go
    // back to it, since a cached context keeps whatever range the last frame set.
    int initialSourceRange = 0;

    ~Scaler() { sws_freeContext(context); }

    // Converts `frame` to bi-planar 4:2:0 at width x height into `out` (linesizes as given).
    bool scale(const AVFrame *frame, int width, int height, std::uint8_t *const out[2],
               const int linesizes[2])
    {
        // Hands back the same context while sizes and format stay as they were, and otherwise
        // frees it and makes a new one, so a change of resolution within the stream needs no other
        // handling.
        SwsContext *cached = sws_getCachedContext(context, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), width, height,
                                                  AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!cached) {
            context = nullptr; // freed by the call
            return false;
        }
        int *inverseTable = nullptr, *table = nullptr;
        int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
        const bool fresh = cached != context;
        context = cached;
        if (sws_getColorspaceDetails(context, &inverseTable, &sourceRange, &table, &destinationRange,
                                     &brightness, &contrast, &saturation) >= 0) {
            // The range a fresh converter assumes for this format, whatever an earlier frame on this thread
            // set: the picture depends on its own frame alone, never on which thread converts it.
            if (fresh)
                initialSourceRange = sourceRange;
            sourceRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : initialSourceRange;
            // The output is always video range, whatever the source's range, so black reads about 16
            // everywhere.
            sws_setColorspaceDetails(context, inverseTable, sourceRange, table, 0, brightness, contrast,
                                     saturation);
        }
        std::uint8_t *planes[4] = {out[0], out[1], nullptr, nullptr};
        int strides[4] = {linesizes[0], linesizes[1], 0, 0};
        return sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
    }
};

// Each thread has its own converter, as one context cannot serve two threads at once; it is freed
// when the thread ends.
Scaler &threadScaler()
{
    thread_local Scaler scaler;
    return scaler;
}

// Owns one reference to a decoded frame. FFmpeg counts the references to the buffers, so a picture
// can outlive the reader's next decoding step and the reader itself.
class FfmpegPendingPicture final : public PendingPicture {
public:
    FfmpegPendingPicture(AVFrame *frame, int width, int height)
        : m_frame(frame), m_width(width), m_height(height)
    {
    }
    ~FfmpegPendingPicture() override { av_frame_free(&m_frame); }

    bool render(PictureBuffer &into) override
    {
        into.allocate(m_width, m_height);
        std::uint8_t *const planes[2] = {into.luma(), into.chroma()};
        const int strides[2] = {into.lumaStride(), into.chromaStride()};
        return threadScaler().scale(m_frame, m_width, m_height, planes, strides);
    }

private:
    AVFrame *m_frame;
    int m_width;
    int m_height;
};

} // namespace

// The pointers start as null and FFmpeg's free functions accept null, so State can be destroyed
// after any step that failed. A stream of -1 means that no video track was found.
struct FfmpegVideoReader::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *decoded = nullptr;
    PictureBuffer output;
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
        // Called when the decoder has asked for input; packets of other streams are dropped along
        // the way. Reaching the end of the file counts as one successful feed, so that the caller
        // goes on to receive the frames still held, and a later call returns false.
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
            // Released whatever the result, as the decoder keeps its own reference and the packet
            // is reused for the next read.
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
};

FfmpegVideoReader::FfmpegVideoReader() : d(std::make_unique<State>()) {}

FfmpegVideoReader::~FfmpegVideoReader() = default;

std::optional<VideoTrackInfo> FfmpegVideoReader::open(const std::string &path)
{
    av_log_set_level(AV_LOG_QUIET);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With the prefix, a colon in the path is not taken for the end of a protocol name.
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
    // The average rate is 0/0 when unknown, so the stream's base rate is tried next; if that is
    // missing too, frameRate keeps its default. A rate of 30000/1001 gives about 29.97.
    AVRational rate = s->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = s->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        info.frameRate = static_cast<float>(av_q2d(rate));
    // The container counts in microseconds, so 12500000 is 12.5 s. The track's own duration, in
    // its time base, is used only when the container gives none.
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
    return d->packet && d->decoded;
}

bool FfmpegVideoReader::start()
{
    if (!d->decoded) {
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
        // Seeking backward asks for a key frame at or before the target, from which decoding can
        // begin; nextPending then drops the frames before the range. With a time base of 1/16384,
        // a start of 2.5 s gives 40960.
        const auto target = static_cast<int64_t>(std::floor(d->rangeStart / av_q2d(s->time_base)));
        // Without a seek the file is read from its beginning and the frames before the range are passed over.
        if (av_seek_frame(d->format, d->stream, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(d->codec);
    }
    return true;
}

std::optional<DecodedFrame> FfmpegVideoReader::next()
{
    auto pending = nextPending();
    if (!pending)
        return std::nullopt;
    DecodedFrame frame;
    frame.time = pending->time;
    if (!pending->picture)
        return frame;
    // Each call renders into the same output buffer, so a picture handed out earlier must not be
    // relied on after the next call.
    if (!pending->picture->render(d->output)) {
        d->fail("cannot convert a frame to the analysed size");
        return std::nullopt;
    }
    frame.hasPicture = true;
    frame.picture = d->output.picture();
    return frame;
}

std::optional<PendingFrame> FfmpegVideoReader::nextPending()
{
    if (!d->codec || d->finished)
        return std::nullopt;
    const AVRational timeBase = d->format->streams[d->stream]->time_base;
    // Takes a frame if the decoder has one and feeds it when it asks for more, since one packet
    // may yield no frame or several.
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
        // A frame without a time cannot be placed in the range, so it is reported with no picture,
        // and next passes it on without rendering.
        if (pts == AV_NOPTS_VALUE) {
            av_frame_unref(d->decoded);
            return PendingFrame{};
        }
        const double time = static_cast<double>(pts) * av_q2d(timeBase);
        // The start is inclusive and the end exclusive: for a range of 1 to 3 s, a frame at 1 is
        // kept and one at 3 ends the reading. The decoder gives frames in display order, so
        // reading can stop there.
        if (time >= d->rangeEnd) {
            av_frame_unref(d->decoded);
            d->finished = true;
            return std::nullopt;
        }
        if (time < d->rangeStart) {
            av_frame_unref(d->decoded);
            continue;
        }
        // The decoder's own buffer is shared, not copied; it returns to the decoder when the picture goes.
        AVFrame *kept = av_frame_alloc();
        if (!kept || av_frame_ref(kept, d->decoded) < 0) {
            av_frame_free(&kept);
            av_frame_unref(d->decoded);
            d->fail(describeAvError(AVERROR(ENOMEM)));
            return std::nullopt;
        }
        av_frame_unref(d->decoded);
        PendingFrame frame;
        frame.time = time;
        frame.picture = std::make_unique<FfmpegPendingPicture>(kept, d->width, d->height);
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
