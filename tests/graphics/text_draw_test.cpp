/*
 * Draws text through the script calls gtext and gtextf into planes of several depths and compares
 * the stored pixels with values worked out here. A typical test describes the font in slot 0,
 * fills a plane with a known raw pixel, draws, and reads the plane back, so both the ink and the
 * untouched surroundings can be checked. Plain text is checked against its measured box, against
 * fixed shapes or against another drawing. The anti-aliased tests first draw one string onto an
 * 8-bit plane, whose bytes are the coverage, and predict the other depths from it. That works only
 * while string, position and font stay the same in both drawings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/color.h"
#include "graphics/fonts.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "graphics/text_draw.h"
#include "support/text_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

constexpr uint32_t kRed = 0xE0;    // cube entry 255, 0, 0
constexpr uint32_t kBlue = 0x03;   // cube entry 0, 0, 255
constexpr uint32_t kWhite = 0xFF;  // cube entry 255, 255, 255
// The colour argument packs the text colour's index in bits 0..7 and the background's in bits
// 8..15, with flags on top: kWhite | kBlue << 8 | kOpaque is 0x400003FF.
constexpr uint32_t kOpaque = 1u << 30;
constexpr uint32_t kAlpha = 1u << 31;

// The stored pixel of a plain colour on each depth, as RawPixel reads it.
uint32_t Stored(uint32_t rgb, int32_t bpp) {
  // Not meant for 8 bits, where the plane stores the colour index itself; callers choose kRed or
  // kBlue directly there.
  switch (bpp) {
    case 16: return RgbToRgb555(rgb);
    default: return rgb;  // 24: blue, green, red; 32: blue, green, red, 0
  }
}

// A fill value that differs from the red ink and the blue background at its depth, so a pixel that
// was not written can be told from one that was. The 32-bit value has a non-zero top byte, so a
// write that changes only that byte shows too.
uint32_t Sentinel(int32_t bpp) {
  switch (bpp) {
    case 8: return 0x11;
    case 16: return 0x1234;
    case 24: return 0x123456;
    default: return 0xAB123456;
  }
}

// The colour-table index of a pixel of a 1- or 4-bit plane.
uint32_t IndexAt(const Plane* p, int32_t x, int32_t y) {
  // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 and shifts by 5; at
  // 4 bits, x = 3 reads byte 1 and takes its low half, as x is odd.
  const uint8_t byte = p->Row(y)[(x * p->bpp) >> 3];
  return p->bpp == 1 ? (byte >> (7 - (x & 7))) & 1 : ((x & 1) ? byte & 15 : byte >> 4);
}

// Shared helpers for drawing and comparing; they work on font slot 0 and on planes named by
// number.
class Text : public test::TextTest {
 protected:
  // Copies the low bpp / 8 bytes of `raw` into each pixel, so it suits depths of 8 bits and up. At
  // 1 or 4 bits the size would be 0 and nothing would be filled, which is why those planes come
  // from galloc instead.
  Plane* Filled(uint32_t n, int32_t w, int32_t h, int32_t bpp, uint32_t raw) {
    Plane* p = MakePlane(n, w, h, bpp);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) std::memcpy(RawPixelAddress(p, x, y), &raw, size_t(bpp / 8));
    }
    return p;
  }
  // Script arguments are 32-bit words, so negative coordinates travel as their two's complement,
  // and the text is passed as Shift-JIS.
  uint32_t GText(uint32_t plane, int32_t x, int32_t y, uint32_t colour, const char* utf8) {
    return Call("gtext", {plane, static_cast<uint32_t>(x), static_cast<uint32_t>(y), colour, Sjis(utf8)});
  }
  // The unturned extent of a string in slot 0.
  TextExtent Extent(const std::u32string& s) {
    // The font is realized before it is measured. The box is dropped, since only the extent
    // matters for unturned text.
    EXPECT_EQ(RealizeFont(0), 1);
    PlaneRect box;
    TextExtent e;
    EXPECT_EQ(MeasureText(0, s, box, e), 1);
    return e;
  }
  // Sizes are compared first, so memcmp never reads past the end of the smaller image.
  static bool SamePixels(const Plane* a, const Plane* b) {
    return a->ImageBytes() == b->ImageBytes() && std::memcmp(a->pixels, b->pixels, a->ImageBytes()) == 0;
  }
};

// Each set bit of a scratch byte is worth 4, so 0x7F with seven bits gives 28. Eight full rows
// would add up to 256, one more than a byte holds; last_row therefore gives 31 for a full byte,
// and 7 * 32 + 31 is exactly 255. For the other byte values the two tables agree.
TEST_F(Text, CoverageTables) {
  const CoverageTables& t = Coverage();
  EXPECT_EQ(t.rows[0], 0);
  EXPECT_EQ(t.rows[1], 4);
  EXPECT_EQ(t.rows[0x81], 8);
  EXPECT_EQ(t.rows[0x7F], 28);
  EXPECT_EQ(t.rows[255], 32);
  EXPECT_EQ(t.last_row[255], 31);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(t.rows[i], t.last_row[i]) << i;
  EXPECT_EQ(7 * t.rows[255] + t.last_row[255], 255);
}

// Plain text writes the text colour on its glyph pixels and, opaque, the
// background colour over the rest of its box, and nothing else anywhere.
TEST_F(Text, PlainTextOnEveryDepth) {
  Describe(0, "ＭＳ ゴシック", 16);
  const TextExtent e = Extent(U"Ab漢字");
  ASSERT_EQ(e.cy, 16);
  for (int32_t bpp : {8, 16, 24, 32}) {
    for (bool opaque : {false, true}) {
      Plane* p = Filled(1, 90, 40, bpp, Sentinel(bpp));
      ASSERT_EQ(GText(1, 5, 7, kRed | kBlue << 8 | (opaque ? kOpaque : 0), "Ab漢字"), 1u);
      // An 8-bit plane keeps the index from the colour argument, while deeper planes keep the
      // colour that the index stands for, converted to their own format.
      const uint32_t ink = bpp == 8 ? kRed : Stored(0xFF0000, bpp);
      const uint32_t background = bpp == 8 ? kBlue : Stored(0x0000FF, bpp);
      int inked = 0, filled = 0;
      for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 90; ++x) {
          const uint32_t v = RawPixel(p, x, y);
          const bool inside = x >= 5 && x < 5 + e.cx && y >= 7 && y < 7 + e.cy;
          if (!inside) {
            ASSERT_EQ(v, Sentinel(bpp)) << bpp << " " << x << "," << y;
          } else if (opaque) {
            ASSERT_TRUE(v == ink || v == background) << bpp << " " << x << "," << y << " " << v;
          } else {
            ASSERT_TRUE(v == ink || v == Sentinel(bpp)) << bpp << " " << x << "," << y << " " << v;
          }
          inked += v == ink;
          filled += v == background;
        }
      }
      EXPECT_GT(inked, 40) << bpp;
      // Background pixels must appear exactly when the opaque flag is set; without it the rest of
      // the box keeps the sentinel.
      EXPECT_EQ(filled > 0, opaque) << bpp;
    }
  }
}

// Two glyphs of plain strokes, whose 1-bit shapes are fixed by the IPA
// Gothic outlines at 16 pixels: the full-width square and the one stroke.
TEST_F(Text, ExactPixelsOfStrokeGlyphs) {
  Describe(0, "ＭＳ ゴシック", 16);
  Plane* p = Filled(1, 34, 18, 8, 0);
  ASSERT_EQ(GText(1, 1, 1, kWhite, "■一"), 1u);
  // The text starts at (1, 1) and each glyph has a cell 16 pixels wide, so the cells cover columns
  // 1..16 and 17..32. The square fills columns 3..14 and rows 3..14; the stroke is row 8, columns
  // 18..31. The margin around the cells shows any stray pixel.
  const char* want[18] = {
      "..................................",
      "..................................",
      "..................................",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...##############..",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...................",
      "...############...................",
      "..................................",
      "..................................",
      "..................................",
  };
  for (int32_t y = 0; y < 18; ++y) {
    std::string row;
    for (int32_t x = 0; x < 34; ++x) row += RawPixel(p, x, y) == kWhite ? '#' : '.';
    EXPECT_EQ(row, want[y]) << "row " << y;
  }
}

TEST_F(Text, PlainTextIgnoresTheClipRectangleAndStaysInThePlane) {
  Plane* p = Filled(1, 40, 20, 8, 0);
  // This clip holds one pixel and lies wholly outside the text, so any ink found below proves that
  // plain text does not honour it.
  PlaneRect clip{0, 0, 1, 1};
  SetPlaneClip(p, &clip);
  ASSERT_EQ(GText(1, 4, 2, kWhite, "AB"), 1u);
  int inked = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 40; ++x) inked += RawPixel(p, x, y) == kWhite;
  }
  EXPECT_GT(inked, 10);
  // Partly outside the plane on every side.
  for (auto [x, y] : {std::pair{-12, -9}, {30, 12}, {-5, 15}, {35, -10}}) {
    EXPECT_EQ(GText(1, x, y, kWhite | kOpaque, "漢字ABC"), 1u);
  }
}

TEST_F(Text, EscapementTurnsTheBox) {
  Describe(0, "ＭＳ ゴシック", 16);
  // Measured and drawn flat before slot 0 is described again, because the turned drawing is
  // compared with this unturned extent and image.
  const TextExtent e = Extent(U"abcd");
  Plane* flat = Filled(1, 64, 64, 8, 0);
  ASSERT_EQ(GText(1, 2, 3, kWhite, "abcd"), 1u);
  Describe(0, "ＭＳ ゴシック", 16, 2700);
  Plane* turned = Filled(2, 64, 64, 8, 0);
  ASSERT_EQ(GText(2, 20, 10, kWhite, "abcd"), 1u);
  // Turned by 270 degrees the text runs downward with the top-left of its
  // box at (20, 10): unturned (u, v) lands on (20 + cy - 1 - v, 10 + u).
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // The inverse of the mapping above: from a turned pixel back to the unturned one. With cy =
      // 16, pixel (35, 10) gives u = 0 and v = 0, the top-left of the flat text, which the flat
      // plane holds at (2, 3).
      const int32_t u = y - 10, v = 20 + e.cy - 1 - x;
      const bool inside = u >= 0 && u < e.cx && v >= 0 && v < e.cy;
      const uint32_t want = inside ? RawPixel(flat, 2 + u, 3 + v) : 0;
      ASSERT_EQ(RawPixel(turned, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(Text, TurnedTextStaysInsideItsBox) {
  for (int32_t escapement : {900, 1800, 450, 3150}) {
    Describe(0, "ＭＳ ゴシック", 16, escapement);
    ASSERT_EQ(RealizeFont(0), 1);
    PlaneRect box;
    TextExtent e;
    ASSERT_EQ(MeasureText(0, U"abcd", box, e), 1);
    Plane* p = Filled(1, 80, 80, 8, 0);
    // Opaque, so the background has to stay inside the box as well as the strokes. Both colours
    // are non-zero and the plane starts at 0, so either one would show outside.
    ASSERT_EQ(GText(1, 10, 12, kWhite | kBlue << 8 | kOpaque, "abcd"), 1u);
    int inked = 0;
    for (int32_t y = 0; y < 80; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        const uint32_t v = RawPixel(p, x, y);
        // Only the box's width and height are used: the drawing position is the top-left corner of
        // the turned box, whatever its own left and top are.
        const bool inside = x >= 10 && x < 10 + box.right - box.left && y >= 12 && y < 12 + box.bottom - box.top;
        if (!inside) {
          ASSERT_EQ(v, 0u) << escapement << " " << x << "," << y;
        }
        inked += v == kWhite;
      }
    }
    EXPECT_GT(inked, 20) << escapement;
  }
}

TEST_F(Text, OneAndFourBitPlanesTakeTheNearestTableEntry) {
  ASSERT_EQ(Call("galloc", {1, 40, 20, 1}), 1u);
  ASSERT_EQ(GText(1, 2, 2, kWhite, "AB"), 1u);
  Plane* bits = GetPlane(1);
  int set = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 40; ++x) set += IndexAt(bits, x, y) == 1;
  }
  EXPECT_GT(set, 10);
  ASSERT_EQ(Call("galloc", {2, 40, 20, 4}), 1u);
  ASSERT_EQ(GText(2, 2, 2, kRed, "AB"), 1u);
  Plane* nibbles = GetPlane(2);
  // The entry nearest to red.
  uint32_t nearest = 0, best = ~0u;
  // Finds the entry with the smallest squared distance to 255, 0, 0; an entry 0x800000 scores 127
  // * 127 = 16129. The strict comparison keeps the lowest index when two entries are equally near.
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t e = nibbles->Palette()[i];
    const int32_t dr = int32_t(e >> 16 & 255) - 255, dg = int32_t(e >> 8 & 255), db = int32_t(e & 255);
    const auto d = uint32_t(dr * dr + dg * dg + db * db);
    if (d < best) nearest = i, best = d;
  }
  int red = 0;
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const uint32_t v = IndexAt(nibbles, x, y);
      ASSERT_TRUE(v == 0 || v == nearest) << v;
      red += v == nearest;
    }
  }
  EXPECT_GT(red, 10);
}

TEST_F(Text, UnderlineBoldAndItalicChangeTheInk) {
  // Describes slot 0 again with the given style, redraws "abc" on a fresh plane 1 and returns the
  // number of ink pixels. When `rows` is given it is reset to 20 zeros and receives the count for
  // each row.
  auto ink_of = [&](int32_t flags, std::vector<int>* rows) {
    Describe(0, "ＭＳ ゴシック", 16, 0, flags);
    Plane* p = Filled(1, 60, 20, 8, 0);
    EXPECT_EQ(GText(1, 0, 0, kWhite, "abc"), 1u);
    int count = 0;
    if (rows) rows->assign(20, 0);
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 60; ++x) {
        const bool on = RawPixel(p, x, y) == kWhite;
        count += on;
        if (rows && on) ++(*rows)[size_t(y)];
      }
    }
    return count;
  };
  const int plain = ink_of(0, nullptr);
  EXPECT_GT(ink_of(kFontBold, nullptr), plain);
  std::vector<int> rows;
  ink_of(kFontUnderline, &rows);
  bool full_row = false;
  // A line shows as a row inked across the whole advance, 3 * 8 = 24 pixels; the letters alone
  // leave gaps between their strokes.
  for (int r : rows) full_row |= r == 24;  // the advance of three half-width letters
  EXPECT_TRUE(full_row);
  ink_of(kFontStrikeout, &rows);
  full_row = false;
  for (int r : rows) full_row |= r == 24;
  EXPECT_TRUE(full_row);
  EXPECT_GT(ink_of(kFontItalic, nullptr), 0);
}

// Anti-aliased text on an 8-bit plane stores coverage bytes; on the other
// depths that same coverage blends the text colour over the pixel, or is
// stored as alpha with bit 31.
class AntiAliasedText : public Text {
 protected:
  // Draws the reference on plane 10 at (3, 4). The tests that use F() as a prediction draw kString
  // at the same position on planes of the same size, under other plane numbers so that the
  // reference stays in place.
  void SetUp() override {
    Text::SetUp();
    Describe(0, "ＭＳ ゴシック", 16, 0, kFontAntiAliased);
    coverage_ = Filled(10, 70, 30, 8, 0);
    ASSERT_EQ(GText(10, 3, 4, kRed, kString), 1u);
  }
  uint32_t F(int32_t x, int32_t y) const { return RawPixel(coverage_, x, y); }
  // The expected blend of one channel: the old value weighted by 255 - f plus the text value
  // weighted by f. Each product is a whole number from the table, so a single combined division
  // could differ from the sum by a step.
  static uint32_t Mix(uint32_t f, uint32_t old, uint32_t text) {
    return MulTable[(255 - f) * 256 + old] + MulTable[f * 256 + text];
  }
  static constexpr const char* kString = "■漢a";
  Plane* coverage_ = nullptr;
};

TEST_F(AntiAliasedText, CoverageBytesOnEightBitPlanes) {
  int full = 0, partial = 0;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      full += F(x, y) == 255;
      partial += F(x, y) > 0 && F(x, y) < 255;
    }
  }
  EXPECT_GT(full, 20);  // the inside of the square
  EXPECT_GT(partial, 10);
  // The area: one pixel per scratch byte column, one per eight scratch rows.
  RealizeFont(0);
  PlaneRect box;
  TextExtent e;
  ASSERT_EQ(MeasureText(0, U"■漢a", box, e), 1);
  // The extent is in scratch pixels, eight to a plane pixel each way. A partly used last column
  // still counts, but the rows round down: a width of 321 gives 41 columns, while a height of 135
  // gives 16 rows.
  const int32_t columns = (e.cx + 7) / 8, rows = e.cy / 8;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      if (x < 3 || x >= 3 + columns || y < 4 || y >= 4 + rows) {
        ASSERT_EQ(F(x, y), 0u) << x << "," << y;
      }
    }
  }
  // Bit 31 changes nothing on 8-bit planes.
  Plane* again = Filled(11, 70, 30, 8, 0);
  ASSERT_EQ(GText(11, 3, 4, kRed | kAlpha, kString), 1u);
  EXPECT_TRUE(SamePixels(again, coverage_));
}

TEST_F(AntiAliasedText, BlendsOnSixteenTwentyFourAndThirtyTwoBits) {
  const uint32_t old_rgb = 0x20C040;  // r 0x20, g 0xC0, b 0x40
  for (int32_t bpp : {16, 24, 32}) {
    // The top byte 0x77 on 32 bits is there to show that blending leaves it alone.
    const uint32_t old_raw = bpp == 16 ? RgbToRgb555(old_rgb) : (bpp == 32 ? 0x77000000u | old_rgb : old_rgb);
    Plane* p = Filled(1, 70, 30, bpp, old_raw);
    ASSERT_EQ(GText(1, 3, 4, kRed, kString), 1u);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 70; ++x) {
        const uint32_t f = F(x, y);
        uint32_t want = old_raw;
        if (bpp == 16 && f > 0) {
          // The 16-bit blend works on 5-bit channels, so the old values become 4, 24 and 8 before
          // mixing. Full coverage stores pure red, 31 << 10 = 0x7C00.
          want = f >= 255 ? 0x7C00u : (Mix(f, 0x20 >> 3, 31) << 10 | Mix(f, 0xC0 >> 3, 0) << 5 | Mix(f, 0x40 >> 3, 0));
        } else if (f > 0) {
          want = (old_raw & 0xFF000000u) | (f >= 255 ? 0xFF0000u
                                                     : Mix(f, 0x20, 255) << 16 | Mix(f, 0xC0, 0) << 8 | Mix(f, 0x40, 0));
        }
        ASSERT_EQ(RawPixel(p, x, y), want) << bpp << " " << x << "," << y << " f " << f;
      }
    }
  }
}

TEST_F(AntiAliasedText, AlphaBitStoresCoverage) {
  Plane* p24 = Filled(1, 70, 30, 24, 0x123456);
  ASSERT_EQ(GText(1, 3, 4, kRed | kAlpha, kString), 1u);
  Plane* p32 = Filled(2, 70, 30, 32, 0x89123456);
  ASSERT_EQ(GText(2, 3, 4, kRed | kAlpha, kString), 1u);
  Plane* p16 = Filled(3, 70, 30, 16, 0x1234);
  ASSERT_EQ(GText(3, 3, 4, kRed | kAlpha, kString), 1u);
  Plane* p16plain = Filled(4, 70, 30, 16, 0x1234);
  ASSERT_EQ(GText(4, 3, 4, kRed, kString), 1u);
  // On 16 bits the alpha flag changes nothing: the text blends just as it does without it.
  EXPECT_TRUE(SamePixels(p16, p16plain));
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      const uint32_t f = F(x, y);
      // Coverage goes into the top byte and the unblended text colour below it: a 15-bit word on
      // 24-bit planes, full bytes on 32-bit ones. For f = 128 that is 0x807C00 and 0x80FF0000.
      // Where f is 0 the old pixel stays whole, its top byte included.
      ASSERT_EQ(RawPixel(p24, x, y), f ? (f << 16 | 0x7C00u) : 0x123456u) << x << "," << y;
      ASSERT_EQ(RawPixel(p32, x, y), f ? (f << 24 | 0xFF0000u) : 0x89123456u) << x << "," << y;
    }
  }
}

TEST_F(AntiAliasedText, OpaqueFillsTheClippedArea) {
  Plane* p = Filled(1, 70, 30, 24, 0x123456);
  // The clip lies inside the text's area, so each pixel in it must change: uncovered ones become
  // the background. Right and bottom are exclusive, giving columns 6..19 and rows 5..11.
  PlaneRect clip{6, 5, 20, 12};
  SetPlaneClip(p, &clip);
  ASSERT_EQ(GText(1, 3, 4, kRed | kBlue << 8 | kOpaque, kString), 1u);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 70; ++x) {
      const uint32_t f = F(x, y), v = RawPixel(p, x, y);
      const bool inside = x >= 6 && x < 20 && y >= 5 && y < 12;
      if (!inside) {
        ASSERT_EQ(v, 0x123456u) << x << "," << y;
      } else if (f == 0) {
        ASSERT_EQ(v, 0x0000FFu) << x << "," << y;
      } else {
        // Partial coverage mixes red with the blue background, not with the pixel that was there
        // before, so nothing of 0x123456 remains in the clip.
        ASSERT_EQ(v, f >= 255 ? 0xFF0000u : (Mix(f, 0, 255) << 16 | Mix(f, 0xFF, 0))) << x << "," << y;
      }
    }
  }
  // Unlike plain text, anti-aliased text honours the clip, and the call returns 0 when the clip
  // misses the text's area.
  PlaneRect away{60, 25, 70, 30};
  SetPlaneClip(p, &away);
  EXPECT_EQ(GText(1, 3, 4, kRed, kString), 0u);
}

TEST_F(AntiAliasedText, ScratchPlaneGrowsAndNeverShrinks) {
  int32_t w0, h0;
  // SetUp has already drawn kString, so the scratch plane exists here. The longer string must
  // widen it, the single letter must leave it as it is, and FreeFonts brings its width back to 0.
  TextScratchSize(w0, h0);
  EXPECT_GT(w0, 0);
  Plane* p = Filled(1, 200, 40, 8, 0);
  ASSERT_EQ(GText(1, 0, 0, kRed, "漢字漢字漢字漢字"), 1u);
  int32_t w1, h1;
  TextScratchSize(w1, h1);
  EXPECT_GT(w1, w0);
  EXPECT_EQ(h1, h0);
  ASSERT_EQ(GText(1, 0, 0, kRed, "a"), 1u);
  int32_t w2, h2;
  TextScratchSize(w2, h2);
  EXPECT_EQ(w2, w1);
  EXPECT_EQ(h2, h1);
  (void)p;
  FreeFonts();
  TextScratchSize(w2, h2);
  EXPECT_EQ(w2, 0);
}

TEST_F(Text, GtextfFormatsThroughTheSlots) {
  Describe(0, "ＭＳ ゴシック", 16);
  Plane* formatted = Filled(1, 200, 20, 8, 0);
  Plane* plain = Filled(2, 200, 20, 8, 0);
  const uint32_t name = Sjis("漢字");
  double half = 1.5;
  // A double takes two 32-bit argument slots, in memory order, while the integer and the string
  // address take one each.
  uint32_t words[2];
  std::memcpy(words, &half, 8);
  ASSERT_EQ(Call("gtextf", {1, 2, 3, kWhite, Sjis("%d:%s %.2f"), 42, name, words[0], words[1]}), 1u);
  ASSERT_EQ(GText(2, 2, 3, kWhite, "42:漢字 1.50"), 1u);
  EXPECT_TRUE(SamePixels(formatted, plain));
}

TEST_F(Text, GtextfCutsAt1023Characters) {
  // At half the cell height per letter, the advance seen at 16 pixels, 1100 letters take 2200 of
  // the 2400 columns, so the letters past the cut would still fall inside the plane.
  Describe(0, "ＭＳ ゴシック", 4);  // small cells keep the planes small
  const std::string long_text(1100, 'W');
  const uint32_t colour = kWhite | kBlue << 8 | kOpaque;
  Plane* formatted = Filled(1, 2400, 6, 8, 0);
  Plane* cut = Filled(2, 2400, 6, 8, 0);
  ASSERT_EQ(Call("gtextf", {1, 0, 0, colour, PutString("%s"), PutString(long_text)}), 1u);
  ASSERT_EQ(Call("gtext", {2, 0, 0, colour, PutString(long_text.substr(0, 1023))}), 1u);
  EXPECT_TRUE(SamePixels(formatted, cut));
  // gtext has no such limit. This also proves that the comparison above can tell 1023 letters from
  // more.
  Plane* whole = Filled(3, 2400, 6, 8, 0);
  ASSERT_EQ(Call("gtext", {3, 0, 0, colour, PutString(long_text)}), 1u);
  EXPECT_FALSE(SamePixels(whole, cut));
}

TEST_F(Text, ShiftJisTextIsDrawnAsItsCharacters) {
  Describe(0, "ＭＳ ゴシック", 16);
  Plane* a = Filled(1, 40, 20, 8, 0);
  ASSERT_EQ(GText(1, 0, 0, kWhite, "漢"), 1u);
  Plane* b = Filled(2, 40, 20, 8, 0);
  ASSERT_EQ(GText(2, 0, 0, kWhite, "字"), 1u);
  // If these two characters drew alike, the match with the cut string below would prove nothing.
  EXPECT_FALSE(SamePixels(a, b));
  // A cut double-byte character at the end draws what comes before it.
  Plane* c = Filled(3, 40, 20, 8, 0);
  // 0x8E is the first byte of a two-byte character whose second byte is absent.
  ASSERT_EQ(Call("gtext", {3, 0, 0, kWhite, PutString(Utf8ToSjis("漢") + "\x8E")}), 1u);
  EXPECT_TRUE(SamePixels(a, c));
}

TEST_F(Text, RefusedCalls) {
  Filled(1, 20, 20, 8, 0);
  const uint32_t s = Sjis("a");
  EXPECT_EQ(Call("gtext", {999, 0, 0, kWhite, s}), 0u);      // no plane
  EXPECT_EQ(Call("gtext", {5000, 0, 0, kWhite, s}), 0u);     // no such entry
  EXPECT_EQ(Call("gtext", {1, 0, 0, kWhite, 0}), 0u);        // null string
  EXPECT_EQ(Call("gtext", {1, 0, 0, kWhite, 0x100}), 0u);    // outside script memory
  EXPECT_EQ(Call("gtextf", {1, 0, 0, kWhite, 0}), 0u);
  // After font_use with 32, gtext returns 0. Slot 0 is chosen again so that the next refusal comes
  // from the font's height alone.
  Call("font_use", {32});
  EXPECT_EQ(Call("gtext", {1, 0, 0, kWhite, s}), 0u);
  Call("font_use", {0});
  Describe(0, "ＭＳ ゴシック", 100000);
  EXPECT_EQ(Call("gtext", {1, 0, 0, kWhite, s}), 0u);
  Describe(0, "ＭＳ ゴシック", 16);
  // The same plane and string succeed once the height is usable, so the earlier refusals leave no
  // lasting effect.
  EXPECT_EQ(Call("gtext", {1, 0, 0, kWhite, s}), 1u);
}

}  // namespace
}  // namespace qelm
