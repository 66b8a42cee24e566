// The table of script memory blocks: 1024 slots, each the script address of
// one block handed out by malloc or mload, or empty.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

inline constexpr int kMemBlockSlots = 1024;

// A block of `bytes` bytes (not zero-filled) in the lowest empty slot; 0 when
// the table is full or the memory cannot be had.
ScriptAddr AllocBlock(uint32_t bytes);
// Frees the block at addr; 1, or 0 when no slot holds it.
int FreeBlock(ScriptAddr addr);
// The number of blocks held (for tests and diagnostics).
int LiveBlockCount();

}  // namespace qelm
