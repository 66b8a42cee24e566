// Scaled and rotated blits drawn through gathered rows and the spans
// against the same blits drawn pixel by pixel: every blend row and mask row
// at every depth pair, over geometries that scale up and down, mirror, turn
// and clip, with keys, alpha bytes of 0 and 255 and odd widths; and blits
// of a plane onto itself, where a row that reads what it writes must keep
// the pixel walk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "graphics/blit.h"
#include "graphics/color.h"
#include "graphics/kernels/gathered_rows.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/lookup_tables.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;

struct Geometry {
  const char* label;
  PlaneRect to;    // left > right / top > bottom: mirrored
  PlaneRect from;
  int32_t angle;   // 0: scaled
};

class GatheredRows : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    BuildColourCubeInverseMap();
  }
  void TearDown() override {
    kernels::UseAvx2Spans(true);
    kernels::UseGatheredRows(true);
    GraphicsTest::TearDown();
  }

  void ExpectGatheredMatchesPixelWalk(std::span<const Geometry> geometries, int32_t dst_w, int32_t dst_h);
};

// Source planes are 37 x 23, destinations 61 x 47.
constexpr Geometry kGeometries[] = {
    {"x2 from a clipped source", {3, 2, 43, 32}, {5, 4, 25, 19}, 0},
    {"x1.5", {0, 0, 45, 33}, {0, 0, 30, 22}, 0},
    {"down to 0.7", {1, 1, 27, 17}, {0, 0, 37, 23}, 0},
    {"x1.3 mirrored left-right", {50, 0, 2, 40}, {0, 0, 37, 23}, 0},
    {"mirrored top-bottom", {0, 45, 40, 3}, {0, 0, 37, 23}, 0},
    {"1:1 mirrored left-right", {40, 5, 3, 28}, {0, 0, 37, 23}, 0},
    {"past the destination's edges", {-10, -5, 70, 50}, {0, 0, 37, 23}, 0},
    {"turned 17.6 degrees", {5, 5, 55, 40}, {0, 0, 37, 23}, 100},
    {"turned 60 degrees and scaled", {0, 0, 61, 47}, {2, 3, 30, 20}, 341},
    {"turned 90 degrees", {4, 2, 41, 25}, {0, 0, 37, 23}, 512},
    {"turned 180 degrees, clipped", {-7, 10, 30, 60}, {0, 0, 37, 23}, 1024},
    {"turned 316 degrees, mirrored", {55, 3, 5, 44}, {1, 1, 36, 22}, 1800},
    {"a whole turn", {0, 0, 37, 23}, {0, 0, 37, 23}, 2048},
};

constexpr int kDepths[] = {8, 16, 24, 32};
constexpr uint32_t kKey = 0x4080C0;
constexpr uint8_t kMaskModes[] = {7, 10, 11, 12};

uint32_t KeyRaw(int bytes) {
  if (bytes == 1) return ColorToIndex(kKey) & 255;
  if (bytes == 2) return RgbToRgb555(ColorToRgb(kKey));
  return ColorToRgb(kKey);
}

// Noise, with key pixels (in the plane's format, bit 15 and the fourth byte
// left to the noise) every `key_every` pixels and alpha bytes of 0 and 255
// in a fixed pattern.
void FillPlane(Plane* p, std::mt19937& rng, int key_every) {
  const int b = p->BytesPerPixel();
  for (int32_t y = 0; y < p->height; ++y)
    for (int32_t x = 0; x < p->width; ++x) {
      uint8_t* px = RawPixelAddress(p, x, y);
      for (int i = 0; i < b; ++i) px[i] = static_cast<uint8_t>(rng());
      const int at = x + 3 * y;
      if (at % 7 == 1) px[b - 1] = 0;
      if (at % 7 == 2) px[b - 1] = 255;
      if (at % key_every == 0) {
        const uint32_t key = KeyRaw(b);
        std::memcpy(px, &key, size_t(b == 4 ? 3 : b));
      }
    }
  for (int i = 0; i < 256; ++i) p->Palette()[i] = rng() & 0xFFFFFF;
}

// The blit of geometry g onto dst, with the rows gathered or not.
int Blit(bool gathered, Plane* dst, Plane* src, Plane* mask, const Geometry& g, const BlendParam& bp) {
  kernels::UseGatheredRows(gathered);
  BlendParam copy = bp;
  return g.angle ? RotatedBlit(dst, &g.to, src, &g.from, mask, &copy, g.angle)
                 : ScaledBlit(dst, &g.to, src, &g.from, mask, &copy);
}

std::vector<BlendParam> BlendsOf(bool masked) {
  std::vector<BlendParam> out;
  if (masked) {
    for (uint8_t mode : kMaskModes) out.push_back({mode, 0, 200, 60, kKey, 0x2080C0});
  } else {
    for (uint8_t mode = 0; mode < 28; ++mode) out.push_back({mode, 5, 200, 60, kKey, 0x2080C0});
  }
  return out;
}

// Every row (and mask row) at every depth pair, for each geometry, drawn
// onto a dst_w x dst_h destination with the rows gathered and pixel by
// pixel, with SSE2 alone and with AVX2 where there is one.
void GatheredRows::ExpectGatheredMatchesPixelWalk(std::span<const Geometry> geometries, int32_t dst_w,
                                                  int32_t dst_h) {
  std::mt19937 rng(11);
  for (int widest : {256, 128}) {
    kernels::UseAvx2Spans(widest == 256);
    for (int mapping : {0, 1}) {
      SetColorMapping(mapping);
      for (int sd : kDepths) {
        for (int dd : kDepths) {
          Plane* src = MakePlane(1, 37, 23, sd);
          Plane* base = MakePlane(2, dst_w, dst_h, dd);
          Plane* mask = MakePlane(3, 37, 23, 8);
          FillPlane(src, rng, 4);
          FillPlane(base, rng, 3);
          FillPlane(mask, rng, 1000);
          Plane* pixels = MakePlane(4, dst_w, dst_h, dd);
          Plane* gathered = MakePlane(5, dst_w, dst_h, dd);
          std::memcpy(pixels->Palette(), base->Palette(), 1024);
          std::memcpy(gathered->Palette(), base->Palette(), 1024);
          for (bool masked : {false, true}) {
            for (const BlendParam& bp : BlendsOf(masked)) {
              for (const Geometry& g : geometries) {
                std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
                std::memcpy(gathered->pixels, base->pixels, base->ImageBytes());
                Plane* m = masked ? mask : nullptr;
                const int expected = Blit(false, pixels, src, m, g, bp);
                ASSERT_EQ(Blit(true, gathered, src, m, g, bp), expected);
                ASSERT_EQ(0, std::memcmp(pixels->pixels, gathered->pixels, base->ImageBytes()))
                    << "mode " << int(bp.mode) << (masked ? " masked " : " ") << sd << "->" << dd << " "
                    << g.label << " mapping " << mapping << " widest " << widest;
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(GatheredRows, EveryRowAndDepthPairMatchesThePixelWalk) {
  ExpectGatheredMatchesPixelWalk(kGeometries, 61, 47);
}

// Rows of more samples than a gather chunk holds, scaled and turned.
TEST_F(GatheredRows, RowsLongerThanAChunkMatchThePixelWalk) {
  constexpr Geometry kLong[] = {
      {"x16 across", {0, 0, 600, 12}, {0, 0, 37, 23}, 0},
      {"x16 across, mirrored", {599, 0, -1, 12}, {1, 0, 37, 23}, 0},
      {"x16 across, turned 0.9 degrees", {0, 0, 600, 12}, {0, 0, 37, 23}, 5},
  };
  ExpectGatheredMatchesPixelWalk(kLong, 600, 12);
}

// A plane drawn onto itself where the destination rows cross the source
// rows they read (the drawn pixels are read again later in the row) and
// where they stay clear of them.
TEST_F(GatheredRows, BlitsOntoTheirOwnPlaneMatchThePixelWalk) {
  constexpr Geometry kOwn[] = {
      {"x2 one pixel right", {1, 0, 41, 30}, {0, 0, 20, 15}, 0},
      {"x2 one pixel left, mirrored", {39, 0, -1, 30}, {0, 0, 20, 15}, 0},
      {"x1.5 below the source", {0, 30, 30, 45}, {0, 0, 20, 10}, 0},
      {"x2 across, x3 down, its second row onto the source row", {8, 9, 40, 21}, {0, 10, 16, 14}, 0},
      {"turned onto itself", {0, 0, 40, 30}, {0, 0, 40, 30}, 100},
      {"turned into the lower half", {0, 24, 30, 48}, {0, 0, 30, 20}, 300},
  };
  constexpr uint8_t kModes[] = {0, 1, 2, 3, 5, 7, 13, 15, 22, 25};
  std::mt19937 rng(5);
  for (int depth : {16, 24, 32}) {
    Plane* base = MakePlane(1, 48, 48, depth);
    FillPlane(base, rng, 4);
    Plane* pixels = MakePlane(2, 48, 48, depth);
    Plane* gathered = MakePlane(3, 48, 48, depth);
    for (uint8_t mode : kModes) {
      for (const Geometry& g : kOwn) {
        std::memcpy(pixels->pixels, base->pixels, base->ImageBytes());
        std::memcpy(gathered->pixels, base->pixels, base->ImageBytes());
        const BlendParam bp{mode, 3, 150, 40, kKey, 0x2080C0};
        const int expected = Blit(false, pixels, pixels, nullptr, g, bp);
        ASSERT_EQ(Blit(true, gathered, gathered, nullptr, g, bp), expected);
        ASSERT_EQ(0, std::memcmp(pixels->pixels, gathered->pixels, base->ImageBytes()))
            << "mode " << int(mode) << " depth " << depth << " " << g.label;
      }
    }
  }
}

// The mask plane as the destination: a plane masked by the first bytes of
// its own pixels.
TEST_F(GatheredRows, AMaskDrawnOntoMatchesThePixelWalk) {
  std::mt19937 rng(3);
  for (int depth : {16, 24, 32}) {
    Plane* src = MakePlane(1, 37, 23, depth);
    FillPlane(src, rng, 4);
    Plane* pixels = MakePlane(2, 61, 47, depth);
    Plane* gathered = MakePlane(3, 61, 47, depth);
    for (const Geometry& g : kGeometries) {
      for (uint8_t mode : kMaskModes) {
        FillPlane(pixels, rng, 1000);
        std::memcpy(gathered->pixels, pixels->pixels, pixels->ImageBytes());
        const BlendParam bp{mode, 0, 200, 60, kKey, 0x2080C0};
        const int expected = Blit(false, pixels, src, pixels, g, bp);
        ASSERT_EQ(Blit(true, gathered, src, gathered, g, bp), expected);
        ASSERT_EQ(0, std::memcmp(pixels->pixels, gathered->pixels, pixels->ImageBytes()))
            << "mode " << int(mode) << " depth " << depth << " " << g.label;
      }
    }
  }
}

// Unscaled axes, whose tables the dispatcher builds directly and whose
// walks skip scanning them, against the same blits through the stepped
// tables: clipped at each edge of the destination and of the source,
// unscaled along one axis only, mirrored, and drawn onto their own plane
// a row or a pixel away.
TEST_F(GatheredRows, UnscaledAxesMatchTheSteppedTables) {
  constexpr Geometry kUnscaled[] = {
      {"past the left edge", {-5, 3, 32, 26}, {0, 0, 37, 23}, 0},
      {"past the right edge", {40, 3, 77, 26}, {0, 0, 37, 23}, 0},
      {"past the top edge", {3, -6, 40, 17}, {0, 0, 37, 23}, 0},
      {"past the bottom edge", {3, 30, 40, 53}, {0, 0, 37, 23}, 0},
      {"source past its top-left", {2, 2, 39, 25}, {-4, -3, 33, 20}, 0},
      {"source past its bottom-right", {2, 2, 39, 25}, {4, 3, 41, 26}, 0},
      {"mirrored both ways, clipped", {70, 30, 33, 7}, {0, 0, 37, 23}, 0},
      {"unscaled across, x2 down", {0, 0, 37, 46}, {0, 0, 37, 23}, 0},
      {"x2 across, unscaled down", {0, 0, 60, 23}, {0, 0, 30, 23}, 0},
      {"x2 across, unscaled down, mirrored", {60, 0, 0, 23}, {0, 0, 30, 23}, 0},
  };
  constexpr Geometry kOwn[] = {
      {"a row down", {0, 1, 37, 24}, {0, 0, 37, 23}, 0},
      {"a row up", {0, 0, 37, 23}, {0, 1, 37, 24}, 0},
      {"a pixel right, mirrored top-bottom", {1, 23, 38, 0}, {0, 0, 37, 23}, 0},
  };
  // The blit of g onto stepped and onto unit (both first reset to base),
  // through the stepped tables and the unscaled ones; own: each plane is
  // its own source (and mask).
  auto expect_same = [](Plane* stepped, Plane* unit, const Plane* base, Plane* src, Plane* mask, bool own,
                        const Geometry& g, const BlendParam& bp) {
    int results[2];
    for (bool direct : {false, true}) {
      Plane* dst = direct ? unit : stepped;
      std::memcpy(dst->pixels, base->pixels, base->ImageBytes());
      UseUnitAxes(direct);
      BlendParam copy = bp;
      results[direct] = ScaledBlit(dst, &g.to, own ? dst : src, &g.from, own && mask ? dst : mask, &copy);
      UseUnitAxes(true);
    }
    ASSERT_EQ(results[1], results[0]);
    ASSERT_EQ(0, std::memcmp(stepped->pixels, unit->pixels, base->ImageBytes()))
        << "mode " << int(bp.mode) << (mask ? " masked " : " ") << src->bpp << "->" << base->bpp << " "
        << g.label;
  };
  std::mt19937 rng(17);
  for (int sd : kDepths) {
    for (int dd : kDepths) {
      Plane* src = MakePlane(1, 37, 23, sd);
      Plane* base = MakePlane(2, 61, 47, dd);
      Plane* mask = MakePlane(3, 37, 23, 8);
      FillPlane(src, rng, 4);
      FillPlane(base, rng, 3);
      FillPlane(mask, rng, 1000);
      Plane* stepped = MakePlane(4, 61, 47, dd);
      Plane* unit = MakePlane(5, 61, 47, dd);
      std::memcpy(stepped->Palette(), base->Palette(), 1024);
      std::memcpy(unit->Palette(), base->Palette(), 1024);
      for (bool masked : {false, true}) {
        Plane* m = masked ? mask : nullptr;
        for (const BlendParam& bp : BlendsOf(masked)) {
          for (const Geometry& g : kUnscaled) expect_same(stepped, unit, base, src, m, false, g, bp);
          if (sd != dd) continue;
          for (const Geometry& g : kOwn) expect_same(stepped, unit, base, src, m, true, g, bp);
        }
      }
    }
  }
}

}  // namespace
}  // namespace qelm
