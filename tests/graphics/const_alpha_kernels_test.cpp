// The kernels of rows 3 to 6 at the alpha bytes the dispatchers never pass
// them (0 and 255, where the blits refuse or copy instead), called straight
// from the scaled table in every cell, through the whole-run and the
// per-column walks, against the independent pixel model.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/color.h"
#include "graphics/kernels/kernel_tables.h"
#include "support/blend_row_reference.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;

// Runs the kernel picked from ScaledKernelTable over one random 67-pixel row for each combination
// of colour mapping, blend row, pixel sizes, alpha and column walk, then compares each destination
// pixel with test::RefRowResult. Raw reads pixels as little-endian integers, both for the model's
// inputs and for the comparison. KeyIn puts the key colour into the source's own format so that
// some source pixels match it. The destination is copied before the kernel runs, since the model
// needs the values that the kernel overwrites.
uint32_t Raw(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << 8 * i;
  return v;
}

// The key as a source pixel of this size holds it: a palette index in one byte, the top five bits
// of each channel in two, the plain colour otherwise. An rgb of 0xF08040 has fields 30, 16 and 8
// and gives 0x7A08 in two bytes, with bit 15 clear.
uint32_t KeyIn(int bytes, uint32_t key) {
  if (bytes == 1) return ColorToIndex(key) & 255;
  const uint32_t rgb = ColorToRgb(key);
  if (bytes == 2) return ((rgb >> 19 & 31) << 10) | ((rgb >> 11 & 31) << 5) | (rgb >> 3 & 31);
  return rgb;
}

class ConstAlphaKernels : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    BuildColourCubeInverseMap();
  }
};

TEST_F(ConstAlphaKernels, EdgeAlphasInEveryCell) {
  constexpr int kWidth = 67;
  std::mt19937 rng(5);
  std::vector<uint32_t> src_pal(256), dst_pal(256);
  for (auto& v : src_pal) v = rng() & 0xFFFFFF;
  for (auto& v : dst_pal) v = rng() & 0xFFFFFF;
  for (int mapping : {0, 1}) {
    SetColorMapping(mapping);
    for (int row = 3; row <= 6; ++row) {
      for (int sb = 1; sb <= 4; ++sb) {
        for (int db = 1; db <= 4; ++db) {
          for (uint32_t alpha : {0u, 255u, 1u, 254u}) {
            for (bool unit : {true, false}) {
              std::vector<uint8_t> src(kWidth * 4), dst(kWidth * 4);
              for (auto& v : src) v = static_cast<uint8_t>(rng());
              for (auto& v : dst) v = static_cast<uint8_t>(rng());
              BlendParam bp{static_cast<uint8_t>(row), 0, static_cast<uint8_t>(alpha), 0,
                            static_cast<uint32_t>(rng() & 0xFFFFFF), static_cast<uint32_t>(rng() & 0xFFFFFF)};
              // Every fifth source pixel meets the key in its colour bytes.
              const uint32_t key = KeyIn(sb, bp.key);
              for (int x = 0; x < kWidth; x += 5) {
                // A four-byte source gets just its three colour bytes from the key; the fourth
                // stays random, so key pixels differ there.
                for (int i = 0; i < sb && i < 3; ++i) src[size_t(x * sb + i)] = static_cast<uint8_t>(key >> 8 * i);
              }
              const std::vector<uint8_t> before = dst;
              std::vector<int32_t> columns(kWidth);
              // Columns are byte offsets, not pixel numbers: with three-byte sources, column 2 is
              // 6. Both settings of unit_columns get the same offsets and so must read the same
              // pixels.
              for (int j = 0; j < kWidth; ++j) columns[size_t(j)] = j * sb;
              const ptrdiff_t steps[1] = {0};
              ScaledKernelArgs a{};
              a.dst = dst.data();
              a.dst_step = db;
              a.src = src.data();
              a.columns = columns.data();
              a.row_steps = steps;
              a.width = kWidth;
              a.height = 1;
              a.blend = &bp;
              a.dst_palette = dst_pal.data();
              a.src_palette = src_pal.data();
              a.unit_columns = unit;
              a.even_rows = true;
              ScaledKernel kernel = ScaledKernelTable[size_t(row * kCellsPerRow + KernelCell(sb, db))];
              ASSERT_NE(kernel, nullptr);
              kernel(a);
              for (int x = 0; x < kWidth; ++x) {
                test::RowCase c;
                c.row = row;
                c.sb = sb;
                c.db = db;
                c.src = Raw(&src[size_t(x * sb)], sb);
                // Taken from the copy, because dst already holds the kernel's result here.
                c.dst = Raw(&before[size_t(x * db)], db);
                c.bp = bp;
                c.src_palette = src_pal.data();
                c.dst_palette = dst_pal.data();
                c.mapping = mapping != 0;
                ASSERT_EQ(Raw(&dst[size_t(x * db)], db), test::RefRowResult(c))
                    << "row " << row << " " << sb * 8 << "->" << db * 8 << " alpha " << alpha << " unit "
                    << unit << " mapping " << mapping << " x " << x;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
