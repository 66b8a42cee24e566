// getkey: the read on the window thread itself, and the round trip of a
// script thread's request through the window thread's queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/window_requests.h"
#include "host/builtin_families.h"
#include "support/direct_builtin_call.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace {

using qelm::test::DirectBuiltinCall;
using qelm::test::ScriptBlock;

// Times the same getkey call made directly and made while another thread acts as the window
// thread. Both benchmarks share one Setup, built on first use, whose block receives the keys. In
// the second, the helper thread must be serving before the first call and until the last has
// returned.
struct Setup {
  Setup() {
    qelm::InstallAllBuiltins();
    qelm::InstallGateway();
  }
  ScriptBlock keys{256};
};
Setup& S() {
  static Setup setup;
  return setup;
}

void BM_GetKeyOnTheWindowThread(benchmark::State& state) {
  Setup& s = S();
  const DirectBuiltinCall getkey("getkey");
  for (auto _ : state) benchmark::DoNotOptimize(getkey({s.keys.Addr()}));
}
BENCHMARK(BM_GetKeyOnTheWindowThread);

void BM_GetKeyThroughTheQueue(benchmark::State& state) {
  Setup& s = S();
  std::atomic<bool> stop{false}, ready{false};
  std::thread window([&] {
    qelm::SetWindowThread(true);
    // Set only after the thread has marked itself, so that no timed call starts without a window
    // thread.
    ready = true;
    while (!stop) qelm::WaitServingRequests(1);
    qelm::SetWindowThread(false);
  });
  while (!ready) std::this_thread::yield();
  const DirectBuiltinCall getkey("getkey");
  for (auto _ : state) benchmark::DoNotOptimize(getkey({s.keys.Addr()}));
  // Ends the serving loop; join must follow before the captured flags go out of scope.
  stop = true;
  window.join();
}
BENCHMARK(BM_GetKeyThroughTheQueue);

}  // namespace
