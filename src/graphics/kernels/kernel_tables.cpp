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

// Each row is one per-pixel operation Row<S, D> (rows_*.h); its 16 cells are
// the family walks over it. Cell c: source bytes c / 4 + 1, destination
// bytes c % 4 + 1. A later row joins with one Put line in each Build below.
template <template <int, int> class Row, size_t... C>
constexpr std::array<ScaledKernel, kCellsPerRow> ScaledRowOf(std::index_sequence<C...>) {
  return {&kernels::ScaledWalk<Row, int(C / 4 + 1), int(C % 4 + 1)>...};
}
template <template <int, int> class Row, size_t... C>
constexpr std::array<RotatedKernel, kCellsPerRow> RotatedRowOf(std::index_sequence<C...>) {
  return {&kernels::RotatedWalk<Row, int(C / 4 + 1), int(C % 4 + 1), false>...};
}

template <template <int, int> class Row, size_t... C>
constexpr std::array<ScaledKernel, kCellsPerRow> ScaledMaskRowOf(std::index_sequence<C...>) {
  return {&kernels::ScaledMaskWalk<Row, int(C / 4 + 1), int(C % 4 + 1)>...};
}
template <template <int, int> class Row, size_t... C>
constexpr std::array<RotatedKernel, kCellsPerRow> RotatedMaskRowOf(std::index_sequence<C...>) {
  return {&kernels::RotatedWalk<Row, int(C / 4 + 1), int(C % 4 + 1), true>...};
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

// The mask rows (7, 10, 11, 12 at index row - 7) join here as they are
// written, through ScaledMaskRowOf and RotatedMaskRowOf.
constexpr RowTable<ScaledKernel, kMaskKernelRows> BuildScaledMask() { return {}; }
constexpr RowTable<RotatedKernel, kMaskKernelRows> BuildRotatedMask() { return {}; }

// A row is built when any of its cells holds a kernel (row 24, for one, has
// only its 8-bit source cells).
template <class Table>
constexpr bool AnyCell(const Table& t, int row) {
  for (int c = 0; c < kCellsPerRow; ++c)
    if (t[size_t(row * kCellsPerRow + c)]) return true;
  return false;
}

}  // namespace

const ScaledTable ScaledKernelTable = BuildScaled().cells;
const ScaledMaskTable ScaledMaskKernelTable = BuildScaledMask().cells;
const RotatedTable RotatedKernelTable = BuildRotated().cells;
const RotatedMaskTable RotatedMaskKernelTable = BuildRotatedMask().cells;

bool KernelRowBuilt(int row) { return row >= 0 && row < kKernelRows && AnyCell(ScaledKernelTable, row); }
bool MaskKernelRowBuilt(int row) {
  return row >= 7 && row < 7 + kMaskKernelRows && AnyCell(ScaledMaskKernelTable, row - 7);
}

}  // namespace qelm
