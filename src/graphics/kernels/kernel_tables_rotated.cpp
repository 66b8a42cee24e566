// The rotated family's main and mask tables (a translation unit of their own,
// so that the two families compile side by side).
#include "graphics/kernels/kernel_table_builder.h"

namespace qelm {

using namespace kernels;

constinit const RotatedTable RotatedKernelTable = BuildMain<RotatedKernel, RotatedCells>().cells;
constinit const RotatedMaskTable RotatedMaskKernelTable = BuildMask<RotatedKernel, RotatedMaskCells>().cells;

}  // namespace qelm
