// getpoint: the mouse as the main window saw it, in logical screen
// coordinates, with each script thread's own view of what changed.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

inline constexpr uint32_t kPointRecordBytes = 16;  // x, y, wheel change, flags

// Flags word of the record: bits 0-2 the buttons down; these when the
// left, right, middle click (double-click) count changed since the thread's
// last getpoint (0).
inline constexpr uint32_t kClickChanged[3] = {0x10000, 0x20000, 0x40000};
inline constexpr uint32_t kDoubleClickChanged[3] = {0x1000000, 0x2000000, 0x4000000};

// With a record: fills it for thread slot `slot` (0..31) and takes the wheel
// change. With 0: the thread's saved counters become the current ones.
// Returns 1 (0 for a record that cannot be written).
uint32_t GetPoint(int slot, ScriptAddr record);

// A client point in logical screen coordinates.
void ClientToLogical(int cx, int cy, int& x, int& y);

}  // namespace qelm
