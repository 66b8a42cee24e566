// The main window as the layers below the host see it. The host owns the
// window and connects these functions to its own when it wires the runtime
// together. Until then there is no window: it does not exist, its token is 0,
// its client area is empty, nothing is painted and the display mode stays.
#pragma once

#include <cstdint>

namespace qelm {

// The instance handle that plug-ins are told (a constant token).
inline constexpr uint32_t kInstanceToken = 0x00400000;

struct WindowView {
  bool (*exists)();
  uint32_t (*token)();
  void (*client_size)(int& width, int& height);
  int (*client_top)();
  int (*offset_y)();
  void (*paint)();
  int (*set_full_screen)(int full);
};
// The host's view (a record that lives as long as the process), or nullptr.
void SetWindowView(const WindowView* view);

bool MainWindowExists();
// The main window's handle as scripts and plug-ins see it (0 without one).
uint32_t MainWindowToken();
// The client area's size: in a window as last recorded, below a shown menu
// strip; in full screen the logical size "Width" x "Height", which the
// display mode gives the client and the page is shown 1:1 in (a shown strip
// covers its top rows).
void GetClientSize(int& width, int& height);
// The window row where the client area begins: the height of a shown menu
// strip, else 0. Pointer positions in the window are made client-relative
// with it, and client positions given by scripts are placed with it.
int ClientAreaTop();
// Where the presenter, update and getpoint place the page in the client
// area: horizontally always 0; vertically the height of a menu bar shown over
// a full screen, which the script menus bring (0 until then).
inline int PresentationOffsetX() { return 0; }
int PresentationOffsetY();
// Paints the view page into the client area: at once on the window thread,
// otherwise through the request queue, returning once it is shown.
void PaintMainWindow();
// Switches between the window (0) and the full-screen display mode (1);
// returns the switch's result, 0 without a window.
int RequestFullScreen(int full);

}  // namespace qelm
