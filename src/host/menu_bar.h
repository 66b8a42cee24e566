// The main window's menu bar, drawn by the runtime itself: a strip at the top
// of the window's area with drop-down menus over the page. The page is
// presented below the strip while it is shown. With "AutoHideMenu" in full
// screen the bar is taken off (stashed) and shows only while the pointer is
// at the top edge. Everything here runs on the window thread, except
// SetMenuBar and RedrawMenuBar, which any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/menu_model.h"

namespace qelm {

struct WindowEvent;

// The window's first bar, when "Menu" is set: one placeholder item (40005, " ").
void InitWindowMenuBar();
// Destroys the shown and the stashed bar (the window goes).
void CloseWindowMenuBar();

// Installs a bar built by menu_build: replaces the shown one, or the stashed
// one while it is hidden; without either (a window without a menu bar) it
// destroys the new one. Returns 1.
int SetMenuBar(MenuHandle menu);
// Redraws the bar (menu_draw): 1, or 0 when the window shows none.
int RedrawMenuBar();
// With auto-hide: shows a stashed bar again and clears the offset.
void RestoreMenuBar();
// The first step of a display switch: going to full screen with auto-hide
// the bar is stashed; going back to the window it is restored.
void MenuBarBeforeDisplaySwitch(bool to_full_screen);

MenuHandle ShownMenuBar();
MenuHandle StashedMenuBar();
// Height of the strip while a bar is shown, else 0.
int MenuStripHeight();
// The presentation's vertical offset that the bar brings (the window view's
// PresentationOffsetY).
int MenuBarOffsetY();
// Resizes the window so that the area below a shown strip is "Width" x
// "Height" (not in full screen).
void FitWindow();

// Acts on an event meant for the main window; true when the menu bar used it
// up (the window does nothing more with it).
bool MenuBarHandleEvent(const WindowEvent& e);
// Whether the bar has the keyboard (opened by Alt or F10, or by a click).
bool MenuBarActive();

// Draws the strip and the open drop-downs into the window's frame.
void DrawMenuBarOver(uint32_t* frame, int width, int height, size_t pitch);

// Layout, for hit tests: what lies under window point (x, y).
struct MenuHit {
  int level = -1;  // -1 nothing, 0 the strip, 1.. an open drop-down
  int index = -1;  // the item of that level
};
MenuHit MenuBarHitTest(int x, int y);

}  // namespace qelm
