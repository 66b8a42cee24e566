// The whole-run forms of source alpha and mask alpha between RGB555 and
// BGR24 / BGRX32 (SSE2 alone, with SSSE3 and with AVX2) against the per-pixel
// kernels of the rotated family: every (source channel, destination
// channel, weight) triple, runs of every length around the vector widths
// and the AVX2 chunk from odd columns, and a 24-bit plane drawn onto
// itself a few pixels ahead or behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

// A cell: source and destination depths; a 24-bit source onto 24 or 32
// bits is RGB555A8 and weighs itself, every other source has a mask plane.
struct Cell {
  int src_bpp, dst_bpp;
  bool Masked() const { return !(src_bpp == 24 && dst_bpp >= 24); }
  bool SrcWords() const { return src_bpp == 16 || !Masked(); }
  bool DstWords() const { return dst_bpp == 16; }
};

constexpr Cell kCells[] = {{16, 24}, {16, 32}, {24, 16}, {32, 16}, {24, 24}, {24, 32}};

// The vector forms a tier lets the spans choose: 0 SSE2 alone, 1 SSSE3, 2 AVX2.
constexpr int kTiers = 3;
void UseTier(int tier) {
  kernels::UseSsse3Spans(tier >= 1);
  kernels::UseAvx2Spans(tier >= 2);
}

std::string Describe(const Cell& c, int tier) {
  return std::to_string(c.src_bpp) + " onto " + std::to_string(c.dst_bpp) + " tier " + std::to_string(tier);
}

class AlphaAcrossDepthsSpans : public test::GraphicsTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    UseTier(kTiers - 1);
    GraphicsTest::TearDown();
  }

  // A colour whose channels are c rotated against each other: an RGB555
  // word with bit 15 from `high`, or three bytes and a fourth byte `high`.
  static uint32_t Colour(bool words, uint32_t c, uint32_t high) {
    if (words) return c | ((c + 7) & 31) << 5 | ((c + 19) & 31) << 10 | (high & 1) << 15;
    return c | ((c + 85) & 255) << 8 | ((c + 170) & 255) << 16 | (high & 255) << 24;
  }

  // Source pixel (x, y): its colour, and its weight byte in the mask or in
  // the RGB555A8 pixel's alpha byte.
  static void PutSource(const Cell& cell, Plane* src, Plane* mask, int32_t x, int32_t y, uint32_t colour,
                        uint32_t weight) {
    if (cell.Masked()) {
      PutPixel(src, x, y, colour);
      PutPixel(mask, x, y, weight);
    } else {
      PutPixel(src, x, y, (colour & 0xFFFF) | weight << 16);
    }
  }

  // Blits `from` of src to (x, 0) of two copies of base, whole runs and
  // pixel by pixel, and compares them byte for byte.
  void ExpectSame(Plane* base, int32_t x, Plane* src, Plane* mask, const PlaneRect& from, uint8_t alpha,
                  const std::string& what) {
    Plane* runs = MakePlane(3, base->width, base->height, base->bpp);
    Plane* pixels = MakePlane(4, base->width, base->height, base->bpp);
    std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
    std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
    const BlendParam bp{7, 0, alpha, 0, 0, 0};
    const PlaneRect to{x, 0, x + from.right - from.left, from.bottom - from.top};
    ASSERT_EQ(ScaledBlit(runs, &to, src, &from, mask, &bp), 1);
    ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, mask, &bp, 2048), 1);
    ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes())) << what;
  }
};

// Source channels count along a row and destination channels down a
// column (every pair; RGB555 words set bit 15 and BGRX32 pixels their
// fourth byte in a pattern); each weight 0..255 once the same for every
// pixel and once varying within the row.
TEST_F(AlphaAcrossDepthsSpans, EveryChannelPairAndWeightMatchesThePixelKernels) {
  for (const Cell& cell : kCells) {
    const int32_t w_side = cell.SrcWords() ? 32 : 256, h_side = cell.DstWords() ? 32 : 256;
    Plane* base = MakePlane(2, w_side, h_side, cell.dst_bpp);
    for (int32_t y = 0; y < h_side; ++y)
      for (int32_t x = 0; x < w_side; ++x)
        PutPixel(base, x, y, Colour(cell.DstWords(), uint32_t(y), uint32_t(x * 7 + y)));
    Plane* src = MakePlane(1, w_side, h_side, cell.src_bpp);
    Plane* mask = cell.Masked() ? MakePlane(5, w_side, h_side, 8) : nullptr;
    for (int tier = 0; tier < kTiers; ++tier) {
      UseTier(tier);
      for (uint32_t w = 0; w < 256; ++w) {
        for (bool varying : {false, true}) {
          for (int32_t y = 0; y < h_side; ++y)
            for (int32_t x = 0; x < w_side; ++x)
              PutSource(cell, src, mask, x, y, Colour(cell.SrcWords(), uint32_t(x), uint32_t(x + 3 * y)),
                        varying ? (w + 37 * uint32_t(x) + 11 * uint32_t(y)) & 255 : w);
          ExpectSame(base, 0, src, mask, PlaneRect{0, 0, w_side, h_side}, 255,
                     Describe(cell, tier) + " w " + std::to_string(w) + (varying ? " varying" : ""));
        }
      }
    }
  }
}

// Runs of every length around the vector widths (8 and 16 pixels) and the
// AVX2 chunk (64), from odd source and destination columns, with alphas
// below 255 and runs of weights 0 and 255 among the others.
TEST_F(AlphaAcrossDepthsSpans, RunsOfEveryLengthFromOddColumns) {
  constexpr int32_t kWidth = 160, kHeight = 3;
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    return seed >> 8 ^ seed << 24;
  };
  for (const Cell& cell : kCells) {
    Plane* base = MakePlane(2, kWidth, kHeight, cell.dst_bpp);
    Plane* src = MakePlane(1, kWidth, kHeight, cell.src_bpp);
    Plane* mask = cell.Masked() ? MakePlane(5, kWidth, kHeight, 8) : nullptr;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        PutPixel(base, x, y, next());
        const uint32_t r = next();
        const uint32_t wb = (x / 16) % 3 == 0 ? r & 255 : (x / 16) % 3 == 1 ? 255 : (r & 1) * 255;
        PutSource(cell, src, mask, x, y, next(), wb);
      }
    for (int tier = 0; tier < kTiers; ++tier) {
      UseTier(tier);
      for (uint8_t alpha : {255, 200, 1, 0}) {
        for (int32_t left : {0, 1, 3}) {
          for (int32_t x : {0, 1, 2}) {
            for (int32_t n = 1; n <= 150; n += n < 40 || (n > 60 && n < 70) || n > 125 ? 1 : 7) {
              ExpectSame(base, x, src, mask, PlaneRect{left, 0, left + n, kHeight}, alpha,
                         Describe(cell, tier) + " alpha " + std::to_string(alpha) + " from " + std::to_string(left) +
                             " to " + std::to_string(x) + " width " + std::to_string(n));
            }
          }
        }
      }
    }
  }
}

// An RGB555A8 plane drawn onto itself as BGR24, ahead of and behind its
// source by up to more than one AVX2 chunk: each pixel reads what the
// pixels before it wrote, as the pixel-by-pixel walk does.
TEST_F(AlphaAcrossDepthsSpans, RunsOntoTheSamePlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 300;
  uint32_t seed = 5;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
  Plane* a = MakePlane(1, kWidth, 1, 24);
  Plane* b = MakePlane(2, kWidth, 1, 24);
  for (int tier = 0; tier < kTiers; ++tier) {
    UseTier(tier);
    for (int32_t shift = -70; shift <= 70; ++shift) {
      if (shift == 0) continue;
      for (int32_t x = 0; x < kWidth; ++x) {
        PutPixel(a, x, 0, next());
        PutPixel(b, x, 0, RawPixel(a, x, 0));
      }
      const int32_t from_left = shift > 0 ? 0 : -shift, to_left = shift > 0 ? shift : 0;
      const int32_t n = kWidth - (shift > 0 ? shift : -shift);
      const PlaneRect from{from_left, 0, from_left + n, 1}, to{to_left, 0, to_left + n, 1};
      const BlendParam bp{7, 0, 200, 0, 0, 0};
      ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
      ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
      for (int32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0)) << "tier " << tier << " shift " << shift << " at " << x;
    }
  }
}

}  // namespace
}  // namespace qelm
