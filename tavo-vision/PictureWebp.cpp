// WebP through libwebp: a still picture as dwebp gives it (the same decoder and defaults: smooth chroma
// upsampling, alpha not premultiplied), and of an animation its first frame, laid on a transparent canvas as
// libwebp's own animation decoder lays a key frame.
#include "PictureDecoders.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace tavo::vision::decoders {

namespace {

std::string webpStatusReason(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "a WebP that libwebp had no memory for";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "a WebP of a kind libwebp does not read";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "a WebP that ends before its picture does";
    case VP8_STATUS_BITSTREAM_ERROR:
    default:
        return "a damaged WebP (libwebp finds its data invalid)";
    }
}

struct WebpDemuxFree {
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};

// Decodes `bitstream` (a whole still picture, or one frame's) into `pixels` at (`x`, `y`), straight into
// their memory: the decoder allocates nothing of the picture's size.
bool webpDecodeInto(const std::uint8_t *bitstream, std::size_t size, Pixels &pixels, int x, int y, int width,
                    int height, std::string &why)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        why = "a WebP that this libwebp cannot decode";
        return false;
    }
    config.output.colorspace = pixels.channels == 4 ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    const std::size_t stride = std::size_t(pixels.stride());
    std::uint8_t *at =
        pixels.data.data() + std::size_t(y) * stride + std::size_t(x) * std::size_t(pixels.channels);
    config.output.u.RGBA.rgba = at;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size =
        stride * std::size_t(height - 1) + std::size_t(width) * std::size_t(pixels.channels);
    const VP8StatusCode status = WebPDecode(bitstream, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        why = webpStatusReason(status);
        return false;
    }
    return true;
}

} // namespace

std::optional<Pixels> webp(const std::string &bytes, int channels, std::string &why)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    WebPBitstreamFeatures features;
    // The container's canvas, which a still picture's frame must fill exactly (libwebp refuses any other
    // frame here, before decoding it) and an animation's frames must lie within.
    if (const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &features);
        status != VP8_STATUS_OK) {
        why = webpStatusReason(status);
        return std::nullopt;
    }
    if (features.width <= 0 || features.height <= 0) {
        why = "a WebP of no pixels";
        return std::nullopt;
    }
    if (std::string size = pictureSizeRefusal(features.width, features.height); !size.empty()) {
        why = size;
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = features.width;
    pixels.height = features.height;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(pixels.height));
    if (!features.has_animation) {
        if (!webpDecodeInto(data, bytes.size(), pixels, 0, 0, pixels.width, pixels.height, why))
            return std::nullopt;
        return pixels;
    }

    // The first frame of an animation is a key frame: it starts from a transparent canvas and is not blended
    // with anything.
    const WebPData whole{data, bytes.size()};
    const std::unique_ptr<WebPDemuxer, WebpDemuxFree> demuxer(WebPDemux(&whole));
    if (!demuxer) {
        why = "a damaged animated WebP (its frames do not fit its canvas, or its data is cut short)";
        return std::nullopt;
    }
    if (int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH)) != pixels.width ||
        int(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT)) != pixels.height) {
        why = "a damaged animated WebP (its canvas is given two sizes)";
        return std::nullopt;
    }
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
        why = "an animated WebP without frames";
        return std::nullopt;
    }
    const bool fits = frame.x_offset >= 0 && frame.y_offset >= 0 && frame.width > 0 && frame.height > 0 &&
                      frame.x_offset + frame.width <= pixels.width &&
                      frame.y_offset + frame.height <= pixels.height;
    const bool decoded =
        fits && webpDecodeInto(frame.fragment.bytes, frame.fragment.size, pixels, frame.x_offset,
                               frame.y_offset, frame.width, frame.height, why);
    WebPDemuxReleaseIterator(&frame);
    if (!decoded) {
        if (!fits)
            why = "a damaged animated WebP (its first frame does not fit its canvas)";
        return std::nullopt;
    }
    return pixels;
}

} // namespace tavo::vision::decoders
