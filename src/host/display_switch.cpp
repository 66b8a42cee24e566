// The switch between the window and the exclusive full-screen display mode
// of "Width" x "Height".
#include <atomic>

#include "core/config.h"
#include "core/window_requests.h"
#include "host/main_window.h"
#include "host/menu_bar.h"
#include "host/startup.h"
#include "media/video_player.h"
#include "platform/sdl_window.h"

namespace qelm {

namespace {
bool g_display_object = false;  // exists with "Draw"
std::atomic<bool> g_full_screen{false};
int g_window_x = 0, g_window_y = 0;  // where the window was before full screen
constexpr int kSettleMs = 500;

// The display settles around the mode change; requests keep being served.
void Settle() {
  for (int waited = 0; waited < kSettleMs; waited += 10) WaitServingRequests(10);
}
}  // namespace

int CreateDirectDraw() {
  g_display_object = StartVideo();
  return g_display_object ? 1 : 0;
}

void ReleaseDirectDraw() {
  if (g_full_screen) SwitchDisplayMode(0);
  g_display_object = false;
}

bool IsFullScreen() { return g_full_screen; }

int SwitchDisplayMode(int full) {
  if (!g_display_object) return 0;
  if ((full != 0) == g_full_screen) return 1;
  const HostConfig& c = Config();
  ShowMainWindow(false);
  if (full) {
    GetMainWindowPosition(g_window_x, g_window_y);
    if (SetMainWindowFullScreen(true, c.width, c.height)) {
      g_full_screen = true;
      ShowMainWindow(true);
      RaiseMainWindow();
      return 1;
    }
  }
  SetMainWindowFullScreen(false, c.width, c.height);
  SetMainWindowClientSize(c.width, c.height + MenuStripHeight());
  SetMainWindowPosition(g_window_x, g_window_y);
  g_full_screen = false;
  ShowMainWindow(true);
  RaiseMainWindow();
  return 1;
}

int SetFullScreen(int full) {
  return static_cast<int>(CallOnWindowThread([full] {
    MenuBarBeforeDisplaySwitch(full != 0);
    ActivateSystem(0);
    MediaDisplaySwitch(0);
    Settle();
    const int result = SwitchDisplayMode(full);
    Settle();
    NoteDisplayChange();
    MediaDisplaySwitch(1);
    ActivateSystem(1);
    return static_cast<uint32_t>(result);
  }));
}

}  // namespace qelm
