// The menus that the window's drawn menu bar shows: a store of menus, each a
// list of items (plain strings, radio items, separators and popups that open
// a submenu) with their check, radio and disabled states. Menus are handed
// around as non-zero handles. Script threads build and change them under the
// builtin lock while the window thread reads them to draw them, so every
// operation takes the store's own lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelm {

enum class MenuItemKind { kString, kRadio, kSeparator, kPopup };

struct MenuItem {
  MenuItemKind kind = MenuItemKind::kString;
  int32_t id = 0;
  std::string text;       // Shift-JIS
  uint32_t submenu = 0;   // kPopup
  bool checked = false;
  // Radio-check type: checked, the item shows a dot instead of a tick. Radio
  // items have it from the start, others once they are radio-checked; a
  // plain check or uncheck keeps it.
  bool radio_mark = false;
  bool disabled = false;
  bool grey = false;
};

using MenuHandle = uint32_t;

MenuHandle CreatePlatformMenu();
// Destroys the menu and every submenu of its popups.
void DestroyPlatformMenu(MenuHandle menu);
bool PlatformMenuExists(MenuHandle menu);
bool AppendMenuItem(MenuHandle menu, const MenuItem& item);
// A copy of the menu's items (empty for a handle that is not live).
std::vector<MenuItem> MenuItems(MenuHandle menu);
size_t LiveMenuCount();

// By command: the first item with the id, in the menu or (depth first) in the
// submenus of its popups. False when none has it.
bool EnableMenuCommand(MenuHandle menu, int32_t id, bool enable);
bool CheckMenuCommand(MenuHandle menu, int32_t id, bool check);
// Radio-checks the item `id` and unchecks every other item of the menu that
// holds it whose id lies in first..last.
bool CheckMenuRadioCommand(MenuHandle menu, int32_t first, int32_t last, int32_t id);

}  // namespace qelm
