#include "HeifBoxes.h"

#include "PictureCodec.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavo::vision::heifboxes {

namespace {

std::uint64_t number(const std::string &bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + std::size_t(i)]);
    return value;
}

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Reads whole numbers within a box's contents; once one would lie past them, it gives 0 and stays failed.
struct Reader {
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
        const std::uint64_t value = size == 0 ? 0 : number(bytes, at, size);
        at += std::size_t(size);
        return value;
    }
    std::size_t left() const { return failed ? 0 : end - at; }
};

// A field of 4 or 8 bytes, as a location table's sizes say; libheif reads any other size as nothing (0).
std::uint64_t field(Reader &read, int size)
{
    return size == 4 || size == 8 ? read.take(size) : 0;
}

// The type of a reference's header, as libheif reads one (its size unused).
std::uint32_t referenceType(Reader &read)
{
    const bool large = read.take(4) == 1;
    const auto type = std::uint32_t(read.take(4));
    read.take(large ? 8 : 0);
    read.take(type == fourcc("uuid") ? 16 : 0);
    return type;
}

// Calls `visit(type, contents, end)` for each box from `at` to `end` as ISO media files lay them out, until
// one does not fit or `visit` returns false.
template <typename Visit> void boxes(const std::string &bytes, std::size_t at, std::size_t end, Visit visit)
{
    while (at <= end && end - at >= 8) {
        std::uint64_t size = number(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (end - at < 16)
                return;
            size = number(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < header || size > end - at)
            return;
        if (!visit(std::uint32_t(number(bytes, at + 4, 4)), at + header, at + std::size_t(size)))
            return;
        at += std::size_t(size);
    }
}

// Whether libheif parses a box as it reads the file's structure, before it looks at any picture: it parses
// every box it knows inside the `meta` box, and a box it cannot parse fails the box around it, up to the top
// of the file, where libheif stops reading and keeps the `meta` box before it. These are its rules (found by
// trying it): a box's header and contents must lie within the box around it; boxes nest at most 20 deep; a
// box holds at most 20,001 others; a location table at most 20,000 items of at most 32 pieces each; each box
// it knows holds the fields it reads, and a text in it ends with a zero byte (unless the box ends first).
// Boxes it does not know are skipped whatever they hold.
class Structure {
public:
    explicit Structure(const std::string &bytes) : m_bytes(bytes) {}

    // The `meta` box libheif keeps, by its contents (version and flags first); none when it keeps none.
    std::optional<std::pair<std::size_t, std::size_t>> keptMeta()
    {
        std::optional<std::pair<std::size_t, std::size_t>> meta;
        std::size_t at = 0;
        while (true) {
            const std::optional<Header> header = readHeader(at, m_bytes.size(), 0);
            // A box that reaches to the end of the file without saying its size ends the reading, unkept.
            if (!header || header->toEnd || !parses(header->type, header->contents, header->end, 1))
                return meta;
            if (header->type == fourcc("meta"))
                meta = std::make_pair(header->contents, header->end);
            at = header->end;
        }
    }

private:
    static constexpr int mostNesting = 20;
    static constexpr std::int64_t mostChildren = 20001;
    static constexpr std::uint64_t mostLocations = 20000;
    static constexpr std::uint64_t mostPieces = 32;

    struct Header {
        std::uint32_t type = 0;
        std::size_t contents = 0;
        std::size_t end = 0;
        bool toEnd = false;
    };

    // The box at `at` within `end`, read from a range `level` boxes deep; none when libheif fails on it.
    std::optional<Header> readHeader(std::size_t at, std::size_t end, int level) const
    {
        if (end - at < 8)
            return std::nullopt;
        Header header;
        std::uint64_t size = number(m_bytes, at, 4);
        header.type = std::uint32_t(number(m_bytes, at + 4, 4));
        std::size_t length = 8;
        if (size == 1) {
            if (end - at < 16)
                return std::nullopt;
            size = number(m_bytes, at + 8, 8);
            length = 16;
        }
        if (header.type == fourcc("uuid")) {
            if (end - at < length + 16)
                return std::nullopt;
            length += 16;
        }
        if (level > mostNesting)
            return std::nullopt;
        header.contents = at + length;
        if (size == 0) {
            header.toEnd = true;
            header.end = end;
            return header;
        }
        if (size < length || size > end - at)
            return std::nullopt;
        header.end = at + std::size_t(size);
        return header;
    }

    // Every box from `at` to `end`, each parsed, at most `mostChildren` of them.
    bool children(std::size_t at, std::size_t end, int level)
    {
        for (std::int64_t count = 0; at < end; ++count) {
            const std::optional<Header> header = readHeader(at, end, level);
            if (!header || count >= mostChildren ||
                !parses(header->type, header->contents, header->end, level + 1))
                return false;
            at = header->end;
        }
        return true;
    }

    // A text ending in a zero byte, or nothing at the end of the box.
    static bool text(Reader &read)
    {
        if (read.failed || read.at == read.end)
            return !read.failed;
        const std::size_t zero = read.bytes.find('\0', read.at);
        if (zero == std::string::npos || zero >= read.end)
            return false;
        read.at = zero + 1;
        return true;
    }

    bool parses(std::uint32_t type, std::size_t at, std::size_t end, int level)
    {
        Reader read{m_bytes, at, end};
        const auto fullBox = [&] { return std::pair{int(read.take(1)), std::uint32_t(read.take(3))}; };
        switch (type) {
        case fourcc("meta"): {
            fullBox();
            return !read.failed && children(read.at, end, level);
        }
        case fourcc("iprp"):
        case fourcc("ipco"):
        case fourcc("dinf"):
            return children(at, end, level);
        case fourcc("dref"): {
            fullBox();
            read.take(4);
            return !read.failed && children(read.at, end, level);
        }
        case fourcc("iinf"): {
            const int version = fullBox().first;
            const std::uint64_t listed = read.take(version > 0 ? 4 : 2);
            return !read.failed && (listed == 0 || children(read.at, end, level));
        }
        case fourcc("ftyp"):
            read.take(8);
            return !read.failed;
        case fourcc("hdlr"):
            fullBox();
            read.take(20);
            return text(read);
        case fourcc("pitm"): {
            const int version = fullBox().first;
            read.take(version == 0 ? 2 : 4);
            return !read.failed;
        }
        case fourcc("infe"): {
            const auto [version, flags] = fullBox();
            if (version <= 1) {
                read.take(4);
                return text(read) && text(read) && text(read);
            }
            read.take(version == 2 ? 2 : 4);
            read.take(2);
            const auto kind = std::uint32_t(read.take(4));
            if (!text(read))
                return false;
            if (kind == fourcc("mime"))
                return text(read) && text(read);
            if (kind == fourcc("uri "))
                return text(read);
            return true;
        }
        case fourcc("iloc"): {
            const int version = fullBox().first;
            const int sizes = int(read.take(2));
            const int offsetSize = sizes >> 12 & 15, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
            const int indexSize = version >= 1 ? sizes & 15 : 0;
            const std::uint64_t items = read.take(version < 2 ? 2 : 4);
            if (read.failed || items > mostLocations)
                return false;
            for (std::uint64_t i = 0; i < items && !read.failed; ++i) {
                read.take(version < 2 ? 2 : 4);
                if (version >= 1)
                    read.take(2);
                read.take(2);
                field(read, baseSize);
                const std::uint64_t pieces = read.take(2);
                if (pieces > mostPieces)
                    return false;
                for (std::uint64_t p = 0; p < pieces && !read.failed; ++p) {
                    field(read, indexSize);
                    field(read, offsetSize);
                    field(read, lengthSize);
                }
            }
            return !read.failed;
        }
        case fourcc("iref"): {
            // Its references one after another, whatever sizes their headers say.
            const int idSize = fullBox().first == 0 ? 2 : 4;
            while (!read.failed && read.at < end) {
                referenceType(read);
                read.take(idSize);
                const std::uint64_t listed = read.take(2);
                for (std::uint64_t i = 0; i < listed && !read.failed && read.at < end; ++i)
                    read.take(idSize);
            }
            return !read.failed;
        }
        case fourcc("ispe"):
            fullBox();
            read.take(8);
            return !read.failed;
        case fourcc("irot"):
        case fourcc("imir"):
            read.take(1);
            return !read.failed;
        case fourcc("pixi"): {
            fullBox();
            const std::uint64_t channels = read.take(1);
            read.take(int(channels));
            return !read.failed;
        }
        case fourcc("auxC"):
            fullBox();
            return text(read);
        case fourcc("clap"):
            read.take(32);
            return !read.failed;
        case fourcc("url "):
            fullBox();
            return text(read);
        case fourcc("colr"): {
            const auto kind = std::uint32_t(read.take(4));
            if (kind == fourcc("nclx"))
                read.take(7);
            return !read.failed;
        }
        case fourcc("hvcC"): {
            read.take(22);
            const std::uint64_t arrays = read.take(1);
            for (std::uint64_t a = 0; a < arrays && !read.failed; ++a) {
                read.take(1);
                const std::uint64_t units = read.take(2);
                for (std::uint64_t u = 0; u < units && !read.failed; ++u) {
                    const std::uint64_t size = read.take(2);
                    if (size > read.left())
                        return false;
                    read.at += std::size_t(size);
                }
            }
            return !read.failed;
        }
        case fourcc("av1C"):
            read.take(4);
            return !read.failed;
        default:
            return true;
        }
    }

    const std::string &m_bytes;
};

std::string count(std::int64_t value)
{
    return std::to_string(value);
}

class Items {
public:
    explicit Items(const std::string &bytes) : m_bytes(bytes)
    {
        const std::optional<std::pair<std::size_t, std::size_t>> meta = Structure(bytes).keptMeta();
        if (!meta || meta->second - meta->first < 4)
            return;
        // Inside it, the first box of each kind; libheif parses the others (within its own bounds, checked
        // above) and does not use them, but for references between items, which are counted all the same.
        std::unordered_set<std::uint32_t> seen;
        boxes(bytes, meta->first + 4, meta->second, [&](std::uint32_t type, std::size_t at, std::size_t end) {
            if (seen.insert(type).second)
                readBox(type, at, end);
            else if (type == fourcc("iref"))
                readReferences(int(number(bytes, at, 1)), at + 4, end, false);
            return m_refusal.empty();
        });
        if (m_locationsListed > 0)
            refuse("a HEIF file of " + std::to_string(m_locationsListed) + " item locations, more than the " +
                   count(mostItems) + " that are read");
    }

    Work primaryWork()
    {
        Work work;
        work.items = m_items;
        work.refusal = m_refusal;
        if (!work.refusal.empty() || !m_primary)
            return work;
        m_most = mostTilesAt(pictureMostPixels);
        work.tiles = tilesOf(*m_primary, 0, work);
        if (const auto derived = m_derived.find(*m_primary); derived != m_derived.end() && m_refusal.empty())
            std::tie(work.width, work.height) = sidesOf(*m_primary, derived->second);
        for (const auto &[picture, of] : m_goesWith)
            if (of == *m_primary && m_refusal.empty() && work.tiles <= m_most)
                work.tiles = std::min(m_most + 1, work.tiles + tilesOf(picture, 0, work));
        work.refusal = m_refusal;
        return work;
    }

private:
    struct Location {
        int method = 0;                                               // 0: in the file; 1: in the `idat` box
        std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // offset, length (0: to the end)
    };
    enum Derived { grid, overlay, same };

    void refuse(std::string why)
    {
        if (m_refusal.empty())
            m_refusal = std::move(why);
    }

    void readBox(std::uint32_t type, std::size_t at, std::size_t end)
    {
        Reader read{m_bytes, at, end};
        const int version = int(read.take(1));
        read.take(3); // flags
        if (type == fourcc("pitm")) {
            const std::uint64_t id = read.take(version == 0 ? 2 : 4);
            if (!read.failed)
                m_primary = std::uint32_t(id);
        } else if (type == fourcc("iinf")) {
            // The count, which the boxes after it say again, but for none: then libheif reads none of them.
            const std::uint64_t listed = read.take(version == 0 ? 2 : 4);
            if (!read.failed && listed > 0)
                boxes(m_bytes, read.at, end, [&](std::uint32_t inner, std::size_t from, std::size_t to) {
                    if (inner == fourcc("infe"))
                        readItem(from, to);
                    return true;
                });
            if (m_items > mostItems)
                refuse("a HEIF file of " + count(m_items) + " items, more than the " + count(mostItems) +
                       " that are read");
        } else if (type == fourcc("iref")) {
            readReferences(version, at + 4, end);
        } else if (type == fourcc("iloc")) {
            readLocations(read, version);
        } else if (type == fourcc("idat")) {
            m_idat = std::make_pair(at, end); // a box without version and flags: its contents from `at`
        }
    }

    void readItem(std::size_t at, std::size_t end)
    {
        // Past the bound they are only counted, for the reason.
        if (++m_items > mostItems)
            return;
        Reader read{m_bytes, at, end};
        const int version = int(read.take(1));
        read.take(3);
        if (version < 2)
            return; // no item type: no picture
        const auto id = std::uint32_t(read.take(version == 2 ? 2 : 4));
        read.take(2); // protection
        const auto type = std::uint32_t(read.take(4));
        if (read.failed)
            return;
        if (type == fourcc("grid"))
            m_derived[id] = Derived::grid;
        else if (type == fourcc("iovl"))
            m_derived[id] = Derived::overlay;
        else if (type == fourcc("iden"))
            m_derived[id] = Derived::same;
    }

    // References one after another, as libheif reads them (the sizes in their headers unread): a type, the
    // item they are from, how many and the items they are to. Of a picture's references of one type, libheif
    // takes only the first.
    void readReferences(int version, std::size_t at, std::size_t end, bool keep = true)
    {
        const int idSize = version == 0 ? 2 : 4;
        Reader refs{m_bytes, at, end};
        std::unordered_set<std::uint32_t> derived;
        while (!refs.failed && refs.at < end) {
            const std::uint32_t kind = referenceType(refs);
            const auto item = std::uint32_t(refs.take(idSize));
            const std::uint64_t listed = refs.take(2);
            // Counted against the file before anything is kept for them.
            m_references += std::int64_t(std::min<std::uint64_t>(listed, refs.left() / std::size_t(idSize)));
            if (m_references > mostReferences) {
                refuse("a HEIF file of more than " + count(mostReferences) +
                       " references between its items, more than are read");
                return;
            }
            const bool first = kind == fourcc("dimg") && derived.insert(item).second;
            for (std::uint64_t i = 0; i < listed && !refs.failed && refs.at < end; ++i) {
                const auto other = std::uint32_t(refs.take(idSize));
                if (refs.failed || !keep)
                    continue;
                if (first)
                    m_sources[item].push_back(other);
                else if (kind == fourcc("auxl"))
                    m_goesWith.emplace_back(item, other);
            }
        }
    }

    void readLocations(Reader &read, int version)
    {
        const int sizes = int(read.take(1));
        const int more = int(read.take(1));
        const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
        const int indexSize = version >= 1 ? more & 15 : 0;
        const std::uint64_t listed = read.take(version < 2 ? 2 : 4);
        if (read.failed)
            return;
        if (listed > std::uint64_t(mostItems)) {
            m_locationsListed = listed; // refused once the items are counted, which say more
            return;
        }
        for (std::uint64_t i = 0; i < listed && !read.failed; ++i) {
            const auto id = std::uint32_t(read.take(version < 2 ? 2 : 4));
            Location location;
            if (version >= 1)
                location.method = int(read.take(2) & 15);
            read.take(2); // data reference
            const std::uint64_t base = field(read, baseSize);
            const std::uint64_t extents = read.take(2);
            if (extents > std::uint64_t(mostExtents)) {
                refuse("a HEIF item in " + std::to_string(extents) + " pieces, more than the " +
                       count(mostExtents) + " that are read");
                return;
            }
            for (std::uint64_t e = 0; e < extents && !read.failed; ++e) {
                field(read, indexSize);
                const std::uint64_t offset = field(read, offsetSize);
                const std::uint64_t length = field(read, lengthSize);
                // Past the largest file, wherever it is measured from: no such data.
                const std::uint64_t most = std::uint64_t(pictureMostBytes);
                location.extents.emplace_back(base > most || offset > most ? most + 1 : base + offset,
                                              length);
            }
            if (!read.failed)
                m_locations.emplace(id, std::move(location));
        }
    }

    // The first bytes of a derived picture's data (as many as `size`), read from every extent of it as
    // libheif reads them; each extent must lie within what it is read from.
    std::string dataOf(std::uint32_t item, std::size_t size)
    {
        const auto found = m_locations.find(item);
        if (found == m_locations.end())
            return {};
        const Location &location = found->second;
        std::size_t start = 0, end = m_bytes.size();
        if (location.method == 1) {
            if (!m_idat) {
                refuse("a HEIF picture whose data is in an `idat` box the file does not have");
                return {};
            }
            std::tie(start, end) = *m_idat;
        } else if (location.method != 0) {
            refuse("a HEIF picture whose data is made in a way that is not read (construction method " +
                   std::to_string(location.method) + ")");
            return {};
        }
        std::string data;
        for (const auto &[offset, length] : location.extents) {
            const std::size_t room = end - start;
            if (offset > room || length > room - offset) {
                refuse("a HEIF picture whose data lies past the end of the file");
                return {};
            }
            const std::size_t take = length == 0 ? room - std::size_t(offset) : std::size_t(length);
            if (data.size() < size)
                data.append(m_bytes, start + std::size_t(offset), std::min(take, size - data.size()));
        }
        return data;
    }

    // The coded pictures that decoding `item` works through: itself, or for a derived picture those of every
    // picture it is made of, as often as it names them, at any depth. Nesting past `mostDepth`, or a picture
    // made of itself, is refused.
    std::int64_t tilesOf(std::uint32_t item, int depth, Work &work)
    {
        const auto derived = m_derived.find(item);
        if (derived == m_derived.end() || !m_refusal.empty())
            return 1;
        if (depth >= mostDepth) {
            refuse("a HEIF picture made of pictures nested more than " + std::to_string(mostDepth) +
                   " deep, which is not read");
            return 1;
        }
        if (const auto known = m_tiles.find(item); known != m_tiles.end()) {
            const auto [tiles, height] = known->second;
            if (tiles < 0) {
                refuse("a HEIF picture made of itself");
                return 1;
            }
            if (depth + height > mostDepth)
                refuse("a HEIF picture made of pictures nested more than " + std::to_string(mostDepth) +
                       " deep, which is not read");
            return tiles;
        }
        m_tiles[item] = {-1, 0}; // being counted
        noteSides(item, derived->second, work);
        std::int64_t tiles = 0;
        int height = 1;
        if (const auto sources = m_sources.find(item); sources != m_sources.end())
            for (const std::uint32_t source : sources->second) {
                tiles = std::min(m_most + 1, tiles + tilesOf(source, depth + 1, work));
                if (const auto inner = m_tiles.find(source); inner != m_tiles.end())
                    height = std::max(height, 1 + inner->second.second);
                if (tiles > m_most || !m_refusal.empty())
                    break;
            }
        tiles = std::max<std::int64_t>(tiles, 1);
        m_tiles[item] = {tiles, height};
        return tiles;
    }

    // A grid's data: version, flags (bit 0: sides of 32 bits), rows - 1, columns - 1, width, height. An
    // overlay's: version, flags (the same bit), four 16-bit fill values, width, height. An identity has the
    // size of what it is made of: 0 x 0.
    std::pair<std::int64_t, std::int64_t> sidesOf(std::uint32_t item, int kind)
    {
        if (kind == Derived::same)
            return {0, 0};
        const std::size_t skip = kind == Derived::grid ? 4 : 10;
        const std::string data = dataOf(item, skip + 8);
        if (!m_refusal.empty())
            return {0, 0};
        const int side = data.size() >= 2 && (static_cast<std::uint8_t>(data[1]) & 1) ? 4 : 2;
        if (data.size() < skip + 2 * std::size_t(side)) {
            refuse(std::string("a HEIF ") + (kind == Derived::grid ? "grid" : "overlay") +
                   " whose data does not give its size");
            return {0, 0};
        }
        return {std::int64_t(number(data, skip, side)),
                std::int64_t(number(data, skip + std::size_t(side), side))};
    }

    void noteSides(std::uint32_t item, int kind, Work &work)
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

    const std::string &m_bytes;
    std::optional<std::uint32_t> m_primary;
    std::unordered_map<std::uint32_t, int> m_derived;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_sources;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_goesWith; // a picture, the one it goes with
    std::unordered_map<std::uint32_t, Location> m_locations;
    std::optional<std::pair<std::size_t, std::size_t>> m_idat;
    // Each derived picture counted: its tiles (-1 while it is being counted) and how deep it nests.
    std::unordered_map<std::uint32_t, std::pair<std::int64_t, int>> m_tiles;
    std::int64_t m_most = 0;
    std::int64_t m_items = 0;
    std::int64_t m_references = 0;
    std::uint64_t m_locationsListed = 0; // when more than are read
    std::string m_refusal;
};

} // namespace

std::int64_t mostTilesAt(std::int64_t pixels)
{
    constexpr std::int64_t tilePixels = std::int64_t(256) * 256;
    constexpr std::int64_t besides = 64;
    return besides + pixels / tilePixels;
}

Work primaryWork(const std::string &bytes)
{
    return Items(bytes).primaryWork();
}

std::string tilesRefusal(std::int64_t tiles, std::int64_t width, std::int64_t height)
{
    const std::int64_t most = mostTilesAt(std::min(width * height, pictureMostPixels));
    if (tiles <= most)
        return {};
    return "a HEIF picture of more than " + count(most) + " tiles, more than are read at " + count(width) +
           " x " + count(height) + " pixels";
}

std::string refusal(const std::string &bytes)
{
    const Work work = primaryWork(bytes);
    if (!work.refusal.empty())
        return work.refusal;
    // A grid or an overlay is put together from pictures libheif decodes one by one, at the size its own data
    // gives.
    if (work.widestPixels > pictureMostPixels)
        return count(work.widestWidth) + " x " + count(work.widestHeight) + " pixels, more than the " +
               count(pictureMostPixels) + " a picture may have";
    if (work.width > 0 && work.height > 0)
        if (std::string tiles = tilesRefusal(work.tiles, work.width, work.height); !tiles.empty())
            return tiles;
    if (work.tiles > mostTilesAt(pictureMostPixels))
        return "a HEIF picture of more than " + count(mostTilesAt(pictureMostPixels)) +
               " tiles, more than any picture is read in";
    return {};
}

} // namespace tavo::vision::heifboxes
