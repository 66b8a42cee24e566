// Copy and key rows drawn from a plane onto itself, the destination a few
// pixels ahead of or behind its source on the same row: each pixel must see
// the ones written before it, as the pixel-by-pixel walk does.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/blit.h"
#include "graphics/kernels/gathered_rows.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;
using test::RawPixel;

class CopyKeyOverlap : public GraphicsTest {
 protected:
  // The rotated walk at a whole turn is the pixel-by-pixel reference: with
  // gathering off its rows are drawn one pixel at a time.
  void SetUp() override {
    GraphicsTest::SetUp();
    kernels::UseGatheredRows(false);
  }
  void TearDown() override {
    kernels::UseGatheredRows(true);
    GraphicsTest::TearDown();
  }
};

TEST_F(CopyKeyOverlap, RunsOnTheirOwnPlaneKeepPixelOrder) {
  constexpr int32_t kWidth = 24, kHeight = 4;
  struct Shift { int32_t dx, dy; };
  const Shift shifts[] = {{1, 0}, {3, 0}, {9, 0}, {-1, 0}, {-3, 0}, {0, 1}, {2, 1}, {-2, -1}};
  for (int bpp : {8, 16, 24, 32}) {
    for (uint8_t mode : {0, 1, 2}) {
      for (const Shift& sh : shifts) {
        Plane* a = MakePlane(1, kWidth, kHeight, bpp);
        Plane* b = MakePlane(2, kWidth, kHeight, bpp);
        // Pairs of black pixels (the key) between pairs that vary in every
        // byte, so drawn pixels are read again as keys and as colours.
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const uint32_t v = (x + y) % 4 < 2 ? 0 : 0x11223344u * uint32_t(y * kWidth + x + 1) | 0x80808080u;
            PutPixel(a, x, y, v);
            PutPixel(b, x, y, v);
          }
        BlendParam bp{mode, 0, 0, 0, 0, 0};
        const int32_t l = std::max(sh.dx, 0), t = std::max(sh.dy, 0);
        const int32_t r = kWidth + std::min(sh.dx, 0), bt = kHeight + std::min(sh.dy, 0);
        PlaneRect to{l, t, r, bt}, from{l - sh.dx, t - sh.dy, r - sh.dx, bt - sh.dy};
        ASSERT_EQ(ScaledBlit(a, &to, a, &from, nullptr, &bp), 1);
        ASSERT_EQ(RotatedBlit(b, &to, b, &from, nullptr, &bp, 2048), 1);
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(RawPixel(a, x, y), RawPixel(b, x, y)) << bpp << " bits, mode " << int(mode) << ", shift ("
                                                            << sh.dx << ", " << sh.dy << "), at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace qelm
