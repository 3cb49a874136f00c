// HEIC and AVIF through libheif, as heif-convert reads them: the primary image, its rotation, mirroring and
// crop applied (they are part of the picture in this format, not a tag beside it). Linked, libheif and its
// HEVC decoder add about 5 ms of processor time (3 %) to every start of the tool, for a kind of picture few
// runs see: it is loaded only when such a picture comes.
#include "PictureDecoders.h"

#include <libheif/heif.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// How many coded pictures (tiles) libheif may decode for a picture, at most: one for each 256 x 256 pixels of
// it, and 64 besides. Each costs about 2 ms whatever its size (libheif starts a decoder for every one), so
// that a grid of 100 x 100 tiles of 64 x 64 took 20 s of processor time for 41 megapixels, where a phone
// writes tiles of 512 x 512 (48 for 12 megapixels, 192 for 48). At the most pixels, 1088 tiles of 64 x 64
// took 4.9 s, and as many pixels in tiles of 512 x 512 take 16 s.
constexpr std::int64_t heifTilePixels = std::int64_t(256) * 256;
constexpr std::int64_t heifTilesBesides = 64;
// As many items (pictures, tiles, metadata) as a HEIF file may have: libheif matches them up as it reads the
// file in a time that grows with the square of their count, 3.5 s for 10,000 and 0.6 s for 4096, while a
// phone's photograph of 48 megapixels has about 250 and a picture at the most pixels in tiles of 256 x 256,
// with its alpha as many again, about 2200.
constexpr std::int64_t heifMostItems = 4096;

std::int64_t heifMostTilesAt(std::int64_t pixels)
{
    return heifTilesBesides + pixels / heifTilePixels;
}

// What libheif will work through for the primary picture, read from the file's boxes before anything is
// decoded: libheif 1.15 offers neither its items nor a bound on them.
struct HeifWork {
    std::int64_t items = 0; // in the file, whatever they are and whichever picture they belong to
    std::int64_t tiles = 0;
    // The largest derived picture (a grid or an overlay), which libheif allocates at the sides its data
    // states, whatever size the picture claims beside.
    std::int64_t widestWidth = 0;
    std::int64_t widestHeight = 0;
    std::int64_t widestPixels = 0; // past the bound when either side is
    // The primary picture's own sides when it is derived (libheif decodes into them), else 0.
    std::int64_t width = 0;
    std::int64_t height = 0;
};

std::uint64_t heifNumber(const std::string &bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + std::size_t(i)]);
    return value;
}

constexpr std::uint32_t heifType(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Reads whole numbers within a box's contents; once one would lie past them, it gives 0 and stays failed.
struct HeifReader {
    const std::string &bytes;
    std::size_t at;
    std::size_t end;
    bool failed = false;

    std::uint64_t take(int size)
    {
        if (failed || size < 0 || end - at < std::size_t(size)) {
            failed = true;
            return 0;
        }
        const std::uint64_t value = size == 0 ? 0 : heifNumber(bytes, at, size);
        at += std::size_t(size);
        return value;
    }
};

// Calls `visit(type, contents, end)` for each box from `at` to `end` as ISO media files lay them out, until
// one does not fit or `visit` returns false.
template <typename Visit>
void heifBoxes(const std::string &bytes, std::size_t at, std::size_t end, Visit visit)
{
    while (at <= end && end - at >= 8) {
        std::uint64_t size = heifNumber(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (end - at < 16)
                return;
            size = heifNumber(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at)
            return;
        if (!visit(std::uint32_t(heifNumber(bytes, at + 4, 4)), at + header, at + std::size_t(size)))
            return;
        at += std::size_t(size);
    }
}

// The items of the first `meta` box as libheif finds them: the primary one, which are derived pictures, what
// each is derived from (in order, as often as it is named) and which pictures go with another (alpha, depth),
// and where a derived picture's own data lies. Where the file names something twice, both are taken, so that
// the work counted is never less than libheif's.
class HeifItems {
public:
    explicit HeifItems(const std::string &bytes) : m_bytes(bytes)
    {
        heifBoxes(bytes, 0, bytes.size(), [&](std::uint32_t type, std::size_t at, std::size_t end) {
            if (type != heifType("meta"))
                return true;
            if (end - at >= 4)
                heifBoxes(bytes, at + 4, end, [&](std::uint32_t inner, std::size_t from, std::size_t to) {
                    readBox(inner, from, to);
                    return true;
                });
            return false;
        });
    }

    // The primary picture's work, its count of tiles stopping a little past `mostTiles`.
    HeifWork primaryWork(std::int64_t mostTiles)
    {
        HeifWork work;
        work.items = m_items;
        m_most = mostTiles;
        if (!m_primary)
            return work;
        work.tiles = tilesOf(*m_primary, 0, work);
        if (const auto derived = m_derived.find(*m_primary); derived != m_derived.end())
            std::tie(work.width, work.height) = sidesOf(*m_primary, derived->second);
        for (const auto &[picture, of] : m_goesWith)
            if (of == *m_primary)
                work.tiles = std::min(m_most + 1, work.tiles + tilesOf(picture, 0, work));
        return work;
    }

private:
    struct Location {
        int method = 0;                                               // 0: in the file; 1: in the `idat` box
        std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // offset, length
    };

    void readBox(std::uint32_t type, std::size_t at, std::size_t end)
    {
        HeifReader read{m_bytes, at, end};
        const int version = int(read.take(1));
        read.take(3); // flags
        if (type == heifType("pitm")) {
            const std::uint64_t id = read.take(version == 0 ? 2 : 4);
            if (!read.failed && !m_primary)
                m_primary = std::uint32_t(id);
        } else if (type == heifType("iinf")) {
            read.take(version == 0 ? 2 : 4); // the count, which the boxes after it say again
            if (!read.failed)
                heifBoxes(m_bytes, read.at, end, [&](std::uint32_t inner, std::size_t from, std::size_t to) {
                    if (inner == heifType("infe"))
                        readItem(from, to);
                    return true;
                });
        } else if (type == heifType("iref")) {
            const int idSize = version == 0 ? 2 : 4;
            heifBoxes(m_bytes, at + 4, end, [&](std::uint32_t kind, std::size_t from, std::size_t to) {
                if (kind != heifType("dimg") && kind != heifType("auxl"))
                    return true;
                HeifReader refs{m_bytes, from, to};
                const auto item = std::uint32_t(refs.take(idSize));
                const std::uint64_t count = refs.take(2);
                for (std::uint64_t i = 0; i < count && !refs.failed; ++i) {
                    const auto other = std::uint32_t(refs.take(idSize));
                    if (refs.failed)
                        break;
                    if (kind == heifType("dimg"))
                        m_sources[item].push_back(other);
                    else
                        m_goesWith.emplace_back(item, other);
                }
                return true;
            });
        } else if (type == heifType("iloc")) {
            readLocations(read, version);
        } else if (type == heifType("idat") && !m_idat) {
            m_idat = std::make_pair(at, end); // a box without version and flags: its contents from `at`
        }
    }

    void readItem(std::size_t at, std::size_t end)
    {
        ++m_items;
        HeifReader read{m_bytes, at, end};
        const int version = int(read.take(1));
        read.take(3);
        if (version < 2)
            return; // no item type: no picture
        const auto id = std::uint32_t(read.take(version == 2 ? 2 : 4));
        read.take(2); // protection
        const auto type = std::uint32_t(read.take(4));
        if (read.failed)
            return;
        if (type == heifType("grid"))
            m_derived[id] = Derived::grid;
        else if (type == heifType("iovl"))
            m_derived[id] = Derived::overlay;
        else if (type == heifType("iden"))
            m_derived[id] = Derived::same;
    }

    void readLocations(HeifReader &read, int version)
    {
        const int sizes = int(read.take(1));
        const int more = int(read.take(1));
        const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
        const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
        const std::uint64_t count = read.take(version < 2 ? 2 : 4);
        for (std::uint64_t i = 0; i < count && !read.failed; ++i) {
            const auto id = std::uint32_t(read.take(version < 2 ? 2 : 4));
            Location location;
            if (version == 1 || version == 2)
                location.method = int(read.take(2) & 15);
            read.take(2); // data reference
            const std::uint64_t base = read.take(baseSize);
            const std::uint64_t extents = read.take(2);
            // Extents of no bytes each say nothing more than the first: they are not gone through.
            const bool empty = indexSize + offsetSize + lengthSize == 0;
            for (std::uint64_t e = 0;
                 e < (empty ? std::min<std::uint64_t>(extents, 1) : extents) && !read.failed; ++e) {
                read.take(indexSize);
                const std::uint64_t offset = read.take(offsetSize);
                const std::uint64_t length = read.take(lengthSize);
                // A derived picture's data is a few bytes, which the first extents hold.
                if (location.extents.size() < 4)
                    location.extents.emplace_back(base + offset, length);
            }
            if (!read.failed)
                m_locations.emplace(id, std::move(location));
        }
    }

    // The first bytes of an item's data (as many as `size`), where the file has them; empty otherwise.
    std::string dataOf(std::uint32_t item, std::size_t size) const
    {
        const auto found = m_locations.find(item);
        if (found == m_locations.end())
            return {};
        const Location &location = found->second;
        std::size_t start = 0, end = m_bytes.size();
        if (location.method == 1) {
            if (!m_idat)
                return {};
            std::tie(start, end) = *m_idat;
        } else if (location.method != 0) {
            return {};
        }
        std::string data;
        for (const auto &[offset, length] : location.extents) {
            if (offset > end - start || (length != 0 && length > end - start - offset))
                return {};
            const std::size_t take = length == 0 ? end - start - std::size_t(offset) : std::size_t(length);
            data.append(m_bytes, start + std::size_t(offset), std::min(take, size - data.size()));
            if (data.size() >= size)
                break;
        }
        return data;
    }

    // The coded pictures that decoding `item` works through: itself, or for a derived picture those of every
    // picture it is made of, as often as it names them. A picture named again while it is counted, or past a
    // depth no file needs, counts once: libheif refuses such a file itself.
    std::int64_t tilesOf(std::uint32_t item, int depth, HeifWork &work)
    {
        const auto derived = m_derived.find(item);
        if (derived == m_derived.end() || depth > 8)
            return 1;
        if (const auto known = m_tiles.find(item); known != m_tiles.end())
            return known->second;
        m_tiles[item] = 1;
        noteSides(item, derived->second, work);
        std::int64_t tiles = 0;
        if (const auto sources = m_sources.find(item); sources != m_sources.end())
            for (const std::uint32_t source : sources->second) {
                tiles = std::min(m_most + 1, tiles + tilesOf(source, depth + 1, work));
                if (tiles > m_most)
                    break;
            }
        tiles = std::max<std::int64_t>(tiles, 1);
        m_tiles[item] = tiles;
        return tiles;
    }

    // A grid's data: version, flags (bit 0: sides of 32 bits), rows - 1, columns - 1, width, height. An
    // overlay's: version, flags (the same bit), four 16-bit fill values, width, height. 0 x 0 where the data
    // does not say, or for an identity (the size of what it is derived from).
    std::pair<std::int64_t, std::int64_t> sidesOf(std::uint32_t item, int kind) const
    {
        if (kind == Derived::same)
            return {0, 0};
        const std::size_t skip = kind == Derived::grid ? 4 : 10;
        const std::string data = dataOf(item, skip + 8);
        if (data.size() < 2)
            return {0, 0};
        const int side = (static_cast<std::uint8_t>(data[1]) & 1) ? 4 : 2;
        if (data.size() < skip + 2 * std::size_t(side))
            return {0, 0};
        return {std::int64_t(heifNumber(data, skip, side)),
                std::int64_t(heifNumber(data, skip + std::size_t(side), side))};
    }

    void noteSides(std::uint32_t item, int kind, HeifWork &work) const
    {
        const auto [width, height] = sidesOf(item, kind);
        const std::int64_t pixels = width > pictureMostPixels || height > pictureMostPixels
                                        ? std::numeric_limits<std::int64_t>::max()
                                        : width * height;
        if (pixels > work.widestPixels) {
            work.widestWidth = width;
            work.widestHeight = height;
            work.widestPixels = pixels;
        }
    }

    enum Derived { grid, overlay, same };

    const std::string &m_bytes;
    std::optional<std::uint32_t> m_primary;
    std::unordered_map<std::uint32_t, int> m_derived;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_sources;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_goesWith; // a picture, the one it goes with
    std::unordered_map<std::uint32_t, Location> m_locations;
    std::optional<std::pair<std::size_t, std::size_t>> m_idat;
    std::unordered_map<std::uint32_t, std::int64_t> m_tiles;
    std::int64_t m_most = 0;
    std::int64_t m_items = 0;
};

std::string heifTooManyTiles(std::int64_t most, std::int64_t width, std::int64_t height)
{
    return "a HEIF picture of more than " + std::to_string(most) + " tiles, more than are read at " +
           std::to_string(width) + " x " + std::to_string(height) + " pixels";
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
    // A grid or an overlay is put together from pictures libheif decodes one by one, at the size its own data
    // gives: both are bounded before libheif reads the file, whose items it matches up in a time that grows
    // with the square of their count (3.5 s for a grid of 10,000 tiles).
    const HeifWork work = HeifItems(bytes).primaryWork(heifMostTilesAt(pictureMostPixels));
    if (work.widestPixels > pictureMostPixels) {
        why = std::to_string(work.widestWidth) + " x " + std::to_string(work.widestHeight) +
              " pixels, more than the " + std::to_string(pictureMostPixels) + " a picture may have";
        return std::nullopt;
    }
    if (work.width > 0 && work.height > 0 && work.tiles > heifMostTilesAt(work.width * work.height)) {
        why = heifTooManyTiles(heifMostTilesAt(work.width * work.height), work.width, work.height);
        return std::nullopt;
    }
    if (work.items > heifMostItems) {
        why = "a HEIF file of " + std::to_string(work.items) + " items, more than the " +
              std::to_string(heifMostItems) + " that are read";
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
    // What the primary picture's sides claim bounds its tiles too (a derived one's were checked on its own
    // sides above).
    const std::int64_t mostTiles = heifMostTilesAt(std::max(storedPixels, std::int64_t(width) * height));
    if (work.tiles > mostTiles) {
        why = heifTooManyTiles(mostTiles, lib.storedWidth(handle), lib.storedHeight(handle));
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
