// The whole-run (SSE2) forms of the 32-bit and RGB555 blend rows against the
// per-pixel kernels: every pair of source and destination channel values,
// several alphas, and blits of a plane onto itself a few pixels ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

class RowsSpans : public GraphicsTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    GraphicsTest::TearDown();
  }
};

constexpr uint8_t kSpanModes[] = {3, 5, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Source bytes count up along a row, destination bytes down a column, so one
// 256 x 256 blit meets every (source, destination) pair in every byte.
TEST_F(RowsSpans, EveryBytePairMatchesThePixelKernels) {
  Plane* src = MakePlane(1, 256, 256, 32);
  Plane* base = MakePlane(2, 256, 256, 32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      PutPixel(src, x, y, uint32_t(x) * 0x01010101u ^ 0x00FF0000u);
      PutPixel(base, x, y, uint32_t(y) * 0x01010101u ^ 0x0000FF00u);
    }
  Plane* runs = MakePlane(3, 256, 256, 32);
  Plane* pixels = MakePlane(4, 256, 256, 32);
  for (int run = 0; run < 2 * int(sizeof kSpanModes); ++run) {
    const int avx2 = run % 2;
    const uint8_t mode = kSpanModes[run / 2];
    kernels::UseAvx2Spans(avx2 == 1);  // the SSE2 spans alone, then with AVX2 where there is one
    for (uint8_t alpha : {1, 77, 128, 254, 255}) {
      std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
      std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
      BlendParam bp{mode, 0, alpha, 0, 0, 0x2080C0};
      ASSERT_EQ(ScaledBlit(runs, nullptr, src, nullptr, nullptr, &bp), 1);
      ASSERT_EQ(RotatedBlit(pixels, nullptr, src, nullptr, nullptr, &bp, 2048), 1);
      ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
          << "mode " << int(mode) << " alpha " << int(alpha) << " avx2 " << avx2;
    }
  }
}

// RGB555: channels are independent, so a 32 x 32 blit whose source field
// values count along a row and destination values down a column meets every
// pair; alternate columns and rows set bit 15, and the three fields are
// rotated against each other so that they differ within a pixel.
TEST_F(RowsSpans, EveryFieldPairOfRgb555MatchesThePixelKernels) {
  Plane* src = MakePlane(1, 32, 32, 16);
  Plane* base = MakePlane(2, 32, 32, 16);
  auto word = [](uint32_t c, uint32_t high) { return c | ((c + 7) & 31) << 5 | ((c + 19) & 31) << 10 | high; };
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      PutPixel(src, int32_t(x), int32_t(y), word(x, (x & 1) << 15));
      PutPixel(base, int32_t(x), int32_t(y), word(y, (y & 1) << 15));
    }
  Plane* runs = MakePlane(3, 32, 32, 16);
  Plane* pixels = MakePlane(4, 32, 32, 16);
  for (uint8_t mode : kSpanModes) {
    for (uint8_t alpha : {0, 1, 77, 128, 254, 255}) {
      if (mode == 3 && (alpha == 0 || alpha == 255)) continue;  // refused, or a copy
      std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
      std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
      BlendParam bp{mode, 0, alpha, 0, 0, 0x2080C0};
      ASSERT_EQ(ScaledBlit(runs, nullptr, src, nullptr, nullptr, &bp), 1);
      ASSERT_EQ(RotatedBlit(pixels, nullptr, src, nullptr, nullptr, &bp, 2048), 1);
      ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
          << "mode " << int(mode) << " alpha " << int(alpha);
    }
  }
}

// The mask row of source alpha on RGB555 and BGR24: for every weight, every
// pair of source and destination values (fields of RGB555 words, with bit
// 15 set in alternate columns and rows; bytes of BGR24 pixels).
TEST_F(RowsSpans, MaskWeightsMatchThePixelKernelsForEveryPair) {
  struct Depth {
    int bpp;
    int32_t side;
  };
  for (const Depth& depth : {Depth{16, 32}, Depth{24, 256}}) {
    const int32_t n = depth.side;
    Plane* src = MakePlane(1, n, n, depth.bpp);
    Plane* base = MakePlane(2, n, n, depth.bpp);
    Plane* mask = MakePlane(5, n, n, 8);
    auto value = [&](uint32_t c, uint32_t high) {
      if (depth.bpp == 24) return c | ((c + 85) & 255) << 8 | ((c + 170) & 255) << 16;
      return c | ((c + 7) & 31) << 5 | ((c + 19) & 31) << 10 | high;
    };
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        PutPixel(src, x, y, value(uint32_t(x), uint32_t(x & 1) << 15));
        PutPixel(base, x, y, value(uint32_t(y), uint32_t(y & 1) << 15));
      }
    Plane* runs = MakePlane(3, n, n, depth.bpp);
    Plane* pixels = MakePlane(4, n, n, depth.bpp);
    for (uint8_t alpha : {255, 128}) {
      for (uint32_t m = 0; m < 256; ++m) {
        std::memset(mask->pixels, int(m), mask->ImageBytes());
        if (m % 5 == 1) mask->pixels[m % n] = uint8_t(255 - m);  // weights differ within a row
        std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
        std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
        BlendParam bp{7, 0, alpha, 0, 0, 0};
        ASSERT_EQ(ScaledBlit(runs, nullptr, src, nullptr, mask, &bp), 1);
        ASSERT_EQ(RotatedBlit(pixels, nullptr, src, nullptr, mask, &bp, 2048), 1);
        ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
            << depth.bpp << " bits, alpha " << int(alpha) << " mask " << m;
      }
    }
  }
}

// Source alpha between depths with whole-run forms (BGRA32 onto BGR24,
// RGB555A8 onto RGB555): every alpha byte against many colour pairs.
TEST_F(RowsSpans, SourceAlphaAcrossDepthsMatchesThePixelKernels) {
  struct Pair {
    int src_bpp, dst_bpp;
  };
  for (const Pair& p : {Pair{32, 24}, Pair{24, 16}}) {
    Plane* src = MakePlane(1, 256, 256, p.src_bpp);
    Plane* base = MakePlane(2, 256, 256, p.dst_bpp);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t alpha = (x * 7 + y) & 255;
        const uint32_t colour = x | ((x + y) & 255) << 8 | ((y * 3) & 255) << 16;
        PutPixel(src, int32_t(x), int32_t(y), p.src_bpp == 32 ? colour | alpha << 24 : (colour & 0xFFFF) | alpha << 16);
        PutPixel(base, int32_t(x), int32_t(y), ((y * 7) & 255) | ((y * 3 + x) & 255) << 8 | (x ^ y) << 16);
      }
    Plane* runs = MakePlane(3, 256, 256, p.dst_bpp);
    Plane* pixels = MakePlane(4, 256, 256, p.dst_bpp);
    for (uint8_t alpha : {255, 128, 1}) {
      std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
      std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
      BlendParam bp{7, 0, alpha, 0, 0, 0};
      ASSERT_EQ(ScaledBlit(runs, nullptr, src, nullptr, nullptr, &bp), 1);
      ASSERT_EQ(RotatedBlit(pixels, nullptr, src, nullptr, nullptr, &bp, 2048), 1);
      ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
          << p.src_bpp << " onto " << p.dst_bpp << " alpha " << int(alpha);
    }
  }
}

// Drawn one pixel ahead of itself, each pixel reads the one written just
// before it, as the pixel-by-pixel walk does.
TEST_F(RowsSpans, OverlappingRunsKeepPixelOrder) {
  for (int bpp : {32, 16}) {
    for (uint8_t mode : kSpanModes) {
      for (int32_t shift : {1, 3}) {
        Plane* a = MakePlane(1, 40, 1, bpp);
        Plane* b = MakePlane(2, 40, 1, bpp);
        for (int x = 0; x < 40; ++x) {
          PutPixel(a, x, 0, 0x11223344u * uint32_t(x + 1));
          PutPixel(b, x, 0, RawPixel(a, x, 0));
        }
        BlendParam bp{mode, 0, 200, 0, 0, 0x2080C0};
        PlaneRect to{shift, 0, 40, 1}, from{0, 0, 40 - shift, 1};
        ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
        ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
        for (int x = 0; x < 40; ++x)
          ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0)) << bpp << " " << int(mode) << " " << x;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
