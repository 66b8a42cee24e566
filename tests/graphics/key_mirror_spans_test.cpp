// The whole-run loops of the colour keys between 24- and 32-bit pixels
// (gcopy and gblit) and of mirrored copies and keys (gblit), against the
// same blits done one column at a time, which never enter a vector loop and
// walk the pixels in the same order. Keyed pixels come in every pattern of
// matches across a register's worth of pixels, and pixels that match only
// once the bits the key ignores are dropped sit beside ones that differ in
// a single compared bit.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

class KeyMirrorSpans : public test::GraphicsTest {
 protected:
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    GraphicsTest::TearDown();
  }
};

constexpr int32_t kWidth = 256, kHeight = 16;
constexpr uint32_t kKey = 0x3A6C5E;  // 0x00RRGGBB; as RGB555 below

// The key as a raw pixel of `bytes` bytes and as the ColorValue naming it.
uint32_t RawKey(int bytes) { return bytes == 2 ? RgbToRgb555(kKey) : kKey; }

// Which pixels of a keyed plane equal the key: bit x % 8 of a byte that
// is all ones along row 0, clear along row 1, both in turns of 16 pixels
// along row 2, and varies by group of eight and by row below.
uint32_t MatchPattern(int32_t x, int32_t y) {
  if (y < 2) return y == 0 ? 255 : 0;
  if (y == 2) return x / 16 % 2 ? 255 : 0;
  return uint32_t(x / 8 * 29 + y * 53) & 255;
}

// Pixel (x, y) of a keyed plane: the key where the pattern says so (with
// noise in the bits a source key ignores: bit 15, the fourth byte), else
// the key with one compared bit flipped or plain noise.
uint32_t KeyedPixel(int bytes, int32_t x, int32_t y) {
  const uint32_t pattern = MatchPattern(x, y), noise = uint32_t(x * 0x9E3779B1u ^ y * 0x85EBCA6Bu);
  const uint32_t key = RawKey(bytes), ignored = bytes == 2 ? 0x8000u : bytes == 4 ? 0xFF000000u : 0;
  if (pattern >> (x % 8) & 1) return key | (noise & ignored);
  const uint32_t flipped = key ^ (1u << (noise % (bytes == 2 ? 15 : 24)));
  return (noise & 1 ? flipped : noise) & (bytes == 4 ? 0xFFFFFFFFu : (1u << 8 * bytes) - 1);
}
uint32_t OtherPixel(int bytes, int32_t x, int32_t y) {
  const uint32_t v = uint32_t(x * 0x01000193u + y * 0x2545F491u);
  return bytes == 4 ? v : v & ((1u << 8 * bytes) - 1);
}

void Paint(Plane* p, bool keyed) {
  const int bytes = p->bpp / 8;
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) PutPixel(p, x, y, keyed ? KeyedPixel(bytes, x, y) : OtherPixel(bytes, x, y));
}

struct KeyCase {
  uint8_t mode;  // 0 copy, 1 source key, 2 destination key
  int sb, db;
  bool gblit, mirrored;
};
constexpr KeyCase kKeyCases[] = {
    {1, 3, 3, false, false}, {2, 3, 3, false, false}, {1, 3, 4, false, false}, {2, 3, 4, false, false},
    {1, 4, 3, false, false}, {2, 4, 3, false, false}, {1, 3, 3, true, false},  {2, 3, 3, true, false},
    {1, 3, 4, true, false},  {2, 3, 4, true, false},  {1, 4, 3, true, false},  {2, 4, 3, true, false},
    {0, 2, 2, true, true},   {0, 3, 3, true, true},   {0, 4, 4, true, true},   {1, 2, 2, true, true},
    {1, 3, 3, true, true},   {1, 4, 4, true, true},   {2, 2, 2, true, true},   {2, 3, 3, true, true},
    {2, 4, 4, true, true},
};

// The source block of `width` columns from from_x drawn with its left edge
// at to_x (mirrored: right to left), by gcopy or gblit.
int Blit(const KeyCase& c, Plane* dst, Plane* src, int32_t to_x, int32_t from_x, int32_t width, int32_t top,
         int32_t height) {
  BlendParam bp{c.mode, 0, 0, 0, kKey, 0};
  const PlaneRect from{from_x, top, from_x + width, top + height};
  if (!c.gblit) return CopyPlaneBlit(dst, to_x, top, src, nullptr, &from, &bp);
  const PlaneRect to = c.mirrored ? PlaneRect{to_x + width, top, to_x, top + height}
                                  : PlaneRect{to_x, top, to_x + width, top + height};
  return ScaledBlit(dst, &to, src, &from, nullptr, &bp);
}

TEST_F(KeyMirrorSpans, WholeRunsMatchSingleColumns) {
  for (const KeyCase& c : kKeyCases) {
    Plane* src = MakePlane(1, kWidth, kHeight, c.sb * 8);
    Plane* rows = MakePlane(2, kWidth, kHeight, c.db * 8);
    Plane* columns = MakePlane(3, kWidth, kHeight, c.db * 8);
    for (int avx2 = 0; avx2 < 4; ++avx2) {
      kernels::UseAvx2Spans(avx2 % 2 == 1);
      Paint(src, c.mode != 2);
      Paint(rows, c.mode == 2);
      Paint(columns, c.mode == 2);
      // Runs that start on the pattern's groups and one pixel into them,
      // their widths ending inside a register.
      const int32_t left = 3, width = kWidth - 9, from = avx2 / 2;
      ASSERT_EQ(Blit(c, rows, src, left, from, width, 0, kHeight), 1);
      for (int32_t j = 0; j < width; ++j) {
        const int32_t to = c.mirrored ? left + width - 1 - j : left + j;
        ASSERT_EQ(Blit(c, columns, src, to, from + j, 1, 0, kHeight), 1);
      }
      ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes()))
          << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << (c.gblit ? " gblit" : " gcopy")
          << (c.mirrored ? " mirrored" : "") << " from " << from << " avx2 " << avx2 % 2;
    }
  }
}

// A row drawn onto its own plane, shifted either way by more than a
// register's worth of bytes and by less: the vector loops must give what
// the pixel walk gives, each pixel seeing the ones written before it.
TEST_F(KeyMirrorSpans, RunsOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kRow = 120;
  for (const KeyCase& c : kKeyCases) {
    if (c.sb != c.db) continue;
    for (int avx2 = 0; avx2 < 2; ++avx2) {
      kernels::UseAvx2Spans(avx2 == 1);
      for (int32_t shift : {-40, -17, -11, -3, 0, 3, 11, 17, 40}) {
        Plane* a = MakePlane(1, kRow, 1, c.db * 8);
        Plane* b = MakePlane(2, kRow, 1, c.db * 8);
        Paint(a, true);
        Paint(b, true);
        const int32_t width = kRow - 40, from = shift < 0 ? 40 : 0, to = shift < 0 ? 40 + shift : shift;
        ASSERT_EQ(Blit(c, a, a, to, from, width, 0, 1), 1);
        for (int32_t j = 0; j < width; ++j)
          ASSERT_EQ(Blit(c, b, b, c.mirrored ? to + width - 1 - j : to + j, from + j, 1, 0, 1), 1);
        ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
            << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << (c.gblit ? " gblit" : " gcopy")
            << (c.mirrored ? " mirrored" : "") << " shift " << shift << " avx2 " << avx2;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
