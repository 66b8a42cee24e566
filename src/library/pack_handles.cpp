/*
 * Keeps open files in a fixed table where a null pointer marks an empty slot. Opening fills a slot
 * and closing nulls it; reads, seeks and size queries look their file up through PackFile, so a
 * bad slot and an empty one both reach the file layer as null.
 */
#include "library/pack_handles.h"

#include "library/exp_file.h"

namespace qelm {

namespace {
ExpFile* g_packs[kPackSlots];

bool ValidSlot(int slot) { return slot >= 0 && slot < kPackSlots; }
}  // namespace

int PackOpen(const char* path) {
  for (int slot = 0; slot < kPackSlots; ++slot) {
    if (g_packs[slot]) continue;
    // A failed open stores null, so the slot stays empty for the next call.
    g_packs[slot] = OpenExpFile(path);
    return g_packs[slot] ? slot : -1;
  }
  return -1;
}

int PackClose(int slot) {
  if (!ValidSlot(slot)) return 0;
  CloseExpFile(g_packs[slot]);
  g_packs[slot] = nullptr;
  return 1;
}

ExpFile* PackFile(int slot) { return ValidSlot(slot) ? g_packs[slot] : nullptr; }

int32_t PackRead(int slot, void* buffer, uint32_t count) {
  uint32_t got = 0;
  if (!ReadExpFile(PackFile(slot), buffer, count, &got)) return -1;
  return static_cast<int32_t>(got);
}

int32_t PackSeek(int slot, int32_t distance, int method) { return SeekExpFile(PackFile(slot), distance, method); }

int32_t PackSize(int slot) { return GetExpFileSize(PackFile(slot)); }

void CloseAllPacks() {
  for (int slot = 0; slot < kPackSlots; ++slot) PackClose(slot);
}

void ResetPacks() { CloseAllPacks(); }

}  // namespace qelm
