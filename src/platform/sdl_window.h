// The windows of the runtime on SDL2: the main window, the debug output
// window and the event queue of the window thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace qelm {

// Starts SDL's video (once); false when it cannot start.
bool StartVideo();
void StopVideo();

struct MainWindowLayout {
  std::string caption;  // empty: a window without a frame
  int width = 640;      // client area
  int height = 480;
  bool resizable = false;
};

bool OpenMainWindow(const MainWindowLayout& layout);  // centred, shown, focused
void CloseMainWindow();
bool MainWindowOpen();
// SDL's id of the main window (0 without one), for the other platform files.
uint32_t MainWindowSdlId();
void SetMainWindowTitle(const std::string& caption);
void GetMainWindowPosition(int& x, int& y);
void SetMainWindowPosition(int x, int y);
void GetMainWindowClientSize(int& width, int& height);
void SetMainWindowClientSize(int width, int height);
void SetMainWindowMinimumSize(int width, int height);
void ShowMainWindow(bool show);
void RaiseMainWindow();          // restores it when minimised, brings it to the front
void RestoreMainWindow();
bool MainWindowMinimized();
// Switches to an exclusive full-screen mode of width x height at the
// desktop's format, or back to the window; false when the mode change fails.
bool SetMainWindowFullScreen(bool full, int width, int height);
void AllowScreenSaver(bool allow);
void CaptureMouse(bool on);
void GetGlobalMousePosition(int& x, int& y);
// The mouse buttons held now: bit 0 left, bit 1 right, bit 2 middle.
uint32_t MouseButtonsHeld();
void FillMainWindowBlack();
// Limits a frameless window to the union of `count` client rectangles
// (right and bottom exclusive); with no rectangles the window is the whole
// rectangle again. False when the platform cannot shape this window.
struct ShapeRect {
  int32_t left, top, right, bottom;
};
bool SetMainWindowShape(const ShapeRect* rects, size_t count);
// Shows a frame of width x height 0x00RRGGBB pixels (rows pitch bytes apart)
// in the client area.
void PresentFrame(const uint32_t* pixels, int width, int height, size_t pitch);
void AcceptDroppedFiles(bool accept);

// Shows a message box owned by the main window (window thread only).
MessageBoxAnswer ShowWindowMessageBox(const std::string& caption, const std::string& text, MessageBoxKind kind,
                                      MessageBoxButtons buttons);

// The debug output window: a tool window listing lines, with a clear and a
// close button (C and X keys, or the two buttons at its foot).
bool OpenDebugWindow();
void CloseDebugWindow();
void ShowDebugWindow(bool show);
bool DebugWindowShown();
void DrawDebugWindow(const std::vector<std::string>& lines);
// Pixel width a line takes in the debug window's font.
int DebugTextWidth(const std::string& line);

enum class WindowEventKind {
  kNone, kClose, kKeyDown, kKeyUp, kText, kButtonDown, kButtonUp, kMouseMove, kWheel,
  kFocusGained, kFocusLost, kMaximized, kMinimized, kResized, kExposed, kHidden,
  kDropBegin, kDropFile, kDropComplete, kDebugClose, kDebugClear, kWake,
};

enum class Key { kOther, kF8, kReturn, kBackspace, kTab, kEscape, kF4, kF5, kLetter,
                 kF10, kAlt, kLeft, kRight, kUp, kDown };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kNone;
  bool in_debug_window = false;
  Key key = Key::kOther;
  char letter = 0;            // kLetter: 'a' .. 'z'
  bool alt = false, shift = false, ctrl = false;
  int button = 0;             // 1 left, 2 right, 3 middle
  int clicks = 0;
  int x = 0, y = 0;           // client coordinates
  int wheel = 0;              // notches, positive away from the user
  int width = 0, height = 0;
  std::string text;           // kText and kDropFile
};

// Waits up to timeout_ms for the next event; false when none came.
bool WaitWindowEvent(WindowEvent& event, int timeout_ms);
// Wakes a WaitWindowEvent on the window thread (any thread may call it).
void WakeWindowEvents();
// Puts a synthetic event into SDL's queue as the platform would deliver it
// (tests drive the window with these under the dummy driver).
void PushSyntheticKey(bool down, Key key, bool alt, bool shift, bool ctrl);
void PushSyntheticText(const std::string& utf8);
void PushSyntheticButton(bool down, int button, int clicks, int x, int y);
void PushSyntheticMotion(int x, int y);
void PushSyntheticWheel(int notches);
void PushSyntheticWindowEvent(WindowEventKind kind);
void PushSyntheticDrop(const std::vector<std::string>& paths);

// Sets the modifier keys SDL reports as held (synthetic input).
void SetSyntheticModifiers(bool shift, bool ctrl, bool alt);
// Current modifier keys.
void GetModifiers(bool& shift, bool& ctrl, bool& alt);

}  // namespace qelm
