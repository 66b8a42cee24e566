// The whole-run forms of the copy and source-key rows from an 8-bit
// (palette) source onto 16-, 24- and 32-bit planes (the portable loop, and
// with AVX2) against the per-pixel kernels of the rotated family: every
// index under every key, and runs of every length around the vector width
// from odd columns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/plane.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

class IndexSourceSpans : public test::CopyRoutineTest {
 protected:
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    CopyRoutineTest::TearDown();
  }

  // An 8-bit plane whose colour table holds a distinct colour per index.
  Plane* IndexPlane(uint32_t n, int32_t w, int32_t h) {
    Plane* p = MakePlane(n, w, h, 8);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x10101u) ^ (i * 77u << 8) ^ 0x5A0000u;
    SetPlanePalette(p, 0, 256, colours);
    return p;
  }

  // Blits `from` of src to (x, 0) of two copies of base, whole runs and
  // pixel by pixel, and compares them byte for byte.
  void ExpectSame(Plane* base, int32_t x, Plane* src, const PlaneRect& from, const BlendParam& bp,
                  const std::string& what) {
    Plane* runs = MakePlane(3, base->width, base->height, base->bpp);
    Plane* pixels = MakePlane(4, base->width, base->height, base->bpp);
    std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
    std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
    const PlaneRect to{x, 0, x + from.right - from.left, from.bottom - from.top};
    ASSERT_EQ(ScaledBlit(runs, &to, src, &from, nullptr, &bp), 1);
    ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, nullptr, &bp, 2048), 1);
    ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes())) << what;
  }
};

constexpr int kDepths[] = {16, 24, 32};

// Every index along a row, shifted by the row, under the copy and every key.
TEST_F(IndexSourceSpans, EveryIndexUnderEveryKeyMatchesThePixelKernels) {
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, 256, 4);
    Plane* base = MakePlane(2, 256, 4, bpp);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        PutPixel(src, x, y, uint32_t(x + 61 * y) & 255);
        PutPixel(base, x, y, uint32_t(x * 0x01030507u + uint32_t(y)));
      }
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      ExpectSame(base, 0, src, PlaneRect{0, 0, 256, 4}, BlendParam{0, 0, 0, 0, 0, 0},
                 std::to_string(bpp) + " copy avx2 " + std::to_string(avx2));
      for (uint32_t key = 0; key < 256; ++key) {
        // A palette colour value names the index itself.
        const BlendParam bp{1, 0, 0, 0, kPaletteColorBit | key, 0};
        ExpectSame(base, 0, src, PlaneRect{0, 0, 256, 4}, bp,
                   std::to_string(bpp) + " key " + std::to_string(key) + " avx2 " + std::to_string(avx2));
      }
    }
  }
}

// Runs of every length around the vector width from odd columns, with the
// key frequent (one index in four).
TEST_F(IndexSourceSpans, RunsOfEveryLengthFromOddColumns) {
  constexpr int32_t kWidth = 80;
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, kWidth, 2);
    Plane* base = MakePlane(2, kWidth, 2, bpp);
    uint32_t seed = 3;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1103515245 + 12345;
        PutPixel(src, x, y, (seed >> 16) & 3 ? (seed >> 8) & 255 : 9);
        PutPixel(base, x, y, seed ^ seed << 13);
      }
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {0, 1})
        for (int32_t left : {0, 1, 5})
          for (int32_t x : {0, 1, 3})
            for (int32_t n = 1; n <= 40; ++n) {
              const BlendParam bp{mode, 0, 0, 0, kPaletteColorBit | 9u, 0};
              ExpectSame(base, x, src, PlaneRect{left, 0, left + n, 2}, bp,
                         std::to_string(bpp) + " mode " + std::to_string(mode) + " from " + std::to_string(left) +
                             " to " + std::to_string(x) + " width " + std::to_string(n) + " avx2 " +
                             std::to_string(avx2));
            }
    }
  }
}

// gcopy's own source-key routine onto 24 and 32 bits, under every key:
// pixels whose index differs from the key get the entry's colour bytes,
// the rest and every fourth byte stay.
TEST_F(IndexSourceSpans, GcopyKeyWritesTheEntryColours) {
  Config().mmx = 0;  // gcopy's own routines, not the blitter object
  for (int bpp : {24, 32}) {
    Plane* src = IndexPlane(1, 256, 2);
    Plane* base = MakePlane(2, 256, 2, bpp);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        PutPixel(src, x, y, uint32_t(x * 7 + 61 * y) & 255);
        PutPixel(base, x, y, uint32_t(x * 0x01030507u + uint32_t(y)));
      }
    uint32_t colours[256];
    GetPlanePalette(src, 0, 256, colours);
    Plane* drawn = MakePlane(3, 256, 2, bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint32_t key = 0; key < 256; ++key) {
        std::memcpy(drawn->pixels, base->pixels, base->ImageBytes());
        const BlendParam bp{1, 0, 0, 0, kPaletteColorBit | key, 0};
        const PlaneRect from{1, 0, 255, 2};
        ASSERT_EQ(CopyPlaneBlit(drawn, 0, 0, src, nullptr, &from, &bp), 1);
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t x = 0; x < 256; ++x) {
            const uint32_t index = RawPixel(src, x + 1, y), old = RawPixel(base, x, y);
            const uint32_t want = x >= 254 || index == key ? old : (colours[index] & 0xFFFFFF) | (old & 0xFF000000u);
            ASSERT_EQ(RawPixel(drawn, x, y), want) << bpp << " key " << key << " x " << x << " avx2 " << avx2;
          }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
