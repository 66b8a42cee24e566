// gcopy's clipping rule, its refusals, where the fast route and the general
// route give different pictures, and gfill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/config.h"
#include "graphics/blend.h"
#include "graphics/blitter_objects.h"
#include "graphics/color.h"
#include "graphics/copy_blit.h"
#include "graphics/kernels/kernel_tables.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// Drives gcopy, gblit and gfill by name through the script interface, on planes of a few pixels,
// and compares the raw destination pixels with worked values or with the other route's picture. A
// test makes its planes under small numbers, writes pixels, stores an optional blend record with
// Blend, and passes the plane numbers and the record's address to Call. A zero rectangle or blend
// address stands for the whole plane and a plain copy. The MMX setting, the blitter object, the
// colour mapping and attached planes steer which routine draws and how, so they must be set before
// the call they are meant to affect.
class CopyFrontTest : public test::CopyRoutineTest {
 protected:
  // The argument order differs from the record's: amount comes last here but sits before key and
  // color in BlendParam. Blend(10, 200, 0, 0x00FF8000, 0) therefore means alpha 200, key 0, tint
  // 0x00FF8000, amount 0.
  ScriptAddr Blend(uint8_t mode, uint8_t alpha = 0, uint32_t key = 0, uint32_t color = 0, uint8_t amount = 0) {
    BlendParam bp{mode, 0, alpha, amount, key, color};
    return Put(&bp, sizeof bp);
  }
  // A source whose pixel (x, y) holds 0x5A00yyxx + 1.
  Plane* NumberedSource(uint32_t n, int32_t w, int32_t h, int32_t bpp) {
    Plane* p = MakePlane(n, w, h, bpp);
    for (int32_t y = 0; y < h; ++y) {
      // Each pixel differs from its neighbours, so a copy that is off by one shows up: pixel (3,
      // 2) holds 0x5A000204. The + 1 keeps the low byte non-zero, which tells pixel (0, 0) from an
      // untouched one, and the 0x5A on top shows whether the fourth byte was copied.
      for (int32_t x = 0; x < w; ++x) PutPixel(p, x, y, 0x5A000000u | uint32_t(y) << 8 | uint32_t(x + 1));
    }
    return p;
  }
};

struct ClipCase {
  const char* name;
  PlaneRect dst_clip;            // of the 64 x 48 destination
  int32_t x, y;
  PlaneRect src;                 // of the 16 x 12 source
  bool source_clip_narrowed;     // the source's own clip set to (0, 0, 1, 1)
  int result;
  // Half open like the other rectangles; empty in the rows whose result is 0, where the whole
  // destination must stay untouched.
  PlaneRect drawn;               // destination pixels written
  int32_t src_x0, src_y0;        // the source pixel at drawn's top-left
};

TEST_F(CopyFrontTest, ClippingRule) {
  // Each cut of the source's left or top moves the destination by the same amount. In "both",
  // cutting source x from -1 to 0 moves the left edge from 10 to 11; the clip at 12 then takes one
  // more column, so drawing starts at 12 with source x 1 and ends at 11 + 8 = 19.
  const ClipCase cases[] = {
      {"inside", {0, 0, 64, 48}, 10, 5, {0, 0, 8, 4}, false, 1, {10, 5, 18, 9}, 0, 0},
      {"source cut on the left and top", {0, 0, 64, 48}, 10, 10, {-3, -2, 5, 4}, false, 1, {13, 12, 18, 16}, 0, 0},
      {"source cut on the right and bottom", {0, 0, 64, 48}, 0, 0, {12, 9, 20, 15}, false, 1, {0, 0, 4, 3}, 12, 9},
      {"destination clip", {12, 12, 20, 20}, 10, 10, {0, 0, 8, 8}, false, 1, {12, 12, 18, 18}, 2, 2},
      {"both", {12, 0, 64, 48}, 10, 0, {-1, 0, 8, 2}, false, 1, {12, 0, 19, 2}, 1, 0},
      {"negative position", {0, 0, 64, 48}, -5, -3, {0, 0, 10, 10}, false, 1, {0, 0, 5, 7}, 5, 3},
      {"the source's own clip plays no part", {0, 0, 64, 48}, 2, 2, {0, 0, 4, 4}, true, 1, {2, 2, 6, 6}, 0, 0},
      {"outside the destination clip", {0, 0, 10, 10}, 20, 20, {0, 0, 4, 4}, false, 0, {0, 0, 0, 0}, 0, 0},
      {"outside the source", {0, 0, 64, 48}, 0, 0, {16, 0, 20, 4}, false, 0, {0, 0, 0, 0}, 0, 0},
      {"reversed source rectangle", {0, 0, 64, 48}, 0, 0, {8, 0, 0, 4}, false, 0, {0, 0, 0, 0}, 0, 0},
  };
  // With the blitter in use, constant alpha on 32-bit planes would mix the fourth byte too, and
  // the expectation below for mode 3 would not hold.
  Config().mmx = 0;
  // The plain copy and two routines of the other families follow one rule.
  const uint8_t modes[] = {0, 3, 13};
  // At alpha 255 onto a zeroed destination, constant alpha and addition both give the source
  // colour itself, so one expected picture serves the three modes.
  for (uint8_t mode : modes) {
    for (const ClipCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      Plane* src = NumberedSource(1, 16, 12, 32);
      Plane* dst = MakePlane(2, 64, 48, 32);
      // If the source's clip were obeyed, the 4 x 4 copy of that case would shrink to a single
      // pixel.
      if (c.source_clip_narrowed) {
        PlaneRect narrow{0, 0, 1, 1};
        SetPlaneClip(src, &narrow);
      }
      SetPlaneClip(dst, &c.dst_clip);
      ScriptAddr rect = PutRect(c.src.left, c.src.top, c.src.right, c.src.bottom);
      // Negative positions travel as their two's complement bits, so -5 is passed as 0xFFFFFFFB.
      ASSERT_EQ(Call("gcopy", {2, uint32_t(c.x), uint32_t(c.y), 1, rect, Blend(mode, 255)}), uint32_t(c.result));
      for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
          bool in = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
          uint32_t want = 0;
          if (in) {
            uint32_t s = RawPixel(src, c.src_x0 + x - c.drawn.left, c.src_y0 + y - c.drawn.top);
            want = mode == 0 ? s : (s & 0xFFFFFF);  // the blends leave the fourth byte
          }
          // The loop covers the whole 64 x 48 plane, so a stray write outside the expected block
          // fails as surely as a missing one inside it.
          ASSERT_EQ(RawPixel(dst, x, y), want) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(CopyFrontTest, Refusals) {
  // Planes 1 and 2 form a valid pair, plane 3 has a depth gcopy does not take on either side, and
  // plane 9 is never made.
  MakePlane(1, 8, 8, 32);
  MakePlane(2, 8, 8, 32);
  MakePlane(3, 8, 8, 4);
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(36)}), 0u);
  if (KernelRowBuilt(27)) {
    EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(35)}), 1u);
  }
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 9, 0, 0}), 0u);
  EXPECT_EQ(Call("gcopy", {9, 0, 0, 1, 0, 0}), 0u);
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 3, 0, 0}), 0u);
  EXPECT_EQ(Call("gcopy", {3, 0, 0, 1, 0, 0}), 0u);
  // The same pair of planes does copy with plain arguments, so the refusals around this line come
  // from the one argument that was changed.
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0}), 1u);
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0xFFFFFFF0u, 0}), 0u);  // unreadable rectangle
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0xFFFFFFF0u}), 0u);  // unreadable blend record
}

TEST_F(CopyFrontTest, PlainCopyOf24BitOnto32BitSetsTheFourthByteUnlikeGblit) {
  Plane* src = MakePlane(1, 4, 2, 24);
  Plane* dst = MakePlane(2, 4, 2, 32);
  PutPixel(src, 1, 1, 0x123456);
  PutPixel(dst, 1, 1, 0x77000000);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 1, 1), 0xFF123456u);
  // The first copy left 0xFF in the fourth byte; it is put back to 0x77 so that a kept byte can be
  // told from a set one.
  PutPixel(dst, 1, 1, 0x77000000);
  // The argument order changes between the two calls: gcopy takes destination, x, y, source,
  // rectangle, blend, while gblit takes the source third and the blend record fifth.
  ASSERT_EQ(Call("gblit", {2, 0, 1, 0, 0, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 1, 1), 0x77123456u);
}

TEST_F(CopyFrontTest, EightBitCopyGoesGeneralWithColorMapping) {
  Plane* src = MakePlane(1, 4, 1, 8);
  Plane* dst = MakePlane(2, 4, 1, 8);
  PutPixel(src, 2, 0, 77);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 2, 0), 77u);
  // Mapped through the (still empty) inverse colour map, every index is 0.
  SetColorMapping(1);
  // 5 is neither the source index 77 nor the expected 0, so a 0 afterwards must have been written
  // by the mapped copy.
  PutPixel(dst, 2, 0, 5);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0}), 1u);
  EXPECT_EQ(RawPixel(dst, 2, 0), 0u);
  SetColorMapping(0);
}

TEST_F(CopyFrontTest, ConstantAlphaZeroSucceedsOnTheFastRouteOnly) {
  MakePlane(1, 4, 4, 32);
  MakePlane(2, 4, 4, 32);
  MakePlane(3, 4, 4, 16);
  // A visible alpha at (100, 100) would be clipped away on a 4 x 4 plane and return 0; alpha 0
  // reports success all the same.
  EXPECT_EQ(Call("gcopy", {2, 100, 100, 1, 0, Blend(3, 0)}), 1u);  // even outside the plane
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(4, 0)}), 1u);
  EXPECT_EQ(Call("gblit", {2, 0, 1, 0, Blend(3, 0), 0}), 0u);
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 3, 0, Blend(3, 0)}), 0u);  // 16 to 32 takes the general blit
}

TEST_F(CopyFrontTest, SourceAlphaRoutes) {
  // Mode 7 from 32 bits: onto 32 bits the general blit (as gblit draws it),
  // onto 24 bits the fast rule (alpha 128 mixes M(128, s) + M(127, d)).
  if (!KernelRowBuilt(7)) GTEST_SKIP() << "the general blit has no source-alpha row yet";
  Plane* src = MakePlane(1, 2, 1, 32);
  Plane* d32 = MakePlane(2, 2, 1, 32);
  Plane* d24 = MakePlane(3, 2, 1, 24);
  Plane* g32 = MakePlane(4, 2, 1, 32);
  PutPixel(src, 0, 0, 0x80FF0040);
  PutPixel(src, 1, 0, 0xFF102030);
  for (Plane* d : {d32, d24, g32}) {
    // The three destinations start with the same colours, so a difference between them can come
    // only from the route that drew them.
    PutPixel(d, 0, 0, 0x00204080);
    PutPixel(d, 1, 0, 0x00204080);
  }
  ScriptAddr bp = Blend(7, 255);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, bp}), 1u);
  ASSERT_EQ(Call("gblit", {4, 0, 1, 0, bp, 0}), 1u);
  // On 32 bits the two routes are compared with each other rather than with a formula, so the test
  // does not depend on how the general blit rounds.
  EXPECT_EQ(RawPixel(d32, 0, 0), RawPixel(g32, 0, 0));
  EXPECT_EQ(RawPixel(d32, 1, 0), RawPixel(g32, 1, 0));
  ASSERT_EQ(Call("gcopy", {3, 0, 0, 1, 0, bp}), 1u);
  auto m = [](uint32_t w, uint32_t v) { return (w * v + 128) / 255; };
  // Works out to 0x902060: red 128 + 16, green 0 + 32, blue 32 + 64. The second source pixel has
  // alpha 255 and must arrive unchanged.
  uint32_t want = (m(128, 0xFF) + m(127, 0x20)) << 16 | (m(128, 0x00) + m(127, 0x40)) << 8 | (m(128, 0x40) + m(127, 0x80));
  EXPECT_EQ(RawPixel(d24, 0, 0), want);
  EXPECT_EQ(RawPixel(d24, 1, 0), 0x102030u);
}

TEST_F(CopyFrontTest, SourceAlphaTintAlwaysGoesGeneral) {
  if (!KernelRowBuilt(7)) GTEST_SKIP() << "the general blit has no source-alpha row yet";
  Plane* src = MakePlane(1, 3, 1, 32);
  Plane* a = MakePlane(2, 3, 1, 24);
  Plane* b = MakePlane(3, 3, 1, 24);
  // Two partial alphas and a full one, so both mixing and plain copying are compared.
  PutPixel(src, 0, 0, 0x80FF0040);
  PutPixel(src, 1, 0, 0x40102030);
  PutPixel(src, 2, 0, 0xFFABCDEF);
  for (Plane* d : {a, b}) PutPixel(d, 0, 0, 0x204080), PutPixel(d, 1, 0, 0x112233), PutPixel(d, 2, 0, 0x445566);
  ScriptAddr bp = Blend(10, 200, 0, 0x00FF8000, 0);  // amount 0: as mode 7, which has a fast 32-to-24 cell
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, bp}), 1u);
  ASSERT_EQ(Call("gblit", {3, 0, 1, 0, bp, 0}), 1u);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(RawPixel(a, x, 0), RawPixel(b, x, 0)) << x;
}

TEST_F(CopyFrontTest, MaskedCopiesUseTheAttachedPlane) {
  Plane* src = MakePlane(1, 6, 2, 24);
  Plane* dst = MakePlane(2, 6, 2, 24);
  // Covers only x 0 to 3 of row 0, which leaves source pixels outside it to the right and below.
  Plane* mask = MakePlane(3, 4, 1, 8);  // smaller than the source
  for (int32_t x = 0; x < 6; ++x) {
    PutPixel(src, x, 0, 0xFFFFFF), PutPixel(src, x, 1, 0xFFFFFF);
  }
  PutPixel(mask, 0, 0, 255), PutPixel(mask, 1, 0, 128), PutPixel(mask, 2, 0, 0), PutPixel(mask, 3, 0, 255);
  // The source comes first and its mask second; gcopy then finds the mask through the source
  // plane, with no argument of its own.
  ASSERT_EQ(Call("gattach", {1, 3}), 1u);
  Config().mmx = 1;
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(7, 255)}), 1u);
  EXPECT_EQ(RawPixel(dst, 0, 0), 0xFFFFFFu);
  // 128 + (128 >> 7) = 129, and 129 * 255 >> 8 = 128, which is 0x80.
  EXPECT_EQ(RawPixel(dst, 1, 0), 0x808080u);  // weight 129 of 256
  EXPECT_EQ(RawPixel(dst, 2, 0), 0u);
  EXPECT_EQ(RawPixel(dst, 3, 0), 0xFFFFFFu);
  EXPECT_EQ(RawPixel(dst, 4, 0), 0u);  // beyond the mask's width
  EXPECT_EQ(RawPixel(dst, 0, 1), 0u);  // beyond the mask's height
  Config().mmx = 0;
  // The pixel already holds the value expected next, so it is cleared; otherwise a call that drew
  // nothing would pass.
  PutPixel(dst, 1, 0, 0);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(7, 255)}), 1u);
  EXPECT_EQ(RawPixel(dst, 1, 0), 0x808080u);  // M(128, 255) + M(127, 0) = 128
  // A mask plane that is not 8-bit makes the mask routines fail.
  MakePlane(3, 4, 1, 16);
  EXPECT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(7, 255)}), 0u);
}

// Every pair of 5-bit values in every field, with and without bit 15.
TEST_F(CopyFrontTest, SixteenBitAddAndSubtractSaturateEachField) {
  // Puts one value in all three fields, so fields(1) is 0x0421. A carry or borrow leaking from one
  // field into the next would make the fields unequal.
  auto fields = [](uint32_t v) { return v << 10 | v << 5 | v; };
  for (uint8_t mode : {13, 14}) {
    for (uint8_t alpha : {255, 200}) {
      Plane* src = MakePlane(1, 32, 32, 16);
      Plane* dst = MakePlane(2, 32, 32, 16);
      for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
          // x is the source value and y the destination value, so 32 x 32 pixels hold all 1024
          // pairs. Bit 15 follows bit 0 of x here and bit 1 of y below, which gives its four
          // combinations.
          PutPixel(src, x, y, fields(uint32_t(x)) | (x & 1 ? 0x8000u : 0));
          PutPixel(dst, x, y, fields(uint32_t(y)) | (y & 2 ? 0x8000u : 0));
        }
      }
      ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(mode, alpha)}), 1u);
      for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
          // Partial alpha is cut to five bits before scaling: 200 >> 3 = 25, so a source of 31
          // counts as 25 * 31 / 32 = 24. On a destination of 10, adding gives 34, held at 31, and
          // subtracting gives -14, held at 0.
          int t = alpha == 255 ? x : (alpha >> 3) * x / 32;
          uint32_t v = uint32_t(mode == 13 ? std::min(y + t, 31) : std::max(y - t, 0));
          uint32_t top = 0;
          // Bit 15 follows its own rule: full-alpha addition leaves the exclusive or of both bits,
          // partial addition keeps the destination's, and subtraction clears it.
          if (mode == 13) top = alpha == 255 ? ((x & 1) != 0) != ((y & 2) != 0) : (y & 2) != 0;
          ASSERT_EQ(RawPixel(dst, x, y), fields(v) | top << 15) << int(mode) << " alpha " << int(alpha) << " " << x << "," << y;
        }
      }
    }
  }
}

// The blitter object is used only while "MMX" is on and the holder has one:
// 32-bit constant alpha mixes the fourth byte there and keeps it elsewhere.
TEST_F(CopyFrontTest, TheBlitterRouteNeedsTheSettingAndAnObject) {
  Plane* src = MakePlane(1, 1, 1, 32);
  Plane* dst = MakePlane(2, 1, 1, 32);
  struct Case {
    int32_t mmx;
    bool object;
    // Only the first case mixes: the weight for alpha 128 is 129, and 129 * 255 >> 8 = 0x80. The
    // colour bytes are zero on both sides, so this byte alone tells the routes apart.
    uint32_t fourth;
  } cases[] = {{1, true, 0x80}, {0, true, 0x00}, {1, false, 0x00}};
  for (const Case& c : cases) {
    if (c.object) ChooseBlitter();
    else FreeBlitter();
    Config().mmx = c.mmx;
    PutPixel(src, 0, 0, 0xFF000000u);
    PutPixel(dst, 0, 0, 0x00000000u);
    ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, Blend(3, 128)}), 1u);
    EXPECT_EQ(RawPixel(dst, 0, 0), c.fourth << 24) << c.mmx << " " << c.object;
  }
  // The last case freed the object, so one is put back into the holder.
  ChooseBlitter();
}

// The fast routines clip against the whole source plane; the general blit
// also limits the source to the size of an attached plane, for every mode.
TEST_F(CopyFrontTest, AnAttachedPlaneLimitsOnlyTheGeneralRoute) {
  Plane* src = MakePlane(1, 4, 1, 32);
  Plane* fast = MakePlane(2, 4, 1, 32);
  Plane* general = MakePlane(3, 4, 1, 32);
  MakePlane(4, 2, 1, 8);
  // The grey level grows by 0x10 per pixel, from 0x101010 at x 0 to 0x404040 at x 3, so each value
  // names its source column.
  for (int32_t x = 0; x < 4; ++x) PutPixel(src, x, 0, 0x00101010u * uint32_t(x + 1));
  ASSERT_EQ(Call("gattach", {1, 4}), 1u);
  ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, 0}), 1u);
  ASSERT_EQ(Call("gblit", {3, 0, 1, 0, 0, 0}), 1u);
  // The attached plane is 2 pixels wide: the fast copy still reaches x 3, while the general one
  // ends after x 1.
  EXPECT_EQ(RawPixel(fast, 3, 0), 0x00404040u);
  EXPECT_EQ(RawPixel(general, 1, 0), 0x00202020u);
  EXPECT_EQ(RawPixel(general, 3, 0), 0u);
}

// A pair of depths without key rows (16-bit onto 32-bit, 4-bit pixels):
// the source key refuses it, the destination key draws nothing and reports
// success unless the clipped block is empty.
TEST_F(CopyFrontTest, KeyRoutinesOnPairsWithoutRows) {
  struct Case {
    int32_t src_bpp, dst_bpp, x;
    int src_key, dst_key;
  } cases[] = {
      {16, 32, 0, 0, 1},
      {4, 32, 0, 0, 1},
      {16, 32, 8, 0, 0},  // the block lies outside the destination
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_bpp) + " to " + std::to_string(c.dst_bpp) + " at " + std::to_string(c.x));
    Plane* src = MakePlane(1, 2, 2, c.src_bpp);
    Plane* dst = MakePlane(2, 2, 2, c.dst_bpp);
    // This pixel matches the key passed below and the source is zero, so a destination-key routine
    // that did draw would turn it black.
    PutPixel(dst, 0, 0, 0x00111111u);
    EXPECT_EQ(SrcKeyBlit(dst, c.x, 0, 2, 2, src, 0, 0, 0x00111111u), c.src_key);
    // Success here does not mean that pixels changed: 1 is returned with nothing drawn, and only
    // the block at x 8, clipped to nothing on a 2-pixel-wide plane, gives 0.
    EXPECT_EQ(DstKeyBlit(dst, c.x, 0, 2, 2, src, 0, 0, 0x00111111u), c.dst_key);
    EXPECT_EQ(RawPixel(dst, 0, 0), 0x00111111u);
    EXPECT_EQ(RawPixel(dst, 1, 1), 0u);
  }
  Plane* p = MakePlane(3, 2, 2, 32);
  EXPECT_EQ(DstKeyBlit(nullptr, 0, 0, 2, 2, p, 0, 0, 0), 0);
  EXPECT_EQ(DstKeyBlit(p, 0, 0, 2, 2, nullptr, 0, 0, 0), 0);
}

TEST_F(CopyFrontTest, FillWritesThePixelValueOfEachDepth) {
  Plane* p32 = MakePlane(1, 5, 4, 32);
  Plane* p24 = MakePlane(2, 5, 4, 24);
  Plane* p16 = MakePlane(3, 5, 4, 16);
  Plane* p8 = MakePlane(4, 5, 4, 8);
  for (int32_t y = 0; y < 4; ++y) {
    // A non-zero fourth byte beforehand shows that the fill replaces all four bytes rather than
    // just the colour.
    for (int32_t x = 0; x < 5; ++x) PutPixel(p32, x, y, 0xEE000000u);
  }
  ASSERT_EQ(Call("gfill", {1, 0, 0x00123456}), 1u);
  EXPECT_EQ(RawPixel(p32, 4, 3), 0x00123456u);
  // Right and bottom are exclusive: only (1, 1) and (2, 1) are filled, and the checks at (3, 1)
  // and (1, 2) probe the first pixels beyond.
  ScriptAddr r = PutRect(1, 1, 3, 2);
  ASSERT_EQ(Call("gfill", {2, r, 0x00ABCDEF}), 1u);
  EXPECT_EQ(RawPixel(p24, 1, 1), 0xABCDEFu);
  EXPECT_EQ(RawPixel(p24, 2, 1), 0xABCDEFu);
  EXPECT_EQ(RawPixel(p24, 3, 1), 0u);
  EXPECT_EQ(RawPixel(p24, 1, 2), 0u);
  ASSERT_EQ(Call("gfill", {3, 0, 0x00FF8010}), 1u);
  // Each byte keeps its upper five bits: 0xFF gives 31, 0x80 gives 16 and 0x10 gives 2.
  EXPECT_EQ(RawPixel(p16, 0, 0), uint32_t(31 << 10 | 16 << 5 | 2));
  // With 1 in the top byte, the low byte is written as a table index instead of being matched as a
  // colour.
  ASSERT_EQ(Call("gfill", {4, 0, 0x01000000u | 200}), 1u);
  EXPECT_EQ(RawPixel(p8, 3, 3), 200u);
  EXPECT_EQ(Call("gfill", {2, PutRect(3, 0, 1, 4), 0xFFFFFF}), 0u);  // right left of left
  EXPECT_EQ(Call("gfill", {9, 0, 0}), 0u);
  // Clipped to the plane's clip rectangle.
  PlaneRect clip{0, 0, 2, 2};
  SetPlaneClip(p24, &clip);
  ASSERT_EQ(Call("gfill", {2, 0, 0x010101}), 1u);
  EXPECT_EQ(RawPixel(p24, 1, 1), 0x010101u);
  // Still the colour of the earlier fill, since x 2 lies just outside the clip.
  EXPECT_EQ(RawPixel(p24, 2, 1), 0xABCDEFu);
  // Inside the 5 x 4 plane but wholly outside its clip, so nothing is left to fill and the result
  // is 0.
  EXPECT_EQ(Call("gfill", {2, PutRect(3, 3, 5, 4), 0}), 0u);
}

TEST_F(CopyFrontTest, FillOfOneAndFourBitPlanesPicksTheNearestTableEntry) {
  Plane* p1 = MakePlane(1, 10, 2, 1);
  Plane* p4 = MakePlane(2, 5, 2, 4);
  // Pixels 1 to 8 start and end in the middle of a byte, so the neighbours at 0 and 9 share bytes
  // with filled pixels and must survive.
  ASSERT_EQ(Call("gfill", {1, PutRect(1, 0, 9, 1), 0x00F0F0F0}), 1u);
  EXPECT_EQ(GetPlanePixel(p1, 0, 0), 0u);
  EXPECT_EQ(GetPlanePixel(p1, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPlanePixel(p1, 8, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPlanePixel(p1, 9, 0), 0u);
  EXPECT_EQ(GetPlanePixel(p1, 1, 1), 0u);
  // Taken from the plane's own table, so the nearest entry is an exact match whatever colours the
  // table holds.
  uint32_t entry9 = p4->Palette()[9];
  ASSERT_EQ(Call("gfill", {2, PutRect(1, 0, 4, 2), entry9}), 1u);
  EXPECT_EQ(GetPlanePixel(p4, 1, 0), entry9);
  EXPECT_EQ(GetPlanePixel(p4, 2, 1), entry9);
  // GetPlanePixel returns a colour, not an index, so an untouched pixel reads as table entry 0.
  EXPECT_EQ(GetPlanePixel(p4, 0, 0), p4->Palette()[0]);
  EXPECT_EQ(GetPlanePixel(p4, 4, 1), p4->Palette()[0]);
}

}  // namespace
}  // namespace qelm
