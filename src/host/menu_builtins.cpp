// The script menus' builtins: the tree (menu_init .. menu_radio), the
// window's bar (menu_build, menu_draw) and the last command (menu_get).
#include <mutex>

#include "host/host_families.h"
#include "host/main_window.h"
#include "host/menu_bar.h"
#include "host/menu_tree.h"
#include "vm/builtins.h"

namespace qelm {

namespace {
uint32_t Result(int r) { return static_cast<uint32_t>(r); }

uint32_t MenuInit(const BuiltinArgs&) { return Result(ClearMenuTree()); }
uint32_t MenuAdd(const BuiltinArgs& a) {
  // The text is cut to 63 bytes; a text that cannot be read counts as none.
  const char* text = a.U(2) ? Mem().String(a.U(2), 1u << 16) : nullptr;
  return Result(AddMenuNode(a.I(0), a.I(1), text, a.I(3)));
}
uint32_t MenuDel(const BuiltinArgs& a) { return Result(DeleteMenuNode(a.I(0))); }
uint32_t MenuBuild(const BuiltinArgs&) {
  SetMenuBar(BuildMenuBar());
  return 1;
}
uint32_t MenuEnable(const BuiltinArgs& a) { return Result(EnableMenuNode(a.I(0), a.I(1))); }
uint32_t MenuCheck(const BuiltinArgs& a) { return Result(CheckMenuNode(a.I(0), a.I(1))); }
uint32_t MenuRadio(const BuiltinArgs& a) { return Result(SelectMenuRadio(a.I(0))); }
uint32_t MenuDraw(const BuiltinArgs&) { return Result(RedrawMenuBar()); }
uint32_t MenuGet(const BuiltinArgs&) { return GetMenuCommand(); }
}  // namespace

void InstallMenuBuiltins() {
  SetBuiltinHandler(FindBuiltin("menu_init"), MenuInit);
  SetBuiltinHandler(FindBuiltin("menu_add"), MenuAdd);
  SetBuiltinHandler(FindBuiltin("menu_del"), MenuDel);
  SetBuiltinHandler(FindBuiltin("menu_build"), MenuBuild);
  SetBuiltinHandler(FindBuiltin("menu_enable"), MenuEnable);
  SetBuiltinHandler(FindBuiltin("menu_check"), MenuCheck);
  SetBuiltinHandler(FindBuiltin("menu_radio"), MenuRadio);
  SetBuiltinHandler(FindBuiltin("menu_draw"), MenuDraw);
  SetBuiltinHandler(FindBuiltin("menu_get"), MenuGet);
}

}  // namespace qelm
