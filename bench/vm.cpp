// Interpreter speed on hand-assembled loops, and the cost of one builtin call
// (trap, dispatcher, lock, handler, return).
#include <benchmark/benchmark.h>

#include "support/vm_asm.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;

// A counting loop of `iterations` passes: add, cmp, jne (3 instructions each).
ScriptAddr CountingLoop(uint32_t iterations) {
  ScriptAddr c = CreateContext(256, 256);
  Asm a(c);
  Asm::Label loop = a.NewLabel();
  a.RI(kMovRI, 1, 0).RI(kMovRI, 2, iterations);
  a.Bind(loop).RI(kAddRI, 1, 1).R(kCmpRR, 1, 2).J(kJne, loop).I(kLeave, 0);
  a.Install();
  return c;
}

void BM_InterpreterLoop(benchmark::State& state) {
  SetStopFlag(false);
  const uint32_t iterations = 1000000;
  for (auto _ : state) {
    ScriptAddr c = CountingLoop(iterations);
    while (ContextAt(c)->state == kRunning) RunSlice(c);
    benchmark::DoNotOptimize(ContextAt(c)->r[1]);
    FreeContext(c);
  }
  state.counters["instructions/s"] =
      benchmark::Counter(3.0 * iterations * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

// Memory traffic: sums an array of 4096 words through indexed loads.
void BM_InterpreterLoads(benchmark::State& state) {
  SetStopFlag(false);
  const uint32_t words = 4096;
  ScriptAddr data = Mem().Allocate(words * 4, true);
  ScriptAddr c = CreateContext(256, 256);
  Asm a(c);
  Asm::Label loop = a.NewLabel();
  a.RI(kMovRI, 0, 0).RI(kMovRI, 1, data).RI(kMovRI, 2, data + words * 4);
  a.Bind(loop).R(kLdIndL, 3, 1).R(kAddRR, 0, 3).RI(kAddRI, 1, 4).R(kCmpRR, 1, 2).J(kJne, loop).I(kLeave, 0);
  a.Install();
  const VmContext start = *ContextAt(c);
  for (auto _ : state) {
    *ContextAt(c) = start;
    while (ContextAt(c)->state == kRunning) RunSlice(c);
    benchmark::DoNotOptimize(ContextAt(c)->r[0]);
  }
  state.counters["instructions/s"] =
      benchmark::Counter(5.0 * words * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  FreeContext(c);
  Mem().Free(data);
}
BENCHMARK(BM_InterpreterLoads)->Unit(benchmark::kMicrosecond);

uint32_t Echo(const BuiltinArgs& a) { return a.U(0); }

// One builtin call per pass: push, call stub, trap, dispatcher, ret, add r7.
void BM_BuiltinRoundTrip(benchmark::State& state) {
  SetStopFlag(false);
  SetBuiltinHook(DispatchBuiltin);
  const int number = 193;
  BuiltinHandler saved = GetBuiltin(number).handler;
  SetBuiltinHandler(number, Echo);
  ScriptAddr c = CreateContext(256, 256);
  Asm a(c);
  Asm::Label loop = a.NewLabel(), stub = a.NewLabel();
  a.I(kEnter, 0).Bind(loop).I(kPushI, 7).J(kCallA, stub).RI(kAddRI, 7, 4).J(kJmp, loop);
  a.Bind(stub).Trap(number).Op(kRet);
  a.Install();
  for (auto _ : state) RunSlice(c);  // each slice ends at the trap
  SetBuiltinHandler(number, saved);
  SetBuiltinHook(NullBuiltinHook);
  FreeContext(c);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuiltinRoundTrip);

}  // namespace
}  // namespace qelm
