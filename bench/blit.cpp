// gblit against pixman and memcpy: copy, colour key, 2x scale, mirror and
// rotation at 640x480 and 1920x1080, 32 and 16 bits, in megapixels per
// second of destination (the counter Mpx, per second); and the blend rows
// constant alpha, add, multiply and a mask-plane alpha at 640x480.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "graphics/blend.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using bench::Fill;
using bench::Words;
using Setup = bench::GraphicsSetup;

// The values travel as the integer benchmark argument "op" and are cast back in Gblit and Pixman,
// so reordering them changes the numbers in the reported run names.
enum Op { kCopy, kKey, kScale2x, kMirror, kRotate, kAlpha, kAdd, kMultiply, kMaskAlpha, kRotatedAlpha };
constexpr int32_t kAngle = 100;  // about 17.6 degrees

// The BlendParam record of an operation (0: a plain copy): mode, channels,
// alpha and amount bytes, key, colour.
ScriptAddr BlendOf(Op op) {
  // The first word packs mode in the low byte and alpha in bits 16 to 23: 3 | 128 << 16 is
  // 0x00800003. The caller frees a nonzero result.
  switch (op) {
    case kKey: return Words({1, 0x102030, 0});
    case kAlpha: case kRotatedAlpha: return Words({3 | 128 << 16, 0, 0});
    case kAdd: return Words({13 | 200 << 16, 0, 0});
    case kMultiply: return Words({15 | 255 << 16, 0, 0});
    case kMaskAlpha: return Words({7 | 255 << 16, 0, 0});
    default: return 0;
  }
}

void SetRate(benchmark::State& state, int64_t pixels) {
  // kIsRate divides the total by elapsed time. One 640x480 iteration adds 0.3072 Mpx.
  state.counters["Mpx"] = benchmark::Counter(static_cast<double>(pixels) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}

void Gblit(benchmark::State& state) {
  // Being static, the setup is built on the first run and kept for later ones.
  static Setup setup;
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t bpp = static_cast<int32_t>(state.range(2));
  const Op op = static_cast<Op>(state.range(3));
  // Halving the source makes the full destination a 2x enlargement: 1920x1080 is drawn from
  // 960x540.
  const int32_t sw = op == kScale2x ? w / 2 : w, sh = op == kScale2x ? h / 2 : h;
  CreatePlane(10, w, h, bpp);
  CreatePlane(11, sw, sh, bpp);
  Fill(GetPlane(11));
  ScriptAddr blend = BlendOf(op);
  // The mask matches the source's size, since it is attached to source plane 11, not to the
  // destination.
  if (op == kMaskAlpha) {
    CreatePlane(12, sw, sh, 8);
    Fill(GetPlane(12));
    AttachPlane(11, 12);
  }
  // The left edge is w and the right edge 0, and these swapped edges ask for the mirrored draw.
  ScriptAddr dst_rect = op == kMirror ? Words({uint32_t(w), 0, 0, uint32_t(h)}) : 0;
  int32_t angle = op == kRotate || op == kRotatedAlpha ? kAngle : 0;
  ScriptAddr args = Words({10, dst_rect, 11, 0, blend, uint32_t(angle)});
  // The builtin is looked up once, before the loop, so that only the draw is timed.
  BuiltinHandler gblit = GetBuiltin(FindBuiltin("gblit")).handler;
  for (auto _ : state) benchmark::DoNotOptimize(gblit(BuiltinArgs(args)));
  SetRate(state, int64_t{w} * h);
  // blend and dst_rect are 0 for operations that need no record, so only allocated ones are freed.
  for (ScriptAddr a : {blend, dst_rect, args})
    if (a) Mem().Free(a);
  FreePlaneSlot(10);
  FreePlaneSlot(11);
  if (op == kMaskAlpha) FreePlaneSlot(12);
}

void Pixman(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int bpp = static_cast<int>(state.range(2));
  const Op op = static_cast<Op>(state.range(3));
  const int sw = op == kScale2x ? w / 2 : w, sh = op == kScale2x ? h / 2 : h;
  pixman_format_code_t format = bpp == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_x1r5g5b5;
  // One 32-bit word per pixel is enough for either depth; 16-bit images use only half. Pixman
  // draws straight into these buffers, so they must outlive both images.
  std::vector<uint32_t> dbuf(size_t(w) * size_t(h)), sbuf(size_t(sw) * size_t(sh), 0x12345678);
  // Pixman needs row strides in multiples of four bytes, hence the rounding up.
  int dstride = ((w * bpp / 8) + 3) & ~3, sstride = ((sw * bpp / 8) + 3) & ~3;
  pixman_image_t* dst = pixman_image_create_bits(format, w, h, dbuf.data(), dstride);
  pixman_image_t* src = pixman_image_create_bits(format, sw, sh, sbuf.data(), sstride);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  if (op == kScale2x) {
    // Pixman's transform maps destination positions to source positions, so a factor of 0.5
    // enlarges twofold: destination column 600 reads source column 300.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  } else if (op == kMirror) {
    pixman_transform_init_scale(&t, pixman_int_to_fixed(-1), pixman_int_to_fixed(1));
    // Negating x alone would land left of the source; adding w afterwards brings it back, so at w
    // = 640 destination column 0 reads source column 639.
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(w), 0);
  } else if (op == kRotate) {
    // A full turn is 2048 units, so 100 units become about 0.307 radians.
    double a = kAngle * 2 * 3.14159265358979 / 2048;
    // The order matters: the centre moves to the origin, the rotation is applied there, and the
    // last step moves it back. Otherwise the image would turn about its top left corner.
    pixman_transform_init_translate(&t, pixman_int_to_fixed(-w / 2), pixman_int_to_fixed(-h / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(w / 2), pixman_int_to_fixed(h / 2));
  }
  pixman_image_set_transform(src, &t);
  // Nearest sampling reads one source pixel per destination pixel, without interpolation.
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    // This makes the compiler treat the written pixels as observed, so the work is not dropped.
    benchmark::ClobberMemory();
  }
  SetRate(state, int64_t{w} * h);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

void Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * size_t(state.range(2) / 8);
  // Filling both buffers touches their pages before timing starts.
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  SetRate(state, state.range(0) * state.range(1));
}

// Argument order must match the state.range indices the benchmarks read: w, h, bpp, op. Five
// operations give 20 runs.
void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> ops) {
  b->ArgNames({"w", "h", "bpp", "op"});
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
    for (int bpp : {32, 16})
      for (int op : ops) b->Args({w, h, bpp, op});
}

void BlendRows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "bpp", "op"});
  for (int bpp : {32, 16})
    for (int op : {kAlpha, kAdd, kMultiply, kMaskAlpha, kRotatedAlpha}) b->Args({640, 480, bpp, op});
}

BENCHMARK(Gblit)->Apply([](auto* b) { Sizes(b, {kCopy, kKey, kScale2x, kMirror, kRotate}); });
// The separate name keeps these rows apart from the plain Gblit rows, although the same function
// runs.
BENCHMARK(Gblit)->Name("GblitBlend")->Apply(BlendRows);
BENCHMARK(Pixman)->Apply([](auto* b) { Sizes(b, {kCopy, kScale2x, kMirror, kRotate}); });
// Memcpy never reads op; kCopy only fills the fourth argument.
BENCHMARK(Memcpy)->Apply([](auto* b) { Sizes(b, {kCopy}); });

}  // namespace
}  // namespace qelm
