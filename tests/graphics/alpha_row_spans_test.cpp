// The whole-run forms of destination alpha, both alphas, source alpha with
// tint, alpha window and threshold (rows 8 to 12, and the mask forms of 10
// to 12) against the per-pixel kernels: a scaled blit of an unscaled,
// unmirrored block runs the spans, a rotated blit by a whole turn runs the
// pixel operation on the same pixels. Key bytes (source alpha, mask)
// count along a row and the destination alpha down a column, so every
// weight meets many channel pairs; blocks start at odd columns and have
// odd widths so that runs end in every tail length; SSE2 alone, then AVX2,
// then with the AVX-512 spans where the processor has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/blit.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/rows_alpha.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

class AlphaRowSpans : public GraphicsTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    kernels::UseSsse3Spans(true);
    kernels::UseAvx2Spans(true);
    kernels::UseAvx2BothAlpha(true);
    kernels::UseAvx512BothAlpha(true);
    kernels::UseAvx512AlphaSpans(true);
    GraphicsTest::TearDown();
  }
};

// The vector forms a route runs: 0 SSE2 alone, 1 with SSSE3 where the
// processor has it, 2 also with AVX2 (both alphas still in the alpha-row
// loops), 3 also with the AVX2 both-alpha spans, 4 also with the AVX-512
// spans where the processor has them.
constexpr int kRoutes = 5;
void UseRoute(int route) {
  kernels::UseSsse3Spans(route >= 1);
  kernels::UseAvx2Spans(route >= 2);
  kernels::UseAvx2BothAlpha(route >= 3);
  kernels::UseAvx512BothAlpha(route >= 4);
  kernels::UseAvx512AlphaSpans(route >= 4);
}

struct Cell {
  uint8_t mode;
  int src_bpp, dst_bpp;
  bool masked;
};

// The cells with whole-run forms.
constexpr Cell kCells[] = {
    {8, 32, 32, false},  {8, 24, 32, false},  {8, 16, 24, false},  {9, 32, 32, false},  {9, 24, 24, false},
    {10, 32, 32, false}, {10, 32, 24, false}, {10, 24, 16, false}, {11, 32, 32, false}, {11, 32, 24, false},
    {11, 24, 16, false}, {12, 32, 32, false}, {12, 32, 24, false}, {12, 24, 16, false}, {10, 32, 32, true},
    {10, 32, 24, true},  {10, 24, 32, true},  {10, 24, 24, true},  {10, 16, 16, true},  {11, 32, 32, true},
    {11, 32, 24, true},  {11, 24, 32, true},  {11, 24, 24, true},  {11, 16, 16, true},  {12, 32, 32, true},
    {12, 32, 24, true},  {12, 24, 32, true},  {12, 24, 24, true},  {12, 16, 16, true},
};

constexpr int32_t kSide = 256;

// Raw pixels: colour bytes that vary with both coordinates (differently in
// each byte, bit 15 of RGB555 words set in alternate columns or rows), the
// alpha byte of a source x, of a destination y. An RGB555A8 pixel is the
// word, then the alpha byte.
uint32_t Raw(int bpp, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t alpha) {
  const uint32_t colour = (b0 & 255) | (b1 & 255) << 8 | (b2 & 255) << 16;
  if (bpp == 32) return colour | alpha << 24;
  if (bpp == 24) return (colour & 0xFFFF) | alpha << 16;
  return colour & 0xFFFF;
}
uint32_t SourceRaw(int bpp, uint32_t x, uint32_t y) { return Raw(bpp, x * 5 + y, y * 3 + x * 7 + 1, x ^ (y * 11), x); }
uint32_t DestRaw(int bpp, uint32_t x, uint32_t y) { return Raw(bpp, y * 7 + x * 3, x * 13 + y, (y * 5) ^ x, y); }
// Alpha bytes that jump about along a row, for blits onto the same plane.
uint32_t MixedRaw(int bpp, uint32_t x, uint32_t y) {
  return Raw(bpp, x * 5 + y, y * 3 + x * 7 + 1, x ^ (y * 11), (x * 97 + y * 31 + 150) & 255);
}

void Paint(Plane* p, uint32_t (*f)(int, uint32_t, uint32_t)) {
  for (uint32_t y = 0; y < uint32_t(p->height); ++y)
    for (uint32_t x = 0; x < uint32_t(p->width); ++x) PutPixel(p, int32_t(x), int32_t(y), f(p->bpp, x, y));
}

// Where a block is taken from and put.
struct Geometry {
  int32_t sx, dx, width;
};
constexpr Geometry kGeometries[] = {{0, 0, kSide}, {3, 1, 250}, {1, 6, 13}};

// The planes of one cell's comparison: the source and mask painted, the
// destination as it starts, and the destinations that the spans and the
// pixel walk draw onto.
struct CellPlanes {
  Plane *src, *base, *mask, *runs, *pixels;
};
using PaintFn = uint32_t (*)(int, uint32_t, uint32_t);

// make(n, w, h, bpp): the fixture's MakePlane.
template <class Make>
CellPlanes MakeCellPlanes(const Make& make, const Cell& c, int32_t w, int32_t h, PaintFn source, PaintFn mask_bytes) {
  CellPlanes p{make(1, w, h, c.src_bpp), make(2, w, h, c.dst_bpp), c.masked ? make(5, w, h, 8) : nullptr,
               make(3, w, h, c.dst_bpp), make(4, w, h, c.dst_bpp)};
  Paint(p.src, source);
  Paint(p.base, DestRaw);
  if (p.mask) Paint(p.mask, mask_bytes);
  return p;
}

TEST_F(AlphaRowSpans, RunsMatchThePixelKernelsForEveryWeight) {
  const auto make = [this](uint32_t n, int32_t w, int32_t h, int32_t bpp) { return MakePlane(n, w, h, bpp); };
  for (const Cell& c : kCells) {
    const auto [src, base, mask, runs, pixels] = MakeCellPlanes(
        make, c, kSide, kSide, SourceRaw, [](int, uint32_t x, uint32_t y) { return (x + (y & 1) * 128) & 255; });
    const std::vector<uint8_t> amounts = c.mode <= 9 ? std::vector<uint8_t>{0} : std::vector<uint8_t>{1, 4, 60, 255};
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (const Geometry& g : kGeometries) {
        for (uint8_t alpha : {0, 1, 77, 128, 200, 254, 255}) {
          for (uint8_t amount : amounts) {
            std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
            std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
            BlendParam bp{c.mode, 0, alpha, amount, 0, 0x2080C0};
            const PlaneRect to{g.dx, 0, g.dx + g.width, kSide}, from{g.sx, 0, g.sx + g.width, kSide};
            ASSERT_EQ(ScaledBlit(runs, &to, src, &from, mask, &bp), 1);
            ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, mask, &bp, 2048), 1);
            ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
                << "mode " << int(c.mode) << " " << c.src_bpp << "->" << c.dst_bpp << " masked " << c.masked
                << " alpha " << int(alpha) << " amount " << int(amount) << " route " << route << " at " << g.sx;
          }
        }
      }
    }
  }
}

// Every run length from 1 to 70 (each vector step's tail, and runs shorter
// than one step) from odd source and destination columns, on every route:
// source alpha bytes and mask bytes that jump about along the row meet
// every shortcut and mix.
TEST_F(AlphaRowSpans, EveryShortRunMatchesThePixelKernels) {
  constexpr int32_t kWide = 80, kHigh = 6;
  const auto make = [this](uint32_t n, int32_t w, int32_t h, int32_t bpp) { return MakePlane(n, w, h, bpp); };
  for (const Cell& c : kCells) {
    const auto [src, base, mask, runs, pixels] = MakeCellPlanes(
        make, c, kWide, kHigh, MixedRaw, [](int, uint32_t x, uint32_t y) { return (x * 97 + y * 31 + 150) & 255; });
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (int32_t width = 1; width <= 70; ++width) {
        for (auto [sx, dx] : {std::pair<int32_t, int32_t>{1, 3}, {5, 1}}) {
          for (uint8_t alpha : {200, 255}) {
            std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
            std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
            BlendParam bp{c.mode, 0, alpha, 60, 0, 0x2080C0};
            const PlaneRect to{dx, 0, dx + width, kHigh}, from{sx, 0, sx + width, kHigh};
            ASSERT_EQ(ScaledBlit(runs, &to, src, &from, mask, &bp), 1);
            ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, mask, &bp, 2048), 1);
            ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
                << "mode " << int(c.mode) << " " << c.src_bpp << "->" << c.dst_bpp << " masked " << c.masked
                << " alpha " << int(alpha) << " width " << width << " from " << sx << " to " << dx << " route "
                << route;
          }
        }
      }
    }
  }
}

// The colour-byte spans mix a fourth byte of 255 beside the colour to grow
// a destination's alpha: w + M(255 - w, dA) is the union dA + M(255 - dA,
// w) for every weight and alpha.
TEST_F(AlphaRowSpans, MixedFourthByteIsTheAlphaUnionEverywhere) {
  for (uint32_t w = 0; w < 256; ++w)
    for (uint32_t da = 0; da < 256; ++da)
      ASSERT_EQ(w + MulTable[(255 - w) * 256 + da], da + MulTable[(255 - da) * 256 + w]) << "w " << w << " dA " << da;
}

// Drawn onto the same plane a few pixels ahead of or behind itself, each
// pixel sees the ones written before it, as in the pixel-by-pixel walk.
TEST_F(AlphaRowSpans, RunsOntoTheSamePlaneKeepPixelOrder) {
  for (int route = 0; route < kRoutes; ++route) {
    UseRoute(route);
    for (const Cell& c : kCells) {
      if (c.src_bpp != c.dst_bpp || c.masked) continue;
      for (int32_t shift : {1, 3, 9, 13, 21, 31, 32, 40, -1, -5}) {
        Plane* a = MakePlane(1, 100, 2, c.dst_bpp);
        Plane* b = MakePlane(2, 100, 2, c.dst_bpp);
        Paint(a, MixedRaw);
        Paint(b, MixedRaw);
        BlendParam bp{c.mode, 0, 200, 60, 0, 0x2080C0};
        const int32_t from_x = shift < 0 ? -shift : 0, to_x = shift < 0 ? 0 : shift;
        const PlaneRect to{to_x, 0, to_x + 70, 2}, from{from_x, 0, from_x + 70, 2};
        ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
        ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
        ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
            << "mode " << int(c.mode) << " " << c.src_bpp << " bits, shift " << shift << " route " << route;
      }
    }
  }
}

// Both alphas over sources whose alpha bytes whole vectors share, so that
// each shortcut is taken: runs of 64 pixels of one alpha, and a sprite's
// alpha (SpriteAlpha). The destination has every alpha byte down a column:
// 0, where an opaque source leaves the pixel, and the rows whose cell for a
// clear source is one below 255 among them. Every pixel left, every pixel
// given the source colour, and mixed.
constexpr uint32_t kRunSourceAlphas[] = {255, 0, 128, 255, 1};
uint32_t RunSourceRaw(int bpp, uint32_t x, uint32_t y) {
  return Raw(bpp, x * 5 + y, y * 3 + x * 7 + 1, x ^ (y * 11), kRunSourceAlphas[x / 64]);
}
// Clear and opaque stretches longer than two vectors, a ramp between them,
// a lone pixel of the other kind inside each; the 150-pixel period puts the
// edges at every offset within a vector along the row.
uint32_t SpriteAlpha(uint32_t x) {
  const uint32_t at = x % 150;
  if (at < 70) return at == 37 ? 255 : 0;
  if (at < 74) return (at - 69) * 50;
  return at == 110 ? 0 : 255;
}
uint32_t SpriteSourceRaw(int bpp, uint32_t x, uint32_t y) {
  return Raw(bpp, x * 5 + y, y * 3 + x * 7 + 1, x ^ (y * 11), SpriteAlpha(x + y));
}

TEST_F(AlphaRowSpans, BothAlphaRunsOfOneWeightMatchThePixelKernels) {
  constexpr Geometry kBlocks[] = {{0, 0, 320}, {3, 1, 300}, {9, 40, 270}, {21, 6, 13}};
  for (int bpp : {32, 24}) {
    for (auto source : {RunSourceRaw, SpriteSourceRaw}) {
      Plane* src = MakePlane(1, 320, kSide, bpp);
      Plane* runs = MakePlane(2, 320, kSide, bpp);
      Plane* pixels = MakePlane(3, 320, kSide, bpp);
      Paint(src, source);
      for (int route = 0; route < kRoutes; ++route) {
        UseRoute(route);
        for (const Geometry& g : kBlocks) {
          Paint(runs, DestRaw);
          Paint(pixels, DestRaw);
          BlendParam bp{9, 0, 255, 0, 0, 0};
          const PlaneRect to{g.dx, 0, g.dx + g.width, kSide}, from{g.sx, 0, g.sx + g.width, kSide};
          ASSERT_EQ(ScaledBlit(runs, &to, src, &from, nullptr, &bp), 1);
          ASSERT_EQ(RotatedBlit(pixels, &to, src, &from, nullptr, &bp, 2048), 1);
          ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, runs->ImageBytes()))
              << bpp << " bits, sprite " << (source == SpriteSourceRaw) << ", route " << route << " at " << g.sx;
        }
      }
    }
  }
}

// The spans compute the threshold ramp by a multiply and shift in place of
// the division: for every threshold, width and key, the quotient as the
// spans form it, and the weights of whole blits through the spans (SSE2
// alone, AVX2, AVX-512; colour bytes and RGB555 words), equal the ramp.
TEST_F(AlphaRowSpans, ThresholdRampByMultiplyEqualsTheRampForEveryInput) {
  uint8_t ramp[256];
  for (uint32_t t = 0; t < 256; ++t) {
    for (uint32_t w = 0; w < 256; ++w) {
      kernels::BuildThresholdRamp(int32_t(t), int32_t(w), ramp);
      const kernels::AlphaSpanArgs a = kernels::RampArgs(t, w);
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i < t ? 255 : i - t >= w ? 0 : 255 - (((i - t) * a.ramp_high + ((i - t) * a.ramp_low >> 16)) & 0xFFFF);
        ASSERT_EQ(v, ramp[i]) << "threshold " << t << " width " << w << " key " << i;
      }
    }
  }
  struct Depths {
    int src_bpp, dst_bpp;
  };
  for (const Depths& p : {Depths{32, 32}, Depths{24, 16}}) {
    Plane* src = MakePlane(1, 256, 1, p.src_bpp);
    Plane* base = MakePlane(2, 256, 1, p.dst_bpp);
    for (uint32_t x = 0; x < 256; ++x) {
      PutPixel(src, int32_t(x), 0, p.src_bpp == 32 ? 0x00FFFFFFu | x << 24 : 0x7FFFu | x << 16);
      PutPixel(base, int32_t(x), 0, 0);
    }
    Plane* runs = MakePlane(3, 256, 1, p.dst_bpp);
    Plane* pixels = MakePlane(4, 256, 1, p.dst_bpp);
    for (int route = 0; route < kRoutes; ++route) {
      UseRoute(route);
      for (uint32_t t = 0; t < 256; ++t) {
        for (uint32_t w = 0; w < 256; ++w) {
          std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
          std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
          BlendParam bp{12, 0, uint8_t(t), uint8_t(w), 0, 0};
          ASSERT_EQ(ScaledBlit(runs, nullptr, src, nullptr, nullptr, &bp), 1);
          ASSERT_EQ(RotatedBlit(pixels, nullptr, src, nullptr, nullptr, &bp, 2048), 1);
          ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
              << p.src_bpp << " bits, threshold " << t << " width " << w << " route " << route;
        }
      }
    }
  }
}

// The both-alpha spans find AlphaOverTable's cells by arithmetic and mix
// with a multiply and shift in place of MulTable: at every pair of alpha
// bytes the quotient as the lanes form it (float products and division,
// the minimum taking 255 for 0 / 0) is the whole quotient, and with the
// exceptions found from the table it is the table's cell; at every weight
// and value the multiply and shift is MulTable's entry. The AVX2 spans'
// table by source alpha holds the same cells.
TEST_F(AlphaRowSpans, BothAlphaArithmeticEqualsTheTablesEverywhere) {
  const kernels::BothAlphaExceptions& x = kernels::BothAlphaExceptionsOfTable();
  ASSERT_TRUE(x.usable);
  const uint8_t* by_source_alpha = kernels::BothAlphaWeightsBySourceAlpha();
  for (uint32_t d = 0; d < 256; ++d) {
    for (uint32_t e = 0; e < 256; ++e) {
      const float s = float(255 - e);
      const float num = std::fma(-s, 65025.0f, 16581375.0f), den = std::fma(-s, 255.0f - float(d), 65025.0f);
      const float q = num / den;
      ASSERT_EQ(uint32_t(q < 255.0f ? q : 255.0f), kernels::AlphaOverQuotient(d, e)) << "d " << d << " e " << e;
      ASSERT_EQ(kernels::AlphaOverByArithmetic(x, d, e), AlphaOverTable[d * 256 + e]) << "d " << d << " e " << e;
      ASSERT_EQ(by_source_alpha[d * 256 + 255 - e], AlphaOverTable[d * 256 + e]) << "d " << d << " e " << e;
      ASSERT_EQ(kernels::MulByMultiplyShift(d, e), MulTable[d * 256 + e]) << "w " << d << " v " << e;
    }
  }
}

#if defined(__SSE2__)
// The SSE2 loops' M on 16-bit lanes, eight values of one weight a step,
// at every weight and value.
TEST_F(AlphaRowSpans, Sse2LaneProductEqualsMulTableEverywhere) {
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t v = 0; v < 256; v += 8) {
      alignas(16) uint16_t in[8], out[8];
      for (uint32_t k = 0; k < 8; ++k) in[k] = uint16_t(v + k);
      const __m128i values = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i got = kernels::alpha_span::MulShift(_mm_set1_epi16(short(w)), values);
      _mm_store_si128(reinterpret_cast<__m128i*>(out), got);
      for (uint32_t k = 0; k < 8; ++k) ASSERT_EQ(out[k], MulTable[w * 256 + v + k]) << "w " << w << " v " << v + k;
    }
  }
}

// The tint of the split lanes by the multiply-high pair of 255 - n: for
// every n, fill colour channel and source channel, M(n, P) + M(255 - n,
// s) in every even lane and the low odd lanes, 255 in the high odd lanes.
TEST_F(AlphaRowSpans, SplitLaneTintIsTheTintEverywhere) {
  using kernels::alpha_span::Lanes;
  for (uint32_t n = 0; n < 256; ++n) {
    for (uint32_t p = 0; p < 256; ++p) {
      const uint32_t term = MulTable[n * 256 + p];
      const kernels::alpha_span::SplitTint<Lanes> tint(
          kernels::AlphaSpanArgs{.tint_terms = term * 0x010101u, .tint_rest = 255 - n});
      for (uint32_t s = 0; s < 256; s += 8) {
        alignas(16) uint16_t in[8], even[8], odd[8];
        for (uint32_t k = 0; k < 8; ++k) in[k] = uint16_t(s + k);
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
        _mm_store_si128(reinterpret_cast<__m128i*>(even), tint.Of<false>(v));
        _mm_store_si128(reinterpret_cast<__m128i*>(odd), tint.Of<true>(v));
        for (uint32_t k = 0; k < 8; ++k) {
          const uint32_t want = term + MulTable[(255 - n) * 256 + s + k];
          ASSERT_EQ(even[k], want) << "n " << n << " P " << p << " s " << s + k;
          ASSERT_EQ(odd[k], k % 2 ? 255u : want) << "n " << n << " P " << p << " s " << s + k;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace qelm
