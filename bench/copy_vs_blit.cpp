// gcopy's fast routines against gblit doing the same operation on the same
// planes, both timed in the same iterations so that the machine's noise
// hits them alike, at 640x480 and 1920x1080. Counters: Mpx (gcopy),
// gblit_Mpx and ratio = gcopy's speed / gblit's; run with
// --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>

#include <iterator>

#include "graphics_fixture.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using bench::Fill;
using bench::Words;

struct Operation {
  const char* name;
  uint8_t mode, alpha;
  int bpp;                      // of the destinations, and of the source unless src_bpp is given
  int src_bpp = 0;
  bool masked = false;          // the source has a mask plane
  bool key_everywhere = false;  // a destination key that hits every pixel
};

const Operation kOperations[] = {
    {"const_alpha_32", 3, 128, 32}, {"const_alpha_16", 3, 128, 16}, {"const_alpha_key_32", 4, 128, 32},
    {"const_alpha_key_16", 4, 128, 16}, {"tint_32", 5, 128, 32}, {"tint_16", 5, 128, 16},
    {"tint_key_32", 6, 128, 32}, {"tint_key_16", 6, 128, 16}, {"add_32", 13, 200, 32},
    {"add_16", 13, 200, 16},
    {"mask_alpha_32_24", 7, 255, 24, 32, true},
    // The BGR24 colour keys.
    {"src_key_24", 1, 0, 24}, {"dst_key_24", 2, 0, 24},
    // The destination key from an 8-bit source, onto noise (few hits) and
    // onto the key everywhere.
    {"dst_key_8_24", 2, 0, 24, 8}, {"dst_key_8_32", 2, 0, 32, 8},
    {"dst_key_8_24_hits", 2, 0, 24, 8, false, true}, {"dst_key_8_32_hits", 2, 0, 32, 8, false, true},
    // The tint from an 8-bit source, plain and keyed.
    {"tint_8_24", 5, 128, 24, 8}, {"tint_8_32", 5, 128, 32, 8},
    {"tint_key_8_24", 6, 128, 24, 8}, {"tint_key_8_32", 6, 128, 32, 8},
    // Add from an 8-bit source.
    {"add_8_24", 13, 200, 24, 8}, {"add_8_32", 13, 200, 32, 8},
    // 8-bit pages, and paletted sprites by mask and by destination alpha.
    {"const_alpha_8_8", 3, 128, 8}, {"tint_8_8", 5, 128, 8}, {"add_8_8", 13, 200, 8},
    {"mask_alpha_8_32", 7, 255, 32, 8, true}, {"dst_alpha_8_32", 8, 255, 32, 8},
};

// The key 0x102030 (rare in the noise) and the tint colour 0x3080C0.
constexpr uint32_t kKey = 0x102030, kColour = 0x3080C0;

void CopyVsBlit(benchmark::State& state) {
  static bench::GraphicsSetup setup;
  bench::ChooseWidestFromEnvironment();
  const Operation& op = kOperations[state.range(0)];
  const int32_t w = int32_t(state.range(1)), h = int32_t(state.range(2));
  for (uint32_t n : {10u, 11u, 12u}) {
    CreatePlane(n, w, h, n == 11 && op.src_bpp ? op.src_bpp : op.bpp);
    Fill(GetPlane(n));
  }
  if (op.masked) {
    CreatePlane(13, w, h, 8);
    Fill(GetPlane(13));
    AttachPlane(11, 13);
  }
  if (op.key_everywhere)
    for (uint32_t n : {10u, 12u}) bench::FillKeyEverywhere(GetPlane(n), GetPlane(11), kKey);
  const ScriptAddr blend = Words({op.mode | uint32_t(op.alpha) << 16, kKey, kColour});
  const ScriptAddr copy_args = Words({10, 0, 0, 11, 0, blend}), blit_args = Words({12, 0, 11, 0, blend, 0});
  const BuiltinHandler gcopy = GetBuiltin(FindBuiltin("gcopy")).handler;
  const BuiltinHandler gblit = GetBuiltin(FindBuiltin("gblit")).handler;
  bench::TimeBesidePeer(
      state, double(w) * h, "gblit", [&] { benchmark::DoNotOptimize(gcopy(BuiltinArgs(copy_args))); },
      [&] { benchmark::DoNotOptimize(gblit(BuiltinArgs(blit_args))); });
  state.SetLabel(op.name);
  for (ScriptAddr a : {blend, copy_args, blit_args}) Mem().Free(a);
  for (uint32_t n : {10u, 11u, 12u, 13u}) FreePlaneSlot(n);
}

void AllOperations(benchmark::internal::Benchmark* b) {
  b->ArgNames({"op", "w", "h"});
  for (int64_t i = 0; i < int64_t(std::size(kOperations)); ++i)
    for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}}) b->Args({i, w, h});
}

BENCHMARK(CopyVsBlit)->Apply(AllOperations)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
