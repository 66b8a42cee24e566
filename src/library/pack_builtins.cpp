// The pack_ builtins: scripts' handles 1..16 on data files, and pack_save.
#include <algorithm>

#include "library/exp_file.h"
#include "library/lzw.h"
#include "library/pack_handles.h"
#include "vm/builtin_families.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

// Paths longer than this (with their terminator) are refused.
constexpr uint32_t kMaxScriptPath = 4096;

const char* ScriptPath(uint32_t addr) { return Mem().String(addr, kMaxScriptPath); }
// Handles 1..16 name slots 0..15; every other handle gives -1 (no slot).
int SlotOf(uint32_t handle) { return handle >= 1 && handle <= kPackSlots ? static_cast<int>(handle) - 1 : -1; }

uint32_t PackOpenBuiltin(const BuiltinArgs& a) {
  const char* path = ScriptPath(a.U(0));
  if (!path) return 0;
  const int slot = PackOpen(path);
  return slot < 0 ? 0 : static_cast<uint32_t>(slot + 1);
}

uint32_t PackCloseBuiltin(const BuiltinArgs& a) { return static_cast<uint32_t>(PackClose(SlotOf(a.U(0)))); }

// Only the bytes that the read can return must lie in script memory.
uint32_t PackReadBuiltin(const BuiltinArgs& a) {
  const int slot = SlotOf(a.U(0));
  ExpFile* file = PackFile(slot);
  if (!file) return static_cast<uint32_t>(-1);
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(a.U(2), ExpFileBytesLeft(file)));
  uint8_t* buffer = Mem().Span(a.U(1), count);
  if (!buffer) return static_cast<uint32_t>(-1);
  return static_cast<uint32_t>(PackRead(slot, buffer, count));
}

uint32_t PackSeekBuiltin(const BuiltinArgs& a) {
  return static_cast<uint32_t>(PackSeek(SlotOf(a.U(0)), a.I(1), a.I(2)));
}

uint32_t PackSizeBuiltin(const BuiltinArgs& a) { return static_cast<uint32_t>(PackSize(SlotOf(a.U(0)))); }

// A data range outside script memory fails before the file is touched.
uint32_t PackSaveBuiltin(const BuiltinArgs& a) {
  const char* path = ScriptPath(a.U(0));
  const uint32_t length = a.U(2);
  const uint8_t* data = length ? Mem().Span(a.U(1), length) : nullptr;
  if (!path || (length && !data)) return 0;
  return static_cast<uint32_t>(SaveCompressedFile(path, data, length));
}

}  // namespace

void InstallPackBuiltins() {
  SetBuiltinHandler(FindBuiltin("pack_save"), PackSaveBuiltin);
  SetBuiltinHandler(FindBuiltin("pack_open"), PackOpenBuiltin);
  SetBuiltinHandler(FindBuiltin("pack_close"), PackCloseBuiltin);
  SetBuiltinHandler(FindBuiltin("pack_read"), PackReadBuiltin);
  SetBuiltinHandler(FindBuiltin("pack_seek"), PackSeekBuiltin);
  SetBuiltinHandler(FindBuiltin("pack_size"), PackSizeBuiltin);
}

}  // namespace qelm
