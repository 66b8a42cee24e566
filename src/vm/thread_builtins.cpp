// Builtins 0 to 9: replacing and calling programs, exit, non-local jumps and
// the script threads.
#include <cstring>
#include <mutex>

#include "core/config.h"
#include "vm/builtins.h"
#include "vm/program_loader.h"
#include "vm/thread.h"
#include "vm/vm.h"
#include "vm/vm_families.h"

namespace qelm {

namespace {

constexpr uint32_t kMaxPathBytes = 260;

// The caller's thread: the script thread running the builtin, or (for a
// call from a thread that runs no script) the number its context carries.
int CallerThread() {
  if (CurrentScriptThread() >= 0) return CurrentScriptThread();
  const VmContext* c = ContextAt(CurrentContext());
  return c ? c->thread : -1;
}

// The builtin lock is let go while a builtin waits for another thread, which
// may itself be waiting for the lock at a builtin call. Handlers run under
// the lock the dispatcher took once.
class BuiltinLockGap {
 public:
  BuiltinLockGap() : caller_(CurrentContext()) { BuiltinLock().unlock(); }
  ~BuiltinLockGap() {
    BuiltinLock().lock();
    SetCurrentContext(caller_);
  }
  BuiltinLockGap(const BuiltinLockGap&) = delete;
  BuiltinLockGap& operator=(const BuiltinLockGap&) = delete;

 private:
  ScriptAddr caller_;
};

ScriptAddr LoadFromSlot(const BuiltinArgs& a) {
  const char* path = Mem().String(a.U(0), kMaxPathBytes + 1);
  return path ? LoadProgram(path, Config().program_size, Config().stack_size) : 0;
}

uint32_t Jump(const BuiltinArgs& a) {
  const int thread = CallerThread();
  if (ThreadContext(thread, ThreadTop(thread)) != CurrentContext()) return 0;
  const ScriptAddr context = LoadFromSlot(a);
  if (!context) return 0;
  if (!JumpContext(thread, context)) {
    FreeContext(context);
    return 0;
  }
  SetCurrentContext(context);  // the new program receives the result
  return 1;
}

uint32_t Call(const BuiltinArgs& a) {
  const int thread = CallerThread();
  if (ThreadContext(thread, ThreadTop(thread)) != CurrentContext()) return 0;
  const ScriptAddr context = LoadFromSlot(a);
  if (!context) return 0;
  if (!CallContext(thread, context)) {
    FreeContext(context);
    return 0;
  }
  return 1;
}

uint32_t Exit(const BuiltinArgs&) {
  if (VmContext* c = ContextAt(CurrentContext())) c->state = kKilled;
  return 0;
}

uint32_t SetJmp(const BuiltinArgs& a) {
  const VmContext* c = ContextAt(CurrentContext());
  if (!c) return 0;
  VmContext copy = *c;
  uint32_t return_address = 0;
  Mem().Read32(c->r[7], return_address);
  copy.pc = return_address;
  copy.r[0] = static_cast<uint32_t>(ThreadTop(CallerThread()));
  copy.r[7] = c->r[7] + 4;
  Mem().WriteRaw(a.U(0), &copy, sizeof copy);
  return 0;
}

// The buffer is script memory the program may have changed: it may only
// restore what setjmp saved of a context that is still where it was, and it
// never replaces the fields by which the host knows the context's blocks
// (the reference-count address, the program size and the stack size).
uint32_t LongJmp(const BuiltinArgs& a) {
  VmContext saved;
  if (!Mem().ReadRaw(a.U(0), &saved, sizeof saved)) return 0;
  const uint32_t value = a.U(1);  // the slots lie on a stack the unwinding may free
  const int thread = CallerThread();
  const int32_t depth = static_cast<int32_t>(saved.r[0]);
  if (saved.thread != thread || depth < 0 || ThreadTop(thread) < depth) return 0;
  const ScriptAddr target = ThreadContext(thread, depth);
  VmContext* t = ContextAt(target);
  if (!t || t->program_base != saved.program_base || t->stack_base != saved.stack_base ||
      static_cast<int32_t>(t->r[7]) > static_cast<int32_t>(saved.r[7]))
    return 0;
  UnwindThread(thread, depth);  // programs called since setjmp
  saved.ref_count = t->ref_count;
  saved.program_size = t->program_size;
  saved.stack_size = t->stack_size;
  *t = saved;
  SetCurrentContext(target);
  return value ? value : 1;
}

uint32_t ThdBegin(const BuiltinArgs& a) {
  int32_t stack = a.I(3);
  if (stack <= 0)
    stack = 0;
  else if (stack < 1024)
    stack = 1024;
  return static_cast<uint32_t>(BeginScriptThread(CurrentContext(), a.U(0), a.U(1), a.I(2) != 0, stack));
}

uint32_t ThdEnd(const BuiltinArgs& a) {
  const int number = a.I(0);
  if (number == CurrentScriptThread()) return static_cast<uint32_t>(EndScriptThread(number));
  BuiltinLockGap gap;
  return static_cast<uint32_t>(EndScriptThread(number));
}

uint32_t ThdSuspend(const BuiltinArgs& a) { return static_cast<uint32_t>(SuspendScriptThread(a.I(0))); }
uint32_t ThdResume(const BuiltinArgs& a) { return static_cast<uint32_t>(ResumeScriptThread(a.I(0))); }
uint32_t Sleep(const BuiltinArgs& a) { return static_cast<uint32_t>(SleepScriptThread(CallerThread(), a.U(0))); }

}  // namespace

void InstallThreadBuiltins() {
  SetBuiltinHandler(0, Jump);
  SetBuiltinHandler(1, Call);
  SetBuiltinHandler(2, Exit);
  SetBuiltinHandler(3, SetJmp);
  SetBuiltinHandler(4, LongJmp);
  SetBuiltinHandler(5, ThdBegin);
  SetBuiltinHandler(6, ThdEnd);
  SetBuiltinHandler(7, ThdSuspend);
  SetBuiltinHandler(8, ThdResume);
  SetBuiltinHandler(9, Sleep);
}

}  // namespace qelm
