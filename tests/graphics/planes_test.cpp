/*
 * Drives the plane table through the script builtins and checks both the values they return and
 * the Plane objects behind them. A case makes planes under fixed numbers with MakePlane, passes
 * 32-bit arguments to Call and reads records back from script memory. Numbers below 1024 name
 * table entries, while galloc takes a larger first argument as the address of a slot that receives
 * the number it picked. Entries last from one call to the next within a test, so the order of the
 * galloc, gattach and gfree calls decides what the later checks see.
 */
#include <gtest/gtest.h>

#include "graphics/color.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "support/error_capture.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;

class Planes : public GraphicsTest {};

TEST_F(Planes, CreatedPlaneLayout) {
  // Rows are padded to 4 bytes and stored bottom up. Three pixels of 3 bytes take 9 bytes, so the
  // pitch is 12; the top row starts at offset 12 and the bottom row at 0.
  Plane* p = MakePlane(5, 3, 2, 24);
  EXPECT_EQ(p->pitch, 12);
  EXPECT_EQ(p->rows[0], 12);
  EXPECT_EQ(p->rows[1], 0);
  uint32_t header[10];
  std::memcpy(header, p->header, 40);
  EXPECT_EQ(header[0], 40u);
  EXPECT_EQ(header[1], 3u);
  EXPECT_EQ(header[2], 2u);
  EXPECT_EQ(header[3], 1u | 24u << 16);
  EXPECT_EQ(header[5], 24u);
  EXPECT_EQ(header[8], 0u);
  // 33 one-bit pixels need 5 bytes, which round up to 8.
  EXPECT_EQ(MakePlane(6, 33, 1, 1)->pitch, 8);
  EXPECT_EQ(MakePlane(7, 3, 1, 4)->pitch, 4);
  EXPECT_EQ(MakePlane(8, 3, 1, 16)->pitch, 8);
}

TEST_F(Planes, DefaultColourTables) {
  Plane* p8 = MakePlane(1, 1, 1, 8);
  const uint32_t steps[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (uint32_t i = 0; i < 256; ++i) {
    // The index holds three red, three green and two blue bits. Index 250 has red 7, green 6 and
    // blue 2, which gives 0xFFDAAA.
    uint32_t want = steps[(i >> 5) & 7] << 16 | steps[(i >> 2) & 7] << 8 | (i & 3) * 85;
    ASSERT_EQ(p8->Palette()[i], want) << i;
  }
  Plane* p1 = MakePlane(2, 1, 1, 1);
  EXPECT_EQ(p1->Palette()[0], 0u);
  EXPECT_EQ(p1->Palette()[1], 0xFFFFFFu);
  Plane* p4 = MakePlane(3, 1, 1, 4);
  EXPECT_EQ(p4->Palette()[0], 0u);
  EXPECT_EQ(p4->Palette()[4], 0x7F0000u);   // red level 1
  EXPECT_EQ(p4->Palette()[9], 0xFFFFFFu);  // levels 2, 2, 3
  EXPECT_EQ(p4->Palette()[8], 0xFFFFFFu);
  EXPECT_EQ(p4->Palette()[15], 0xFFFFFFu);
}

TEST_F(Planes, GallocWithAddressTakesHighestFreeNumbers) {
  ScriptAddr slot = Block(4);
  ASSERT_EQ(Call("galloc", {slot, 4, 4, 8}), 1u);
  uint32_t n = 0;
  Mem().Read32(slot, n);
  EXPECT_EQ(n, 1023u);
  ASSERT_EQ(Call("galloc", {slot, 4, 4, 8}), 1u);
  Mem().Read32(slot, n);
  EXPECT_EQ(n, 1022u);
  // An address outside script memory is refused like any bad address.
  EXPECT_EQ(Call("galloc", {0xFFFFFFF0u, 4, 4, 8}), 0u);
  EXPECT_EQ(Call("galloc", {1024, 4, 4, 8}), 0u);
  // The refused calls must not leave a plane behind in the next free entry.
  EXPECT_EQ(GetPlane(1021), nullptr);
}

TEST_F(Planes, FullTableWritesMinusOne) {
  for (uint32_t n = 0; n < kPlaneCount; ++n) {
    // Entries already in use are kept; only the empty ones are filled.
    if (!GetPlane(n)) MakePlane(n, 1, 1, 8);
  }
  ScriptAddr slot = Block(4);
  EXPECT_EQ(Call("galloc", {slot, 4, 4, 8}), 0u);
  uint32_t n = 0;
  Mem().Read32(slot, n);
  EXPECT_EQ(n, 0xFFFFFFFFu);
}

TEST_F(Planes, CreationFailureShowsMessageAndEmptiesEntry) {
  MakePlane(9, 2, 2, 8);
  test::ErrorCapture errors(1);
  // Each call fails for another reason: an odd depth, a negative height, and a size of 2^42 bytes
  // that does not fit 32 bits. Entry 9 held a plane before, so the last check shows that failing
  // also drops the old one.
  EXPECT_EQ(Call("galloc", {9, 4, 4, 7}), 0u);
  EXPECT_EQ(Call("galloc", {9, 4, static_cast<uint32_t>(-4), 8}), 0u);
  EXPECT_EQ(Call("galloc", {9, 1 << 20, 1 << 20, 32}), 0u);
  auto texts = errors.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "CreatePlane : 仮想画面の作成に失敗しました。");
  EXPECT_EQ(GetPlane(9), nullptr);
}

TEST_F(Planes, FreeKeepsPagesAndClearsAttachments) {
  MakePlane(3, 4, 4, 8);
  MakePlane(7, 4, 4, 8);
  EXPECT_EQ(Call("gattach", {3, 7}), 1u);
  EXPECT_EQ(GetAttachedPlane(3), GetPlane(7));
  EXPECT_EQ(Call("gfree", {7}), 1u);
  EXPECT_EQ(GetAttachedPlane(3), nullptr);
  // Attaching an empty entry succeeds, because gattach checks the range of the number and not
  // whether a plane is there.
  EXPECT_EQ(Call("gattach", {3, 7}), 1u);
  Call("gfree", {7});
  // The attachment follows the entry: a new plane 7 is plane 3's mask.
  EXPECT_EQ(Call("gattach", {3, 7}), 1u);
  EXPECT_EQ(Call("gfree", {7}), 1u);
  Call("gattach", {3, 7});
  MakePlane(7, 2, 2, 8);
  EXPECT_EQ(GetAttachedPlane(3), GetPlane(7));

  Call("gattach", {0, 3});
  EXPECT_EQ(Call("gfree", {0}), 1u);  // the active page stays
  EXPECT_NE(GetPlane(0), nullptr);
  EXPECT_EQ(GetAttachedPlane(0), nullptr);
  EXPECT_EQ(Call("gfree", {1024}), 0u);
  EXPECT_EQ(Call("gfree", {0xFFFFFFFFu}), 0u);
  EXPECT_EQ(Call("gattach", {3, 1024}), 0u);
  EXPECT_EQ(Call("gdetach", {3}), 1u);
  EXPECT_EQ(Call("gdetach", {1024}), 0u);
  EXPECT_EQ(Call("ginit", {}), 1u);
  EXPECT_EQ(GetPlane(3), nullptr);
  EXPECT_NE(GetPlane(0), nullptr);
}

TEST_F(Planes, InfoRecord) {
  Plane* p = MakePlane(4, 640, 480, 24);
  ScriptAddr info = Block(24);
  EXPECT_EQ(Call("ginfo", {4, info}), 1u);
  int32_t f[6];
  Mem().ReadRaw(info, f, sizeof f);
  EXPECT_EQ(f[0], 640);
  EXPECT_EQ(f[1], 480);
  EXPECT_EQ(f[2], 24);
  // The record gives the top row, which is last in memory, with a negative step: 640 pixels of 3
  // bytes make 1920 bytes a row, and 479 rows lie below it.
  EXPECT_EQ(static_cast<uint32_t>(f[3]), p->bits + 479u * 1920u);
  EXPECT_EQ(f[4], -1920);
  EXPECT_EQ(static_cast<uint32_t>(f[5]), p->info + 40);
  // The top row's address reaches the pixels through script memory.
  PutPixel(p, 2, 0, 0x123456);
  uint8_t b = 0;
  Mem().Read8(static_cast<uint32_t>(f[3]) + 6, b);
  EXPECT_EQ(b, 0x56);
  // An empty entry is no error: the call returns 1 and zeroes the record.
  EXPECT_EQ(Call("ginfo", {200, info}), 1u);
  Mem().ReadRaw(info, f, sizeof f);
  for (int32_t v : f) EXPECT_EQ(v, 0);
  EXPECT_EQ(Call("ginfo", {4, 0}), 1u);
}

TEST_F(Planes, GetPixelByDepth) {
  Plane* p16 = MakePlane(1, 2, 1, 16);
  PutPixel(p16, 0, 0, 0x7FFF);
  PutPixel(p16, 1, 0, 0x0421);
  EXPECT_EQ(Call("getpixel", {1, 0, 0}), 0xFFFFFFu);
  EXPECT_EQ(Call("getpixel", {1, 1, 0}), 0x080808u);
  EXPECT_EQ(Call("getpixel", {1, 2, 0}), 0u);
  EXPECT_EQ(Call("getpixel", {1, static_cast<uint32_t>(-1), 0}), 0u);
  Plane* p1 = MakePlane(2, 9, 1, 1);
  // The leftmost pixel is the highest bit, so 0x40 sets pixel 1 and leaves pixel 0 clear.
  p1->pixels[0] = 0x40;
  EXPECT_EQ(Call("getpixel", {2, 1, 0}), 0xFFFFFFu);
  EXPECT_EQ(Call("getpixel", {2, 0, 0}), 0u);
  Plane* p4 = MakePlane(3, 2, 1, 4);
  p4->pixels[0] = 0x4F;
  EXPECT_EQ(Call("getpixel", {3, 0, 0}), 0x7F0000u);
  EXPECT_EQ(Call("getpixel", {3, 1, 0}), 0xFFFFFFu);
  Plane* p8 = MakePlane(4, 1, 1, 8);
  p8->Palette()[9] = 0xAB123456;
  p8->pixels[0] = 9;
  EXPECT_EQ(Call("getpixel", {4, 0, 0}), 0x123456u);
  Plane* p32 = MakePlane(5, 1, 1, 32);
  PutPixel(p32, 0, 0, 0xFF102030);
  EXPECT_EQ(Call("getpixel", {5, 0, 0}), 0x102030u);
  EXPECT_EQ(Call("getpixel", {6, 0, 0}), 0u);
}

TEST_F(Planes, ClipRules) {
  Plane* p = MakePlane(1, 640, 480, 8);
  // Swapped corners are put in order first and then cut to the plane: 700 to 10 becomes 10 to 640.
  EXPECT_EQ(Call("gclip", {1, PutRect(700, 500, 10, 20)}), 1u);
  EXPECT_EQ(p->clip.left, 10);
  EXPECT_EQ(p->clip.top, 20);
  EXPECT_EQ(p->clip.right, 640);
  EXPECT_EQ(p->clip.bottom, 480);
  EXPECT_EQ(Call("gclip", {1, PutRect(-5, -5, 800, 900)}), 1u);
  EXPECT_EQ(p->clip.left, 0);
  EXPECT_EQ(p->clip.right, 640);
  EXPECT_EQ(Call("gclip", {1, PutRect(700, 10, 800, 20)}), 1u);
  // A rectangle wholly outside is accepted and leaves left greater than right, which marks an
  // empty clip.
  EXPECT_GT(p->clip.left, p->clip.right);
  EXPECT_EQ(Call("gclip", {1, 0}), 1u);
  EXPECT_EQ(p->clip.right, 640);
  EXPECT_EQ(Call("gclip", {2, 0}), 0u);
}

TEST_F(Planes, PaletteRanges) {
  ScriptAddr arr = Block(4 * 16);
  // 0xFFFFFFFF selects the script palette instead of a plane. Ten entries from 250 are cut to the
  // six that exist.
  EXPECT_EQ(Call("ggetpal", {0xFFFFFFFFu, 250, 10, arr}), 6u);
  uint32_t w = 0;
  Mem().Read32(arr, w);
  EXPECT_EQ(w, 0xFFFFFFu & ((7u * 255 / 7) << 16 | (6u * 255 / 7) << 8 | 2u * 85));
  MakePlane(1, 2, 2, 24);
  EXPECT_EQ(Call("ggetpal", {1, 0, 4, arr}), 0u);
  Plane* p4 = MakePlane(2, 2, 2, 4);
  uint32_t words[3] = {0x111111, 0x222222, 0x333333};
  // A 4-bit plane has 16 entries, so only 14 and 15 are written and the third word goes unused.
  EXPECT_EQ(Call("gsetpal", {2, 14, 3, Put(words, sizeof words)}), 2u);
  EXPECT_EQ(p4->Palette()[15], 0x222222u);
  EXPECT_EQ(Call("gsetpal", {2, 16, 1, arr}), 0u);
  EXPECT_EQ(Call("gsetpal", {2, 256, 1, arr}), 0u);
  EXPECT_EQ(Call("gsetpal", {2, 0, 0, arr}), 0u);
  EXPECT_EQ(Call("gsetpal", {3, 0, 1, arr}), 0u);
  EXPECT_EQ(Call("gsetpal", {0xFFFFFFFFu, 255, 1, Put(words, 4)}), 1u);
  EXPECT_EQ(ScriptPalette[255], 0x111111u);
  EXPECT_EQ(Call("gsetpal", {2, 0, 4, 0x10u}), 0u);  // an unreadable array
}

}  // namespace
}  // namespace qelm
