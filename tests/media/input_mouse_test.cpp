// getpoint, getmouse and the cursor builtins, driven by events pushed into
// SDL's queue under the dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/main_window.h"
#include "host/menu_bar.h"
#include "platform/sdl_input.h"
#include "platform/sdl_window.h"
#include "support/builtin_caller.h"
#include "support/title_run.h"
#include "vm/builtins.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::TitleRun;

// Mouse events are pushed into SDL's queue, the title runs until it has taken them in, and the
// builtins are then asked for position, clicks, wheel and motion. getpoint reports where the
// pointer is and which clicks came since a reset, while getmouse reports buttons and, with
// "Input=1", the motion since its last read. The later tests check cursor limits and how the menu
// strip shifts window rows against client rows. Both records are four 32-bit values and share the
// fixture's 16-byte block.
struct Point {
  int32_t x, y, wheel;
  uint32_t flags;
};
// Read straight from script memory, so the order and the 16 bytes must match what getmouse writes.
// The motion comes first, then the wheel in dz, then a mask with one bit a button.
struct MouseRecord {
  int32_t dx, dy, dz;
  uint32_t buttons;
};

// The position and the relative motion are set apart from each other: getpoint follows x and y,
// getmouse adds up xrel and yrel.
void PushMotion(int x, int y, int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = MainWindowSdlId();
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  SDL_PushEvent(&e);
}

class InputMouseTest : public ::testing::Test {
 protected:
  void Start(const std::string& config = "") {
    run_ = std::make_unique<TitleRun>(config);
    ASSERT_TRUE(run_->Start());
    record_ = call_.Block(16);
  }
  // Pushed events count once the run has handled them, so the two readers call this before their
  // builtin.
  void Settle() { run_->RunFor(30); }
  Point GetPoint() {
    Settle();
    EXPECT_EQ(call_.Call("getpoint", {record_}), 1);
    Point p{};
    Mem().ReadRaw(record_, &p, sizeof p);
    return p;
  }
  MouseRecord GetMouse(int32_t* result = nullptr) {
    Settle();
    // The filling shows whether a failed call really zeroes the record.
    Mem().WriteRaw(record_, std::string(16, '\x55').data(), 16);
    const int32_t r = call_.Call("getmouse", {record_});
    if (result) *result = r;
    MouseRecord m{};
    Mem().ReadRaw(record_, &m, sizeof m);
    return m;
  }
  void Click(int button, int clicks) {
    // Press and release reach the run together, so a click leaves its change bit set but no button
    // down.
    PushSyntheticButton(true, button, clicks, 5, 5);
    PushSyntheticButton(false, button, clicks, 5, 5);
  }
  std::unique_ptr<TitleRun> run_;
  test::BuiltinCaller call_;
  ScriptAddr record_ = 0;
};

TEST_F(InputMouseTest, PositionIsInLogicalScreenCoordinates) {
  Start("Width=320\nHeight=240\n");
  PushMotion(100, 60, 0, 0);
  Point p = GetPoint();
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 60);
  // The window is now 2 times as wide and 3 times as high as the 320 x 240 screen, so (100, 60)
  // reads as (50, 20).
  SDL_SetWindowSize(SDL_GetWindowFromID(MainWindowSdlId()), 640, 720);
  PushMotion(100, 60, 0, 0);
  p = GetPoint();
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 20);
}

TEST_F(InputMouseTest, ClickChangesStaySetUntilTheNextReset) {
  Start();
  // A null record resets the click changes for the caller, which is why later reads start from 0.
  EXPECT_EQ(call_.Call("getpoint", {0}), 1);
  EXPECT_EQ(GetPoint().flags, 0u);
  Click(1, 1);
  // Bits 0 to 2 are the buttons held, bits 16 to 18 clicks and bits 24 to 26 double clicks. A
  // plain read does not clear them.
  EXPECT_EQ(GetPoint().flags, 0x10000u);
  EXPECT_EQ(GetPoint().flags, 0x10000u);
  Click(1, 2);  // a double click counts a click as well
  EXPECT_EQ(GetPoint().flags, 0x1010000u);
  EXPECT_EQ(call_.Call("getpoint", {0}), 1);
  EXPECT_EQ(GetPoint().flags, 0u);
  Click(2, 1);
  Click(3, 2);
  // Button 2 sets 0x20000; the double click of button 3 sets both 0x40000 and 0x4000000.
  EXPECT_EQ(GetPoint().flags, 0x20000u | 0x40000u | 0x4000000u);
  PushSyntheticButton(true, 1, 1, 5, 5);
  EXPECT_EQ(GetPoint().flags & 7, 1u);
  PushSyntheticButton(false, 1, 1, 5, 5);
}

TEST_F(InputMouseTest, WheelChangeIsTakenByEachRead) {
  Start();
  call_.Call("getpoint", {0});
  PushSyntheticWheel(2);
  // A notch counts 120, so two give 240. Unlike the click bits, the wheel is used up by the read.
  EXPECT_EQ(GetPoint().wheel, 240);
  EXPECT_EQ(GetPoint().wheel, 0);
  PushSyntheticWheel(-1);
  EXPECT_EQ(GetPoint().wheel, -120);
}

// Each script thread keeps its own view of the counters.
TEST_F(InputMouseTest, TwoThreadsSeeTheirOwnChanges) {
  Start();
  const ScriptAddr contexts = call_.Block(2 * sizeof(VmContext));
  // Gives the two contexts different first words, so they do not look like the same thread.
  Mem().Write32(contexts, 3);
  Mem().Write32(contexts + sizeof(VmContext), 5);
  auto as = [&](int which) { SetCurrentContext(contexts + static_cast<uint32_t>(which) * sizeof(VmContext)); };
  as(0);
  call_.Call("getpoint", {0});
  as(1);
  call_.Call("getpoint", {0});
  Click(1, 1);
  as(0);
  EXPECT_EQ(GetPoint().flags, 0x10000u);
  // Resets the view of the first context; the second one must still find the click afterwards.
  call_.Call("getpoint", {0});
  EXPECT_EQ(GetPoint().flags, 0u);
  as(1);
  EXPECT_EQ(GetPoint().flags, 0x10000u);
  // Leaves no current context behind that points into this test's block.
  SetCurrentContext(0);
}

TEST_F(InputMouseTest, WithoutInputTheMouseRecordHoldsTheButtonsOnly) {
  Start("Input=0\n");
  PushMotion(10, 10, 7, 7);
  PushSyntheticButton(true, 3, 1, 5, 5);
  int32_t result = 0;
  MouseRecord m = GetMouse(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dy, 0);
  EXPECT_EQ(m.dz, 0);
  // Button 3 is bit 2. The motion of 7 pushed above does not appear in this mode.
  EXPECT_EQ(m.buttons, 4u);
  PushSyntheticButton(false, 3, 1, 5, 5);
  EXPECT_EQ(GetMouse().buttons, 0u);
  EXPECT_EQ(call_.Call("getmouse", {0}), 0);
}

TEST_F(InputMouseTest, WithInputTheMouseRecordHoldsTheMotionSinceTheLastRead) {
  Start("Input=1\n");
  // Takes up any motion from the start, so the sums below begin at zero.
  GetMouse();
  PushMotion(10, 10, 5, -3);
  PushMotion(15, 7, 5, -3);
  PushSyntheticWheel(1);
  PushSyntheticButton(true, 1, 1, 5, 5);
  int32_t result = 0;
  MouseRecord m = GetMouse(&result);
  EXPECT_EQ(result, 1);
  // Two motions add up to 5 + 5 across and -3 - 3 down.
  EXPECT_EQ(m.dx, 10);
  EXPECT_EQ(m.dy, -6);
  EXPECT_EQ(m.dz, 120);
  EXPECT_EQ(m.buttons, 1u);
  PushSyntheticButton(false, 1, 1, 5, 5);
  m = GetMouse();
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dz, 0);
  EXPECT_EQ(m.buttons, 0u);
  PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
  m = GetMouse(&result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m.buttons, 0u);
  EXPECT_EQ(m.dx, 0);  // the record is zeroed
}

TEST_F(InputMouseTest, CursorClipIsCutToTheClientArea) {
  Start("Width=320\nHeight=240\n");
  SDL_Window* window = SDL_GetWindowFromID(MainWindowSdlId());
  const ScriptAddr rect = call_.Block(16);
  // Left, top, right and bottom. Cut to 320 x 240 this becomes 0, 20, 100, 240, which is 100 wide
  // and 220 high.
  const int32_t inside[4] = {-10, 20, 100, 500};
  Mem().WriteRaw(rect, inside, sizeof inside);
  EXPECT_EQ(call_.Call("cur_clip", {rect}), 1);
  const SDL_Rect* r = SDL_GetWindowMouseRect(window);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, 0);
  EXPECT_EQ(r->y, 20);
  EXPECT_EQ(r->w, 100);
  EXPECT_EQ(r->h, 220);
  const int32_t outside[4] = {400, 300, 500, 400};
  Mem().WriteRaw(rect, outside, sizeof outside);
  EXPECT_EQ(call_.Call("cur_clip", {rect}), 1);
  // A rectangle wholly outside the client area leaves the pointer free instead of holding it in an
  // empty area; the call still answers 1.
  EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
  // Sets a limit again, so that the null call has something to lift.
  Mem().WriteRaw(rect, inside, sizeof inside);
  call_.Call("cur_clip", {rect});
  EXPECT_EQ(call_.Call("cur_clip", {0}), 1);
  EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

TEST_F(InputMouseTest, CursorChoiceAndPosition) {
  Start();
  EXPECT_EQ(call_.Call("cur_set", {0}), 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(call_.Call("cur_set", {1}), 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  // Just 0 and 1 are accepted; other numbers answer 0.
  EXPECT_EQ(call_.Call("cur_set", {2}), 0);
  EXPECT_EQ(call_.Call("cur_set", {static_cast<uint32_t>(-1)}), 0);
  EXPECT_EQ(call_.Call("cur_setpos", {30, 40}), 1);
  const Point p = GetPoint();
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
}

// With "Menu" the strip is drawn inside the window above the client area;
// scripts see client coordinates, so the page's row 0 reads 0 and the
// cursor builtins take client pixels.
TEST_F(InputMouseTest, TheMenuStripAboveTheClientDoesNotShiftThePointer) {
  Start("Menu=1\n");
  const int strip = MenuStripHeight();
  ASSERT_GT(strip, 0);
  const struct {
    int window_y, y;
  } cases[] = {{strip, 0}, {6, 6 - strip}, {strip + 479, 479}};
  for (const auto& c : cases) {
    PushMotion(100, c.window_y, 0, 0);
    const Point p = GetPoint();
    EXPECT_EQ(p.x, 100) << c.window_y;
    EXPECT_EQ(p.y, c.y) << c.window_y;
  }
  EXPECT_EQ(call_.Call("cur_setpos", {30, 0}), 1);
  int wx = 0, wy = 0;
  PointerPosition(wx, wy);
  EXPECT_EQ(wx, 30);
  EXPECT_EQ(wy, strip);
  const Point p = GetPoint();
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 0);
  // Adding the strip's height to this row would overflow an int.
  EXPECT_EQ(call_.Call("cur_setpos", {0, 0x7FFFFFFF}), 1);  // held at the last row, not wrapped
  PointerPosition(wx, wy);
  EXPECT_EQ(wy, 0x7FFFFFFF);
  const ScriptAddr rect = call_.Block(16);
  const int32_t clip[4] = {0, 10, 100, 600};
  Mem().WriteRaw(rect, clip, sizeof clip);
  EXPECT_EQ(call_.Call("cur_clip", {rect}), 1);
  const SDL_Rect* r = SDL_GetWindowMouseRect(SDL_GetWindowFromID(MainWindowSdlId()));
  ASSERT_NE(r, nullptr);
  // The limit goes to SDL in window rows, so the strip is added on top. The bottom is cut from 600
  // to the client's 480 rows first, which leaves 480 - 10 = 470.
  EXPECT_EQ(r->y, strip + 10);
  EXPECT_EQ(r->h, 470);
  call_.Call("cur_clip", {0});
}

// A button held while the pointer moves over the strip stays down: the
// strip is part of the window; leaving the window releases it.
TEST_F(InputMouseTest, AButtonHeldOverTheMenuStripStaysDown) {
  Start("Menu=1\n");
  const int strip = MenuStripHeight();
  PushSyntheticButton(true, 1, 1, 100, strip + 100);
  PushMotion(100, strip + 100, 0, 0);
  EXPECT_EQ(GetPoint().flags & 7, 1u);
  PushMotion(100, 5, 0, -95);
  EXPECT_EQ(GetPoint().flags & 7, 1u);
  // Row -1 is outside the window. The button reads as up although no release has been pushed yet.
  PushMotion(100, -1, 0, -6);
  EXPECT_EQ(GetPoint().flags & 7, 0u);
  PushSyntheticButton(false, 1, 1, 100, -1);
}

// In full screen the auto-hidden bar covers the top of the page while it is
// shown (the vertical offset is its height): every display row reads as
// itself, with or without the bar.
TEST_F(InputMouseTest, TheAutoHiddenBarInFullScreenKeepsDisplayRows) {
  Start("Menu=1\nDraw=1\n");
  SetFullScreen(1);
  if (!IsFullScreen()) GTEST_SKIP() << "no full screen on this display driver";
  PushSyntheticMotion(100, 0);
  // Gives the run time to show the bar after the pointer reached the top row.
  run_->RunFor(50);
  ASSERT_NE(ShownMenuBar(), 0u);
  const int strip = MenuStripHeight();
  ASSERT_EQ(PresentationOffsetY(), strip);
  // These are the first and last rows under the bar. In a window they would read as row minus
  // strip; here they must come back unchanged.
  for (int row : {0, strip - 1}) {
    PushMotion(100, row, 0, 0);
    EXPECT_EQ(GetPoint().y, row);
    EXPECT_NE(ShownMenuBar(), 0u);
  }
  // Moving to the bottom row hides the bar, and the reading must not jump when the offset goes
  // with it.
  PushSyntheticMotion(100, 479);
  const Point p = GetPoint();
  EXPECT_EQ(ShownMenuBar(), 0u);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 479);
  SetFullScreen(0);
}

}  // namespace
}  // namespace qelm
