// The drawn menu bar under the dummy video driver: its hit tests, keyboard
// and mouse navigation, and the commands its items send to the window.
#include <gtest/gtest.h>

#include <string>

#include "host/main_window.h"
#include "host/menu_bar.h"
#include "host/menu_tree.h"
#include "platform/sdl_window.h"
#include "support/thread_programs.h"
#include "support/title_run.h"

namespace qelm {
namespace {

using test::Asm;
using test::ProgramSet;
using test::TitleRun;

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programs.Add("qelm.c", [](Asm& a, Asm::Label main) {
      a.Bind(main);
      test::Enter(a);
      test::IdleForever(a);
    });
    ASSERT_TRUE(run.Start());
    ClearMenuTree();
    AddMenuNode(0, 100, "&File", 0);
    AddMenuNode(100, 101, "Open", 0);
    AddMenuNode(100, -1, "-", 0);
    AddMenuNode(100, 102, "Greyed", 0);
    AddMenuNode(100, kIdmExit, "E&xit", 0);
    AddMenuNode(0, 200, "Run", 0);
    AddMenuNode(200, kIdmRestart, "Restart", 0);
    AddMenuNode(0, 300, "About", 0);
    SetMenuBar(BuildMenuBar());
    EnableMenuNode(102, 0);
    GetMenuCommand();
  }
  void Key(qelm::Key k) {
    PushSyntheticKey(true, k, false, false, false);
    PushSyntheticKey(false, k, false, false, false);
    run.RunFor(30);
  }
  void Click(int x, int y) {
    PushSyntheticButton(true, 1, 1, x, y);
    PushSyntheticButton(false, 1, 1, x, y);
    run.RunFor(30);
  }
  // The centre of a hit in window pixels, found by scanning.
  bool Find(int level, int index, int& x, int& y) {
    for (y = 0; y < 300; ++y)
      for (x = 0; x < 400; ++x) {
        const MenuHit h = MenuBarHitTest(x, y);
        if (h.level == level && h.index == index) {
          x += 3;
          y += 3;
          return true;
        }
      }
    return false;
  }
  ProgramSet programs;
  TitleRun run{"Menu=1\nDebugMode=0\n"};
};

TEST_F(MenuBarTest, TheStripTakesRoomAboveTheClientArea) {
  const int strip = MenuStripHeight();
  EXPECT_GT(strip, 0);
  int w, h;
  GetMainWindowClientSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480 + strip);
  GetClientSize(w, h);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(MenuBarHitTest(5, strip + 1).level, -1);
  EXPECT_EQ(MenuBarHitTest(5, 2).level, 0);
  EXPECT_EQ(MenuBarHitTest(5, 2).index, 0);
}

TEST_F(MenuBarTest, KeyboardOpensMovesAndChooses) {
  Key(Key::kF10);
  EXPECT_TRUE(MenuBarActive());
  Key(Key::kDown);  // opens File with Open selected
  int x, y;
  ASSERT_TRUE(Find(1, 0, x, y));
  Key(Key::kRight);  // on to Run's drop-down
  ASSERT_TRUE(Find(1, 0, x, y));
  Key(Key::kLeft);
  Key(Key::kReturn);  // Open
  EXPECT_FALSE(MenuBarActive());
  run.RunFor(30);
  EXPECT_EQ(GetMenuCommand(), 101u);
  // Escape closes level by level; a text typed meanwhile goes to the menu.
  Key(Key::kF10);
  Key(Key::kDown);
  Key(Key::kEscape);
  EXPECT_TRUE(MenuBarActive());
  Key(Key::kEscape);
  EXPECT_FALSE(MenuBarActive());
  run.RunFor(30);
  EXPECT_EQ(GetMenuCommand(), 0u);
}

TEST_F(MenuBarTest, UpAndDownSkipSeparatorsAndDisabledItemsCannotBeChosen) {
  Key(Key::kF10);
  Key(Key::kDown);   // Open
  Key(Key::kDown);   // the separator is skipped: Greyed
  Key(Key::kReturn); // disabled: nothing
  EXPECT_TRUE(MenuBarActive());
  Key(Key::kUp);
  Key(Key::kReturn);
  run.RunFor(30);
  EXPECT_EQ(GetMenuCommand(), 101u);
}

TEST_F(MenuBarTest, MouseOpensADropDownAndAnItemSendsItsCommand) {
  int x, y;
  ASSERT_TRUE(Find(0, 1, x, y));  // Run
  Click(x, y);
  EXPECT_TRUE(MenuBarActive());
  ASSERT_TRUE(Find(1, 0, x, y));
  Click(x, y);  // Restart: the run starts again
  run.RunFor(100);
  EXPECT_EQ(GetMenuCommand(), kIdmRestart);
  EXPECT_FALSE(run.Closed());
  EXPECT_NE(ShownMenuBar(), 0u);  // the bar stays across the restart
  // A plain top item is chosen by a click; a click elsewhere closes menus.
  ASSERT_TRUE(Find(0, 2, x, y));
  Click(x, y);
  run.RunFor(30);
  EXPECT_EQ(GetMenuCommand(), 300u);
  ASSERT_TRUE(Find(0, 0, x, y));
  Click(x, y);
  EXPECT_TRUE(MenuBarActive());
  Click(300, 400);
  EXPECT_FALSE(MenuBarActive());
}

TEST_F(MenuBarTest, TheExitItemClosesTheTitle) {
  int x, y;
  ASSERT_TRUE(Find(0, 0, x, y));
  Click(x, y);
  ASSERT_TRUE(Find(1, 3, x, y));  // Exit
  Click(x, y);
  run.RunFor(1000);
  EXPECT_TRUE(run.Closed());
}

TEST_F(MenuBarTest, AnEmptyBuildInstallsAnEmptyBar) {
  DeleteMenuNode(0);
  SetMenuBar(BuildMenuBar());
  EXPECT_NE(ShownMenuBar(), 0u);
  EXPECT_TRUE(MenuItems(ShownMenuBar()).empty());
  EXPECT_GT(MenuStripHeight(), 0);
}

TEST(MenuBarWithoutMenuTest, AWindowWithoutAMenuBarNeverShowsOne) {
  ProgramSet programs;
  programs.Add("qelm.c", [](Asm& a, Asm::Label main) {
    a.Bind(main);
    test::Enter(a);
    test::IdleForever(a);
  });
  TitleRun run;
  ASSERT_TRUE(run.Start());
  ClearMenuTree();
  AddMenuNode(0, 1, "Item", 0);
  EXPECT_EQ(SetMenuBar(BuildMenuBar()), 1);
  EXPECT_EQ(ShownMenuBar(), 0u);
  EXPECT_EQ(MenuStripHeight(), 0);
  int w, h;
  GetMainWindowClientSize(w, h);
  EXPECT_EQ(h, 480);
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// With "AutoHideMenu" (needs "Draw" and "Menu") the bar hides in full screen
// and shows while the pointer is on the top row, shifting the picture.
TEST(MenuBarAutoHideTest, FullScreenShowsTheBarOnlyAtTheTopEdge) {
  test::ProgramSet programs;
  programs.Add("qelm.c", [](test::Asm& a, test::Asm::Label main) {
    a.Bind(main);
    test::Enter(a);
    test::IdleForever(a);
  });
  test::TitleRun run("Menu=1\nDraw=1\nDebugMode=0\n");
  ASSERT_TRUE(run.Start());
  ASSERT_NE(ShownMenuBar(), 0u);
  SetFullScreen(1);
  if (!IsFullScreen()) GTEST_SKIP() << "no full screen on this display driver";
  EXPECT_EQ(ShownMenuBar(), 0u);
  EXPECT_NE(StashedMenuBar(), 0u);
  EXPECT_EQ(PresentationOffsetY(), 0);
  PushSyntheticMotion(100, 0);
  run.RunFor(50);
  EXPECT_NE(ShownMenuBar(), 0u);
  EXPECT_EQ(PresentationOffsetY(), MenuStripHeight());
  PushSyntheticMotion(100, 200);
  run.RunFor(50);
  EXPECT_EQ(ShownMenuBar(), 0u);
  EXPECT_EQ(PresentationOffsetY(), 0);
  PushSyntheticKey(true, Key::kF10, false, false, false);  // the menu key brings it out too
  run.RunFor(50);
  EXPECT_TRUE(MenuBarActive());
  EXPECT_NE(ShownMenuBar(), 0u);
  SetFullScreen(0);
  EXPECT_FALSE(IsFullScreen());
  EXPECT_NE(ShownMenuBar(), 0u);
  EXPECT_EQ(PresentationOffsetY(), 0);
  int w, h;
  GetMainWindowClientSize(w, h);
  EXPECT_EQ(h, 480 + MenuStripHeight());
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// The window's display commands chosen from a script's menu, with the
// radio mark that opening the bar puts on the one in force.
TEST(MenuBarDisplayCommandTest, WindowAndFullScreenItemsSwitchTheDisplay) {
  test::ProgramSet programs;
  programs.Add("qelm.c", [](test::Asm& a, test::Asm::Label main) {
    a.Bind(main);
    test::Enter(a);
    test::IdleForever(a);
  });
  test::TitleRun run("Menu=1\nDraw=1\nAutoHideMenu=0\nDebugMode=0\n");
  ASSERT_TRUE(run.Start());
  ClearMenuTree();
  AddMenuNode(0, 1, "Display", 0);
  AddMenuNode(1, kIdmWindow, "Window", 1);
  AddMenuNode(1, kIdmFullScreen, "Full screen", 1);
  SetMenuBar(BuildMenuBar());
  auto choose = [&](int row) {
    PushSyntheticKey(true, Key::kF10, false, false, false);
    PushSyntheticKey(true, Key::kDown, false, false, false);
    for (int i = 0; i < row; ++i) PushSyntheticKey(true, Key::kDown, false, false, false);
    run.RunFor(50);
    const std::vector<MenuItem> items = MenuItems(MenuItems(ShownMenuBar())[0].submenu);
    const bool window_marked = items[0].checked && items[0].radio_mark && !items[1].checked;
    PushSyntheticKey(true, Key::kReturn, false, false, false);
    run.RunFor(50);
    return window_marked;
  };
  EXPECT_TRUE(choose(1));  // windowed: Window is marked; Full screen chosen
  if (!IsFullScreen()) GTEST_SKIP() << "no full screen on this display driver";
  EXPECT_EQ(GetMenuCommand(), kIdmFullScreen);
  EXPECT_FALSE(choose(0));  // full screen: the mark moved
  EXPECT_FALSE(IsFullScreen());
  EXPECT_EQ(GetMenuCommand(), kIdmWindow);
}

}  // namespace
}  // namespace qelm
