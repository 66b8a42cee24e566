/*
 * Owns the main and debug windows and turns SDL's event queue into WindowEvents. WaitWindowEvent
 * takes events from SDL and runs them through Translate, which drops the kinds the runtime has no
 * use for and turns clicks and keys in the debug window into its clear and close commands.
 * Synthetic input and wake-ups enter the same queue through Push, which also signals the condition
 * that the wait sleeps on under a driver without a display. The window pointers and flags are
 * file-level state: StartVideo must succeed before a window exists, and StopVideo closes both
 * windows before it ends SDL's video.
 */
#include "platform/sdl_window.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ui_font.h"

namespace qelm {

namespace {
SDL_Window* g_main = nullptr;
bool g_main_shaped = false;  // made as a shaped window (frameless windows, where it can be)
SDL_Window* g_debug = nullptr;
std::unique_ptr<UiFont> g_debug_font;
// Set after the first attempt, so that a font that failed to open is not looked for again on every
// line measured or drawn.
bool g_debug_font_tried = false;
bool g_video = false;
// Allotted by SDL_RegisterEvents in StartVideo, so its value is known only at run time.
Uint32 g_wake_event = 0;
// True while a wake event waits in the queue. It merges repeated wake-ups into one event;
// Translate clears it when that event is taken out.
std::atomic<bool> g_wake_pending{false};

// Drivers without a display (dummy, offscreen) have no blocking event wait:
// SDL's own wait polls them once a millisecond. There the loop sleeps on a
// condition that every event we push signals, and looks at SDL's queue at
// least every kHeadlessPumpMs for what SDL queues itself (quit requests,
// joystick changes).
bool g_headless_wait = false;
constexpr int kHeadlessPumpMs = 10;
struct PushSignal {
  std::mutex lock;
  std::condition_variable pushed;
  // Pushes so far. A waiter compares it with an earlier reading, so a push that came before it
  // went to sleep still counts.
  uint64_t count = 0;
};
PushSignal& ThePushSignal() {
  static PushSignal* signal = new PushSignal;  // pushes may come from any thread until exit
  return *signal;
}

// The drawing and the hit test share these sizes. The footer starts at 320 - 24 = 296, which
// leaves room for 296 / 14 = 21 whole lines above it.
constexpr int kDebugWidth = 480;
constexpr int kDebugHeight = 320;
constexpr int kDebugLineHeight = 14;
constexpr int kDebugFooter = 24;

constexpr int kDebugPointSize = 12;

// A null window gives 0, the id that synthetic events carry when there is no main window.
Uint32 WindowId(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

// Writes `letter` only for kLetter and leaves it alone otherwise. SDL's key codes for letters are
// the lower-case ASCII codes whatever Shift does, so Shift+C still gives 'c'.
Key KeyOf(SDL_Keycode code, char& letter) {
  switch (code) {
    case SDLK_F8: return Key::kF8;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::kReturn;
    case SDLK_BACKSPACE: return Key::kBackspace;
    case SDLK_TAB: return Key::kTab;
    case SDLK_ESCAPE: return Key::kEscape;
    case SDLK_F4: return Key::kF4;
    case SDLK_F5: return Key::kF5;
    case SDLK_F10: return Key::kF10;
    case SDLK_LALT: case SDLK_RALT: return Key::kAlt;
    case SDLK_LEFT: return Key::kLeft;
    case SDLK_RIGHT: return Key::kRight;
    case SDLK_UP: return Key::kUp;
    case SDLK_DOWN: return Key::kDown;
    default: break;
  }
  if (code >= SDLK_a && code <= SDLK_z) {
    letter = static_cast<char>(code);
    return Key::kLetter;
  }
  return Key::kOther;
}

// The reverse of KeyOf for synthetic keys. Key does not say which letter was meant, so kLetter is
// always sent as 'a'; kOther is sent as the space bar, which KeyOf maps back to kOther.
SDL_Keycode CodeOf(Key key) {
  switch (key) {
    case Key::kF8: return SDLK_F8;
    case Key::kReturn: return SDLK_RETURN;
    case Key::kBackspace: return SDLK_BACKSPACE;
    case Key::kTab: return SDLK_TAB;
    case Key::kEscape: return SDLK_ESCAPE;
    case Key::kF4: return SDLK_F4;
    case Key::kF5: return SDLK_F5;
    case Key::kLetter: return SDLK_a;
    case Key::kF10: return SDLK_F10;
    case Key::kAlt: return SDLK_LALT;
    case Key::kLeft: return SDLK_LEFT;
    case Key::kRight: return SDLK_RIGHT;
    case Key::kUp: return SDLK_UP;
    case Key::kDown: return SDLK_DOWN;
    case Key::kOther: break;
  }
  return SDLK_SPACE;
}

// SDL numbers the middle button 2 and the right one 3; the runtime has them the other way round.
// Further buttons become 0, and their events are still delivered.
int ButtonOf(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
  }
}

// Needs `out.in_debug_window` to be set already, since it decides which window a close belongs to.
// Events not listed leave the kind at kNone, which makes Translate drop them.
void TranslateWindowEvent(const SDL_WindowEvent& w, WindowEvent& out) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: out.kind = out.in_debug_window ? WindowEventKind::kDebugClose : WindowEventKind::kClose; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = WindowEventKind::kFocusGained; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = WindowEventKind::kFocusLost; break;
    case SDL_WINDOWEVENT_MAXIMIZED: out.kind = WindowEventKind::kMaximized; break;
    case SDL_WINDOWEVENT_MINIMIZED: out.kind = WindowEventKind::kMinimized; break;
    case SDL_WINDOWEVENT_HIDDEN: out.kind = WindowEventKind::kHidden; break;
    case SDL_WINDOWEVENT_EXPOSED: out.kind = WindowEventKind::kExposed; break;
    // SDL sends SIZE_CHANGED for resizes made by the program as well as by the user, whereas
    // RESIZED covers only outside changes.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      out.kind = WindowEventKind::kResized;
      out.width = w.data1;
      out.height = w.data2;
      break;
    default: break;
  }
}

// The debug window's own keys and buttons: C clears, X closes.
void TranslateDebugInput(WindowEvent& out) {
  if (!out.in_debug_window) return;
  // Only the press is rewritten; the release of the same key arrives as an ordinary kKeyUp with
  // `in_debug_window` set.
  if (out.kind == WindowEventKind::kKeyDown && out.key == Key::kLetter && (out.letter == 'c' || out.letter == 'x'))
    out.kind = out.letter == 'c' ? WindowEventKind::kDebugClear : WindowEventKind::kDebugClose;
  // A left press at y = 296 or below hits the footer: x = 100 is in the left half (under 240) and
  // clears, x = 300 closes.
  if (out.kind == WindowEventKind::kButtonDown && out.button == 1 && out.y >= kDebugHeight - kDebugFooter)
    out.kind = out.x < kDebugWidth / 2 ? WindowEventKind::kDebugClear : WindowEventKind::kDebugClose;
}

// Returns false for an event the runtime ignores, and the caller then goes on waiting. `out` is
// reset first, so no field survives from the previous event.
bool Translate(const SDL_Event& e, WindowEvent& out) {
  out = WindowEvent{};
  // Compared ahead of the switch because a run-time id cannot be a case label.
  if (e.type == g_wake_event) {
    // Cleared before the event is handed on, so a wake-up requested while the caller handles this
    // one queues a new event instead of being swallowed.
    g_wake_pending = false;
    out.kind = WindowEventKind::kWake;
    return true;
  }
  // The test of `g_debug` matters: without a debug window WindowId gives 0, and an event with
  // window id 0 would otherwise pass for one of its own.
  auto from = [&](Uint32 id) { out.in_debug_window = g_debug && id == WindowId(g_debug); };
  switch (e.type) {
    case SDL_QUIT: out.kind = WindowEventKind::kClose; break;
    case SDL_WINDOWEVENT: from(e.window.windowID); TranslateWindowEvent(e.window, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      from(e.key.windowID);
      out.kind = e.type == SDL_KEYDOWN ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
      out.key = KeyOf(e.key.keysym.sym, out.letter);
      out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      out.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      out.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      break;
    case SDL_TEXTINPUT: from(e.text.windowID); out.kind = WindowEventKind::kText; out.text = e.text.text; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      from(e.button.windowID);
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::kButtonDown : WindowEventKind::kButtonUp;
      out.button = ButtonOf(e.button.button);
      out.clicks = e.button.clicks;
      out.x = e.button.x;
      out.y = e.button.y;
      break;
    case SDL_MOUSEMOTION:
      from(e.motion.windowID);
      out.kind = WindowEventKind::kMouseMove;
      out.x = e.motion.x;
      out.y = e.motion.y;
      break;
    case SDL_MOUSEWHEEL:
      from(e.wheel.windowID);
      out.kind = WindowEventKind::kWheel;
      // With a flipped ("natural") wheel SDL reports the opposite sign. Negating it keeps positive
      // meaning away from the user.
      out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      break;
    case SDL_DROPBEGIN: out.kind = WindowEventKind::kDropBegin; break;
    case SDL_DROPCOMPLETE: out.kind = WindowEventKind::kDropComplete; break;
    case SDL_DROPFILE:
      out.kind = WindowEventKind::kDropFile;
      if (e.drop.file) {
        out.text = e.drop.file;
        // The receiver of a drop event owns the path, so it is freed once `out.text` has its copy.
        SDL_free(e.drop.file);
      }
      break;
    default: return false;
  }
  TranslateDebugInput(out);
  return out.kind != WindowEventKind::kNone;
}

// The event goes into the queue before the count rises, so a waiter that sees the new count also
// finds the event when it polls.
void Push(SDL_Event& e) {
  SDL_PushEvent(&e);
  PushSignal& signal = ThePushSignal();
  {
    std::lock_guard<std::mutex> guard(signal.lock);
    ++signal.count;
  }
  signal.pushed.notify_all();
}

uint64_t PushCount() {
  PushSignal& signal = ThePushSignal();
  std::lock_guard<std::mutex> guard(signal.lock);
  return signal.count;
}

// Sleeps until an event is pushed after `seen` pushes or `ms` have passed.
void WaitForPush(uint64_t seen, int ms) {
  PushSignal& signal = ThePushSignal();
  std::unique_lock<std::mutex> guard(signal.lock);
  // The predicate handles spurious wake-ups and returns at once when the count has already moved
  // past `seen`.
  signal.pushed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return signal.count != seen; });
}

// Asks for the driver in use, so it has an answer only after SDL's video has been initialised.
bool HeadlessDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}
}  // namespace

bool StartVideo() {
  if (g_video) return true;
  // SDL2 keeps the screen saver off by default; this hint leaves it on until
  // AllowScreenSaver(false).
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // Without a display the runtime still runs, on the dummy driver.
    if (SDL_getenv("SDL_VIDEODRIVER")) return false;
    // Reached only when the environment names no driver. An explicit SDL_VIDEODRIVER that fails is
    // reported to the caller rather than replaced.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  g_wake_event = SDL_RegisterEvents(1);
  g_headless_wait = HeadlessDriver();
  // SDL delivers drops by default; they stay off until AcceptDroppedFiles(true).
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPBEGIN, SDL_DISABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_DISABLE);
  g_video = true;
  return true;
}

// The windows, and the debug font with them, go before the subsystem they depend on. Both close
// calls do nothing when their window is not open.
void StopVideo() {
  CloseDebugWindow();
  CloseMainWindow();
  if (!g_video) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_video = false;
}

// An empty caption selects a frameless window, made through SDL's shape API so that
// SetMainWindowShape can work on it later. If that fails, an ordinary borderless window takes its
// place and `g_main_shaped` stays false.
bool OpenMainWindow(const MainWindowLayout& layout) {
  if (!StartVideo()) return false;
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS;
  if (layout.caption.empty()) flags |= SDL_WINDOW_BORDERLESS;
  if (layout.resizable) flags |= SDL_WINDOW_RESIZABLE;
  g_main_shaped = false;
  if (layout.caption.empty()) {
    // A frameless window may be given a shape later (a platform without
    // shaped windows gives a plain one).
    g_main = SDL_CreateShapedWindow("", 0, 0, static_cast<unsigned>(layout.width), static_cast<unsigned>(layout.height),
                                    flags);
    g_main_shaped = g_main != nullptr;
    if (g_main) {
      // The create call above gets no centred position, so the window is centred and shown in
      // separate steps.
      SDL_SetWindowPosition(g_main, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      SDL_ShowWindow(g_main);
    }
  }
  if (!g_main)
    g_main = SDL_CreateWindow(layout.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width,
                              layout.height, flags);
  if (!g_main) return false;
  SDL_RaiseWindow(g_main);
  // SDL sends SDL_TEXTINPUT, the source of kText, only while text input is started.
  SDL_StartTextInput();
  return true;
}

void CloseMainWindow() {
  if (!g_main) return;
  SDL_DestroyWindow(g_main);
  g_main = nullptr;
  g_main_shaped = false;
}

bool MainWindowOpen() { return g_main != nullptr; }
uint32_t MainWindowSdlId() { return WindowId(g_main); }
void SetMainWindowTitle(const std::string& caption) {
  if (g_main) SDL_SetWindowTitle(g_main, caption.c_str());
}
void GetMainWindowPosition(int& x, int& y) {
  x = y = 0;
  if (g_main) SDL_GetWindowPosition(g_main, &x, &y);
}
void SetMainWindowPosition(int x, int y) {
  if (g_main) SDL_SetWindowPosition(g_main, x, y);
}
void GetMainWindowClientSize(int& width, int& height) {
  width = height = 0;
  if (g_main) SDL_GetWindowSize(g_main, &width, &height);
}
void SetMainWindowClientSize(int width, int height) {
  if (g_main) SDL_SetWindowSize(g_main, width, height);
}
void SetMainWindowMinimumSize(int width, int height) {
  // SDL rejects a minimum size that is not positive, so 0 or less becomes 1.
  if (g_main) SDL_SetWindowMinimumSize(g_main, std::max(width, 1), std::max(height, 1));
}
void ShowMainWindow(bool show) {
  if (!g_main) return;
  if (show)
    SDL_ShowWindow(g_main);
  else
    SDL_HideWindow(g_main);
}
void RaiseMainWindow() {
  if (!g_main) return;
  if (MainWindowMinimized()) SDL_RestoreWindow(g_main);
  SDL_RaiseWindow(g_main);
}
void RestoreMainWindow() {
  if (g_main) SDL_RestoreWindow(g_main);
}
bool MainWindowMinimized() { return g_main && (SDL_GetWindowFlags(g_main) & SDL_WINDOW_MINIMIZED) != 0; }

// The display mode is set before the switch because SDL_WINDOW_FULLSCREEN uses whatever mode the
// window holds at that moment. If a step before the switch fails, the window stays as it was.
// Leaving full screen ignores `width` and `height`.
bool SetMainWindowFullScreen(bool full, int width, int height) {
  if (!g_main) return false;
  if (!full) return SDL_SetWindowFullscreen(g_main, 0) == 0;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(g_main), &desktop) != 0) return false;
  // Starting from the desktop mode keeps its pixel format; only the size is replaced, and a
  // refresh rate of 0 leaves the rate open.
  SDL_DisplayMode mode = desktop;
  mode.w = width;
  mode.h = height;
  mode.refresh_rate = 0;
  if (SDL_SetWindowDisplayMode(g_main, &mode) != 0) return false;
  return SDL_SetWindowFullscreen(g_main, SDL_WINDOW_FULLSCREEN) == 0;
}

void AllowScreenSaver(bool allow) {
  if (allow)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}
void CaptureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }
// Desktop coordinates, unlike the client coordinates that a WindowEvent carries.
void GetGlobalMousePosition(int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); }

uint32_t MouseButtonsHeld() {
  const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
  // SDL's mask has the middle button in bit 1 and the right one in bit 2, so the bits are
  // rearranged: left and right held are 5 in SDL and 3 here.
  return ((held & SDL_BUTTON_LMASK) ? 1u : 0u) | ((held & SDL_BUTTON_RMASK) ? 2u : 0u) |
         ((held & SDL_BUTTON_MMASK) ? 4u : 0u);
}

void FillMainWindowBlack() {
  if (!g_main) return;
  if (SDL_Surface* s = SDL_GetWindowSurface(g_main)) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(g_main);
  }
}

void PresentFrame(const uint32_t* pixels, int width, int height, size_t pitch) {
  if (!g_main) return;
  // Fetched anew for each frame, because SDL invalidates a window's surface when the window is
  // resized.
  SDL_Surface* s = SDL_GetWindowSurface(g_main);
  if (!s) return;
  // The frame is cropped, not scaled: 640x480 pixels in a 600x500 window copy 600x480 and leave
  // the lowest 20 rows as they were. `pitch` still describes the full source row, so cropping does
  // not skew the picture.
  const int w = std::min(width, s->w), h = std::min(height, s->h);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, static_cast<int>(pitch), s->format->format, s->pixels,
                    s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(g_main);
}

// Builds a mask the size of the client area, transparent except for the rectangles, and lets SDL
// cut the window by its alpha. With `count` 0 the mask is opaque throughout, which restores the
// full rectangle.
bool SetMainWindowShape(const ShapeRect* rects, size_t count) {
  if (!g_main || !g_main_shaped) return false;
  int w, h;
  SDL_GetWindowSize(g_main, &w, &h);
  SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!mask) return false;
  const Uint32 opaque = SDL_MapRGBA(mask->format, 255, 255, 255, 255);
  SDL_FillRect(mask, nullptr, count ? SDL_MapRGBA(mask->format, 0, 0, 0, 0) : opaque);
  for (size_t i = 0; i < count; ++i) {
    // Right and bottom are exclusive, so left 10 and right 30 give a width of 20. Empty or
    // inverted rectangles are skipped and add nothing to the union.
    SDL_Rect r{rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top};
    if (r.w > 0 && r.h > 0) SDL_FillRect(mask, &r, opaque);
  }
  SDL_WindowShapeMode mode;
  mode.mode = ShapeModeBinarizeAlpha;
  // The mask holds only alpha 0 and 255, so a cutoff of 128 separates the two cleanly.
  mode.parameters.binarizationCutoff = 128;
  const bool ok = SDL_SetWindowShape(g_main, mask, &mode) == 0;
  SDL_FreeSurface(mask);
  return ok;
}

void AcceptDroppedFiles(bool accept) {
  const int state = accept ? SDL_ENABLE : SDL_DISABLE;
  SDL_EventState(SDL_DROPFILE, state);
  SDL_EventState(SDL_DROPBEGIN, state);
  SDL_EventState(SDL_DROPCOMPLETE, state);
}

// The answers' enum values serve as SDL button ids, so the id SDL returns converts straight back
// to a MessageBoxAnswer. Return picks the first button of a set and Escape the last; a lone OK
// button takes both.
MessageBoxAnswer ShowWindowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind,
                                      MessageBoxButtons buttons) {
  if (!HaveDisplay()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return buttons == MessageBoxButtons::kRetryCancel || buttons == MessageBoxButtons::kOkCancel ||
                   buttons == MessageBoxButtons::kYesNoCancel
               ? MessageBoxAnswer::kCancel
               : MessageBoxAnswer::kOk;
  }
  const Uint32 flags = kind == MessageBoxKind::kError     ? SDL_MESSAGEBOX_ERROR
                       : kind == MessageBoxKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
  const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, esc = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  std::vector<SDL_MessageBoxButtonData> data;
  auto add = [&](Uint32 f, MessageBoxAnswer a, const char* label) {
    data.push_back({f, static_cast<int>(a), label});
  };
  switch (buttons) {
    case MessageBoxButtons::kOk: add(enter | esc, MessageBoxAnswer::kOk, "OK"); break;
    case MessageBoxButtons::kRetryCancel:
      add(enter, MessageBoxAnswer::kRetry, "Retry");
      add(esc, MessageBoxAnswer::kCancel, "Cancel");
      break;
    case MessageBoxButtons::kYesNo:
      add(enter, MessageBoxAnswer::kYes, "Yes");
      add(esc, MessageBoxAnswer::kNo, "No");
      break;
    case MessageBoxButtons::kOkCancel:
      add(enter, MessageBoxAnswer::kOk, "OK");
      add(esc, MessageBoxAnswer::kCancel, "Cancel");
      break;
    case MessageBoxButtons::kYesNoCancel:
      add(enter, MessageBoxAnswer::kYes, "Yes");
      add(0, MessageBoxAnswer::kNo, "No");
      add(esc, MessageBoxAnswer::kCancel, "Cancel");
      break;
  }
  SDL_MessageBoxData box{flags, g_main, caption.c_str(), text.c_str(), static_cast<int>(data.size()), data.data(),
                         nullptr};
  int pressed = -1;
  // A failed call and a box closed without a button both answer kCancel, whichever buttons it had.
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) return MessageBoxAnswer::kCancel;
  return static_cast<MessageBoxAnswer>(pressed);
}

// The window is created hidden; ShowDebugWindow makes it visible. Calling this again with the
// window open changes nothing.
bool OpenDebugWindow() {
  if (g_debug) return true;
  if (!StartVideo()) return false;
  g_debug = SDL_CreateWindow("Debug Output", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kDebugWidth,
                             kDebugHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
  return g_debug != nullptr;
}

namespace {
// The debug list's font, opened when the window's first line is measured or
// drawn.
const UiFont* DebugFont() {
  if (!g_debug) return nullptr;
  if (!g_debug_font_tried) {
    g_debug_font_tried = true;
    g_debug_font = UiFont::Open(kDebugPointSize);
  }
  return g_debug_font.get();
}
}  // namespace

// Clearing the tried flag along with the font lets the next debug window attempt to open it again.
void CloseDebugWindow() {
  g_debug_font.reset();
  g_debug_font_tried = false;
  if (g_debug) SDL_DestroyWindow(g_debug);
  g_debug = nullptr;
}

void ShowDebugWindow(bool show) {
  if (!g_debug) return;
  if (show)
    SDL_ShowWindow(g_debug);
  else
    SDL_HideWindow(g_debug);
}

bool DebugWindowShown() { return g_debug && (SDL_GetWindowFlags(g_debug) & SDL_WINDOW_SHOWN) != 0; }

// Without a debug window or a usable font it estimates 7 pixels per UTF-8 byte: "abcd" gives 28,
// and a kana of three bytes counts 21.
int DebugTextWidth(const std::string& line) {
  int w = 0;
  if (const UiFont* font = DebugFont(); font && font->Width(line, w)) return w;
  return static_cast<int>(line.size()) * 7;
}

// Repaints the whole window from `lines`. Nothing is drawn while it is hidden, so the list has to
// be drawn again after it is shown.
void DrawDebugWindow(const std::vector<std::string>& lines) {
  if (!DebugWindowShown()) return;
  SDL_Surface* s = SDL_GetWindowSurface(g_debug);
  if (!s) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  const int visible = (kDebugHeight - kDebugFooter) / kDebugLineHeight;
  // Keeps the newest lines: with 30 lines and room for 21, drawing starts at index 9.
  const size_t first = lines.size() > static_cast<size_t>(visible) ? lines.size() - static_cast<size_t>(visible) : 0;
  const UiFont* font = DebugFont();
  auto text = [&](const std::string& t, int x, int y) {
    if (!font || t.empty()) return;
    SDL_Surface* glyphs = font->Render(t, SDL_Color{0, 0, 0, 255});
    if (!glyphs) return;
    SDL_Rect at{x, y, glyphs->w, glyphs->h};
    SDL_BlitSurface(glyphs, nullptr, s, &at);
    SDL_FreeSurface(glyphs);
  };
  for (size_t i = first; i < lines.size(); ++i) text(lines[i], 4, static_cast<int>(i - first) * kDebugLineHeight);
  SDL_Rect footer{0, kDebugHeight - kDebugFooter, kDebugWidth, kDebugFooter};
  SDL_FillRect(s, &footer, SDL_MapRGB(s->format, 224, 224, 224));
  text("クリア(C)", 8, kDebugHeight - kDebugFooter + 4);
  text("閉じる(X)", kDebugWidth / 2 + 8, kDebugHeight - kDebugFooter + 4);
  SDL_UpdateWindowSurface(g_debug);
}

bool WaitWindowEvent(WindowEvent& event, int timeout_ms) {
  SDL_Event e;
  // Ticks are unsigned and wrap around; the signed difference `until - now` used below stays right
  // across the wrap. A timeout of 0 or less still checks the queue once.
  const Uint32 until = SDL_GetTicks() + static_cast<Uint32>(std::max(timeout_ms, 0));
  if (g_headless_wait) {
    for (;;) {
      // Read before the queue is emptied: an event pushed between the last poll and the sleep
      // changes the count, and WaitForPush returns at once.
      const uint64_t seen = PushCount();
      while (SDL_PollEvent(&e))
        if (Translate(e, event)) return true;
      const int left = static_cast<int>(until - SDL_GetTicks());
      if (left <= 0) return false;
      // With 25 ms left and no push, this sleeps 10, 10 and about 5 ms, polling SDL's queue after
      // each.
      WaitForPush(seen, std::min(left, kHeadlessPumpMs));
    }
  }
  for (;;) {
    const int left = static_cast<int>(until - SDL_GetTicks());
    if (!SDL_WaitEventTimeout(&e, std::max(left, 0))) return false;
    // An ignored event does not end the wait; the loop continues with the time that remains.
    if (Translate(e, event)) return true;
    if (left <= 0) return false;
  }
}

void WakeWindowEvents() {
  // The video test comes first, so a call made before StartVideo does not leave the pending flag
  // set with no event behind it.
  if (!g_video || g_wake_pending.exchange(true)) return;
  SDL_Event e{};
  e.type = g_wake_event;
  Push(e);
}

void GetModifiers(bool& shift, bool& ctrl, bool& alt) {
  const SDL_Keymod m = SDL_GetModState();
  shift = (m & KMOD_SHIFT) != 0;
  ctrl = (m & KMOD_CTRL) != 0;
  alt = (m & KMOD_ALT) != 0;
}

void SetSyntheticModifiers(bool shift, bool ctrl, bool alt) {
  SDL_SetModState(static_cast<SDL_Keymod>((shift ? KMOD_LSHIFT : 0) | (ctrl ? KMOD_LCTRL : 0) | (alt ? KMOD_LALT : 0)));
}

// The modifier state that GetModifiers reads changes at the push, not when the event is taken from
// the queue. A release clears every modifier there, though the event itself still carries those
// passed in.
void PushSyntheticKey(bool down, Key key, bool alt, bool shift, bool ctrl) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = WindowId(g_main);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = CodeOf(key);
  e.key.keysym.mod = static_cast<Uint16>((alt ? KMOD_LALT : 0) | (shift ? KMOD_LSHIFT : 0) | (ctrl ? KMOD_LCTRL : 0));
  SDL_SetModState(static_cast<SDL_Keymod>(down ? e.key.keysym.mod : 0));
  Push(e);
}

void PushSyntheticText(const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = WindowId(g_main);
  // SDL's text field holds 31 bytes and a terminator; longer text is cut, so send it in pieces.
  SDL_strlcpy(e.text.text, utf8.c_str(), sizeof e.text.text);
  Push(e);
}

void PushSyntheticButton(bool down, int button, int clicks, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = WindowId(g_main);
  // Undoes ButtonOf: 1 is left, 2 is right, and other numbers are sent as the middle button.
  e.button.button = static_cast<Uint8>(button == 1 ? SDL_BUTTON_LEFT : button == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = static_cast<Uint8>(clicks);
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

void PushSyntheticMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = WindowId(g_main);
  e.motion.x = x;
  e.motion.y = y;
  Push(e);
}

void PushSyntheticWheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = WindowId(g_main);
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(e);
}

// Kinds without a case of their own, such as kResized or kHidden, are sent as an expose event.
void PushSyntheticWindowEvent(WindowEventKind kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = WindowId(g_main);
  switch (kind) {
    case WindowEventKind::kClose: e.window.event = SDL_WINDOWEVENT_CLOSE; break;
    case WindowEventKind::kFocusGained: e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case WindowEventKind::kFocusLost: e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case WindowEventKind::kMaximized: e.window.event = SDL_WINDOWEVENT_MAXIMIZED; break;
    case WindowEventKind::kMinimized: e.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    default: e.window.event = SDL_WINDOWEVENT_EXPOSED; break;
  }
  Push(e);
}

// Sends the sequence of a real drop: begin, one event per path, complete. An empty list still
// sends the begin and complete pair.
void PushSyntheticDrop(const std::vector<std::string>& paths) {
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  e.drop.windowID = WindowId(g_main);
  Push(e);
  for (const std::string& p : paths) {
    SDL_Event f{};
    f.type = SDL_DROPFILE;
    f.drop.windowID = WindowId(g_main);
    // Allocated with SDL's own allocator because Translate releases the path with SDL_free.
    f.drop.file = SDL_strdup(p.c_str());
    Push(f);
  }
  SDL_Event c{};
  c.type = SDL_DROPCOMPLETE;
  c.drop.windowID = WindowId(g_main);
  Push(c);
}

}  // namespace qelm
