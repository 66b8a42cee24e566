#include "graphics/kernels/kernel_tables.h"

namespace qelm {

const uint8_t* ScaledCurrentBlendLut = nullptr;
const uint8_t* RotatedCurrentBlendLut = nullptr;

namespace {

// A row is built when any of its cells holds a kernel (row 24, for one, has
// only its 8-bit source cells).
template <class Table>
constexpr bool AnyCell(const Table& t, int row) {
  for (int c = 0; c < kCellsPerRow; ++c)
    if (t[size_t(row * kCellsPerRow + c)]) return true;
  return false;
}

}  // namespace

bool KernelRowBuilt(int row) { return row >= 0 && row < kKernelRows && AnyCell(ScaledKernelTable, row); }
bool MaskKernelRowBuilt(int row) {
  return row >= 7 && row < 7 + kMaskKernelRows && AnyCell(ScaledMaskKernelTable, row - 7);
}

}  // namespace qelm
