// freemap and rotate: the stepping of the quadrilateral's edges and of the
// source rows and columns, the key and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effects_fixture.h"
#include "graphics/plane_table.h"

namespace qelm {
namespace {

using test::FillWith;
using test::GraphicsTest;
using test::RawPixel;

class QuadMap : public GraphicsTest {};

// The source index of each of n + 1 steps when `size` source pixels are
// spread over them by the midpoint rule (accumulator from 1 - size, adding
// 2 (size - 1), losing 2n per move).
std::vector<int> Midpoint(int n, int size) {
  std::vector<int> at;
  int acc = 1 - size, pos = 0;
  for (int i = 0; i <= n; ++i) {
    at.push_back(pos);
    acc += n == 0 ? 0 : 2 * (size - 1);
    while (acc > 0) {
      ++pos;
      acc -= 2 * n;
    }
  }
  return at;
}

TEST_F(QuadMap, NullQuadrilateralStretchesTheSourceOverTheDestination) {
  for (int bpp : {8, 16, 24, 32}) {
    Plane* d = MakePlane(1, 8, 8, bpp);
    Plane* s = MakePlane(2, 4, 4, bpp);
    FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
    EXPECT_EQ(Call("freemap", {1, 0, 2, 0, static_cast<uint32_t>(-1)}), 1u);
    const std::vector<int> at = Midpoint(7, 4);
    EXPECT_EQ(at, (std::vector<int>{0, 1, 1, 2, 2, 2, 3, 3}));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(RawPixel(d, x, y), RawPixel(s, at[x], at[y])) << bpp << " " << x << "," << y;
  }
}

TEST_F(QuadMap, QuadrilateralCornersReceiveTheSourceCorners) {
  Plane* d = MakePlane(1, 16, 16, 24);
  Plane* s = MakePlane(2, 5, 3, 24);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  const int32_t quad[8] = {2, 3, 4, 12, 13, 14, 11, 1};  // P0 .. P3
  EXPECT_EQ(Call("freemap", {1, Put(quad, sizeof quad), 2, 0, static_cast<uint32_t>(-1)}), 1u);
  EXPECT_EQ(RawPixel(d, 2, 3), RawPixel(s, 0, 0));
  EXPECT_EQ(RawPixel(d, 4, 12), RawPixel(s, 0, 2));
  EXPECT_EQ(RawPixel(d, 13, 14), RawPixel(s, 4, 2));
  EXPECT_EQ(RawPixel(d, 11, 1), RawPixel(s, 4, 0));
  EXPECT_EQ(RawPixel(d, 0, 15), 0u);
}

TEST_F(QuadMap, KeyLeavesMatchingSourcePixelsUndrawn) {
  Plane* d = MakePlane(1, 4, 4, 8);
  Plane* s = MakePlane(2, 4, 4, 8);
  FillWith(d, [](int32_t, int32_t) { return 9u; });
  FillWith(s, [](int32_t x, int32_t) { return x == 1 ? 5u : 7u; });
  EXPECT_EQ(Call("freemap", {1, 0, 2, 0, 0x01000005}), 1u);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RawPixel(d, x, 2), x == 1 ? 9u : 7u);
  EXPECT_EQ(Call("freemap", {1, 0, 2, 0, static_cast<uint32_t>(-1)}), 1u);
  EXPECT_EQ(RawPixel(d, 1, 2), 5u);
}

TEST_F(QuadMap, KeyOnTrueColourComparesColourBytesOnly) {
  Plane* d = MakePlane(1, 2, 1, 32);
  Plane* s = MakePlane(2, 2, 1, 32);
  test::PutPixel(s, 0, 0, 0xAA112233);
  test::PutPixel(s, 1, 0, 0x00112234);
  EXPECT_EQ(Call("freemap", {1, 0, 2, 0, 0x112233}), 1u);
  EXPECT_EQ(RawPixel(d, 0, 0), 0u);
  EXPECT_EQ(RawPixel(d, 1, 0), 0x00112234u);
}

TEST_F(QuadMap, Refusals) {
  MakePlane(1, 8, 8, 24);
  MakePlane(2, 8, 8, 32);
  MakePlane(3, 4, 4, 24);
  EXPECT_EQ(Call("freemap", {1, 0, 2, 0, static_cast<uint32_t>(-1)}), 0u);   // unequal depths
  EXPECT_EQ(Call("freemap", {1, 0, 9, 0, static_cast<uint32_t>(-1)}), 0u);   // no source
  EXPECT_EQ(Call("freemap", {1, 0, 3, PutRect(2, 2, 2, 4), static_cast<uint32_t>(-1)}), 0u);  // empty
  // A source rectangle reaching outside the source plane stops the mapping.
  EXPECT_EQ(Call("freemap", {1, 0, 3, PutRect(2, 2, 9, 9), static_cast<uint32_t>(-1)}), 0u);
  EXPECT_EQ(Call("rotate", {1, 0, 2, 0, 100, static_cast<uint32_t>(-1)}), 1u);  // always 1
}

TEST_F(QuadMap, LinesOffThePlaneStillStopAtSourceColumnsOutsideTheSource) {
  // The source rectangle is 8 columns wide on a 4-column plane; the first
  // line lies outside the destination, so the mapping stops there, before
  // anything is drawn.
  struct Case {
    int32_t quad[8];
  };
  const Case cases[] = {
      {{0, -1, 0, 7, 7, 7, 7, -1}},    // first line above the plane
      {{-9, 0, -9, 7, -2, 7, -2, 0}},  // every line left of the plane
      {{8, 0, 8, 7, 15, 7, 15, 0}},    // every line right of the plane
  };
  for (const Case& c : cases) {
    Plane* d = MakePlane(1, 8, 8, 8);
    Plane* s = MakePlane(2, 4, 4, 8);
    FillWith(s, [](int32_t, int32_t) { return 3u; });
    EXPECT_EQ(Call("freemap", {1, Put(c.quad, sizeof c.quad), 2, PutRect(0, 0, 8, 4), static_cast<uint32_t>(-1)}),
              0u)
        << c.quad[0] << "," << c.quad[1];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(RawPixel(d, x, y), 0u) << c.quad[0] << "," << c.quad[1] << " at " << x << "," << y;
  }
  // Off-plane lines whose columns stay inside the source go on to the lines
  // that cross the plane.
  Plane* d = MakePlane(1, 8, 8, 8);
  Plane* s = MakePlane(2, 4, 4, 8);
  FillWith(s, [](int32_t, int32_t) { return 3u; });
  const int32_t quad[8] = {0, -1, 0, 7, 7, 7, 7, -1};
  EXPECT_EQ(Call("freemap", {1, Put(quad, sizeof quad), 2, PutRect(0, 0, 4, 4), static_cast<uint32_t>(-1)}), 1u);
  EXPECT_EQ(RawPixel(d, 0, 0), 3u);
  EXPECT_EQ(RawPixel(d, 7, 7), 3u);
}

TEST_F(QuadMap, HugeQuadrilateralsAreBoundedOrRefused) {
  Plane* d = MakePlane(1, 16, 16, 8);
  Plane* s = MakePlane(2, 4, 4, 8);
  FillWith(s, [](int32_t, int32_t) { return 3u; });
  const int32_t huge[8] = {INT32_MIN, 0, 0, INT32_MAX, 5, 5, 40000, 0};
  EXPECT_EQ(Call("freemap", {1, Put(huge, sizeof huge), 2, 0, static_cast<uint32_t>(-1)}), 0u);
  // Corners far outside: only the lines across the plane are walked.
  const int32_t big[8] = {-30000, -30000, -30000, 30000, 30000, 30000, 30000, -30000};
  EXPECT_EQ(Call("freemap", {1, Put(big, sizeof big), 2, 0, static_cast<uint32_t>(-1)}), 1u);
  EXPECT_EQ(RawPixel(d, 8, 8), 3u);
}

TEST_F(QuadMap, RotateByHalfATurn) {
  Plane* d = MakePlane(1, 7, 7, 16);
  Plane* s = MakePlane(2, 7, 7, 16);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  EXPECT_EQ(Call("rotate", {1, 0, 2, 0, 1024, static_cast<uint32_t>(-1)}), 1u);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(RawPixel(d, x, y), RawPixel(s, 6 - x, 6 - y)) << x << "," << y;
}

TEST_F(QuadMap, RotateByZeroIsACopyAndAQuarterTurnsTheCorners) {
  Plane* d = MakePlane(1, 9, 9, 32);
  Plane* s = MakePlane(2, 9, 9, 32);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  EXPECT_EQ(Call("rotate", {1, 0, 2, 0, 2048, static_cast<uint32_t>(-1)}), 1u);
  EXPECT_TRUE(test::SamePixels(d, s));
  // Angle 512: (x, y) turns to (cx - (y - cy), cy + (x - cx)); the source's
  // top-left lands at the turned (0, 0) = (8, 0).
  EXPECT_EQ(Call("rotate", {1, 0, 2, 0, 512, static_cast<uint32_t>(-1)}), 1u);
  EXPECT_EQ(RawPixel(d, 8, 0), RawPixel(s, 0, 0));
  EXPECT_EQ(RawPixel(d, 0, 0), RawPixel(s, 0, 8));
  EXPECT_EQ(RawPixel(d, 8, 8), RawPixel(s, 8, 0));
  EXPECT_EQ(RawPixel(d, 0, 8), RawPixel(s, 8, 8));
}

}  // namespace
}  // namespace qelm
