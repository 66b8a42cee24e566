/*
 * Creates, clones and frees script contexts, and keeps one process-wide block of external data. A
 * context is made of a record, a program area and a stack; a clone shares its parent's area and
 * gets a record and stack of its own. The word behind the program counts the area's users, and the
 * registry maps each live record to its blocks. One lock covers both the registry and later
 * changes of the count, so that the last user to leave is the one that frees the area.
 */
#include <mutex>
#include <unordered_map>

#include "core/error_box.h"
#include "platform/text_encoding.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {

namespace {
// What each live context was given when it was made. Freeing goes by this
// record, not by the script-visible fields, so a script that overwrites its
// context cannot make the host free blocks it does not own.
struct ContextBlocks {
  ScriptAddr area;        // program area (shared by clones)
  uint32_t area_bytes;    // P + 4
  ScriptAddr count;       // address of the reference count (area + P)
  ScriptAddr stack;
};

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_map<ScriptAddr, ContextBlocks>& Registry() {
  static std::unordered_map<ScriptAddr, ContextBlocks> registry;
  return registry;
}

AreaFreedHook g_area_freed = nullptr;

// Adds in unsigned arithmetic, so a delta of -1 wraps to a decrement: 2 + 0xFFFFFFFF gives 1. The
// read and the write are separate steps, so callers hold the registry lock.
int32_t ChangeCount(ScriptAddr count, int32_t delta) {
  uint32_t value = 0;
  Mem().Read32(count, value);
  value += static_cast<uint32_t>(delta);
  Mem().Write32(count, value);
  return static_cast<int32_t>(value);
}

ScriptAddr NewRecord(const ContextBlocks& blocks, uint32_t stack_bytes, uint32_t program_bytes, ScriptAddr record) {
  VmContext* c = ContextAt(record);
  c->pc = blocks.area;
  c->ref_count = blocks.count;
  c->program_base = blocks.area;
  c->stack_base = blocks.stack;
  c->program_size = static_cast<int32_t>(program_bytes);
  c->stack_size = static_cast<int32_t>(stack_bytes);
  // The stack grows downwards, so r7 starts just past its end: a stack at 0x1000 of 0x400 bytes
  // gives 0x1400, and the first push writes at 0x13FC.
  c->r[7] = blocks.stack + stack_bytes;
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry()[record] = blocks;
  return record;
}

ScriptAddr g_external_data = 0;
uint32_t g_external_size = 0;
}  // namespace

ScriptAddr CreateContext(uint32_t program_bytes, uint32_t stack_bytes) {
  // Keeps program_bytes + 4 from wrapping round to a tiny area.
  if (program_bytes > 0xFFFFFF00u) return 0;
  ScriptAddr record = Mem().Allocate(sizeof(VmContext), true);
  ScriptAddr area = Mem().Allocate(program_bytes + 4, true);
  ScriptAddr stack = Mem().Allocate(stack_bytes, true);
  if (!record || !area || !stack) {
    Mem().Free(record);
    Mem().Free(area);
    Mem().Free(stack);
    return 0;
  }
  ContextBlocks blocks{area, program_bytes + 4, area + program_bytes, stack};
  Mem().Write32(blocks.count, 1);
  return NewRecord(blocks, stack_bytes, program_bytes, record);
}

// The clone starts at the beginning of the program, not at the parent's pc. A stack size of zero
// or less means the parent's size.
ScriptAddr CloneContext(ScriptAddr parent, int32_t stack_bytes) {
  ContextBlocks blocks;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(parent);
    if (!parent || it == Registry().end()) return 0;
    blocks = it->second;
  }
  const VmContext* p = ContextAt(parent);
  const uint32_t size = stack_bytes > 0 ? static_cast<uint32_t>(stack_bytes) : static_cast<uint32_t>(p->stack_size);
  ScriptAddr record = Mem().Allocate(sizeof(VmContext), true);
  ScriptAddr stack = Mem().Allocate(size, true);
  if (!record || !stack) {
    Mem().Free(record);
    Mem().Free(stack);
    return 0;
  }
  blocks.stack = stack;
  {
    // Counted only after both allocations succeeded, so the failure path above has no count to
    // undo.
    std::lock_guard<std::mutex> guard(RegistryLock());
    ChangeCount(blocks.count, 1);
  }
  // area_bytes includes the count word: a 100-byte program is recorded as 104 and passed on as
  // 100.
  return NewRecord(blocks, size, blocks.area_bytes - 4, record);
}

int FreeContext(ScriptAddr context) {
  ContextBlocks blocks;
  bool free_area;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(context);
    if (!context || it == Registry().end()) return 1;
    blocks = it->second;
    // Erased under the lock, so a second free of the same address finds no entry and releases
    // nothing.
    Registry().erase(it);
    free_area = ChangeCount(blocks.count, -1) <= 0;
  }
  if (free_area) {
    // Runs while the area is still allocated, so its address cannot have been reused yet, and
    // outside the lock, which is not recursive.
    if (g_area_freed) g_area_freed(blocks.area, blocks.area_bytes);
    Mem().Free(blocks.area);
  }
  Mem().Free(blocks.stack);
  Mem().Free(context);
  return 1;
}

// Returns the new count, or 0 for an unknown context. It frees nothing itself, even when the count
// reaches 0.
int32_t AddProgramReference(ScriptAddr context, int32_t delta) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(context);
  if (it == Registry().end()) return 0;
  return ChangeCount(it->second.count, delta);
}

bool IsLiveContext(ScriptAddr context) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  return Registry().count(context) != 0;
}

void SetAreaFreedHook(AreaFreedHook hook) { g_area_freed = hook; }

void RuntimeError(ScriptAddr context, int code) {
  static const char* const kTexts[] = {
      "０で除算しました",
      "プログラム領域をオーバーしました",
      "スタック領域をオーバーしました",
      "不正な命令コードが現れました",
      "不正なメモリアクセスです",
  };
  // A code outside 0 to 4 shows no box, but the context is still killed and the stop flag set.
  if (code >= 0 && code < 5) ErrorBox(1, "%s", SjisLiteral(kTexts[code]));
  if (VmContext* c = ContextAt(context)) c->state = kKilled;
  SetStopFlag(true);
}

int AllocExternalData(uint32_t bytes) {
  // The old block goes first, even when bytes is 0, which therefore succeeds and leaves no block.
  FreeExternalData();
  if (bytes == 0) return 1;
  g_external_data = Mem().Allocate(bytes, true);
  g_external_size = g_external_data ? bytes : 0;
  return g_external_data ? 1 : 0;
}

int FreeExternalData() {
  if (g_external_data) Mem().Free(g_external_data);
  g_external_data = 0;
  g_external_size = 0;
  return 1;
}

ScriptAddr ExternalDataAddress() { return g_external_data; }
uint32_t ExternalDataSize() { return g_external_size; }

}  // namespace qelm
