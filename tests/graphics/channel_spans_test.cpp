// Rows 22 to 27 on unscaled, unmirrored runs, which take the whole-run forms
// (SSE2 alone, then with AVX2, then with AVX-512 where there is one), against the rotated family's pixel-by-pixel
// kernels. The planes are 256 x 256 with source bytes counting along a row
// and destination bytes down a column, so one blit meets every pair of
// source and destination values of a channel, every source alpha with
// every colour, and every 16-bit word; rectangles of odd widths at odd
// positions then cut runs short at both ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_channel.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// The instruction sets the spans may take, each with those before it.
enum Form { kSse2, kAvx2, kAvx512, kForms };
const char* const kFormNames[kForms] = {"SSE2", "AVX2", "AVX-512"};

void UseForm(int form) {
  kernels::UseAvx2Spans(form >= kAvx2);
  kernels::UseAvx512ChannelSpans(form >= kAvx512);
}

class ChannelSpans : public GraphicsTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    UseForm(kAvx512);
    GraphicsTest::TearDown();
  }
};

constexpr int32_t kSide = 256;

// Alphas (and coverage values) of all kinds; every fourth row has runs of
// 32 opaque and 32 clear pixels.
uint32_t SourceAlpha(uint32_t x, uint32_t y) {
  if (y % 4 == 3) return x / 32 % 2 ? 255 : 0;
  return (x * 7 + y) & 255;
}

uint32_t SourceValue(int bpp, uint32_t x, uint32_t y) {
  switch (bpp) {
    case 8: return SourceAlpha(x, y);
    case 16: return x | y << 8;  // every word once; as P8A8, every index with every alpha
    case 24: return x | (255 - x) << 8 | ((x + y) & 255) << 16;
    default: return x | (255 - x) << 8 | ((x + y) & 255) << 16 | SourceAlpha(x, y) << 24;
  }
}

uint32_t DestinationValue(int bpp, uint32_t x, uint32_t y) {
  switch (bpp) {
    case 8: return x ^ y;
    case 16: return (y | x << 8) ^ 0x5A5A;
    case 24: return y | ((y * 5 + 1) & 255) << 8 | (x ^ y) << 16;
    default: return y | ((y * 5 + 1) & 255) << 8 | (x ^ y) << 16 | ((x + 3 * y) & 255) << 24;
  }
}

struct Depths {
  int src_bpp, dst_bpp;
};
constexpr Depths kDepths[] = {{32, 32}, {24, 24}, {16, 16}, {8, 32}, {8, 16},
                              {32, 24}, {24, 32}, {8, 24}, {16, 24}, {16, 32}};

// The BlendParams of rows 22 to 27 worth telling apart.
std::vector<BlendParam> Params() {
  std::vector<BlendParam> out;
  for (uint8_t channels : {1, 2, 3, 4, 5, 6, 7, 9}) out.push_back({22, channels, 0, 0, 0, 0});
  out.push_back({23, 0, 0, 0, 0, 0});
  for (uint8_t alpha : {0, 1, 77, 128, 254, 255}) {
    out.push_back({24, 0, alpha, 0, 0, 0x3080C0});
    for (uint8_t amount : {0, 128, 255}) out.push_back({25, 0, alpha, amount, 0, 0xC04020});
    for (uint8_t mode = 26; mode <= 35; ++mode) out.push_back({mode, 0, alpha, 0, 0, 0});
  }
  out.push_back({24, 0, 200, 0, 0, 0xFFFFFF});
  return out;
}

// Odd-sized rectangles (destination, source) at odd positions.
struct Cut {
  PlaneRect to, from;
};
constexpr Cut kCuts[] = {
    {{1, 2, 2, 3}, {7, 9, 8, 10}},          {{3, 5, 6, 9}, {0, 1, 3, 5}},
    {{5, 0, 12, 4}, {1, 30, 8, 34}},        {{17, 40, 50, 45}, {19, 41, 52, 46}},
    {{2, 60, 67, 63}, {1, 100, 66, 103}},   {{0, 70, 255, 72}, {1, 71, 256, 73}},
    {{100, 80, 231, 90}, {33, 81, 164, 91}}, {{9, 200, 42, 256}, {200, 10, 233, 66}},
};

// Source and destination painted with SourceValue and DestinationValue.
void Paint(Plane* src, Plane* base) {
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      PutPixel(src, int32_t(x), int32_t(y), SourceValue(src->bpp, x, y));
      PutPixel(base, int32_t(x), int32_t(y), DestinationValue(base->bpp, x, y));
    }
}

// `param` drawn from src onto copies of base by the whole-run forms
// (ScaledBlit) and pixel by pixel (RotatedBlit): the whole plane, then,
// with `cut`, each of kCuts; the two results must agree.
testing::AssertionResult RunsMatchPixels(Plane* runs, Plane* pixels, const Plane* base, Plane* src,
                                         const BlendParam& param, bool cut) {
  std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
  std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
  BlendParam a = param, b = param;
  if (ScaledBlit(runs, nullptr, src, nullptr, nullptr, &a) != 1 ||
      RotatedBlit(pixels, nullptr, src, nullptr, nullptr, &b, 2048) != 1)
    return testing::AssertionFailure() << "a blit failed";
  if (cut) {
    for (const Cut& c : kCuts) {
      a = param, b = param;
      if (ScaledBlit(runs, &c.to, src, &c.from, nullptr, &a) != 1 ||
          RotatedBlit(pixels, &c.to, src, &c.from, nullptr, &b, 2048) != 1)
        return testing::AssertionFailure() << "a cut blit failed";
    }
  }
  if (std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()) != 0)
    return testing::AssertionFailure() << "the runs differ from the pixels";
  return testing::AssertionSuccess();
}

TEST_F(ChannelSpans, RunsMatchThePixelKernels) {
  const std::vector<BlendParam> params = Params();
  for (const Depths& depths : kDepths) {
    Plane* src = MakePlane(1, kSide, kSide, depths.src_bpp);
    Plane* base = MakePlane(2, kSide, kSide, depths.dst_bpp);
    Paint(src, base);
    // Colour tables of every plane, their fourth bytes set (the rows read
    // colours without them).
    for (uint32_t i = 0; i < 256; ++i) src->Palette()[i] = i * 0x9E3779B1u;
    Plane* runs = MakePlane(3, kSide, kSide, depths.dst_bpp);
    Plane* pixels = MakePlane(4, kSide, kSide, depths.dst_bpp);
    for (Plane* p : {base, runs, pixels})
      for (uint32_t i = 0; i < 256; ++i) p->Palette()[i] = i * 0x85EBCA6Bu;
    for (int form = 0; form < kForms; ++form) {
      UseForm(form);
      for (const BlendParam& param : params) {
        ASSERT_TRUE(RunsMatchPixels(runs, pixels, base, src, param, true))
            << depths.src_bpp << " onto " << depths.dst_bpp << " mode " << int(param.mode) << " channels "
            << int(param.channels) << " alpha " << int(param.alpha) << " amount " << int(param.amount) << " "
            << kFormNames[form];
      }
    }
  }
}

// The spans divide by 255 as ((w x v + 129) x 257) >> 16: the MulTable
// entry for every weight and value.
#if defined(__SSE2__)
TEST_F(ChannelSpans, TheDivisionGivesEveryMulTableEntry) {
  alignas(16) uint16_t out[8];
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t v = 0; v < 256; v += 8) {
      const __m128i values = _mm_setr_epi16(short(v), short(v + 1), short(v + 2), short(v + 3), short(v + 4),
                                            short(v + 5), short(v + 6), short(v + 7));
      _mm_store_si128(reinterpret_cast<__m128i*>(out),
                      kernels::sse2_lanes::Lanes::Mul(_mm_set1_epi16(short(w)), values));
      for (uint32_t k = 0; k < 8; ++k) ASSERT_EQ(out[k], MulTable[w * 256 + v + k]) << w << " x " << v + k;
    }
  }
}
#endif

// The coverage fill with every alpha over every coverage value, each onto
// every destination channel value (and alpha byte).
TEST_F(ChannelSpans, CoverageFillOfEveryAlphaAndCoverage) {
  for (int dst_bpp : {32, 24, 16}) {
    Plane* cover = MakePlane(1, kSide, kSide, 8);
    Plane* base = MakePlane(2, kSide, kSide, dst_bpp);
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        PutPixel(cover, int32_t(x), int32_t(y), x);
        PutPixel(base, int32_t(x), int32_t(y), dst_bpp >= 24 ? y * 0x01010101u ^ 0x00FF00u : (y | x << 8) ^ 0x5A5A);
      }
    Plane* runs = MakePlane(3, kSide, kSide, dst_bpp);
    Plane* pixels = MakePlane(4, kSide, kSide, dst_bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        ASSERT_TRUE(RunsMatchPixels(runs, pixels, base, cover, {24, 0, uint8_t(alpha), 0, 0, 0x3080C0}, false))
            << dst_bpp << " bits, alpha " << alpha << " avx2 " << avx2;
      }
    }
  }
}

// The luma tint between 32-bit planes with every amount and every alpha:
// each has its own multiply constants in the whole-run forms.
TEST_F(ChannelSpans, LumaTintOfEveryAmountAndAlpha) {
  Plane* src = MakePlane(1, kSide, kSide, 32);
  Plane* base = MakePlane(2, kSide, kSide, 32);
  Paint(src, base);
  Plane* runs = MakePlane(3, kSide, kSide, 32);
  Plane* pixels = MakePlane(4, kSide, kSide, 32);
  std::vector<BlendParam> params;
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint8_t alpha : {77, 255}) params.push_back({25, 0, alpha, uint8_t(v), 0, 0x9A30F1});
    params.push_back({25, 0, uint8_t(v), 128, 0, 0x10E0C0});
  }
  for (int form = 0; form < kForms; ++form) {
    UseForm(form);
    for (const BlendParam& param : params) {
      ASSERT_TRUE(RunsMatchPixels(runs, pixels, base, src, param, false))
          << "alpha " << int(param.alpha) << " amount " << int(param.amount) << " " << kFormNames[form];
    }
  }
}

// Drawn a few bytes ahead of itself in one plane, each pixel reads the ones
// written just before it, as the pixel-by-pixel walk does.
TEST_F(ChannelSpans, OverlappingRunsKeepPixelOrder) {
  const std::vector<BlendParam> params = Params();
  for (int bpp : {32, 24, 16}) {
    for (const BlendParam& param : params) {
      for (int32_t shift : {1, 3, 8, 9, 12, 17, 33, 40}) {
        Plane* a = MakePlane(1, 80, 1, bpp);
        Plane* b = MakePlane(2, 80, 1, bpp);
        for (uint32_t x = 0; x < 80; ++x) {
          PutPixel(a, int32_t(x), 0, SourceValue(bpp, x * 37, x));
          PutPixel(b, int32_t(x), 0, RawPixel(a, int32_t(x), 0));
        }
        BlendParam pa = param, pb = param;
        PlaneRect to{shift, 0, 80, 1}, from{0, 0, 80 - shift, 1};
        ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &pa), 1);
        ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &pb, 2048), 1);
        for (int32_t x = 0; x < 80; ++x)
          ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0))
              << bpp << " bits, mode " << int(param.mode) << " shift " << shift << " x " << x;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
