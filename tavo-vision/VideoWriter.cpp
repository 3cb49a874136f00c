/*
 * Encodes BGRA frames into a ProRes 4444 .mov or an H.264 .mp4 through FFmpeg. The calls go in
 * order: `create` sets up the muxer, encoder and pixel converter, `start` opens them and writes
 * the header, `write` converts and encodes one frame at a time, and `finish` flushes the encoder
 * and writes the trailer. The FFmpeg objects, timing and last error live in one `State`, and both
 * `write` and `finish` pass finished packets to the file through its `drain`.
 */
#include "VideoWriter.h"

#include "AvError.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace tavo::vision {

struct FfmpegVideoWriter::State {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwsContext *converter = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    std::string path;
    AVRational timeBase{1, 600};
    std::int64_t lastPts = AV_NOPTS_VALUE;
    std::int64_t frameInterval = 0; // between the last two frames, in the codec's time base
    std::int64_t frameLength = 0;   // of a frame with no gap before it, in the codec's time base
    bool started = false;
    bool finished = false;
    std::string error;

    ~State()
    {
        // Freeing the format context does not close its file, so that comes first. After `finish`
        // the pointer is already null and this is skipped.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool fail(int code)
    {
        error = describeAvError(code);
        return false;
    }

    // Hands every packet the encoder has ready to the file.
    bool drain()
    {
        while (true) {
            const int received = avcodec_receive_packet(codec, packet);
            // Neither code is an error: the first means the encoder wants more frames before it
            // gives another packet, the second that a flush has emptied it.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return fail(received);
            // The encoder leaves durations unknown; without one the file's timeline ends at the last frame's
            // start and players drop that frame. Each frame lasts as long as the gap before the last one.
            // A lone frame has no gap before it: it lasts the length the caller gave, if any.
            if (packet->duration <= 0)
                packet->duration = frameInterval > 0 ? frameInterval : frameLength;
            // Writing the header may change the stream's time base, so it is read here for each
            // packet. If 1/600 became 1/19200, a duration of 20 would become 640.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (written < 0)
                return fail(written);
        }
    }
};

FfmpegVideoWriter::FfmpegVideoWriter() : d(std::make_unique<State>()) {}

FfmpegVideoWriter::~FfmpegVideoWriter() = default;

bool FfmpegVideoWriter::create(const std::string &path, const VideoWriterSettings &settings)
{
    // This level is global to the process, so it silences FFmpeg's logging for other users of the
    // library too.
    av_log_set_level(AV_LOG_QUIET);
    d->error.clear();
    // Once a format context exists, another `create` on this object is refused, even if the first
    // failed later on. Odd sizes are refused for both codecs; 4:2:0 chroma halves each side.
    if (d->format || settings.width <= 0 || settings.height <= 0 || settings.width % 2 ||
        settings.height % 2 || settings.timeScale <= 0)
        return false;
    const bool prores = settings.codec == VideoCodec::prores4444;
    const AVCodec *encoder = nullptr;
    if (prores) {
        encoder = avcodec_find_encoder_by_name("prores_ks");
    } else {
        encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder)
            encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    }
    if (!encoder) {
        d->error = prores ? "no ProRes encoder" : "no H.264 encoder";
        return false;
    }
    // The container follows the codec, whatever the file is called.
    if (avformat_alloc_output_context2(&d->format, nullptr, prores ? "mov" : "mp4", nullptr) < 0 ||
        !d->format)
        return false;
    d->codec = avcodec_alloc_context3(encoder);
    d->stream = avformat_new_stream(d->format, nullptr);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->codec || !d->stream || !d->frame || !d->packet)
        return false;
    const AVPixelFormat pixels = prores ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
    d->timeBase = AVRational{1, settings.timeScale};
    // Counted in ticks of 1/timeScale; a negative length becomes 0, which means not given.
    d->frameLength = std::max(0, settings.frameLength);
    d->codec->width = settings.width;
    d->codec->height = settings.height;
    d->codec->pix_fmt = pixels;
    d->codec->time_base = d->timeBase;
    if (prores) {
        d->codec->profile = FF_PROFILE_PRORES_4444;
        av_opt_set(d->codec->priv_data, "profile", "4444", 0);
        av_opt_set_int(d->codec->priv_data, "alpha_bits", 16, 0);
    } else {
        d->codec->bit_rate = settings.bitRate;
        if (settings.maxKeyFrameInterval > 0)
            d->codec->gop_size = settings.maxKeyFrameInterval;
        d->codec->profile = FF_PROFILE_H264_HIGH;
        av_opt_set(d->codec->priv_data, "profile", "high", 0);
    }
    // MP4 and MOV keep the codec's parameters in the file header, not in the stream. The encoder
    // must know this before it is opened in `start`.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    d->stream->time_base = d->timeBase;

    d->frame->format = pixels;
    d->frame->width = settings.width;
    d->frame->height = settings.height;
    if (av_frame_get_buffer(d->frame, 0) < 0)
        return false;
    // Source and target sizes are equal, so this changes only the pixel format and never scales.
    d->converter = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                                  settings.height, pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d->converter)
        return false;
    d->path = path;
    return true;
}

bool FfmpegVideoWriter::start()
{
    d->error.clear();
    if (!d->format || !d->codec || d->started)
        return false;
    int result = avcodec_open2(d->codec, d->codec->codec, nullptr);
    // The stream takes its parameters from the opened encoder, since opening fills in the extra
    // data that the header needs.
    if (result >= 0)
        result = avcodec_parameters_from_context(d->stream->codecpar, d->codec);
    if (result >= 0) {
        // Only the local file protocol: the path is a file name whatever it looks like.
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        result = avio_open2(&d->format->pb, ("file:" + d->path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
    }
    if (result >= 0)
        result = avformat_write_header(d->format, nullptr);
    if (result < 0)
        return d->fail(result);
    // Set only once the header is written, so `write` and `finish` refuse to run after a failed
    // start.
    d->started = true;
    return true;
}

bool FfmpegVideoWriter::write(const BgraFrame &frame, double seconds)
{
    d->error.clear();
    if (!d->started || d->finished) {
        d->error = "the writer is not writing";
        return false;
    }
    // BGRA takes four bytes a pixel, so a row of 1920 needs a stride of at least 7680; larger
    // strides allow for padding. A negative stride is refused.
    if (!frame.data || frame.width != d->codec->width || frame.height != d->codec->height ||
        frame.stride < 4 * frame.width) {
        d->error = "a frame of the wrong size";
        return false;
    }
    // The encoder may still hold a reference to the previous frame's buffer. This gives the frame
    // a buffer of its own in that case, so the conversion below cannot alter a picture waiting to
    // be encoded.
    int result = av_frame_make_writable(d->frame);
    if (result < 0)
        return d->fail(result);
    const std::uint8_t *const planes[1] = {frame.data};
    const int strides[1] = {frame.stride};
    sws_scale(d->converter, planes, strides, 0, frame.height, d->frame->data, d->frame->linesize);
    // Rounded to the nearest tick: at a time scale of 600, 1.5 seconds becomes 900.
    d->frame->pts = std::llround(seconds * d->timeBase.den);
    // Times 0, 20 and 50 leave an interval of 30. The first frame, or one not later than its
    // predecessor, leaves the interval as it was.
    if (d->lastPts != AV_NOPTS_VALUE && d->frame->pts > d->lastPts)
        d->frameInterval = d->frame->pts - d->lastPts;
    d->lastPts = d->frame->pts;
    result = avcodec_send_frame(d->codec, d->frame);
    if (result < 0)
        return d->fail(result);
    // Emptying the encoder after each frame makes room for the next one, so the send above does
    // not stall on unread packets.
    return d->drain();
}

bool FfmpegVideoWriter::finish()
{
    d->error.clear();
    if (!d->started || d->finished)
        return false;
    // Set before flushing, so a failed finish cannot be repeated and no frame can follow the
    // flush.
    d->finished = true;
    // A null frame tells the encoder that the input has ended; the drain then collects the packets
    // it was holding back.
    const int flushed = avcodec_send_frame(d->codec, nullptr);
    if (flushed < 0)
        return d->fail(flushed);
    if (!d->drain())
        return false;
    const int trailer = av_write_trailer(d->format);
    // The file is closed even when the trailer failed, and the trailer's error is reported first.
    // Closing writes out buffered bytes, so it can fail by itself.
    const int closed = avio_closep(&d->format->pb);
    if (trailer < 0)
        return d->fail(trailer);
    if (closed < 0)
        return d->fail(closed);
    return true;
}

std::string FfmpegVideoWriter::errorDescription() const
{
    return d->error;
}

} // namespace tavo::vision
