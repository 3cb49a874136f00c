// The boxes of a HEIF file (HEIC, AVIF) read as libheif 1.15 takes them, for a quick refusal with a precise
// reason before libheif is given the file: how many items it lists, how many coded pictures (tiles) its
// primary picture is put together from, at what size each derived picture (a grid, an overlay) is made. What
// this reader cannot read as libheif does is refused with a reason, never let through: the decode itself runs
// in a process of its own under the system's limits (PictureHeif.cpp), so that a file no check here foresaw
// still ends within its bound.
//
// libheif reads the boxes at the top of the file until one it cannot parse (any box inside it that it knows
// and cannot parse fails it) and takes the last `meta` box before that; inside it, the first box of each
// kind, and of a picture's references of one kind the first. It reads a derived picture's data from every
// extent of its location, in order.
#pragma once

#include <cstdint>
#include <string>

namespace tavo::vision::heifboxes {

// As many items (pictures, tiles, metadata) as a file may list: libheif matches them up as it reads the file
// in a time that grows with the square of their count, 3.5 s for 10,000 and 0.6 s for 4096, while a phone's
// photograph of 48 megapixels has about 250 and a picture at the most pixels in tiles of 256 x 256, with its
// alpha as many again, about 2200. Its locations are bounded alike.
constexpr std::int64_t mostItems = 4096;
// As many references between items: a tile is named once by its grid, a picture's alpha once by it.
constexpr std::int64_t mostReferences = 4 * mostItems;
// As many pieces (extents) as an item's data may lie in; a writer puts it in one.
constexpr std::int64_t mostExtents = 32;
// How deep derived pictures may be nested: a grid of coded tiles is 1; an identity or an overlay over grids a
// few more. No writer nests further, and each level is another picture libheif makes whole.
constexpr int mostDepth = 4;

// How many coded pictures (tiles) libheif may decode for a picture of `pixels`, at most: one for each
// 256 x 256 of it, and 64 besides. Each costs about 2 ms whatever its size (libheif starts a decoder for
// every one), so that a grid of 100 x 100 tiles of 64 x 64 took 20 s of processor time for 41 megapixels,
// where a phone writes tiles of 512 x 512 (48 for 12 megapixels, 192 for 48).
std::int64_t mostTilesAt(std::int64_t pixels);

// What libheif will work through for the primary picture.
struct Work {
    std::int64_t items = 0; // listed, whatever they are and whichever picture they belong to
    // The coded pictures decoding the primary one (and what goes with it: alpha, depth) works through,
    // stopping a little past the most at any size.
    std::int64_t tiles = 0;
    // The largest derived picture, which libheif allocates at the sides its data states, whatever size the
    // picture claims beside.
    std::int64_t widestWidth = 0;
    std::int64_t widestHeight = 0;
    std::int64_t widestPixels = 0; // past the bound when either side is
    // The primary picture's own sides when it is a grid or an overlay (libheif decodes into them), else 0.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Why the boxes are not read as libheif would read them; empty when they are.
    std::string refusal;
};

Work primaryWork(const std::string &bytes);

// Why libheif is not given the file, from its boxes alone (the reasons above, with their numbers); empty when
// it may be.
std::string refusal(const std::string &bytes);
// Why a picture of `tiles` coded pictures is not read at `width` x `height`; empty when it is.
std::string tilesRefusal(std::int64_t tiles, std::int64_t width, std::int64_t height);

} // namespace tavo::vision::heifboxes
