// Blend rows 3 to 27 and the mask rows on single pixels whose results are
// worked out by hand: the edge values of each row (alpha 0 and 255,
// saturation, RGB555 truncation and bit 15, index arithmetic, the alpha-byte
// rules of each layout), through both dispatchers and the gblit builtin.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/kernels/rows_alpha.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

class RowsEdges : public GraphicsTest {};

// Lies outside the byte range, so mask byte 0 stays distinct from having no mask.
constexpr int kNoMask = -1;

// One blit of a single pixel. Colour comes before key here but after it in BlendParam, so the two
// must not be copied across by position.
struct Case {
  const char* what;
  // The mode as a caller passes it, which can lie above the last row number: 32 and 34 are dodge
  // and burn.
  uint8_t mode;
  // The depth alone does not fix the layout. A 16-bit source is RGB555 in mode 26 but an index
  // with alpha in mode 27, as the last two cases show with the same word 0xFF05.
  int sd, dd;
  // Raw pixels in the layout of their depth, so for 8 bits these are palette indices.
  uint32_t src, dst;
  // In modes 11 and 12 these are the start and the width of a window. With 10 and 5, mask byte 15
  // is still drawn and 16 is not.
  uint8_t alpha, amount;
  // Bit 24 marks a palette index: 0x010000C8 is entry 200.
  uint32_t color, key;
  uint8_t channels;
  int mask;  // mask byte, or kNoMask
  // The whole raw pixel is compared, including bit 15 and byte 3, which many of the cases are
  // about.
  uint32_t want;
  // Cases marked "on indices" need color_mapping clear, which is the default here.
  int mapping = 0;
};

// Mixing adds two rounded products: at alpha 128 index 200 counts 100 and index 100 counts 50, so
// the result is 150. Source alpha onto a 32-bit destination also grows alpha and divides the
// colour by it: white at 128 over black at 128 gives alpha 128 + 64 = 192, and 255 * 128 / 192 is
// 170, hence 0xC0AAAAAA. Burn of 0x80 by 0x80 is 255 - 255 * 127 / 128 = 2.
const Case kCases[] = {
    // Rows 3 to 6.
    {"alpha 128: white over black", 3, 24, 24, 0xFFFFFF, 0x000000, 128, 0, 0, 0, 0, kNoMask, 0x808080},
    {"alpha 128: black over white", 3, 24, 24, 0x000000, 0xFFFFFF, 128, 0, 0, 0, 0, kNoMask, 0x7F7F7F},
    {"alpha 32 to 32 mixes byte 3", 3, 32, 32, 0xFF000000, 0x00FFFFFF, 128, 0, 0, 0, 0, kNoMask, 0x807F7F7F},
    {"alpha 24 to 32 keeps byte 3", 3, 24, 32, 0xFFFFFF, 0x55000000, 128, 0, 0, 0, 0, kNoMask, 0x55808080},
    {"alpha 8 to 8 on indices", 3, 8, 8, 200, 100, 128, 0, 0, 0, 0, kNoMask, 150},
    {"tint 8 to 8 on indices", 5, 8, 8, 100, 7, 128, 0, 0x010000C8, 0, 0, kNoMask, 150},
    {"tint key 8 to 8 on indices", 6, 8, 8, 100, 7, 128, 0, 0x010000C8, 0x01000005, 0, kNoMask, 150},
    {"tint key 8 to 8 skips the key", 6, 8, 8, 5, 7, 128, 0, 0x010000C8, 0x01000005, 0, kNoMask, 7},
    {"tint alpha 0 writes the source", 5, 24, 24, 0x123456, 0x999999, 0, 0, 0xFFFFFF, 0, 0, kNoMask, 0x123456},
    {"tint alpha 255 writes the colour", 5, 24, 24, 0x123456, 0x999999, 255, 0, 0xFFFFFF, 0, 0, kNoMask, 0xFFFFFF},
    {"tint 32 to 32 keeps byte 3", 5, 32, 32, 0xAA123456, 0x99999999, 255, 0, 0xFFFFFF, 0, 0, kNoMask, 0x99FFFFFF},
    {"source key skips bit 15 words", 1, 16, 16, 0x83E0, 0x1234, 0, 0, 0, 0x00FF00, 0, kNoMask, 0x1234},
    {"alpha key draws bit 15 words", 4, 16, 16, 0x83E0, 0x1234, 128, 0, 0, 0x00FF00, 0, kNoMask, 0x0B0A},
    {"tint key draws bit 15 words", 6, 16, 16, 0x83E0, 0x1234, 255, 0, 0x0000FF, 0x00FF00, 0, kNoMask, 0x001F},
    {"alpha key ignores byte 3", 4, 32, 32, 0x77112233, 0, 128, 0, 0, 0x112233, 0, kNoMask, 0},
    // Rows 7 to 12.
    {"src alpha 0: transparent BGRA becomes 0", 7, 32, 32, 0xFF102030, 0x00ABCDEF, 0, 0, 0, 0, 0, kNoMask, 0},
    {"src alpha 0: other pixels stay", 7, 32, 32, 0xFF102030, 0x01ABCDEF, 0, 0, 0, 0, 0, kNoMask, 0x01ABCDEF},
    {"src alpha full cover", 7, 32, 32, 0xFF102030, 0x80FFFFFF, 255, 0, 0, 0, 0, kNoMask, 0xFF102030},
    {"src alpha onto opaque stays opaque", 7, 32, 32, 0x80FFFFFF, 0xFF000000, 255, 0, 0, 0, 0, kNoMask, 0xFF7F7F7F},
    {"src alpha half over half", 7, 32, 32, 0x80FFFFFF, 0x80000000, 255, 0, 0, 0, 0, kNoMask, 0xC0AAAAAA},
    {"src alpha 24 to 32 keeps byte 3", 7, 24, 32, 0x800000, 0x11FFFFFF, 255, 0, 0, 0, 0, kNoMask, 0x117F7F7F},
    {"src alpha copies bit 15", 7, 24, 16, 0xFF8123, 0x7777, 255, 0, 0, 0, 0, kNoMask, 0x8123},
    {"dst alpha: opaque destination stays", 8, 24, 32, 0x123456, 0xFF000000, 255, 0, 0, 0, 0, kNoMask, 0xFF000000},
    {"dst alpha: clear destination takes source", 8, 24, 32, 0x123456, 0x00ABCDEF, 255, 0, 0, 0, 0, kNoMask, 0x00123456},
    {"dst alpha: RGB555A8 keeps its alpha", 8, 16, 24, 0x8123, 0x00ABCD, 255, 0, 0, 0, 0, kNoMask, 0x008123},
    {"tint amount 255 paints the fill", 10, 32, 32, 0x80123456, 0x00000000, 255, 255, 0x00FF00, 0, 0, kNoMask, 0x80008000},
    {"window alpha 0 amount 255 copies", 11, 32, 24, 0x00ABCDEF, 0x000000, 0, 255, 0, 0, 0, kNoMask, 0xABCDEF},
    {"window below alpha never copies", 11, 32, 24, 0x63ABCDEF, 0x000000, 100, 255, 0, 0, 0, kNoMask, 0},
    {"window keeps bit 15 unmixed", 11, 24, 16, 0x508123, 0x0000, 0, 255, 0, 0, 0, kNoMask, 0x8123},
    {"threshold amount 0 copies below", 12, 32, 24, 0x63ABCDEF, 0x000000, 100, 0, 0, 0, 0, kNoMask, 0xABCDEF},
    {"threshold amount 0 leaves at alpha", 12, 32, 24, 0x64ABCDEF, 0x000000, 100, 0, 0, 0, 0, kNoMask, 0},
    {"threshold alpha 0 amount 0 draws nothing", 12, 32, 24, 0x00ABCDEF, 0x000000, 0, 0, 0, 0, 0, kNoMask, 0},
    {"threshold ramp weight 255 - sA", 12, 32, 24, 0x37FFFFFF, 0x000000, 0, 255, 0, 0, 0, kNoMask, 0xC8C8C8},
    {"threshold mixed clears bit 15", 12, 24, 16, 0x378000, 0x8000, 0, 255, 0, 0, 0, kNoMask, 0x0000},
    // Mask rows.
    {"mask 0 leaves", 7, 24, 24, 0x123456, 0xABCDEF, 255, 0, 0, 0, 0, 0, 0xABCDEF},
    {"mask 0 onto transparent BGRA", 7, 32, 32, 0x123456, 0x00ABCDEF, 255, 0, 0, 0, 0, 0, 0},
    {"mask 255 alpha 255 copies", 7, 16, 16, 0x8123, 0x4444, 255, 0, 0, 0, 0, 255, 0x8123},
    {"mask over writes alpha from 24 bits", 7, 24, 32, 0x112233, 0x00000000, 255, 0, 0, 0, 0, 128, 0x80112233},
    {"mask 16 to 32 keeps byte 3", 7, 16, 32, 0x7FFF, 0x11000000, 255, 0, 0, 0, 0, 128, 0x11808080},
    {"mask tint 8 to 8 on indices", 10, 8, 8, 100, 9, 255, 128, 0x010000C8, 0, 0, 255, 150},
    {"mask window", 11, 24, 24, 0x123456, 0xABCDEF, 10, 5, 0, 0, 0, 15, 0x123456},
    {"mask window past it", 11, 24, 24, 0x123456, 0xABCDEF, 10, 5, 0, 0, 0, 16, 0xABCDEF},
    // Rows 13 to 21.
    {"add alpha 0 clears bit 15 only", 13, 16, 16, 0x7FFF, 0x8123, 0, 0, 0, 0, 0, kNoMask, 0x0123},
    {"add white gives white", 13, 24, 24, 0xFFFFFF, 0x102030, 255, 0, 0, 0, 0, kNoMask, 0xFFFFFF},
    {"sub saturates at 0", 14, 24, 24, 0xFFFFFF, 0x102030, 255, 0, 0, 0, 0, kNoMask, 0x000000},
    {"xor of equal channels", 18, 24, 24, 0x123456, 0x123456, 255, 0, 0, 0, 0, kNoMask, 0x000000},
    {"add on indices saturates", 13, 8, 8, 200, 100, 255, 0, 0, 0, 0, kNoMask, 255},
    {"lighten on indices: lower source leaves", 20, 8, 8, 100, 150, 128, 0, 0, 0, 0, kNoMask, 150},
    {"darken on indices", 21, 8, 8, 100, 150, 128, 0, 0, 0, 0, kNoMask, 125},
    {"add 32 to 32 adds byte 3", 13, 32, 32, 0x64000000, 0xC8000000, 255, 0, 0, 0, 0, kNoMask, 0xFF000000},
    {"add 24 to 32 keeps byte 3", 13, 24, 32, 0x010101, 0xC8000000, 255, 0, 0, 0, 0, kNoMask, 0xC8010101},
    {"multiply", 15, 24, 24, 0x80FF00, 0xFF80FF, 255, 0, 0, 0, 0, kNoMask, 0x808000},
    {"screen", 19, 24, 24, 0x800000, 0x800000, 255, 0, 0, 0, 0, kNoMask, 0xC00000},
    // Rows 22 to 27.
    {"channels 7 keep bit 15", 22, 16, 16, 0x0ABC, 0x9111, 0, 0, 0, 0, 7, kNoMask, 0x8ABC},
    {"channels 9 copy blue", 22, 24, 24, 0x112233, 0xAABBCC, 0, 0, 0, 0, 9, kNoMask, 0xAABB33},
    {"channels keep byte 3", 22, 32, 32, 0x11223344, 0xAABBCCDD, 0, 0, 0, 0, 7, kNoMask, 0xAA223344},
    {"alpha copy 24 to 16", 23, 24, 16, 0x7F0000, 0x1234, 0, 0, 0, 0, 0, kNoMask, 0x7F34},
    {"alpha copy 32 to 8", 23, 32, 8, 0x9A000000, 0x05, 0, 0, 0, 0, 0, kNoMask, 0x9A},
    {"coverage 255 paints", 24, 8, 32, 255, 0x11111111, 255, 0, 0x102030, 0, 0, kNoMask, 0xFF102030},
    {"coverage 0 leaves", 24, 8, 32, 0, 0x11111111, 255, 0, 0x102030, 0, 0, kNoMask, 0x11111111},
    {"coverage half onto alpha 0", 24, 8, 32, 128, 0x00000000, 255, 0, 0x102030, 0, 0, kNoMask, 0x80081018},
    {"coverage half onto alpha 255", 24, 8, 32, 128, 0xFF000000, 255, 0, 0x102030, 0, 0, kNoMask, 0xFF081018},
    {"luma amount 0 paints grey", 25, 32, 32, 0xFF0000FF, 0x00000000, 255, 0, 0x00FF00, 0, 0, kNoMask, 0xFF1D1D1D},
    {"luma amount 255 paints the tint", 25, 32, 24, 0xFF0000FF, 0x000000, 255, 255, 0x00FF00, 0, 0, kNoMask, 0x00FF00},
    {"luma source alpha 0 leaves", 25, 32, 24, 0x000000FF, 0x123456, 255, 255, 0x00FF00, 0, 0, kNoMask, 0x123456},
    {"lut alpha 0 clears bit 15 only", 26, 24, 16, 0xFFFFFF, 0x8123, 0, 0, 0, 0, 0, kNoMask, 0x0123},
    {"overlay bare", 26, 24, 24, 0x808080, 0x808080, 255, 0, 0, 0, 0, kNoMask, 0x818181},
    {"dodge bare", 32, 24, 24, 0x808080, 0x808080, 255, 0, 0, 0, 0, kNoMask, 0xFFFFFF},
    {"burn bare", 34, 24, 24, 0x808080, 0x808080, 255, 0, 0, 0, 0, kNoMask, 0x020202},
    {"overlay alpha bare, byte 3 255", 27, 32, 32, 0xFF808080, 0x00808080, 255, 0, 0, 0, 0, kNoMask, 0xFF818181},
    {"overlay alpha reads P8A8", 27, 16, 24, 0xFF05, 0x808080, 255, 0, 0, 0, 0, kNoMask, 0x818181},
    {"overlay reads RGB555", 26, 16, 24, 0xFF05, 0x808080, 255, 0, 0, 0, 0, kNoMask, 0xFFC62A},
};

TEST_F(RowsEdges, HandWorkedPixels) {
  for (const Case& c : kCases) {
    // Set for every case, because the setting is global and would otherwise carry over from the
    // case before.
    SetColorMapping(c.mapping);
    for (int rotated = 0; rotated < 2; ++rotated) {
      // Both planes are made and filled again for each dispatcher, so the rotated pass does not
      // start from the result of the scaled one.
      Plane* src = MakePlane(1, 1, 1, c.sd);
      Plane* dst = MakePlane(2, 1, 1, c.dd);
      // Index 5 is the one palette entry whose colour matters: the P8A8 case reads 0xFF05 as entry
      // 5 with alpha 255 and expects grey.
      src->Palette()[5] = 0x808080;
      PutPixel(src, 0, 0, c.src);
      PutPixel(dst, 0, 0, c.dst);
      Plane* mask = nullptr;
      // A null mask and a mask byte of 0 take different rows, so the plane is made only when the
      // case asks for one.
      if (c.mask != kNoMask) {
        mask = MakePlane(3, 1, 1, 8);
        PutPixel(mask, 0, 0, uint32_t(c.mask));
      }
      BlendParam bp{c.mode, c.channels, c.alpha, c.amount, c.key, c.color};
      // 4096 is two whole turns, so the pixel stays in place while the rotated dispatcher does the
      // drawing.
      int r = rotated ? RotatedBlit(dst, nullptr, src, nullptr, mask, &bp, 4096)
                      : ScaledBlit(dst, nullptr, src, nullptr, mask, &bp);
      // The call returns 1 even where the pixel is meant to stay, for example under mask byte 0 or
      // when the key matches.
      EXPECT_EQ(r, 1) << c.what;
      EXPECT_EQ(RawPixel(dst, 0, 0), c.want) << c.what << (rotated ? " (rotated)" : "") << std::hex
                                             << " got " << RawPixel(dst, 0, 0);
    }
  }
}

// Checks the table of weights by alpha value: full below t, falling over the w values after it,
// then 0. The points inside a window fit 256 * (t + w - i) / w, cut to a whole number and held at
// 255. For t 100, w 4 and i 101 that is 256 * 3 / 4 = 192; for t 200, w 100 and i 255 it is 115.
TEST_F(RowsEdges, ThresholdRamps) {
  struct Ramp { int t, w; std::vector<std::pair<int, int>> at; };
  const Ramp ramps[] = {
      {100, 4, {{99, 255}, {100, 255}, {101, 192}, {102, 128}, {103, 64}, {104, 0}, {255, 0}}},
      {100, 1, {{100, 255}, {101, 0}}},
      {100, 0, {{99, 255}, {100, 0}}},
      {0, 255, {{0, 255}, {1, 254}, {128, 127}, {255, 0}}},
      {200, 100, {{199, 255}, {200, 255}, {255, 115}}},
      {0, 0, {{0, 0}, {255, 0}}},
  };
  for (const Ramp& r : ramps) {
    uint8_t ramp[256];
    kernels::BuildThresholdRamp(r.t, r.w, ramp);
    for (auto [i, v] : r.at) EXPECT_EQ(ramp[i], v) << r.t << " " << r.w << " at " << i;
  }
}

// 8-bit destinations store the InverseColorMap index of the mixed colour;
// mixing on indices happens only where color_mapping is clear.
TEST_F(RowsEdges, EightBitDestinationsGoThroughTheInverseMap) {
  // The expected indices depend on the map's contents, so it is built here from the known colour
  // cube.
  std::vector<uint32_t> cube(256);
  for (uint32_t i = 0; i < 256; ++i) cube[i] = ColorCubeEntry(i);
  BuildInverseColorMap(InverseColorMap, cube.data());
  auto index_of = [](uint32_t rgb) {
    // The map is addressed by five bits a channel: 0x808080 has 16 in each, which gives entry
    // 0x4210.
    return uint32_t{InverseColorMap[((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31)]};
  };
  Plane* src = MakePlane(1, 1, 1, 8);
  Plane* dst = MakePlane(2, 1, 1, 8);
  // These two colours separate the two ways of mixing. By colour, white over black at alpha 128 is
  // 0x808080; by index, 200 over 100 is 150.
  src->Palette()[200] = 0xFFFFFF;
  dst->Palette()[100] = 0x000000;
  BlendParam bp{3, 0, 128, 0, 0, 0};
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    PutPixel(src, 0, 0, 200);
    // The blit replaced the destination index, so it is set again before every draw.
    PutPixel(dst, 0, 0, 100);
    ASSERT_EQ(ScaledBlit(dst, nullptr, src, nullptr, nullptr, &bp), 1);
    EXPECT_EQ(RawPixel(dst, 0, 0), mapping ? index_of(0x808080) : 150u) << mapping;
  }
  // A 24-bit source always mixes colours, whatever color_mapping says.
  SetColorMapping(0);
  Plane* deep = MakePlane(3, 1, 1, 24);
  PutPixel(deep, 0, 0, 0xFFFFFF);
  // Back to index 100, which is still black, so the mix is again 0x808080.
  PutPixel(dst, 0, 0, 100);
  ASSERT_EQ(ScaledBlit(dst, nullptr, deep, nullptr, nullptr, &bp), 1);
  EXPECT_EQ(RawPixel(dst, 0, 0), index_of(0x808080));
  // Alpha 0 re-maps the destination's own colour through the map.
  dst->Palette()[100] = 0x204060;
  PutPixel(dst, 0, 0, 100);
  // Adding with alpha 0 still writes the pixel: index 100 may be replaced by another index of
  // nearly the same colour.
  BlendParam none{13, 0, 0, 0, 0, 0};
  ASSERT_EQ(ScaledBlit(dst, nullptr, deep, nullptr, nullptr, &none), 1);
  EXPECT_EQ(RawPixel(dst, 0, 0), index_of(0x204060));
  // Coverage fill with a palette colour paints its map index.
  ScreenPalette[9] = 0x00FF00;
  // Bit 24 of the colour refers to ScreenPalette, not to the destination's palette. The stored
  // value is the map index found for green and need not be 9.
  BlendParam fill{24, 0, 255, 0, 0, 0x01000009};
  Plane* cover = MakePlane(4, 1, 1, 8);
  PutPixel(cover, 0, 0, 255);
  ASSERT_EQ(ScaledBlit(dst, nullptr, cover, nullptr, nullptr, &fill), 1);
  EXPECT_EQ(RawPixel(dst, 0, 0), index_of(0x00FF00));
}

// gblit reaches every mode: an add and a masked threshold through the
// builtin, scaled and rotated.
TEST_F(RowsEdges, GblitDrawsTheModes) {
  Plane* src = MakePlane(1, 2, 2, 32);
  Plane* dst = MakePlane(2, 2, 2, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) PutPixel(src, x, y, 0x10101010), PutPixel(dst, x, y, 0x20202020);
  // Alpha 255 adds the source in full, and from 32 to 32 bits byte 3 is added as well.
  BlendParam add{13, 0, 255, 0, 0, 0};
  // The builtin reads its parameters from script memory, so the struct's bytes are put there and
  // their address is passed.
  ScriptAddr bp = Put(&add, sizeof add);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, bp, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 1, 1), 0x30303030u);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, bp, 2048}), 1u);  // a whole turn: the unrotated path
  // The draws build on each other: this adds 0x10 to the 0x30 left by the first.
  EXPECT_EQ(RawPixel(dst, 0, 0), 0x40404040u);
  Plane* mask = MakePlane(3, 2, 2, 8);
  // Only this pixel gets a weight; the other three rely on the new plane being zero.
  PutPixel(mask, 0, 0, 255);
  // gblit has no mask argument. It takes the mask from the plane attached to the source, so the
  // attachment must come before the call.
  ASSERT_EQ(Call("gattach", {1, 3}), 1u);
  // The window starts at 200 and is 55 wide, so it just takes in mask byte 255.
  BlendParam window{11, 0, 200, 55, 0, 0};
  ScriptAddr wp = Put(&window, sizeof window);
  PutPixel(src, 0, 0, 0x01020304);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, wp, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 0, 0), 0x40020304u);  // three bytes copied, byte 3 kept
  EXPECT_EQ(RawPixel(dst, 1, 0), 0x40404040u);  // mask 0: left
  BlendParam zero{3, 0, 0, 0, 0, 0};
  // Mode 3 with alpha 0 at an angle that is no whole turn returns 0. The mask is still attached to
  // the source at this point.
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, Put(&zero, sizeof zero), 100}), 0u);
}

}  // namespace
}  // namespace qelm
