// An independent model of the blend rows 3 to 27 and the mask rows, pixel by
// pixel, written from the blend rules with plain arithmetic (no kernel code):
// what a destination pixel becomes under one row for one source pixel.
#pragma once

#include <cstdint>

#include "graphics/blend.h"

namespace qelm::test {

struct RowCase {
  int row = 0;        // 3..27; 7, 10, 11, 12 also with mask
  bool mask = false;  // the mask-table row
  int sb = 0, db = 0; // bytes per pixel of source and destination
  uint32_t src = 0, dst = 0;  // raw pixels, little-endian
  uint32_t m = 0;     // mask byte
  BlendParam bp{};    // the resolved copy
  const uint32_t* src_palette = nullptr;
  const uint32_t* dst_palette = nullptr;
  const uint8_t* lut = nullptr;  // rows 26, 27
  bool mapping = false;          // color_mapping
};

// (w x v + 128) / 255.
uint32_t RefMul(uint32_t w, uint32_t v);

// Whether the cell of a row (or mask row) holds a kernel.
bool RefCellFilled(int row, bool mask, int sb, int db);

// The destination pixel after the row, as a raw little-endian value.
uint32_t RefRowResult(const RowCase& c);

// The row a blend mode draws with (refused: -1), whether the mask table
// serves it, and the blend table of modes 26 to 35; the mode of `bp` is
// rewritten as the kernel sees it.
struct RefResolution {
  int row = -1;
  bool mask = false;
  const uint8_t* lut = nullptr;
};
RefResolution RefResolve(BlendParam& bp, bool has_mask);

}  // namespace qelm::test
