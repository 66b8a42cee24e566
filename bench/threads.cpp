// The cost of the script-thread machinery: a tight loop run by a script
// thread against the same loop run by RunSlice in a plain loop, and the
// round trip of one request to the window thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/window_requests.h"
#include "support/vm_asm.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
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
