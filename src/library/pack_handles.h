// The pack handle table: 16 open ExpFiles that scripts name by handle
// (slot + 1). Touched only by builtins, under the builtin lock, and by the
// run's set-up and teardown.
#pragma once

#include <cstdint>

namespace qelm {

struct ExpFile;

inline constexpr int kPackSlots = 16;

// Opens the path into the lowest empty slot; the slot 0..15, or -1 when all
// are in use or the open fails.
int PackOpen(const char* path);
// Closes and empties the slot (an empty slot is fine); 0 for a slot outside 0..15.
int PackClose(int slot);
// The file in the slot, or nullptr for an empty or bad slot.
ExpFile* PackFile(int slot);
// Bytes read into buffer (at most count), or -1 for an empty slot or a failed read.
int32_t PackRead(int slot, void* buffer, uint32_t count);
int32_t PackSeek(int slot, int32_t distance, int method);  // -1 for an empty slot
int32_t PackSize(int slot);                                 // -1 for an empty slot

// Closes every pack handle: the run's teardown.
void CloseAllPacks();
// Closes every pack handle: the run's set-up.
void ResetPacks();

}  // namespace qelm
