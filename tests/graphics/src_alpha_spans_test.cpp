// The source-alpha and mask spans onto RGB555 and BGR24 (SSE2 alone, and
// with AVX2) against the pixel-by-pixel paths: gblit's rows against the
// rotated family's per-pixel kernels, gcopy's routines against the same
// blit done one column at a time. Every (source channel, destination
// channel, weight) triple is met, with the weight the same across a row
// (the all-0 and all-255 shortcuts) and varying within it; runs of every
// length around the vector widths start at odd columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/avx2_lanes.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_src_alpha_555.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;

// The two arithmetics: gblit (rows) and gcopy (its own routines).
enum class Route { kGblit, kGcopy };

// A cell with a whole-run form (on gcopy's route too where gcopy has a
// routine of its own for the cell, with the blitter object off): source
// and destination depths, and whether a mask plane weighs the source (else
// the source's own alpha byte).
struct Cell {
  int src_bpp, dst_bpp;
  bool masked;
  // Colours as RGB555 words (RGB555, RGB555A8) or as bytes.
  bool SrcWords() const { return src_bpp == 16 || (src_bpp == 24 && !masked); }
  bool DstWords() const { return dst_bpp == 16; }
};

constexpr Cell kCells[] = {{24, 16, false}, {16, 16, true}, {32, 16, false}, {32, 24, false}, {24, 24, true}};
constexpr Route kRoutes[] = {Route::kGblit, Route::kGcopy};

std::string Describe(const Cell& c, Route route, int avx2) {
  return std::to_string(c.src_bpp) + " onto " + std::to_string(c.dst_bpp) + (c.masked ? " masked" : "") + " route " +
         std::to_string(int(route)) + " avx2 " + std::to_string(avx2);
}

class SrcAlphaSpans : public test::CopyRoutineTest {
 protected:
  void SetUp() override {
    CopyRoutineTest::SetUp();
    Config().mmx = 0;  // gcopy's own routines, not the blitter object
    kernels::UseGatheredRows(false);  // the rotated walk is the pixel-by-pixel reference
  }
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    CopyRoutineTest::TearDown();
  }

  // A colour whose three channels are c rotated against each other: a word
  // with bit 15 from `high`, or three bytes.
  static uint32_t Colour(bool words, uint32_t c, uint32_t high) {
    if (words) return c | ((c + 7) & 31) << 5 | ((c + 19) & 31) << 10 | high << 15;
    return c | ((c + 85) & 255) << 8 | ((c + 170) & 255) << 16;
  }

  // Source pixel (x, y): its colour, and the weight byte in the source's
  // alpha byte or in the mask.
  static void PutSource(const Cell& cell, Plane* src, Plane* mask, int32_t x, int32_t y, uint32_t colour,
                        uint32_t weight) {
    if (mask) {
      PutPixel(src, x, y, colour);
      PutPixel(mask, x, y, weight);
    } else {
      PutPixel(src, x, y, (colour & (cell.SrcWords() ? 0xFFFFu : 0xFFFFFFu)) | weight << (cell.SrcWords() ? 16 : 24));
    }
  }

  // Draws src (the rectangle `from`) at (x, 0) of `dst` by the vector path
  // (whole rows) or by the pixel-by-pixel one.
  static void Draw(Route route, bool whole_rows, Plane* dst, int32_t x, Plane* src, Plane* mask,
                   const PlaneRect& from, const BlendParam& bp) {
    const int32_t w = from.right - from.left, h = from.bottom - from.top;
    if (route == Route::kGblit) {
      const PlaneRect to{x, 0, x + w, h};
      ASSERT_EQ(whole_rows ? ScaledBlit(dst, &to, src, &from, mask, &bp)
                           : RotatedBlit(dst, &to, src, &from, mask, &bp, 2048),
                1);
      return;
    }
    if (whole_rows) {
      ASSERT_EQ(CopyPlaneBlit(dst, x, 0, src, mask, &from, &bp), 1);
      return;
    }
    for (int32_t j = 0; j < w; ++j) {
      const PlaneRect column{from.left + j, from.top, from.left + j + 1, from.bottom};
      ASSERT_EQ(CopyPlaneBlit(dst, x + j, 0, src, mask, &column, &bp), 1);
    }
  }

  // Draws onto two copies of `base` by both paths and compares them byte for byte.
  void ExpectSame(Route route, Plane* base, int32_t x, Plane* src, Plane* mask, const PlaneRect& from,
                  const BlendParam& bp, const std::string& what) {
    Plane* runs = MakePlane(3, base->width, base->height, base->bpp);
    Plane* pixels = MakePlane(4, base->width, base->height, base->bpp);
    std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
    std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
    Draw(route, true, runs, x, src, mask, from, bp);
    Draw(route, false, pixels, x, src, mask, from, bp);
    ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes())) << what;
  }
};

// Source channels count along a row and destination channels down a column
// (every pair; RGB555 words set bit 15 in alternate columns and rows); each
// weight 0..255 once the same for every pixel and once varying within the
// row, so that every pixel meets every weight.
TEST_F(SrcAlphaSpans, EveryChannelPairAndWeightMatchesThePixelPaths) {
  for (const Cell& cell : kCells) {
    const int32_t w_side = cell.SrcWords() ? 32 : 256, h_side = cell.DstWords() ? 32 : 256;
    Plane* base = MakePlane(2, w_side, h_side, cell.dst_bpp);
    for (int32_t y = 0; y < h_side; ++y)
      for (int32_t x = 0; x < w_side; ++x) PutPixel(base, x, y, Colour(cell.DstWords(), uint32_t(y), uint32_t(y & 1)));
    Plane* src = MakePlane(1, w_side, h_side, cell.src_bpp);
    Plane* mask = cell.masked ? MakePlane(5, w_side, h_side, 8) : nullptr;
    for (Route route : kRoutes) {
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        kernels::UseAvx2Spans(avx2 == 1);
        for (uint32_t w = 0; w < 256; ++w) {
          for (bool varying : {false, true}) {
            for (int32_t y = 0; y < h_side; ++y)
              for (int32_t x = 0; x < w_side; ++x)
                PutSource(cell, src, mask, x, y, Colour(cell.SrcWords(), uint32_t(x), uint32_t(x & 1)),
                          varying ? (w + 37 * uint32_t(x) + 11 * uint32_t(y)) & 255 : w);
            const BlendParam bp{7, 0, 255, 0, 0, 0};
            ExpectSame(route, base, 0, src, mask, PlaneRect{0, 0, w_side, h_side}, bp,
                       Describe(cell, route, avx2) + " w " + std::to_string(w) + (varying ? " varying" : ""));
          }
        }
      }
    }
  }
}

// Runs of every length around the vector widths (4, 8 and 16 pixels), from
// odd source and destination columns, with alphas below 255.
TEST_F(SrcAlphaSpans, RunsOfEveryLengthFromOddColumns) {
  constexpr int32_t kWidth = 100, kHeight = 3;
  uint32_t seed = 99;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (const Cell& cell : kCells) {
    Plane* base = MakePlane(2, kWidth, kHeight, cell.dst_bpp);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) PutPixel(base, x, y, next());
    Plane* src = MakePlane(1, kWidth, kHeight, cell.src_bpp);
    Plane* mask = cell.masked ? MakePlane(5, kWidth, kHeight, 8) : nullptr;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t r = next();
        // Runs of 0 and 255 among the other weights.
        const uint32_t wb = (x / 16) % 3 == 0 ? r & 255 : (x / 16) % 3 == 1 ? 255 : (r & 1) * 255;
        PutSource(cell, src, mask, x, y, next(), wb);
      }
    for (Route route : kRoutes) {
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        kernels::UseAvx2Spans(avx2 == 1);
        for (uint8_t alpha : {255, 200, 1}) {
          for (int32_t left : {0, 1, 3}) {
            for (int32_t x : {0, 1, 2}) {
              for (int32_t n = 1; n <= 40; ++n) {
                const BlendParam bp{7, 0, alpha, 0, 0, 0};
                ExpectSame(route, base, x, src, mask, PlaneRect{left, 0, left + n, kHeight}, bp,
                           Describe(cell, route, avx2) + " alpha " + std::to_string(alpha) + " from " +
                               std::to_string(left) + " to " + std::to_string(x) + " width " + std::to_string(n));
              }
            }
          }
        }
      }
    }
  }
}

// The lane form of M(w, v) is the table for every weight and value.
TEST(SrcAlphaSpanArithmetic, LaneProductEqualsTheTableForEveryPair) {
  InitLookupTables();
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t v = 0; v < 256; v += 8) {
      alignas(16) uint16_t out[8];
      const __m128i vs = _mm_setr_epi16(short(v), short(v + 1), short(v + 2), short(v + 3), short(v + 4), short(v + 5),
                                        short(v + 6), short(v + 7));
      _mm_store_si128(reinterpret_cast<__m128i*>(out), kernels::MulLanes(_mm_set1_epi16(short(w)), vs));
      for (uint32_t k = 0; k < 8; ++k) ASSERT_EQ(out[k], MulTable[w * 256 + v + k]) << w << " x " << v + k;
    }
  }
}

// The AVX2 spans' form of M(w, v), one product's high half instead of a
// division, is the table for every weight and value.
__attribute__((target("avx2"))) void ExpectAvx2LaneProductsForWeight(uint32_t w) {
  for (uint32_t v = 0; v < 256; v += 16) {
    alignas(32) uint16_t out[16];
    __m256i vs = _mm256_set1_epi16(short(v));
    vs = _mm256_add_epi16(vs, _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), kernels::MulLanesAvx2(_mm256_set1_epi16(short(w)), vs));
    for (uint32_t k = 0; k < 16; ++k) ASSERT_EQ(out[k], MulTable[w * 256 + v + k]) << w << " x " << v + k;
  }
}

TEST(SrcAlphaSpanArithmetic, Avx2LaneProductEqualsTheTableForEveryPair) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  InitLookupTables();
  for (uint32_t w = 0; w < 256; ++w) ExpectAvx2LaneProductsForWeight(w);
}

}  // namespace
}  // namespace qelm
