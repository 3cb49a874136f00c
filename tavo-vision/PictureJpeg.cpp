// JPEG through libjpeg-turbo, with the settings its djpeg uses by default (the exact integer transform,
// smooth chroma upsampling), so that a picture reads as djpeg writes it: baseline, progressive,
// arithmetic-coded, every subsampling, grey, RGB and CMYK. A file cut short reads as libjpeg reads it, the
// rest filled grey, with its warning taken as no reason to refuse. An orientation tag is not applied, as
// libjpeg does not apply one.
#include "PictureDecoders.h"

#include <cstdio> // jpeglib.h wants FILE and size_t declared first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace tavo::vision::decoders {

namespace {

// As many scans as a JPEG may have, as djpeg's -maxscans sets it: encoders write about ten for a progressive
// picture and never near a hundred, while every scan costs a pass over the picture's coefficients, so that a
// file of thousands of tiny scans would take minutes. Past 16 megapixels the bound falls in proportion, so
// that no picture's scans cost more passes than a hundred over 16 megapixels (at the most pixels, 25 scans).
constexpr std::int64_t jpegMostScans = 100;
constexpr std::int64_t jpegScanPixels = std::int64_t(1) << 24;

std::int64_t jpegMostScansAt(std::int64_t pixels)
{
    return pixels <= jpegScanPixels ? jpegMostScans : jpegMostScans * jpegScanPixels / pixels;
}
// What libjpeg may hold beside the picture's own pixels: its whole-picture coefficients (two bytes a sample,
// at most four full-size components: 8 a pixel) and a margin for its tables and row buffers. A file of more
// components, or of components sampled finer than its pixels, would take more than any picture needs.
constexpr long jpegBytesPerPixel = 8;
constexpr long jpegMemoryMargin = 16L << 20;

// As many bytes as a JPEG file may have, as its file is bounded while it is read (PictureCodec.cpp): 8 a
// pixel and 16 MiB besides. Checked again on the size libjpeg itself reads, which it may find after any
// amount of segments, or of stray bytes it steps over, that the reading could not tell from a picture's.
std::int64_t jpegMostFileBytes(std::int64_t pixels)
{
    return pixels * 8 + (std::int64_t(16) << 20);
}

// libjpeg's error manager comes first so that libjpeg's pointer to it is one to the whole.
struct JpegFailure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    int messageCode = 0;
    std::int64_t mostScans = jpegMostScans;
    bool tooManyScans = false;
};

[[noreturn]] void jpegGiveUp(j_common_ptr info)
{
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    info->err->format_message(info, failure->message);
    failure->messageCode = info->err->msg_code;
    std::longjmp(failure->jump, 1);
}

// Warnings (a file cut short, damaged data that libjpeg steps over) are counted, not printed: libjpeg goes on
// with what it has, as djpeg does.
void jpegWarning(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void jpegScanCheck(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > failure->mostScans) {
        failure->tooManyScans = true;
        std::longjmp(failure->jump, 1);
    }
}

struct JpegFree {
    void operator()(jpeg_decompress_struct *info) const { jpeg_destroy_decompress(info); }
};

// djpeg's CMYK to RGB for its PNM output: the inks as Adobe stores them (inverted), each colour its ink times
// the black's.
std::uint8_t jpegInk(int ink, int black)
{
    return static_cast<std::uint8_t>(double(ink) * double(black) / 255.0 + 0.5);
}

// Everything that calls into libjpeg, which leaves by a long jump on failure: no object here has a destructor
// that the jump would skip. False when libjpeg gave up or the picture is refused, with `tooMany` set when the
// header claims more pixels than a picture may have and `tooLong` when the file is longer than its pixels
// allow.
bool jpegDecode(jpeg_decompress_struct &info, JpegFailure &failure, const std::string &bytes, int channels,
                Pixels &pixels, std::vector<std::uint8_t> &inks, bool &tooMany, bool &tooLong)
{
    if (setjmp(failure.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    if (std::int64_t(info.image_width) * info.image_height > pictureMostPixels) {
        tooMany = true;
        return false;
    }
    if (std::int64_t(bytes.size()) > jpegMostFileBytes(std::int64_t(info.image_width) * info.image_height)) {
        tooLong = true;
        return false;
    }
    failure.mostScans = jpegMostScansAt(std::int64_t(info.image_width) * info.image_height);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : channels == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
    info.mem->max_memory_to_use =
        long(info.image_width) * long(info.image_height) * jpegBytesPerPixel + jpegMemoryMargin;
    jpeg_start_decompress(&info);
    pixels.width = int(info.output_width);
    pixels.height = int(info.output_height);
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(pixels.height));
    if (cmyk)
        inks.resize(std::size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t *row =
            pixels.data.data() + std::size_t(info.output_scanline) * std::size_t(pixels.stride());
        JSAMPROW into = cmyk ? inks.data() : row;
        if (jpeg_read_scanlines(&info, &into, 1) != 1)
            return false;
        if (!cmyk)
            continue;
        for (std::size_t x = 0; x < info.output_width; ++x) {
            const std::uint8_t *ink = inks.data() + x * 4;
            std::uint8_t *to = row + x * std::size_t(channels);
            to[0] = jpegInk(ink[2], ink[3]);
            to[1] = jpegInk(ink[1], ink[3]);
            to[2] = jpegInk(ink[0], ink[3]);
            if (channels == 4)
                to[3] = 255;
        }
    }
    // What follows the picture (trailing markers, another picture) is not looked at.
    jpeg_abort_decompress(&info);
    return true;
}

} // namespace

std::optional<Pixels> jpeg(const std::string &bytes, int channels, std::string &why)
{
    jpeg_decompress_struct info{};
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegGiveUp;
    failure.manager.emit_message = jpegWarning;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegScanCheck;
    jpeg_create_decompress(&info);
    const std::unique_ptr<jpeg_decompress_struct, JpegFree> destroying(&info);
    info.progress = &progress;

    Pixels pixels;
    std::vector<std::uint8_t> inks;
    bool tooMany = false;
    bool tooLong = false;
    if (jpegDecode(info, failure, bytes, channels, pixels, inks, tooMany, tooLong))
        return pixels;
    if (tooMany)
        why = std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
              " pixels, more than the " + std::to_string(pictureMostPixels) + " a picture may have";
    else if (tooLong)
        why = "a file of more than " +
              std::to_string(jpegMostFileBytes(std::int64_t(info.image_width) * info.image_height)) +
              " bytes, more than its picture takes";
    else if (failure.tooManyScans)
        why = "a JPEG of more than " + std::to_string(failure.mostScans) + " scans, more than are read at " +
              std::to_string(info.image_width) + " x " + std::to_string(info.image_height) + " pixels";
    else if (failure.messageCode == JERR_NO_BACKING_STORE || failure.messageCode == JERR_OUT_OF_MEMORY)
        why = "a JPEG of " + std::to_string(info.num_components) +
              " components that would take more memory than " + std::to_string(info.image_width) + " x " +
              std::to_string(info.image_height) + " pixels need";
    else
        why = "libjpeg: " + std::string(failure.message);
    return std::nullopt;
}

} // namespace tavo::vision::decoders
