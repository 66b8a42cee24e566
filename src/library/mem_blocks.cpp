/*
 * Gives scripts memory blocks and raw byte operations on script memory. A fixed table records the
 * address of each live block: AllocBlock fills a slot, FreeBlock empties it, and FreeAllBlocks
 * clears the whole table. MLoad builds on the first two to bring a file into a block. The byte
 * builtins work on whatever range Span accepts, whether or not it belongs to a block.
 */
#include "library/mem_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/exp_file.h"
#include "library/general_families.h"
#include "library/general_run.h"
#include "library/script_text.h"

namespace qelm {

namespace {

// A zero entry is a free slot.
std::array<ScriptAddr, kMemBlockSlots> g_blocks{};

// Host pointer for count bytes at addr; nullptr for a bad range. Counts
// arrive as signed words: a negative one is a bad range, not a huge copy.
uint8_t* ByteRange(ScriptAddr addr, int32_t count) {
  return count < 0 ? nullptr : Mem().Span(addr, static_cast<uint64_t>(count));
}

uint32_t MLoad(const BuiltinArgs& a) {
  std::optional<std::string_view> path = ScriptText(a.U(0));
  if (!path) return 0;
  const std::string host_path(*path);
  ExpFile* file = OpenExpFile(host_path.c_str());
  if (!file) return 0;
  const int32_t offset = a.I(1);
  int32_t size = a.I(2);
  // Without a positive size the block takes the length of the whole file, even when offset skips
  // part of it.
  if (size <= 0) size = GetExpFileSize(file);
  ScriptAddr block = size < 0 ? 0 : AllocBlock(static_cast<uint32_t>(size));
  // A failed seek gives the block back, so its slot is not left taken. An offset of zero or less
  // reads from the start.
  if (block && offset > 0 && SeekExpFile(file, offset, kSeekBegin) < 0) {
    FreeBlock(block);
    block = 0;
  }
  if (block) {
    uint32_t bytes_read = 0;
    ReadExpFile(file, Mem().Span(block, static_cast<uint32_t>(size)), static_cast<uint32_t>(size), &bytes_read);
  }
  CloseExpFile(file);
  return block;
}

uint32_t Malloc(const BuiltinArgs& a) { return AllocBlock(a.U(0)); }
uint32_t Free(const BuiltinArgs& a) { return static_cast<uint32_t>(FreeBlock(a.U(0))); }

// memcpy and memmove: both copy as memmove does, so an overlap is harmless.
uint32_t MemCopy(const BuiltinArgs& a) {
  const int32_t count = a.I(2);
  // An empty count succeeds before either address is looked at.
  if (count <= 0) return 1;
  uint8_t* dst = ByteRange(a.U(0), count);
  const uint8_t* src = ByteRange(a.U(1), count);
  if (!dst || !src) return 0;
  std::memmove(dst, src, static_cast<size_t>(count));
  return 1;
}

uint32_t MemSet(const BuiltinArgs& a) {
  const int32_t count = a.I(2);
  if (count <= 0) return 1;
  uint8_t* dst = ByteRange(a.U(0), count);
  if (!dst) return 0;
  // Only the low byte of the value counts: 0x1FF fills with 0xFF.
  std::memset(dst, static_cast<uint8_t>(a.U(1)), static_cast<size_t>(count));
  return 1;
}

uint32_t MemCompare(const BuiltinArgs& a) {
  const int32_t count = a.I(2);
  if (count <= 0) return 0;
  const uint8_t* x = ByteRange(a.U(0), count);
  const uint8_t* y = ByteRange(a.U(1), count);
  if (!x || !y) return 0;
  const int r = std::memcmp(x, y, static_cast<size_t>(count));
  // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return static_cast<uint32_t>(r < 0 ? -1 : r > 0 ? 1 : 0);
}

// Byte by byte from the start, so overlapping ranges give what the original
// loop gave.
uint32_t MemSwap(const BuiltinArgs& a) {
  const int32_t count = a.I(2);
  if (count <= 0) return 1;
  uint8_t* x = ByteRange(a.U(0), count);
  uint8_t* y = ByteRange(a.U(1), count);
  if (!x || !y) return 0;
  // With y one byte after x and a count of 2, the bytes 1 2 3 become 2 1 3, then 2 3 1.
  for (int32_t i = 0; i < count; ++i) std::swap(x[i], y[i]);
  return 1;
}

}  // namespace

// Gives 0 when every slot is taken. A zero from Allocate leaves the slot free.
ScriptAddr AllocBlock(uint32_t bytes) {
  auto slot = std::find(g_blocks.begin(), g_blocks.end(), 0u);
  if (slot == g_blocks.end()) return 0;
  *slot = Mem().Allocate(bytes, false);
  return *slot;
}

int FreeBlock(ScriptAddr addr) {
  // Zero must be turned away first, because the search would match it to a free slot.
  if (addr == 0) return 0;
  auto slot = std::find(g_blocks.begin(), g_blocks.end(), addr);
  if (slot == g_blocks.end()) return 0;
  Mem().Free(addr);
  *slot = 0;
  return 1;
}

int LiveBlockCount() {
  return static_cast<int>(std::count_if(g_blocks.begin(), g_blocks.end(), [](ScriptAddr b) { return b != 0; }));
}

void FreeAllBlocks() {
  for (ScriptAddr& block : g_blocks) {
    if (block) Mem().Free(block);
    block = 0;
  }
}

void ResetBlocks() { FreeAllBlocks(); }

void InstallMemBlockBuiltins() {
  SetHandlersByName({{"mload", MLoad},
                     {"malloc", Malloc},
                     {"free", Free},
                     {"memcpy", MemCopy},
                     {"memmove", MemCopy},
                     {"memset", MemSet},
                     {"memcmp", MemCompare},
                     {"memswap", MemSwap}});
}

}  // namespace qelm
