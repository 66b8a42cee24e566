// smooth, blur, tiled and scroll on tiny fixtures, with the expected values
// worked out from the filters' formulas.
#include <gtest/gtest.h>

#include <cstdint>

#include "effects/effects_fixture.h"
#include "graphics/plane_table.h"

namespace qelm {
namespace {

using test::FillWith;
using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

class Filters : public GraphicsTest {};

// Passed as the last argument of smooth when no colour is to be left out.
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// One channel of the bilinear blend at fractions fx, fy.
int32_t Bilinear(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy) {
  // fx and fy run from 0 to 255 in 1/256 steps, so each product carries 16 fraction bits. The
  // shift rounds down, also below zero: from 0 to 255 at fx = 85 gives 84, from 255 to 0 gives 255
  // - 85 = 170.
  return p00 + ((fy * 256 * (p10 - p00) + fx * 256 * (p01 - p00) + fx * fy * (p11 + p00 - p10 - p01)) >> 16);
}

TEST_F(Filters, SmoothTwoByTwoOntoThreeByThree) {
  Plane* d = MakePlane(1, 3, 3, 24);
  Plane* s = MakePlane(2, 2, 2, 24);
  const uint32_t px[2][2] = {{0x102030, 0xF0E0D0}, {0x80FF00, 0x0000FF}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) PutPixel(s, x, y, px[y][x]);
  EXPECT_EQ(Call("smooth", {1, 0, 2, 0, kNoKey}), 1u);
  // The source position advances by (2 - 1) / 3 per destination pixel, kept with 32 fraction bits.
  // Columns 0, 1 and 2 get fractions 0, 85 and 170, so the far source pixel is approached but not
  // reached.
  const uint64_t step = (uint64_t{1} << 32) / 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const int32_t fx = static_cast<int32_t>((x * step >> 24) & 255), fy = static_cast<int32_t>((y * step >> 24) & 255);
      uint32_t want = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        auto c = [&](int i, int j) { return static_cast<int32_t>(px[i][j] >> sh & 255); };
        want |= static_cast<uint32_t>(Bilinear(c(0, 0), c(0, 1), c(1, 0), c(1, 1), fx, fy)) << sh;
      }
      EXPECT_EQ(RawPixel(d, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(RawPixel(d, 0, 0), 0x102030u);
}

TEST_F(Filters, SmoothKeyEverywhereLeavesTheDestination) {
  for (int bpp : {8, 16, 24, 32}) {
    Plane* d = MakePlane(1, 5, 4, bpp);
    Plane* s = MakePlane(2, 3, 3, bpp);
    // A patterned destination makes a stray write visible.
    FillWith(d, [&](int32_t x, int32_t y) { return test::Pattern(d, x, y); });
    const uint32_t key = bpp == 8 ? 0x01000011 : 0x00FF8040;
    // The key must be matched at the plane's depth: for 16 bits its channels shrink to five bits,
    // 31, 16 and 8, which makes 0x7E08. For 8 bits the low byte is the pixel value.
    const uint32_t raw = bpp == 8 ? 0x11 : bpp == 16 ? (0xFF >> 3) << 10 | (0x80 >> 3) << 5 | (0x40 >> 3) : 0xFF8040;
    FillWith(s, [&](int32_t, int32_t) { return raw; });
    Plane* before = MakePlane(3, 5, 4, bpp);
    FillWith(before, [&](int32_t x, int32_t y) { return RawPixel(d, x, y); });
    EXPECT_EQ(Call("smooth", {1, 0, 2, 0, key}), 1u);
    EXPECT_TRUE(test::SamePixels(d, before)) << bpp;
  }
}

TEST_F(Filters, SmoothSixteenBitsBlendsFiveBitFields) {
  Plane* d = MakePlane(1, 2, 1, 16);
  Plane* s = MakePlane(2, 2, 2, 16);
  PutPixel(s, 0, 0, 0x0000);
  PutPixel(s, 1, 0, 0x7FFF);
  PutPixel(s, 0, 1, 0x0000);
  PutPixel(s, 1, 1, 0x7FFF);
  // The top bit is set beforehand; the expected pixel has it clear, so the write replaces the
  // whole pixel instead of merging into it.
  PutPixel(d, 1, 0, 0x8000);
  EXPECT_EQ(Call("smooth", {1, 0, 2, 0, kNoKey}), 1u);
  // The second pixel samples at fx = 128: each field 31 * 128 * 256 >> 16 = 15.
  EXPECT_EQ(RawPixel(d, 0, 0), 0u);
  EXPECT_EQ(RawPixel(d, 1, 0), 15u | 15u << 5 | 15u << 10);
}

// The return values differ in kind: a rectangle that is too small or empty gives 0, while a depth
// pair that is not served, or an area clipped away completely, draws nothing and gives 1.
TEST_F(Filters, SmoothRefusalsAndClipping) {
  MakePlane(1, 8, 8, 24);
  Plane* s = MakePlane(2, 4, 4, 24);
  MakePlane(3, 4, 4, 8);
  EXPECT_EQ(Call("smooth", {1, 0, 2, PutRect(0, 0, 1, 4), kNoKey}), 0u);  // 1 pixel wide
  EXPECT_EQ(Call("smooth", {1, PutRect(4, 4, 4, 8), 2, 0, kNoKey}), 0u);  // empty destination
  EXPECT_EQ(Call("smooth", {1, 0, 3, 0, kNoKey}), 1u);                    // unsupported pair
  EXPECT_EQ(Call("smooth", {1, PutRect(20, 20, 30, 30), 2, 0, kNoKey}), 1u);  // nothing remains
  // A source rectangle partly outside the plane: only in-plane samples are read.
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  // Cut by 4 x 8 / 7 = 4 destination pixels each way; sampling restarts at
  // the source plane's first pixel.
  Plane* d = GetPlane(1);
  EXPECT_EQ(Call("smooth", {1, 0, 2, PutRect(-4, -4, 4, 4), kNoKey}), 1u);
  EXPECT_EQ(RawPixel(d, 3, 3), 0u);
  EXPECT_EQ(RawPixel(d, 3, 4), 0u);
  // Sampling starts with fractions of 0, so the first pixel drawn equals the source pixel without
  // any blending.
  EXPECT_EQ(RawPixel(d, 4, 4), RawPixel(s, 0, 0));
}

TEST_F(Filters, SmoothCutByTheDestinationClipKeepsItsSamples) {
  Plane* a = MakePlane(1, 6, 6, 32);
  Plane* b = MakePlane(2, 9, 6, 32);
  Plane* s = MakePlane(3, 3, 3, 32);
  // The added top bit keeps source pixels from being 0, so drawn pixels differ from untouched
  // ones.
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y) | 0x80000000u; });
  EXPECT_EQ(Call("gclip", {1, PutRect(0, 1, 6, 6)}), 1u);
  EXPECT_EQ(Call("smooth", {1, PutRect(-3, 0, 4, 6), 3, 0, kNoKey}), 1u);
  // The same 7 x 6 stretch without any cut serves as the reference. Its column x + 3 must equal
  // column x of the cut one, so clipping has to skip samples and not rescale the picture.
  EXPECT_EQ(Call("smooth", {2, PutRect(0, 0, 7, 6), 3, 0, kNoKey}), 1u);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint32_t want = x < 4 && y >= 1 ? RawPixel(b, x + 3, y) : 0;
      EXPECT_EQ(RawPixel(a, x, y), want) << x << "," << y;
    }
}

TEST_F(Filters, BlurRowOfThree) {
  Plane* d = MakePlane(1, 3, 1, 8);
  Plane* s = MakePlane(2, 3, 1, 8);
  PutPixel(s, 0, 0, 10);
  PutPixel(s, 1, 0, 20);
  PutPixel(s, 2, 0, 30);
  EXPECT_EQ(Call("blur", {1, 0, 0, 2, 0, 1}), 1u);
  // The end pixel counts twice: (10 + 10 + 20) * 21845 + 32768 >> 16 = 13, where 21845 is 65536 /
  // 3.
  EXPECT_EQ(RawPixel(d, 0, 0), 13u);
  EXPECT_EQ(RawPixel(d, 1, 0), 20u);
  EXPECT_EQ(RawPixel(d, 2, 0), 27u);
}

// Box means with repeated ends, written out for one line of channel values.
std::vector<uint32_t> BoxMeans(const std::vector<uint32_t>& line, int r) {
  std::vector<uint32_t> out;
  const int n = static_cast<int>(line.size());
  for (int i = 0; i < n; ++i) {
    uint32_t sum = 0;
    // Positions past either end read the end pixel, so the window has 2r + 1 samples even on a
    // line shorter than that.
    for (int k = i - r; k <= i + r; ++k) sum += line[static_cast<size_t>(std::clamp(k, 0, n - 1))];
    // Multiplies by a truncated 16-bit reciprocal and adds one half before the shift. A plain
    // division by 2r + 1 would not match the filter in every case.
    out.push_back((sum * (65536 / (2 * r + 1)) + 32768) >> 16);
  }
  return out;
}

TEST_F(Filters, BlurAlongColumnsAndRowsOnEveryServedDepth) {
  for (int bpp : {8, 24, 32}) {
    // The sign chooses the direction: positive blurs along rows, negative along columns. Radius 3
    // needs 7 samples, more than the 6 pixels of a column, so its windows always repeat an end.
    for (int radius : {2, -3}) {
      Plane* d = MakePlane(1, 7, 6, bpp);
      Plane* s = MakePlane(2, 7, 6, bpp);
      FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
      EXPECT_EQ(Call("blur", {1, 0, 0, 2, 0, static_cast<uint32_t>(radius)}), 1u);
      const bool rows = radius > 0;
      const int r = radius > 0 ? radius : -radius;
      for (int l = 0; l < (rows ? 6 : 7); ++l)
        for (int ch = 0; ch < bpp / 8; ++ch) {
          std::vector<uint32_t> line;
          // Each byte of the pixel is blurred as a line of its own, including the fourth at 32
          // bits.
          for (int i = 0; i < (rows ? 7 : 6); ++i) line.push_back(RawPixel(s, rows ? i : l, rows ? l : i) >> (8 * ch) & 255);
          const std::vector<uint32_t> want = BoxMeans(line, r);
          for (int i = 0; i < static_cast<int>(want.size()); ++i)
            ASSERT_EQ(RawPixel(d, rows ? i : l, rows ? l : i) >> (8 * ch) & 255, want[static_cast<size_t>(i)])
                << bpp << " r " << radius << " line " << l << " ch " << ch;
        }
    }
  }
}

TEST_F(Filters, BlurRadiusLimitsAndCopies) {
  Plane* a = MakePlane(1, 300, 2, 24);
  Plane* b = MakePlane(2, 300, 2, 24);
  Plane* s = MakePlane(3, 300, 2, 24);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  // A radius of 300 must act as 127. The plane is 300 wide, more than the window of 255, so pixels
  // near the middle would expose a different limit.
  EXPECT_EQ(Call("blur", {1, 0, 0, 3, 0, 300}), 1u);
  EXPECT_EQ(Call("blur", {2, 0, 0, 3, 0, 127}), 1u);
  EXPECT_TRUE(test::SamePixels(a, b));
  EXPECT_EQ(Call("blur", {1, 0, 0, 3, 0, 0}), 1u);
  EXPECT_TRUE(test::SamePixels(a, s));
  // 16 bits are left as they are; unequal depths and empty areas refuse.
  Plane* d16 = MakePlane(4, 4, 4, 16);
  Plane* s16 = MakePlane(5, 4, 4, 16);
  FillWith(s16, [&](int32_t x, int32_t y) { return test::Pattern(s16, x, y); });
  EXPECT_EQ(Call("blur", {4, 0, 0, 5, 0, 2}), 1u);
  EXPECT_EQ(RawPixel(d16, 1, 1), 0u);
  EXPECT_EQ(Call("blur", {4, 0, 0, 3, 0, 2}), 0u);
  EXPECT_EQ(Call("blur", {1, 400, 0, 3, 0, 2}), 0u);
  EXPECT_EQ(Call("blur", {1, 0, 0, 3, PutRect(5, 0, 2, 2), 2}), 0u);
}

TEST_F(Filters, BlurClipsByTheCopyRule) {
  Plane* d = MakePlane(1, 6, 6, 8);
  Plane* s = MakePlane(2, 4, 4, 8);
  FillWith(s, [](int32_t x, int32_t y) { return uint32_t(10 * x + y); });
  // Source (-2, 1)..(2, 3) placed at (3, 0): the destination is cut to x < 6,
  // the source to x >= 0, and the destination start moves to (5, 0): one
  // column of two rows, each a line of one pixel.
  EXPECT_EQ(Call("blur", {1, 3, 0, 2, PutRect(-2, 1, 2, 3), 1}), 1u);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // A line of one pixel repeats itself over the whole window, so its mean is the pixel.
      const uint32_t want = x == 5 && y < 2 ? RawPixel(s, 0, y + 1) : 0;
      EXPECT_EQ(RawPixel(d, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(Call("blur", {1, 3, 0, 2, PutRect(-2, 1, 2, 3), static_cast<uint32_t>(-1)}), 1u);
  // Along the column the line has two pixels, and the lower one counts twice as the repeated end:
  // (1 + 2 * 2) * 21845 + 32768 >> 16 = 2.
  EXPECT_EQ(RawPixel(d, 5, 1), ((RawPixel(s, 0, 1) + 2 * RawPixel(s, 0, 2)) * 21845 + 32768) >> 16);
}

TEST_F(Filters, TiledFourCopiesMeetAtTheCentre) {
  Plane* d = MakePlane(1, 8, 8, 24);
  Plane* s = MakePlane(2, 4, 4, 24);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  // Angle 0 and zoom 0x10000 give one source pixel per destination pixel. The source's first pixel
  // lands on the centre (4, 4), so a 4 x 4 tile fits twice each way.
  EXPECT_EQ(Call("tiled", {1, 0, 2, 0, 0, 0x10000}), 1u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(RawPixel(d, x, y), RawPixel(s, x % 4, y % 4)) << x << "," << y;
}

TEST_F(Filters, TiledTurnedAndZoomed) {
  Plane* d = MakePlane(1, 6, 6, 8);
  Plane* s = MakePlane(2, 5, 3, 8);
  FillWith(s, [](int32_t x, int32_t y) { return uint32_t(1 + x + 10 * y); });
  // A quarter turn at twice the size: du = 0, dv = 0x8000.
  EXPECT_EQ(Call("tiled", {1, 0, 2, 0, 512, 0x20000}), 1u);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Positions are measured from the centre (3, 3). After the quarter turn the source column
      // follows y and the source row follows -x, half a source pixel per step.
      const int32_t u = (y - 3) * 0x8000, v = -(x - 3) * 0x8000;
      // The shift rounds down and the second modulo lifts negatives into range: y = 0 gives u >>
      // 16 = -2, which is column 3 of 5.
      const int col = (((u >> 16) % 5) + 5) % 5, row = (((v >> 16) % 3) + 3) % 3;
      EXPECT_EQ(RawPixel(d, x, y), RawPixel(s, col, row)) << x << "," << y;
    }
  EXPECT_EQ(Call("tiled", {1, 0, 2, PutRect(5, 0, 5, 3), 0, 0}), 0u);
}

TEST_F(Filters, ScrollWrapsAroundTheRectangle) {
  Plane* p = MakePlane(1, 12, 3, 32);
  Plane* orig = MakePlane(2, 12, 3, 32);
  FillWith(orig, [&](int32_t x, int32_t y) { return test::Pattern(orig, x, y); });
  struct Case { int32_t dx, dy, ex, ey; };
  // ex and ey are the distances reduced to the 10 x 2 rectangle: 13 becomes 3, -1 becomes 9 across
  // or 1 down, and 5 becomes 1.
  for (Case c : {Case{13, 0, 3, 0}, Case{-1, 0, 9, 0}, Case{2, -1, 2, 1}, Case{0, 5, 0, 1}}) {
    // scroll works in place, so each case starts from a fresh copy.
    FillWith(p, [&](int32_t x, int32_t y) { return RawPixel(orig, x, y); });
    EXPECT_EQ(Call("scroll", {1, PutRect(1, 0, 11, 2), static_cast<uint32_t>(c.dx), static_cast<uint32_t>(c.dy)}), 1u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool in = x >= 1 && x < 11 && y < 2;
        // A positive distance reads from further right, so the picture moves left: with ex = 3,
        // column 1 shows column 4. Columns are counted from the rectangle's left edge at 1 before
        // wrapping.
        const uint32_t want = in ? RawPixel(orig, 1 + (x - 1 + c.ex) % 10, (y + c.ey) % 2) : RawPixel(orig, x, y);
        ASSERT_EQ(RawPixel(p, x, y), want) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
  EXPECT_EQ(Call("scroll", {1, PutRect(3, 0, 3, 2), 1, 1}), 0u);
  EXPECT_EQ(Call("scroll", {9, 0, 1, 1}), 0u);
  // A shift by the full width and height is accepted like the others.
  EXPECT_EQ(Call("scroll", {1, 0, 12, 3}), 1u);
}

}  // namespace
}  // namespace qelm
