// gcopy's whole-row (SIMD) loops against its pixel-by-pixel ones: the same
// blit done in one call (rows of 256 pixels) and one column at a time
// (rows of one pixel, which never enter a vector loop) must give the same
// bytes. Source bytes count along a row and destination bytes down a
// column, so each byte position meets every pair of values; alpha and mask
// bytes take every value. Also blits of a plane onto itself a few pixels
// ahead, where each pixel must see the ones written before it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/blitter_objects.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/both_alpha_weight.h"
#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

constexpr int32_t kSide = 256;

struct SpanCase {
  uint8_t mode;
  int sb, db;
  bool masked;
};

// Every fast cell of gcopy whose rows have a whole-row loop or may get one.
constexpr SpanCase kCases[] = {
    {1, 3, 4, false},  {1, 4, 3, false},  {2, 3, 3, false},  {2, 3, 4, false},  {2, 4, 3, false},
    {1, 1, 1, false},  {1, 2, 2, false},  {1, 4, 4, false},  {2, 1, 1, false},  {2, 2, 2, false},
    {2, 4, 4, false},  {1, 3, 3, false},  {3, 4, 4, false},  {3, 3, 3, false},  {3, 2, 2, false},
    {3, 4, 3, false},  {3, 3, 4, false},  {4, 4, 4, false},  {4, 2, 2, false},  {5, 4, 4, false},
    {5, 3, 3, false},  {5, 2, 2, false},  {6, 4, 4, false},  {13, 4, 4, false}, {13, 3, 3, false},
    {13, 2, 2, false}, {14, 4, 4, false}, {14, 3, 3, false}, {15, 4, 4, false}, {15, 3, 3, false},
    {14, 2, 2, false}, {15, 2, 2, false}, {16, 2, 2, false}, {17, 2, 2, false}, {18, 2, 2, false},
    {16, 4, 4, false}, {17, 3, 3, false}, {18, 4, 4, false}, {7, 4, 3, false},  {7, 3, 2, false},
    {8, 4, 4, false},  {8, 3, 4, false},  {8, 2, 3, false},  {9, 4, 4, false},  {9, 3, 3, false},
    {11, 4, 4, false}, {12, 4, 3, false}, {7, 2, 2, true},   {7, 3, 3, true},   {7, 4, 3, true},
    {12, 3, 3, true},  {11, 4, 4, true},
    // Window and threshold, and their mask forms.
    {11, 4, 3, false}, {11, 3, 2, false}, {12, 4, 4, false}, {12, 3, 2, false}, {12, 2, 2, true},
    {12, 4, 3, true},  {11, 3, 3, true},  {11, 2, 2, true},  {11, 1, 1, true},
};

class CopySpans : public test::CopyRoutineTest {
 protected:
  static uint32_t SourcePixel(int32_t x, int32_t y) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t((x + 85 * i + (i == 1 ? y : 0)) & 255) << (8 * i);
    return v;
  }
  static uint32_t DestPixel(int32_t x, int32_t y) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t((7 * y + 31 * i + (i == 2 ? x : 0)) & 255) << (8 * i);
    return v;
  }
  static void Paint(Plane* p, uint32_t (*f)(int32_t, int32_t)) {
    const uint32_t keep = p->bpp == 32 ? 0xFFFFFFFFu : (1u << p->bpp) - 1;
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) PutPixel(p, x, y, f(x, y) & keep);
  }
  // A ColorValue naming a raw pixel of `bytes` bytes.
  static uint32_t KeyColour(uint32_t raw, int bytes) {
    if (bytes == 1) return 0x01000000u | (raw & 255);
    if (bytes == 2) return (raw >> 10 & 31) << 19 | (raw >> 5 & 31) << 11 | (raw & 31) << 3;
    return raw & 0xFFFFFF;
  }
};

TEST_F(CopySpans, WholeRowsMatchSinglePixelColumns) {
  for (const SpanCase& c : kCases) {
    for (int route = 0; route < 8; ++route) {
      if (route >= 4 && (c.mode < 8 || c.mode > 12)) break;  // the rows with AVX-512 forms
      if ((route == 4 || route == 5) && c.mode != 9) continue;  // only both alphas have AVX2 spans of their own
      const int mmx = route & 1;
      // The SSE2 spans alone, then with AVX2 where there is one, then with
      // the AVX2 both-alpha spans, then with the AVX-512 alpha-row spans too.
      kernels::UseAvx2Spans(route >= 2);
      kernels::UseAvx2BothAlpha(route >= 4);
      kernels::UseAvx512BothAlpha(route >= 6);
      kernels::UseAvx512AlphaSpans(route >= 6);
      Config().mmx = mmx;
      Plane* src = MakePlane(1, kSide, kSide, c.sb * 8);
      Plane* rows = MakePlane(2, kSide, kSide, c.db * 8);
      Plane* columns = MakePlane(3, kSide, kSide, c.db * 8);
      Plane* mask = c.masked ? MakePlane(4, kSide, kSide, 8) : nullptr;
      Paint(src, SourcePixel);
      Paint(rows, DestPixel);
      Paint(columns, DestPixel);
      if (mask) Paint(mask, [](int32_t x, int32_t y) { return uint32_t(x * 3 + y); });
      for (uint8_t alpha : {1, 128, 200, 255}) {
        BlendParam bp{c.mode, 0, alpha, uint8_t(alpha / 3), 0, 0x2080C0};
        // The colour of source column 5 (for a destination key, of
        // destination row 9) is the key.
        const bool dst_key = c.mode == 2;
        bp.key = KeyColour(dst_key ? RawPixel(rows, 0, 9) : RawPixel(src, 5, 0), dst_key ? c.db : c.sb);
        ASSERT_EQ(CopyPlaneBlit(rows, 0, 0, src, mask, nullptr, &bp), 1);
        for (int32_t x = 0; x < kSide; ++x) {
          const PlaneRect column{x, 0, x + 1, kSide};
          ASSERT_EQ(CopyPlaneBlit(columns, x, 0, src, mask, &column, &bp), 1);
        }
        ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes()))
            << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << " masked " << c.masked << " alpha "
            << int(alpha) << " mmx " << mmx << " route " << route;
      }
    }
  }
}

// Both alphas over runs of 64 pixels that share their alpha bytes (source
// alpha by run, destination alpha by row), so that whole vectors are left,
// copied or mixed, on every route.
TEST_F(CopySpans, BothAlphaRunsOfOneWeightMatchSinglePixelColumns) {
  constexpr uint32_t kSourceAlphas[] = {255, 0, 128, 255, 1}, kDestAlphas[] = {0, 1, 128, 255};
  for (int bytes : {4, 3}) {
    const int alpha_at = bytes == 4 ? 24 : 16;
    Plane* src = MakePlane(1, 320, 4, bytes * 8);
    Plane* rows = MakePlane(2, 320, 4, bytes * 8);
    Plane* columns = MakePlane(3, 320, 4, bytes * 8);
    const uint32_t colour = (1u << alpha_at) - 1;
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 320; ++x) PutPixel(src, x, y, (SourcePixel(x, y) & colour) | kSourceAlphas[x / 64] << alpha_at);
    }
    for (int route = 0; route < 4; ++route) {
      kernels::UseAvx2Spans(route >= 1);
      kernels::UseAvx2BothAlpha(route >= 2);
      kernels::UseAvx512BothAlpha(route >= 3);
      for (Plane* p : {rows, columns}) {
        for (int32_t y = 0; y < 4; ++y) {
          for (int32_t x = 0; x < 320; ++x) PutPixel(p, x, y, (DestPixel(x, y) & colour) | kDestAlphas[y] << alpha_at);
        }
      }
      BlendParam bp{9, 0, 255, 0, 0, 0};
      ASSERT_EQ(CopyPlaneBlit(rows, 0, 0, src, nullptr, nullptr, &bp), 1);
      for (int32_t x = 0; x < 320; ++x) {
        const PlaneRect column{x, 0, x + 1, 4};
        ASSERT_EQ(CopyPlaneBlit(columns, x, 0, src, nullptr, &column, &bp), 1);
      }
      ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes())) << bytes << " bytes, route " << route;
    }
  }
}

// The plain routes only: the blitter object's rows read several pixels
// before they write, as they always have.
TEST_F(CopySpans, BlitsOntoTheSamePlaneAheadKeepPixelOrder) {
  Config().mmx = 0;
  for (const SpanCase& c : kCases) {
    if (c.sb != c.db || c.masked) continue;
    for (int32_t shift : {1, 3, 5}) {
      Plane* a = MakePlane(1, 64, 2, c.db * 8);
      Plane* b = MakePlane(2, 64, 2, c.db * 8);
      Paint(a, SourcePixel);
      Paint(b, SourcePixel);
      BlendParam bp{c.mode, 0, 200, 66, 0x102030, 0x2080C0};
      const PlaneRect from{0, 0, 64 - shift, 2};
      ASSERT_EQ(CopyPlaneBlit(a, shift, 0, a, nullptr, &from, &bp), 1);
      for (int32_t x = 0; x < 64 - shift; ++x) {
        const PlaneRect column{x, 0, x + 1, 2};
        ASSERT_EQ(CopyPlaneBlit(b, x + shift, 0, b, nullptr, &column, &bp), 1);
      }
      ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
          << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << " shift " << shift;
    }
  }
}

// The blitter object's rows onto the same plane a few pixels ahead: the
// wider AVX2 loop leaves such rows to the 16-byte loop, so both give the
// bytes they always gave.
TEST_F(CopySpans, BlitterRowsAheadOnTheSamePlaneAreTheSameWithAvx2) {
  Config().mmx = 1;
  for (int bpp : {32, 24, 16}) {
    for (int32_t shift : {1, 3, 4, 5, 7, 8, 11}) {
      Plane* planes[2] = {MakePlane(1, 96, 2, bpp), MakePlane(2, 96, 2, bpp)};
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        kernels::UseAvx2Spans(avx2 == 1);
        Paint(planes[avx2], SourcePixel);
        BlendParam bp{3, 0, 200, 0, 0, 0};
        const PlaneRect from{0, 0, 96 - shift, 2};
        ASSERT_EQ(CopyPlaneBlit(planes[avx2], shift, 0, planes[avx2], nullptr, &from, &bp), 1);
      }
      ASSERT_EQ(0, std::memcmp(planes[0]->pixels, planes[1]->pixels, planes[0]->ImageBytes()))
          << bpp << " bits, shift " << shift;
    }
  }
}

// A block drawn onto the same plane one row lower walks top-down, each row
// reading the one drawn just before it, on both routes: the same as the
// rows drawn one call at a time from the top.
TEST_F(CopySpans, BlitsOntoTheSamePlaneBelowWalkTopDown) {
  Config().mmx = 0;
  for (const SpanCase& c : kCases) {
    if (c.sb != c.db || c.masked) continue;
    for (bool general : {false, true}) {
      Plane* a = MakePlane(1, 40, 12, c.db * 8);
      Plane* b = MakePlane(2, 40, 12, c.db * 8);
      Paint(a, SourcePixel);
      Paint(b, SourcePixel);
      BlendParam bp{c.mode, 0, 200, 66, 0x102030, 0x2080C0};
      auto blit = [&](Plane* p, int32_t top, int32_t rows) {
        const PlaneRect from{0, top, 40, top + rows}, to{0, top + 1, 40, top + 1 + rows};
        return general ? ScaledBlit(p, &to, p, &from, nullptr, &bp) : CopyPlaneBlit(p, 0, top + 1, p, nullptr, &from, &bp);
      };
      ASSERT_EQ(blit(a, 0, 11), 1);
      for (int32_t top = 0; top < 11; ++top) ASSERT_EQ(blit(b, top, 1), 1);
      ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
          << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << " general " << general;
    }
  }
}

}  // namespace
}  // namespace qelm
