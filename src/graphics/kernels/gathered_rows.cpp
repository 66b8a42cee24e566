#include "graphics/kernels/gathered_rows.h"

namespace qelm::kernels {

namespace {
bool gathered_rows = true;
}  // namespace

bool GatheredRowsOn() { return gathered_rows; }
void UseGatheredRows(bool on) { gathered_rows = on; }

}  // namespace qelm::kernels
