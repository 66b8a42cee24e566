/*
 * Drives the page and window commands by script name through Call and checks two results: the
 * pixels RenderViewPage writes into a client-sized buffer, and the requests that reach the window
 * side. Those requests arrive through three hooks, which record them in one global log. The
 * fixture clears the log and installs the hooks before each test, so counts start from zero. The
 * last test leaves the commands aside and renders on a second thread while planes are replaced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/color.h"
#include "graphics/pages.h"
#include "graphics/plane_table.h"
#include "support/error_capture.h"
#include "support/graphics_fixture.h"

namespace qelm {
namespace {

using test::GraphicsTest;
using test::PutPixel;

// What the window side was asked to do.
struct WindowLog {
  std::vector<ClientRect> presented;  // {-1..} for the whole client
  int repaints = 0;
  std::vector<ClientRect> shape;
  bool rectangular = false;
};
// Global because the hooks are plain functions with no object to carry state.
WindowLog window_log;

void Present(const ClientRect* r) { window_log.presented.push_back(r ? *r : ClientRect{-1, -1, -1, -1}); }
void Repaint() { ++window_log.repaints; }
// A null list stands for a plain rectangular window; n has to be 0 then, since assign reads the
// range from rects to rects + n.
void Shape(const ClientRect* rects, size_t n) {
  window_log.rectangular = rects == nullptr;
  window_log.shape.assign(rects, rects + n);
}

class Pages : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    window_log = WindowLog{};
    SetGraphicsWindowHooks({Present, Repaint, Shape});
  }
  // Renders with rows packed at w * 4 bytes. The buffer starts as 0xDEADBEEF, so a pixel the
  // renderer skips shows up as neither black nor page colour.
  std::vector<uint32_t> Frame(int32_t w, int32_t h) {
    std::vector<uint32_t> f(size_t(w) * size_t(h), 0xDEADBEEF);
    RenderViewPage(f.data(), w, h, size_t(w) * 4);
    return f;
  }
};

TEST_F(Pages, InitialPageIsBlackAtTheConfiguredSize) {
  Plane* p = GetPlane(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 64);
  EXPECT_EQ(p->height, 48);
  EXPECT_EQ(p->bpp, 24);
  for (uint32_t v : Frame(64, 48)) ASSERT_EQ(v, 0u);
}

TEST_F(Pages, PageSelection) {
  test::ErrorCapture errors(1);
  EXPECT_EQ(Call("vpage", {1024}), 0u);
  EXPECT_EQ(Call("apage", {0xFFFFFFFFu}), 0u);
  auto texts = errors.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "SetViewPage : パラメータが範囲外です。");
  EXPECT_EQ(texts[1], "SetActivePage : パラメータが範囲外です。");
  // Plane 5 does not exist yet, so the call returns 0 and the view page stays 0. Unlike a number
  // out of range this reports no error, as the empty list at the end confirms.
  EXPECT_EQ(Call("vpage", {5}), 0u);
  EXPECT_EQ(ViewPage.load(), 0);
  MakePlane(5, 64, 48, 8);
  EXPECT_EQ(Call("vpage", {5}), 1u);
  EXPECT_EQ(Call("apage", {5}), 1u);
  EXPECT_EQ(ViewPage.load(), 5);
  EXPECT_EQ(ActivePage.load(), 5);
  EXPECT_EQ(Call("gfree", {5}), 1u);  // a page plane stays
  EXPECT_NE(GetPlane(5), nullptr);
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(Pages, OneToOneWithOriginAndBlackStrips) {
  Plane* p = GetPlane(0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) PutPixel(p, x, y, uint32_t(x) << 8 | uint32_t(y) | 0x800000);
  // Client column x shows page column x + 10, so columns 0 to 53 show page columns 10 to 63 and
  // the last ten are black.
  EXPECT_EQ(Call("setorg", {10, 0}), 1u);
  auto f = Frame(64, 48);
  for (int x = 0; x < 54; ++x) EXPECT_EQ(f[size_t(3 * 64 + x)], uint32_t(x + 10) << 8 | 3u | 0x800000) << x;
  for (int x = 54; x < 64; ++x) EXPECT_EQ(f[size_t(3 * 64 + x)], 0u) << x;
  // A negative origin moves the page inwards: its pixel (0, 0) lands at client (3, 2), with black
  // to the left and above.
  Call("setorg", {static_cast<uint32_t>(-3), static_cast<uint32_t>(-2)});
  f = Frame(64, 48);
  EXPECT_EQ(f[0], 0u);
  EXPECT_EQ(f[size_t(2 * 64 + 2)], 0u);
  EXPECT_EQ(f[size_t(2 * 64 + 3)], 0x800000u);
  // The host's presentation offsets shift the page too.
  SetScreenGeometry({64, 48, false, 1, 1});
  Call("setorg", {0, 0});
  f = Frame(64, 48);
  EXPECT_EQ(f[0], 1u << 8 | 1u | 0x800000);
}

TEST_F(Pages, EightBitPagesShowThroughTheScreenPalette) {
  Plane* p = MakePlane(3, 64, 48, 8);
  p->Palette()[7] = 0x123456;  // the page's own table is not used for showing
  PutPixel(p, 0, 0, 7);
  Call("vpage", {3});
  EXPECT_EQ(Frame(64, 48)[0], ColorCubeEntry(7));
  Call("pal_set", {7, 0xFF00FF});
  EXPECT_EQ(Call("pal_change", {}), 1u);
  EXPECT_EQ(window_log.repaints, 1);
  EXPECT_EQ(Frame(64, 48)[0], 0xFF00FFu);
}

TEST_F(Pages, StretchedToALargerClient) {
  Plane* p = GetPlane(0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) PutPixel(p, x, y, x < 32 ? 0xFFFFFF : 0x000000);
  SetScreenGeometry({128, 96, false, 0, 0});
  Call("setorg", {20, 20});  // plays no part when stretched
  auto f = Frame(128, 96);
  EXPECT_EQ(f[size_t(50 * 128 + 10)], 0xFFFFFFu);
  EXPECT_EQ(f[size_t(50 * 128 + 120)], 0u);
  // At twice the size, client column 63 falls at about page column 31.5, beside the step from
  // white to black at 32.
  uint32_t edge = f[size_t(50 * 128 + 63)];
  EXPECT_GT(edge & 255, 0u);  // smooth: a grey between the halves
  EXPECT_LT(edge & 255, 255u);
}

TEST_F(Pages, UpdateScalesToTheClient) {
  EXPECT_EQ(Call("update", {0}), 1u);
  EXPECT_EQ(Call("update", {PutRect(1, 2, 10, 12)}), 1u);
  EXPECT_EQ(Call("update", {PutRect(64, 0, 100, 10)}), 0u);
  SetScreenGeometry({128, 96, false, 0, 0});
  // Doubling takes the right and bottom edges from 10 to 20; the expected rectangle reaches one
  // pixel further, to 21.
  EXPECT_EQ(Call("update", {PutRect(0, 0, 10, 10)}), 1u);
  EXPECT_EQ(Call("update", {PutRect(-100, 0, -1, 10)}), 0u);
  // An offset of 5 is subtracted, so page columns 5 to 10 become client columns 0 to 5.
  SetScreenGeometry({64, 48, false, 5, 0});
  EXPECT_EQ(Call("update", {PutRect(5, 0, 10, 10)}), 1u);
  // The two calls that returned 0 lie wholly outside the client and present nothing, leaving four
  // entries.
  ASSERT_EQ(window_log.presented.size(), 4u);
  EXPECT_EQ(window_log.presented[0].left, -1);
  EXPECT_EQ(window_log.presented[1].right, 10);
  const ClientRect& scaled = window_log.presented[2];
  EXPECT_EQ(scaled.left, 0);
  EXPECT_EQ(scaled.right, 21);
  EXPECT_EQ(scaled.bottom, 21);
  EXPECT_EQ(window_log.presented[3].left, 0);
  EXPECT_EQ(window_log.presented[3].right, 5);
}

TEST_F(Pages, WindowShapeFromRuns) {
  Plane* p = MakePlane(4, 2, 1, 24);
  PutPixel(p, 0, 0, ScreenPalette[9]);
  PutPixel(p, 1, 0, 0x010203);
  // Pixels of the given colour are cut out of the shape. On this 24-bit plane 9 is looked up in
  // the screen palette, while on the 8-bit plane below 3 matches the stored index.
  EXPECT_EQ(Call("setrgn", {4, 9}), 1u);
  ASSERT_EQ(window_log.shape.size(), 1u);
  EXPECT_EQ(window_log.shape[0].left, 1);
  EXPECT_EQ(window_log.shape[0].right, 2);
  EXPECT_EQ(window_log.shape[0].bottom, 1);
  Plane* p8 = MakePlane(5, 5, 2, 8);
  PutPixel(p8, 1, 0, 3);
  PutPixel(p8, 3, 0, 3);
  EXPECT_EQ(Call("setrgn", {5, 3}), 1u);
  EXPECT_EQ(window_log.shape.size(), 4u);  // (0), (2), (4) on row 0; all of row 1
  EXPECT_EQ(Call("setrgn", {0xFFFFFFFFu, 0}), 1u);
  EXPECT_TRUE(window_log.rectangular);
  SetGraphicsWindowHooks({});
  EXPECT_EQ(Call("setrgn", {4, 9}), 0u);
  EXPECT_EQ(Call("setdrag", {4, 9}), 0u);
}

TEST_F(Pages, DragPixels) {
  Plane* p = MakePlane(6, 4, 4, 16);
  PutPixel(p, 2, 1, 0x7FFF);
  EXPECT_EQ(Call("setdrag", {6, 255}), 1u);
  EXPECT_EQ(IsDragPixel(2, 1), 1);
  EXPECT_EQ(IsDragPixel(1, 1), 0);
  EXPECT_EQ(IsDragPixel(-1, 1), 0);
  // Plane 7 was never made, yet the call succeeds and switches planes, so no pixel matches until
  // plane 6 is chosen again. The colour 300 is past the palette and leaves DragColor as it was.
  EXPECT_EQ(Call("setdrag", {7, 300}), 1u);  // the colour stays
  EXPECT_EQ(DragColor.load(), 0xFFFFFFu);
  EXPECT_EQ(IsDragPixel(2, 1), 0);
  Call("setdrag", {6, 300});
  EXPECT_EQ(IsDragPixel(2, 1), 1);
  // The low byte of the colour is compared with the first byte in memory, and the fourth byte, 4
  // here, does not count.
  EXPECT_EQ(PixelEquals(reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04"), 0x030201, 4), 1);
  EXPECT_EQ(PixelEquals(reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04"), 0x030201, 5), 0);
}

// The presenter keeps the view page's plane alive while a script thread
// replaces it.
TEST_F(Pages, PresentationDuringReplacement) {
  std::atomic<bool> stop{false};
  std::thread painter([&] {
    std::vector<uint32_t> f(64 * 48);
    while (!stop) RenderViewPage(f.data(), 64, 48, 64 * 4);
  });
  for (int i = 0; i < 300; ++i) {
    // The size stays 64 x 48 while the depth alternates between 32 and 8 bits, so the painter's
    // fixed buffer always fits and each replacement changes the pixel layout under it.
    ASSERT_EQ(CreatePlane(0, 64, 48, i % 2 ? 8 : 32), 1);
  }
  // Has to come before join, as the painter loops until it sees the flag.
  stop = true;
  painter.join();
}

}  // namespace
}  // namespace qelm
