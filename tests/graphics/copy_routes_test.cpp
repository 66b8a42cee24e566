// gcopy's fast routines on every depth pair of the routing table, against an
// independent model of their pixel rules, with the blitter route on and off.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blend.h"
#include "graphics/blitter_objects.h"
#include "graphics/copy_blit.h"
#include "graphics/lookup_tables.h"
#include "graphics/plane_table.h"
#include "host/config.h"
#include "copy_reference.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::CopyCase;
using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

// The routing table as written down: for each mode class, its fast cells
// (4 x (source bytes - 1) + destination bytes - 1).
const std::vector<int>& FastCellsOfClass(int cls) {
  // Row 9 serves masked modes 7 and 12, and row 10 masked mode 11. Row 8 is empty: its modes have
  // no fast cell at all. As a worked cell, 11 is 4 x (3 - 1) + 4 - 1, three source bytes onto four
  // destination bytes.
  static const std::vector<int> cells[11] = {
      {0, 5, 10, 11, 14, 15}, {0, 2, 3, 5, 10, 11, 14, 15}, {2, 3, 5, 10, 11, 14, 15}, {9, 14}, {6, 11, 15},
      {10, 15}, {9, 14, 15}, {2, 3, 5, 10, 11, 14, 15}, {}, {5, 10, 14}, {0, 5, 10, 15}};
  return cells[cls];
}
// The masked cases must be tested first, because modes 7, 11 and 12 would otherwise fall into
// their unmasked classes 3 and 6 further down. For other modes the mask makes no difference to the
// class.
int ClassOf(int mode, bool masked) {
  if (masked && (mode == 7 || mode == 12)) return 9;
  if (masked && mode == 11) return 10;
  if (mode == 0) return 0;
  if (mode <= 2) return 1;
  if (mode <= 6) return 2;
  if (mode <= 9) return mode - 4;
  if (mode == 10) return 8;
  if (mode <= 12) return 6;
  if (mode <= 18) return 7;
  return 8;
}
bool Listed(int mode, bool masked, int cell) {
  for (int c : FastCellsOfClass(ClassOf(mode, masked))) {
    if (c == cell) return true;
  }
  return false;
}

// Modes above 18 fall into the empty class, so the router must report them as not fast for all 16
// cells.
TEST(CopyRouting, TableMatchesEveryModeAndCell) {
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (bool masked : {false, true}) {
      for (int cell = 0; cell < 16; ++cell) {
        EXPECT_EQ(CopyBlitIsFast(mode, masked, cell / 4 + 1, cell % 4 + 1), Listed(mode, masked, cell))
            << "mode " << mode << " masked " << masked << " cell " << cell;
      }
    }
  }
}

// The model is given this lookup, row d and column e of the library's table, so both sides share
// the same rounding.
uint32_t AlphaOver(uint32_t d, uint32_t e) { return AlphaOverTable[d * 256 + e]; }

class CopyRoutesTest : public test::CopyRoutineTest {
 protected:

  // Random pixels; alpha bytes and mask bytes lean toward 0, 255 and the
  // values around alpha so that every branch of a rule is met.
  uint32_t Level(uint32_t alpha) {
    // Two draws in six are plain noise. The near-alpha case wraps at 256: alpha 254 yields 255, 0,
    // 1 or 2.
    switch (rng_() % 6) {
      case 0: return 0;
      case 1: return 255;
      case 2: return alpha & 255;
      case 3: return (alpha + 1 + rng_() % 4) & 255;
      default: return rng_() & 255;
    }
  }
  void Randomise(Plane* p, uint32_t alpha) {
    const int bytes = p->bpp / 8;
    for (int32_t y = 0; y < p->height; ++y) {
      for (int32_t x = 0; x < p->width; ++x) {
        uint32_t v = rng_();
        // Only the topmost byte is replaced: bits 16 to 23 for three bytes, bits 24 to 31 for
        // four.
        if (bytes >= 3) v = (v & ~(0xFFu << (8 * (bytes - 1)))) | Level(alpha) << (8 * (bytes - 1));
        if (bytes == 1) v = Level(alpha);
        PutPixel(p, x, y, v);
      }
    }
  }

  // Runs one case: gcopy of the whole source at (0, 0).
  void RunCase(int mode, bool masked, int sb, int db, bool mmx, uint32_t alpha, uint32_t amount) {
    // 37 is no multiple of 4, 8 or 16, so a loop taking pixels in such groups also has a remainder
    // to handle.
    constexpr int32_t kW = 37, kH = 4;
    Plane* src = MakePlane(1, kW, kH, sb * 8);
    Plane* dst = MakePlane(2, kW, kH, db * 8);
    Plane* mask = nullptr;
    // Plane number 1 is reused by each case, so a mask attached for an earlier one must not carry
    // over.
    DetachPlane(1);
    if (masked) {
      mask = MakePlane(3, kW, kH, 8);
      AttachPlane(1, 3);
      Randomise(mask, alpha);
    }
    uint32_t pal[256];
    for (uint32_t& e : pal) e = rng_() & 0xFFFFFF;
    if (sb == 1) SetPlanePalette(src, 0, 256, pal);
    Randomise(src, alpha);
    Randomise(dst, alpha);

    // Keys taken from a pixel of the plane they are compared with, copied to
    // a few more pixels (a 32-bit copy with another fourth byte).
    BlendParam bp{};
    bp.mode = uint8_t(mode);
    bp.alpha = uint8_t(alpha);
    bp.amount = uint8_t(amount);
    bp.color = rng_() & 0xFFFFFF;
    // Mode 2 compares its key with the destination, so the key pixels must be planted there.
    Plane* keyed = mode == 2 ? dst : src;
    int kb = keyed->bpp / 8;
    uint32_t raw = RawPixel(keyed, 3, 1);
    // The key colour has room for 15 bits only, so bit 15 is cleared before the key is derived.
    // Mode 4 sets it again at random in some of the copies below.
    if (kb == 2) raw &= 0x7FFF;
    PutPixel(keyed, 3, 1, raw);
    for (int i = 0; i < 8; ++i) {
      uint32_t v = raw;
      if (kb == 4) v = (v & 0xFFFFFF) | (rng_() & 0xFF000000u);
      if (kb == 2 && mode == 4) v |= rng_() & 0x8000;
      PutPixel(keyed, int32_t(rng_() % kW), int32_t(rng_() % kH), v);
    }
    // The model gets the key in the plane's raw format, while gcopy gets a colour value. A raw
    // 16-bit 0x7FFF becomes 0xF8F8F8 in bp.key.
    uint32_t key_format = kb == 3 || kb == 4 ? raw & 0xFFFFFF : raw;
    if (kb == 1) bp.key = 0x01000000u | raw;
    else if (kb == 2) bp.key = (raw >> 10 & 31) << 19 | (raw >> 5 & 31) << 11 | (raw & 31) << 3;
    else bp.key = raw & 0xFFFFFF;

    // The blit overwrites the destination, so the model needs the pixels as they were beforehand.
    std::vector<uint32_t> before_src, before_dst, before_mask;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        before_src.push_back(RawPixel(src, x, y));
        before_dst.push_back(RawPixel(dst, x, y));
        before_mask.push_back(mask ? RawPixel(mask, x, y) : 0);
      }
    }
    Config().mmx = mmx ? 1 : 0;
    ScriptAddr bpa = Put(&bp, sizeof bp);
    // The mask is not an argument here; it reaches gcopy through its attachment to the source
    // plane.
    ASSERT_EQ(Call("gcopy", {2, 0, 0, 1, 0, bpa}), 1u);

    CopyCase c{mode, sb, db, alpha, amount, key_format, bp.color, mmx, masked, pal};
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        size_t i = size_t(y * kW + x);
        uint32_t want = test::ref::Expected(c, before_src[i], before_dst[i], before_mask[i], AlphaOver);
        ASSERT_EQ(RawPixel(dst, x, y), want)
            << "mode " << mode << " masked " << masked << " " << sb << "->" << db << " mmx " << mmx << " alpha "
            << alpha << " amount " << amount << " at " << x << "," << y << " src " << std::hex << before_src[i]
            << " dst " << before_dst[i] << " mask " << before_mask[i];
      }
    }
  }

  // The fixed seed makes failures repeatable, but adding or reordering cases changes the pixels of
  // those that follow.
  std::mt19937 rng_{12345};
};

TEST_F(CopyRoutesTest, EveryFastCellMatchesThePixelRules) {
  const uint32_t alphas[] = {0, 1, 7, 8, 100, 127, 128, 200, 247, 248, 254, 255};
  const uint32_t amounts[] = {0, 4, 100, 255};
  for (int mode = 0; mode <= 18; ++mode) {
    for (bool masked : {false, true}) {
      for (int cell : FastCellsOfClass(ClassOf(mode, masked))) {
        // Other modes keep the same class when masked, so only these three have mask cells of
        // their own to run.
        if (masked && mode != 7 && mode != 11 && mode != 12) continue;
        for (bool mmx : {false, true}) {
          for (uint32_t alpha : alphas) {
            // Each alpha is paired with one amount to limit the number of runs: alpha 1 gets 4,
            // 254 gets 100, and 255 gets 255.
            uint32_t amount = amounts[alpha % 4];
            RunCase(mode, masked, cell / 4 + 1, cell % 4 + 1, mmx, alpha, amount);
            // A failed ASSERT only leaves RunCase, so the loops must stop here themselves.
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
