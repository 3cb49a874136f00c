// HEIC and AVIF through libheif, as heif-convert reads them: the primary image, its rotation, mirroring and
// crop applied (they are part of the picture in this format, not a tag beside it). Linked, libheif and its HEVC
// decoder add about 5 ms of processor time (3 %) to every start of the tool, for a kind of picture few runs
// see: it is loaded only when such a picture comes.
#include "PictureDecoders.h"

#include <libheif/heif.h>

#include <dlfcn.h>
#include <malloc.h>

#include <memory>
#include <mutex>

namespace tavo::vision::decoders {

namespace {

// libheif's entry points, looked up once in the library loaded at the first HEIF picture.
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
    // Why the library could not be used; empty once it is.
    std::string missing;
};

template <typename Function> bool heifSymbol(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const HeifLibrary &heifLibrary()
{
    static HeifLibrary library;
    static std::once_flag loading;
    std::call_once(loading, [] {
        // Kept loaded for the rest of the run: its decoders register themselves once.
        void *handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *error = dlerror();
            library.missing =
                std::string("libheif, which reads HEIC and AVIF pictures, could not be loaded (") +
                (error ? error : "not found") + ")";
            return;
        }
        const bool found =
            heifSymbol(handle, "heif_context_alloc", library.contextAlloc) &&
            heifSymbol(handle, "heif_context_free", library.contextFree) &&
            heifSymbol(handle, "heif_context_read_from_memory_without_copy", library.readFromMemory) &&
            heifSymbol(handle, "heif_context_set_maximum_image_size_limit", library.setMaximumSize) &&
            heifSymbol(handle, "heif_context_set_max_decoding_threads", library.setDecodingThreads) &&
            heifSymbol(handle, "heif_context_get_primary_image_handle", library.primaryImage) &&
            heifSymbol(handle, "heif_image_handle_release", library.handleRelease) &&
            heifSymbol(handle, "heif_image_handle_get_width", library.handleWidth) &&
            heifSymbol(handle, "heif_image_handle_get_height", library.handleHeight) &&
            heifSymbol(handle, "heif_image_handle_get_ispe_width", library.storedWidth) &&
            heifSymbol(handle, "heif_image_handle_get_ispe_height", library.storedHeight) &&
            heifSymbol(handle, "heif_image_handle_has_alpha_channel", library.hasAlpha) &&
            heifSymbol(handle, "heif_decoding_options_alloc", library.optionsAlloc) &&
            heifSymbol(handle, "heif_decoding_options_free", library.optionsFree) &&
            heifSymbol(handle, "heif_decode_image", library.decodeImage) &&
            heifSymbol(handle, "heif_image_release", library.imageRelease) &&
            heifSymbol(handle, "heif_image_get_width", library.imageWidth) &&
            heifSymbol(handle, "heif_image_get_height", library.imageHeight) &&
            heifSymbol(handle, "heif_image_get_plane_readonly", library.imagePlane) &&
            heifSymbol(handle, "heif_have_decoder_for_format", library.haveDecoder);
        if (!found)
            library.missing = "the libheif on this computer is too old to read HEIC and AVIF pictures";
        // libheif converts a picture through planes of its whole size, each made as the one before it is
        // freed. glibc raises the size it maps blocks apart at to the largest block freed, so that from the
        // second plane on they come from the heap, where a freed plane below a live block stays resident: a
        // 12-megapixel photograph peaked 44 MiB (a third) higher. Blocks of a megabyte and more are mapped
        // apart from here on, and given back as soon as they are freed.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
    return library;
}

// The kind the file's brands name, for a reason that says which decoder is missing.
bool heifIsAvif(const std::string &bytes)
{
    const std::string head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 64));
    return head.find("avif") != std::string::npos || head.find("avis") != std::string::npos;
}

std::string heifErrorReason(const heif_error &error, const char *otherwise)
{
    if (error.message && *error.message)
        return std::string("libheif: ") + error.message;
    return otherwise;
}

} // namespace

std::optional<Pixels> heif(const std::string &bytes, int channels, std::string &why)
{
    const HeifLibrary &lib = heifLibrary();
    if (!lib.missing.empty()) {
        why = lib.missing;
        return std::nullopt;
    }
    const bool avif = heifIsAvif(bytes);
    if (!lib.haveDecoder(avif ? heif_compression_AV1 : heif_compression_HEVC)) {
        why = avif ? "an AVIF picture, which this computer's libheif has no AV1 decoder for"
                   : "a HEIC picture, which this computer's libheif has no HEVC decoder for";
        return std::nullopt;
    }

    const std::unique_ptr<heif_context, decltype(lib.contextFree)> context(lib.contextAlloc(),
                                                                           lib.contextFree);
    if (!context) {
        why = "no memory to read a HEIF picture";
        return std::nullopt;
    }
    // libheif's own bound is on each side; the pixels in all are checked below, before decoding.
    lib.setMaximumSize(context.get(), 1 << 16);
    lib.setDecodingThreads(context.get(), 0);
    if (const heif_error error = lib.readFromMemory(context.get(), bytes.data(), bytes.size(), nullptr);
        error.code != heif_error_Ok) {
        why = heifErrorReason(error, "a damaged HEIF picture");
        return std::nullopt;
    }
    heif_image_handle *handle = nullptr;
    if (const heif_error error = lib.primaryImage(context.get(), &handle); error.code != heif_error_Ok) {
        why = heifErrorReason(error, "a HEIF file without a primary picture");
        return std::nullopt;
    }
    const std::unique_ptr<heif_image_handle, decltype(lib.handleRelease)> image(handle, lib.handleRelease);
    // Both the stored size and the one shown (a crop may make it smaller): the decoder works at the stored.
    const std::int64_t storedPixels =
        std::int64_t(lib.storedWidth(handle)) * std::int64_t(lib.storedHeight(handle));
    const int width = lib.handleWidth(handle);
    const int height = lib.handleHeight(handle);
    if (width <= 0 || height <= 0) {
        why = "a HEIF picture of no pixels";
        return std::nullopt;
    }
    if (std::int64_t(width) * height > pictureMostPixels || storedPixels > pictureMostPixels) {
        why = std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
              std::to_string(pictureMostPixels) + " a picture may have";
        return std::nullopt;
    }

    const std::unique_ptr<heif_decoding_options, decltype(lib.optionsFree)> options(lib.optionsAlloc(),
                                                                                    lib.optionsFree);
    if (!options) {
        why = "no memory to read a HEIF picture";
        return std::nullopt;
    }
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
        why = heifErrorReason(error, "a HEIF picture libheif could not decode");
        return std::nullopt;
    }
    const std::unique_ptr<heif_image, decltype(lib.imageRelease)> picture(decoded, lib.imageRelease);
    int stride = 0;
    const std::uint8_t *plane = lib.imagePlane(decoded, heif_channel_interleaved, &stride);
    const int decodedWidth = lib.imageWidth(decoded, heif_channel_interleaved);
    const int decodedHeight = lib.imageHeight(decoded, heif_channel_interleaved);
    const int from = alpha ? 4 : 3;
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 ||
        std::int64_t(decodedWidth) * decodedHeight > pictureMostPixels || stride < decodedWidth * from) {
        why = "a HEIF picture libheif could not decode";
        return std::nullopt;
    }
    Pixels pixels;
    pixels.width = decodedWidth;
    pixels.height = decodedHeight;
    pixels.channels = channels;
    growPixels(pixels.data, std::size_t(pixels.stride()) * std::size_t(pixels.height));
    for (int y = 0; y < decodedHeight; ++y) {
        const std::uint8_t *in = plane + std::size_t(y) * std::size_t(stride);
        std::uint8_t *to = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride());
        for (int x = 0; x < decodedWidth; ++x, in += from, to += channels) {
            to[0] = in[2];
            to[1] = in[1];
            to[2] = in[0];
            if (channels == 4)
                to[3] = alpha ? in[3] : 255;
        }
    }
    return pixels;
}

} // namespace tavo::vision::decoders
