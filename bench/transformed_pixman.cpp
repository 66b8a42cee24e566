// Scaled and rotated blends beside pixman's composite through a transform
// with the NEAREST filter, both timed in the same iterations: source alpha
// 32 -> 32 against premultiplied OVER (scaled x2 and x1.5, and turned 30
// degrees), mask-plane alpha against OVER with a transformed a8 mask, add
// against ADD and constant alpha against OVER with a solid mask (scaled
// x2). Our side is gblit with its rows drawn pixel by pixel (path=0),
// gathered for the spans (path=1), or, for the rows that can, read in place
// by the span (path=2, the default); widest: the widest vector form the
// kernels may choose (512, 256: AVX2 alone, 128: SSE2 alone). Counters:
// Mpx (ours, destination pixels), pixman_Mpx and ratio = our speed over
// pixman's; run with --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>

#include "graphics_fixture.h"
#include "pixman_images.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_channel.h"
#include "graphics/kernels/span_key_bytes.h"
#include "graphics/plane_table.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using bench::Fill;
using bench::Words;

struct Case {
  const char* name;
  uint8_t mode, alpha;
  bool mask_plane;
  pixman_op_t op;
  pixman_format_code_t src_format, dst_format;
  bool solid_mask;  // pixman's mask: a solid alpha of the constant alpha
  double scale;     // destination size over source size
  int32_t angle;    // 2048 to a turn; 0: scaled only
  bool sprite_alpha = false;  // the source's alpha as a sprite's (SpriteAlpha), ours and pixman's
};

constexpr int32_t k30Degrees = 171;  // 30.06 degrees

const Case kCases[] = {
    {"scaled_src_alpha_32_x2", 7, 255, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 2.0, 0},
    {"scaled_src_alpha_32_x1.5", 7, 255, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 1.5, 0},
    {"rotated_src_alpha_32_30deg", 7, 255, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 1.0,
     k30Degrees},
    {"scaled_mask_alpha_32_x2", 7, 255, true, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, false, 2.0, 0},
    {"scaled_add_32_x2", 13, 255, false, PIXMAN_OP_ADD, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 2.0, 0},
    {"scaled_const_alpha_32_x2", 3, 128, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, true, 2.0, 0},
    {"rotated_const_alpha_32_30deg", 3, 128, false, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, true, 1.0,
     k30Degrees},
    // Scaled sprites: clear and opaque stripes.
    {"scaled_src_alpha_32_sprite_x2", 7, 255, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 2.0, 0,
     true},
    {"scaled_src_alpha_32_sprite_x1.5", 7, 255, false, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, false, 1.5,
     0, true},
};

using bench::PixmanImage;
using bench::Solid;

// Destination coordinates to source coordinates: a scale by 1 / scale, or
// a turn about the centre of the w x h picture.
pixman_transform_t TransformOf(const Case& c, int w, int h) {
  pixman_transform_t t;
  if (c.angle == 0) {
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / c.scale), pixman_double_to_fixed(1 / c.scale));
    return t;
  }
  const double a = c.angle * 2 * 3.14159265358979 / 2048;
  pixman_transform_init_translate(&t, pixman_int_to_fixed(-w / 2), pixman_int_to_fixed(-h / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(w / 2), pixman_int_to_fixed(h / 2));
  return t;
}

// Our side: the planes (source sw x sh), the BlendParam record and gblit's
// arguments.
struct Ours {
  ScriptAddr blend, args;
  BuiltinHandler gblit;
  Ours(const Case& c, int32_t w, int32_t h, int32_t sw, int32_t sh) {
    CreatePlane(10, w, h, 32);
    CreatePlane(11, sw, sh, 32);
    Fill(GetPlane(10));
    Fill(GetPlane(11));
    if (c.sprite_alpha) bench::SetSpriteAlpha(GetPlane(11));
    if (c.mask_plane) {
      CreatePlane(12, sw, sh, 8);
      Fill(GetPlane(12));
      AttachPlane(11, 12);
    }
    blend = Words({c.mode | uint32_t(c.alpha) << 16, 0, 0});
    args = Words({10, 0, 11, 0, blend, uint32_t(c.angle)});
    gblit = GetBuiltin(FindBuiltin("gblit")).handler;
  }
  ~Ours() {
    Mem().Free(blend);
    Mem().Free(args);
    for (uint32_t n : {10u, 11u, 12u}) FreePlaneSlot(n);
  }
};

void ChooseWidest(int64_t widest) {
  kernels::UseAvx512Over(widest >= 512);
  kernels::UseAvx512BothAlpha(widest >= 512);
  kernels::UseAvx512ChannelSpans(widest >= 512);
  kernels::UseAvx2Spans(widest >= 256);
}

void TransformedVsPixman(benchmark::State& state) {
  static bench::GraphicsSetup setup;
  const Case& c = kCases[state.range(0)];
  const int w = int(state.range(1)), h = int(state.range(2));
  const int sw = int(std::lround(w / c.scale)), sh = int(std::lround(h / c.scale));
  kernels::UseGatheredRows(state.range(3) != 0);
  kernels::UseColumnsRows(state.range(3) == 2);
  ChooseWidest(state.range(4));
  Ours ours(c, w, h, sw, sh);
  PixmanImage dst(c.dst_format, w, h, 1), src(c.src_format, sw, sh, 2), mask(PIXMAN_a8, sw, sh, 3);
  if (c.sprite_alpha) bench::SetPremultipliedAlpha(src, sw, bench::SpriteAlpha);
  const pixman_transform_t t = TransformOf(c, w, h);
  for (pixman_image_t* i : {src.image, mask.image}) {
    pixman_image_set_transform(i, &t);
    pixman_image_set_filter(i, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  pixman_image_t* solid = c.solid_mask ? Solid(uint32_t(c.alpha) << 24) : nullptr;
  pixman_image_t* pmask = c.mask_plane ? mask.image : solid;
  bench::TimeBesidePeer(
      state, double(w) * h, "pixman", [&] { benchmark::DoNotOptimize(ours.gblit(BuiltinArgs(ours.args))); },
      [&] { pixman_image_composite32(c.op, src.image, pmask, dst.image, 0, 0, 0, 0, 0, 0, w, h); });
  state.SetLabel(c.name);
  if (solid) pixman_image_unref(solid);
  ChooseWidest(512);
  kernels::UseGatheredRows(true);
  kernels::UseColumnsRows(true);
}

void AllCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"case", "w", "h", "path", "widest"});
  for (int64_t i = 0; i < int64_t(std::size(kCases)); ++i)
    for (auto [w, h] : {std::pair<int64_t, int64_t>{640, 480}, {1920, 1080}})
      for (int64_t widest : {512, 256, 128})
        for (int64_t path : {0, 1, 2}) b->Args({i, w, h, path, widest});
}

BENCHMARK(TransformedVsPixman)->Apply(AllCases)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelm
