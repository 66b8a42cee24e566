// The cost of the script-thread machinery: a tight loop run by a script
// thread against the same loop run by RunSlice in a plain loop, one builtin
// call made by a script thread (trap, dispatcher, builtin lock, handler and
// the thread's pass between slices), and the round trip of one request to
// the window thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/gateway.h"
#include "host/window_requests.h"
#include "support/vm_asm.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;

constexpr uint32_t kIterations = 1000000;

// add, cmp, jne per pass; then the outermost leave ends the program.
ScriptAddr CountingLoop() {
  ScriptAddr c = CreateContext(256, 4096);
  Asm a(c);
  Asm::Label loop = a.NewLabel();
  a.I(kEnter, 0).RI(kMovRI, 1, 0).RI(kMovRI, 2, kIterations);
  a.Bind(loop).RI(kAddRI, 1, 1).R(kCmpRR, 1, 2).J(kJne, loop).I(kLeave, 0);
  a.Install();
  return c;
}

void Report(benchmark::State& state) {
  state.counters["instructions/s"] =
      benchmark::Counter(3.0 * kIterations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoopByRunSlice(benchmark::State& state) {
  SetStopFlag(false);
  for (auto _ : state) {
    ScriptAddr c = CountingLoop();
    while (ContextAt(c)->state == kRunning) RunSlice(c);
    FreeContext(c);
  }
  Report(state);
}
BENCHMARK(BM_LoopByRunSlice)->Unit(benchmark::kMillisecond);

void BM_LoopByScriptThread(benchmark::State& state) {
  ClearThreadTable();
  for (auto _ : state) {
    if (CreateScriptThread(CountingLoop(), false) < 0) state.SkipWithError("no thread");
    while (LiveThreadCount() > 0) std::this_thread::yield();
  }
  StopAllThreads();
  Report(state);
}
BENCHMARK(BM_LoopByScriptThread)->Unit(benchmark::kMillisecond)->UseRealTime();

uint32_t Echo(const BuiltinArgs& a) { return a.U(0); }

// A program that calls a builtin `calls` times through its stub: push,
// call, trap, ret, add r7; then counts down and loops.
ScriptAddr BuiltinLoop(uint32_t calls, uint16_t number) {
  ScriptAddr c = CreateContext(256, 4096);
  Asm a(c);
  Asm::Label loop = a.NewLabel(), stub = a.NewLabel();
  a.I(kEnter, 0).RI(kMovRI, 1, calls);
  a.Bind(loop).R(kPushR, 1, 1).J(kCallA, stub).RI(kAddRI, 7, 4).RI(kAddRI, 1, 0xFFFFFFFFu);
  a.RI(kCmpRI, 1, 0).J(kJne, loop).I(kLeave, 0);
  a.Bind(stub).Trap(number).Op(kRet);
  a.Install();
  return c;
}

// Time per builtin call of a script thread that does nothing else.
void BM_BuiltinByScriptThread(benchmark::State& state) {
  // Enough calls that the start of the thread and its 5 ms pause at the end
  // weigh little.
  constexpr uint32_t kCalls = 2000000;
  const int number = FindBuiltin("abs");
  const BuiltinHandler saved = GetBuiltin(number).handler;
  SetBuiltinHandler(number, Echo);
  SetBuiltinHook(DispatchBuiltin);
  ClearThreadTable();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (CreateScriptThread(BuiltinLoop(kCalls, static_cast<uint16_t>(number)), false) < 0)
      state.SkipWithError("no thread");
    while (LiveThreadCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  StopAllThreads();
  SetBuiltinHandler(number, saved);
  SetBuiltinHook(NullBuiltinHook);
  state.counters["ns/call"] = elapsed.count() / (static_cast<double>(state.iterations()) * kCalls);
}
BENCHMARK(BM_BuiltinByScriptThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// One request from this thread to a window thread that serves its queue.
void BM_WindowRequestRoundTrip(benchmark::State& state) {
  std::atomic<bool> serving{true}, ready{false};
  std::thread window([&] {
    SetWindowThread(true);
    ready = true;
    while (serving) WaitServingRequests(1);
    SetWindowThread(false);
  });
  while (!ready) std::this_thread::yield();
  for (auto _ : state) benchmark::DoNotOptimize(SendMainWindowMessage(kWmUser + 115, 1, 2));
  serving = false;
  window.join();
}
BENCHMARK(BM_WindowRequestRoundTrip)->UseRealTime();

}  // namespace
}  // namespace qelm
