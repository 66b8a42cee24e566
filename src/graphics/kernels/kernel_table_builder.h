// How the four kernel tables are filled: each blend row is one per-pixel
// operation (rows_*.h) and joins each family's table with one Put line.
#pragma once

#include <array>
#include <utility>

#include "graphics/kernels/kernel_loops.h"
#include "graphics/kernels/kernel_tables.h"
#include "graphics/kernels/rows_alpha.h"
#include "graphics/kernels/rows_arith.h"
#include "graphics/kernels/rows_channel.h"
#include "graphics/kernels/rows_const_alpha.h"
#include "graphics/kernels/rows_copy_key.h"
#include "graphics/kernels/rows_mask.h"

namespace qelm::kernels {

// Each row is one per-pixel operation Row<S, D> (rows_*.h); its 16 cells are
// the family walks over it, or empty where the row leaves that depth pair
// out. Cell c: source bytes c / 4 + 1, destination bytes c % 4 + 1.
template <template <int, int> class Row, int S, int D>
constexpr ScaledKernel ScaledCell() {
  // The test is if constexpr on dependent types, so for a depth pair the row leaves out the walk
  // is never instantiated. An ordinary if would still compile ScaledWalk for that pair. The null
  // returned instead is what AnyCell and the lookups read as an empty cell.
  if constexpr (CellFilled<Row<S, D>>()) return &ScaledWalk<Row, S, D>;
  else return nullptr;
}
template <template <int, int> class Row, int S, int D>
constexpr RotatedKernel RotatedCell() {
  // The last template argument false selects the walk without a mask; RotatedMaskRowOf passes true
  // to the same template.
  if constexpr (CellFilled<Row<S, D>>()) return &RotatedWalk<Row, S, D, false>;
  else return nullptr;
}

template <template <int, int> class Row, size_t... C>
constexpr std::array<ScaledKernel, kCellsPerRow> ScaledRowOf(std::index_sequence<C...>) {
  // The pack expands in cell order, which must match KernelCell: C = 6 gives S = 6 / 4 + 1 = 2 and
  // D = 6 % 4 + 1 = 3, and KernelCell(2, 3) = 4 x 1 + 2 = 6.
  return {ScaledCell<Row, int(C / 4 + 1), int(C % 4 + 1)>()...};
}
template <template <int, int> class Row, size_t... C>
constexpr std::array<RotatedKernel, kCellsPerRow> RotatedRowOf(std::index_sequence<C...>) {
  return {RotatedCell<Row, int(C / 4 + 1), int(C % 4 + 1)>()...};
}

template <template <int, int> class Row, size_t... C>
constexpr std::array<ScaledKernel, kCellsPerRow> ScaledMaskRowOf(std::index_sequence<C...>) {
  // No CellFilled test here: a mask row has to compile for all sixteen depth pairs, and none of
  // its cells is null.
  return {&ScaledMaskWalk<Row, int(C / 4 + 1), int(C % 4 + 1)>...};
}
template <template <int, int> class Row, size_t... C>
constexpr std::array<RotatedKernel, kCellsPerRow> RotatedMaskRowOf(std::index_sequence<C...>) {
  return {&RotatedWalk<Row, int(C / 4 + 1), int(C % 4 + 1), true>...};
}

// Passed as an argument only so that the row builders can deduce C... as 0..15.
constexpr auto kCells = std::make_index_sequence<kCellsPerRow>{};

template <class Fn, size_t N>
struct RowTable {
  // Value-initialised to null, so a row that gets no Put reads as empty; BuildMask relies on this
  // for its gap.
  std::array<Fn, N * kCellsPerRow> cells{};
  constexpr void Put(int row, const std::array<Fn, kCellsPerRow>& r) {
    // Row 3, cell 6 lands at 3 x 16 + 6 = 54. The tables are constinit, so a row past N stops the
    // build instead of writing out of bounds. A second Put on the same row replaces the first.
    for (int c = 0; c < kCellsPerRow; ++c) cells[size_t(row * kCellsPerRow + c)] = r[size_t(c)];
  }
};

// The main rows of a family, from its row-of builder.
template <class Fn, template <template <int, int> class> class Of>
constexpr RowTable<Fn, kKernelRows> BuildMain() {
  // Both families are filled from this one list, so a row number means the same operation in each.
  RowTable<Fn, kKernelRows> t;
  t.Put(0, Of<BlendCopy>::Cells());
  t.Put(1, Of<BlendSrcKey>::Cells());
  t.Put(2, Of<BlendDstKey>::Cells());
  t.Put(3, Of<BlendAlpha>::Cells());
  t.Put(4, Of<BlendAlphaKey>::Cells());
  t.Put(5, Of<BlendTint>::Cells());
  t.Put(6, Of<BlendTintKey>::Cells());
  t.Put(7, Of<BlendSrcAlpha>::Cells());
  t.Put(8, Of<BlendDstAlpha>::Cells());
  t.Put(9, Of<BlendBothAlpha>::Cells());
  t.Put(10, Of<BlendSrcAlphaTint>::Cells());
  t.Put(11, Of<BlendAlphaWindow>::Cells());
  t.Put(12, Of<BlendAlphaThreshold>::Cells());
  t.Put(13, Of<BlendAdd>::Cells());
  t.Put(14, Of<BlendSub>::Cells());
  t.Put(15, Of<BlendMultiply>::Cells());
  t.Put(16, Of<BlendAnd>::Cells());
  t.Put(17, Of<BlendOr>::Cells());
  t.Put(18, Of<BlendXor>::Cells());
  t.Put(19, Of<BlendScreen>::Cells());
  t.Put(20, Of<BlendLighten>::Cells());
  t.Put(21, Of<BlendDarken>::Cells());
  t.Put(22, Of<BlendChannelCopy>::Cells());
  t.Put(23, Of<BlendAlphaCopy>::Cells());
  t.Put(24, Of<BlendCoverageFill>::Cells());
  t.Put(25, Of<BlendLumaTint>::Cells());
  t.Put(26, Of<BlendLut>::Cells());
  t.Put(27, Of<BlendLutAlpha>::Cells());
  return t;
}

// The mask rows 7, 10, 11 and 12 at index row - 7; rows 8 and 9 stay empty.
template <class Fn, template <template <int, int> class> class Of>
constexpr RowTable<Fn, kMaskKernelRows> BuildMask() {
  RowTable<Fn, kMaskKernelRows> t;
  t.Put(7 - 7, Of<MaskSrcAlpha>::Cells());
  t.Put(10 - 7, Of<MaskSrcAlphaTint>::Cells());
  t.Put(11 - 7, Of<MaskAlphaWindow>::Cells());
  // The last slot, 12 - 7 = 5. MaskKernelRowBuilt subtracts the same 7, so the two must change
  // together.
  t.Put(12 - 7, Of<MaskAlphaThreshold>::Cells());
  return t;
}

// A function template cannot be a template template argument, so this struct wraps ScaledRowOf in
// a form that BuildMain can take as Of.
template <template <int, int> class Row>
struct ScaledCells {
  static constexpr auto Cells() { return ScaledRowOf<Row>(kCells); }
};
template <template <int, int> class Row>
struct RotatedCells {
  static constexpr auto Cells() { return RotatedRowOf<Row>(kCells); }
};
template <template <int, int> class Row>
struct ScaledMaskCells {
  static constexpr auto Cells() { return ScaledMaskRowOf<Row>(kCells); }
};
template <template <int, int> class Row>
struct RotatedMaskCells {
  static constexpr auto Cells() { return RotatedMaskRowOf<Row>(kCells); }
};

}  // namespace qelm::kernels
