// The view and active pages, the scroll origin, update and the presenter,
// the window shape and the drag colour, and the graphics set-up and teardown
// of each run.
//
// The window side (src/host/) owns the window and calls in here:
//  - SetGraphicsWindowHooks() once the main window exists (and again with an
//    empty WindowHooks before it is destroyed);
//  - SetScreenGeometry() whenever the client size, the full-screen state or
//    the presentation offsets change;
//  - RenderViewPage() from its paint on the window thread, to get the frame
//    to show (never under the builtin lock);
//  - IsDragPixel() on a left-button press, to decide whether to drag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/plane.h"

namespace qelm {

extern std::atomic<int32_t> ViewPage;
extern std::atomic<int32_t> ActivePage;
struct ScrollPoint {
  std::atomic<int32_t> x{0}, y{0};
};
extern ScrollPoint ScrollOrigin;

using ClientRect = PlaneRect;

struct ScreenGeometry {
  int32_t client_width = 0;   // 0: the logical size (Width x Height)
  int32_t client_height = 0;
  bool full_screen = false;
  int32_t offset_x = 0;       // the host's presentation offsets
  int32_t offset_y = 0;
};
void SetScreenGeometry(const ScreenGeometry& geometry);
// The geometry with a zero client size replaced by the logical size.
ScreenGeometry GetScreenGeometry();
int32_t LogicalWidth();
int32_t LogicalHeight();

struct WindowHooks {
  // Invalidates the client rectangle (null: the whole client) and returns only
  // once the window thread has presented the frame (update waits on it).
  void (*present)(const ClientRect* rect) = nullptr;
  // Invalidates the whole client without waiting (pal_change).
  void (*repaint)() = nullptr;
  // Sets the window shape: the union of `count` client rectangles, or the
  // plain rectangular window when rects is null.
  void (*set_shape)(const ClientRect* rects, size_t count) = nullptr;
};
// Installing hooks with a null present means there is no main window.
void SetGraphicsWindowHooks(const WindowHooks& hooks);
bool HaveMainWindow();
void RequestRepaint();

// The frame to show: client_width x client_height pixels 0x00RRGGBB into
// out (pitch_bytes apart), from the view page: 1:1 shifted by the origin and
// the host offsets with black strips when the client has the logical size or
// in full screen, otherwise the logical screen stretched smoothly over the
// client. 8-bit pages are shown through the ScreenPalette. Black without a
// view page plane. Runs on the window thread without the builtin lock.
void RenderViewPage(uint32_t* out, int32_t client_width, int32_t client_height,
                    size_t pitch_bytes);

int SetViewPage(uint32_t n);
int SetActivePage(uint32_t n);
int SetOrigin(int32_t x, int32_t y);
int UpdateScreen(const PlaneRect* rect);
int SetWindowShape(uint32_t n, uint32_t key);
int SetDragColor(int32_t n, uint32_t index);
int IsDragPixel(int32_t x, int32_t y);
int PixelEquals(const uint8_t* pixel, uint32_t value, int32_t bytes);
extern std::atomic<int32_t> DragPlane;
extern std::atomic<uint32_t> DragColor;

// Run set-up and teardown (the run control calls these).
int InitGraphics();
int ExitGraphics();

}  // namespace qelm
