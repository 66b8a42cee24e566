// The filters and the turned quad mapping over a 640 x 480 32-bit plane.
#include <benchmark/benchmark.h>

#include <cstring>

#include "graphics/graphics_run.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "support/direct_builtin_call.h"

namespace {

using qelm::test::DirectBuiltinCall;

// Times image builtins by calling them directly by name on two planes of the same size. Each
// benchmark only picks a name and argument words; Run prepares the planes, repeats the call and
// turns the iterations into a pixel rate. The planes are shared by all the benchmarks and stay for
// the life of the process.
constexpr int32_t kWidth = 640, kHeight = 480;

// Planes 1 (destination) and 2 (a patterned source), made once.
void PreparePlanes() {
  static bool done = false;
  if (done) return;
  done = true;
  qelm::InitLookupTables();
  qelm::InstallAllBuiltins();
  qelm::CreatePlane(1, kWidth, kHeight, 32);
  qelm::CreatePlane(2, kWidth, kHeight, 32);
  qelm::Plane* s = qelm::GetPlane(2);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Unsigned wrap-around scatters the small sums over all 32 bits. Pixels with equal sums
      // match: (13, 0) and (0, 7) both give 91.
      const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u;
      std::memcpy(qelm::RawPixelAddress(s, x, y), &v, 4);
    }
}

void Run(benchmark::State& state, const char* name, std::initializer_list<uint32_t> args) {
  PreparePlanes();
  // Comes after PreparePlanes, which installs the builtins that the name refers to.
  DirectBuiltinCall call(name);
  for (auto _ : state) benchmark::DoNotOptimize(call(args));
  // One call counts as 640 * 480 = 307200 pixels, or 0.3072 Mpixel.
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_BlurRows(benchmark::State& state) { Run(state, "blur", {1, 0, 0, 2, 0, static_cast<uint32_t>(state.range(0))}); }
void BM_BlurColumns(benchmark::State& state) {
  // The sign selects the direction; 8 is passed as the word 0xFFFFFFF8.
  Run(state, "blur", {1, 0, 0, 2, 0, static_cast<uint32_t>(-state.range(0))});
}
void BM_Smooth(benchmark::State& state) { Run(state, "smooth", {1, 0, 2, 0, 0xFFFFFFFFu}); }
void BM_SmoothKeyed(benchmark::State& state) { Run(state, "smooth", {1, 0, 2, 0, 0x000000}); }
void BM_Mosaic(benchmark::State& state) {
  Run(state, "mosaic", {1, 0, 0, 2, 0, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(0))});
}
void BM_Rotate(benchmark::State& state) { Run(state, "rotate", {1, 0, 2, 0, 300, 0xFFFFFFFFu}); }

BENCHMARK(BM_BlurRows)->Arg(1)->Arg(8)->Arg(127);
BENCHMARK(BM_BlurColumns)->Arg(1)->Arg(8);
BENCHMARK(BM_Smooth);
BENCHMARK(BM_SmoothKeyed);
BENCHMARK(BM_Mosaic)->Arg(4)->Arg(16);
BENCHMARK(BM_Rotate);

}  // namespace
