// Every entry of the start-up tables against the formula that defines it,
// written out plainly here (no shared helpers with the builders), and the
// table trigonometry of the builtins against the graphics copy of the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "graphics/lookup_tables.h"
#include "library/trig_tables.h"

namespace qelm {
namespace {

class TableFormulas : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitLookupTables(), 1); }
};

int Overlay(int s, int d) { return d <= 127 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; }
int HardLight(int s, int d) { return s <= 127 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255; }

int AlphaOver(int d, int e) {
  if (d == 0) return 255;
  const double ed = static_cast<double>(e) / d;
  return static_cast<int>(std::min(255.0, std::trunc(255 * ed / (1 - e / 255.0 + ed))));
}

int SoftLight(int s, int d) {
  const double o = d / 255.0, h = s / 255.0;
  const double a = (o - o * o) * (2 * h - 1);
  double r;
  if (s <= 127)
    r = o + a;
  else if (d <= 32)
    r = o + a * (3 - 8 * o);
  else
    r = o + (std::sqrt(o) - o) * (2 * h - 1);
  return static_cast<int>(std::trunc(255 * r));
}

TEST_F(TableFormulas, SquareTablesEveryCell) {
  struct Square {
    const char* name;
    const uint8_t* table;
    int (*formula)(int outer, int inner);
  } squares[] = {{"overlay", OverlayLut, Overlay},
                 {"hard light", HardLightLut, HardLight},
                 {"alpha over", AlphaOverTable, AlphaOver},
                 {"soft light", SoftLightLut, SoftLight}};
  for (const Square& sq : squares) {
    int wrong = 0;
    for (int o = 0; o < 256; ++o) {
      for (int i = 0; i < 256; ++i) {
        if (sq.table[o * 256 + i] != sq.formula(o, i) && wrong++ < 5) {
          ADD_FAILURE() << sq.name << " [" << o << "][" << i << "] = " << int{sq.table[o * 256 + i]}
                        << ", want " << sq.formula(o, i);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << sq.name;
  }
}

TEST_F(TableFormulas, AngleTablesEveryEntry) {
  for (int i = 0; i < 2560; ++i) {
    const auto want = static_cast<int32_t>(std::sin(2 * std::numbers::pi * i / 2048) * 65536);
    ASSERT_EQ(SineTable[i], want) << i;
    ASSERT_EQ(trig::Sine(i), want) << i;
  }
  for (int i = 0; i <= 256; ++i) {
    const auto want = static_cast<int32_t>(std::atan(i / 256.0) * 1024 / std::numbers::pi);
    ASSERT_EQ(ArcTanTable[i], want) << i;
    ASSERT_EQ(trig::ArcTan(i), want) << i;
  }
}

TEST_F(TableFormulas, Rgb555AndClampEveryEntry) {
  auto expand = [](uint32_t c) { return c * 255 / 31; };
  for (uint32_t key = 0; key < 32768; ++key) {
    const uint32_t want = expand(key >> 10 & 31) << 16 | expand(key >> 5 & 31) << 8 | expand(key & 31);
    ASSERT_EQ(Rgb555ToRgbTable[key], want) << key;
  }
  for (int i = -256; i < 512; ++i) ASSERT_EQ(ClampTable[i], std::clamp(i, 0, 255)) << i;
}

// tatan reads the library's tables, the rotations the graphics ones: both
// give the same angle for every vector, the extremes included.
TEST_F(TableFormulas, BothArcTangentsAgree) {
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536, -1000, -257, -256, -255, -3, -1, 0,
                            1,         3,             255,    256,   257,  1000, 65536, INT32_MAX};
  for (int32_t x : values) {
    for (int32_t y : values) ASSERT_EQ(trig::Atan2(x, y), TableAtan2(x, y)) << x << "," << y;
  }
  for (int32_t x = -300; x <= 300; ++x) {
    for (int32_t y = -300; y <= 300; ++y) ASSERT_EQ(trig::Atan2(x, y), TableAtan2(x, y)) << x << "," << y;
  }
  // A vector along each axis and each diagonal, long enough that the index
  // arithmetic needs more than 32 bits.
  struct Case { int32_t x, y, angle; } cases[] = {
      {INT32_MAX, 0, 0},   {0, INT32_MAX, 512},  {-INT32_MAX, 0, 1024},  {0, -INT32_MAX, 1536},
      {1 << 30, 1 << 30, 256}, {-(1 << 30), 1 << 30, 768}, {-(1 << 30), -(1 << 30), 1280},
      {1 << 30, -(1 << 30), 1792}};
  for (const Case& c : cases) EXPECT_EQ(TableAtan2(c.x, c.y), c.angle) << c.x << "," << c.y;
}

}  // namespace
}  // namespace qelm
