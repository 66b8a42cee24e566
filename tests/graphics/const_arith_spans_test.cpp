// The whole-run forms of the constant-alpha, tint (keyed and not) and
// arithmetic rows, on both routes, against their pixel-by-pixel forms for
// every alpha: the SSE2 spans alone and with AVX2, odd widths that leave
// tails, starts off any vector boundary, key-coloured source pixels with
// differing fourth bytes and bit 15, and blits onto the same plane shifted
// either way by up to twenty pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/mul_high.h"
#include "graphics/kernels/rows_arith.h"
#include "graphics/kernels/rows_const_alpha.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

constexpr int32_t kWidth = 83, kHeight = 3;
// The block drawn: 67 pixels from source column 3 to destination column 5.
constexpr PlaneRect kFrom{3, 0, 70, kHeight}, kTo{5, 0, 72, kHeight};

// Channel bytes that differ along a row, down a column, between the bytes
// of a pixel and from one alpha to the next.
uint32_t Structured(int32_t x, int32_t y, uint32_t salt) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) v |= ((uint32_t(x) * 37 + uint32_t(y) * 101 + i * 59 + salt) & 255) << (8 * i);
  return v;
}

class ConstArithSpans : public test::CopyRoutineTest {
 protected:
  // The rotated walk at a whole turn is these tests' pixel-by-pixel
  // reference: its rows are not gathered for the spans.
  void SetUp() override {
    test::CopyRoutineTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    test::CopyRoutineTest::TearDown();
  }
  // A source whose every seventh pixel is the key colour (with its own
  // fourth byte or bit 15), and a destination, both painted for `alpha`.
  static void Paint(Plane* src, Plane* dst, uint32_t alpha, uint32_t key_raw) {
    const uint32_t keep = src->bpp == 32 ? 0xFFFFFFFFu : (1u << src->bpp) - 1;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        uint32_t v = Structured(x, y, alpha) & keep;
        if (x % 7 == 2) v = (key_raw & (src->bpp == 16 ? 0x7FFFu : 0xFFFFFFu)) | (v & ~(src->bpp == 16 ? 0x7FFFu : 0xFFFFFFu));
        PutPixel(src, x, y, v);
        PutPixel(dst, x, y, Structured(y, x, 255 - alpha) & keep);
      }
  }
  static uint32_t KeyColour(uint32_t raw, int bpp) {
    if (bpp == 16) return (raw >> 10 & 31) << 19 | (raw >> 5 & 31) << 11 | (raw & 31) << 3;
    return raw & 0xFFFFFF;
  }
};

// The high-half multiply pairs give MulTable's entry for every weight and
// value.
TEST_F(ConstArithSpans, HighHalfMultipliesGiveEveryMulTableEntry) {
  for (uint32_t a = 0; a < 256; ++a) {
    const kernels::MulHighPair p = kernels::kMulHigh[a];
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t lane = x + 256 * p.c;
      ASSERT_EQ((lane * p.k >> 16) - kernels::MulHighOffset(a), MulTable[a * 256 + x]) << "a " << a << " x " << x;
    }
  }
}

// gcopy's RGB555 constant alpha and tint (keyed and not), SSE2 alone and
// with AVX2, give each field from + floor(f x (to - from) / 32), bit 15
// clear, for every weight f in 32nds the alpha gives, every word on one
// side and every field value on the other (the loops work on the fields
// apart); a source word whose low 15 bits are the key keeps the destination.
TEST_F(ConstArithSpans, Rgb555CopyRunsGiveEveryFieldMix) {
  Config().mmx = 0;
  constexpr uint32_t kKey = 0x1234;
  Plane* words = MakePlane(1, 256, 256, 16);
  Plane* even = MakePlane(2, 256, 256, 16);
  Plane* out = MakePlane(3, 256, 256, 16);
  ASSERT_EQ(words->pitch, 512);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) PutPixel(words, x, y, uint32_t(x | y << 8));
  // Every word once, in the plane's memory order.
  std::vector<uint16_t> all(65536), want(65536), got(65536);
  std::memcpy(all.data(), words->pixels, words->ImageBytes());
  for (uint32_t level = 1; level < 32; ++level) {
    const uint32_t alpha = level * 8 + level % 8, f = (level * 32 + 16) / 31;
    // from + floor(f x (to - from) / 32) of one field, by from x 32 + to.
    uint32_t field[32 * 32];
    for (uint32_t a = 0; a < 32; ++a)
      for (uint32_t b = 0; b < 32; ++b) field[a * 32 + b] = a + (f * (b - a) + 32 * 32) / 32 - 32;
    const auto toward = [&](uint32_t from, uint32_t to) {
      uint32_t v = 0;
      for (int shift = 0; shift <= 10; shift += 5) v |= field[(from >> shift & 31) * 32 + (to >> shift & 31)] << shift;
      return v;
    };
    for (uint32_t v = 0; v < 32; ++v) {
      const uint32_t other = v * 0x421;  // every field v
      for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) PutPixel(even, x, y, other | 0x8000);
      for (uint8_t mode : {3, 4, 5, 6}) {
        // Tint: the words are the sources, toward the colour; constant
        // alpha: they are the destinations, toward a source of `other`.
        const bool tint = mode >= 5, keyed = mode % 2 == 0;
        for (uint32_t i = 0; i < 65536; ++i) {
          const uint32_t sw = tint ? all[i] : other | 0x8000, dw = tint ? other | 0x8000 : all[i];
          want[i] = uint16_t(keyed && (sw & 0x7FFF) == kKey ? dw : tint ? toward(sw, other) : toward(dw, sw));
        }
        const BlendParam bp{mode, 0, uint8_t(alpha), 0, KeyColour(kKey, 16), KeyColour(other, 16)};
        for (int avx2 = 0; avx2 < 2; ++avx2) {
          kernels::UseAvx2Spans(avx2 == 1);
          Plane* dst = tint ? even : words;
          std::memcpy(out->pixels, dst->pixels, dst->ImageBytes());
          ASSERT_EQ(CopyPlaneBlit(out, 0, 0, tint ? words : even, nullptr, nullptr, &bp), 1);
          std::memcpy(got.data(), out->pixels, out->ImageBytes());
          if (got == want) continue;
          uint32_t i = 0;
          while (got[i] == want[i]) ++i;
          FAIL() << "mode " << int(mode) << " alpha " << alpha << " colour " << other << " word " << all[i] << ": "
                 << got[i] << " for " << want[i] << " avx2 " << avx2;
        }
      }
    }
  }
}

constexpr uint8_t kKernelModes[] = {3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr uint8_t kCopyModes[] = {3, 4, 5, 6, 13, 14, 15, 16, 17, 18};

// gblit: the run forms (ScaledBlit, unscaled) against the rotated kernels,
// which go pixel by pixel.
TEST_F(ConstArithSpans, KernelRunsMatchPixelsForEveryAlpha) {
  for (int bpp : {32, 16}) {
    Plane* src = MakePlane(1, kWidth, kHeight, bpp);
    Plane* base = MakePlane(2, kWidth, kHeight, bpp);
    Plane* runs = MakePlane(3, kWidth, kHeight, bpp);
    Plane* pixels = MakePlane(4, kWidth, kHeight, bpp);
    const uint32_t key_raw = bpp == 16 ? 0x1234 : 0x00A0B0C0;
    for (uint8_t mode : kKernelModes) {
      for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        Paint(src, base, alpha, key_raw);
        std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
        const BlendParam bp{mode, 0, uint8_t(alpha), 0, KeyColour(key_raw, bpp), 0x2080C0};
        const int expected = RotatedBlit(pixels, &kTo, src, &kFrom, nullptr, &bp, 2048);
        for (int avx2 = 0; avx2 < 2; ++avx2) {
          kernels::UseAvx2Spans(avx2 == 1);
          std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
          ASSERT_EQ(ScaledBlit(runs, &kTo, src, &kFrom, nullptr, &bp), expected);
          ASSERT_EQ(0, std::memcmp(runs->pixels, pixels->pixels, base->ImageBytes()))
              << bpp << " bits, mode " << int(mode) << " alpha " << alpha << " avx2 " << avx2;
        }
      }
    }
  }
}

// gcopy: one call over the block against one call per column (rows of one
// pixel never enter a vector loop), with the blitter route on and off.
TEST_F(ConstArithSpans, CopyRunsMatchSingleColumnsForEveryAlpha) {
  for (int bpp : {32, 24, 16}) {
    Plane* src = MakePlane(1, kWidth, kHeight, bpp);
    Plane* base = MakePlane(2, kWidth, kHeight, bpp);
    Plane* runs = MakePlane(3, kWidth, kHeight, bpp);
    Plane* columns = MakePlane(4, kWidth, kHeight, bpp);
    const uint32_t key_raw = bpp == 16 ? 0x1234 : 0x00A0B0C0;
    for (int mmx = 0; mmx < 2; ++mmx) {
      Config().mmx = mmx;
      for (uint8_t mode : kCopyModes) {
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
          Paint(src, base, alpha, key_raw);
          const BlendParam bp{mode, 0, uint8_t(alpha), 0, KeyColour(key_raw, bpp), 0x2080C0};
          kernels::UseAvx2Spans(false);
          std::memcpy(columns->pixels, base->pixels, base->ImageBytes());
          for (int32_t x = kFrom.left; x < kFrom.right; ++x) {
            const PlaneRect column{x, 0, x + 1, kHeight};
            ASSERT_EQ(CopyPlaneBlit(columns, kTo.left + x - kFrom.left, 0, src, nullptr, &column, &bp), 1);
          }
          for (int avx2 = 0; avx2 < 2; ++avx2) {
            kernels::UseAvx2Spans(avx2 == 1);
            std::memcpy(runs->pixels, base->pixels, base->ImageBytes());
            ASSERT_EQ(CopyPlaneBlit(runs, kTo.left, 0, src, nullptr, &kFrom, &bp), 1);
            ASSERT_EQ(0, std::memcmp(runs->pixels, columns->pixels, base->ImageBytes()))
                << bpp << " bits, mode " << int(mode) << " alpha " << alpha << " mmx " << mmx << " avx2 " << avx2;
          }
        }
      }
    }
  }
}

// A row's whole-run form against its pixel form, byte for byte: onto
// BGRX32 from BGRX32 or from 8-bit indices (through `palette`), the
// destination starting at every byte offset of a 32-byte block, the
// source in a buffer of its own at offsets of its own or (BGRX32) in the
// destination's buffer from well ahead of it to three vectors behind, runs
// of the widths around the vector blocks. Every fifth source pixel is the
// key colour (with its own fourth byte).
template <class Row, int S>
void ExpectRunsMatchPixels(const BlendParam& bp, const uint32_t* palette, const std::string& what) {
  constexpr int32_t kWidths[] = {1, 7, 8, 9, 15, 16, 17, 24, 31, 41};
  // Destination minus source in bytes within one buffer (0: in place), or
  // kOwnBuffer: the source in a buffer of its own.
  constexpr int32_t kOwnBuffer = 1;
  constexpr int32_t kApart[] = {kOwnBuffer, -44, 0, 4, 28, 32, 36, 60, 64, 68, 96, 100};
  constexpr int32_t kRoom = 512;
  const typename Row::State st = Row::Prepare(kernels::RowCall{&bp, nullptr, palette});
  alignas(64) uint8_t base[kRoom], src[kRoom], runs[kRoom], pixels[kRoom];
  for (int32_t i = 0; i < kRoom; ++i) {
    base[i] = uint8_t(i * 37 + (i >> 5) * 11 + bp.alpha);
    src[i] = uint8_t(i * 101 + 7 * (i >> 2) + bp.alpha);
  }
  for (int32_t i = 0; i + 4 <= kRoom; i += 4)
    if (S == 4 && i / 4 % 5 == 2) std::memcpy(src + i, &bp.key, 3);
  for (int32_t offset = 0; offset < 32; ++offset)
    for (int32_t n : kWidths)
      for (int32_t apart : kApart) {
        if (S == 1 && apart != kOwnBuffer) continue;
        const bool own = apart == kOwnBuffer;
        const int32_t d = 128 + offset, from = own ? 128 + (offset * 5 + 3) % 32 : d - apart;
        std::memcpy(runs, base, kRoom);
        std::memcpy(pixels, base, kRoom);
        Row::Span(st, runs + d, (own ? src : runs) + from, n);
        for (int32_t i = 0; i < n; ++i) Row::Pixel(st, pixels + d + 4 * i, (own ? src : pixels) + from + S * i);
        ASSERT_EQ(0, std::memcmp(runs, pixels, kRoom))
            << what << " offset " << offset << " width " << n << " apart " << apart;
      }
}

// The constant-alpha, tint and arithmetic rows onto BGRX32 from BGRX32, and
// the arithmetic rows from 8-bit indices onto BGRX32, at every vector width.
TEST_F(ConstArithSpans, RunsMatchPixelsFromEveryStartingByte) {
  uint32_t palette[256];
  for (uint32_t i = 0; i < 256; ++i) palette[i] = (i * 0x0103A5u ^ 0x5A2000u) | (255 - i) << 24;
  using namespace kernels;
  auto rows = [&]<template <int, int> class R>(uint8_t mode) {
    for (uint32_t alpha : {0, 1, 77, 128, 200, 254, 255}) {
      const BlendParam bp{mode, 0, uint8_t(alpha), 0, 0xA0B0C0, 0x2080C0};
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        UseAvx2Spans(avx2 == 1);
        const std::string what = "mode " + std::to_string(mode) + " alpha " + std::to_string(alpha) + " avx2 " + std::to_string(avx2);
        ExpectRunsMatchPixels<R<4, 4>, 4>(bp, nullptr, what);
        if constexpr (requires { R<1, 4>::IndexRun; }) {
          ExpectRunsMatchPixels<R<1, 4>, 1>(bp, palette, what + " from 8 bits");
        }
      }
    }
  };
  rows.operator()<BlendAlpha>(3);
  rows.operator()<BlendAlphaKey>(4);
  rows.operator()<BlendTint>(5);
  rows.operator()<BlendTintKey>(6);
  rows.operator()<BlendAdd>(13);
  rows.operator()<BlendSub>(14);
  rows.operator()<BlendMultiply>(15);
  rows.operator()<BlendAnd>(16);
  rows.operator()<BlendOr>(17);
  rows.operator()<BlendXor>(18);
  rows.operator()<BlendScreen>(19);
  rows.operator()<BlendLighten>(20);
  rows.operator()<BlendDarken>(21);
}

// A plane drawn onto itself shifted left or right: each pixel sees the
// pixels written before it, as in the pixel-by-pixel walk, whether the
// source lies just behind the destination, within the reach of the wide
// loops or beyond it.
TEST_F(ConstArithSpans, ShiftedOntoTheSamePlaneKeepsPixelOrder) {
  Config().mmx = 0;
  for (int bpp : {32, 16}) {
    Plane* a = MakePlane(1, 96, 1, bpp);
    Plane* b = MakePlane(2, 96, 1, bpp);
    for (uint8_t mode : kKernelModes) {
      for (int32_t shift = -20; shift <= 20; ++shift) {
        const PlaneRect from{std::max(0, -shift), 0, 96 - std::max(0, shift), 1};
        const PlaneRect to{from.left + shift, 0, from.right + shift, 1};
        const BlendParam bp{mode, 0, 200, 0, 0x80A0C0, 0x2080C0};
        for (int route = 0; route < 2; ++route) {
          for (int avx2 = 0; avx2 < 2; ++avx2) {
            kernels::UseAvx2Spans(avx2 == 1);
            for (Plane* p : {a, b})
              for (int32_t x = 0; x < 96; ++x) PutPixel(p, x, 0, Structured(x, 0, 9) & (bpp == 16 ? 0xFFFFu : ~0u));
            if (route == 0) {
              ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
              ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
            } else {
              if (!CopyBlitIsFast(mode, false, bpp / 8, bpp / 8)) continue;
              ASSERT_EQ(CopyPlaneBlit(a, to.left, 0, a, nullptr, &from, &bp), 1);
              for (int32_t x = from.left; x < from.right; ++x) {
                const PlaneRect column{x, 0, x + 1, 1};
                ASSERT_EQ(CopyPlaneBlit(b, x + shift, 0, b, nullptr, &column, &bp), 1);
              }
            }
            for (int32_t x = 0; x < 96; ++x)
              ASSERT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0))
                  << bpp << " bits, mode " << int(mode) << " shift " << shift << " route " << route << " avx2 " << avx2
                  << " x " << x;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
