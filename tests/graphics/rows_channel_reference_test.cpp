// Blend rows 22 to 27 (channel copy, alpha copy, coverage fill, luma tint and
// the two blend-table rows) through both blit dispatchers at every depth
// pair, against a reference written out here from the pixel rules alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::RawPixel;

// Product of two bytes scaled back to 0..255 with rounding: M(128, 255) is 32768 / 255 = 128.
// M(255, y) is exactly y and M(0, y) is 0, which the full and empty cases below rely on.
uint32_t M(uint32_t x, uint32_t y) { return (x * y + 128) / 255; }
// Truncates, so 1 becomes 8 and 16 becomes 131.
uint32_t Expand5(uint32_t c) { return c * 255 / 31; }
uint32_t From555(uint32_t w) {
  return Expand5(w >> 10 & 31) << 16 | Expand5(w >> 5 & 31) << 8 | Expand5(w & 31);
}
// Drops the low three bits of each channel. A word sent through From555 and back keeps its 15
// colour bits, but bit 15 comes out clear.
uint32_t To555(uint32_t rgb) { return ((rgb >> 16 & 255) >> 3) << 10 | ((rgb >> 8 & 255) >> 3) << 5 | (rgb & 255) >> 3; }
uint32_t Ch(uint32_t c, int i) { return c >> (8 * i) & 255; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// What the reference needs for one blit. The pointers borrow the planes' palettes and the blend
// table; bp holds the resolved parameters, not those handed to the blit.
struct Ctx {
  const uint32_t* src_pal;
  const uint32_t* dst_pal;
  const uint8_t* lut;
  BlendParam bp;
  bool mapping;
};

// The colour of a plain pixel.
uint32_t PlainColor(int b, uint32_t raw, const uint32_t* pal) {
  // b is the pixel size in bytes. Palette entries are masked because the tests fill all four of
  // their bytes with random bits.
  if (b == 1) return pal[raw & 255] & 0xFFFFFF;
  if (b == 2) return From555(raw & 0x7FFF);
  return raw & 0xFFFFFF;
}
// The colour and the alpha of a pixel with alpha.
uint32_t AlphaColor(int b, uint32_t raw, const uint32_t* pal) {
  // Rows that read source alpha see other layouts at the same depth: two bytes are a palette index
  // and alpha, three are an RGB555 word and alpha. PlainColor would misread both.
  if (b == 2) return pal[raw & 255] & 0xFFFFFF;
  if (b == 3) return From555(raw & 0x7FFF);
  return raw & 0xFFFFFF;
}
// Alpha is the top byte of the pixel. For b of 1 that is the whole pixel, which row 23 uses when
// it copies from an 8-bit source.
uint32_t AlphaOf(int b, uint32_t raw) { return raw >> (8 * (b - 1)) & 255; }

// A colour stored into a destination pixel; old supplies the kept byte 3.
uint32_t Store(int b, uint32_t rgb, uint32_t old) {
  if (b == 1) return InverseColorMap[To555(rgb)];
  // A stored RGB555 word always has bit 15 clear, whatever the old pixel held.
  if (b == 2) return To555(rgb);
  if (b == 3) return rgb;
  return rgb | (old & 0xFF000000u);
}
// The two products are rounded separately and then added. With e 128, 255 over 0 gives 128 and 0
// over 255 gives 127. The sum cannot pass 255, so no channel carries into the next.
uint32_t Mix(uint32_t e, uint32_t t, uint32_t d) {
  return Rgb(M(e, Ch(t, 2)) + M(255 - e, Ch(d, 2)), M(e, Ch(t, 1)) + M(255 - e, Ch(d, 1)),
             M(e, Ch(t, 0)) + M(255 - e, Ch(d, 0)));
}
uint32_t WithAlpha(uint32_t px, uint32_t a) { return (px & 0xFFFFFF) | a << 24; }
// Alpha after covering by e: 0 becomes e, 255 stays, and 200 covered by 128 becomes 200 + 28 =
// 228.
uint32_t Grown(uint32_t old, uint32_t e) {
  const uint32_t a = old >> 24;
  return a + M(255 - a, e);
}

// Stores t with effective alpha e (rows 25 and 27).
uint32_t Covered(int sb, int db, uint32_t t, uint32_t e, uint32_t d, const Ctx& c) {
  const uint32_t dc = PlainColor(db, d, c.dst_pal);
  // At e 255 Mix would return t as well, since the destination's share is 0; the shortcut changes
  // no value.
  uint32_t out = Store(db, e == 255 ? t : Mix(e, t, dc), d);
  // Byte 3 grows only from 32 to 32 bits. From other sources a 32-bit destination keeps the byte
  // that Store took from d.
  if (sb == 4 && db == 4) out = WithAlpha(out, e == 255 ? 255 : Grown(d, e));
  return out;
}

uint32_t Lut(const Ctx& c, uint32_t s, uint32_t d) {
  // The source channel picks the row of 256 entries and the destination channel the column, so
  // swapping them would give wrong results for tables that are not symmetric.
  return Rgb(c.lut[Ch(s, 2) * 256 + Ch(d, 2)], c.lut[Ch(s, 1) * 256 + Ch(d, 1)], c.lut[Ch(s, 0) * 256 + Ch(d, 0)]);
}

uint32_t Expected(int row, int sb, int db, uint32_t s, uint32_t d, const Ctx& c) {
  const BlendParam& bp = c.bp;
  switch (row) {
    case 22: {
      static const uint32_t m16s[8] = {0, 0x1F, 0x3E0, 0x3FF, 0x7C00, 0x7C1F, 0x7FE0, 0x7FFF};
      static const uint32_t m32s[8] = {0, 0xFF, 0xFF00, 0xFFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
      // Bit 0 selects blue, bit 1 green and bit 2 red. Higher bits are dropped, so channels 9 acts
      // like 1.
      const uint32_t m16 = m16s[bp.channels & 7], m32 = m32s[bp.channels & 7];
      const uint32_t sc = PlainColor(sb, s, c.src_pal);
      if (db == 1) return InverseColorMap[To555((sc & m32) | (c.dst_pal[d] & 0xFFFFFF & ~m32))];
      // No mask covers bit 15, so the destination keeps its own.
      if (db == 2) return ((sb == 2 ? s : To555(sc)) & m16) | (d & ~m16);
      return (sc & m32) | (d & ~m32);
    }
    case 23: {
      const uint32_t shift = 8 * uint32_t(db - 1);
      // Only the top byte of the destination changes. At 8 bits the shift is 0, so the whole pixel
      // is replaced.
      return (d & ~(255u << shift)) | AlphaOf(sb, s) << shift;
    }
    case 24: {
      const uint32_t k = ColorToRgb(bp.color);
      const uint32_t e = M(bp.alpha, s);
      // Returning d untouched matters: passing it through Store would clear bit 15 or map an 8-bit
      // index anew.
      if (e == 0) return d;
      if (e == 255) {
        if (db == 1) return InverseColorMap[To555(k)];
        return db == 4 ? k | 0xFF000000u : Store(db, k, d);
      }
      uint32_t out = Store(db, Mix(e, k, PlainColor(db, d, c.dst_pal)), d);
      // Here the source is a bare coverage byte, so byte 3 grows in every 32-bit destination,
      // unlike in Covered.
      if (db == 4) out = WithAlpha(out, Grown(d, e));
      return out;
    }
    case 25: {
      const uint32_t n = bp.amount;
      const uint32_t e = M(bp.alpha, AlphaOf(sb, s));
      if (e == 0) return d;
      if (sb == 2 && db == 1 && !c.mapping) {
        // With color_mapping clear, indices are mixed as plain numbers and no palette is read.
        // Amount 128, colour index 200 and source index 100 give 100 + 50 = 150.
        const uint32_t t = M(n, ColorToIndex(bp.color) & 0xFF) + M(255 - n, s & 255);
        return e == 255 ? t : M(e, t) + M(255 - e, d);
      }
      const uint32_t k = ColorToRgb(bp.color);
      const uint32_t sc = AlphaColor(sb, s, c.src_pal);
      // The weights add up to 65536, so white gives exactly 255 and pure red gives 76.
      const uint32_t l = (Ch(sc, 2) * 19595 + Ch(sc, 1) * 38470 + Ch(sc, 0) * 7471) >> 16;
      const uint32_t g = M(255 - n, l);
      const uint32_t t = Rgb(M(n, Ch(k, 2)) + g, M(n, Ch(k, 1)) + g, M(n, Ch(k, 0)) + g);
      return Covered(sb, db, t, e, d, c);
    }
    case 26: {
      const uint32_t dc = PlainColor(db, d, c.dst_pal);
      const uint32_t r = Lut(c, PlainColor(sb, s, c.src_pal), dc);
      // There is no early return for alpha 0 in this row: the destination's colour still passes
      // through Store, which clears bit 15 and maps 8-bit pixels anew.
      return Store(db, Mix(bp.alpha, r, dc), d);
    }
    default: {
      const uint32_t e = M(bp.alpha, AlphaOf(sb, s));
      if (e == 0) return d;
      const uint32_t r = Lut(c, AlphaColor(sb, s, c.src_pal), PlainColor(db, d, c.dst_pal));
      return Covered(sb, db, r, e, d, c);
    }
  }
}

// Tells which source sizes a row draws from: coverage needs one byte, the later rows at least two.
// For the rest the blit still returns 1 but leaves the destination alone.
bool Filled(int row, int sb) {
  if (row == 24) return sb == 1;
  if (row >= 25) return sb >= 2;
  return true;
}

class RowsChannelReference : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    BuildColourCubeInverseMap();
  }
};

// Random pixels with the edge values mixed in: alpha and coverage 0 and 255,
// bit 15 of RGB555 words set and clear.
uint32_t RandomPixel(std::mt19937& rng, int b, int x) {
  uint32_t v = rng();
  // The guard avoids a shift by 32, which is undefined.
  if (b < 4) v &= (1u << (8 * b)) - 1;
  if (x % 7 == 0) v &= ~(255u << (8 * (b - 1)));
  if (x % 7 == 1) v |= 255u << (8 * (b - 1));
  return v;
}

// The dodge and burn tables that rows 26 and 27 read, and the product table,
// cell by cell from their formulas.
TEST_F(RowsChannelReference, DodgeBurnAndProductTablesEveryCell) {
  // The order of the tests prevents a division by zero: with s 255, any d above 0 is caught by the
  // first test and d 0 by the second.
  auto dodge = [](int s, int d) { return s + d > 255 ? 255 : d == 0 ? 0 : 255 * d / (255 - s); };
  // s 0 gets past the first test only with d 255, and the second then avoids the division. 128
  // with 128 gives 255 - 253 = 2.
  auto burn = [](int s, int d) { return s + d < 255 ? 0 : s == 0 ? 255 : 255 - 255 * (255 - d) / s; };
  int wrong = 0;
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      const size_t i = size_t(s * 256 + d);
      // The counter moves only on a mismatch, so all errors are counted but at most five are
      // printed over the three tables.
      if (DodgeLut[i] != dodge(s, d) && wrong++ < 5) ADD_FAILURE() << "dodge " << s << "," << d << " = " << int{DodgeLut[i]};
      if (BurnLut[i] != burn(s, d) && wrong++ < 5) ADD_FAILURE() << "burn " << s << "," << d << " = " << int{BurnLut[i]};
      if (MulTable[i] != M(uint32_t(s), uint32_t(d)) && wrong++ < 5) ADD_FAILURE() << "mul " << s << "," << d;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(RowsChannelReference, EveryDepthPairBothFamilies) {
  std::mt19937 rng(2107);
  // 67 pixels leave padding at the row end at 8, 16 and 24 bits: 67, 134 and 201 bytes round up to
  // 68, 136 and 204.
  const int w = 67, h = 3;
  const int depths[4] = {8, 16, 24, 32};
  struct Params { uint8_t alpha, amount, channels; } params[] = {
      {255, 0, 7}, {0, 255, 1}, {128, 128, 9}, {1, 254, 2}, {254, 1, 4}, {200, 60, 6}, {37, 199, 3}, {255, 255, 5}};
  const uint8_t modes[] = {22, 23, 24, 25, 26, 27, 28, 31, 33, 34};
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    for (uint8_t mode : modes) {
      for (int sd : depths) {
        for (int dd : depths) {
          for (const Params& p : params) {
            // Walks: unscaled, rotated by whole turns, mirrored left to right.
            for (int walk = 0; walk < 3; ++walk) {
              const uint32_t color = static_cast<uint32_t>(rng() % 3 ? rng() & 0xFFFFFF : 0x01000000u | (rng() & 255));
              BlendParam bp{mode, p.channels, p.alpha, p.amount, 0, color};
              BlendParam resolved = bp;
              const BlendResolution res = ResolveBlendMode(resolved, false);
              ASSERT_FALSE(res.refused);
              // Resolving leaves the row number in mode, so modes above 27 also arrive at a row
              // that Expected knows, with res.lut as their table.
              const int row = resolved.mode;
              Plane* src = MakePlane(1, w, h, sd);
              Plane* dst = MakePlane(2, w, h, dd);
              for (int i = 0; i < 256; ++i) src->Palette()[i] = rng(), dst->Palette()[i] = rng();
              const int sb = sd / 8, db = dd / 8;
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                  test::PutPixel(src, x, y, RandomPixel(rng, sb, x + y));
                  test::PutPixel(dst, x, y, RandomPixel(rng, db, x + 3 * y));
                }
              // The blit overwrites the destination, so the pixels are saved first, read back as
              // the planes really hold them.
              std::vector<uint32_t> before, srcpix;
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) before.push_back(RawPixel(dst, x, y)), srcpix.push_back(RawPixel(src, x, y));
              // Left greater than right asks for a mirrored draw.
              PlaneRect mirrored{w, 0, 0, h};
              const int r = walk == 1   ? RotatedBlit(dst, nullptr, src, nullptr, nullptr, &bp, 2048 * 3)
                            : walk == 2 ? ScaledBlit(dst, &mirrored, src, nullptr, nullptr, &bp)
                                        : ScaledBlit(dst, nullptr, src, nullptr, nullptr, &bp);
              ASSERT_EQ(r, 1);
              const Ctx c{src->Palette(), dst->Palette(), res.lut, resolved, mapping != 0};
              int wrong = 0;
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                  // In the mirrored walk, destination x takes source w - 1 - x: column 0 comes
                  // from column 66.
                  const size_t i = size_t(y * w + x), from = walk == 2 ? size_t(y * w + w - 1 - x) : i;
                  const uint32_t want = Filled(row, sb) ? Expected(row, sb, db, srcpix[from], before[i], c) : before[i];
                  if (RawPixel(dst, x, y) != want && wrong++ < 3)
                    ADD_FAILURE() << "mode " << int(mode) << " " << sd << "->" << dd << " walk " << walk
                                  << " map " << mapping << " a " << int(p.alpha) << " n " << int(p.amount)
                                  << " x " << x << " y " << y << std::hex << " src " << srcpix[from] << " dst "
                                  << before[i] << " got " << RawPixel(dst, x, y) << " want " << want;
                }
              ASSERT_EQ(wrong, 0);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
