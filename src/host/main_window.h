// The main window: its creation from the configuration, the procedure that
// acts on its messages (program start, restart, close, commands), the event
// loop of the window thread that turns window events into keys, typed
// characters, mouse state, drags, activation and dropped sources, and the
// switch between the window and the full-screen display mode.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_messages.h"

namespace qelm {

// The instance handle that plug-ins are told (a constant token).
inline constexpr uint32_t kInstanceToken = 0x00400000;

// Creates the window at the configured size and caption, the debug output
// (debug mode), accepts dropped files (debug mode) and posts WM_RUNPROGRAM
// with the "Execute" path. Returns 1, or 0 when the window cannot be made.
int CreateMainWindow();
void DestroyMainWindow();
bool MainWindowExists();
// The main window's handle as scripts and plug-ins see it (0 without one).
uint32_t MainWindowToken();

// The main window's own procedure (the last of the chain).
uint32_t MainWndProc(uint32_t message, uint32_t wparam, uint32_t lparam);
// Queues a message for the procedure chain without waiting.
void PostMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam);
// Posts WM_RUNPROGRAM for `path` (Shift-JIS).
void PostRunProgram(const std::string& path);

// The window thread's loop: serves events and requests until the quit
// message, or until time_limit_ms has passed (negative: no limit). Returns
// the quit code, or -1 when the time limit ended it.
int RunMessageLoop(int time_limit_ms = -1);
bool QuitPosted();

// Full screen: the display object exists with "Draw"; without it the switch
// does nothing.
int CreateDirectDraw();
void ReleaseDirectDraw();
int SwitchDisplayMode(int full);
int SetFullScreen(int full);
bool IsFullScreen();

// The last menu command that arrived, cleared by reading it.
uint32_t GetMenuCommand();

// Restores the window when minimised and brings it to the front (any thread;
// a second instance asks the first one for this).
void BringMainWindowToFront();

// Window operations for script threads (each runs on the window thread).
void SetMainWindowCaption(const std::string& sjis);
// Where the presenter, update and getpoint place the page in the client
// area: horizontally always 0; vertically the height of a menu bar shown over
// a full screen, which the script menus bring (0 until then).
inline int PresentationOffsetX() { return 0; }
int PresentationOffsetY();  // kept by the menu bar
// The client area's size: in a window as last recorded, below a shown menu
// strip; in full screen the logical size "Width" x "Height", which the
// display mode gives the client and the page is shown 1:1 in (a shown strip
// covers its top rows).
void GetClientSize(int& width, int& height);
// The window row where the client area begins: the height of a shown menu
// strip, else 0. Pointer positions in the window are made client-relative
// with it, and client positions given by scripts are placed with it.
int ClientAreaTop();

// Whether the page pixel under client point (x, y) drags the window (by
// default the page's drag colour decides).
using DragPixelTest = bool (*)(int x, int y);
void SetDragPixelTest(DragPixelTest test);
// Paints the view page into the client area: at once on the window thread,
// otherwise through the request queue, returning once it is shown.
void PaintMainWindow();
// Records the client size and the presentation after a display switch.
void NoteDisplayChange();

}  // namespace qelm
