#include "vm/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/window_requests.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {

namespace {

// One slot of the table. The thread reads its own slot without a lock; the
// fields it reads are atomics. `handle` and `finished` change under the
// table lock (creation and reaping) and by the thread's own end.
struct ScriptThread {
  std::thread handle;
  std::atomic<bool> has_handle{false};
  std::atomic<bool> finished{false};     // the thread procedure has returned
  std::atomic<bool> released{false};     // false while created suspended
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> suspend{0};
  std::atomic<uint32_t> wake{0};
  std::array<std::atomic<ScriptAddr>, kContextStackDepth> stack{};
  std::atomic<int32_t> top{0};
  std::atomic<uint32_t> generation{0};   // counts the threads the slot has had

  void Zero() {
    finished = false;
    released = false;
    running = 0;
    suspend = 0;
    wake = 0;
    for (auto& c : stack) c = 0;
    top = 0;
  }
};

// Never destroyed: threads may still be reaped at process exit.
ScriptThread* const g_table = new ScriptThread[kThreadCount];
std::mutex g_table_lock;  // creation and reaping of handles
thread_local int t_thread_number = -1;
std::atomic<void (*)()> g_request_close{nullptr};
std::atomic<void (*)(int)> g_thread_begun{nullptr};
std::atomic<int> g_runnable{0};  // script threads that run slices
std::atomic<void (*)(int, EndPause)> g_end_pause_hook{nullptr};

// Set while StopAllThreads waits for the threads to end.
std::mutex g_stop_wait_lock;
std::condition_variable g_stop_wait_changed;
bool g_stop_waiting = false;  // under g_stop_wait_lock

void SetStopWaiting(bool waiting) {
  {
    std::lock_guard<std::mutex> guard(g_stop_wait_lock);
    g_stop_waiting = waiting;
  }
  if (waiting) g_stop_wait_changed.notify_all();
}

// The pause a thread makes after its loop: 5 ms, ended early while
// StopAllThreads waits for the threads (the stop flag is set then, no thread
// can start and every thread is on its way out). True when cut short.
bool PauseAfterLoop() {
  std::unique_lock<std::mutex> lock(g_stop_wait_lock);
  return g_stop_wait_changed.wait_for(lock, std::chrono::milliseconds(5), [] { return g_stop_waiting; });
}

void ReportEndPause(int number, EndPause phase) {
  if (auto hook = g_end_pause_hook.load()) hook(number, phase);
}

std::mutex g_retired_lock;
std::vector<ScriptAddr> g_retired;  // contexts of threads that ended with the run

void Retire(ScriptAddr context) {
  if (!context) return;
  std::lock_guard<std::mutex> guard(g_retired_lock);
  g_retired.push_back(context);
}

bool ValidNumber(int n) { return n >= 0 && n < kThreadCount; }
// A slot the operations may act on: a thread that has not been reaped.
ScriptThread* Slot(int n) { return ValidNumber(n) && g_table[n].has_handle ? &g_table[n] : nullptr; }

void ReleaseGate(ScriptThread& slot) {
  slot.released = true;
  slot.released.notify_all();
}

void SleepMs(int ms) {
  if (ms <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Script threads run below the window thread's priority.
void LowerPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 1); }

// Joins a finished thread and frees its slot (under the table lock).
void Reap(ScriptThread& slot) {
  if (slot.handle.joinable()) slot.handle.join();
  slot.has_handle = false;
  slot.Zero();
}

// What the procedure does with a context that has ended (state 1): return
// its result to the program below, or report that the bottom one ended.
bool ReturnToCaller(ScriptThread& slot, ScriptAddr ended) {
  const int32_t top = slot.top;
  if (top <= 0) return false;
  const uint32_t result = ContextAt(ended)->r[0];
  FreeContext(ended);
  slot.stack[static_cast<size_t>(top)] = 0;
  slot.top = top - 1;
  if (VmContext* below = ContextAt(slot.stack[static_cast<size_t>(top - 1)])) below->r[0] = result;
  return true;
}

// How a script thread shares the processors. While no more script threads
// run slices than there are processors, each has one of its own and gives
// it up only when it has to wait; the system's scheduler keeps the window
// thread and other processes going. When more want to run, a thread gives
// up its processor after each quantum of running time, so that every
// runnable script thread gets its turn at a finer grain than the
// scheduler's own time slices.
class ProcessorShare {
 public:
  ~ProcessorShare() { SetRunnable(false); }
  void SetRunnable(bool on) {
    if (on == runnable_) return;
    runnable_ = on;
    g_runnable.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
  }
  void AfterSlice() {
    if (g_runnable.load(std::memory_order_relaxed) <= Processors()) return;
    if (++passes_ % kPassesPerClockRead != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_turn_ < kQuantum) return;
    std::this_thread::yield();
    last_turn_ = std::chrono::steady_clock::now();
  }

 private:
  static constexpr auto kQuantum = std::chrono::microseconds(250);
  static constexpr unsigned kPassesPerClockRead = 16;

  static int Processors() {
    static const int count = [] {
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
      return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return count;
  }

  bool runnable_ = false;
  unsigned passes_ = 0;
  std::chrono::steady_clock::time_point last_turn_ = std::chrono::steady_clock::now();
};

// Runs one pass for a running context: waits out a wake time, skips while
// suspended (giving up the processor), otherwise one slice.
void RunPass(ScriptThread& slot, ScriptAddr context, ProcessorShare& share) {
  const uint32_t wake = slot.wake;
  if (wake != 0) {
    if (static_cast<int32_t>(wake - TickCount()) > 0) {
      share.SetRunnable(false);
      SleepMs(1);
      return;
    }
    slot.wake = 0;
  }
  const bool suspended = slot.suspend > 0;
  share.SetRunnable(!suspended);
  if (!suspended) RunSlice(context);
  if (!IsAppActive())
    SleepMs(1);
  else if (suspended)
    SleepMs(0);
  else
    share.AfterSlice();
}

// The loop of the thread procedure: runs the top program until the stop
// flag is set, the thread is ended or its last program ends.
void RunPrograms(ScriptThread& slot) {
  ProcessorShare share;
  while (!IsStopSet() && slot.running) {
    const ScriptAddr context = slot.stack[static_cast<size_t>(slot.top.load())];
    const VmContext* c = ContextAt(context);
    if (!c) break;
    if (c->state == kRunning) {
      RunPass(slot, context, share);
    } else if (c->state == kEnded) {
      if (!ReturnToCaller(slot, context)) break;
    } else {  // killed by exit (a runtime error has set the stop flag already)
      SetStopFlag(true);
      if (auto close = g_request_close.load()) close();
      break;
    }
  }
}

void ScriptThreadProc(int number) {
  ScriptThread& slot = g_table[number];
  slot.released.wait(false);
  t_thread_number = number;
  if (slot.stack[static_cast<size_t>(slot.top.load())] != 0) {
    LowerPriority();
    SleepMs(0);
    RunPrograms(slot);
    ReportEndPause(number, EndPause::kBegins);
    ReportEndPause(number, PauseAfterLoop() ? EndPause::kCutShort : EndPause::kRanOut);
    // A thread that ends with its run (the stop flag) leaves its programs
    // to the run's teardown, so the memory they hold (the save data may lie
    // in a program's data) stays until the teardown has written it back.
    const bool run_ends = IsStopSet();
    for (int32_t d = slot.top; d >= 0; --d) {
      const ScriptAddr context = slot.stack[static_cast<size_t>(d)].exchange(0);
      if (run_ends)
        Retire(context);
      else
        FreeContext(context);
    }
  }
  slot.finished = true;
  WakeWindowThread();  // a window thread waiting for this end looks again at once
}

// Frees the slots of threads that have ended (under the table lock).
void ReapFinished() {
  for (int n = 0; n < kThreadCount; ++n)
    if (g_table[n].has_handle && g_table[n].finished) Reap(g_table[n]);
}

// Waits until thread `number` has finished. Gives up (false) when the stop
// flag is set or the waiting script thread has been ended itself.
bool WaitForEnd(ScriptThread& slot, uint32_t generation) {
  const int me = t_thread_number;
  for (;;) {
    const uint64_t wakes = WindowWakeCount();
    if (slot.finished || slot.generation != generation) return true;
    if (IsStopSet() || (me >= 0 && !g_table[me].running)) return false;
    WaitServingRequests(1, wakes);
  }
}

bool AllFinished() {
  for (int n = 0; n < kThreadCount; ++n)
    if (g_table[n].has_handle && !g_table[n].finished) return false;
  return true;
}

// Serves the window queue until every thread has finished or `give_up` says so.
template <typename GiveUp>
void WaitUntilAllFinished(GiveUp give_up) {
  for (;;) {
    const uint64_t wakes = WindowWakeCount();
    if (AllFinished() || give_up()) return;
    WaitServingRequests(1, wakes);
  }
}
}  // namespace

uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int CreateScriptThread(ScriptAddr context, bool start_suspended) {
  if (IsStopSet() || !context) return -1;
  VmContext* c = ContextAt(context);
  if (!c) return -1;
  std::lock_guard<std::mutex> guard(g_table_lock);
  ReapFinished();
  int number = 0;
  while (number < kThreadCount && g_table[number].has_handle) ++number;
  if (number == kThreadCount) return -1;
  ScriptThread& slot = g_table[number];
  slot.Zero();
  c->thread = number;
  slot.stack[0] = context;
  slot.running = 1;
  slot.released = !start_suspended;
  ++slot.generation;
  slot.has_handle = true;  // before the thread runs: its builtins look the slot up
  try {
    slot.handle = std::thread(ScriptThreadProc, number);
  } catch (const std::system_error&) {
    slot.has_handle = false;
    slot.Zero();
    return -1;
  }
  return number;
}

int BeginScriptThread(ScriptAddr parent, uint32_t function, uint32_t argument, bool suspended,
                      int32_t stack_bytes) {
  if (IsStopSet()) return -1;
  const ScriptAddr clone = CloneContext(parent, stack_bytes);
  VmContext* c = ContextAt(clone);
  if (!c) return -1;
  c->r[7] -= 8;
  Mem().Write32(c->r[7], 0xFFFFFFFFu);  // the return address that ends the thread
  Mem().Write32(c->r[7] + 4, argument);
  c->pc = function;
  const int number = CreateScriptThread(clone, true);
  if (number < 0) {
    FreeContext(clone);
    return -1;
  }
  g_table[number].suspend = suspended ? 1 : 0;
  if (auto begun = g_thread_begun.load()) begun(number);
  ReleaseGate(g_table[number]);
  return number;
}

int EndScriptThread(int number) {
  if (IsStopSet()) return 0;
  ScriptThread* slot = Slot(number);
  if (!slot) return 0;
  const uint32_t generation = slot->generation;
  slot->running = 0;
  ReleaseGate(*slot);
  if (number == t_thread_number) return 1;  // it ends after this builtin
  if (!WaitForEnd(*slot, generation)) return 0;
  std::lock_guard<std::mutex> guard(g_table_lock);
  if (slot->has_handle && slot->finished && slot->generation == generation) Reap(*slot);
  return 1;
}

int SuspendScriptThread(int number) {
  if (IsStopSet()) return -1;
  ScriptThread* slot = Slot(number);
  return slot ? slot->suspend.fetch_add(1) + 1 : -1;
}

int ResumeScriptThread(int number) {
  if (IsStopSet()) return -1;
  ScriptThread* slot = Slot(number);
  if (!slot) return -1;
  int32_t count = slot->suspend;
  while (count > 0 && !slot->suspend.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

int SleepScriptThread(int number, uint32_t milliseconds) {
  if (IsStopSet()) return 0;
  ScriptThread* slot = Slot(number);
  if (!slot) return 0;
  const uint32_t wake = TickCount() + milliseconds;
  slot->wake = wake ? wake : 1;  // 0 means no wake time
  return 1;
}

int JumpContext(int number, ScriptAddr context) {
  if (IsStopSet() || !context) return 0;
  ScriptThread* slot = Slot(number);
  VmContext* c = ContextAt(context);
  if (!slot || !c) return 0;
  auto& entry = slot->stack[static_cast<size_t>(slot->top.load())];
  if (!entry) return 0;
  c->thread = number;
  FreeContext(entry.exchange(context));
  return 1;
}

int CallContext(int number, ScriptAddr context) {
  if (IsStopSet() || !context) return 0;
  ScriptThread* slot = Slot(number);
  VmContext* c = ContextAt(context);
  if (!slot || !c) return 0;
  const int32_t top = slot->top;
  if (top + 1 >= kContextStackDepth) return 0;
  c->thread = number;
  slot->stack[static_cast<size_t>(top + 1)] = context;
  slot->top = top + 1;
  return 1;
}

int UnwindThread(int number, int depth) {
  ScriptThread* slot = Slot(number);
  if (!slot || depth < 0 || depth > slot->top) return 0;
  for (int32_t d = slot->top; d > depth; --d) FreeContext(slot->stack[static_cast<size_t>(d)].exchange(0));
  slot->top = depth;
  return 1;
}

void ClearThreadTable() {
  std::lock_guard<std::mutex> guard(g_table_lock);
  for (int n = 0; n < kThreadCount; ++n)
    if (!g_table[n].has_handle) g_table[n].Zero();
  SetStopFlag(false);
}

void StopAllThreads() {
  SetStopWaiting(true);  // before the flag: a thread that sees the flag finds it set
  SetStopFlag(true);
  bool any = false;
  for (int n = 0; n < kThreadCount; ++n) any = any || g_table[n].has_handle;
  if (any) {
    // Give the threads up to 500 ms to notice the flag, then let threads
    // that were created suspended run to their end as well.
    const uint32_t start = TickCount();
    WaitUntilAllFinished([&] { return TickCount() - start >= 500; });
    for (int n = 0; n < kThreadCount; ++n)
      if (g_table[n].has_handle) ReleaseGate(g_table[n]);
    WaitUntilAllFinished([] { return false; });
    std::lock_guard<std::mutex> guard(g_table_lock);
    for (int n = 0; n < kThreadCount; ++n)
      if (g_table[n].has_handle) Reap(g_table[n]);
  }
  SetStopWaiting(false);
  SetStopFlag(false);
}

void FreeRetiredContexts() {
  std::vector<ScriptAddr> contexts;
  {
    std::lock_guard<std::mutex> guard(g_retired_lock);
    contexts.swap(g_retired);
  }
  for (ScriptAddr c : contexts) FreeContext(c);
}

int CurrentScriptThread() { return t_thread_number; }
bool ThreadSlotInUse(int number) { return Slot(number) != nullptr; }
bool ThreadRunning(int number) {
  const ScriptThread* slot = Slot(number);
  return slot && !slot->finished;
}
int ThreadTop(int number) {
  const ScriptThread* slot = Slot(number);
  return slot ? slot->top.load() : -1;
}
ScriptAddr ThreadContext(int number, int depth) {
  const ScriptThread* slot = Slot(number);
  if (!slot || depth < 0 || depth >= kContextStackDepth) return 0;
  return slot->stack[static_cast<size_t>(depth)];
}
int ThreadSuspendCount(int number) {
  const ScriptThread* slot = Slot(number);
  return slot ? slot->suspend.load() : -1;
}
int LiveThreadCount() {
  int count = 0;
  for (int n = 0; n < kThreadCount; ++n) count += g_table[n].has_handle && !g_table[n].finished;
  return count;
}

void SetCloseRequestHook(void (*request_close)()) { g_request_close = request_close; }
void SetThreadBeginHook(void (*begun)(int number)) { g_thread_begun = begun; }
void SetEndPauseHook(void (*hook)(int number, EndPause phase)) { g_end_pause_hook = hook; }

}  // namespace qelm
