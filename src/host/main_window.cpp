/*
 * Runs the main window: creates it, turns platform events into script input, commands and
 * repaints, and loops until it is closed. RunMessageLoop first serves the requests queued for the
 * window thread, then waits for one event, which HandleEvent hands to the matching handler. Posted
 * run, close and other messages go through the current window procedure, with MainWndProc giving
 * the window's own answers. g_window and g_focus have no lock, so functions such as
 * PaintMainWindow and PostRunProgram carry their work to the window thread.
 */
#include "host/main_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "graphics/pages.h"
#include "host/config.h"
#include "host/debug_output.h"
#include "host/gateway.h"
#include "host/menu_bar.h"
#include "host/run_control.h"
#include "host/script_clock.h"
#include "host/startup.h"
#include "host/window_input.h"
#include "host/window_requests.h"
#include "media/input_devices.h"
#include "media/video_player.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
#include "platform/text_encoding.h"
#include "vm/program_loader.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {

namespace {
constexpr uint32_t kMainWindowToken = 0x00010010;
constexpr size_t kMaxDroppedPath = 255;

// CreateMainWindow replaces the whole state, so nothing of an earlier window remains; `closing`
// lets Close act once, and `quit` ends the message loop.
struct WindowState {
  bool exists = false;
  bool closing = false;          // the first WM_CLOSE has been acted on
  bool quit = false;
  int quit_code = 0;
  // The whole client area, menu strip included; GetClientSize takes the strip off.
  int client_width = 0, client_height = 0;
  bool dragging = false;
  int grab_x = 0, grab_y = 0;    // cursor minus the window's top-left corner
  // Set while the mouse is captured for a held button; a window drag captures it too but is
  // tracked by `dragging`.
  bool captured = false;
  bool in_drop = false;
  std::vector<std::string> dropped;
};
WindowState g_window;
std::string g_run_path;
// Holds the latest command alone: a new one replaces an unread one, and GetMenuCommand resets it
// to 0 as it reads.
std::atomic<uint32_t> g_menu_command{0};
bool PageDragsWindow(int x, int y) { return IsDragPixel(x, y) != 0; }
std::atomic<DragPixelTest> g_drag_test{PageDragsWindow};

// The view page as the presenter renders it for the client area.
void Paint() {
  if (!g_window.exists) return;
  int w, h;
  GetMainWindowClientSize(w, h);
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> frame(static_cast<size_t>(w) * static_cast<size_t>(h));
  // The minimum keeps the page height from going negative: a strip of 24 in a client area 20 high
  // leaves 0 rows.
  const int strip = std::min(MenuStripHeight(), h);  // the page goes below a shown menu strip
  const size_t pitch = static_cast<size_t>(w) * 4;
  // The page starts strip * w pixels into the frame, at pixel 12800 for a strip of 20 and a width
  // of 640. The video is drawn over the page, and the menu bar comes last with the whole frame to
  // draw in.
  RenderViewPage(frame.data() + static_cast<size_t>(strip) * static_cast<size_t>(w), w, h - strip, pitch);
  DrawVideoOver(frame.data() + static_cast<size_t>(strip) * static_cast<size_t>(w), w, h - strip, pitch);
  DrawMenuBarOver(frame.data(), w, h, pitch);
  PresentFrame(frame.data(), w, h, static_cast<size_t>(w) * 4);
}

// Reads the client size kept in g_window, so callers update that first.
void UpdateScreenGeometry() {
  ScreenGeometry g;
  GetClientSize(g.client_width, g.client_height);
  g.full_screen = IsFullScreen();
  g.offset_x = PresentationOffsetX();
  g.offset_y = PresentationOffsetY();
  SetScreenGeometry(g);
}

void PresentHook(const ClientRect*) { PaintMainWindow(); }

// The window shape: the union of client rectangles, set on the window thread.
void ShapeHook(const ClientRect* rects, size_t count) {
  std::vector<ShapeRect> copy;
  // Null rectangles or a count of zero give an empty list.
  for (size_t i = 0; rects && i < count; ++i) copy.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  CallOnWindowThread([&] {
    SetMainWindowShape(copy.data(), copy.size());
    Paint();
    return 1u;
  });
}
void RepaintHook() {
  // Posted without waiting, unlike PresentHook, whose caller continues after the frame has been
  // painted.
  PostToWindowThread([] { Paint(); });
}

MessageBoxAnswer BoxOnWindowThread(const std::string& caption, const std::string& text, MessageBoxKind kind,
                                   MessageBoxButtons buttons) {
  return static_cast<MessageBoxAnswer>(CallOnWindowThread(
      [&] { return static_cast<uint32_t>(ShowWindowMessageBox(caption, text, kind, buttons)); }));
}

// The close is queued rather than done here, so the current window procedure sees it first and the
// handler that asked for it can finish.
void RequestClose() { PostMainWindowMessage(kWmClose, 0, 0); }

void RunProgram() {
  if (g_run_path.empty()) return;
  const ScriptAddr context = LoadProgram(g_run_path.c_str(), Config().program_size, Config().stack_size);
  // When no thread could be started, nothing else takes over the loaded context, so it is freed
  // here; a failed load gives 0 and leaves nothing to free.
  if (context && CreateScriptThread(context, false) < 0) FreeContext(context);
}

// Media and threads stop before the run is reset, and the program is loaded later, when the posted
// request is served.
void Restart() {
  MediaStop();
  StopAllThreads();
  ResetRun();
  PostRunProgram(Config().execute);
}

void Close() {
  // A second close message, for example one queued before the first was handled, must not shut the
  // system down again.
  if (g_window.closing) return;
  g_window.closing = true;
  ExitSystem();
  EndTimerPeriod();
  DestroyMainWindow();
  g_window.quit = true;
  g_window.quit_code = 0;
}

void Command(uint32_t id) {
  // Stored for every id, including those the switch does not handle, so that scripts can act on
  // their own menu items.
  g_menu_command = id;
  switch (id) {
    case kIdmExit: RequestClose(); break;
    case kIdmRestart: Restart(); break;
    case kIdmWindow: if (IsFullScreen()) SetFullScreen(0); break;
    case kIdmFullScreen: if (!IsFullScreen()) SetFullScreen(1); break;
    default: break;
  }
}

// Keys that type a control character, as the platform's character messages
// deliver them.
void TypeControlKey(const WindowEvent& e) {
  switch (e.key) {
    // Alt+Return types nothing because OnKeyUp uses it to switch full screen.
    case Key::kReturn: if (!e.alt) PushTypedChar('\r'); break;
    case Key::kBackspace: PushTypedChar('\b'); break;
    case Key::kTab: PushTypedChar('\t'); break;
    case Key::kEscape: PushTypedChar(27); break;
    // Ctrl with a letter gives its place in the alphabet: 'c' becomes 3.
    case Key::kLetter: if (e.ctrl && !e.alt) PushTypedChar(static_cast<uint8_t>(e.letter - 'a' + 1)); break;
    default: break;
  }
}

void OnKeyDown(const WindowEvent& e) {
  // Tested before the debug window check, so F8 works from both windows; the keys below belong to
  // the main window.
  if (e.key == Key::kF8) {
    ToggleDebugOutput();
    return;
  }
  if (e.in_debug_window) return;
  if (e.key == Key::kF4 && e.alt) {
    Command(kIdmExit);
    return;
  }
  if (e.key == Key::kF5 && e.ctrl) {
    Command(kIdmRestart);
    return;
  }
  TypeControlKey(e);
}

void OnKeyUp(const WindowEvent& e) {
  // Switching on release keeps a held key's repeats from switching back and forth.
  if (e.key == Key::kReturn && e.alt && !e.in_debug_window) SetFullScreen(IsFullScreen() ? 0 : 1);
}

int ButtonIndex(int button) { return button - 1; }  // 1 left, 2 right, 3 middle

void OnButtonDown(const WindowEvent& e) {
  if (e.button < 1 || e.button > 3) return;
  // Only the odd presses of a click series can start a drag; the second press of a double click
  // goes on to the script.
  if (e.button == 1 && e.clicks % 2 == 1) {
    DragPixelTest test = g_drag_test.load();
    if (test && test(e.x, e.y)) {
      int wx, wy, mx, my;
      GetMainWindowPosition(wx, wy);
      GetGlobalMousePosition(mx, my);
      // With the cursor at (500, 300) and the window at (400, 250) the grab is (100, 50); moving
      // the cursor to (520, 310) then puts the window at (420, 260). Neither this press nor its
      // release reaches the script's mouse state.
      g_window.grab_x = mx - wx;
      g_window.grab_y = my - wy;
      g_window.dragging = true;
      CaptureMouse(true);
      return;
    }
  }
  // Even click counts are double clicks: presses 2 and 4 count as double, press 3 as a plain one.
  MouseButtonDown(ButtonIndex(e.button), e.clicks >= 2 && e.clicks % 2 == 0);
}

void OnButtonUp(const WindowEvent& e) {
  if (e.button == 1 && g_window.dragging) {
    g_window.dragging = false;
    CaptureMouse(false);
    return;
  }
  if (e.button >= 1 && e.button <= 3) MouseButtonUp(ButtonIndex(e.button));
}

void OnMouseMove(const WindowEvent& e) {
  if (g_window.dragging) {
    int mx, my;
    GetGlobalMousePosition(mx, my);
    SetMainWindowPosition(mx - g_window.grab_x, my - g_window.grab_y);
    return;
  }
  // Capture starts with the first move while a button is down, not with the press, and ends with
  // the first move after all buttons are up.
  const bool down = Mouse().buttons.load() != 0;
  if (!down) {
    if (g_window.captured) CaptureMouse(false);
    g_window.captured = false;
  } else if (g_window.captured) {
    // HandleEvent has already subtracted the strip, so it is added back: with a strip of 20, a y
    // of -5 is row 15 of the window and still inside.
    const int window_y = e.y + ClientAreaTop();  // the strip is part of the window
    const bool outside = e.x < 0 || window_y < 0 || e.x >= g_window.client_width || window_y >= g_window.client_height;
    if (outside) {
      CaptureMouse(false);
      g_window.captured = false;
      // Once the capture is gone the release may never arrive, so the buttons are cleared rather
      // than left held.
      ClearMouseButtons();
    }
  } else {
    CaptureMouse(true);
    g_window.captured = true;
  }
}

void OnActivation(bool active) {
  AllowScreenSaver(!active);
  if (active) AcquireInputDevices();
  // The screen saver and the input devices follow the focus in any case; "Pause" decides only
  // whether the system stops and resumes with it.
  if (!Config().pause) return;
  // Comparing with the current state makes repeated gains harmless, as when the focus passes
  // between the two windows.
  if (active && !IsAppActive()) {
    ActivateSystem(1);
    SetAppActive(true);
  } else if (!active && IsAppActive()) {
    ActivateSystem(0);
    SetAppActive(false);
  }
}

// The application is active while one of its windows has the focus. The
// focus passing between the main window and the debug output arrives as a
// loss and a gain: a loss counts only when no gain follows within a moment.
constexpr int kFocusSettleMs = 30;
struct FocusState {
  bool main = true, debug = false;
  bool loss_pending = false;
  std::chrono::steady_clock::time_point lost_at;
};
FocusState g_focus;

// A gain cancels a pending loss and acts at once; a loss only records the time when neither window
// has the focus, and SettleFocus acts on it later.
void OnFocus(bool debug_window, bool gained) {
  (debug_window ? g_focus.debug : g_focus.main) = gained;
  if (gained) {
    g_focus.loss_pending = false;
    OnActivation(true);
  } else if (!g_focus.main && !g_focus.debug) {
    g_focus.loss_pending = true;
    g_focus.lost_at = std::chrono::steady_clock::now();
  }
}

void SettleFocus() {
  if (!g_focus.loss_pending ||
      std::chrono::steady_clock::now() - g_focus.lost_at < std::chrono::milliseconds(kFocusSettleMs))
    return;
  g_focus.loss_pending = false;
  if (!g_focus.main && !g_focus.debug) OnActivation(false);
}

// Dropped sources are compiled for their messages and listings only.
void OnDrop(const std::vector<std::string>& paths) {
  if (!Config().debug_mode) return;
  // Everything stops before the paths are looked at, so a drop in debug mode ends the run even
  // when no file in it is a source.
  MediaStop();
  StopAllThreads();
  ResetRun();
  bool shift, ctrl, alt;
  GetModifiers(shift, ctrl, alt);
  for (const std::string& utf8 : paths) {
    std::string path = Utf8ToSjis(utf8);
    // The length counts Shift-JIS bytes after the conversion; longer paths and other file types
    // are skipped without a message.
    if (path.size() > kMaxDroppedPath || !HasSourceExtension(path.c_str())) continue;
    // Replacing single bytes is correct in Shift-JIS: the second byte of a character is at least
    // 0x40, and '/' is 0x2F.
    for (char& c : path)
      if (c == '/') c = '\\';
    CheckSource(path.c_str(), shift, ctrl);
  }
}

void OnDropEvent(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::kDropBegin:
      g_window.in_drop = true;
      g_window.dropped.clear();
      break;
    case WindowEventKind::kDropFile:
      g_window.dropped.push_back(e.text);
      // A file that arrives without a preceding begin event is a complete drop by itself.
      if (!g_window.in_drop) {
        OnDrop(g_window.dropped);
        g_window.dropped.clear();
      }
      break;
    default:
      g_window.in_drop = false;
      OnDrop(g_window.dropped);
      g_window.dropped.clear();
      break;
  }
}

void OnResize(const WindowEvent& e) {
  // A minimized window keeps its last size, so the geometry scripts see does not collapse.
  if (MainWindowMinimized()) return;
  g_window.client_width = e.width;
  g_window.client_height = e.height;
  UpdateScreenGeometry();
  PlaceVideoWindow();
}

void HandleEvent(const WindowEvent& event) {
  using K = WindowEventKind;
  // The menu bar sees the event first, in window coordinates, and what it takes goes no further.
  if (MenuBarHandleEvent(event)) return;
  WindowEvent e = event;
  if (!e.in_debug_window) e.y -= MenuStripHeight();  // client coordinates are below the strip
  switch (e.kind) {
    case K::kClose: SendMainWindowMessage(kWmClose, 0, 0); break;
    case K::kDebugClose: HideDebugOutput(); break;
    case K::kDebugClear: ClearDebugLines(); break;
    case K::kKeyDown: OnKeyDown(e); break;
    case K::kKeyUp: OnKeyUp(e); break;
    case K::kText: if (!e.in_debug_window) PushTypedText(e.text); break;
    case K::kButtonDown: if (!e.in_debug_window) OnButtonDown(e); break;
    case K::kButtonUp: if (!e.in_debug_window) OnButtonUp(e); break;
    case K::kMouseMove: if (!e.in_debug_window) OnMouseMove(e); break;
    // Windows mouse messages count 120 units per wheel step, so a wheel value of -2 becomes -240.
    case K::kWheel: if (!e.in_debug_window) MouseWheel(e.wheel * 120); break;
    case K::kFocusGained: OnFocus(e.in_debug_window, true); break;
    case K::kFocusLost: OnFocus(e.in_debug_window, false); break;
    case K::kMaximized:
      // A window of fixed size goes full screen instead of maximizing; it is restored first so
      // that its normal position is the one to return to.
      if (!e.in_debug_window && !Config().resize) {
        RestoreMainWindow();
        SetFullScreen(1);
      }
      break;
    case K::kResized: if (!e.in_debug_window) OnResize(e); break;
    case K::kHidden:
      if (!e.in_debug_window && g_window.captured) {
        CaptureMouse(false);
        g_window.captured = false;
        ClearMouseButtons();
      }
      break;
    case K::kExposed: if (!e.in_debug_window) Paint(); break;
    case K::kDropBegin:
    case K::kDropFile:
    case K::kDropComplete: OnDropEvent(e); break;
    default: break;
  }
}
}  // namespace

int CreateMainWindow() {
  const HostConfig& c = Config();
  MainWindowLayout layout;
  layout.caption = SjisToUtf8(c.title);
  layout.width = c.width;
  layout.height = c.height;
  layout.resizable = c.resize != 0;
  if (!OpenMainWindow(layout)) return 0;
  // Requests left from an earlier window must not run against the new one.
  DiscardWindowRequests();
  g_window = WindowState{};
  g_window.exists = true;
  g_window.client_width = c.width;
  g_window.client_height = c.height;
  SetAppActive(true);  // the window is shown with the focus
  g_focus = FocusState{};
  // A quarter of the configured size: 640 x 480 allows 160 x 120.
  SetMainWindowMinimumSize(c.width / 4, c.height / 4);
  // The calling thread becomes the window thread, so it must also be the one that runs
  // RunMessageLoop.
  SetWindowThread(true);
  // Without a wake, a queued request could sit until the loop's wait of up to 50 ms runs out.
  SetWindowWakeHook(WakeWindowEvents);
  // Boxes on a display are shown by the window thread; without one they are
  // lines on standard error, which any thread can write.
  if (HaveDisplay()) SetMessageBoxHandler(BoxOnWindowThread);
  SetCloseRequestHook(RequestClose);
  UpdateScreenGeometry();
  WindowHooks hooks;
  hooks.present = PresentHook;
  hooks.repaint = RepaintHook;
  hooks.set_shape = ShapeHook;
  SetGraphicsWindowHooks(hooks);
  InitWindowMenuBar();
  if (c.debug_mode) {
    CreateDebugOutput();
    AcceptDroppedFiles(true);
  }
  BeginTimerPeriod();
  // Only queued here: the program loads when the message loop serves the request, with the window
  // fully set up.
  PostRunProgram(c.execute);
  return 1;
}

void DestroyMainWindow() {
  if (!g_window.exists) return;
  // Cleared first, so a repaint or a second call during the teardown returns at once; the graphics
  // hooks go before the window they draw into.
  g_window.exists = false;
  SetGraphicsWindowHooks(WindowHooks{});
  CloseWindowMenuBar();
  DestroyDebugOutput();
  AcceptDroppedFiles(false);
  SetMessageBoxHandler(nullptr);
  CloseMainWindow();
  DiscardWindowRequests();
}

bool MainWindowExists() { return g_window.exists; }
uint32_t MainWindowToken() { return g_window.exists ? kMainWindowToken : 0; }

uint32_t MainWndProc(uint32_t message, uint32_t wparam, uint32_t) {
  switch (message) {
    case kWmRunProgram: RunProgram(); return 0;
    case kWmGraphNotify: OnMediaEvent(); return 0;
    case kWmClose: Close(); return 0;
    case kWmCommand: Command(wparam); return 0;
    default: return 0;
  }
}

void PostMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam) {
  PostToWindowThread([=] {
    // The procedure is looked up when the request runs, so one installed after the posting still
    // receives the message.
    if (WindowProc proc = CurrentWindowProc()) proc(message, wparam, lparam);
  });
}

void PostRunProgram(const std::string& path) {
  PostToWindowThread([path] {
    // Each request sets the path just before its own message, so two queued runs do not load the
    // same file by mistake.
    g_run_path = path;
    if (WindowProc proc = CurrentWindowProc()) proc(kWmRunProgram, 0, 0);
  });
}

// A negative limit means none; an expired one returns -1, otherwise the result is the quit code.
int RunMessageLoop(int time_limit_ms) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  while (!g_window.quit) {
    ServeWindowRequests();
    // A request just served may have closed the window, and waiting for another event would then
    // only delay the exit.
    if (g_window.quit) break;
    int wait = 50;
    if (time_limit_ms >= 0) {
      const int left = time_limit_ms - elapsed();
      if (left <= 0) return -1;
      // With a limit of 100 ms and 80 ms gone, the wait is 20 ms instead of 50.
      wait = left < wait ? left : wait;
    }
    WindowEvent e;
    // A pending focus loss shortens the wait to 30 ms so that SettleFocus can act on it soon even
    // when no event comes.
    if (WaitWindowEvent(e, g_focus.loss_pending ? std::min(wait, kFocusSettleMs) : wait)) HandleEvent(e);
    SettleFocus();
  }
  return g_window.quit_code;
}

bool QuitPosted() { return g_window.quit; }

uint32_t GetMenuCommand() { return g_menu_command.exchange(0); }

void BringMainWindowToFront() {
  PostToWindowThread([] { RaiseMainWindow(); });
}

void SetMainWindowCaption(const std::string& sjis) {
  CallOnWindowThread([&] {
    SetMainWindowTitle(SjisToUtf8(sjis));
    return 1u;
  });
}

void GetClientSize(int& width, int& height) {
  // Full screen reports the configured size whatever the window measures; otherwise a client
  // height of 500 with a strip of 20 gives 480.
  if (IsFullScreen()) {
    width = Config().width;
    height = Config().height;
    return;
  }
  width = g_window.client_width;
  height = g_window.client_height - MenuStripHeight();
}

int ClientAreaTop() { return MenuStripHeight(); }

void SetDragPixelTest(DragPixelTest test) { g_drag_test = test ? test : PageDragsWindow; }

void NoteDisplayChange() {
  if (!g_window.exists) return;
  // The size is read back from the platform, and the geometry is updated before the repaint so
  // that both use the new display mode.
  GetMainWindowClientSize(g_window.client_width, g_window.client_height);
  UpdateScreenGeometry();
  Paint();
}

void PaintMainWindow() {
  CallOnWindowThread([] {
    Paint();
    return 1u;
  });
}

}  // namespace qelm
