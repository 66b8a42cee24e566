#include "core/config.h"
#include "core/error_box.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {

namespace {
ScriptAddr g_current_context = 0;

void KillCaller(ScriptAddr context) {
  if (VmContext* c = ContextAt(context)) c->state = kKilled;
  SetStopFlag(true);
}

// The number of argument words the caller pushed, read from the clean-up
// instruction `add r7, $4k` at the return address (0 when there is none).
int32_t CallerArgumentCount(const VmContext& c) {
  uint32_t return_address = 0;
  uint16_t opcode_and_register = 0;
  uint32_t operand = 0;
  if (!Mem().Read32(c.r[7], return_address) || !Mem().Read16(return_address, opcode_and_register)) return 0;
  if (opcode_and_register != 0x773B || !Mem().Read32(return_address + 2, operand)) return 0;
  return static_cast<int32_t>(operand) / 4;
}

// Families whose handlers are not built yet answer every call with this.
uint32_t NotAvailable(int number) {
  ErrorBox(1, "%s : この機能はこのビルドでは使えません。", GetBuiltin(number).name);
  return 0;
}
}  // namespace

std::recursive_mutex& BuiltinLock() {
  static std::recursive_mutex lock;
  return lock;
}

ScriptAddr CurrentContext() { return g_current_context; }
void SetCurrentContext(ScriptAddr context) { g_current_context = context; }

void DispatchBuiltin(uint32_t number, ScriptAddr context) {
  if (number >= static_cast<uint32_t>(kBuiltinCount)) {
    ErrorBox(1, "不正な命令コード - #%d", static_cast<int>(number));
    KillCaller(context);
    return;
  }
  const BuiltinEntry& entry = GetBuiltin(static_cast<int>(number));
  VmContext* c = ContextAt(context);
  if (!c) return;
  if (Config().debug_mode && entry.argc != -1 && CallerArgumentCount(*c) != entry.argc) {
    ErrorBox(1, "%s - 引数の数が違います。", entry.name);
    KillCaller(context);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(BuiltinLock());
  const ScriptAddr slots = c->r[7] + 4;
  g_current_context = context;
  const uint32_t result = entry.handler ? entry.handler(BuiltinArgs(slots)) : NotAvailable(static_cast<int>(number));
  if (VmContext* target = ContextAt(g_current_context)) target->r[0] = result;
}

}  // namespace qelm
