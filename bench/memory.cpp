// memcpy of 1 MB through the builtin against a plain memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/builtin_families.h"
#include "support/direct_builtin_call.h"
#include "vm/builtins.h"

namespace {

// Times 1 MB copies and fills made through the script builtins, with std::memcpy on ordinary
// vectors as the baseline for the copy. The builtin cases install the builtins before looking one
// up by name, so either can run alone under a filter. All setup stays outside the timed loops, and
// throughput counts the bytes written.
constexpr uint32_t kBytes = 1 << 20;

void BM_MemcpyBuiltin(benchmark::State& state) {
  qelm::InstallGeneralBuiltins();
  const qelm::test::ScriptBlock src(kBytes), dst(kBytes);
  const qelm::test::DirectBuiltinCall memcpy_builtin("memcpy");
  for (auto _ : state) benchmark::DoNotOptimize(memcpy_builtin({dst.Addr(), src.Addr(), kBytes}));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyBuiltin);

void BM_MemcpyPlain(benchmark::State& state) {
  std::vector<uint8_t> src(kBytes, 1), dst(kBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    // Nothing reads dst, so this barrier keeps the compiler from treating the copy as a dead
    // store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyPlain);

void BM_MemsetBuiltin(benchmark::State& state) {
  qelm::InstallGeneralBuiltins();
  const qelm::test::ScriptBlock dst(kBytes);
  const qelm::test::DirectBuiltinCall memset_builtin("memset");
  for (auto _ : state) benchmark::DoNotOptimize(memset_builtin({dst.Addr(), 7, kBytes}));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemsetBuiltin);

}  // namespace
