/*
 * Lays out a menu handle as a strip with stacked drop-downs, keeps what is open in g_bar.levels,
 * and draws and operates it. Input enters through MenuBarHandleEvent, whose handlers find rows
 * with MenuBarHitTest and change the levels; a chosen item leaves as a queued kWmCommand message.
 * Drawing and hit testing share the rows made by StripRows and DropRows. Those rows are copies of
 * the menu store's items, so they have to be rebuilt to show a change. When the bar's handle moves
 * between shown and stashed, FitWindow or NoteDisplayChange follows so that the window takes in
 * the new strip.
 */
#include "host/menu_bar.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/window_requests.h"
#include "host/main_window.h"
#include "platform/sdl_menu_bar.h"
#include "platform/sdl_window.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {
constexpr int32_t kPlaceholderId = 40005;
constexpr int kPadX = 8;           // around each text of the strip
constexpr int kMarkWidth = 20;     // room for a check or radio mark
constexpr int kArrowWidth = 16;    // room for a popup's arrow
constexpr int kSeparatorHeight = 7;
constexpr uint32_t kFace = 0xF0F0F0, kText = 0x000000, kGreyText = 0x909090, kHot = 0x3399FF, kHotText = 0xFFFFFF,
                   kEdge = 0x808080;

struct Row {
  MenuItem item;
  int x = 0, y = 0, w = 0, h = 0;
};
// One level of what is open: level 0 is the strip, the others drop-downs.
struct Level {
  MenuHandle menu = 0;
  std::vector<Row> rows;
  int hot = -1;
};

// At most one of shown and stashed is non-zero, and code that moves the handle empties one with
// exchange(0) as it fills the other. The levels and the two fields after them have no lock, so
// only the window thread may touch them.
struct BarState {
  std::atomic<MenuHandle> shown{0};
  std::atomic<MenuHandle> stashed{0};
  std::atomic<int> offset_y{0};
  std::vector<Level> levels;  // empty while the bar does not have the keyboard
  int pressed_top = -1;        // a plain top item under a pressed button
  bool alt_alone = false;      // Alt went down with no other key yet
};
BarState g_bar;

// Three pixels above the text and three below, matching the text position in DrawRow: a text
// height of 16 gives 22.
int LineHeight() { return MenuTextHeight() + 6; }

// A menu text as shown: "&x" marks a mnemonic (drawn as x), "&&" is "&",
// and a tab starts the right-aligned shortcut text.
void ShownText(const std::string& sjis, std::string& left, std::string& right) {
  std::string plain;
  // Going byte by byte works in Shift-JIS because '&' (0x26) and the tab lie below the range of
  // second bytes, which starts at 0x40. "&Open\tCtrl+O" gives "Open" and "Ctrl+O"; an '&' at the
  // very end is kept.
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (sjis[i] == '&' && i + 1 < sjis.size()) ++i;
    plain += sjis[i];
  }
  const size_t tab = plain.find('\t');
  left = SjisToUtf8(plain.substr(0, tab));
  right = tab == std::string::npos ? std::string() : SjisToUtf8(plain.substr(tab + 1));
}

int TextWidth(const std::string& sjis) {
  std::string left, right;
  ShownText(sjis, left, right);
  return MenuTextWidth(left) + (right.empty() ? 0 : kPadX * 2 + MenuTextWidth(right));
}

bool Selectable(const MenuItem& item) { return item.kind != MenuItemKind::kSeparator && !item.disabled; }

// Places the items from left to right starting at x = 2: a first text 40 pixels wide gets a row of
// 40 + 2 * 8 = 56, so the next row starts at 58.
std::vector<Row> StripRows(MenuHandle menu) {
  std::vector<Row> rows;
  int x = 2;
  for (const MenuItem& item : MenuItems(menu)) {
    Row r;
    r.item = item;
    r.x = x;
    r.y = 0;
    r.w = item.kind == MenuItemKind::kSeparator ? kPadX : TextWidth(item.text) + 2 * kPadX;
    r.h = LineHeight();
    x += r.w;
    rows.push_back(r);
  }
  return rows;
}

// (x, y) is the outer corner; the rows start 2 pixels in, which leaves room for the border. They
// share the width of the widest item, at least 60: a text of 50 needs 50 + 20 + 16 + 8 = 94.
std::vector<Row> DropRows(MenuHandle menu, int x, int y) {
  std::vector<Row> rows;
  const std::vector<MenuItem> items = MenuItems(menu);
  int width = 60;
  for (const MenuItem& item : items) width = std::max(width, TextWidth(item.text) + kMarkWidth + kArrowWidth + kPadX);
  int top = y + 2;
  for (const MenuItem& item : items) {
    Row r;
    r.item = item;
    r.x = x + 2;
    r.y = top;
    r.w = width;
    r.h = item.kind == MenuItemKind::kSeparator ? kSeparatorHeight : LineHeight();
    top += r.h;
    rows.push_back(r);
  }
  return rows;
}

void RepaintWindow() {
  if (MainWindowExists()) PaintMainWindow();
}

void CloseMenus() {
  g_bar.levels.clear();
  g_bar.pressed_top = -1;
}

// The strip's rows refreshed from the shown bar (items may have changed).
void RefreshStrip() {
  if (g_bar.levels.empty()) return;
  g_bar.levels[0].menu = g_bar.shown;
  g_bar.levels[0].rows = StripRows(g_bar.shown);
  // A new bar may have fewer items, and a hot index past the end would read outside the rows.
  // Callers must expect levels to be empty afterwards.
  if (g_bar.levels[0].hot >= static_cast<int>(g_bar.levels[0].rows.size())) CloseMenus();
}

// Radio-checks the display command that applies (the window's own items).
void MarkDisplayCommand() {
  const MenuHandle bar = g_bar.shown;
  if (bar) CheckMenuRadioCommand(bar, kIdmWindow, kIdmFullScreen, IsFullScreen() ? kIdmFullScreen : kIdmWindow);
}

void Activate(int top) {
  if (!g_bar.shown) return;
  // The mark is set in the store before OpenSubmenu copies the items into rows.
  if (g_bar.levels.empty()) MarkDisplayCommand();
  g_bar.levels.assign(1, Level{});
  RefreshStrip();
  if (g_bar.levels.empty()) return;
  g_bar.levels[0].hot = g_bar.levels[0].rows.empty() ? -1 : std::clamp(top, 0, int(g_bar.levels[0].rows.size()) - 1);
}

int FirstSelectable(const Level& l, int from, int step) {
  // `from` must be a valid row and step 1 or -1. Adding n keeps the remainder from going negative:
  // with 5 rows, row 0 and step -1 give (0 - 1 + 5) % 5 = 4. Only separators are skipped, so a
  // disabled item can become hot, though Enter will not choose it.
  const int n = static_cast<int>(l.rows.size());
  for (int i = 0, at = from; i < n; ++i, at = (at + step + n) % n)
    if (l.rows[size_t(at)].item.kind != MenuItemKind::kSeparator) return at;
  return -1;
}

// Opens the submenu of level `level`'s hot row as the next level.
bool OpenSubmenu(size_t level, bool select_first) {
  // Deeper levels are cut off even when nothing opens afterwards, so a false result leaves `level`
  // as the deepest. That level must already exist.
  g_bar.levels.resize(level + 1);
  Level& l = g_bar.levels[level];
  if (l.hot < 0) return false;
  const Row& r = l.rows[size_t(l.hot)];
  if (r.item.kind != MenuItemKind::kPopup || r.item.disabled) return false;
  Level next;
  next.menu = r.item.submenu;
  // A drop-down of the strip hangs under its item; a deeper one starts at the parent row's right
  // edge, 2 pixels up so that its first row lines up with the parent.
  next.rows = level == 0 ? DropRows(next.menu, r.x, r.y + r.h) : DropRows(next.menu, r.x + r.w, r.y - 2);
  if (select_first) next.hot = FirstSelectable(next, 0, 1);
  // l and r refer into levels, and push_back may move the storage, so neither may be used after
  // this.
  g_bar.levels.push_back(std::move(next));
  return true;
}

// Takes the id by value because CloseMenus frees the row it came from.
void Choose(int32_t id) {
  CloseMenus();
  RepaintWindow();
  PostMainWindowMessage(kWmCommand, static_cast<uint32_t>(id), 0);
}

// Acts on the hot row of the deepest level: a popup opens, an item is chosen.
void Enter() {
  const size_t deepest = g_bar.levels.size() - 1;
  Level& l = g_bar.levels[deepest];
  if (l.hot < 0) return;
  // A copy, since both branches below change levels and may free or move the row.
  const MenuItem item = l.rows[size_t(l.hot)].item;
  if (item.kind == MenuItemKind::kPopup) {
    OpenSubmenu(deepest, true);
  } else if (Selectable(item)) {
    Choose(item.id);
  }
}

void MoveTop(int step) {
  Level& strip = g_bar.levels[0];
  const int n = static_cast<int>(strip.rows.size());
  if (n == 0) return;
  // Read before the resize drops the drop-downs, so that moving along the strip with a menu open
  // opens the neighbour's. The index wraps: with 3 items, hot 0 and step -1 give 2.
  const bool was_open = g_bar.levels.size() > 1;
  strip.hot = ((strip.hot < 0 ? 0 : strip.hot) + step + n) % n;
  g_bar.levels.resize(1);
  if (was_open) OpenSubmenu(0, true);
}

void OnMenuKey(const WindowEvent& e) {
  const size_t depth = g_bar.levels.size();
  // back() needs an open level, which MenuBarHandleEvent checks before calling. The reference must
  // not be used once a branch has popped or reopened levels.
  Level& deepest = g_bar.levels.back();
  switch (e.key) {
    case Key::kEscape:
      if (depth > 1)
        g_bar.levels.pop_back();
      else
        CloseMenus();
      break;
    case Key::kF10:
    case Key::kAlt: CloseMenus(); break;
    case Key::kLeft:
      if (depth > 2)
        g_bar.levels.pop_back();
      else
        MoveTop(-1);
      break;
    case Key::kRight:
      if (depth > 1 && deepest.hot >= 0 && deepest.rows[size_t(deepest.hot)].item.kind == MenuItemKind::kPopup)
        OpenSubmenu(depth - 1, true);
      else
        MoveTop(1);
      break;
    case Key::kDown:
    case Key::kUp: {
      const int step = e.key == Key::kDown ? 1 : -1;
      if (depth == 1) {
        OpenSubmenu(0, true);
      } else if (!deepest.rows.empty()) {
        const int n = static_cast<int>(deepest.rows.size());
        // Without a hot row Down starts at the first row and Up at the last; otherwise the move
        // wraps, so with 4 rows Down from row 3 tries row 0.
        deepest.hot = FirstSelectable(deepest, deepest.hot < 0 ? (step > 0 ? 0 : n - 1) : (deepest.hot + step + n) % n,
                                      step);
      }
      break;
    }
    case Key::kReturn:
      if (depth == 1 && g_bar.levels[0].hot >= 0 && g_bar.levels[0].rows[size_t(g_bar.levels[0].hot)].item.kind !=
                                                      MenuItemKind::kPopup)
        Enter();
      else if (depth == 1)
        OpenSubmenu(0, true);
      else
        Enter();
      break;
    default: break;
  }
}

bool Inside(const Row& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Shows a stashed bar while the pointer is on the top row, hides it again
// once the pointer leaves it (full screen with auto-hide only).
void AutoHideOnMotion(int y) {
  if (!Config().auto_hide_menu || !IsFullScreen()) return;
  // The bar appears at y 0 but hides only from LineHeight() on, so the pointer can travel over the
  // whole strip; an open menu also keeps it out.
  if (!g_bar.shown && g_bar.stashed && y == 0) {
    g_bar.shown = g_bar.stashed.exchange(0);
    g_bar.offset_y = LineHeight();
    NoteDisplayChange();
  } else if (g_bar.shown && g_bar.levels.empty() && y >= LineHeight()) {
    g_bar.stashed = g_bar.shown.exchange(0);
    g_bar.offset_y = 0;
    NoteDisplayChange();
  }
}

// The menu key in full screen with auto-hide brings a stashed bar out.
bool ShowStashedForMenuKey() {
  // MenuBarHandleEvent calls this before it tests g_bar.shown, so one key press can both bring the
  // bar out and open it.
  if (!Config().auto_hide_menu || g_bar.shown || !g_bar.stashed) return false;
  g_bar.shown = g_bar.stashed.exchange(0);
  g_bar.offset_y = LineHeight();
  FitWindow();
  NoteDisplayChange();
  return true;
}

bool OnMenuButtonDown(const WindowEvent& e) {
  const MenuHit hit = MenuBarHitTest(e.x, e.y);
  if (hit.level < 0) {
    if (g_bar.levels.empty()) return false;
    CloseMenus();  // a click elsewhere closes the menus and does nothing else
    return true;
  }
  if (hit.level == 0) {
    if (hit.index < 0) {
      CloseMenus();
      return true;
    }
    // Read before Activate, which resets the levels; a second click on an open top item closes it.
    const bool same_open = g_bar.levels.size() > 1 && g_bar.levels[0].hot == hit.index;
    Activate(hit.index);
    if (same_open) {
      CloseMenus();
    } else if (!OpenSubmenu(0, false)) {
      // A top item that opens nothing is chosen on release, and only if the button comes up over
      // it again.
      g_bar.pressed_top = hit.index;
    }
    return true;
  }
  g_bar.levels[size_t(hit.level)].hot = hit.index;
  return true;
}

bool OnMenuButtonUp(const WindowEvent& e) {
  const MenuHit hit = MenuBarHitTest(e.x, e.y);
  // Taken and cleared first, so a press counts for one release whichever way this returns.
  const int pressed = g_bar.pressed_top;
  g_bar.pressed_top = -1;
  if (g_bar.levels.empty()) return hit.level >= 0;
  if (hit.level == 0 && hit.index >= 0 && hit.index == pressed) {
    const MenuItem& item = g_bar.levels[0].rows[size_t(hit.index)].item;
    if (Selectable(item)) Choose(item.id);
    return true;
  }
  if (hit.level > 0 && hit.index >= 0) {
    // Enter acts on the deepest level, so levels past the row under the pointer are dropped first.
    g_bar.levels.resize(size_t(hit.level) + 1);
    g_bar.levels.back().hot = hit.index;
    Enter();
  }
  return true;
}

bool OnMenuMotion(const WindowEvent& e) {
  const MenuHit hit = MenuBarHitTest(e.x, e.y);
  // Hovering switches menus only once a drop-down is open. From then on motion is used up even off
  // the menus, so the page does not see it.
  if (g_bar.levels.size() < 2) return false;
  if (hit.level == 0 && hit.index >= 0 && hit.index != g_bar.levels[0].hot) {
    g_bar.levels[0].hot = hit.index;
    OpenSubmenu(0, false);
  } else if (hit.level > 0 && hit.index >= 0) {
    Level& l = g_bar.levels[size_t(hit.level)];
    if (l.hot != hit.index || g_bar.levels.size() > size_t(hit.level) + 1) {
      l.hot = hit.index;
      if (!OpenSubmenu(size_t(hit.level), false)) g_bar.levels.resize(size_t(hit.level) + 1);
    }
  }
  return true;
}

void Fill(uint32_t* frame, int width, int height, size_t pitch, int x, int y, int w, int h, uint32_t rgb) {
  // The rectangle is cut to the frame. One wholly to the right, such as x = 700 in a frame 640
  // wide, has x1 below x0, and the max further down turns it into an empty range. pitch counts
  // bytes, hence the step through uint8_t.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0), x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row) {
    uint32_t* p = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame) + pitch * size_t(row));
    std::fill(p + x0, p + std::max(x0, x1), rgb);
  }
}

void DrawRow(uint32_t* frame, int width, int height, size_t pitch, const Row& r, bool hot, bool in_strip) {
  auto fill = [&](int x, int y, int w, int h, uint32_t rgb) { Fill(frame, width, height, pitch, x, y, w, h, rgb); };
  if (r.item.kind == MenuItemKind::kSeparator) {
    if (!in_strip) fill(r.x + 2, r.y + r.h / 2, r.w - 4, 1, kEdge);
    return;
  }
  if (hot) fill(r.x, r.y, r.w, r.h, kHot);
  // Grey wins over hot, so a disabled row keeps its grey text under the highlight.
  const uint32_t ink = r.item.disabled || r.item.grey ? kGreyText : hot ? kHotText : kText;
  std::string left, right;
  ShownText(r.item.text, left, right);
  const int text_y = r.y + 3;
  const int text_x = r.x + (in_strip ? kPadX : kMarkWidth);
  DrawMenuText(frame, width, height, pitch, text_x, text_y, left, ink);
  if (in_strip) return;
  if (!right.empty())
    DrawMenuText(frame, width, height, pitch, r.x + r.w - kArrowWidth - MenuTextWidth(right), text_y, right, ink);
  const int mid = r.y + r.h / 2;
  if (r.item.checked && r.item.radio_mark) {
    fill(r.x + 7, mid - 2, 5, 5, ink);
  } else if (r.item.checked) {
    for (int i = 0; i < 3; ++i) fill(r.x + 5 + i, mid + i - 1, 1, 2, ink);
    for (int i = 0; i < 6; ++i) fill(r.x + 8 + i, mid + 1 - i, 1, 2, ink);
  }
  if (r.item.kind == MenuItemKind::kPopup)
    for (int i = 0; i < 4; ++i) fill(r.x + r.w - 10 + i, mid - 3 + i, 1, 7 - 2 * i, ink);
}
}  // namespace

void InitWindowMenuBar() {
  // Destroys the bar of an earlier call, whose handle would otherwise be overwritten and lost.
  CloseWindowMenuBar();
  if (!Config().menu) return;
  const MenuHandle bar = CreatePlatformMenu();
  MenuItem placeholder;
  placeholder.id = kPlaceholderId;
  placeholder.text = " ";
  AppendMenuItem(bar, placeholder);
  g_bar.shown = bar;
  FitWindow();
}

void CloseWindowMenuBar() {
  CloseMenus();
  // A handle of 0 does nothing here, because the store does not give out 0 and so finds no menu.
  DestroyPlatformMenu(g_bar.shown.exchange(0));
  DestroyPlatformMenu(g_bar.stashed.exchange(0));
  g_bar.offset_y = 0;
}

int SetMenuBar(MenuHandle menu) {
  return CallOnWindowThread([menu] {
    // Each branch takes over `menu`: it becomes the shown bar, becomes the stashed one, or is
    // destroyed. The shown handle is swapped first so that RefreshStrip and FitWindow work with
    // the new bar.
    if (const MenuHandle old = g_bar.shown) {
      g_bar.shown = menu;
      RefreshStrip();
      FitWindow();
      DestroyPlatformMenu(old);
      RepaintWindow();
    } else if (const MenuHandle hidden = g_bar.stashed) {
      DestroyPlatformMenu(hidden);
      g_bar.stashed = menu;
    } else {
      DestroyPlatformMenu(menu);
    }
    return 1u;
  });
}

int RedrawMenuBar() {
  return CallOnWindowThread([] {
    if (!g_bar.shown || !MainWindowExists()) return 0u;
    RefreshStrip();
    RepaintWindow();
    return 1u;
  });
}

void RestoreMenuBar() {
  if (!Config().auto_hide_menu) return;
  g_bar.offset_y = 0;
  if (g_bar.stashed && !g_bar.shown) {
    g_bar.shown = g_bar.stashed.exchange(0);
    FitWindow();
  }
}

void MenuBarBeforeDisplaySwitch(bool to_full_screen) {
  if (!Config().auto_hide_menu) return;
  CloseMenus();
  if (!to_full_screen) {
    RestoreMenuBar();
  } else if (g_bar.shown) {
    g_bar.offset_y = 0;
    // Has to come before FitWindow, which adds the strip's height as long as shown is non-zero.
    g_bar.stashed = g_bar.shown.exchange(0);
    FitWindow();
  }
}

MenuHandle ShownMenuBar() { return g_bar.shown; }
MenuHandle StashedMenuBar() { return g_bar.stashed; }
int MenuStripHeight() { return g_bar.shown ? LineHeight() : 0; }
int MenuBarOffsetY() { return g_bar.offset_y; }
bool MenuBarActive() { return !g_bar.levels.empty(); }

void FitWindow() {
  if (!MainWindowExists() || IsFullScreen()) return;
  // With a height of 480 and a strip of 22 the client area becomes 502 high, so the page keeps its
  // full size below the strip.
  SetMainWindowClientSize(Config().width, Config().height + MenuStripHeight());
  NoteDisplayChange();
}

bool MenuBarHandleEvent(const WindowEvent& e) {
  if (e.in_debug_window) return false;
  using K = WindowEventKind;
  bool used = false;
  switch (e.kind) {
    case K::kKeyDown:
      // Set by Alt and cleared by another key, ahead of the early return below, so that the
      // release of Alt can tell a lone press from a combination even while no bar is shown.
      g_bar.alt_alone = e.key == Key::kAlt;
      if (e.key == Key::kF10 && !e.alt && !e.ctrl && !e.shift) ShowStashedForMenuKey();
      if (!g_bar.shown) return false;
      if (e.key == Key::kF10 && !e.alt && !e.ctrl && !e.shift && g_bar.levels.empty()) {
        Activate(0);
        used = true;
      } else if (!g_bar.levels.empty()) {
        OnMenuKey(e);
        used = true;
      }
      break;
    case K::kKeyUp:
      if (e.key == Key::kAlt && g_bar.alt_alone) ShowStashedForMenuKey();
      if (e.key == Key::kAlt && g_bar.alt_alone && g_bar.shown) {
        if (g_bar.levels.empty())
          Activate(0);
        else
          CloseMenus();
        used = true;
      }
      g_bar.alt_alone = false;
      break;
    case K::kText: used = !g_bar.levels.empty(); break;
    case K::kButtonDown: g_bar.alt_alone = false; used = e.button == 1 ? OnMenuButtonDown(e) : MenuBarHitTest(e.x, e.y).level >= 0 || MenuBarActive(); break;
    case K::kButtonUp: used = e.button == 1 ? OnMenuButtonUp(e) : MenuBarHitTest(e.x, e.y).level >= 0; break;
    case K::kMouseMove:
      used = OnMenuMotion(e);
      if (!used) AutoHideOnMotion(e.y);
      break;
    case K::kFocusLost: CloseMenus(); break;
    default: return false;
  }
  if (used) RepaintWindow();
  return used;
}

MenuHit MenuBarHitTest(int x, int y) {
  MenuHit hit;
  // Deepest level first, since later drop-downs are painted over earlier ones. With 3 levels the
  // loop visits 2, then 1, and leaves the strip to the code below.
  for (size_t l = g_bar.levels.size(); l-- > 1;)
    for (size_t i = 0; i < g_bar.levels[l].rows.size(); ++i)
      if (Inside(g_bar.levels[l].rows[i], x, y)) return {static_cast<int>(l), static_cast<int>(i)};
  if (!g_bar.shown || y < 0 || y >= LineHeight()) return hit;
  // Over the strip but on no item the index stays -1, which still lets the button handlers use up
  // the click.
  hit.level = 0;
  const std::vector<Row> rows = g_bar.levels.empty() ? StripRows(g_bar.shown) : g_bar.levels[0].rows;
  for (size_t i = 0; i < rows.size(); ++i)
    if (Inside(rows[i], x, y) && rows[i].item.kind != MenuItemKind::kSeparator) hit.index = static_cast<int>(i);
  return hit;
}

void DrawMenuBarOver(uint32_t* frame, int width, int height, size_t pitch) {
  if (!g_bar.shown || !frame) return;
  const int strip = LineHeight();
  Fill(frame, width, height, pitch, 0, 0, width, strip - 1, kFace);
  Fill(frame, width, height, pitch, 0, strip - 1, width, 1, kEdge);
  const std::vector<Row> rows = g_bar.levels.empty() ? StripRows(g_bar.shown) : g_bar.levels[0].rows;
  const int hot = g_bar.levels.empty() ? -1 : g_bar.levels[0].hot;
  for (size_t i = 0; i < rows.size(); ++i) DrawRow(frame, width, height, pitch, rows[i], int(i) == hot, true);
  for (size_t l = 1; l < g_bar.levels.size(); ++l) {
    Level& level = g_bar.levels[l];
    // Takes off the 2 pixels that DropRows adds, so the drop-down stays in place at each rebuild
    // instead of creeping.
    level.rows = DropRows(level.menu, level.rows.empty() ? 0 : level.rows[0].x - 2,
                          level.rows.empty() ? 0 : level.rows[0].y - 2);  // states may have changed
    if (level.rows.empty()) continue;
    const Row& first = level.rows.front();
    const Row& last = level.rows.back();
    const int bx = first.x - 2, by = first.y - 2, bw = first.w + 4, bh = last.y + last.h + 2 - by;
    Fill(frame, width, height, pitch, bx, by, bw, bh, kEdge);
    Fill(frame, width, height, pitch, bx + 1, by + 1, bw - 2, bh - 2, kFace);
    for (size_t i = 0; i < level.rows.size(); ++i)
      DrawRow(frame, width, height, pitch, level.rows[i], int(i) == level.hot, false);
  }
}

}  // namespace qelm
