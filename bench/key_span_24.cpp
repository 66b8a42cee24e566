// The BGR24 source-key span alone beside memcpy of the same rows, both in
// the same iterations: a frame of rows (640x480, 1920x1080, in the last
// level cache) and one row drawn again and again (in L1, 512 times an
// iteration), at each vector width (widest 256 / 128: AVX2 and SSE2) and at
// each destination offset within a cache line's 32-byte half (0 and 7). The
// source is noise, so that blocks with a keyed pixel are rare and the span
// runs at its copy speed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "graphics/kernels/span_key_bytes.h"

namespace qelm {
namespace {

void KeySpan24VsMemcpy(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  const int widest = int(state.range(2));
  const size_t offset = size_t(state.range(3)), pitch = size_t(w) * 3;
  // One row is drawn again 512 times an iteration, so that the clock's
  // cost stays small beside it.
  const int32_t reps = h == 1 ? 512 : 1;
  const size_t step = h == 1 ? 0 : pitch;
  kernels::UseAvx2Spans(widest >= 256);
  std::vector<uint8_t> src(pitch * size_t(h) + 64), dst(pitch * size_t(h) + 64), peer(pitch * size_t(h) + 64);
  uint32_t x = 12345;
  for (uint8_t& b : src) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  uint8_t* d = dst.data() + offset;
  uint8_t* p = peer.data() + offset;
  const uint8_t* s = src.data();
  bench::TimeBesidePeer(
      state, double(w) * h * reps, "memcpy",
      [&] {
        for (int32_t y = 0; y < h * reps; ++y)
          kernels::KeyRunBgrBytesSpan<false>(d + step * size_t(y), s + step * size_t(y), w, 0);
        benchmark::ClobberMemory();
      },
      [&] {
        for (int32_t y = 0; y < h * reps; ++y) std::memcpy(p + step * size_t(y), s + step * size_t(y), pitch);
      });
  kernels::UseAvx2Spans(true);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "widest", "offset"});
  for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}, {640, 1}, {1920, 1}})
    for (int64_t widest : {256, 128})
      for (int64_t offset : {0, 7}) b->Args({w, h, widest, offset});
}

BENCHMARK(KeySpan24VsMemcpy)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
