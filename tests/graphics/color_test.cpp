/*
 * Checks colour conversion, nearest-colour search, the inverse colour map and the script palette
 * builtins against worked-out values. Some cases call the C++ functions directly, others go
 * through Call with script arguments, using Put or Block for script memory. The tables
 * InverseColorMap, ScriptPalette and ScreenPalette are shared state, so steps within a test depend
 * on the writes before them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;

class Colors : public GraphicsTest {};

TEST_F(Colors, ColorValues) {
  // The top byte picks the reading: 0x01 looks up a palette entry, 0xAB takes a cube entry by the
  // low byte, and 0xAA is dropped to leave plain RGB.
  EXPECT_EQ(ColorToRgb(0x01000005), 0x002455u);
  EXPECT_EQ(ColorToRgb(0xAA123456), 0x123456u);
  EXPECT_EQ(ColorToRgb(0xAB123456), ColorCubeEntry(0x56));
  EXPECT_EQ(ColorToIndex(0x01000005), 0x01000005u);
  EXPECT_EQ(ColorToIndex(0xFFFFFF), 255u);
  EXPECT_EQ(ColorToIndex(0x000000), 0u);
  // Green fills bits 2 to 4 of the index, hence 0x1C.
  EXPECT_EQ(ColorToIndex(0x00FF00), 0x1Cu);
  EXPECT_EQ(PixelValueOf(0xFFFFFF, 16), 0x7FFFu);
  // Each channel keeps its top five bits: 0x0F >> 3 is 1.
  EXPECT_EQ(PixelValueOf(0x0F0F0F, 16), 1u << 10 | 1u << 5 | 1u);
  EXPECT_EQ(PixelValueOf(0x123456, 24), 0x123456u);
  EXPECT_EQ(PixelValueOf(0x01000003, 32), 0x0000FFu);
  EXPECT_EQ(PixelValueOf(0x01000107, 8), 7u);
}

TEST_F(Colors, DistanceTables) {
  const int32_t weights[3] = {900, 3481, 121};
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t* t = ColorDistanceTable(ch);
    EXPECT_EQ(t[0], 0);
    // The index is a channel difference modulo 128, so 127 stands for -1 and 65 for -63, which
    // cost the same as 1 and 63.
    EXPECT_EQ(t[64], 0);
    EXPECT_EQ(t[1], weights[ch]);
    EXPECT_EQ(t[127], weights[ch]);
    EXPECT_EQ(t[63], weights[ch] * 63 * 63);
    EXPECT_EQ(t[65], weights[ch] * 63 * 63);
  }
}

TEST_F(Colors, NearestKeepsLowestOfTies) {
  uint32_t pal[256] = {};
  pal[3] = 0x808080;
  pal[7] = 0x808080;
  pal[200] = 0x7C8084;
  EXPECT_EQ(NearestPaletteIndex(pal, 0x80, 0x80, 0x80), 3u);
  EXPECT_EQ(NearestPaletteIndex(pal, 0x7C, 0x80, 0x84), 200u);
  // The zeroed entries all match black exactly, and the lowest index wins.
  EXPECT_EQ(NearestPaletteIndex(pal, 0, 0, 0), 0u);
}

TEST_F(Colors, HsvRoundTrips) {
  EXPECT_EQ(Call("rgbtohsv", {0xFF0000}), 0u << 16 | 255u << 8 | 255u);
  // Hue sits above bit 16 with 2048 steps to a turn: a third is 682 and two thirds 1365, both
  // rounded down.
  EXPECT_EQ(Call("rgbtohsv", {0x00FF00}), 682u << 16 | 255u << 8 | 255u);
  EXPECT_EQ(Call("rgbtohsv", {0x0000FF}), 1365u << 16 | 255u << 8 | 255u);
  EXPECT_EQ(Call("rgbtohsv", {0xFF000000}), 0u);
  EXPECT_EQ(Call("hsvtorgb", {0u << 16 | 255u << 8 | 255u}), 0xFF0000u);
  EXPECT_EQ(Call("hsvtorgb", {682u << 16 | 255u << 8 | 255u}), 0x00FF00u);
  EXPECT_EQ(Call("hsvtorgb", {1365u << 16 | 255u << 8 | 255u}), 0x0000FFu);
  // With zero saturation the hue has no effect and V fills all three channels.
  for (uint32_t hue : {0u, 300u, 2047u}) EXPECT_EQ(Call("hsvtorgb", {hue << 16 | 0x77}), 0x777777u);
  // A mixed colour: V 200, S = 150 x 255 / 200 = 191, h = bc - gc = 255.
  EXPECT_EQ(RgbToHsv(0xC8C832), 340u << 16 | 191u << 8 | 200u);
  // Sextant 3, f 0: p = 127 x 200 / 255 = 99, q = 200.
  EXPECT_EQ(HsvToRgb(1024u << 16 | 128u << 8 | 200u), 0x63C8C8u);
}

TEST_F(Colors, InverseMapFloods) {
  std::vector<uint32_t> same(256, 0x336699);
  EXPECT_EQ(Call("pal_map", {Put(same.data(), 1024)}), 1u);
  // All entries tie, yet the answer is 1: entry 0 is left out and the lowest of the rest wins.
  for (int k = 0; k < 32768; ++k) ASSERT_EQ(InverseColorMap[k], 1) << k;

  std::vector<uint32_t> red_zero(256, 0);
  // Even pure red cells must go to black entry 1, although entry 0 matches them exactly.
  red_zero[0] = 0xFF0000;
  EXPECT_EQ(Call("pal_map", {Put(red_zero.data(), 1024)}), 1u);
  for (int k = 0; k < 32768; ++k) ASSERT_EQ(InverseColorMap[k], 1) << k;
  EXPECT_EQ(Call("pal_map", {0}), 0u);
}

TEST_F(Colors, InverseMapOfTheCube) {
  std::vector<uint32_t> cube(256);
  for (uint32_t i = 0; i < 256; ++i) cube[i] = ColorCubeEntry(i);
  ASSERT_EQ(BuildInverseColorMap(InverseColorMap, cube.data()), 1);
  // Every palette colour's own cell maps back to it (entry 0 takes no part).
  for (uint32_t i = 1; i < 256; ++i) {
    ASSERT_EQ(InverseColorMap[Rgb555KeyOf(cube[i])], i) << i;
  }
  // Cells far from any seed get their nearest entry: a dark blue-ish grey.
  uint8_t near = InverseColorMap[Rgb555KeyOf(0x102040)];
  // Colours are compared, not indexes, so a different choice between equal colours would pass.
  EXPECT_EQ(ColorCubeEntry(near), ColorCubeEntry(NearestPaletteIndex(cube.data(), 0x10, 0x20, 0x40)));
  EXPECT_NE(near, 0);
}

TEST_F(Colors, ScriptPaletteBuiltins) {
  EXPECT_EQ(Call("pal_set", {3, 0xAB123456}), 1u);
  EXPECT_EQ(Call("pal_get", {3}), 0xAB123456u);
  EXPECT_EQ(Call("pal_set", {256, 1}), 0u);
  EXPECT_EQ(Call("pal_get", {256}), 0u);
  ScriptAddr arr = Block(40);
  // Ten entries from 250 run past the end; the last real one, 255, is the sixth word, at byte 20.
  EXPECT_EQ(Call("pal_gets", {250, 10, arr}), 1u);
  uint32_t w;
  Mem().Read32(arr + 20, w);
  EXPECT_EQ(w, ScriptPalette[255]);
  EXPECT_EQ(Call("pal_sets", {250, 10, arr}), 1u);
  EXPECT_EQ(Call("pal_sets", {256, 1, arr}), 0u);
  EXPECT_EQ(Call("pal_sets", {0, 0, arr}), 0u);
  // pal_change copies colours only (fourth byte 0).
  EXPECT_EQ(Call("pal_change", {}), 1u);
  EXPECT_EQ(ScreenPalette[3], 0x123456u);
  EXPECT_EQ(ColorToRgb(0x01000003), 0x123456u);

  Plane* p = MakePlane(5, 1, 1, 4);
  p->Palette()[14] = 0x0A0B0C;
  p->Palette()[15] = 0x0D0E0F;
  // A 4-bit plane has 16 colours, so starting at 14 only two of the ten requested are copied, to
  // 100 and 101.
  EXPECT_EQ(Call("pal_load", {5, 100, 14, 10}), 2u);
  EXPECT_EQ(ScriptPalette[101], 0x0D0E0Fu);
  EXPECT_EQ(Call("pal_load", {5, 255, 0, 10}), 1u);
  EXPECT_EQ(Call("pal_load", {5, 256, 0, 1}), 0u);
  EXPECT_EQ(Call("pal_load", {5, 0, 16, 1}), 0u);
  // Plane 6 does not exist yet; once made with 16 bits it is still refused.
  EXPECT_EQ(Call("pal_load", {6, 0, 0, 1}), 0u);
  MakePlane(6, 1, 1, 16);
  EXPECT_EQ(Call("pal_load", {6, 0, 0, 1}), 0u);
}

}  // namespace
}  // namespace qelm
