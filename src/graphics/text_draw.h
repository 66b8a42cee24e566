// Drawing Shift-JIS text into planes with a font slot.
//
// The colour word: bits 0..7 the text colour and bits 8..15 the background
// colour, both ScreenPalette indices; bit 30 draws the background behind the
// text; bit 31 (anti-aliased fonts) stores the coverage as alpha instead of
// blending.
//
// A plain font is drawn 1:1 with 1-bit glyphs, clipped to the plane's bounds
// only. An anti-aliased font is drawn at eight times its height into a 1-bit
// scratch plane, and each destination pixel takes the coverage of an 8 x 8
// block of it (0..255), clipped to the plane's clip rectangle.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/plane.h"

namespace qelm {

inline constexpr uint32_t kTextOpaqueBit = 1u << 30;
inline constexpr uint32_t kTextAlphaBit = 1u << 31;

// 1, or 0 for a null plane, a slot outside 0..31, a face that cannot be
// made or (anti-aliased) an empty clipped area.
int DrawPlaneText(Plane* plane, int32_t x, int32_t y, std::string_view sjis, int32_t slot,
                  uint32_t colour);

// Entry i: 4 x the set bits of i; `last_row` is the same except entry 255
// is 31, so that eight full rows sum to 255.
struct CoverageTables {
  uint8_t rows[256];
  uint8_t last_row[256];
};
const CoverageTables& Coverage();

// Frees the scratch plane of anti-aliased text (it is made again on need).
void FreeTextScratch();
// The scratch plane's size (0 x 0 when there is none), for tests.
void TextScratchSize(int32_t& width, int32_t& height);

}  // namespace qelm
