#include "graphics/kernels/kernel_tables.h"

#include <array>
#include <utility>

#include "graphics/kernels/kernel_loops.h"

namespace qelm {

const uint8_t* ScaledCurrentBlendLut = nullptr;
const uint8_t* RotatedCurrentBlendLut = nullptr;

namespace {

using kernels::BlendCopy;
using kernels::BlendDstKey;
using kernels::BlendSrcKey;

// Cell c of a row: source bytes c / 4 + 1, destination bytes c % 4 + 1.
template <template <int, int> class Row, size_t... C>
constexpr std::array<ScaledKernel, kCellsPerRow> ScaledRowOf(std::index_sequence<C...>) {
  return {&kernels::ScaledWalk<Row, int(C / 4 + 1), int(C % 4 + 1)>...};
}
template <template <int, int> class Row, size_t... C>
constexpr std::array<RotatedKernel, kCellsPerRow> RotatedRowOf(std::index_sequence<C...>) {
  return {&kernels::RotatedWalk<Row, int(C / 4 + 1), int(C % 4 + 1), false>...};
}

constexpr auto kCells = std::make_index_sequence<kCellsPerRow>{};

template <class Fn, size_t N>
struct RowTable {
  std::array<Fn, N * kCellsPerRow> cells{};
  constexpr void Put(int row, const std::array<Fn, kCellsPerRow>& r) {
    for (int c = 0; c < kCellsPerRow; ++c) cells[size_t(row * kCellsPerRow + c)] = r[size_t(c)];
  }
};

constexpr RowTable<ScaledKernel, kKernelRows> BuildScaled() {
  RowTable<ScaledKernel, kKernelRows> t;
  t.Put(0, ScaledRowOf<BlendCopy>(kCells));
  t.Put(1, ScaledRowOf<BlendSrcKey>(kCells));
  t.Put(2, ScaledRowOf<BlendDstKey>(kCells));
  return t;
}
constexpr RowTable<RotatedKernel, kKernelRows> BuildRotated() {
  RowTable<RotatedKernel, kKernelRows> t;
  t.Put(0, RotatedRowOf<BlendCopy>(kCells));
  t.Put(1, RotatedRowOf<BlendSrcKey>(kCells));
  t.Put(2, RotatedRowOf<BlendDstKey>(kCells));
  return t;
}

constexpr int kRowsBuilt = 3;  // rows 0..2; later rows join as they are written

}  // namespace

const ScaledTable ScaledKernelTable = BuildScaled().cells;
const ScaledMaskTable ScaledMaskKernelTable = {};
const RotatedTable RotatedKernelTable = BuildRotated().cells;
const RotatedMaskTable RotatedMaskKernelTable = {};

bool KernelRowBuilt(int row) { return row >= 0 && row < kRowsBuilt; }
bool MaskKernelRowBuilt(int) { return false; }

}  // namespace qelm
