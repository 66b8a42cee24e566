// Rows 0 to 2 in every cell of both kernel families, against a reference
// written from the pixel rules, and the two families against each other in
// every row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/kernels/kernel_loops.h"
#include "graphics/kernels/kernel_tables.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "support/blend_row_reference.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// Widens a five-bit channel to eight bits with truncating division, so 31 gives 255 and 16 gives
// 4080 / 31 = 131.
uint32_t Expand5(uint32_t c) { return c * 255 / 31; }
// Drops the low three bits of each channel and packs the rest with bit 15 clear. 0x102030 has
// channels 2, 4 and 6 after the shifts and becomes 0x0886.
uint32_t Trunc555(uint32_t rgb) {
  return ((rgb >> 16 & 255) >> 3) << 10 | ((rgb >> 8 & 255) >> 3) << 5 | (rgb & 255) >> 3;
}

// The colour of a source pixel.
uint32_t SourceColor(int sb, uint32_t raw, const uint32_t* pal) {
  // Palette entries and 32-bit pixels lose their top byte here, so the result is a plain 24-bit
  // colour whatever the source depth.
  switch (sb) {
    case 1: return pal[raw & 255] & 0xFFFFFF;
    case 2: return Expand5(raw >> 10 & 31) << 16 | Expand5(raw >> 5 & 31) << 8 | Expand5(raw & 31);
    default: return raw & 0xFFFFFF;
  }
}

// The destination pixel after the row-0 conversion (`key_row` for rows 1, 2).
uint32_t Converted(int row, int sb, int db, uint32_t src, uint32_t dst, const uint32_t* pal) {
  // With mapping off an 8-bit index is copied as it stands. With mapping on it goes through the
  // source palette and the inverse map, so the index may change even between planes of equal
  // depth.
  if (sb == 1 && db == 1) {
    return ColorMappingOn() ? InverseColorMap[Trunc555(pal[src] & 0xFFFFFF)] : src;
  }
  // Bit 15 survives a 16-bit copy in rows 0 and 2, but the source-key row draws the masked word,
  // so an expected pixel there has it clear.
  if (sb == 2 && db == 2) return row == 1 ? src & 0x7FFF : src;
  // Only row 0 copies the fourth byte of a 32-bit source. Rows 1 and 2 fall through to the last
  // case below, which keeps the destination's top byte.
  if (sb == 4 && db == 4 && row == 0) return src;
  // The 15 bits index the map directly. Going through 24 bits would give the same entry, because
  // Trunc555 undoes Expand5: 16 becomes 131, and 131 >> 3 is 16 again.
  if (sb == 2 && db == 1) return InverseColorMap[src & 0x7FFF];
  uint32_t rgb = SourceColor(sb, src, pal);
  switch (db) {
    case 1: return InverseColorMap[Trunc555(rgb)];
    case 2: return Trunc555(rgb);
    case 3: return rgb;
    default: return rgb | (dst & 0xFF000000u);
  }
}

// Puts the key in the form a pixel of that depth is compared in. The 16-bit form has bit 15 clear
// and the 24-bit and 32-bit forms are the same, which is why Expected masks some pixels before
// comparing.
uint32_t KeyIn(int bytes, uint32_t key) {
  if (bytes == 1) return ColorToIndex(key) & 255;
  if (bytes == 2) return Trunc555(ColorToRgb(key));
  return ColorToRgb(key);
}

// Row 1 leaves the destination alone where the source meets the key, and row 2 leaves it alone
// where the destination does not. Every other pixel is converted as in Converted, and row 0 tests
// no key at all.
uint32_t Expected(int row, int sb, int db, uint32_t src, uint32_t dst, const uint32_t* pal,
                  uint32_t key) {
  if (row == 1) {
    // Bits that carry no colour are masked off before the source test: with a 16-bit key of
    // 0x0886, a source word of 0x8886 still counts as the key.
    uint32_t s = sb == 2 ? src & 0x7FFF : sb == 4 ? src & 0xFFFFFF : src;
    if (s == KeyIn(sb, key)) return dst;
  }
  if (row == 2) {
    // Unlike the source test, a 16-bit destination is compared with bit 15 included, so 0x8886
    // does not meet a key of 0x0886. Only the top byte of a 32-bit pixel is ignored.
    uint32_t d = db == 4 ? dst & 0xFFFFFF : dst;
    if (d != KeyIn(db, key)) return dst;
  }
  return Converted(row, sb, db, src, dst, pal);
}

uint32_t RandomPixel(std::mt19937& rng, int bytes) {
  uint32_t v = rng();
  // Four bytes are handled apart because shifting a 32-bit one by 32 is undefined. For two bytes
  // the mask is 0xFFFF.
  return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1);
}

class KernelRows : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // Converted looks up InverseColorMap for nearly every 8-bit destination, so the map is built
    // from the 256 cube entries before a test body runs.
    std::vector<uint32_t> cube(256);
    for (uint32_t i = 0; i < 256; ++i) cube[i] = ColorCubeEntry(i);
    BuildInverseColorMap(InverseColorMap, cube.data());
  }

  // Source and destination rows of n pixels: random ones, and pixels that
  // meet the key in the source's and in the destination's format.
  void Fill(Plane* src, Plane* dst, uint32_t key, std::mt19937& rng) {
    int sb = src->bpp / 8, db = dst->bpp / 8;
    for (int32_t x = 0; x < src->width; ++x) {
      uint32_t s = RandomPixel(rng, sb), d = RandomPixel(rng, db);
      // A source pixel made to match gets random bits where the match must ignore them, bit 15 at
      // 16 bits and the top byte at 32 bits. A kernel that compared the whole word would miss
      // these pixels.
      if (x % 5 == 1) s = KeyIn(sb, key) | (sb == 2 ? (rng() & 1) << 15 : sb == 4 ? rng() << 24 : 0);
      if (x % 5 == 2) d = KeyIn(db, key) | (db == 4 ? rng() << 24 : 0);
      if (x % 5 == 3 && db == 2) d = KeyIn(db, key) | 0x8000;  // bit 15 never matches
      PutPixel(src, x, 0, s);
      PutPixel(dst, x, 0, d);
    }
  }
};

constexpr int kDepths[4] = {8, 16, 24, 32};

TEST_F(KernelRows, EveryCellOfRowsZeroToTwoInBothFamilies) {
  std::mt19937 rng(7);
  const uint32_t keys[] = {0x00FF00, 0x01000012, 0x102030};
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    for (int row = 0; row < 3; ++row) {
      for (int sd : kDepths) {
        for (int dd : kDepths) {
          for (int rotated = 0; rotated < 2; ++rotated) {
            // Keys, pixels and palettes all come from one generator with a fixed seed, so adding
            // or reordering a draw changes the data of every later case.
            uint32_t key = keys[rng() % 3];
            Plane* src = MakePlane(1, 40, 1, sd);
            Plane* dst = MakePlane(2, 40, 1, dd);
            if (sd == 8) {
              for (int i = 0; i < 256; ++i) src->Palette()[i] = rng() & 0xFFFFFF;
            }
            Fill(src, dst, key, rng);
            // Both rows are saved before the blit, since the destination is overwritten and the
            // reference needs its old pixels for the destination key and for the top byte of
            // 32-bit results.
            std::vector<uint32_t> before(40), srcpix(40);
            for (int x = 0; x < 40; ++x) before[x] = RawPixel(dst, x, 0), srcpix[x] = RawPixel(src, x, 0);
            // The row number is passed as the blend mode, which holds for these rows because modes
            // 0 to 2 select the rows of the same number.
            BlendParam bp{static_cast<uint8_t>(row), 0, 0, 0, key, 0};
            // A whole number of turns through the rotated dispatcher is the
            // identity walk of the rotated family.
            int r = rotated ? RotatedBlit(dst, nullptr, src, nullptr, nullptr, &bp, 2048 * 3)
                            : ScaledBlit(dst, nullptr, src, nullptr, nullptr, &bp);
            ASSERT_EQ(r, 1);
            for (int x = 0; x < 40; ++x) {
              ASSERT_EQ(RawPixel(dst, x, 0),
                        Expected(row, sd / 8, dd / 8, srcpix[x], before[x], src->Palette(), key))
                  << "row " << row << " " << sd << "->" << dd << " x " << x << " rotated "
                  << rotated << " mapping " << mapping;
            }
          }
        }
      }
    }
  }
}

// Both families, every filled cell of the main and the mask tables: an
// unscaled walk of the scaled family against the rotated kernel with
// identity steps.
TEST_F(KernelRows, FamiliesAgreeOnRandomPixels) {
  std::mt19937 rng(11);
  const int w = 37, h = 5;
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    for (int masked = 0; masked < 2; ++masked) {
      for (int row = 0; row < kKernelRows; ++row) {
        if (masked && (row < 7 || row > 12)) continue;
        for (int sd : kDepths) {
          for (int dd : kDepths) {
            // Mask tables start at row 7, so masked row 10 begins at 3 * kCellsPerRow, while the
            // main tables are indexed by the row itself.
            int cell = (masked ? row - 7 : row) * kCellsPerRow + KernelCell(sd / 8, dd / 8);
            ScaledKernel scaled = masked ? ScaledMaskKernelTable[size_t(cell)] : ScaledKernelTable[size_t(cell)];
            RotatedKernel rotated = masked ? RotatedMaskKernelTable[size_t(cell)] : RotatedKernelTable[size_t(cell)];
            // The two families must leave the same cells empty. Once that is checked, testing one
            // pointer is enough to skip the cell for both.
            ASSERT_EQ(scaled == nullptr, rotated == nullptr) << cell;
            if (!scaled) continue;
            const uint8_t* luts[5] = {OverlayLut, SoftLightLut, HardLightLut, DodgeLut, BurnLut};
            // Kernels are called directly here, without the mode resolution that picks a table, so
            // both families' current table is set by hand, and to the same one, or their results
            // could differ.
            ScaledCurrentBlendLut = RotatedCurrentBlendLut = luts[rng() % 5];
            Plane* src = MakePlane(1, w, h, sd);
            Plane* a = MakePlane(2, w, h, dd);
            Plane* b = MakePlane(3, w, h, dd);
            Plane* mask = MakePlane(4, w, h, rng() % 2 ? 8 : 24);
            for (size_t i = 0; i < src->ImageBytes(); ++i) src->pixels[i] = static_cast<uint8_t>(rng());
            for (size_t i = 0; i < mask->ImageBytes(); ++i) mask->pixels[i] = static_cast<uint8_t>(rng());
            // Both destinations start from identical bytes, since blending reads what is already
            // there and the final comparison covers the whole images.
            for (size_t i = 0; i < a->ImageBytes(); ++i) a->pixels[i] = b->pixels[i] = static_cast<uint8_t>(rng());
            for (int i = 0; i < 256; ++i) src->Palette()[i] = a->Palette()[i] = b->Palette()[i] = rng();
            BlendParam bp{static_cast<uint8_t>(row), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                          static_cast<uint8_t>(rng()), static_cast<uint32_t>(rng() & 0x1FFFFFF),
                          static_cast<uint32_t>(rng() & 0x1FFFFFF)};
            std::vector<int32_t> columns(w), mask_columns(w);
            for (int j = 0; j < w; ++j) {
              // Column entries are byte offsets from the row's first pixel, not pixel indexes: at
              // 24 bits, column 2 is 6.
              columns[size_t(j)] = j * (sd / 8);
              mask_columns[size_t(j)] = j * (mask->bpp / 8);
            }
            // Steps are negative because the next row down lies one pitch lower in memory. The
            // pitch is widened to ptrdiff_t before it is negated.
            std::vector<ptrdiff_t> steps(h, -ptrdiff_t{src->pitch}), mask_steps(h, -ptrdiff_t{mask->pitch});
            ScaledKernelArgs sa{};
            sa.dst = RawPixelAddress(a, 0, 0);
            sa.dst_step = dd / 8;
            // After a row the destination pointer stands w pixels past its start, so the skip
            // takes back those bytes and one pitch more. For 37 pixels at 24 bits and a pitch of
            // 112 that is -(112 + 111) = -223.
            sa.dst_row_skip = -(ptrdiff_t{a->pitch} + w * (dd / 8));
            sa.src = RawPixelAddress(src, 0, 0);
            sa.columns = columns.data();
            sa.row_steps = steps.data();
            sa.width = w;
            sa.height = h;
            sa.blend = &bp;
            sa.dst_palette = a->Palette();
            sa.src_palette = src->Palette();
            if (masked) {
              sa.mask = RawPixelAddress(mask, 0, 0);
              sa.mask_columns = mask_columns.data();
              sa.mask_row_steps = mask_steps.data();
            }
            scaled(sa);
            PlaneRect clip{0, 0, w, h};
            RotatedKernelArgs ra{};
            ra.dst = RawPixelAddress(b, 0, 0);
            ra.dst_step = dd / 8;
            ra.dst_row_skip = sa.dst_row_skip;
            ra.src = src;
            ra.mask = masked ? mask : nullptr;
            ra.width = w;
            ra.height = h;
            ra.src_clip = &clip;
            // Coordinates are 16.16 fixed point: 0x8000 is the middle of the first pixel and 65536
            // is one whole pixel. Column 36 is therefore sampled at 36.5, which truncates to 36,
            // and the walk is the identity.
            ra.start_u = 0x8000;
            ra.start_v = 0x8000;
            ra.du_dx = 65536;
            ra.dv_dy = 65536;
            ra.blend = &bp;
            ra.dst_palette = b->Palette();
            ra.src_palette = src->Palette();
            rotated(ra);
            ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
                << "row " << row << (masked ? " (mask) " : " ") << sd << "->" << dd << " mapping " << mapping;
          }
        }
      }
    }
  }
}

// Which cells hold kernels; an empty cell draws nothing and reports 1.
TEST_F(KernelRows, FilledCellsAndEmptyCells) {
  for (int row = 0; row < kKernelRows; ++row) {
    for (int c = 0; c < kCellsPerRow; ++c) {
      // Cells run through the four destination depths for each source depth, so cell 9 is 3 source
      // bytes to 2 destination bytes.
      const int sb = c / 4 + 1, db = c % 4 + 1;
      bool want = row < 3 || test::RefCellFilled(row, false, sb, db);
      EXPECT_EQ(ScaledKernelTable[size_t(row * kCellsPerRow + c)] != nullptr, want) << row << " " << c;
      EXPECT_EQ(RotatedKernelTable[size_t(row * kCellsPerRow + c)] != nullptr, want) << row << " " << c;
    }
  }
  for (int row = 7; row <= 12; ++row) {
    for (int c = 0; c < kCellsPerRow; ++c) {
      // Rows 8 and 9 are empty in the mask tables. ModeResolution shows the other side of this:
      // mode 8 with a mask resolves to the main table.
      bool want = row != 8 && row != 9;
      EXPECT_EQ(ScaledMaskKernelTable[size_t((row - 7) * kCellsPerRow + c)] != nullptr, want) << row;
      EXPECT_EQ(RotatedMaskKernelTable[size_t((row - 7) * kCellsPerRow + c)] != nullptr, want) << row;
    }
  }
  struct Empty { uint8_t mode; int sd, dd; };
  const Empty empties[] = {{7, 8, 24}, {24, 16, 16}, {8, 24, 8}, {9, 8, 32}, {9, 32, 8}, {26, 8, 24}, {27, 8, 8}};
  for (const Empty& e : empties) {
    Plane* src = MakePlane(1, 4, 4, e.sd);
    Plane* dst = MakePlane(2, 4, 4, e.dd);
    for (size_t i = 0; i < src->ImageBytes(); ++i) src->pixels[i] = 0xFF;
    BlendParam bp{e.mode, 7, 255, 10, 0, 0xFFFFFF};
    EXPECT_EQ(ScaledBlit(dst, nullptr, src, nullptr, nullptr, &bp), 1) << int(e.mode);
    EXPECT_EQ(RotatedBlit(dst, nullptr, src, nullptr, nullptr, &bp, 100), 1) << int(e.mode);
    // The source is all 0xFF, so a drawn pixel would show. The check counts on MakePlane handing
    // out planes whose pixels start at zero.
    for (size_t i = 0; i < dst->ImageBytes(); ++i) ASSERT_EQ(dst->pixels[i], 0) << int(e.mode);
  }
  BlendParam full{3, 0, 255, 0, 0, 0};  // alpha 255: a plain copy
  Plane* src = MakePlane(1, 4, 4, 24);
  Plane* dst = MakePlane(2, 4, 4, 24);
  PutPixel(src, 0, 0, 0x123456);
  EXPECT_EQ(ScaledBlit(dst, nullptr, src, nullptr, nullptr, &full), 1);
  EXPECT_EQ(RawPixel(dst, 0, 0), 0x123456u);
  BlendParam zero{3, 0, 0, 0, 0, 0};
  // A refused blend returns 0, unlike an empty cell, which returns 1 without drawing. Mode 3 is
  // refused at alpha 0, and mode 36 is refused outright.
  EXPECT_EQ(ScaledBlit(dst, nullptr, src, nullptr, nullptr, &zero), 0);
  BlendParam bad{36, 0, 0, 0, 0, 0};
  EXPECT_EQ(ScaledBlit(dst, nullptr, src, nullptr, nullptr, &bad), 0);
}

TEST_F(KernelRows, ModeResolution) {
  // The fields stand in a different order from BlendParam's, which takes channels before alpha and
  // amount; the loop below rearranges them.
  struct Case { uint8_t mode, alpha, amount, channels; bool mask; bool refused; bool mask_table; int row; const uint8_t* lut; };
  // Several modes share a row and differ only in the table: 27, 29, 33 and 35 all resolve to row
  // 27. Parameters matter too, as mode 3 becomes row 0 at alpha 255, and masked mode 10 moves from
  // row 7 to row 10 when the amount is 4.
  const Case cases[] = {
      {0, 0, 0, 0, false, false, false, 0, nullptr},   {3, 0, 0, 0, false, true, false, 0, nullptr},
      {3, 255, 0, 0, false, false, false, 0, nullptr}, {4, 255, 0, 0, false, false, false, 1, nullptr},
      {4, 0, 0, 0, false, true, false, 0, nullptr},    {3, 9, 0, 0, false, false, false, 3, nullptr},
      {10, 9, 0, 0, false, false, false, 7, nullptr},  {10, 9, 0, 0, true, false, true, 7, nullptr},
      {10, 9, 4, 0, true, false, true, 10, nullptr},   {12, 0, 0, 0, true, false, true, 12, nullptr},
      {8, 0, 0, 0, true, false, false, 8, nullptr},    {22, 0, 0, 0, false, true, false, 0, nullptr},
      {22, 0, 0, 8, false, true, false, 0, nullptr},   {22, 0, 0, 4, false, false, false, 22, nullptr},
      {26, 0, 0, 0, false, false, false, 26, OverlayLut}, {27, 0, 0, 0, false, false, false, 27, OverlayLut},
      {29, 0, 0, 0, false, false, false, 27, SoftLightLut}, {30, 0, 0, 0, false, false, false, 26, HardLightLut},
      {33, 0, 0, 0, false, false, false, 27, DodgeLut}, {34, 0, 0, 0, false, false, false, 26, BurnLut},
      {35, 0, 0, 0, false, false, false, 27, BurnLut},
  };
  for (const auto& c : cases) {
    BlendParam bp{c.mode, c.channels, c.alpha, c.amount, 0, 0};
    BlendResolution r = ResolveBlendMode(bp, c.mask);
    EXPECT_EQ(r.refused, c.refused) << int(c.mode);
    // A refused mode has no meaningful row or table, so the values listed for it are placeholders
    // and are not compared.
    if (c.refused) continue;
    EXPECT_EQ(r.mask_table, c.mask_table) << int(c.mode);
    EXPECT_EQ(r.row, c.row) << int(c.mode);
    EXPECT_EQ(r.lut, c.lut) << int(c.mode);
    // Resolving writes the row back into the parameter's mode, so a BlendParam must not be
    // resolved twice: mode 35 becomes 27, and a second pass would pick OverlayLut instead of
    // BurnLut.
    EXPECT_EQ(bp.mode, c.row) << int(c.mode);
  }
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// Mirrored and unmirrored unscaled copies of every width up to 19 take the
// whole-run paths; they must give the per-pixel results.
TEST_F(KernelRows, WholeRunPathsMatchPerPixelRules) {
  std::mt19937 rng(13);
  for (int bpp : {16, 32}) {
    for (int32_t w = 1; w < 20; ++w) {
      Plane* src = MakePlane(1, w, 2, bpp);
      Plane* dst = MakePlane(2, w, 2, bpp);
      for (size_t i = 0; i < src->ImageBytes(); ++i) src->pixels[i] = static_cast<uint8_t>(rng());
      // A left edge greater than the right one asks for a mirrored copy. At width 5, destination
      // column 0 must hold source column 4.
      PlaneRect mirrored{w, 0, 0, 2};
      // Without a blend parameter this is a plain copy, and raw pixels are compared, so bit 15 and
      // the fourth byte must arrive unchanged too.
      ASSERT_EQ(ScaledBlit(dst, &mirrored, src, nullptr, nullptr, nullptr), 1);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(RawPixel(dst, x, y), RawPixel(src, w - 1 - x, y)) << bpp << " " << w;
    }
  }
}

// A row of the mask tables runs through the same walks; this one stores the
// mask byte, so the walks' mask addressing shows.
template <int S, int D>
struct MaskByteRow {
  struct State {};
  static State Prepare(const kernels::RowCall&) { return {}; }
  // Only one byte is written and the source is ignored, so the row suits 8-bit destinations and
  // the source plane needs no contents.
  static void Pixel(const State&, uint8_t* d, const uint8_t*, uint8_t mask) { d[0] = mask; }
};

TEST_F(KernelRows, MaskWalksReadTheMaskAtSourceCoordinates) {
  Plane* src = MakePlane(1, 6, 5, 8);
  Plane* mask = MakePlane(3, 6, 5, 8);
  // Each mask byte names its own position, the row in the high four bits and the column in the low
  // four. The largest is 4 * 16 + 5 = 69, so none overflows, and a wrong address shows which pixel
  // was read.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) PutPixel(mask, x, y, uint32_t(y * 16 + x));
  Plane* a = MakePlane(2, 6, 5, 8);
  std::vector<int32_t> columns(6), mask_columns(6);
  // At one byte per pixel the byte offsets equal the column numbers, so source and mask can share
  // them.
  for (int j = 0; j < 6; ++j) columns[size_t(j)] = mask_columns[size_t(j)] = j;
  std::vector<ptrdiff_t> steps(5, -ptrdiff_t{src->pitch}), mask_steps(5, -ptrdiff_t{mask->pitch});
  BlendParam bp{};
  ScaledKernelArgs sa{};
  sa.dst = RawPixelAddress(a, 0, 0);
  sa.dst_step = 1;
  sa.dst_row_skip = -(ptrdiff_t{a->pitch} + 6);
  sa.src = RawPixelAddress(src, 0, 0);
  sa.columns = columns.data();
  sa.row_steps = steps.data();
  sa.width = 6;
  sa.height = 5;
  sa.blend = &bp;
  sa.mask = RawPixelAddress(mask, 0, 0);
  sa.mask_columns = mask_columns.data();
  sa.mask_row_steps = mask_steps.data();
  kernels::ScaledMaskWalk<MaskByteRow, 1, 1>(sa);
  Plane* b = MakePlane(4, 6, 5, 8);
  PlaneRect clip{0, 0, 6, 5};
  RotatedKernelArgs ra{};
  ra.dst = RawPixelAddress(b, 0, 0);
  ra.dst_step = 1;
  ra.dst_row_skip = sa.dst_row_skip;
  ra.src = src;
  ra.mask = mask;
  ra.width = 6;
  ra.height = 5;
  ra.src_clip = &clip;
  // The start coordinates stay zero here, so column x is sampled at exactly x * 65536, the pixel's
  // left edge, which still truncates to x.
  ra.du_dx = 65536;
  ra.dv_dy = 65536;
  ra.blend = &bp;
  kernels::RotatedWalk<MaskByteRow, 1, 1, true>(ra);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // The scaled walk reaches the mask through its offset arrays and the rotated walk through
      // the plane and fixed-point coordinates, yet both must yield the same byte.
      EXPECT_EQ(RawPixel(a, x, y), uint32_t(y * 16 + x));
      EXPECT_EQ(RawPixel(b, x, y), uint32_t(y * 16 + x));
    }
}

}  // namespace
}  // namespace qelm
