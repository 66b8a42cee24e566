// The over composite of scaled BGRA32 rows reading their source pixels in
// place (at the walk's column offsets) against the same rows gathered first
// and drawn pixel by pixel: the span over arbitrary column lists, and
// scaled blits at every step phase, odd widths, mirrored, scaled up and
// down, from clipped sources, over noise and sprite-like sources with
// clear and opaque runs. SSE2 alone, with AVX2, and with AVX-512 where the
// processor has it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/rows_alpha.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;

// The vector forms a route runs: 0 SSE2 alone, 1 with AVX2, 2 also with
// AVX-512 where the processor has it.
constexpr int kRoutes = 3;
void UseRoute(int route) {
  kernels::UseAvx2Spans(route >= 1);
  kernels::UseAvx512Over(route >= 2);
}

// How a scaled blit draws its rows.
enum class Path { kPixels, kGathered, kInPlace };
void UsePath(Path p) {
  kernels::UseGatheredRows(p != Path::kPixels);
  kernels::UseColumnsRows(p == Path::kInPlace);
}

class OverColumns : public GraphicsTest {
 protected:
  void TearDown() override {
    UseRoute(kRoutes - 1);
    UsePath(Path::kInPlace);
    GraphicsTest::TearDown();
  }
};

// Alpha bytes of a sprite: clear and opaque runs of lengths 1 to 40 (past
// two registers of the widest form), ramps between them and lone pixels.
uint8_t SpriteAlpha(int32_t x, int32_t y) {
  const int32_t at = x + 7 * y;
  const int32_t run = at % 97;
  if (run < 40) return 0;
  if (run < 48) return static_cast<uint8_t>(run * 31);
  if (run < 88) return 255;
  if (run == 90) return 0;
  if (run == 93) return 255;
  return static_cast<uint8_t>(255 - run * 2);
}

// Noise pixels; sprite: alpha bytes from SpriteAlpha, clear pixels
// keeping noise in their colour bytes or all zero by turns.
void FillSource(Plane* p, std::mt19937& rng, bool sprite) {
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) {
      uint8_t* px = RawPixelAddress(p, x, y);
      for (int i = 0; i < 4; ++i) px[i] = static_cast<uint8_t>(rng());
      if (!sprite) continue;
      px[3] = SpriteAlpha(x, y);
      if (px[3] == 0 && (x / 16) % 2 == 1) std::memset(px, 0, 4);
    }
}

// Noise, with destination alphas 0 (colour left in or cleared) and 255.
void FillDestination(Plane* p, std::mt19937& rng) {
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) {
      uint8_t* px = RawPixelAddress(p, x, y);
      for (int i = 0; i < 4; ++i) px[i] = static_cast<uint8_t>(rng());
      const int32_t at = (x + 5 * y) % 11;
      if (at == 1) px[3] = 0;
      if (at == 2) std::memset(px, 0, 4);
      if (at == 3) px[3] = 255;
    }
}

// The span over column lists of every shape the walks make and more
// (repeats, steps back, far jumps), source pixels of every alpha onto
// destinations of every alpha, against the row's pixel step.
TEST_F(OverColumns, SpanMatchesThePixelStepForAnyColumnList) {
  using Row = kernels::BlendSrcAlpha<4, 4>;
  std::mt19937 rng(3);
  std::vector<uint8_t> src(4 * 600);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(rng());
  for (int i = 0; i < 512; ++i) src[4 * i + 3] = static_cast<uint8_t>(i);
  std::vector<uint8_t> dst(4 * 80);
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<uint8_t>(rng());
  for (int i = 0; i < 80; ++i) dst[4 * i + 3] = static_cast<uint8_t>(i * 37 % 5 == 0 ? 0 : i * 53);
  for (int route = 0; route < kRoutes; ++route) {
    UseRoute(route);
    for (uint8_t alpha : {255, 200, 1, 0}) {
      const BlendParam bp{7, 0, alpha, 0, 0, 0};
      const Row::State st = Row::Prepare(kernels::RowCall{&bp, nullptr, nullptr, nullptr});
      for (int32_t n = 0; n <= 70; ++n) {
        for (int shape = 0; shape < 3; ++shape) {
          std::vector<int32_t> cols(size_t(n) + 1);
          for (int32_t j = 0; j < n; ++j)
            cols[size_t(j)] = 4 * (shape == 0 ? j * 3 / 2 : shape == 1 ? 599 - j * 7 % 600 : int32_t(rng() % 600));
          std::vector<uint8_t> expected = dst, got = dst;
          for (int32_t j = 0; j < n; ++j) Row::Pixel(st, expected.data() + 4 * j, src.data() + cols[size_t(j)]);
          Row::ColumnsSpan(st, got.data(), src.data(), cols.data(), n);
          ASSERT_EQ(expected, got) << "route " << route << " alpha " << int(alpha) << " n " << n << " shape "
                                   << shape;
        }
      }
    }
  }
}

struct Geometry {
  const char* label;
  PlaneRect to;  // left > right / top > bottom: mirrored
  PlaneRect from;
};

// Source planes are 53 x 29, destinations 131 x 61.
constexpr Geometry kGeometries[] = {
    {"x2 from a clipped source", {3, 2, 83, 52}, {5, 4, 45, 29}},
    {"x1.5", {0, 0, 79, 43}, {0, 0, 53, 29}},
    {"x3 with an odd width", {1, 0, 130, 58}, {7, 3, 50, 22}},
    {"down to 0.7", {1, 1, 38, 21}, {0, 0, 53, 29}},
    {"down to a half", {2, 3, 29, 17}, {0, 0, 53, 29}},
    {"x1.3 mirrored left-right", {70, 0, 1, 38}, {0, 0, 53, 29}},
    {"x2 mirrored both ways", {107, 59, 1, 1}, {0, 0, 53, 29}},
    {"mirrored top-bottom, down", {0, 40, 40, 3}, {0, 0, 53, 29}},
    {"past the destination's edges", {-10, -5, 140, 70}, {0, 0, 53, 29}},
    {"beyond the source's edges", {0, 0, 120, 60}, {-8, -4, 60, 33}},
};

// Draws from src onto out, starting from base's bytes each time, on each
// path and expects the bytes of the pixel walk from the other two.
void ExpectPathsAgree(const Plane* base, Plane* out, Plane* src, const PlaneRect& to, const PlaneRect& from,
                      const BlendParam& bp, const std::string& what) {
  std::vector<uint8_t> walked;
  for (Path path : {Path::kPixels, Path::kGathered, Path::kInPlace}) {
    std::memcpy(out->pixels, base->pixels, base->ImageBytes());
    UsePath(path);
    BlendParam p = bp;
    ScaledBlit(out, &to, src, &from, nullptr, &p);
    std::vector<uint8_t> drawn(out->pixels, out->pixels + out->ImageBytes());
    if (path == Path::kPixels) walked = drawn;
    else ASSERT_EQ(walked, drawn) << what << " path " << int(path);
  }
}

TEST_F(OverColumns, ScaledBlitsMatchTheGatheredRowsAndThePixelWalk) {
  std::mt19937 rng(17);
  Plane* base = MakePlane(2, 131, 61, 32);
  Plane* out = MakePlane(3, 131, 61, 32);
  FillDestination(base, rng);
  for (bool sprite : {false, true}) {
    Plane* src = MakePlane(1, 53, 29, 32);
    FillSource(src, rng, sprite);
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (uint8_t alpha : {255, 200}) {
        const BlendParam bp{7, 0, alpha, 0, 0, 0};
        for (const Geometry& g : kGeometries)
          ExpectPathsAgree(base, out, src, g.to, g.from, bp,
                           std::string(g.label) + (sprite ? " sprite" : " noise") + " route " +
                               std::to_string(route) + " alpha " + std::to_string(alpha));
      }
    }
  }
}

// Every destination width from 1 to 70 from several source widths (so
// every phase of the 16.16 steps and every tail length), starting at
// offsets that move the runs across register boundaries, forward and
// mirrored.
TEST_F(OverColumns, EveryStepPhaseAndWidthMatchesThePixelWalk) {
  std::mt19937 rng(29);
  Plane* base = MakePlane(2, 80, 4, 32);
  Plane* out = MakePlane(3, 80, 4, 32);
  FillDestination(base, rng);
  Plane* src = MakePlane(1, 40, 3, 32);
  FillSource(src, rng, true);
  for (int route = 0; route < kRoutes; ++route) {
    UseRoute(route);
    for (int32_t sw : {1, 2, 3, 5, 16, 37}) {
      for (int32_t w = 1; w <= 70; ++w) {
        const int32_t x = w % 7;
        for (bool mirrored : {false, true}) {
          const PlaneRect to = mirrored ? PlaneRect{x + w, 0, x, 4} : PlaneRect{x, 0, x + w, 4};
          const PlaneRect from{40 - sw, 0, 40, 3};
          ExpectPathsAgree(base, out, src, to, from, BlendParam{7, 0, 255, 0, 0, 0},
                           "source width " + std::to_string(sw) + " width " + std::to_string(w) +
                               (mirrored ? " mirrored" : "") + " route " + std::to_string(route));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
