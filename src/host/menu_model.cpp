/*
 * Keeps the menus as a table from handle to item list; a popup item names its submenu by handle,
 * so a bar is a tree of separate entries. The public functions hold the store's one lock while
 * they work, and the helpers that take a Store expect it to be held. Callers get copies of the
 * items, not references into the table.
 */
#include "host/menu_model.h"

#include <map>
#include <mutex>

namespace qelm {

namespace {
struct Store {
  std::mutex lock;
  std::map<MenuHandle, std::vector<MenuItem>> menus;
  MenuHandle next = 0x00020000;
};
Store& TheStore() {
  static Store store;
  return store;
}

std::vector<MenuItem>* Find(Store& s, MenuHandle menu) {
  auto it = s.menus.find(menu);
  return it == s.menus.end() ? nullptr : &it->second;
}

void DestroyLocked(Store& s, MenuHandle menu, int depth) {
  std::vector<MenuItem>* items = Find(s, menu);
  if (!items || depth > 64) return;
  // The items are moved out and the entry erased before going down, so a menu that contains itself
  // is not found a second time.
  std::vector<MenuItem> gone = std::move(*items);
  s.menus.erase(menu);
  for (const MenuItem& item : gone)
    if (item.kind == MenuItemKind::kPopup) DestroyLocked(s, item.submenu, depth + 1);
}

// The menu (this one or a submenu) that holds the item `id`, and its index.
bool FindCommand(Store& s, MenuHandle menu, int32_t id, MenuHandle& holder, size_t& index, int depth = 0) {
  std::vector<MenuItem>* items = Find(s, menu);
  if (!items || depth > 64) return false;
  for (size_t i = 0; i < items->size(); ++i) {
    const MenuItem& item = (*items)[i];
    // Compared for each kind of item, and before its submenu is searched, so the first match in
    // menu order wins. holder and index are set only on success.
    if (item.id == id) {
      holder = menu;
      index = i;
      return true;
    }
    if (item.kind == MenuItemKind::kPopup && FindCommand(s, item.submenu, id, holder, index, depth + 1)) return true;
  }
  return false;
}

template <typename Change>
bool ChangeCommand(MenuHandle menu, int32_t id, Change change) {
  Store& s = TheStore();
  // Held through both search and change; the mutex is not recursive, so `change` must not call the
  // public functions below.
  std::lock_guard<std::mutex> guard(s.lock);
  MenuHandle holder;
  size_t index;
  if (!FindCommand(s, menu, id, holder, index)) return false;
  change(*Find(s, holder), index);
  return true;
}
}  // namespace

MenuHandle CreatePlatformMenu() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  MenuHandle h = s.next++;
  // Keeps 0 from being given out, so that it can stand for no menu.
  if (s.next == 0) s.next = 0x00020000;
  s.menus[h];
  return h;
}

void DestroyPlatformMenu(MenuHandle menu) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  DestroyLocked(s, menu, 0);
}

bool PlatformMenuExists(MenuHandle menu) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  return Find(s, menu) != nullptr;
}

bool AppendMenuItem(MenuHandle menu, const MenuItem& item) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<MenuItem>* items = Find(s, menu);
  if (!items) return false;
  items->push_back(item);
  if (item.kind == MenuItemKind::kRadio) items->back().radio_mark = true;
  return true;
}

std::vector<MenuItem> MenuItems(MenuHandle menu) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<MenuItem>* items = Find(s, menu);
  return items ? *items : std::vector<MenuItem>{};
}

size_t LiveMenuCount() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.menus.size();
}

bool EnableMenuCommand(MenuHandle menu, int32_t id, bool enable) {
  return ChangeCommand(menu, id, [enable](std::vector<MenuItem>& items, size_t i) {
    items[i].disabled = !enable;
    items[i].grey = !enable;
  });
}

bool CheckMenuCommand(MenuHandle menu, int32_t id, bool check) {
  return ChangeCommand(menu, id, [check](std::vector<MenuItem>& items, size_t i) {
    items[i].checked = check;
  });
}

bool CheckMenuRadioCommand(MenuHandle menu, int32_t first, int32_t last, int32_t id) {
  if (id < first || id > last) return false;
  return ChangeCommand(menu, id, [first, last, id](std::vector<MenuItem>& items, size_t) {
    // Touches only the menu that holds id: with first 10, last 12 and id 11, items 10 and 12 there
    // lose their check, 11 gains it, and items outside the range stay as they are.
    for (MenuItem& item : items) {
      if (item.id < first || item.id > last) continue;
      item.checked = item.id == id;
      if (item.id == id) item.radio_mark = true;
    }
  });
}

}  // namespace qelm
