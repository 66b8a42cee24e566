/*
 * Answers where the mouse is and what it did since a script thread last asked. The window's
 * pointer is scaled to logical coordinates, and its running counters are compared with the
 * thread's snapshot. A call with a record moves only the wheel snapshot on; click flags therefore
 * stay set until a call without one saves the counters.
 */
#include "media/input_pointer.h"

#include <array>

#include "host/config.h"
#include "host/main_window.h"
#include "host/window_input.h"
#include "platform/sdl_input.h"
#include "vm/thread.h"

namespace qelm {

namespace {
// MouseSnapshot: the MouseState counters as one script thread last saw them.
// Each entry is touched only by its own thread.
struct MouseSnapshot {
  uint32_t clicks[3];
  uint32_t double_clicks[3];
  int32_t wheel;
};
std::array<MouseSnapshot, kThreadCount> g_snapshots{};

int Scale(int logical, int client, int c) {
  // A client size of zero or less would break the division, so the coordinate passes unscaled.
  if (client == logical || client <= 0) return c;
  // The product is 64-bit so it cannot overflow; 640 logical over 1280 client turns 301 into 150.
  return static_cast<int>(static_cast<int64_t>(logical) * c / client);
}

void SaveAll(MouseSnapshot& s) {
  const MouseState& m = Mouse();
  for (int b = 0; b < 3; ++b) {
    s.clicks[b] = m.clicks[b].load();
    s.double_clicks[b] = m.double_clicks[b].load();
  }
  s.wheel = m.wheel.load();
}
}  // namespace

void ClientToLogical(int cx, int cy, int& x, int& y) {
  int cw, ch;
  GetClientSize(cw, ch);
  x = Scale(Config().width, cw, cx) + PresentationOffsetX();
  y = Scale(Config().height, ch, cy) + PresentationOffsetY();
}

uint32_t GetPoint(int slot, ScriptAddr record) {
  if (slot < 0 || slot >= kThreadCount) slot = 0;
  MouseSnapshot& s = g_snapshots[static_cast<size_t>(slot)];
  if (!record) {
    SaveAll(s);
    return 1;
  }
  if (!Mem().Span(record, kPointRecordBytes)) return 0;
  const MouseState& m = Mouse();
  // The pointer as the window saw it, made relative to the client area.
  int cx, cy, x, y;
  PointerPosition(cx, cy);
  ClientToLogical(cx, cy - ClientAreaTop(), x, y);
  const int32_t wheel = m.wheel.load();
  // Unsigned subtraction keeps the change right when the counter wraps past INT32_MAX.
  const int32_t wheel_change = static_cast<int32_t>(static_cast<uint32_t>(wheel) - static_cast<uint32_t>(s.wheel));
  s.wheel = wheel;
  uint32_t flags = m.buttons.load() & 7;
  for (int b = 0; b < 3; ++b) {
    if (m.clicks[b].load() != s.clicks[b]) flags |= kClickChanged[b];
    if (m.double_clicks[b].load() != s.double_clicks[b]) flags |= kDoubleClickChanged[b];
  }
  const int32_t words[4] = {x, y, wheel_change, static_cast<int32_t>(flags)};
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

}  // namespace qelm
