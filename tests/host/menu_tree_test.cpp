// The script menus' tree: adding, deleting, the 64-node limit, ids, and the
// built menus' enable, check and radio states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/builtin_families.h"
#include "host/menu_model.h"
#include "host/menu_tree.h"
#include "support/builtin_caller.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using test::BuiltinCaller;

class MenuTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAllBuiltins();
    ASSERT_EQ(call.Call("menu_init", {}), 1);
  }
  int Add(int32_t parent, int32_t id, const std::string& text, int32_t group = 0) {
    return call.Call("menu_add", {static_cast<uint32_t>(parent), static_cast<uint32_t>(id), call.Text(text),
                                  static_cast<uint32_t>(group)});
  }
  // The ids of a node's children, in order.
  std::vector<int32_t> Children(int32_t id) {
    std::vector<int32_t> ids;
    const int node = FindMenuNode(0, id);
    if (node < 0) return ids;
    for (int c = MenuTree()[node].child; c > 0; c = MenuTree()[c].next) ids.push_back(MenuTree()[c].id);
    return ids;
  }
  BuiltinCaller call;
};

TEST_F(MenuTreeTest, AddFollowsItsRules) {
  struct Case {
    int32_t parent, id;
    const char* text;
    int expected;
  } cases[] = {
      {0, 100, "File", 1},     {100, 101, "Open", 1}, {0, 100, "Again", 0},  // a used positive id
      {55, 102, "Orphan", 0},                                                 // no such parent
      {0, 0, "Zero id", 0},    {100, -1, "-", 1},     {100, -1, "-", 1},     // negative ids may repeat
      {-1, 103, "Under a separator", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Add(c.parent, c.id, c.text), c.expected) << c.text;
  EXPECT_EQ(call.Call("menu_add", {0, 104, 0, 0}), 0);  // null text
  EXPECT_EQ(Children(0), (std::vector<int32_t>{100}));
  EXPECT_EQ(Children(100), (std::vector<int32_t>{101, -1, -1}));
}

TEST_F(MenuTreeTest, SixtyThreeItemsFitAndTheSixtyFourthDoesNot) {
  for (int i = 1; i <= 63; ++i) ASSERT_EQ(Add(0, i, "item"), 1) << i;
  EXPECT_EQ(Add(0, 64, "one too many"), 0);
  EXPECT_EQ(call.Call("menu_del", {30}), 1);
  EXPECT_EQ(Add(0, 64, "fits again"), 1);
  EXPECT_EQ(FindMenuNode(0, 64), 30);  // the lowest free node
}

TEST_F(MenuTreeTest, LongTextsAreCutTo63Bytes) {
  ASSERT_EQ(Add(0, 1, std::string(100, 'x')), 1);
  EXPECT_EQ(std::string(MenuTree()[FindMenuNode(0, 1)].text), std::string(63, 'x'));
}

TEST_F(MenuTreeTest, DeleteUnlinksTheNodeAndItsDescendants) {
  Add(0, 10, "Popup");
  Add(10, 11, "First");
  Add(11, 12, "Grandchild");
  Add(10, 13, "Second");
  Add(10, 14, "Third");
  EXPECT_EQ(call.Call("menu_del", {11}), 1);
  EXPECT_EQ(Children(10), (std::vector<int32_t>{13, 14}));
  EXPECT_LT(FindMenuNode(0, 12), 0);
  EXPECT_EQ(call.Call("menu_del", {13}), 1);  // a middle... now first again
  EXPECT_EQ(call.Call("menu_del", {14}), 1);
  EXPECT_TRUE(Children(10).empty());
  EXPECT_EQ(call.Call("menu_del", {99}), 0);
  EXPECT_EQ(call.Call("menu_del", {0}), 1);
  EXPECT_TRUE(Children(0).empty());
  EXPECT_EQ(MenuTree()[0].used, 1);
  for (int n = 1; n < kMenuNodeCount; ++n) EXPECT_EQ(MenuTree()[n].used, 0);
}

TEST_F(MenuTreeTest, BuildMakesPopupsSeparatorsAndRadioItems) {
  Add(0, 100, "&File");
  Add(100, 101, "Open");
  Add(100, -1, "-");
  Add(100, 102, "Small", 1);
  Add(0, 200, "Help");
  const MenuHandle bar = BuildMenuBar();
  const std::vector<MenuItem> top = MenuItems(bar);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].kind, MenuItemKind::kPopup);
  EXPECT_EQ(top[0].id, 100);
  EXPECT_EQ(top[0].text, "&File");
  EXPECT_EQ(top[1].kind, MenuItemKind::kString);
  const std::vector<MenuItem> file = MenuItems(top[0].submenu);
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0].kind, MenuItemKind::kString);
  EXPECT_EQ(file[1].kind, MenuItemKind::kSeparator);
  EXPECT_EQ(file[1].id, -1);
  EXPECT_EQ(file[2].kind, MenuItemKind::kRadio);
  EXPECT_EQ(MenuTree()[FindMenuNode(0, 101)].menu, top[0].submenu);
  EXPECT_EQ(MenuTree()[FindMenuNode(0, 200)].menu, bar);
  DestroyPlatformMenu(bar);
  EXPECT_FALSE(PlatformMenuExists(top[0].submenu));
}

TEST_F(MenuTreeTest, EnableCheckAndRadioActOnTheBuiltMenu) {
  Add(0, 100, "View");
  Add(100, 110, "Small", 7);
  Add(100, 111, "Medium", 7);
  Add(100, 112, "Large", 7);
  Add(100, 120, "Status bar");
  // Before any build the changes act on no menu and still succeed.
  EXPECT_EQ(call.Call("menu_check", {120, 1}), 1);
  const MenuHandle bar = BuildMenuBar();
  const MenuHandle view = MenuItems(bar)[0].submenu;
  auto item = [&](size_t i) { return MenuItems(view)[i]; };
  EXPECT_FALSE(item(3).checked);  // built after the check: not carried over
  EXPECT_EQ(call.Call("menu_enable", {120, 0}), 1);
  EXPECT_TRUE(item(3).disabled);
  EXPECT_TRUE(item(3).grey);
  EXPECT_EQ(call.Call("menu_enable", {120, 5}), 1);
  EXPECT_FALSE(item(3).disabled);
  EXPECT_EQ(call.Call("menu_check", {120, 1}), 1);
  EXPECT_TRUE(item(3).checked);
  EXPECT_EQ(call.Call("menu_radio", {111}), 1);
  EXPECT_TRUE(item(1).checked && item(1).radio_mark);
  EXPECT_EQ(call.Call("menu_radio", {112}), 1);
  EXPECT_FALSE(item(1).checked);
  EXPECT_TRUE(item(2).checked);
  EXPECT_TRUE(item(3).checked);  // outside the group's id range
  for (const char* name : {"menu_enable", "menu_check"}) EXPECT_EQ(call.Call(name, {999, 1}), 0) << name;
  EXPECT_EQ(call.Call("menu_radio", {999}), 0);
  DestroyPlatformMenu(bar);
}

// Items of a radio group are built as radio-check items: checked, they show
// a dot, however they were checked. A plain item shows a tick until
// menu_radio makes it a radio-check item, and a plain check keeps that type.
TEST_F(MenuTreeTest, RadioCheckItemsKeepTheirDotThroughPlainChecks) {
  Add(0, 100, "View");
  Add(100, 110, "Small", 7);
  Add(100, 111, "Large", 7);
  Add(100, 120, "Status bar");
  Add(100, 121, "Grid");
  const MenuHandle bar = BuildMenuBar();
  const MenuHandle view = MenuItems(bar)[0].submenu;
  auto item = [&](size_t i) { return MenuItems(view)[i]; };
  EXPECT_TRUE(item(0).radio_mark && item(1).radio_mark);
  EXPECT_FALSE(item(2).radio_mark || item(3).radio_mark);
  const struct {
    const char* name;
    std::vector<uint32_t> args;
    size_t index;
    bool checked, dot;
  } steps[] = {
      {"menu_check", {110, 1}, 0, true, true},   // a radio item checked plainly
      {"menu_check", {120, 1}, 2, true, false},  // a plain item: a tick
      {"menu_check", {110, 0}, 0, false, true},
      {"menu_radio", {121}, 3, true, true},      // group 0: radio-checked within 0..121
      {"menu_check", {121, 0}, 3, false, true},  // the type stays
      {"menu_check", {121, 1}, 3, true, true},
  };
  for (const auto& s : steps) {
    ASSERT_EQ(call.Call(s.name, s.args), 1) << s.name << " " << s.args[0];
    EXPECT_EQ(item(s.index).checked, s.checked) << s.name << " " << s.args[0];
    EXPECT_EQ(item(s.index).radio_mark, s.dot) << s.name << " " << s.args[0];
  }
  EXPECT_FALSE(item(2).checked);  // 120 lies in the range that menu_radio (121) cleared
  DestroyPlatformMenu(bar);
}

}  // namespace
}  // namespace qelm
