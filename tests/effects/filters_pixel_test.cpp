// fire, noise, slice, gradation, mosaic and monotone on tiny fixtures; the
// random filters are checked against the same generator, replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/effect_support.h"
#include "effects/effects_fixture.h"
#include "effects/filters.h"
#include "graphics/plane_table.h"

namespace qelm {
namespace {

using effects::StdRand;
using effects::StdSrand;
using test::FillWith;
using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// The tests call filters by name and read planes back raw. In the calls below, 0 in place of a
// PutRect covers the whole of the plane; the right and bottom of a rectangle are exclusive.
class PixelFilters : public GraphicsTest {};

// The tests of fire, noise and slice replay this generator to predict random pixels, so its
// sequence is pinned first. These are the first values after seed 1.
TEST_F(PixelFilters, GeneratorIsTheDocumentedCongruence) {
  StdSrand(1);
  EXPECT_EQ(StdRand(), 41);
  EXPECT_EQ(StdRand(), 18467);
  EXPECT_EQ(StdRand(), 6334);
}

TEST_F(PixelFilters, FireMovesDecayedRowsUp) {
  Plane* p = MakePlane(1, 6, 4, 8);
  // A single row has no row below it to move up, so the call reports 0. So does plane 9, which was
  // not made.
  EXPECT_EQ(Call("fire", {1, PutRect(0, 0, 6, 1)}), 0u);  // one row
  EXPECT_EQ(Call("fire", {9, 0}), 0u);
  EXPECT_EQ(Call("fire", {1, 0}), 1u);                   // black stays black
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(RawPixel(p, x, y), 0u);
  PutPixel(p, 3, 1, 255);
  StdSrand(7);
  std::vector<int> jitter;
  // One draw per pixel, 6 columns by 3 rows, each giving -1, 0 or 1. Row 0 uses the first six.
  // Seeding again afterwards makes the filter see the same draws.
  for (int i = 0; i < 18; ++i) jitter.push_back(StdRand() % 3 - 1);
  StdSrand(7);
  EXPECT_EQ(Call("fire", {1, PutRect(0, 0, 6, 3)}), 1u);
  // Row 0 receives row 1's pixels in column order, each at its jitter (kept
  // inside the area); later writes win.
  uint32_t row0[6] = {};
  for (int x = 0; x < 6; ++x) {
    int o = jitter[static_cast<size_t>(x)];
    if (x + o < 0 || x + o >= 6) o = 0;
    // The lit pixel loses 2 on its way up, 255 to 253. The zeros matter as well: if column 3 lands
    // on column 4 and column 4 then stays in place, its 0 overwrites the 253.
    row0[x + o] = x == 3 ? 253 : 0;
  }
  for (int x = 0; x < 6; ++x) EXPECT_EQ(RawPixel(p, x, 0), row0[x]) << x;
  EXPECT_EQ(RawPixel(p, 0, 3), 0u);
}

TEST_F(PixelFilters, FireDecayByDepth) {
  struct Case { int bpp; uint32_t in, out; };
  // Each five-bit field, or each byte at 24 and 32 bits, drops by 1 and stops at 0: 0x7FFF turns
  // fields of 31 into 30, giving 0x7BDE. At 32 bits the fourth byte decays too, and at 16 bits the
  // top bit is cleared.
  for (Case c : {Case{8, 1, 0}, Case{16, 0x8421 | 0x0001, 0x0000}, Case{16, 0x7FFF, 0x7BDE}, Case{24, 0x00FF01, 0x00FE00},
                 Case{32, 0x01000002, 0x00000001}}) {
    Plane* p = MakePlane(1, 1, 2, c.bpp);  // one column: no jitter fits
    PutPixel(p, 0, 1, c.in);
    EXPECT_EQ(Call("fire", {1, 0}), 1u);
    EXPECT_EQ(RawPixel(p, 0, 0), c.out) << c.bpp << " " << c.in;
    EXPECT_EQ(RawPixel(p, 0, 1), c.in);
  }
}

TEST_F(PixelFilters, NoiseFollowsThePattern) {
  for (int bpp : {16, 24, 32}) {
    Plane* p = MakePlane(1, 9, 3, bpp);
    // Pattern fills 24 bits at most; the extra 0x5A in the fourth byte shows whether the filter
    // keeps it.
    FillWith(p, [&](int32_t x, int32_t y) { return test::Pattern(p, x, y) | (bpp == 32 ? 0x5A000000u : 0); });
    Plane* orig = MakePlane(2, 9, 3, bpp);
    FillWith(orig, [&](int32_t x, int32_t y) { return RawPixel(p, x, y); });
    const int amount = 100, e = 255 - amount;
    StdSrand(99);
    EXPECT_EQ(Call("noise", {1, PutRect(1, 1, 8, 3), static_cast<uint32_t>(amount)}), 1u);
    StdSrand(99);
    for (int y = 0; y < 3; ++y) {
      const bool row_in = y >= 1;
      int m = 0, s = 0;
      // For amount 100 the threshold is 155 out of 256, or 19 out of 32 for five-bit fields.
      const int period = bpp == 16 ? 32 : 256, th = bpp == 16 ? e >> 3 : e;
      if (row_in) {
        // Two draws for each row inside the rectangle, start before step. Drawing for row 0 as
        // well would shift the replay for the rows after it.
        m = StdRand() % period;
        s = StdRand() % period;
      }
      for (int x = 0; x < 9; ++x) {
        uint32_t want = RawPixel(orig, x, y);
        if (row_in && x >= 1 && x < 8) {
          if (m > th) {
            // The excess over the threshold is added to the three colours alike: m = 200 with
            // threshold 155 adds 45. A sum past the field's maximum stays at 255, or 31 at 16
            // bits.
            const uint32_t add = static_cast<uint32_t>(m - th);
            uint32_t out = want & (bpp == 32 ? 0xFF000000u : 0);
            for (int ch = 0; ch < 3; ++ch) {
              const int bits = bpp == 16 ? 5 : 8, mask = (1 << bits) - 1;
              const uint32_t v = std::min<uint32_t>((want >> (ch * bits) & mask) + add, mask);
              out |= v << (ch * bits);
            }
            want = out;
          }
          // m moves on at each column of the area, whether or not the pixel was brightened.
          m = (m + s) % period;
        }
        ASSERT_EQ(RawPixel(p, x, y), want) << bpp << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(PixelFilters, NoiseAndSliceEdgeCases) {
  Plane* p = MakePlane(1, 4, 4, 24);
  FillWith(p, [&](int32_t x, int32_t y) { return test::Pattern(p, x, y); });
  Plane* orig = MakePlane(2, 4, 4, 24);
  FillWith(orig, [&](int32_t x, int32_t y) { return RawPixel(p, x, y); });
  // Amount 0 puts the threshold at 255, which m, below 256, cannot pass. The call still succeeds
  // and changes nothing, as with a negative amount.
  EXPECT_EQ(Call("noise", {1, 0, 0}), 1u);
  EXPECT_EQ(Call("noise", {1, 0, static_cast<uint32_t>(-5)}), 1u);
  EXPECT_EQ(Call("slice", {1, 0, 0}), 1u);
  EXPECT_EQ(Call("slice", {1, 0, 10}), 1u);  // largest shift 4 x 10 >> 8 = 0
  EXPECT_TRUE(test::SamePixels(p, orig));
  EXPECT_EQ(Call("noise", {1, PutRect(3, 3, 1, 1), 50}), 0u);  // inverted
  EXPECT_EQ(Call("slice", {1, PutRect(4, 0, 8, 4), 50}), 0u);  // outside the clip
  EXPECT_EQ(Call("noise", {5, 0, 50}), 0u);
  Plane* p8 = MakePlane(3, 4, 4, 8);
  FillWith(p8, [](int32_t, int32_t) { return 200u; });
  EXPECT_EQ(Call("noise", {3, 0, 300}), 1u);  // 8 bits unchanged
  EXPECT_EQ(RawPixel(p8, 2, 2), 200u);
}

TEST_F(PixelFilters, SliceShiftsRowsWithZeroFill) {
  Plane* p = MakePlane(1, 100, 4, 8);
  // Values start at 1, so a 0 in the result can come only from the fill.
  FillWith(p, [](int32_t x, int32_t) { return uint32_t(x + 1); });
  StdSrand(3);
  EXPECT_EQ(Call("slice", {1, 0, 256}), 1u);
  StdSrand(3);
  for (int y = 0; y < 4; ++y) {
    // Strength 256 on width 100 allows 100 * 256 >> 8 = 100 pixels, so a draw modulo 200 gives
    // -100 to 99. There is one draw per row, from the top down.
    const int shift = StdRand() % 200 - 100;
    EXPECT_GE(shift, -100);
    EXPECT_LE(shift, 99);
    for (int x = 0; x < 100; ++x) {
      // With a shift of 30, columns 0 to 29 are filled with 0 and column 30 shows the row's first
      // pixel.
      const int from = x - shift;
      const uint32_t want = from >= 0 && from < 100 ? uint32_t(from + 1) : 0;
      ASSERT_EQ(RawPixel(p, x, y), want) << y << " shift " << shift << " at " << x;
    }
  }
}

TEST_F(PixelFilters, GradationAveragesTheFourNeighbours) {
  Plane* d = MakePlane(1, 5, 5, 32);
  Plane* s = MakePlane(2, 5, 5, 32);
  FillWith(s, [](int32_t x, int32_t y) { return x == 2 && y == 2 ? 0xFFFFFFFFu : 0u; });
  EXPECT_EQ(Call("gradation", {1, 0, 0, 2, 0}), 1u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // Each direct neighbour sees one 255 among its four, and 255 / 4 = 63 = 0x3F in all four
      // bytes. The centre becomes 0 because a pixel's own value does not count when its four
      // neighbours exist.
      const bool next = std::abs(x - 2) + std::abs(y - 2) == 1;
      EXPECT_EQ(RawPixel(d, x, y), next ? 0x3F3F3F3Fu : 0u) << x << "," << y;
    }
  // Uniform areas stay; edges count the pixel itself for missing neighbours.
  Plane* s8 = MakePlane(3, 3, 2, 8);
  Plane* d8 = MakePlane(4, 3, 2, 8);
  FillWith(s8, [](int32_t x, int32_t y) { return uint32_t(10 * x + 100 * y); });
  EXPECT_EQ(Call("gradation", {4, 0, 0, 3, 0}), 1u);
  EXPECT_EQ(RawPixel(d8, 0, 0), uint32_t((0 + 100 + 0 + 10) / 4));
  // The row below is missing, so the pixel's own 110 stands in for it: 340 / 4 = 85.
  EXPECT_EQ(RawPixel(d8, 1, 1), uint32_t((10 + 110 + 100 + 120) / 4));
  EXPECT_EQ(Call("gradation", {4, 5, 5, 3, 0}), 0u);
  EXPECT_EQ(Call("gradation", {1, 0, 0, 9, 0}), 0u);
}

TEST_F(PixelFilters, GradationOfTrueColourPairsTakesThreeBytes) {
  Plane* d = MakePlane(1, 3, 1, 32);
  Plane* s = MakePlane(2, 3, 1, 24);
  // The source has no fourth byte to average, so a marker in the destination shows that this byte
  // is not written. With one row, the pixels above and below are both replaced by the centre's 0.
  PutPixel(d, 1, 0, 0x77000000);
  PutPixel(s, 0, 0, 0x000004);
  PutPixel(s, 2, 0, 0x000008);
  EXPECT_EQ(Call("gradation", {1, 0, 0, 2, 0}), 1u);
  EXPECT_EQ(RawPixel(d, 1, 0), 0x77000003u);  // (4 + 8 + 0 + 0) / 4, fourth byte kept
}

TEST_F(PixelFilters, MosaicBlocksTakeTheMeanOfTheirCorners) {
  Plane* d = MakePlane(1, 5, 3, 8);
  Plane* s = MakePlane(2, 5, 3, 8);
  FillWith(s, [](int32_t x, int32_t y) { return uint32_t(1 + x * 7 + y * 40); });
  auto v = [&](int x, int y) { return RawPixel(s, x, y); };
  // The height of -2 must act like 2. A 5 x 3 area leaves a last column and a last row that do not
  // fill a block.
  EXPECT_EQ(Call("mosaic", {1, 0, 0, 2, 0, 2, static_cast<uint32_t>(-2)}), 1u);
  const uint32_t b00 = (v(0, 0) + v(1, 0) + v(0, 1) + v(1, 1)) / 4, b10 = (v(2, 0) + v(3, 0) + v(2, 1) + v(3, 1)) / 4;
  // A block one pixel wide has the same left and right corners, so the mean of four becomes the
  // mean of two: (29 + 69) / 2 = 49.
  const uint32_t narrow0 = (v(4, 0) + v(4, 1)) / 2;
  // The second block row's bottom lies beyond the area: top corners twice.
  const uint32_t b01 = (v(0, 2) + v(1, 2)) / 2, b11 = (v(2, 2) + v(3, 2)) / 2, narrow1 = v(4, 2);
  const uint32_t want[3][5] = {{b00, b00, b10, b10, narrow0}, {b00, b00, b10, b10, narrow0}, {b01, b01, b11, b11, narrow1}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(d, x, y), want[y][x]) << x << "," << y;
}

TEST_F(PixelFilters, MosaicOfOneCopiesAndConverts) {
  Plane* d = MakePlane(1, 4, 4, 32);
  Plane* s = MakePlane(2, 4, 4, 24);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  EXPECT_EQ(Call("mosaic", {1, 0, 0, 2, 0, 1, 0}), 1u);
  // The block of one converts while copying: 24 to 32 bits sets the fourth byte to 0xFF. Below, a
  // full five-bit red widens to 0xFF, and sizes 0 and 1 count as a block of one.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(RawPixel(d, x, y), RawPixel(s, x, y) | 0xFF000000u);
  Plane* s16 = MakePlane(3, 4, 4, 16);
  PutPixel(s16, 1, 1, 0x7C00);
  EXPECT_EQ(Call("mosaic", {1, 0, 0, 3, 0, 0, 1}), 1u);
  EXPECT_EQ(RawPixel(d, 1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Call("mosaic", {1, 0, 0, 3, 0, 4, 4}), 1u);  // a pair mosaic does not serve
  EXPECT_EQ(Call("mosaic", {1, 9, 9, 2, 0, 2, 2}), 0u);
  // Nothing to draw is 0 for the block of one too, whatever the pair.
  EXPECT_EQ(Call("mosaic", {1, 9, 9, 2, 0, 1, 1}), 0u);
  EXPECT_EQ(Call("mosaic", {1, 9, 9, 3, 0, 1, 1}), 0u);
  EXPECT_EQ(Call("mosaic", {1, 0, 0, 3, PutRect(4, 0, 8, 4), 0, 0}), 0u);
}

// Planes below 8 bits are a depth pair gradation and mosaic do not serve:
// they draw nothing and still succeed; mosaic's block of one is the plain
// copy, which serves every pair.
TEST_F(PixelFilters, GradationAndMosaicOnPlanesBelowEightBits) {
  for (int bpp : {1, 4}) {
    Plane* d = MakePlane(1, 8, 2, bpp);
    Plane* s = MakePlane(2, 8, 2, bpp);
    // The rows hold different bytes, so a copy that repeats or swaps them is noticed.
    const uint8_t top = bpp == 1 ? 0xA5 : 0x12, bottom = bpp == 1 ? 0x5A : 0x34;
    *RawPixelAddress(s, 0, 0) = top;
    *RawPixelAddress(s, 0, 1) = bottom;
    EXPECT_EQ(Call("gradation", {1, 0, 0, 2, 0}), 1u) << bpp;
    EXPECT_EQ(Call("mosaic", {1, 0, 0, 2, 0, 2, 2}), 1u) << bpp;
    EXPECT_EQ(*RawPixelAddress(d, 0, 0), 0u) << bpp;
    EXPECT_EQ(*RawPixelAddress(d, 0, 1), 0u) << bpp;
    EXPECT_EQ(Call("mosaic", {1, 0, 0, 2, 0, 1, 1}), 1u) << bpp;
    EXPECT_EQ(*RawPixelAddress(d, 0, 0), top) << bpp;
    EXPECT_EQ(*RawPixelAddress(d, 0, 1), bottom) << bpp;
    EXPECT_EQ(Call("gradation", {1, 8, 0, 2, 0}), 0u) << bpp;  // outside the clip
    EXPECT_EQ(Call("mosaic", {1, 0, 2, 2, 0, 2, 2}), 0u) << bpp;
    EXPECT_EQ(Call("mosaic", {1, 0, 2, 2, 0, 1, 1}), 0u) << bpp;
  }
}

TEST_F(PixelFilters, MonotoneMapsLuminanceOntoTheRamp) {
  Plane* p = MakePlane(1, 3, 1, 24);
  PutPixel(p, 0, 0, 0x204080);
  PutPixel(p, 1, 0, 0xFFFFFF);
  PutPixel(p, 2, 0, 0x000000);
  EXPECT_EQ(Call("monotone", {1, 0, 0x000000, 0xFFFFFF}), 1u);
  // The weights add up to 65536, so white maps to exactly 255. This pixel gives 4045408 >> 16 =
  // 61, and the black to white ramp turns it into 0x3D3D3D.
  const uint32_t l = (0x40 * 38470u + 0x80 * 7471u + 0x20 * 19595u) >> 16;
  EXPECT_EQ(RawPixel(p, 0, 0), l * 0x010101u);
  EXPECT_EQ(RawPixel(p, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(RawPixel(p, 2, 0), 0u);
  // A falling ramp truncates toward zero: 200 + i (10 - 200) / 255.
  EXPECT_EQ(Call("monotone", {1, PutRect(1, 0, 2, 1), 0xC8C8C8, 0x0A0A0A}), 1u);
  EXPECT_EQ(effects::MonotoneRamp(0)[1], 200 - 190 / 255);
  // 128 * -190 / 255 is -95 after truncation, giving 105; rounding down would give 104.
  EXPECT_EQ(effects::MonotoneRamp(1)[128], 200 + 128 * -190 / 255);
  EXPECT_EQ(RawPixel(p, 1, 0), 0x0A0A0Au);
  Plane* q = MakePlane(2, 1, 1, 16);
  PutPixel(q, 0, 0, 0x7FFF & (31 << 10 | 10 << 5 | 3));
  EXPECT_EQ(Call("monotone", {2, 0, 0x000000, 0xFFFFFF}), 1u);
  // The weights are scaled so that five-bit fields give a luminance in the 8-bit range: here
  // 8345529 >> 16 = 127. Shifting by 3 returns to five bits, 15, and 0x0421 repeats it in the
  // three fields.
  const uint32_t l16 = (31 * 161184u + 10 * 316446u + 3 * 61455u) >> 16;
  EXPECT_EQ(RawPixel(q, 0, 0), (l16 >> 3) * 0x0421u);
  MakePlane(3, 2, 2, 8);
  EXPECT_EQ(Call("monotone", {3, 0, 0, 0xFFFFFF}), 0u);
}

}  // namespace
}  // namespace qelm
