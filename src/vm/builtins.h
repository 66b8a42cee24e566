// The builtin table and the dispatcher every builtin call passes through.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>

#include "vm/script_memory.h"

namespace qelm {

// The argument slots of one builtin call: 32-bit words in script memory,
// slot 0 the first argument. A slot that cannot be read reads as 0.
class BuiltinArgs {
 public:
  explicit BuiltinArgs(ScriptAddr slots) : slots_(slots) {}
  uint32_t U(int i) const {
    uint32_t v = 0;
    Mem().Read32(slots_ + 4u * static_cast<uint32_t>(i), v);
    return v;
  }
  int32_t I(int i) const { return static_cast<int32_t>(U(i)); }
  float F(int i) const {
    uint32_t v = U(i);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  ScriptAddr Address() const { return slots_; }
  // The address of slot i (for variable-count builtins).
  ScriptAddr SlotAddress(int i) const { return slots_ + 4u * static_cast<uint32_t>(i); }

 private:
  ScriptAddr slots_;
};

inline uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

using BuiltinHandler = uint32_t (*)(const BuiltinArgs& args);

struct BuiltinEntry {
  const char* name;
  BuiltinHandler handler;  // nullptr while the family is not built
  int32_t argc;            // -1: variable count
};

inline constexpr int kBuiltinCount = 313;

// The table in its fixed order; a builtin's position is its number.
const BuiltinEntry& GetBuiltin(int number);
// Installs the handler of builtin `number` (families call this from their
// Install function). Returns false for a number outside the table.
bool SetBuiltinHandler(int number, BuiltinHandler handler);
// The number of the builtin named `name`, or -1.
int FindBuiltin(const char* name);

// The dispatcher installed as the VM's builtin hook.
void DispatchBuiltin(uint32_t number, ScriptAddr context);

// The one lock under which every builtin runs (reentrant).
std::recursive_mutex& BuiltinLock();
// The context of the builtin call in progress; valid under the lock.
// jump and longjmp replace it with the context that receives the result.
ScriptAddr CurrentContext();
void SetCurrentContext(ScriptAddr context);

}  // namespace qelm
