// The scaled family's main and mask tables (a translation unit of their own,
// so that the two families compile side by side).
#include "graphics/kernels/kernel_table_builder.h"

namespace qelm {

using namespace kernels;

constinit const ScaledTable ScaledKernelTable = BuildMain<ScaledKernel, ScaledCells>().cells;
constinit const ScaledMaskTable ScaledMaskKernelTable = BuildMask<ScaledKernel, ScaledMaskCells>().cells;

}  // namespace qelm
