// The whole-run forms of rows 25 to 27 on the cells that write three colour
// bytes, against the rotated family's pixel-by-pixel kernels: RGB555A8
// sources of every 16-bit word (bit 15 included) under every alpha, and
// 24-bit runs drawn onto their own plane far enough ahead or behind that
// the vector loops run over pixels they have just written.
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

class ColourBytesSpans : public GraphicsTest {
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

constexpr int32_t kSide = 256;

// The luma tints and the ten table modes at a few alphas.
std::vector<BlendParam> Params() {
  std::vector<BlendParam> out;
  for (uint8_t alpha : {0, 1, 128, 254, 255}) {
    for (uint8_t amount : {0, 77, 255}) out.push_back({25, 0, alpha, amount, 0, 0xC04020});
    for (uint8_t mode = 26; mode <= 35; ++mode) out.push_back({mode, 0, alpha, 0, 0, 0});
  }
  return out;
}

// Blits with both families onto copies of `base` and compares the bytes.
void ExpectSameAsPixelKernels(Plane* runs, Plane* pixels, const Plane* base, Plane* src, const BlendParam& param,
                              const PlaneRect* to, const PlaneRect* from) {
  std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
  std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
  BlendParam a = param, b = param;
  ASSERT_EQ(ScaledBlit(runs, to, src, from, nullptr, &a), 1);
  ASSERT_EQ(RotatedBlit(pixels, to, src, from, nullptr, &b, 2048), 1);
  ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
      << src->bpp << " onto " << runs->bpp << " mode " << int(param.mode) << " alpha " << int(param.alpha)
      << " amount " << int(param.amount);
}

// Source word x | y << 8 with alpha byte (x x 7 + y) & 255, every fourth
// row in runs of 8 opaque and 8 clear pixels; each destination byte meets
// every value down a column.
TEST_F(ColourBytesSpans, EveryRgb555A8WordUnderEveryAlpha) {
  Plane* src = MakePlane(1, kSide, kSide, 24);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t alpha = y % 4 == 3 ? (x / 8 % 2 ? 255 : 0) : (x * 7 + y) & 255;
      PutPixel(src, int32_t(x), int32_t(y), x | y << 8 | alpha << 16);
    }
  const PlaneRect to{3, 1, 254, 255}, from{1, 0, 252, 254};
  for (int dst_bpp : {24, 32}) {
    Plane* base = MakePlane(2, kSide, kSide, dst_bpp);
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) PutPixel(base, int32_t(x), int32_t(y), y * 0x01010101u ^ x << 16);
    Plane* runs = MakePlane(3, kSide, kSide, dst_bpp);
    Plane* pixels = MakePlane(4, kSide, kSide, dst_bpp);
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (const BlendParam& param : Params()) {
        ExpectSameAsPixelKernels(runs, pixels, base, src, param, nullptr, nullptr);
        ExpectSameAsPixelKernels(runs, pixels, base, src, param, &to, &from);
      }
    }
  }
}

// A 24-bit row drawn onto itself shifted by more than a vector's worth of
// bytes, either way: each pixel reads what the pixel walk would have
// written before it.
TEST_F(ColourBytesSpans, RunsOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 97;
  for (int avx2 = 0; avx2 < 2; ++avx2) {
    kernels::UseAvx2Spans(avx2 == 1);
    for (const BlendParam& param : Params()) {
      for (int32_t shift : {-21, -16, -11, 11, 12, 16, 21, 40}) {
        Plane* a = MakePlane(1, kWidth, 1, 24);
        Plane* b = MakePlane(2, kWidth, 1, 24);
        for (uint32_t x = 0; x < kWidth; ++x) {
          PutPixel(a, int32_t(x), 0, (x * 0x9E3779B1u) >> 8);
          PutPixel(b, int32_t(x), 0, RawPixel(a, int32_t(x), 0));
        }
        const int32_t w = kWidth - (shift < 0 ? -shift : shift);
        const PlaneRect to{shift > 0 ? shift : 0, 0, (shift > 0 ? shift : 0) + w, 1};
        const PlaneRect from{shift < 0 ? -shift : 0, 0, (shift < 0 ? -shift : 0) + w, 1};
        BlendParam pa = param, pb = param;
        ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &pa), 1);
        ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &pb, 2048), 1);
        for (int32_t x = 0; x < kWidth; ++x)
          ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0))
              << "mode " << int(param.mode) << " alpha " << int(param.alpha) << " shift " << shift << " x " << x
              << " avx2 " << avx2;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
