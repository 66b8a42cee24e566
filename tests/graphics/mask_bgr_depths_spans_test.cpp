// Mask alpha between BGR24 and 32-bit pixels over whole runs (BGRA32 onto
// BGR24 by bytes, BGR24 onto BGRA32 by the over composite) against the
// per-pixel kernels: a scaled blit of an unscaled block runs the spans, a
// rotated blit by a whole turn the pixel operation on the same pixels. SSE2
// alone, with AVX2, and with the AVX-512 over span where the processor has
// it. gcopy's routine for BGRA32 onto BGR24 gives the same bytes as gblit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/blit.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;

struct Cell {
  int src_bpp, dst_bpp;
};
constexpr Cell kCells[] = {{32, 24}, {24, 32}};

// The vector forms a route runs: 0 SSE2 alone, 1 with AVX2, 2 also with
// the AVX-512 over span.
constexpr int kRoutes = 3;
void UseRoute(int route) {
  kernels::UseAvx2Spans(route >= 1);
  kernels::UseAvx512Over(route >= 2);
}

// A pixel of four bytes, b0 first.
uint32_t Bytes(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return (b0 & 255) | (b1 & 255) << 8 | (b2 & 255) << 16 | (b3 & 255) << 24;
}

std::string Describe(const Cell& c, int route, uint32_t alpha) {
  return std::to_string(c.src_bpp) + "->" + std::to_string(c.dst_bpp) + " route " + std::to_string(route) +
         " alpha " + std::to_string(alpha);
}

class MaskBgrDepthsSpans : public test::CopyRoutineTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    CopyRoutineTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    UseRoute(kRoutes - 1);
    CopyRoutineTest::TearDown();
  }

  // Blits `from` of src (with its mask) to `to` of two copies of base,
  // whole runs and pixel by pixel, and compares them byte for byte.
  void ExpectSame(Plane* base, Plane* src, Plane* mask, const PlaneRect& from, const PlaneRect& to, uint8_t alpha,
                  const std::string& what) {
    Plane* runs = MakePlane(3, base->width, base->height, base->bpp);
    Plane* pixels = MakePlane(4, base->width, base->height, base->bpp);
    std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
    std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
    const BlendParam bp{7, 0, alpha, 0, 0, 0};
    ASSERT_EQ(ScaledBlit(runs, &to, src, &from, mask, &bp), 1);
    ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, mask, &bp, 2048), 1);
    ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes())) << what;
  }
};

// Mask bytes count along a row and the destination's fourth byte (its
// alpha, where the over composite reads it) down a column, so every mask
// value meets every destination alpha; the colour bytes of both sides vary
// with both coordinates, and a BGRA32 source's fourth byte, which the
// mask rows do not read, jumps about. Blocks from odd columns with odd
// widths end the runs in every tail.
TEST_F(MaskBgrDepthsSpans, EveryMaskValueAndDestinationAlphaMatchesThePixelKernels) {
  constexpr int32_t kSide = 256;
  struct Geometry {
    int32_t sx, dx, width;
  };
  constexpr Geometry kGeometries[] = {{0, 0, kSide}, {3, 1, 250}, {1, 6, 13}, {5, 2, 71}};
  for (const Cell& c : kCells) {
    Plane* src = MakePlane(1, kSide, kSide, c.src_bpp);
    Plane* base = MakePlane(2, kSide, kSide, c.dst_bpp);
    Plane* mask = MakePlane(5, kSide, kSide, 8);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const int32_t xi = int32_t(x), yi = int32_t(y);
        PutPixel(src, xi, yi, Bytes(x * 5 + y, y * 3 + x * 7 + 1, x ^ (y * 11), x * 97 + y * 31));
        PutPixel(base, xi, yi, Bytes(y * 7 + x * 3, x * 13 + y, (y * 5) ^ x, y));
        PutPixel(mask, xi, yi, x);
      }
    }
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (const Geometry& g : kGeometries) {
        for (uint8_t alpha : {0, 1, 77, 128, 200, 254, 255}) {
          ExpectSame(base, src, mask, PlaneRect{g.sx, 0, g.sx + g.width, kSide},
                     PlaneRect{g.dx, 0, g.dx + g.width, kSide}, alpha,
                     Describe(c, route, alpha) + " from " + std::to_string(g.sx));
        }
      }
    }
  }
}

// Runs of every length around the vector widths (4, 8, 16 pixels) and the
// chunk of 64, from odd columns, with stretches of mask bytes that are all
// 0 or all 255 (which take the shortcuts a whole vector at a time) among
// noise.
TEST_F(MaskBgrDepthsSpans, RunsOfEveryLengthFromOddColumns) {
  constexpr int32_t kWidth = 160, kHeight = 3;
  uint32_t seed = 17;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    return seed >> 8 ^ seed << 24;
  };
  for (const Cell& c : kCells) {
    Plane* base = MakePlane(2, kWidth, kHeight, c.dst_bpp);
    Plane* src = MakePlane(1, kWidth, kHeight, c.src_bpp);
    Plane* mask = MakePlane(5, kWidth, kHeight, 8);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Destination alpha 0 in the first row, where a mask byte of 0 clears the pixel.
        PutPixel(base, x, y, y == 0 ? next() & 0xFFFFFF : next());
        PutPixel(src, x, y, next());
        const uint32_t r = next(), stretch = uint32_t(x / 16) % 4;
        PutPixel(mask, x, y, stretch == 0 ? r & 255 : stretch == 1 ? 255 : stretch == 2 ? 0 : (r & 1) * 255);
      }
    }
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (uint8_t alpha : {255, 200, 1, 0}) {
        for (int32_t left : {0, 1, 3}) {
          for (int32_t x : {0, 1, 2}) {
            for (int32_t n = 1; n <= 150; n += n < 40 || (n > 60 && n < 70) || n > 125 ? 1 : 7) {
              ExpectSame(base, src, mask, PlaneRect{left, 0, left + n, kHeight}, PlaneRect{x, 0, x + n, kHeight},
                         alpha, Describe(c, route, alpha) + " from " + std::to_string(left) + " to " +
                                    std::to_string(x) + " width " + std::to_string(n));
            }
          }
        }
      }
    }
  }
}

// gcopy's mask alpha from BGRA32 onto BGR24 runs its own rows: the same
// bytes as gblit's, on every route, for every mask value.
TEST_F(MaskBgrDepthsSpans, CopyRoutineMatchesTheBlitFromBgraOntoBgr) {
  constexpr int32_t kWidth = 256, kHeight = 8;
  uint32_t seed = 3;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 4; };
  Plane* src = MakePlane(1, kWidth, kHeight, 32);
  Plane* base = MakePlane(2, kWidth, kHeight, 24);
  Plane* mask = MakePlane(5, kWidth, kHeight, 8);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      PutPixel(src, x, y, next());
      PutPixel(base, x, y, next() & 0xFFFFFF);
      PutPixel(mask, x, y, uint32_t(x + 37 * y) & 255);
    }
  }
  Plane* copied = MakePlane(3, kWidth, kHeight, 24);
  Plane* blitted = MakePlane(4, kWidth, kHeight, 24);
  for (int route = 0; route < kRoutes; ++route) {
    UseRoute(route);
    for (uint8_t alpha : {255, 254, 128, 1}) {
      std::memcpy(copied->pixels, base->pixels, base->ImageBytes());
      std::memcpy(blitted->pixels, base->pixels, base->ImageBytes());
      const BlendParam bp{7, 0, alpha, 0, 0, 0};
      const PlaneRect from{1, 0, kWidth - 2, kHeight}, to{2, 0, kWidth - 1, kHeight};
      ASSERT_EQ(CopyPlaneBlit(copied, 2, 0, src, mask, &from, &bp), 1);
      ASSERT_EQ(ScaledBlit(blitted, &to, src, &from, mask, &bp), 1);
      ASSERT_EQ(0, std::memcmp(copied->pixels, blitted->pixels, base->ImageBytes())) << Describe({32, 24}, route, alpha);
    }
  }
}

}  // namespace
}  // namespace qelm
