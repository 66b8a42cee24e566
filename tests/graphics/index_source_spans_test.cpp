// The whole-run forms of the copy, the two key rows, the constant-alpha,
// tint and arithmetic rows from an 8-bit (palette) source onto 16-, 24-
// and 32-bit planes (SSE2 or the portable loop, and with AVX2) against the
// per-pixel kernels of the rotated family: every index under every key,
// every pattern of destination-key hits, runs of every length around the
// vector width from odd columns, gcopy's keyed, constant-alpha and tint
// routines against the bytes they must write, and its arithmetic routines
// against their pixel-by-pixel form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/over_span.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_index_dst_alpha.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

class IndexSourceSpans : public test::CopyRoutineTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    CopyRoutineTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    kernels::UseAvx512AlphaSpans(true);
    kernels::UseAvx512Over(true);
    SetColorMapping(0);
    CopyRoutineTest::TearDown();
  }

  // An 8-bit plane whose colour table holds a distinct colour per index,
  // each entry's fourth byte a different value (which no drawn pixel
  // takes), and whose pixels run through every index along each row, the
  // rows shifted by 61.
  Plane* IndexPlane(uint32_t n, int32_t w, int32_t h) {
    Plane* p = MakePlane(n, w, h, 8);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = ((i * 0x10101u) ^ (i * 77u << 8) ^ 0x5A0000u) | (255 - i) << 24;
    SetPlanePalette(p, 0, 256, colours);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) PutPixel(p, x, y, uint32_t(x + 61 * y) & 255);
    return p;
  }

  // An 8-bit page with a colour table of its own (every fourth byte a
  // multiple of three) and pixels that differ along a row and down it.
  Plane* PageBase(uint32_t n, int32_t w, int32_t h) {
    Plane* p = MakePlane(n, w, h, 8);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = ((i * 0x030507u) ^ 0x1F3F00u) | (i * 3) << 24;
    SetPlanePalette(p, 0, 256, colours);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) PutPixel(p, x, y, uint32_t(x * 37 + y * 11 + (x >> 3)) & 255);
    return p;
  }

  // A 256 x 4 destination whose bytes differ along a row and down it.
  Plane* NoiseBase(int bpp) {
    Plane* p = MakePlane(2, 256, 4, bpp);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 256; ++x) PutPixel(p, x, y, uint32_t(x * 0x01030507u + uint32_t(y) * 0x40C0A1u));
    return p;
  }

  // Blits `from` of src (with its mask plane, if any) to (x, 0) of two
  // copies of base, whole runs and pixel by pixel, and compares them byte
  // for byte.
  void ExpectSame(Plane* base, int32_t x, Plane* src, const PlaneRect& from, const BlendParam& bp,
                  const std::string& what, Plane* mask = nullptr) {
    Plane* runs = MakePlane(3, base->width, base->height, base->bpp);
    Plane* pixels = MakePlane(4, base->width, base->height, base->bpp);
    std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
    std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
    const PlaneRect to{x, 0, x + from.right - from.left, from.bottom - from.top};
    ASSERT_EQ(ScaledBlit(runs, &to, src, &from, mask, &bp), 1);
    ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, mask, &bp, 2048), 1);
    ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes())) << what;
  }
};

constexpr int kDepths[] = {16, 24, 32};

// Calls f(label) with AVX-512 (where the processor has it), with AVX2
// alone and with SSE2 alone.
template <class F>
void ForEachWidest(F f) {
  for (int widest : {512, 256, 128}) {
    kernels::UseAvx512AlphaSpans(widest >= 512);
    kernels::UseAvx512Over(widest >= 512);
    kernels::UseAvx2Spans(widest >= 256);
    f(" widest " + std::to_string(widest));
  }
}
constexpr uint32_t kDstKey = 0x3A5C7E, kTintColour = 0x3080C0;

// Every index along a row, shifted by the row, under the copy and every key.
TEST_F(IndexSourceSpans, EveryIndexUnderEveryKeyMatchesThePixelKernels) {
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, 256, 4);
    Plane* base = NoiseBase(bpp);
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

// The tint rows, plain and keyed: every index at alphas across the range,
// whole rows and a run of odd length from an odd column to an odd column.
TEST_F(IndexSourceSpans, TintMatchesThePixelKernels) {
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, 256, 4);
    Plane* base = NoiseBase(bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {5, 6})
        for (uint32_t alpha : {0, 1, 77, 128, 254, 255})
          for (uint32_t key : {0u, 9u, 255u}) {
            const BlendParam bp{mode, 0, uint8_t(alpha), 0, kPaletteColorBit | key, kTintColour};
            for (const PlaneRect& from : {PlaneRect{0, 0, 256, 4}, PlaneRect{3, 0, 3 + 77, 4}})
              ExpectSame(base, from.left == 0 ? 0 : 5, src, from, bp,
                         std::to_string(bpp) + " mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) +
                             " key " + std::to_string(key) + " width " + std::to_string(from.right - from.left) +
                             " avx2 " + std::to_string(avx2));
          }
    }
  }
}

// The arithmetic rows (add to darken) onto 16, 24 and 32 bits: every index
// over destination bytes that differ along the row and down it, at alphas
// across the range, whole rows and a run of odd length from an odd column
// to an odd column.
TEST_F(IndexSourceSpans, ArithmeticMatchesThePixelKernels) {
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, 256, 4);
    Plane* base = NoiseBase(bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode = 13; mode <= 21; ++mode)
        for (uint32_t alpha : {0, 1, 77, 128, 254, 255}) {
          const BlendParam bp{mode, 0, uint8_t(alpha), 0, 0, 0};
          for (const PlaneRect& from : {PlaneRect{0, 0, 256, 4}, PlaneRect{3, 0, 3 + 77, 4}})
            ExpectSame(base, from.left == 0 ? 0 : 5, src, from, bp,
                       std::to_string(bpp) + " mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) +
                           " width " + std::to_string(from.right - from.left) + " avx2 " + std::to_string(avx2));
        }
    }
  }
}

// Both keys from 8-bit onto 8-bit planes, with color_mapping off (indices
// copied) and on (indices translated through the colour tables), under
// every key: whole rows and a run of odd length from an odd column to an
// odd column.
TEST_F(IndexSourceSpans, EightBitKeysMatchThePixelKernels) {
  Plane* src = IndexPlane(1, 256, 4);
  Plane* base = MakePlane(2, 256, 4, 8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(base, x, y, uint32_t(x * 5 + y * 3) & 255);
  for (int32_t mapping = 0; mapping < 2; ++mapping) {
    SetColorMapping(mapping);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {1, 2})
        for (uint32_t key = 0; key < 256; ++key) {
          const BlendParam bp{mode, 0, 0, 0, kPaletteColorBit | key, 0};
          for (const PlaneRect& from : {PlaneRect{0, 0, 256, 4}, PlaneRect{3, 0, 3 + 77, 4}})
            ExpectSame(base, from.left == 0 ? 0 : 5, src, from, bp,
                       "mapping " + std::to_string(mapping) + " mode " + std::to_string(mode) + " key " +
                           std::to_string(key) + " width " + std::to_string(from.right - from.left) + " avx2 " +
                           std::to_string(avx2));
        }
    }
  }
}

// The 8-bit keys through gblit onto their own plane shifted right, by less
// and more than a vector's width: one call over the block against one call
// per column, each pixel seeing the pixels written before it.
TEST_F(IndexSourceSpans, EightBitKeysOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 128;
  for (int32_t mapping = 0; mapping < 2; ++mapping) {
    SetColorMapping(mapping);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {0, 1, 2})
        for (int32_t shift : {1, 3, 17, 33, 40}) {
          Plane* a = IndexPlane(1, kWidth, 2);
          Plane* b = IndexPlane(2, kWidth, 2);
          for (Plane* p : {a, b})
            for (int32_t x = 0; x < kWidth; ++x) PutPixel(p, x, 1, x % 3 ? 9 : uint32_t(x));
          const BlendParam bp{mode, 0, 0, 0, kPaletteColorBit | 9u, 0};
          const PlaneRect from{0, 0, kWidth - shift, 2}, to{shift, 0, kWidth, 2};
          ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
          for (int32_t x = 0; x < kWidth - shift; ++x) {
            const PlaneRect column{x, 0, x + 1, 2}, onto{x + shift, 0, x + shift + 1, 2};
            ASSERT_EQ(ScaledBlit(b, &onto, b, &column, nullptr, &bp), 1);
          }
          ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
              << "mapping " << mapping << " mode " << int(mode) << " shift " << shift << " avx2 " << avx2;
        }
    }
  }
}

// The destination key as a pixel of each depth.
uint32_t DstKeyPixel(int bpp) { return bpp == 16 ? RgbToRgb555(kDstKey) : kDstKey; }

// A destination for the destination key: in each group of eight pixels
// from column 0, pixel j equals the key where bit j of the group's number
// is set (every pattern of eight, and so of four, in 256 groups); the
// others miss it by one colour byte, or onto 16 bits by bit 15 alone. The
// fourth byte of a 32-bit pixel counts up, on hits and misses alike.
void FillKeyPatterns(Plane* p) {
  const uint32_t key = DstKeyPixel(p->bpp);
  const uint32_t misses[] = {key ^ 0x01, key ^ 0x100, p->bpp == 16 ? key | 0x8000 : key ^ 0x800000};
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) {
      const uint32_t group = uint32_t(x / 8 + y) & 255, fourth = uint32_t(x * 3 + y) << 24;
      const uint32_t v = group >> (x % 8) & 1 ? key : misses[uint32_t(x + y) % 3];
      PutPixel(p, x, y, p->bpp == 32 ? v | fourth : v);
    }
}

// The destination key from every index onto every pattern of hits: whole
// rows from the first column, and runs of every length around the vector
// widths from odd columns onto odd columns.
TEST_F(IndexSourceSpans, DestinationKeyMatchesThePixelKernels) {
  constexpr int32_t kWidth = 2048;
  const BlendParam bp{2, 0, 0, 0, kDstKey, 0};
  for (int bpp : kDepths) {
    Plane* src = IndexPlane(1, kWidth, 2);
    Plane* base = MakePlane(2, kWidth, 2, bpp);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < kWidth; ++x) PutPixel(src, x, y, uint32_t(x * 7 + y * 61) & 255);
    FillKeyPatterns(base);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      const std::string what = std::to_string(bpp) + " avx2 " + std::to_string(avx2);
      ExpectSame(base, 0, src, PlaneRect{0, 0, kWidth, 2}, bp, what + " whole rows");
      for (int32_t left : {1, 5})
        for (int32_t x : {1, 3, 8 * 37 + 2})
          for (int32_t n = 1; n <= 40; ++n)
            ExpectSame(base, x, src, PlaneRect{left, 0, left + n, 2}, bp,
                       what + " from " + std::to_string(left) + " to " + std::to_string(x) + " width " +
                           std::to_string(n));
    }
  }
}

// Constant alpha, plain and keyed: every index against destination
// channels that count down a column (bit 15 and the fourth byte set in a
// pattern), for alphas across the range, runs of odd lengths from odd
// columns.
TEST_F(IndexSourceSpans, ConstantAlphaMatchesThePixelKernels) {
  for (int bpp : kDepths) {
    const int32_t rows = bpp == 16 ? 32 : 256;
    Plane* src = IndexPlane(1, 256, rows);
    Plane* base = MakePlane(2, 256, rows, bpp);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        PutPixel(src, x, y, uint32_t(x + 61 * y) & 255);
        const uint32_t c = uint32_t(y);
        PutPixel(base, x, y,
                 bpp == 16 ? c | ((c + 7) & 31) << 5 | ((c + 19) & 31) << 10 | uint32_t(x & 1) << 15
                           : c | ((c + 85) & 255) << 8 | ((c + 170) & 255) << 16 | uint32_t(x * 5) << 24);
      }
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {3, 4})
        // Alpha 0 is refused and 255 drawn as a copy.
        for (uint32_t alpha = 1; alpha < 255; alpha += alpha < 4 || alpha > 250 ? 1 : 17) {
          const BlendParam bp{mode, 0, uint8_t(alpha), 0, kPaletteColorBit | 9u, 0};
          for (const PlaneRect& from : {PlaneRect{0, 0, 256, rows}, PlaneRect{3, 0, 3 + 77, rows}})
            ExpectSame(base, from.left == 0 ? 0 : 5, src, from, bp,
                       std::to_string(bpp) + " mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) +
                           " width " + std::to_string(from.right - from.left) + " avx2 " + std::to_string(avx2));
        }
    }
  }
}

// gcopy's own source-key, constant-alpha and tint routines onto 24 and 32
// bits against the bytes they must write: where the index differs from the
// key (modes 1, 4 and 6), the entry's colour, M(a, colour) + M(255 - a,
// old), or M(a, tint) + M(255 - a, colour) of each channel; the other
// pixels and every fourth byte stay.
TEST_F(IndexSourceSpans, GcopyRoutinesWriteTheEntryColours) {
  Config().mmx = 0;  // gcopy's own routines, not the blitter object
  struct Case {
    uint8_t mode, alpha;
  };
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
      for (const Case& c : {Case{1, 0}, Case{3, 1}, Case{3, 128}, Case{3, 255}, Case{4, 77}, Case{4, 254},
                            Case{5, 0}, Case{5, 1}, Case{5, 128}, Case{5, 255}, Case{6, 77}, Case{6, 254}}) {
        const bool keyed = c.mode == 1 || c.mode == 4 || c.mode == 6;
        for (uint32_t key = 0; key < 256; key += keyed ? 3 : 256) {
          std::memcpy(drawn->pixels, base->pixels, base->ImageBytes());
          const BlendParam bp{c.mode, 0, c.alpha, 0, kPaletteColorBit | key, kTintColour};
          const PlaneRect from{1, 0, 255, 2};
          ASSERT_EQ(CopyPlaneBlit(drawn, 0, 0, src, nullptr, &from, &bp), 1);
          for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 256; ++x) {
              const uint32_t index = RawPixel(src, x + 1, y), old = RawPixel(base, x, y);
              uint32_t want = old;
              if (x < 254 && (!keyed || index != key)) {
                const uint32_t colour = colours[index];
                want = old & 0xFF000000u;
                for (int i = 0; i < 24; i += 8) {
                  const uint32_t s = colour >> i & 255, d = old >> i & 255, t = kTintColour >> i & 255;
                  const uint32_t a = c.alpha;
                  const uint32_t v = c.mode == 1   ? s
                                     : c.mode >= 5 ? MulTable[a * 256 + t] + MulTable[(255 - a) * 256 + s]
                                                   : MulTable[a * 256 + s] + MulTable[(255 - a) * 256 + d];
                  want |= v << i;
                }
              }
              ASSERT_EQ(RawPixel(drawn, x, y), want) << bpp << " mode " << int(c.mode) << " alpha " << int(c.alpha)
                                                     << " key " << key << " x " << x << " avx2 " << avx2;
            }
        }
      }
    }
  }
}

// gcopy's own destination-key routine onto 24 and 32 bits against the
// bytes it must write: the entry's colour where the destination's colour
// bytes equal the key, the fourth byte kept; every other pixel left.
TEST_F(IndexSourceSpans, GcopyDestinationKeyWritesTheEntryColours) {
  constexpr int32_t kWidth = 2048;
  for (int bpp : {24, 32}) {
    Plane* src = IndexPlane(1, kWidth + 1, 2);
    Plane* base = MakePlane(2, kWidth, 2, bpp);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x <= kWidth; ++x) PutPixel(src, x, y, uint32_t(x * 7 + y * 61) & 255);
    FillKeyPatterns(base);
    uint32_t colours[256];
    GetPlanePalette(src, 0, 256, colours);
    Plane* drawn = MakePlane(3, kWidth, 2, bpp);
    const BlendParam bp{2, 0, 0, 0, kDstKey, 0};
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (int32_t x : {0, 3}) {
        std::memcpy(drawn->pixels, base->pixels, base->ImageBytes());
        const PlaneRect from{1, 0, kWidth + 1, 2};
        ASSERT_EQ(CopyPlaneBlit(drawn, x, 0, src, nullptr, &from, &bp), 1);
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t i = 0; i < kWidth; ++i) {
            const uint32_t old = RawPixel(base, i, y);
            uint32_t want = old;
            if (i >= x && (old & 0xFFFFFF) == kDstKey)
              want = (old & 0xFF000000u) | (colours[RawPixel(src, i - x + 1, y)] & 0xFFFFFF);
            ASSERT_EQ(RawPixel(drawn, i, y), want) << bpp << " at " << x << " x " << i << " avx2 " << avx2;
          }
      }
    }
  }
}

// gcopy's arithmetic routines (add to XOR) from an 8-bit source onto 24
// and 32 bits: one call over a block against one call per column, whose
// rows of one pixel never enter a vector loop.
TEST_F(IndexSourceSpans, GcopyArithmeticRunsMatchSingleColumns) {
  constexpr int32_t kWidth = 256 + 8;
  for (int bpp : {24, 32}) {
    Plane* src = IndexPlane(1, kWidth, 2);
    Plane* base = MakePlane(2, kWidth, 2, bpp);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        PutPixel(src, x, y, uint32_t(x * 7 + 61 * y) & 255);
        PutPixel(base, x, y, uint32_t(x * 0x01030507u + uint32_t(y) * 0x55u));
      }
    Plane* runs = MakePlane(3, kWidth, 2, bpp);
    Plane* columns = MakePlane(4, kWidth, 2, bpp);
    const PlaneRect from{1, 0, kWidth - 2, 2};
    for (uint8_t mode = 13; mode <= 18; ++mode)
      for (uint32_t alpha : {1, 77, 128, 254, 255}) {
        const BlendParam bp{mode, 0, uint8_t(alpha), 0, 0, 0};
        kernels::UseAvx2Spans(false);
        std::memcpy(columns->pixels, base->pixels, base->ImageBytes());
        for (int32_t x = from.left; x < from.right; ++x) {
          const PlaneRect column{x, 0, x + 1, 2};
          ASSERT_EQ(CopyPlaneBlit(columns, 3 + x - from.left, 0, src, nullptr, &column, &bp), 1);
        }
        for (int avx2 = 0; avx2 < 2; ++avx2) {
          kernels::UseAvx2Spans(avx2 == 1);
          std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
          ASSERT_EQ(CopyPlaneBlit(runs, 3, 0, src, nullptr, &from, &bp), 1);
          ASSERT_EQ(0, std::memcmp(runs->pixels, columns->pixels, base->ImageBytes()))
              << bpp << " mode " << int(mode) << " alpha " << alpha << " avx2 " << avx2;
        }
      }
  }
}

// gcopy's arithmetic from an 8-bit source onto 24 and 32 bits against
// gblit's, byte for byte: runs of the widths around the vector blocks and
// the 64-pixel chunks the colours are laid out in, from an odd column onto
// an odd column, at every vector width.
TEST_F(IndexSourceSpans, GcopyArithmeticEqualsGblitAtEdgeWidths) {
  constexpr int32_t kWidths[] = {1, 3, 4, 7, 8, 9, 31, 33, 63, 64, 65, 127, 129, 250};
  Plane* src = IndexPlane(1, 256, 2);
  for (int bpp : {24, 32}) {
    Plane* base = NoiseBase(bpp);
    Plane* copied = MakePlane(3, 256, 4, bpp);
    Plane* blitted = MakePlane(4, 256, 4, bpp);
    ForEachWidest([&](const std::string& widest) {
      for (uint8_t mode = 13; mode <= 18; ++mode)
        for (uint32_t alpha : {1, 77, 255})
          for (int32_t w : kWidths) {
            const BlendParam bp{mode, 0, uint8_t(alpha), 0, 0, 0};
            const PlaneRect from{3, 0, 3 + w, 2}, to{5, 0, 5 + w, 2};
            std::memcpy(copied->pixels, base->pixels, base->ImageBytes());
            std::memcpy(blitted->pixels, base->pixels, base->ImageBytes());
            ASSERT_EQ(CopyPlaneBlit(copied, to.left, 0, src, nullptr, &from, &bp), 1);
            ASSERT_EQ(ScaledBlit(blitted, &to, src, &from, nullptr, &bp), 1);
            ASSERT_EQ(0, std::memcmp(copied->pixels, blitted->pixels, base->ImageBytes()))
                << bpp << " mode " << int(mode) << " alpha " << alpha << " width " << w << widest;
          }
    });
  }
}

// The rows that mix an 8-bit source into an 8-bit destination: constant
// alpha and tint, plain and keyed, the arithmetic rows, the channel copy
// (with its channels) and the coverage fill, each with the alphas it
// takes.
struct PageRow {
  uint8_t mode;
  std::initializer_list<uint32_t> alphas;
  uint8_t channels = 0;
};
const PageRow kPageRows[] = {
    {3, {1, 2, 77, 128, 253, 254}}, {4, {1, 77, 254}}, {5, {0, 1, 77, 128, 254, 255}}, {6, {0, 77, 255}},
    {13, {0, 1, 77, 128, 254, 255}}, {14, {0, 1, 77, 255}}, {15, {1, 77, 255}},  {16, {1, 77, 255}},
    {17, {1, 77, 255}}, {18, {1, 77, 255}}, {19, {1, 77, 255}}, {20, {0, 1, 77, 128, 255}},
    {21, {0, 1, 77, 128, 255}}, {22, {255}, 1}, {22, {255}, 5}, {22, {255}, 6}, {22, {255}, 7},
    {24, {0, 1, 77, 128, 254, 255}},
};

// Fills the InverseColorMap with indices that change with every bit of
// the RGB555 key, so that a wrong colour maps to a wrong index; the map is
// restored afterwards.
class VariedInverseMap {
 public:
  VariedInverseMap() : saved_(InverseColorMap, InverseColorMap + kKeys) {
    for (uint32_t k = 0; k < kKeys; ++k) InverseColorMap[k] = uint8_t(k * 151u ^ k >> 7 ^ k >> 12);
  }
  ~VariedInverseMap() { std::copy(saved_.begin(), saved_.end(), InverseColorMap); }

 private:
  static constexpr uint32_t kKeys = 32768;
  std::vector<uint8_t> saved_;
};

// Calls f(mapping, avx2, row) with color_mapping off and on, with SSE2
// alone and AVX2, for each row that mixes 8-bit pages.
template <class F>
void ForEachPageCase(F f) {
  for (int32_t mapping = 0; mapping < 2; ++mapping) {
    SetColorMapping(mapping);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (const PageRow& row : kPageRows) f(mapping, avx2, row);
    }
  }
}

std::string PageCase(int32_t mapping, const PageRow& row, uint32_t alpha, int avx2) {
  return "mapping " + std::to_string(mapping) + " mode " + std::to_string(row.mode) + " channels " +
         std::to_string(row.channels) + " alpha " +
         std::to_string(alpha) + " avx2 " + std::to_string(avx2);
}

// Every index against every destination index (a 256 x 256 block), with
// color_mapping off (indices mixed as numbers) and on (colours mixed and
// mapped back), and runs of every length around the vector and chunk
// widths from odd columns onto odd columns.
TEST_F(IndexSourceSpans, EightBitPagesMatchThePixelKernels) {
  Plane* src = IndexPlane(1, 256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(src, x, y, uint32_t(x + y) & 255);
  Plane* base = PageBase(2, 256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(base, x, y, uint32_t(x) & 255);
  Plane* narrow = IndexPlane(5, 80, 2);
  Plane* narrow_base = PageBase(6, 80, 2);
  const VariedInverseMap map;
  ForEachPageCase([&](int32_t mapping, int avx2, const PageRow& row) {
    for (uint32_t alpha : row.alphas) {
      const BlendParam bp{row.mode, row.channels, uint8_t(alpha), 0, kPaletteColorBit | 9u, kTintColour};
      const std::string what = PageCase(mapping, row, alpha, avx2);
      ExpectSame(base, 0, src, PlaneRect{0, 0, 256, 256}, bp, what + " every pair");
      for (int32_t left : {1, 5})
        for (int32_t n : {1, 2, 15, 16, 17, 31, 33, 47, 63, 64, 65, 71})
          ExpectSame(narrow_base, 3, narrow, PlaneRect{left, 0, left + n, 2}, bp,
                     what + " from " + std::to_string(left) + " width " + std::to_string(n));
    }
  });
}

// The same rows onto their own plane shifted both ways, by less and more
// than a vector and a chunk: one call over the block against one call per
// column, each pixel seeing the pixels written before it.
TEST_F(IndexSourceSpans, EightBitPagesOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 200;
  const VariedInverseMap map;
  ForEachPageCase([&](int32_t mapping, int avx2, const PageRow& row) {
    const uint32_t alpha = *(row.alphas.begin() + (row.alphas.size() > 1 ? 1 : 0));
    const BlendParam bp{row.mode, row.channels, uint8_t(alpha), 0, kPaletteColorBit | 9u, kTintColour};
    for (int32_t shift : {-100, -65, -33, -1, 1, 3, 17, 33, 40, 63, 64, 65, 100}) {
      Plane* a = PageBase(1, kWidth, 2);
      Plane* b = PageBase(2, kWidth, 2);
      for (Plane* p : {a, b})
        for (int32_t x = 0; x < kWidth; ++x) PutPixel(p, x, 1, x % 3 ? 9 : uint32_t(x * 7));
      const int32_t from_x = std::max(0, -shift), to_x = std::max(0, shift), w = kWidth - std::abs(shift);
      const PlaneRect from{from_x, 0, from_x + w, 2}, to{to_x, 0, to_x + w, 2};
      ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
      for (int32_t x = 0; x < w; ++x) {
        const PlaneRect column{from_x + x, 0, from_x + x + 1, 2}, onto{to_x + x, 0, to_x + x + 1, 2};
        ASSERT_EQ(ScaledBlit(b, &onto, b, &column, nullptr, &bp), 1);
      }
      ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
          << PageCase(mapping, row, alpha, avx2) << " shift " << shift;
    }
  });
}

// The mask rows (source alpha, tint, window and threshold by the mask)
// from an 8-bit source, and the destination-alpha row from one: every index
// against every mask byte, destination bytes (a 32-bit pixel's alpha
// among them) that differ along a row and down it, alphas and amounts
// across the range, whole rows and runs around the vector and chunk widths
// from odd columns onto odd columns.
TEST_F(IndexSourceSpans, MaskAndDestinationAlphaRowsFromEightBitMatchThePixelKernels) {
  constexpr int32_t kRows = 4;
  Plane* src = IndexPlane(1, 256, kRows);
  Plane* mask = MakePlane(5, 256, kRows, 8);
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(mask, x, y, uint32_t(x * 5 + y * 13) & 255);
  struct Row {
    uint8_t mode;
    bool masked;
  };
  for (int bpp : kDepths) {
    Plane* base = NoiseBase(bpp);
    ForEachWidest([&](const std::string& widest) {
      for (const Row& row : {Row{7, true}, Row{10, true}, Row{11, true}, Row{12, true}, Row{8, false}})
        for (uint32_t alpha : {0, 1, 77, 128, 254, 255})
          for (uint32_t amount : {0, 60, 255}) {
            const BlendParam bp{row.mode, 0, uint8_t(alpha), uint8_t(amount), 0, kTintColour};
            const std::string what = std::to_string(bpp) + " mode " + std::to_string(row.mode) + " alpha " +
                                     std::to_string(alpha) + " amount " + std::to_string(amount) + widest;
            Plane* m = row.masked ? mask : nullptr;
            ExpectSame(base, 0, src, PlaneRect{0, 0, 256, kRows}, bp, what + " whole rows", m);
            for (int32_t n : {1, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 71, 129})
              ExpectSame(base, 3, src, PlaneRect{5, 0, 5 + n, kRows}, bp, what + " width " + std::to_string(n), m);
          }
    });
  }
}

// The channel copy under every channel selection (none is refused) and the
// alpha copy from an 8-bit source: every index over destination bytes that
// differ along a row and down it (RGB555 bit 15 among them), whole rows and
// runs around the vector and chunk widths from odd columns onto odd columns.
TEST_F(IndexSourceSpans, ChannelRowsFromEightBitMatchThePixelKernels) {
  Plane* src = IndexPlane(1, 256, 4);
  for (int bpp : kDepths) {
    Plane* base = NoiseBase(bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint8_t mode : {22, 23})
        for (uint8_t channels = mode == 22 ? 1 : 0; channels < (mode == 22 ? 8 : 1); ++channels) {
          const BlendParam bp{mode, channels, 255, 0, 0, 0};
          const std::string what = std::to_string(bpp) + " mode " + std::to_string(mode) + " channels " +
                                   std::to_string(channels) + " avx2 " + std::to_string(avx2);
          ExpectSame(base, 0, src, PlaneRect{0, 0, 256, 4}, bp, what + " whole rows");
          for (int32_t n : {1, 3, 7, 15, 16, 17, 33, 63, 64, 65, 71})
            ExpectSame(base, 3, src, PlaneRect{5, 0, 5 + n, 4}, bp, what + " width " + std::to_string(n));
        }
    }
  }
}

// Destinations whose pixels are not colour bytes, from an 8-bit source:
// RGB555 (the arithmetic rows 13-21, the mask rows 7 and 10-12), P8A8 and
// RGB555A8 (destination alpha), and BGRX32 for the mask rows again. The
// 256 x 256 block holds every RGB555 word (bit 15 among them), or every
// pair of P8A8 index and alpha, or every RGB555A8 word under alpha bytes
// that meet every source index, and every pair of source index and mask
// byte; each under two colour tables, against the pixel kernels.
TEST_F(IndexSourceSpans, EightBitOntoWordsAndIndicesMatchesThePixelKernelsForEveryPair) {
  Plane* mask = MakePlane(5, 256, 256, 8);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(mask, x, y, uint32_t(x + 62 * y) & 255);
  struct Form {
    int bpp;
    std::initializer_list<uint8_t> modes;
  };
  const Form forms[] = {{16, {13, 14, 15, 16, 17, 18, 19, 20, 21, 7, 10, 11, 12, 8}}, {24, {8}}, {32, {10, 11, 12}}};
  const VariedInverseMap map;
  uint32_t other[256];
  for (uint32_t i = 0; i < 256; ++i) other[i] = ((255 - i) * 0x010305u ^ 0x00A050u) | i << 24;
  for (const Form& form : forms) {
    Plane* src = IndexPlane(1, 256, 256);
    Plane* base = MakePlane(2, 256, 256, form.bpp);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const uint32_t word = uint32_t(x + 256 * y);
        const uint32_t v = form.bpp == 24 ? word | (uint32_t(x + 60 * y) & 255) << 16 : word * 0x9E3779B1u;
        PutPixel(base, x, y, form.bpp == 16 ? word : v);
      }
    for (int palettes = 0; palettes < 2; ++palettes) {
      if (palettes == 1) {
        SetPlanePalette(src, 0, 256, other);
        SetPlanePalette(base, 0, 256, other);
      }
      ForEachWidest([&](const std::string& widest) {
        for (uint8_t mode : form.modes)
          for (uint32_t alpha : {0, 1, 77, 128, 254, 255})
            for (uint32_t amount : {0, 60, 255}) {
              if (mode != 10 && mode != 11 && mode != 12 && amount != 60) continue;
              const BlendParam bp{mode, 0, uint8_t(alpha), uint8_t(amount), 0, kTintColour};
              Plane* m = mode == 7 || (mode >= 10 && mode <= 12) ? mask : nullptr;
              ExpectSame(base, 0, src, PlaneRect{0, 0, 256, 256}, bp,
                         std::to_string(form.bpp) + " mode " + std::to_string(mode) + " alpha " +
                             std::to_string(alpha) + " amount " + std::to_string(amount) + " palettes " +
                             std::to_string(palettes) + widest,
                         m);
            }
      });
    }
  }
}

// The same cells through gcopy, from an odd column onto an odd column,
// against the pixel kernels: runs around the vector and chunk widths.
TEST_F(IndexSourceSpans, GcopyOntoWordsAndIndicesMatchesThePixelKernels) {
  Plane* src = IndexPlane(1, 256, 4);
  Plane* mask = MakePlane(5, 256, 4, 8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(mask, x, y, uint32_t(x * 5 + y * 13) & 255);
  struct Cell {
    int bpp;
    uint8_t mode;
  };
  const VariedInverseMap map;
  for (const Cell& c : {Cell{16, 13}, Cell{16, 15}, Cell{16, 21}, Cell{16, 10}, Cell{16, 11}, Cell{16, 12},
                        Cell{16, 8}, Cell{24, 8}, Cell{32, 10}, Cell{32, 11}, Cell{32, 12}}) {
    Plane* base = NoiseBase(c.bpp);
    Plane* runs = MakePlane(3, 256, 4, c.bpp);
    Plane* pixels = MakePlane(4, 256, 4, c.bpp);
    Plane* m = c.mode >= 10 && c.mode <= 12 ? mask : nullptr;
    ForEachWidest([&](const std::string& widest) {
      for (uint32_t alpha : {1, 128, 255})
        for (int32_t n : {1, 9, 17, 63, 65, 129, 250}) {
          const BlendParam bp{c.mode, 0, uint8_t(alpha), 60, 0, kTintColour};
          const PlaneRect from{5, 0, 5 + n, 4}, to{3, 0, 3 + n, 4};
          std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
          std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
          ASSERT_EQ(CopyPlaneBlit(runs, 3, 0, src, m, &from, &bp), 1);
          ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, m, &bp, 2048), 1);
          ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
              << c.bpp << " mode " << int(c.mode) << " alpha " << alpha << " width " << n << widest;
        }
    });
  }
}

// Mirrored runs from an 8-bit source (drawn right to left) of the rows
// with whole-run forms, onto every depth, with color_mapping off and on:
// runs around the vector and chunk widths from an odd column onto an odd
// column, against the pixel kernels.
TEST_F(IndexSourceSpans, MirroredRunsFromEightBitMatchThePixelKernels) {
  constexpr int32_t kWidth = 600;
  Plane* src = IndexPlane(1, kWidth, 2);
  const VariedInverseMap map;
  for (int bpp : {8, 16, 24, 32}) {
    Plane* base = bpp == 8 ? PageBase(2, kWidth, 2) : MakePlane(2, kWidth, 2, bpp);
    if (bpp != 8)
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < kWidth; ++x) PutPixel(base, x, y, uint32_t(x * 0x01030507u + uint32_t(y) * 0x40C0A1u));
    Plane* runs = MakePlane(3, kWidth, 2, bpp);
    Plane* pixels = MakePlane(4, kWidth, 2, bpp);
    for (int32_t mapping = 0; mapping < 2; ++mapping) {
      SetColorMapping(mapping);
      ForEachWidest([&](const std::string& widest) {
        for (uint8_t mode : {0, 1, 2, 3, 4, 5, 6, 8, 13, 15, 20, 22, 23, 24})
          for (int32_t n : {1, 15, 16, 17, 33, 255, 256, 257, 590}) {
            const BlendParam bp{mode, 5, 77, 60, kPaletteColorBit | 9u, kTintColour};
            const PlaneRect from{1, 0, 1 + n, 2}, to{3 + n, 0, 3, 2};
            std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
            std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
            ASSERT_EQ(ScaledBlit(runs, &to, src, &from, nullptr, &bp), 1);
            ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, nullptr, &bp, 2048), 1);
            ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
                << bpp << " mode " << int(mode) << " width " << n << " mapping " << mapping << widest;
          }
      });
    }
  }
}

// Mirrored 8-bit runs onto their own plane, meeting their source and
// clear of it: one call against one call per column in the walk's order.
TEST_F(IndexSourceSpans, MirroredEightBitRunsOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 300;
  const VariedInverseMap map;
  for (int32_t mapping = 0; mapping < 2; ++mapping) {
    SetColorMapping(mapping);
    for (uint8_t mode : {0, 1, 3, 13, 24})
      for (int32_t shift : {-100, -1, 0, 1, 17, 100}) {
        const BlendParam bp{mode, 0, 77, 0, kPaletteColorBit | 9u, kTintColour};
        Plane* a = PageBase(1, kWidth, 2);
        Plane* b = PageBase(2, kWidth, 2);
        const int32_t from_x = 100, to_x = 100 + shift, w = 100;
        for (int32_t top : {0, 1}) {  // onto its own row, then onto the row below
          const PlaneRect from{from_x, 0, from_x + w, 1}, to{to_x + w, top, to_x, top + 1};
          ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
          for (int32_t j = 0; j < w; ++j) {
            const PlaneRect column{from_x + j, 0, from_x + j + 1, 1};
            const PlaneRect onto{to_x + w - j, top, to_x + w - j - 1, top + 1};
            ASSERT_EQ(ScaledBlit(b, &onto, b, &column, nullptr, &bp), 1);
          }
          ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
              << "mode " << int(mode) << " shift " << shift << " top " << top << " mapping " << mapping;
        }
      }
  }
}

// Destination alpha from an 8-bit source onto RGB555A8, P8A8 and BGRA32 at
// every vector width (AVX-512, AVX2, SSSE3 and SSE2 alone): an empty run
// writes nothing; every run width from 1 to 70 and runs across the chunk
// width, from odd columns onto odd columns, over destination alpha bytes of
// 0, 255 and between (and RGB555 words with bit 15 set), under alphas 0,
// 255 and between, against the pixel kernels.
TEST_F(IndexSourceSpans, DestinationAlphaFromEightBitMatchesThePixelKernelsAtEveryWidth) {
  constexpr int32_t kWidth = 600;
  Plane* src = IndexPlane(1, kWidth, 2);
  const VariedInverseMap map;
  struct Tier {
    int widest;
    bool ssse3;
  };
  for (int bpp : {16, 24, 32}) {
    Plane* base = MakePlane(2, kWidth, 2, bpp);
    const uint32_t colour_bits = bpp - 8;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t alpha = x % 5 == 0 ? 0 : x % 5 == 1 ? 255 : uint32_t(x * 53 + y * 29) & 255;
        const uint32_t colour = uint32_t(x * 0x9E3779u + y * 0x4C1D2Bu) & ((1u << colour_bits) - 1);
        PutPixel(base, x, y, colour | alpha << colour_bits);
      }
    for (const Tier& tier : {Tier{512, true}, Tier{256, true}, Tier{128, true}, Tier{128, false}}) {
      kernels::UseAvx512AlphaSpans(tier.widest >= 512);
      kernels::UseAvx2Spans(tier.widest >= 256);
      kernels::UseSsse3Spans(tier.ssse3);
      const std::string widest = " widest " + std::to_string(tier.widest) + (tier.ssse3 ? " ssse3" : " sse2");
      for (uint32_t alpha : {0, 1, 128, 254, 255}) {
        const BlendParam bp{8, 0, uint8_t(alpha), 0, 0, 0};
        const std::vector<uint8_t> before(base->pixels, base->pixels + base->ImageBytes());
        if (bpp == 16)
          kernels::IndexUnderDstAlpha<kernels::DstForm::kP8A8>(base->pixels, src->pixels, 0, alpha, nullptr, nullptr);
        else if (bpp == 24)
          kernels::IndexUnderDstAlpha<kernels::DstForm::kRgb555A8>(base->pixels, src->pixels, 0, alpha, nullptr, nullptr);
        else
          kernels::IndexUnderBgra32(base->pixels, src->pixels, 0, alpha, nullptr);
        ASSERT_EQ(0, std::memcmp(before.data(), base->pixels, before.size())) << bpp << " empty run" << widest;
        std::vector<int32_t> widths(70);
        for (int32_t n = 1; n <= 70; ++n) widths[size_t(n - 1)] = n;
        widths.insert(widths.end(), {255, 256, 257, 513, 590});
        for (int32_t n : widths) {
          const int32_t from = 1 + 2 * (n % 3);
          ExpectSame(base, 3 + 2 * (n % 2), src, PlaneRect{from, 0, from + n, 2}, bp,
                     std::to_string(bpp) + " alpha " + std::to_string(alpha) + " width " + std::to_string(n) + widest);
        }
      }
    }
  }
  kernels::UseSsse3Spans(true);
}

// Destination alpha from an 8-bit source onto P8A8 mixes each colour
// channel of every source entry with that of every destination entry under
// every destination alpha byte (alphas 0, 255 and between) as the pixel
// kernel does, at every vector width: the colour tables give each channel
// every value, in a different order per channel.
TEST_F(IndexSourceSpans, DestinationAlphaOntoP8A8MixesEveryChannelPairUnderEveryAlphaByte) {
  const VariedInverseMap map;
  uint32_t src_palette[256], dst_palette[256];
  for (uint32_t i = 0; i < 256; ++i) {
    src_palette[i] = i | (255 - i) << 8 | (i * 167 & 255) << 16 | 0x5Au << 24;
    dst_palette[i] = (i * 73 & 255) | i << 8 | (255 - i) << 16 | 0xC3u << 24;
  }
  constexpr int32_t kPairs = 256 * 256;
  std::vector<uint8_t> s(kPairs), d(2 * kPairs), want(2 * kPairs);
  for (int32_t p = 0; p < kPairs; ++p) s[size_t(p)] = uint8_t(p >> 8);
  struct Tier {
    int widest;
    bool ssse3;
  };
  for (uint32_t alpha : {0u, 77u, 255u}) {
    const uint8_t* ma = MulTable + alpha * 256;
    for (uint32_t da = 0; da < 256; ++da) {
      for (int32_t p = 0; p < kPairs; ++p) {
        const uint32_t e = ma[da], dst_index = uint32_t(p) & 255;
        const uint32_t mixed = e == 0 ? src_palette[p >> 8] & 0xFFFFFF
                                      : kernels::MixColor(e, dst_palette[dst_index] & 0xFFFFFF,
                                                          src_palette[p >> 8] & 0xFFFFFF);
        want[size_t(2 * p)] = e == 255 ? uint8_t(dst_index) : InverseColorMap[Rgb555KeyOf(mixed)];
        want[size_t(2 * p + 1)] = uint8_t(da);
      }
      for (const Tier& tier : {Tier{512, true}, Tier{256, true}, Tier{128, true}, Tier{128, false}}) {
        kernels::UseAvx512AlphaSpans(tier.widest >= 512);
        kernels::UseAvx2Spans(tier.widest >= 256);
        kernels::UseSsse3Spans(tier.ssse3);
        for (int32_t p = 0; p < kPairs; ++p) d[size_t(2 * p)] = uint8_t(p), d[size_t(2 * p + 1)] = uint8_t(da);
        kernels::IndexUnderDstAlpha<kernels::DstForm::kP8A8>(d.data(), s.data(), kPairs, alpha, src_palette,
                                                             dst_palette);
        ASSERT_EQ(0, std::memcmp(d.data(), want.data(), d.size()))
            << "alpha " << alpha << " destination alpha " << da << " widest " << tier.widest
            << (tier.ssse3 ? " ssse3" : " sse2");
      }
    }
  }
  kernels::UseSsse3Spans(true);
}

}  // namespace
}  // namespace qelm
