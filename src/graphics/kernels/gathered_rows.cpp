/*
 * Keeps two process-wide switches, on at start; as plain bools, they must not change while another
 * thread reads them.
 */
#include "graphics/kernels/gathered_rows.h"

namespace qelm::kernels {

namespace {
bool gathered_rows = true;
bool columns_rows = true;
}  // namespace

bool GatheredRowsOn() { return gathered_rows; }
void UseGatheredRows(bool on) { gathered_rows = on; }
bool ColumnsRowsOn() { return columns_rows; }
void UseColumnsRows(bool on) { columns_rows = on; }

}  // namespace qelm::kernels
