// gline and gpoly against values worked out from their drawing rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/effects_fixture.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"

namespace qelm {
namespace {

using test::FillWith;
using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// Makes numbered planes, draws lines and polygons into them through script builtins, and reads the
// raw pixels back. Line results are held against pixel tables computed by hand, against a second
// walk run on a copy of the plane, or against another line drawn on a twin plane. Polygon results
// are held against character pictures or a per-pixel condition. The copy for the second walk has
// to be taken before the builtin draws, because both blend into the same starting pixels. Return
// values count as results too: 1 for a drawn shape, 0 for a refused one or a line that misses the
// plane.
class Lines : public GraphicsTest {};

// Weights an 8-bit share of v and rounds by adding 128 before the division. M(128, 200) is 25728 /
// 255 = 100, M(255, v) gives v back for channel values, and M(0, v) is 0.
uint32_t M(uint32_t w, uint32_t v) { return (w * v + 128) / 255; }

// The anti-aliased walk written out from the line rules, for lines inside
// the plane: channels of the stored colour blended into each pixel pair.
void ReferenceLine(std::vector<std::vector<uint32_t>>& img, int bytes, int x0, int y0, int x1, int y1,
                   uint32_t color) {
  // Takes a stored pixel apart into the channels that are blended separately. An 8-bit pixel is
  // one channel, so its palette index itself is blended; a 16-bit pixel has three 5-bit fields.
  auto split = [&](uint32_t v, uint32_t* c) {
    if (bytes == 1) { c[0] = v; return 1; }
    if (bytes == 2) { c[0] = v & 31; c[1] = v >> 5 & 31; c[2] = v >> 10 & 31; return 3; }
    c[0] = v & 255; c[1] = v >> 8 & 255; c[2] = v >> 16 & 255; return 3;
  };
  // Puts the channels back together. At 32 bits the top byte comes from the old pixel, so blending
  // leaves it as it was.
  auto join = [&](const uint32_t* c, uint32_t old) -> uint32_t {
    if (bytes == 1) return c[0];
    if (bytes == 2) return c[0] | c[1] << 5 | c[2] << 10;
    return c[0] | c[1] << 8 | c[2] << 16 | (old & 0xFF000000u);
  };
  uint32_t col[3];
  // The colour arrives with 8 bits per channel and is cut to 5 before blending, not after:
  // 0x40C020 becomes the fields 4, 24 and 8.
  if (bytes == 2) { col[0] = (color & 255) >> 3; col[1] = (color >> 8 & 255) >> 3; col[2] = (color >> 16 & 255) >> 3; }
  else split(color & 0xFFFFFF, col);
  // An exact diagonal counts as y-major because the comparison is strict.
  const bool xmajor = std::abs(y1 - y0) < std::abs(x1 - x0);
  // The walk runs toward growing major coordinates, so a line and its reverse give the same
  // pixels.
  if (xmajor ? x1 < x0 : y1 < y0) { std::swap(x0, x1); std::swap(y0, y1); }
  const int steps = xmajor ? x1 - x0 : y1 - y0, t = xmajor ? y1 - y0 : x1 - x0;
  // The slope is 16.16 fixed point and truncates toward zero. The two end points must differ, or
  // steps is 0 and the division fails.
  const int slope = t * 65536 / steps;
  // A falling or level minor axis starts one unit low. From row 1 that is 65535, so the pair is
  // rows 0 and 1 with f = 255, and row 1 still gets the whole colour.
  int w = (xmajor ? y0 : x0) * 65536 - (t <= 0 ? 1 : 0);
  for (int i = 0; i <= steps; ++i) {
    const uint32_t f = (static_cast<uint32_t>(w) >> 8) & 255;
    for (int k = 0; k < 2; ++k) {
      const int minor = (w >> 16) + k, major = (xmajor ? x0 : y0) + i;
      const int px = xmajor ? major : minor, py = xmajor ? minor : major;
      // Each pixel of a pair is tested alone, so one can be dropped while its partner is still
      // blended.
      if (py < 0 || py >= int(img.size()) || px < 0 || px >= int(img[0].size())) continue;
      uint32_t c[3];
      const int n = split(img[py][px], c);
      // The first pixel keeps f of its old value and the second 255 - f, so a larger fraction
      // moves colour to the second.
      const uint32_t keep = k == 0 ? f : 255 - f;
      for (int ch = 0; ch < n; ++ch) c[ch] = M(keep, c[ch]) + M(255 - keep, col[ch]);
      img[py][px] = join(c, img[py][px]);
    }
    // The step is pulled one unit toward zero for falling lines and one unit down for rising ones,
    // so a rising line drifts slightly below its exact slope.
    w += t > 0 ? slope - 1 : slope + 1;
  }
}

TEST_F(Lines, HorizontalLineClippedAtTheLeftEdge) {
  Plane* p = MakePlane(1, 100, 100, 24);
  EXPECT_EQ(Call("gline", {1, static_cast<uint32_t>(-10), 5, 10, 5, 0x123456}), 1u);
  for (int x = 0; x <= 10; ++x) EXPECT_EQ(RawPixel(p, x, 5), 0x123456u) << x;
  EXPECT_EQ(RawPixel(p, 11, 5), 0u);
  EXPECT_EQ(RawPixel(p, 0, 4), 0u);
}

// At 16 bits 0xFF0000 becomes 31 << 10 = 0x7C00, and at 8 bits only the low byte of 0x01000007 is
// stored. The line is given bottom to top and must still fill both end rows, 1 and 6.
TEST_F(Lines, SolidRunsStoreTheDepthsPixelValue) {
  struct Case { int bpp; uint32_t color, stored; };
  for (Case c : {Case{16, 0xFF0000, 0x7C00}, Case{32, 0x0180FF, 0x0180FF}, Case{8, 0x01000007, 7}}) {
    Plane* p = MakePlane(1, 8, 8, c.bpp);
    EXPECT_EQ(Call("gline", {1, 3, 6, 3, 1, c.color}), 1u);
    for (int y = 1; y <= 6; ++y) EXPECT_EQ(RawPixel(p, 3, y), c.stored) << c.bpp << " " << y;
    EXPECT_EQ(RawPixel(p, 3, 0), 0u);
    EXPECT_EQ(RawPixel(p, 3, 7), 0u);
  }
}

TEST_F(Lines, AntiAliasedPairsByHand) {
  Plane* p = MakePlane(1, 8, 4, 8);
  ASSERT_EQ(Call("gline", {1, 0, 0, 4, 2, 0x010000C8}), 1u);  // index 200
  // The slope is 32768 and the step 32767. At x = 1 the fraction is 127, so rows 0 and 1 get
  // M(128, 200) = 100 and M(127, 200) = 100. At x = 2 the fraction is 255 in row 0, which puts the
  // full 200 in row 1.
  const uint32_t expect[3][5] = {{200, 100, 0, 0, 0}, {0, 100, 200, 100, 0}, {0, 0, 0, 100, 200}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RawPixel(p, x, y), expect[y][x]) << x << "," << y;
}

TEST_F(Lines, EveryOctantAndDepthFollowsTheWalk) {
  const int ends[][4] = {{2, 3, 17, 8},  {17, 8, 2, 3},  {2, 8, 17, 3},  {17, 3, 2, 8}, {4, 1, 9, 14},
                         {9, 14, 4, 1}, {9, 1, 4, 14}, {4, 14, 9, 1}, {1, 1, 12, 12}, {12, 1, 1, 12},
                         // pairs whose second pixel or biased first pixel leaves the plane
                         {0, 1, 19, 0},  {0, 14, 19, 15}, {19, 0, 18, 15}, {0, 15, 1, 0}, {0, 0, 19, 15}};
  for (int bpp : {8, 16, 24, 32}) {
    for (const auto& e : ends) {
      Plane* p = MakePlane(1, 20, 16, bpp);
      // A patterned background makes the kept share of each old pixel visible, which a zero plane
      // would hide.
      FillWith(p, [&](int32_t x, int32_t y) { return test::Pattern(p, x, y); });
      std::vector<std::vector<uint32_t>> img(16, std::vector<uint32_t>(20));
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) img[y][x] = RawPixel(p, x, y);
      const uint32_t color = bpp == 8 ? 0x010000B4 : 0x40C020;
      ReferenceLine(img, bpp / 8, e[0], e[1], e[2], e[3], bpp == 8 ? 0xB4 : color);
      ASSERT_EQ(Call("gline", {1, uint32_t(e[0]), uint32_t(e[1]), uint32_t(e[2]), uint32_t(e[3]), color}), 1u);
      // The whole plane is compared, so a stray write away from the line fails as well.
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(RawPixel(p, x, y), img[y][x]) << bpp << " bpp, line " << e[0] << "," << e[1] << " to " << e[2]
                                                  << "," << e[3] << " at " << x << "," << y;
    }
  }
}

TEST_F(Lines, ClippedLineEqualsTheLineBetweenItsClipPoints) {
  Plane* a = MakePlane(1, 100, 100, 24);
  Plane* b = MakePlane(2, 100, 100, 24);
  // Both ends lie on x + y = 195. Limiting x to 99 gives y = 96 and limiting y to 99 gives x = 96,
  // hence the second line from (96, 99) to (99, 96).
  EXPECT_EQ(Call("gline", {1, static_cast<uint32_t>(-5), 200, 200, static_cast<uint32_t>(-5), 0xFFFFFF}), 1u);
  EXPECT_EQ(Call("gline", {2, 96, 99, 99, 96, 0xFFFFFF}), 1u);
  EXPECT_TRUE(test::SamePixels(a, b));
  EXPECT_EQ(RawPixel(a, 99, 96), 0xFFFFFFu);
}

TEST_F(Lines, LinesWhollyOutsideAndMissingPlanes) {
  MakePlane(1, 10, 10, 32);
  EXPECT_EQ(Call("gline", {1, static_cast<uint32_t>(-5), 2, static_cast<uint32_t>(-1), 8, 0xFF}), 0u);
  EXPECT_EQ(Call("gline", {1, 2, 10, 8, 30, 0xFF}), 0u);
  // The ends are outside on different sides, so no single side rejects the line. All its points
  // have x + y = -3, which misses the plane at the corner.
  EXPECT_EQ(Call("gline", {1, static_cast<uint32_t>(-8), 5, 5, static_cast<uint32_t>(-8), 0xFF}), 0u);
  EXPECT_EQ(Call("gline", {7, 0, 0, 5, 5, 0xFF}), 0u);
}

class Polygons : public GraphicsTest {};

// Marks the filled pixels of an 8-bit plane.
std::vector<std::string> Picture(const Plane* p) {
  std::vector<std::string> rows;
  for (int y = 0; y < p->height; ++y) {
    std::string r;
    // A pixel counts as filled when it is not zero, so shapes shown this way need a non-zero
    // palette index.
    for (int x = 0; x < p->width; ++x) r += RawPixel(p, x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST_F(Polygons, ConcaveShapeFillsByRowSpans) {
  Plane* p = MakePlane(1, 10, 10, 8);
  const int32_t u[] = {0, 0, 2, 0, 2, 6, 6, 6, 6, 0, 8, 0, 8, 8, 0, 8};
  EXPECT_EQ(Call("gpoly", {1, Put(u, sizeof u), 8, 0x01000009}), 1u);
  std::vector<std::string> want(10, "..........");
  // Rows 0 to 5 cross both arms of the U and give two spans, each including its right edge column.
  // Rows 6 and 7 are one span, and row 8, where the shape ends, stays empty.
  for (int y = 0; y < 6; ++y) want[y] = "###...###.";
  want[6] = want[7] = "#########.";
  EXPECT_EQ(Picture(p), want);
  EXPECT_EQ(RawPixel(p, 0, 0), 9u);
}

TEST_F(Polygons, BowTieFillsByTheEvenOddRule) {
  Plane* p = MakePlane(1, 10, 10, 8);
  // Row 1 crosses the edges at x = 0, 1, 7 and 8; taken in pairs these fill 0 to 1 and 7 to 8. At
  // row 4 the two inner crossings meet at x = 4, so the row is solid.
  const int32_t pts[] = {0, 0, 8, 8, 8, 0, 0, 8};
  EXPECT_EQ(Call("gpoly", {1, Put(pts, sizeof pts), 4, 0x01000001}), 1u);
  const std::vector<std::string> want = {"#.......#.", "##.....##.", "###...###.", "####.####.", "#########.",
                                         "####.####.", "###...###.", "##.....##.", "..........", ".........."};
  EXPECT_EQ(Picture(p), want);
}

TEST_F(Polygons, ClippedToTheClipRectangleBand) {
  Plane* p = MakePlane(1, 10, 10, 16);
  EXPECT_EQ(Call("gclip", {1, PutRect(2, 2, 8, 8)}), 1u);
  // The square reaches past the plane on all sides, so the clip rectangle alone decides what is
  // filled.
  const int32_t pts[] = {-5, -5, 20, -5, 20, 20, -5, 20};
  EXPECT_EQ(Call("gpoly", {1, Put(pts, sizeof pts), 4, 0x00FF00}), 1u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The band's last row only ends edges, so it stays unfilled.
      const bool in = x >= 2 && x < 8 && y >= 2 && y < 7;
      EXPECT_EQ(RawPixel(p, x, y), in ? 0x03E0u : 0u) << x << "," << y;
    }
}

TEST_F(Polygons, Refusals) {
  MakePlane(1, 10, 10, 24);
  const int32_t pts[] = {0, 0, 5, 5, 0, 5};
  const ScriptAddr a = Put(pts, sizeof pts);
  EXPECT_EQ(Call("gpoly", {1, a, 2, 0xFF}), 0u);
  EXPECT_EQ(Call("gpoly", {1, 0, 3, 0xFF}), 0u);
  EXPECT_EQ(Call("gpoly", {9, a, 3, 0xFF}), 0u);
  EXPECT_EQ(Call("gpoly", {1, 0xFFFFFFF0u, 3, 0xFF}), 0u);  // an array that cannot be read
  // The same plane and array succeed with three points, so each 0 above comes from the one
  // argument that was changed.
  EXPECT_EQ(Call("gpoly", {1, a, 3, 0xFF}), 1u);
}

}  // namespace
}  // namespace qelm
