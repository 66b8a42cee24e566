// The grid effects: records in script memory, the grid formulas at chosen
// points, the renderer against plain stretches, the water field, and the
// refusal of records whose fields a script has overwritten.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "effects/effects_fixture.h"
#include "effects/grid_effects.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"

namespace qelm {
namespace {

using namespace effects;
using test::FillWith;
using test::GraphicsTest;
using test::RawPixel;

// The helpers read records, grid points and water heights straight from script memory.
// CellsFollowTheGrid works out the expected picture from those words without calling the renderer.
class GridEffects : public GraphicsTest {
 protected:
  void TearDown() override {
    FreeAllGridEffects();
    GraphicsTest::TearDown();
  }
  // Reads one signed word at a script address. v starts at 0, so a read that stores nothing yields
  // 0.
  int32_t Field(ScriptAddr rec, uint32_t off) {
    uint32_t v = 0;
    Mem().Read32(rec + off, v);
    return static_cast<int32_t>(v);
  }
  // The grid point (i, j) {u, v} of the effect at rec.
  std::pair<int32_t, int32_t> Point(ScriptAddr rec, int32_t i, int32_t j) {
    // Points lie row by row, 8 bytes each, with one more point per row than there are cells. With
    // 8 columns, point (5, 6) is number 5 * 9 + 6 = 51, 408 bytes into the grid.
    const ScriptAddr at = static_cast<ScriptAddr>(Field(rec, kGridPoints)) +
                          8u * static_cast<uint32_t>(i * (Field(rec, kGridColumns) + 1) + j);
    return {Field(at, 0), Field(at, 4)};
  }
  // Whether every whole cell of the destination holds what the record's grid
  // and mode select from the source: row starts step by (BL - TL) >> 3, row
  // steps by (TR - TL) >> 3 and change by the difference of the bottom and
  // top steps >> 3, all wrapping at 32 bits.
  ::testing::AssertionResult CellsFollowTheGrid(ScriptAddr rec, const Plane* d, const Plane* s) {
    const int32_t mode = Field(rec, kGridMode), cols = Field(rec, kGridColumns), rows = Field(rec, kGridRows);
    const int32_t sw = Field(rec, kGridSrcWidth), sh = Field(rec, kGridSrcHeight);
    // Mode 0 reads bits 8 to 18 as 2048ths of the size: 0x40000 is 1024, which on 40 columns gives
    // 20. Mode 1 reads the upper 16 bits as 65536ths: 0x80000000 also gives 20. Both wrap, so the
    // result stays within 0 to size - 1 even for negative coordinates.
    auto source = [&](int32_t c, int32_t size) {
      return mode == 0 ? int32_t((int64_t((c >> 8) & 2047) * size) >> 11)
                       : int32_t((int64_t(static_cast<uint32_t>(c) >> 16) * size) >> 16);
    };
    // Both helpers go through unsigned, because mode 1 coordinates use all 32 bits and a signed
    // overflow would be undefined.
    auto sub = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };
    auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) {
        const auto tl = Point(rec, r, c), tr = Point(rec, r, c + 1), bl = Point(rec, r + 1, c), br = Point(rec, r + 1, c + 1);
        int32_t us = tl.first, vs = tl.second;
        // The shift rounds down: 10 >> 3 is 1 and -10 >> 3 is -2. The lost remainder ends with the
        // cell, since the next one starts from its own corner.
        int32_t du = sub(tr.first, tl.first) >> 3, dv = sub(tr.second, tl.second) >> 3;
        const int32_t eu = sub(bl.first, tl.first) >> 3, ev = sub(bl.second, tl.second) >> 3;
        // If the top edge steps by 8 and the bottom edge by 24, ddu is 2, so the step is 8 in the
        // first pixel row and 22 in the eighth.
        const int32_t ddu = sub(sub(br.first, bl.first) >> 3, du) >> 3;
        const int32_t ddv = sub(sub(br.second, bl.second) >> 3, dv) >> 3;
        for (int32_t y = 0; y < 8; ++y) {
          int32_t u = us, v = vs;
          for (int32_t x = 0; x < 8; ++x) {
            const int32_t dx = Field(rec, kGridDstLeft) + c * 8 + x, dy = Field(rec, kGridDstTop) + r * 8 + y;
            const uint32_t want = RawPixel(s, Field(rec, kGridSrcLeft) + source(u, sw), Field(rec, kGridSrcTop) + source(v, sh));
            if (RawPixel(d, dx, dy) != want)
              return ::testing::AssertionFailure() << "mode " << mode << " at " << dx << "," << dy;
            u = add(u, du);
            v = add(v, dv);
          }
          us = add(us, eu);
          vs = add(vs, ev);
          du = add(du, ddu);
          dv = add(dv, ddv);
        }
      }
    return ::testing::AssertionSuccess();
  }
  // An effect in `slot` from a patterned 40 x 30 source (plane 2) onto a
  // 64 x 48 destination (plane 1), both 24-bit; its record, or 0.
  ScriptAddr PatternedEffect(int32_t slot, Plane*& d, Plane*& s) {
    // Both planes must exist before ef_init, which takes them by number. Rectangles of 0 select
    // whole planes, here 8 x 6 cells.
    d = MakePlane(1, 64, 48, 24);
    s = MakePlane(2, 40, 30, 24);
    const Plane* src = s;
    FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(src, x, y); });
    return Call("ef_init", {static_cast<uint32_t>(slot), 1, 0, 2, 0});
  }
  // The water field opens with two 32-bit buffer offsets, counted from its own address. A buffer
  // has a border of one height around the grid points, hence the stride of columns + 3 and the + 1
  // on both indices. With 20 columns, (10, 10) is height 11 * 23 + 11 = 264, at byte 528. The
  // record must already have a water field.
  int16_t Height(ScriptAddr rec, int buffer, int32_t i, int32_t j) {
    const ScriptAddr water = static_cast<ScriptAddr>(Field(rec, kGridWater));
    const int32_t stride = Field(rec, kGridColumns) + 3;
    uint16_t v = 0;
    Mem().Read16(water + static_cast<uint32_t>(Field(water, 4u * buffer)) + 2u * static_cast<uint32_t>((i + 1) * stride + j + 1), v);
    return static_cast<int16_t>(v);
  }
};

int32_t S(int32_t a) { return SineTable[a & 2047]; }
// A full turn is 2048 entries and the cosine lies a quarter turn, 512 entries, further on. The
// offset is added after the mask, so the table is read up to entry 2559.
int32_t C(int32_t a) { return SineTable[(a & 2047) + 512]; }

TEST_F(GridEffects, InitRecordsTheClippedRectanglesAndWholeCells) {
  MakePlane(1, 100, 40, 24);
  MakePlane(2, 50, 30, 24);
  // Rectangles are left, top, right, bottom. The destination loses the 4 columns left of the
  // plane, and the source's right edge moves from 60 back to 50, leaving 40 columns.
  const ScriptAddr rec = Call("ef_init", {0, 1, PutRect(-4, 2, 100, 40), 2, PutRect(10, 5, 60, 25)});
  ASSERT_NE(rec, 0u);
  EXPECT_EQ(Field(rec, kGridDstLeft), 0);
  EXPECT_EQ(Field(rec, kGridDstTop), 2);
  EXPECT_EQ(Field(rec, kGridColumns), 12);  // 100 wide: 12 cells
  EXPECT_EQ(Field(rec, kGridRows), 4);
  EXPECT_EQ(Field(rec, kGridSrcLeft), 10);
  EXPECT_EQ(Field(rec, kGridSrcWidth), 40);
  EXPECT_EQ(Field(rec, kGridSrcHeight), 20);
  EXPECT_EQ(Field(rec, kGridBytesPerPixel), 3);
  EXPECT_EQ(Field(rec, kGridMode), 0);
  EXPECT_EQ(Field(rec, kGridWater), 0);
  EXPECT_EQ(GridEffectAddress(0), rec);
}

TEST_F(GridEffects, RotateWithoutTurnOrZoomStretchesTheSource) {
  Plane* d = MakePlane(1, 132, 64, 32);
  Plane* s = MakePlane(2, 64, 32, 32);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  FillWith(d, [](int32_t, int32_t) { return 0x11223344u; });
  ASSERT_NE(Call("ef_init", {3, 1, 0, 2, 0}), 0u);
  // Zoom 0x10000 is 1 and the angle is 0, so the centre (17, 5) cancels out. Neighbouring points
  // are 4 source columns or 128 units of 2048 apart, and an eighth of that, 16 units, is half a
  // column.
  EXPECT_EQ(Call("ef_rotate", {3, 17, 5, 0x10000, 0}), 1u);
  // 16 cells of 8 across onto 64 source columns: each pixel half a column;
  // the 4 columns beyond the last whole cell stay.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 132; ++x) {
      const uint32_t want = x < 128 ? RawPixel(s, x / 2, y / 2) : 0x11223344u;
      ASSERT_EQ(RawPixel(d, x, y), want) << x << "," << y;
    }
}

// The cell renderer with corners set by hand, in both coordinate modes.
TEST_F(GridEffects, CellsInterpolateTheirCorners) {
  Plane* d = MakePlane(1, 16, 8, 16);
  Plane* s = MakePlane(2, 40, 24, 16);
  // Each pixel holds its own column in the low byte and its row in the high byte, so no two source
  // pixels are equal.
  FillWith(s, [](int32_t x, int32_t y) { return uint32_t(x | y << 8); });
  const ScriptAddr rec = Call("ef_init", {0, 1, 0, 2, 0});
  ASSERT_NE(rec, 0u);
  const int32_t pts[2][3][2] = {{{0x1000, 0x2000}, {0x70000, 0x9000}, {-0x30000, 0x7FF00}},
                                {{0x8000, 0x60000}, {0x50300, 0x78000}, {0x10000, 0x1000}}};
  for (int32_t mode : {0, 1}) {
    const ScriptAddr grid = static_cast<ScriptAddr>(Field(rec, kGridPoints));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) {
        const int32_t scale = mode ? 0x2000 : 1;  // mode 1 spreads the values over 32 bits
        // The product is formed in unsigned because it can pass the signed range: 0x70000 * 0x2000
        // is 0xE0000000.
        Mem().Write32(grid + 8u * static_cast<uint32_t>(i * 3 + j), static_cast<uint32_t>(pts[i][j][0]) * static_cast<uint32_t>(scale));
        Mem().Write32(grid + 8u * static_cast<uint32_t>(i * 3 + j) + 4, static_cast<uint32_t>(pts[i][j][1]) * static_cast<uint32_t>(scale));
      }
    Mem().Write32(rec + kGridMode, static_cast<uint32_t>(mode));
    GridView g;
    ASSERT_TRUE(LoadGridEffect(0, g));
    // The renderer is called directly, since a frame builtin would write its own grid and mode
    // over the values set here.
    ASSERT_EQ(RenderGridEffect(g), 1);
    EXPECT_TRUE(CellsFollowTheGrid(rec, d, s));
  }
}

// Each frame builtin draws with the mode its own grid has just set: the
// first tunnel after ef_init (whose record says mode 0), a second identical
// tunnel, and a mode-0 stretch right after a tunnel.
TEST_F(GridEffects, EachFrameDrawsWithTheModeItsGridSet) {
  Plane *d, *s;
  const ScriptAddr rec = PatternedEffect(0, d, s);
  ASSERT_NE(rec, 0u);
  ASSERT_EQ(Call("ef_tunnel", {0, 5, 100}), 1u);
  EXPECT_EQ(Field(rec, kGridMode), 1);
  EXPECT_TRUE(CellsFollowTheGrid(rec, d, s));
  const std::vector<uint8_t> first(d->pixels, d->pixels + d->ImageBytes());
  FillWith(d, [](int32_t, int32_t) { return 0u; });
  ASSERT_EQ(Call("ef_tunnel", {0, 5, 100}), 1u);
  EXPECT_TRUE(std::vector<uint8_t>(d->pixels, d->pixels + d->ImageBytes()) == first);
  ASSERT_EQ(Call("ef_rotate", {0, 3, 4, 0x10000, 0}), 1u);
  EXPECT_EQ(Field(rec, kGridMode), 0);
  EXPECT_TRUE(CellsFollowTheGrid(rec, d, s));
}

TEST_F(GridEffects, PlainGridsOfRasterAndWaterMatchTheStretch) {
  Plane* d = MakePlane(1, 64, 64, 16);
  Plane* s = MakePlane(2, 64, 64, 16);
  FillWith(s, [&](int32_t x, int32_t y) { return test::Pattern(s, x, y); });
  ASSERT_NE(Call("ef_init", {0, 1, 0, 2, 0}), 0u);
  EXPECT_EQ(Call("ef_raster", {0, 3, 10, 0}), 1u);
  EXPECT_TRUE(test::SamePixels(d, s));
  FillWith(d, [](int32_t, int32_t) { return 0u; });
  // No blob has been dropped, so the heights are all zero and no point is displaced.
  EXPECT_EQ(Call("ef_water", {0}), 1u);
  EXPECT_TRUE(test::SamePixels(d, s));
}

TEST_F(GridEffects, RotateGridPointsFollowTheFormula) {
  MakePlane(1, 80, 48, 8);
  MakePlane(2, 50, 30, 8);
  const ScriptAddr rec = Call("ef_init", {1, 1, 0, 2, 0});
  ASSERT_NE(rec, 0u);
  const int32_t cx = 20, cy = 11, zoom = 0x18000, angle = 300;
  EXPECT_EQ(Call("ef_rotate", {1, cx, cy, zoom, angle}), 1u);
  for (auto [i, j] : {std::pair{0, 0}, std::pair{3, 7}, std::pair{6, 10}}) {
    const int32_t x = j * 50 / 10, y = i * 30 / 6, n = x - cx, m = y - cy;
    // The point is turned about the centre, zoomed by 1.5 and converted to 2048ths of the size.
    // Each shift and division drops its own fraction, so another order of steps can change the
    // result.
    const int32_t u = ((cx + ((zoom * ((n * C(angle) - m * S(angle)) >> 16)) >> 16)) * 2048 / 50) << 8;
    const int32_t v = ((cy + ((zoom * ((m * C(angle) + n * S(angle)) >> 16)) >> 16)) * 2048 / 30) << 8;
    EXPECT_EQ(Point(rec, i, j), std::make_pair(u, v)) << i << "," << j;
  }
}

TEST_F(GridEffects, TunnelLandBallAndWhirlPoints) {
  MakePlane(1, 64, 48, 24);
  MakePlane(2, 40, 30, 24);
  const ScriptAddr rec = Call("ef_init", {2, 1, 0, 2, 0});
  ASSERT_NE(rec, 0u);
  const int W = 40, H = 30, cols = 8, rows = 6;
  const double pi = std::numbers::pi;

  EXPECT_EQ(Call("ef_tunnel", {2, 5, 100}), 1u);
  EXPECT_EQ(Field(rec, kGridMode), 1);
  for (auto [i, j] : {std::pair{0, 0}, std::pair{5, 6}, std::pair{1, 4}}) {
    const int32_t dy = (i - rows / 2) * 8, dx = (j - cols / 2) * 8;
    const int32_t X = (C(100) * dx + S(100) * 300) >> 16, Z = 5 * ((C(100) * 300 - S(100) * dx) >> 16);
    const double L = std::sqrt(double(X) * X + double(dy) * dy);
    // atan covers only half a turn, so a negative X adds half the width, after the fraction has
    // been cut. X = 0 is kept away from the division and gives plus or minus a quarter of the
    // width, with dy = 0 on the minus side.
    int32_t m = X != 0 ? int32_t(std::atan(double(dy) / X) / pi * (W >> 1)) + (X < 0 ? W >> 1 : 0)
                       : (dy > 0 ? W >> 2 : (-W) >> 2);
    const int32_t r = L == 0 ? 0 : int32_t(Z / L / 100);
    // The share of the width is moved into the upper 16 bits that mode 1 reads. m = 10 of 40 gives
    // 0x40000000, and m = -10 wraps to 0xC0000000, which is column 30. Whole multiples of the
    // height drop out the same way.
    EXPECT_EQ(Point(rec, i, j), std::make_pair(((m << 16) / W) << 16, ((r << 16) / H) << 16)) << i << "," << j;
  }

  EXPECT_EQ(Call("ef_land", {2, 700, 50, 200}), 1u);
  EXPECT_EQ(Field(rec, kGridMode), 0);
  for (auto [i, j] : {std::pair{0, 0}, std::pair{6, 8}, std::pair{2, 5}}) {
    const int32_t dx = (j - cols / 2) * 8, dy = (i - rows / 2) * 8;
    const int32_t X = (C(50) * dx + S(50) * 300) >> 16, Z = (C(50) * 300 - S(50) * dx) >> 16;
    int32_t T = (C(200) * dy - S(200) * X) >> 16;
    const int32_t O = (S(200) * dy + C(200) * X) >> 16;
    // T is a divisor, so 0 becomes 1, and points with negative T are treated like their positive
    // counterparts.
    T = T == 0 ? 1 : std::abs(T);
    EXPECT_EQ(Point(rec, i, j), std::make_pair(((700 * O / T / 40) * 2048 / W) << 8, ((700 * Z / T / 40) * 2048 / H) << 8));
  }

  EXPECT_EQ(Call("ef_ball", {2, 90, 300, 700}), 1u);
  for (auto [i, j] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{6, 1}}) {
    const int32_t dy = (i - rows / 2) * 8, dx = (j - cols / 2) * 8;
    // The 300 being multiplied is the constant also used for the tunnel and the land; the 300
    // inside S and C is the angle passed to ef_ball.
    const int32_t P = (300 * C(300) - dy * S(300)) >> 16, Q = (300 * S(300) + dy * C(300)) >> 16;
    const int32_t R = (C(700) * P - S(700) * dx) >> 16, Sv = (S(700) * P + C(700) * dx) >> 16;
    // Turning keeps the length at about 300 or more, so L cannot be 0. Dividing by it puts the
    // point on a sphere of radius 90, the first argument.
    const double L = std::sqrt(double(Q) * Q + double(R) * R + double(Sv) * Sv);
    EXPECT_EQ(Point(rec, i, j),
              std::make_pair((int32_t(90 * Sv / L) * 2048 / W) << 8, ((int32_t(90 * R / L) << 11) / H) << 8));
  }

  EXPECT_EQ(Call("ef_whirl", {2, 3}), 1u);
  for (auto [i, j] : {std::pair{0, 0}, std::pair{3, 4}, std::pair{5, 4}, std::pair{1, 7}}) {
    const int32_t dy = i - rows / 2, dx = j - cols / 2;
    double th = dx != 0 ? std::atan(double(dy) / dx) + (dx < 0 ? pi : 0) : (dy > 0 ? pi / 2 : 3 * pi / 2);
    // The twist of 3 / (r + 1) radians is 3 in the middle and 1 at two cells away. In the middle r
    // is 0, so the angle has no effect and the point is the source centre.
    const double r = std::sqrt(double(dx) * dx + double(dy) * dy), A = 3 / (r + 1) + th;
    const int32_t u = ((int32_t(std::cos(A) * r * W / cols) + W / 2) << 11) / W << 8;
    const int32_t v = ((int32_t(std::sin(A) * r * H / rows) + H / 2) << 11) / H << 8;
    EXPECT_EQ(Point(rec, i, j), std::make_pair(u, v)) << i << "," << j;
  }

  EXPECT_EQ(Call("ef_raster", {2, 7, 16, 9}), 1u);
  // The shift of 19 is 11 bits for the 2048 steps of a turn plus 8 bits of fraction: 7 of 16 gives
  // 229376, which is table entry 896. A cell is 8 lines high, half the period of 16, so each grid
  // row advances by 1024 entries.
  int32_t acc = (7 << 19) / 16;
  for (int i = 0; i <= rows; ++i) {
    const int32_t shift = (9 * SineTable[(acc >> 8) & 2047]) >> 16;
    EXPECT_EQ(Point(rec, i, 3), std::make_pair(((3 * W / cols + shift) << 11) / W << 8, ((i * H / rows) << 11) / H << 8));
    acc += (0x80000 / 16) * 8;
  }
}

TEST_F(GridEffects, BlobAndRipples) {
  MakePlane(1, 160, 160, 24);
  MakePlane(2, 160, 160, 24);
  const ScriptAddr rec = Call("ef_init", {4, 1, 0, 2, 0});
  ASSERT_NE(rec, 0u);
  EXPECT_EQ(Call("ef_blob", {4, 80, 80, 16, 100}), 1u);
  ASSERT_NE(Field(rec, kGridWater), 0);
  // The radius of 16 is two grid points, and the expected heights fit 100 * (1 - d / 2): 50 at
  // distance 1, 29 on the diagonal and 0 at distance 2.
  EXPECT_EQ(Height(rec, 0, 10, 10), 100);
  EXPECT_EQ(Height(rec, 0, 9, 9), 29);
  EXPECT_EQ(Height(rec, 0, 11, 10), 50);
  EXPECT_EQ(Height(rec, 0, 12, 10), 0);
  EXPECT_EQ(Height(rec, 1, 10, 10), 0);
  // One step: current (buffer 0) becomes b - (b >> 3), b = (N >> 2) - h,
  // with N from the other buffer (all zero): -100 + 12 at the centre.
  EXPECT_EQ(Call("ef_water", {4}), 1u);
  // The shift rounds down, so -100 >> 3 is -13 and the centre becomes -87; the diagonal becomes
  // -25. The new heights are read as buffer 1, because the step exchanges the buffers after
  // writing.
  EXPECT_EQ(Height(rec, 1, 10, 10), -100 - (-100 >> 3));
  EXPECT_EQ(Height(rec, 1, 9, 9), -29 - (-29 >> 3));
  const int32_t h_ij = Height(rec, 1, 10, 10), h_right = Height(rec, 1, 10, 11), h_down = Height(rec, 1, 11, 10);
  const int32_t W = 160, cols = 20;
  // A point moves by its height difference to the right and lower neighbours. With -87 and -43
  // across, column 80 becomes 36, which is 460 units of 2048.
  EXPECT_EQ(Point(rec, 10, 10), std::make_pair(((10 * W / cols + h_ij - h_right) << 11) / W << 8,
                                               ((10 * W / cols + h_ij - h_down) << 11) / W << 8));
  // The second step reads the first step's heights as its other buffer.
  int32_t n = 0;
  // The sum must be taken before the next call exchanges the buffers again. Four neighbours of -43
  // and four of -25 make -272, a quarter is -68, and the centre ends at -59.
  for (int di = -1; di <= 1; ++di)
    for (int dj = -1; dj <= 1; ++dj)
      if (di || dj) n += Height(rec, 1, 10 + di, 10 + dj);
  const int32_t b = (n >> 2) - Height(rec, 0, 10, 10);
  EXPECT_EQ(Call("ef_water", {4}), 1u);
  EXPECT_EQ(Height(rec, 1, 10, 10), b - (b >> 3));
}

TEST_F(GridEffects, BlobWithRandomCentreStaysInTheField) {
  MakePlane(1, 32, 32, 8);
  const ScriptAddr rec = Call("ef_init", {5, 1, 0, 1, 0});
  ASSERT_NE(rec, 0u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Call("ef_blob", {5, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), 8, 50}), 1u);
  EXPECT_EQ(Call("ef_blob", {5, static_cast<uint32_t>(-1), 3, 40, 50}), 1u);  // no room across: the middle
  // Centre plus radius passes the signed 32-bit range here, and the call must still succeed.
  EXPECT_EQ(Call("ef_blob", {5, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0, 50}), 1u);
  EXPECT_EQ(Call("ef_water", {5}), 1u);
}

TEST_F(GridEffects, RefusalsAndEmptySlots) {
  MakePlane(1, 64, 64, 24);
  MakePlane(2, 64, 64, 32);
  MakePlane(3, 7, 64, 24);
  EXPECT_EQ(Call("ef_init", {8, 1, 0, 1, 0}), 0u);
  EXPECT_EQ(Call("ef_init", {0, 1, 0, 2, 0}), 0u);  // unequal depths
  EXPECT_EQ(Call("ef_init", {0, 3, 0, 1, 0}), 0u);  // no whole cell across
  EXPECT_EQ(Call("ef_init", {0, 1, PutRect(70, 0, 90, 10), 1, 0}), 0u);
  EXPECT_EQ(Call("ef_init", {0, 9, 0, 1, 0}), 0u);
  EXPECT_EQ(Call("ef_free", {8}), 0u);
  EXPECT_EQ(Call("ef_free", {0}), 1u);
  for (const char* name : {"ef_rotate", "ef_tunnel", "ef_land", "ef_ball", "ef_whirl", "ef_raster", "ef_blob", "ef_water"}) {
    // Slot 0 is in range but empty, while slot 9 does not exist; both are refused alike.
    EXPECT_EQ(Call(name, {0, 1, 2, 3, 4}), 0u) << name;
    EXPECT_EQ(Call(name, {9, 1, 2, 3, 4}), 0u) << name;
  }
  // A failed ef_init leaves its slot empty even when it held an effect.
  ASSERT_NE(Call("ef_init", {0, 1, 0, 1, 0}), 0u);
  EXPECT_EQ(Call("ef_init", {0, 1, 0, 2, 0}), 0u);
  EXPECT_EQ(GridEffectAddress(0), 0u);
}

// The mode field only says how the last grid was drawn: each frame writes
// it anew, so a value a script left there changes nothing.
TEST_F(GridEffects, AnOverwrittenModeIsSetAgainByEachFrame) {
  Plane *d, *s;
  const ScriptAddr rec = PatternedEffect(7, d, s);
  ASSERT_NE(rec, 0u);
  // Frame arguments after the slot (unused ones are ignored); the mode the
  // frame's grid sets, or -1 for the blob, which draws nothing.
  struct Case {
    const char* name;
    uint32_t a1, a2, a3, a4;
    int32_t mode;
  };
  // The blob comes before the water, so ef_water draws a field that is not flat.
  const Case cases[] = {{"ef_rotate", 3, 4, 0x10000, 0, 0}, {"ef_tunnel", 5, 100, 0, 0, 1},
                        {"ef_blob", 8, 8, 8, 10, -1}, {"ef_water", 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    Mem().Write32(rec + kGridMode, 2);
    const uint32_t r = Call(c.name, {7, c.a1, c.a2, c.a3, c.a4});
    EXPECT_EQ(r, 1u) << c.name;
    if (c.mode < 0) {
      EXPECT_EQ(Field(rec, kGridMode), 2) << c.name;  // a blob draws nothing
      continue;
    }
    EXPECT_EQ(Field(rec, kGridMode), c.mode) << c.name;
    EXPECT_TRUE(CellsFollowTheGrid(rec, d, s)) << c.name;
  }
}

TEST_F(GridEffects, OverwrittenFieldsAreRefusedNotFollowed) {
  MakePlane(1, 64, 64, 24);
  MakePlane(2, 32, 32, 24);
  const ScriptAddr rec = Call("ef_init", {6, 1, 0, 2, 0});
  ASSERT_NE(rec, 0u);
  ASSERT_EQ(Call("ef_blob", {6, 8, 8, 8, 10}), 1u);
  struct Case { uint32_t offset, value; };
  // This block lies in script memory but does not belong to the effect, so a readable address
  // alone is not enough.
  const ScriptAddr other = Block(4096);
  // Among the cases, 8 columns from left 40 would end at 104 of 64 pixels, and 33 source columns
  // exceed the plane's 32.
  for (Case c : {Case{kGridPoints, other}, Case{kGridPoints, 0xFFFFFF00u}, Case{kGridDstPlane, 0x12345678},
                 Case{kGridSrcPlane, other}, Case{kGridColumns, 1000}, Case{kGridRows, 0}, Case{kGridDstLeft, 40},
                 Case{kGridSrcTop, 0xFFFFFFFFu}, Case{kGridSrcWidth, 33}, Case{kGridBytesPerPixel, 4},
                 Case{kGridWater, other}}) {
    const int32_t saved = Field(rec, c.offset);
    Mem().Write32(rec + c.offset, c.value);
    EXPECT_EQ(Call("ef_rotate", {6, 0, 0, 0x10000, 0}), 0u) << c.offset;
    EXPECT_EQ(Call("ef_water", {6}), 0u) << c.offset;
    Mem().Write32(rec + c.offset, static_cast<uint32_t>(saved));
    // The restored record works again, so a refusal neither frees nor damages the effect.
    EXPECT_EQ(Call("ef_rotate", {6, 0, 0, 0x10000, 0}), 1u) << c.offset;
  }
  // The water field's buffer offsets are checked too.
  const ScriptAddr water = static_cast<ScriptAddr>(Field(rec, kGridWater));
  Mem().Write32(water, 0x7FFFFFF0);
  EXPECT_EQ(Call("ef_water", {6}), 0u);
  EXPECT_EQ(Call("ef_blob", {6, 8, 8, 8, 10}), 0u);
  // 8 is the first byte past the two 32-bit offsets, where a buffer can lie, and the step is
  // accepted again.
  Mem().Write32(water, 8);
  EXPECT_EQ(Call("ef_water", {6}), 1u);
  // A plane replaced in the table or freed is no longer drawn into.
  EXPECT_EQ(Call("galloc", {1, 64, 64, 24}), 1u);
  EXPECT_EQ(Call("ef_rotate", {6, 0, 0, 0x10000, 0}), 0u);
  ASSERT_NE(Call("ef_init", {6, 1, 0, 2, 0}), 0u);
  EXPECT_EQ(Call("ef_rotate", {6, 0, 0, 0x10000, 0}), 1u);
  EXPECT_EQ(Call("gfree", {2}), 1u);
  EXPECT_EQ(Call("ef_rotate", {6, 0, 0, 0x10000, 0}), 0u);
  FreeAllGridEffects();
  EXPECT_EQ(GridEffectAddress(6), 0u);
}

}  // namespace
}  // namespace qelm
