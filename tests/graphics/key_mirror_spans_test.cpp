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
#include "graphics/kernels/span_key_bytes.h"
#include "graphics/kernels/span_simd.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::PutPixel;
using test::RawPixel;

class KeyMirrorSpans : public test::GraphicsTest {
 protected:
  void TearDown() override {
    UseForm(kAvx2);
    GraphicsTest::TearDown();
  }

 public:
  // The vector forms: SSE2 alone, and AVX2 where the processor has it
  // (elsewhere the same as SSE2).
  enum Form { kSse2, kAvx2 };
  static constexpr Form kForms[] = {kSse2, kAvx2};
  static void UseForm(Form f) { kernels::UseAvx2Spans(f >= kAvx2); }
};

constexpr int32_t kWidth = 256, kHeight = 16;
constexpr uint32_t kKey = 0x3A6C5E;  // 0x00RRGGBB; as RGB555 below

// The key as a raw pixel of `bytes` bytes and as the ColorValue naming it.
uint32_t RawKey(int bytes, uint32_t rgb = kKey) { return bytes == 2 ? RgbToRgb555(rgb) : rgb; }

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
uint32_t KeyOrNear(int bytes, int32_t x, int32_t y, bool keyed, uint32_t rgb = kKey) {
  const uint32_t noise = uint32_t(x * 0x9E3779B1u ^ y * 0x85EBCA6Bu);
  const uint32_t key = RawKey(bytes, rgb), ignored = bytes == 2 ? 0x8000u : bytes == 4 ? 0xFF000000u : 0;
  if (keyed) return key | (noise & ignored);
  const uint32_t flipped = key ^ (1u << (noise % (bytes == 2 ? 15 : 24)));
  return (noise & 1 ? flipped : noise) & (bytes == 4 ? 0xFFFFFFFFu : (1u << 8 * bytes) - 1);
}
uint32_t KeyedPixel(int bytes, int32_t x, int32_t y) { return KeyOrNear(bytes, x, y, MatchPattern(x, y) >> (x % 8) & 1); }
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
// The same with the rows from from_y drawn from to_y down.
int BlitRows(const KeyCase& c, Plane* dst, Plane* src, int32_t to_x, int32_t to_y, int32_t from_x, int32_t from_y,
             int32_t width, int32_t height, uint32_t key = kKey) {
  BlendParam bp{c.mode, 0, 0, 0, key, 0};
  const PlaneRect from{from_x, from_y, from_x + width, from_y + height};
  if (!c.gblit) return CopyPlaneBlit(dst, to_x, to_y, src, nullptr, &from, &bp);
  const PlaneRect to = c.mirrored ? PlaneRect{to_x + width, to_y, to_x, to_y + height}
                                  : PlaneRect{to_x, to_y, to_x + width, to_y + height};
  return ScaledBlit(dst, &to, src, &from, nullptr, &bp);
}
int Blit(const KeyCase& c, Plane* dst, Plane* src, int32_t to_x, int32_t from_x, int32_t width, int32_t top,
         int32_t height, uint32_t key = kKey) {
  return BlitRows(c, dst, src, to_x, top, from_x, top, width, height, key);
}

TEST_F(KeyMirrorSpans, WholeRunsMatchSingleColumns) {
  for (const KeyCase& c : kKeyCases) {
    Plane* src = MakePlane(1, kWidth, kHeight, c.sb * 8);
    Plane* rows = MakePlane(2, kWidth, kHeight, c.db * 8);
    Plane* columns = MakePlane(3, kWidth, kHeight, c.db * 8);
    for (int run = 0; run < 4; ++run) {
      const Form form = kForms[run % 2];
      UseForm(form);
      Paint(src, c.mode != 2);
      Paint(rows, c.mode == 2);
      Paint(columns, c.mode == 2);
      // Runs that start on the pattern's groups and one pixel into them,
      // their widths ending inside a register.
      const int32_t left = 3, width = kWidth - 9, from = run / 2;
      ASSERT_EQ(Blit(c, rows, src, left, from, width, 0, kHeight), 1);
      // The columns keep to SSE2, whose loops never take a single pixel.
      UseForm(kSse2);
      for (int32_t j = 0; j < width; ++j) {
        const int32_t to = c.mirrored ? left + width - 1 - j : left + j;
        ASSERT_EQ(Blit(c, columns, src, to, from + j, 1, 0, kHeight), 1);
      }
      ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes()))
          << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << (c.gblit ? " gblit" : " gcopy")
          << (c.mirrored ? " mirrored" : "") << " from " << from << " form " << form;
    }
  }
}

// Which of 64 pixels in a row are keyed: none, all, each one alone, all but
// each one, then mixed words. A stretch of 64 pixels (two AVX2 blocks, four
// SSE2 ones) so meets every place keyed alone and unkeyed alone, with the
// pixels that cross from one register to the next among them.
uint64_t BlockPattern(int32_t y) {
  if (y == 0) return 0;
  if (y == 1) return ~uint64_t{0};
  if (y < 66) return uint64_t{1} << (y - 2);
  if (y < 130) return ~(uint64_t{1} << (y - 66));
  uint64_t z = uint64_t(y) * 0x9E3779B97F4A7C15ull;
  z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ z >> 27) * 0x94D049BB133111EBull;
  return z ^ z >> 31;
}

// BGR24 keys by gcopy and gblit with the pattern laid from the run's first
// pixel, over runs of every width about the block sizes of the two forms
// (16 and 32 pixels) and their multiples, starting 0 to 2 pixels into
// their planes; the key black as well, the value of the byte that pixel
// lanes add to each pixel.
TEST_F(KeyMirrorSpans, Bgr24KeysAtEveryPlaceOfABlock) {
  constexpr int32_t kPlaneWidth = 3 * 64 + 40, kRows = 162;
  for (const uint32_t key : {kKey, 0u})
  for (const KeyCase c : {KeyCase{1, 3, 3, false, false}, KeyCase{2, 3, 3, false, false},
                          KeyCase{1, 3, 3, true, false}, KeyCase{2, 3, 3, true, false}}) {
    for (int32_t width : {1, 2, 5, 6, 15, 16, 17, 21, 22, 31, 32, 33, 42, 43, 63, 64, 65, 127, 128, 129, 191, 192,
                          193, kPlaneWidth - 2}) {
      for (int32_t start = 0; start < 3; ++start) {
        const int32_t left = start, from = 2 - start;
        Plane* src = MakePlane(1, kPlaneWidth, kRows, 24);
        Plane* base = MakePlane(2, kPlaneWidth, kRows, 24);
        Plane* keyed = c.mode == 1 ? src : base;
        const int32_t keyed_start = c.mode == 1 ? from : left;
        for (int32_t y = 0; y < kRows; ++y)
          for (int32_t x = 0; x < kPlaneWidth; ++x) {
            const int32_t at = x - keyed_start;
            PutPixel(src, x, y, OtherPixel(3, x, y));
            PutPixel(base, x, y, OtherPixel(3, y, x));
            if (at >= 0) PutPixel(keyed, x, y, KeyOrNear(3, x, y, BlockPattern(y) >> (at % 64) & 1, key));
          }
        Plane* columns = MakePlane(3, kPlaneWidth, kRows, 24);
        std::memcpy(columns->pixels, base->pixels, base->ImageBytes());
        UseForm(kSse2);
        for (int32_t j = 0; j < width; ++j)
          ASSERT_EQ(Blit(c, columns, src, left + j, from + j, 1, 0, kRows, key), 1);
        Plane* rows = MakePlane(4, kPlaneWidth, kRows, 24);
        for (const Form form : kForms) {
          UseForm(form);
          std::memcpy(rows->pixels, base->pixels, base->ImageBytes());
          ASSERT_EQ(Blit(c, rows, src, left, from, width, 0, kRows, key), 1);
          ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes()))
              << "mode " << int(c.mode) << (c.gblit ? " gblit" : " gcopy") << " key " << key << " width " << width
              << " start " << start << " form " << form;
        }
      }
    }
  }
}

// Which pixels of a block of rows are keyed: none, all, about half at
// random, or about one in forty (so that most blocks screen clean and a
// few hold a single hit).
enum class Hits { kNone, kAll, kHalf, kFew };
bool Hit(Hits h, int32_t x, int32_t y) {
  const uint32_t z = uint32_t(x * 0x9E3779B1u) ^ uint32_t(y * 0x85EBCA6Bu + 0x27D4EB2Fu);
  const uint32_t r = (z ^ z >> 15) * 0x2C1B3C6Du >> 16;
  switch (h) {
    case Hits::kNone: return false;
    case Hits::kAll: return true;
    case Hits::kHalf: return r & 1;
    case Hits::kFew: return r % 40 == 0;
  }
  return false;
}

// Blocks of several BGR24 rows, by gcopy and gblit, at every width from 0
// to 100 pixels and at the planes' whole width (rows that follow one
// another in memory), starting 0 to 2 pixels into the planes on either
// side: each form gives the bytes of the same block drawn one column at a
// time by SSE2.
TEST_F(KeyMirrorSpans, Bgr24KeyBlocksOfEveryWidth) {
  constexpr int32_t kPlaneWidth = 104, kRows = 5;
  for (const Hits hits : {Hits::kNone, Hits::kAll, Hits::kHalf, Hits::kFew})
  for (const uint32_t key : {kKey, 0u})
  for (const KeyCase c : {KeyCase{1, 3, 3, false, false}, KeyCase{2, 3, 3, false, false},
                          KeyCase{1, 3, 3, true, false}, KeyCase{2, 3, 3, true, false}}) {
    Plane* src = MakePlane(1, kPlaneWidth, kRows, 24);
    Plane* base = MakePlane(2, kPlaneWidth, kRows, 24);
    Plane* keyed = c.mode == 1 ? src : base;
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kPlaneWidth; ++x) {
        PutPixel(src, x, y, OtherPixel(3, x, y));
        PutPixel(base, x, y, OtherPixel(3, y, x));
        PutPixel(keyed, x, y, KeyOrNear(3, x, y, Hit(hits, x, y), key));
      }
    Plane* columns = MakePlane(3, kPlaneWidth, kRows, 24);
    Plane* rows = MakePlane(4, kPlaneWidth, kRows, 24);
    for (int32_t start = 0; start < 3; ++start)
      for (int32_t width = 0; width <= 101; ++width) {
        // 101 stands for the planes' whole width, from their first column.
        const bool whole = width == 101;
        const int32_t w = whole ? kPlaneWidth : width, left = whole ? 0 : start, from = whole ? 0 : 2 - start;
        if (whole && start != 0) continue;
        std::memcpy(columns->pixels, base->pixels, base->ImageBytes());
        UseForm(kSse2);
        for (int32_t j = 0; j < w; ++j) ASSERT_EQ(Blit(c, columns, src, left + j, from + j, 1, 0, kRows, key), 1);
        for (const Form form : kForms) {
          UseForm(form);
          std::memcpy(rows->pixels, base->pixels, base->ImageBytes());
          Blit(c, rows, src, left, from, w, 0, kRows, key);
          ASSERT_EQ(0, std::memcmp(rows->pixels, columns->pixels, rows->ImageBytes()))
              << "mode " << int(c.mode) << (c.gblit ? " gblit" : " gcopy") << " key " << key << " hits "
              << int(hits) << " width " << w << " start " << start << " form " << form;
        }
      }
  }
}

// Blocks of a BGR24 plane drawn onto the same plane, shifted across and
// down or up: their rows meeting their source rows (which the vector form
// of a whole block leaves to the row walk, its blocks reading ahead of
// what it writes), just clear of them, and far from them. Each form gives
// the bytes of the same rows drawn one at a time, top down, by SSE2.
TEST_F(KeyMirrorSpans, Bgr24KeyBlocksOntoTheirOwnPlane) {
  constexpr int32_t kPlaneWidth = 120, kRows = 24, kBlockRows = 6, kMiddle = 9, kMargin = 40;
  for (const uint32_t key : {kKey, 0u})
  for (const KeyCase c : {KeyCase{1, 3, 3, false, false}, KeyCase{2, 3, 3, false, false},
                          KeyCase{1, 3, 3, true, false}, KeyCase{2, 3, 3, true, false}})
  for (const Form form : kForms)
  for (const int32_t down : {-9, -6, -5, -1, 0, 1, 5, 6, 9})
  for (const int32_t across : {-40, -3, 0, 3, 40})
  for (const int32_t width : {33, 64, kPlaneWidth - kMargin}) {
    const int32_t from = across < 0 ? kMargin : 0, to = from + across;
    Plane* a = MakePlane(1, kPlaneWidth, kRows, 24);
    Plane* b = MakePlane(2, kPlaneWidth, kRows, 24);
    for (Plane* p : {a, b})
      for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < kPlaneWidth; ++x) PutPixel(p, x, y, KeyOrNear(3, x, y, Hit(Hits::kHalf, x, y), key));
    UseForm(form);
    ASSERT_EQ(BlitRows(c, a, a, to, kMiddle + down, from, kMiddle, width, kBlockRows, key), 1);
    UseForm(kSse2);
    for (int32_t y = 0; y < kBlockRows; ++y)
      ASSERT_EQ(BlitRows(c, b, b, to, kMiddle + down + y, from, kMiddle + y, width, 1, key), 1);
    ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
        << "mode " << int(c.mode) << (c.gblit ? " gblit" : " gcopy") << " key " << key << " down " << down
        << " across " << across << " width " << width << " form " << form;
  }
}

// A row drawn onto its own plane, shifted either way by more than a
// register's worth of bytes and by less: the vector loops must give what
// the pixel walk gives, each pixel seeing the ones written before it. The
// shorter run (three blocks of 32 and one pixel) is also shifted to just
// clear of its source and to one pixel short of that.
TEST_F(KeyMirrorSpans, RunsOntoTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kRow = 300, kMargin = 100;
  for (const KeyCase& c : kKeyCases) {
    if (c.sb != c.db) continue;
    for (const Form form : kForms)
    for (const int32_t width : {kRow - kMargin, 97}) {
      for (int32_t shift : {-100, -98, -97, -96, -65, -64, -63, -40, -33, -32, -22, -21, -17, -16, -11, -3, 0, 3, 11,
                            16, 17, 21, 22, 32, 33, 40, 63, 64, 65, 96, 97, 98, 100}) {
        Plane* a = MakePlane(1, kRow, 1, c.db * 8);
        Plane* b = MakePlane(2, kRow, 1, c.db * 8);
        // Keyed and unkeyed pixels mixed (the pattern of a lower row), so
        // that a pixel read before its time gives other bytes.
        for (Plane* p : {a, b})
          for (int32_t x = 0; x < kRow; ++x) PutPixel(p, x, 0, KeyOrNear(c.db, x, 0, MatchPattern(x, 7) >> (x % 8) & 1));
        const int32_t from = shift < 0 ? kMargin : 0, to = shift < 0 ? kMargin + shift : shift;
        UseForm(form);
        ASSERT_EQ(Blit(c, a, a, to, from, width, 0, 1), 1);
        UseForm(kSse2);
        for (int32_t j = 0; j < width; ++j)
          ASSERT_EQ(Blit(c, b, b, c.mirrored ? to + width - 1 - j : to + j, from + j, 1, 0, 1), 1);
        ASSERT_EQ(0, std::memcmp(a->pixels, b->pixels, a->ImageBytes()))
            << "mode " << int(c.mode) << " " << c.sb << "->" << c.db << (c.gblit ? " gblit" : " gcopy")
            << (c.mirrored ? " mirrored" : "") << " width " << width << " shift " << shift << " form " << form;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
