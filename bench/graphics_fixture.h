// Shared set-up of the graphics benchmarks: the tables and builtins a blit
// needs, script-memory words, and planes filled with a fixed noise.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "graphics/blitter_objects.h"
#include "graphics/blitter_sse2.h"
#include "graphics/color.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_channel.h"
#include "graphics/kernels/span_key_bytes.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "host/builtin_families.h"
#include "vm/builtins.h"

namespace qelm::bench {

struct GraphicsSetup {
  GraphicsSetup() {
    InitLookupTables();
    BuildColorDistanceTables();
    InstallAllBuiltins();
    ChooseBlitter();
  }
};

// The widest vector form the kernels may choose: QELM_BENCH_WIDEST=256
// runs every operation as on a processor with AVX2 but not AVX-512, 128 as
// on one with SSE2 alone, ssse3 as on one with SSSE3 but not AVX2; unset,
// the processor's widest.
inline void ChooseWidestFromEnvironment() {
  const char* v = std::getenv("QELM_BENCH_WIDEST");
  const bool ssse3 = v && std::strcmp(v, "ssse3") == 0;
  const int widest = ssse3 ? 128 : v ? std::atoi(v) : 512;
  kernels::UseSsse3Spans(ssse3 || widest > 128);
  kernels::UseAvx512Over(widest >= 512);
  kernels::UseAvx512BothAlpha(widest >= 512);
  kernels::UseAvx512ChannelSpans(widest >= 512);
  kernels::UseAvx512AlphaSpans(widest >= 512);
  blt::sse2::UseAvx512BlitterRows(widest >= 512);
  kernels::UseAvx2Spans(widest >= 256);
}

// The words written into a new block of script memory.
inline ScriptAddr Words(std::initializer_list<uint32_t> words) {
  ScriptAddr a = Mem().Allocate(static_cast<uint32_t>(4 * words.size()), true);
  uint32_t i = 0;
  for (uint32_t w : words) Mem().Write32(a + 4 * i++, w);
  return a;
}

// Fills a plane's pixels with the same noise every time.
inline void Fill(Plane* p) {
  uint32_t x = 12345;
  for (size_t i = 0; i < p->ImageBytes(); ++i) {
    x = x * 1103515245 + 12345;
    p->pixels[i] = static_cast<uint8_t>(x >> 16);
  }
}

// A sprite's alpha at column x: clear and opaque stripes of a 64-pixel
// tile with a four-pixel ramp at each edge, as titles' sprites are mostly
// clear or opaque.
inline uint8_t SpriteAlpha(int x) {
  const int at = x % 64;
  if (at < 8 || at >= 56) return 0;
  if (at < 12) return uint8_t(64 * (at - 8) + 32);
  if (at >= 52) return uint8_t(64 * (55 - at) + 32);
  return 255;
}

// Sets the alpha byte (the last byte) of every pixel of p to SpriteAlpha of
// its column.
inline void SetSpriteAlpha(Plane* p) {
  const int bytes = p->BytesPerPixel();
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) RawPixelAddress(p, x, y)[bytes - 1] = SpriteAlpha(x);
}

// Makes a destination key hit every pixel on every run: the colour bytes of
// every pixel of the 24- or 32-bit plane dst set to rgb (a 32-bit pixel
// keeps its fourth byte), and every entry of the 8-bit source's colour
// table rgb too, so that what is drawn is the key again.
inline void FillKeyEverywhere(Plane* dst, Plane* src, uint32_t rgb) {
  for (int32_t y = 0; y < dst->height; ++y)
    for (int32_t x = 0; x < dst->width; ++x) {
      uint8_t* p = RawPixelAddress(dst, x, y);
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(rgb >> (8 * i));
    }
  uint32_t entries[256];
  for (uint32_t& e : entries) e = rgb;
  SetPlanePalette(src, 0, 256, entries);
}

// Runs `ours` and then `peer` in every iteration, on the same buffers, and
// sets the counters Mpx (ours), <peer_name>_Mpx and ratio (ours' speed over
// the peer's) for `pixels` per run. The iteration's manual time is ours.
template <typename Ours, typename Peer>
void TimeBesidePeer(benchmark::State& state, double pixels, const std::string& peer_name, Ours ours, Peer peer) {
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  double ours_s = 0, peer_s = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ours();
    const Clock::time_point t1 = Clock::now();
    peer();
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    ours_s += seconds(t0, t1);
    peer_s += seconds(t1, t2);
    state.SetIterationTime(seconds(t0, t1));
  }
  const double all = pixels * double(state.iterations());
  state.counters["Mpx"] = all / ours_s / 1e6;
  state.counters[peer_name + "_Mpx"] = all / peer_s / 1e6;
  state.counters["ratio"] = peer_s / ours_s;
}

}  // namespace qelm::bench
