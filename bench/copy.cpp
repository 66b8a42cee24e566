// gcopy's fast routines: plain copy, colour key, constant alpha and add at
// 640x480 and 1920x1080, 32 and 16 bits, with the MMX blitter route on and
// off, against memcpy of the same pixels, in megapixels of destination per
// second (the counter Mpx, per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "graphics_fixture.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using bench::Fill;
using bench::Words;
using Setup = bench::GraphicsSetup;

enum Op { kCopy, kKey, kAlpha, kAdd };

void SetRate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpx"] = benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}

// The BlendParam words of an operation: mode, channels, alpha, amount in the
// first word, then key and colour.
ScriptAddr BlendOf(Op op) {
  switch (op) {
    case kKey: return Words({1, 0x102030, 0});
    case kAlpha: return Words({3u | 128u << 16, 0, 0});
    case kAdd: return Words({13u | 200u << 16, 0, 0});
    default: return 0;
  }
}

void Gcopy(benchmark::State& state) {
  static Setup setup;
  bench::ChooseWidestFromEnvironment();
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t bpp = static_cast<int32_t>(state.range(2));
  const Op op = static_cast<Op>(state.range(3));
  const int32_t saved = Config().mmx;
  Config().mmx = static_cast<int32_t>(state.range(4));
  CreatePlane(10, w, h, bpp);
  CreatePlane(11, w, h, bpp);
  Fill(GetPlane(10));
  Fill(GetPlane(11));
  ScriptAddr blend = BlendOf(op);
  ScriptAddr args = Words({10, 0, 0, 11, 0, blend});
  BuiltinHandler gcopy = GetBuiltin(FindBuiltin("gcopy")).handler;
  for (auto _ : state) benchmark::DoNotOptimize(gcopy(BuiltinArgs(args)));
  SetRate(state, int64_t{w} * h);
  if (blend) Mem().Free(blend);
  Mem().Free(args);
  FreePlaneSlot(10);
  FreePlaneSlot(11);
  Config().mmx = saved;
}

void Memcpy(benchmark::State& state) {
  const size_t w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
  const size_t bytes = w * h * static_cast<size_t>(state.range(2)) / 8;
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  SetRate(state, static_cast<int64_t>(w * h));
}

// The plain copy beside memcpy in the same iterations, so that the
// machine's noise hits them alike: gcopy of a whole plane, memcpy of as
// many bytes between buffers of its own, and memcpy between the two planes'
// own pixels. The three take turns at going first, so that none always
// finds the caches as another left them. Counters: ratio = memcpy's speed /
// gcopy's (1.0: as fast), same_buffers = the same for the memcpy between
// the planes' pixels.
void CopyBesideMemcpy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  static Setup setup;
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t bpp = static_cast<int32_t>(state.range(2));
  CreatePlane(10, w, h, bpp);
  CreatePlane(11, w, h, bpp);
  Fill(GetPlane(10));
  Fill(GetPlane(11));
  const size_t bytes = GetPlane(11)->ImageBytes();
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  ScriptAddr args = Words({10, 0, 0, 11, 0, 0});
  BuiltinHandler gcopy = GetBuiltin(FindBuiltin("gcopy")).handler;
  auto timed = [](auto f) {
    const Clock::time_point t0 = Clock::now();
    f();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  double seconds[3] = {};
  auto run = [&](int which) {
    if (which == 0) return timed([&] { benchmark::DoNotOptimize(gcopy(BuiltinArgs(args))); });
    if (which == 1) return timed([&] { std::memcpy(dst.data(), src.data(), bytes); });
    return timed([&] { std::memcpy(GetPlane(10)->pixels, GetPlane(11)->pixels, bytes); });
  };
  int first = 0;
  for (auto _ : state) {
    double ours = 0;
    for (int k = 0; k < 3; ++k) {
      const int which = (first + k) % 3;
      const double s = run(which);
      seconds[which] += s;
      if (which == 0) ours = s;
    }
    first = (first + 1) % 3;
    state.SetIterationTime(ours);
  }
  state.counters["ratio"] = seconds[1] / seconds[0];
  state.counters["same_buffers"] = seconds[2] / seconds[0];
  SetRate(state, int64_t{w} * h);
  Mem().Free(args);
  FreePlaneSlot(10);
  FreePlaneSlot(11);
}

void Sizes(benchmark::internal::Benchmark* b, bool with_ops) {
  for (int64_t bpp : {32, 16}) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}}) {
      if (!with_ops) {
        b->Args({w, h, bpp});
        continue;
      }
      for (int64_t op : {kCopy, kKey, kAlpha, kAdd}) {
        // Only constant alpha calls the blitter; the others show the
        // setting costs nothing.
        for (int64_t mmx : {1, 0}) b->Args({w, h, bpp, op, mmx});
      }
    }
  }
}

BENCHMARK(Gcopy)->ArgNames({"w", "h", "bpp", "op", "mmx"})->Apply([](auto* b) { Sizes(b, true); });
BENCHMARK(Memcpy)->ArgNames({"w", "h", "bpp"})->Apply([](auto* b) { Sizes(b, false); });
BENCHMARK(CopyBesideMemcpy)->ArgNames({"w", "h", "bpp"})->Apply([](auto* b) { Sizes(b, false); })->UseManualTime();

}  // namespace
}  // namespace qelm
