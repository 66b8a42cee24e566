// The two kernel families (scaled and rotated), each reached through a main
// table of 28 blend rows and a mask table of rows 7..12, 16 cells a row:
// cell = 16 x row + 4 x (source bytes - 1) + (destination bytes - 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/blend.h"
#include "graphics/plane.h"

namespace qelm {

__extension__ typedef __int128 KernelWide;

struct ScaledKernelArgs {
  uint8_t* dst;              // first destination pixel to write
  ptrdiff_t dst_step;        // +/- destination bytes
  ptrdiff_t dst_row_skip;    // added after a row's last pixel was stepped past
  const uint8_t* src;        // base of the current source row
  const int32_t* columns;    // width byte offsets from the source row base
  const ptrdiff_t* row_steps;  // height steps of the source row base
  int32_t width, height;
  const BlendParam* blend;   // the dispatcher's copy
  const uint32_t* dst_palette;
  const uint32_t* src_palette;
  // Mask kernels only: the mask row base, its column offsets and row steps.
  const uint8_t* mask = nullptr;
  const int32_t* mask_columns = nullptr;
  const ptrdiff_t* mask_row_steps = nullptr;
  // Set by the dispatcher along an unscaled axis, so the walks need not
  // scan the tables for it: unit_columns: columns[j] == j x source bytes;
  // even_rows: every row step but the last equals the first (of the mask's
  // row steps too).
  bool unit_columns = false;
  bool even_rows = false;
};

struct RotatedKernelArgs {
  uint8_t* dst;            // top-left pixel of the clipped destination
  ptrdiff_t dst_step;      // + destination bytes
  ptrdiff_t dst_row_skip;  // -(pitch + width x destination bytes)
  const Plane* src;
  const Plane* mask;       // mask kernels only
  int32_t width, height;
  const PlaneRect* src_clip;
  // 16.16 source position of the first pixel (wide: far-off geometry may
  // not fit 64 bits) and the steps per destination column and row.
  KernelWide start_u, start_v;
  int64_t du_dx, dv_dx, du_dy, dv_dy;
  const BlendParam* blend;
  const uint32_t* dst_palette;
  const uint32_t* src_palette;
};

using ScaledKernel = void (*)(const ScaledKernelArgs&);
using RotatedKernel = void (*)(const RotatedKernelArgs&);

inline constexpr int kCellsPerRow = 16;
inline int KernelCell(int src_bytes, int dst_bytes) { return 4 * (src_bytes - 1) + (dst_bytes - 1); }

using ScaledTable = std::array<ScaledKernel, kKernelRows * kCellsPerRow>;
using ScaledMaskTable = std::array<ScaledKernel, kMaskKernelRows * kCellsPerRow>;
using RotatedTable = std::array<RotatedKernel, kKernelRows * kCellsPerRow>;
using RotatedMaskTable = std::array<RotatedKernel, kMaskKernelRows * kCellsPerRow>;

// Null cells are empty: nothing is drawn and the blit reports success.
extern const ScaledTable ScaledKernelTable;
extern const ScaledMaskTable ScaledMaskKernelTable;
extern const RotatedTable RotatedKernelTable;
extern const RotatedMaskTable RotatedMaskKernelTable;

// The blend table of rows 26 and 27, one per family, set by its dispatcher.
extern const uint8_t* ScaledCurrentBlendLut;
extern const uint8_t* RotatedCurrentBlendLut;

// Whether a row's kernels exist yet (main table rows 0..27, mask rows 7..12).
bool KernelRowBuilt(int row);
bool MaskKernelRowBuilt(int row);

}  // namespace qelm
