/*
 * Checks the graphics lookup tables against worked values, integer formulas and slower
 * cell-by-cell builders. The tables are reached through global pointers that the fixture fills
 * before each of its tests, so a test that frees them has to build them again before it reads one.
 * The builder comparison needs no fixture, since it writes to buffers of its own. The last two
 * tests cover the life of the storage: freeing, rebuilding, and building on another thread.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/lookup_tables.h"

namespace qelm {
namespace {

class LookupTables : public ::testing::Test {
 protected:
  // Nothing frees the tables between tests, so InitLookupTables must also return 1 when they are
  // already built.
  void SetUp() override { ASSERT_EQ(InitLookupTables(), 1); }
};

TEST_F(LookupTables, SineAndArcTan) {
  // A turn is 2048 steps and 65536 is 1.0, with fractions cut toward zero: step 256 is 45 degrees,
  // 46340.95, stored as 46340.
  const std::pair<int, int32_t> sine[] = {{0, 0},        {256, 46340},   {512, 65536}, {1024, 0},
                                          {1280, -46340}, {1536, -65536}, {2559, 65535}};
  for (auto [i, v] : sine) EXPECT_EQ(SineTable[i], v) << i;
  // The extra quarter turn lets a cosine be read at angle + 512 without wrapping the index.
  for (int i = 2048; i < 2560; ++i) ASSERT_EQ(SineTable[i], SineTable[i - 2048]);
  EXPECT_EQ(ArcTanTable[0], 0);
  EXPECT_EQ(ArcTanTable[1], 1);
  // Entry i is the angle of slope i/256 in the same steps: atan(128/256) is 26.57 degrees, or
  // 151.1 steps.
  EXPECT_EQ(ArcTanTable[128], 151);
  EXPECT_EQ(ArcTanTable[255], 255);
  EXPECT_EQ(ArcTanTable[256], 256);
}

TEST_F(LookupTables, TableAtan2Quadrants) {
  // INT32_MIN has no positive counterpart in 32 bits, so these cases catch a plain negation.
  struct Case { int32_t x, y, angle; } cases[] = {
      {1, 0, 0}, {0, 1, 512}, {-1, 0, 1024}, {0, -1, 1536}, {3, 3, 256},
      {-3, 3, 768}, {3, -3, 1792}, {0, 0, 0}, {INT32_MIN, 0, 1024}, {5, INT32_MIN, 1536}};
  for (const auto& c : cases) EXPECT_EQ(TableAtan2(c.x, c.y), c.angle) << c.x << "," << c.y;
}

TEST_F(LookupTables, IntegerSquareTables) {
  auto at = [](const uint8_t* t, int o, int i) { return int{t[o * 256 + i]}; };
  EXPECT_EQ(at(MulTable, 255, 255), 255);
  EXPECT_EQ(at(MulTable, 128, 255), 128);
  EXPECT_EQ(at(MulTable, 1, 1), 0);
  EXPECT_EQ(at(MulTable, 128, 128), 64);
  // Adding 128 before dividing is not quite rounding to nearest: 1 * 127 gives 255 / 255 = 1.
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v) ASSERT_EQ(at(MulTable, a, v), (a * v + 128) / 255);
  // 128 already falls in the upper branch: 255 - 2 * 127 * 127 / 255 = 129, where doubling the
  // product would give 128.
  EXPECT_EQ(at(OverlayLut, 128, 128), 129);
  EXPECT_EQ(at(HardLightLut, 128, 128), 129);
  // Overlay picks its branch by the second index and hard light by the first, hence the swapped
  // operands; both give 156.
  EXPECT_EQ(at(OverlayLut, 200, 100), 2 * 200 * 100 / 255);
  EXPECT_EQ(at(HardLightLut, 100, 200), 2 * 100 * 200 / 255);
  EXPECT_EQ(at(DodgeLut, 128, 128), 255);
  EXPECT_EQ(at(DodgeLut, 255, 0), 0);
  EXPECT_EQ(at(DodgeLut, 100, 50), 255 * 50 / 155);
  EXPECT_EQ(at(BurnLut, 128, 128), 2);
  EXPECT_EQ(at(BurnLut, 0, 255), 255);
  EXPECT_EQ(at(BurnLut, 10, 20), 0);
}

// Every cell of the dodge and burn tables against their formulas with a
// plain division (the tables are built with multiply-shift reciprocals).
TEST_F(LookupTables, DodgeAndBurnMatchTheirFormulasEverywhere) {
  // The order of the tests guards the division: s = 255 is caught by the sum when d > 0 and by d
  // == 0 otherwise.
  auto dodge = [](int s, int d) { return s + d > 255 ? 255 : d == 0 ? 0 : 255 * d / (255 - s); };
  auto burn = [](int s, int d) { return s + d < 255 ? 0 : s == 0 ? 255 : 255 - 255 * (255 - d) / s; };
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      ASSERT_EQ(DodgeLut[s * 256 + d], dodge(s, d)) << s << "," << d;
      ASSERT_EQ(BurnLut[s * 256 + d], burn(s, d)) << s << "," << d;
    }
  }
}

TEST_F(LookupTables, FloatingPointTables) {
  auto at = [](const uint8_t* t, int o, int i) { return int{t[o * 256 + i]}; };
  // Row 0 includes the 0/0 cell, which is pinned to 255 as well.
  for (int e = 0; e < 256; ++e) ASSERT_EQ(at(AlphaOverTable, 0, e), 255);
  EXPECT_EQ(at(AlphaOverTable, 255, 0), 0);
  EXPECT_EQ(at(AlphaOverTable, 1, 1), 127);
  EXPECT_EQ(at(AlphaOverTable, 128, 128), 170);
  EXPECT_EQ(at(AlphaOverTable, 255, 255), 255);
  EXPECT_EQ(at(SoftLightLut, 0, 128), 64);
  EXPECT_EQ(at(SoftLightLut, 128, 128), 128);
  EXPECT_EQ(at(SoftLightLut, 255, 128), 180);
  // A square root, which fits the 180 above, would give 63 here, so low values follow another
  // curve.
  EXPECT_EQ(at(SoftLightLut, 255, 16), 53);
}

TEST(LookupTableBuilders, FloatingPointTablesMatchTheCellByCellForm) {
  struct Builders { const char* name; void (*fast)(uint8_t*); void (*by_cell)(uint8_t*); } builders[] = {
      {"alpha over", BuildAlphaOverTable, BuildAlphaOverTableByCell},
      {"soft light", BuildSoftLightLut, BuildSoftLightLutByCell}};
  for (const auto& b : builders) {
    // Different fill values make a cell that either builder leaves unwritten show up as a
    // mismatch.
    std::vector<uint8_t> fast(65536, 1), by_cell(65536, 2);
    b.fast(fast.data());
    b.by_cell(by_cell.data());
    EXPECT_EQ(fast, by_cell) << b.name;
  }
}

TEST_F(LookupTables, Rgb555AndClamp) {
  // Each entry is c * 255 / 31 cut down, not the top bits repeated: 4 gives 32, not 33.
  const int expand[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                          90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                          180, 189, 197, 205, 213, 222, 230, 238, 246, 255};
  for (int c = 0; c < 32; ++c) ASSERT_EQ(Expand5To8Table[c], expand[c]);
  EXPECT_EQ(Rgb555ToRgbTable[0x7FFF], 0xFFFFFFu);
  EXPECT_EQ(Rgb555ToRgbTable[1 << 10 | 2 << 5 | 5], 0x081029u);
  // Negative indices are valid because the pointer sits 256 bytes into its storage.
  EXPECT_EQ(ClampTable[-256], 0);
  EXPECT_EQ(ClampTable[-1], 0);
  EXPECT_EQ(ClampTable[77], 77);
  EXPECT_EQ(ClampTable[256], 255);
  EXPECT_EQ(ClampTable[511], 255);
}

TEST_F(LookupTables, FreeClearsAndRebuilds) {
  FreeLookupTables();
  EXPECT_EQ(SineTable, nullptr);
  EXPECT_EQ(MulTable, nullptr);
  ASSERT_EQ(InitLookupTables(), 1);
  EXPECT_EQ(SineTable[512], 65536);
  EXPECT_EQ(MulTable + 7 * 65536, InverseColorMap);
}

// A build begun on its own thread gives the same bytes as one on the
// caller's thread, and freeing waits for a build still under way.
TEST_F(LookupTables, BuildOnItsOwnThread) {
  // The byte tables lie in one block from MulTable to the end of ClampTable, copied here before
  // the free invalidates it.
  const std::vector<uint8_t> block(MulTable, ClampTable + 512);
  const std::vector<int32_t> sine(SineTable, SineTable + 2560), arctan(ArcTanTable, ArcTanTable + 257);
  FreeLookupTables();
  StartLookupTables();
  ASSERT_EQ(FinishLookupTables(), 1);
  EXPECT_EQ(std::vector<uint8_t>(MulTable, ClampTable + 512), block);
  EXPECT_EQ(std::vector<int32_t>(SineTable, SineTable + 2560), sine);
  EXPECT_EQ(std::vector<int32_t>(ArcTanTable, ArcTanTable + 257), arctan);
  FreeLookupTables();
  StartLookupTables();
  FreeLookupTables();
  EXPECT_EQ(MulTable, nullptr);
  EXPECT_EQ(SineTable, nullptr);
  ASSERT_EQ(InitLookupTables(), 1);
}

}  // namespace
}  // namespace qelm
