// The main window: its creation from the configuration, the procedure that
// acts on its messages (program start, restart, close, commands), the event
// loop of the window thread that turns window events into keys, typed
// characters, mouse state, drags, activation and dropped sources, and the
// switch between the window and the full-screen display mode.
#pragma once

#include <cstdint>
#include <string>

#include "core/host_messages.h"
#include "core/window_view.h"
#include "vm/gateway.h"

namespace qelm {

// Creates the window at the configured size and caption, the debug output
// (debug mode), accepts dropped files (debug mode) and posts WM_RUNPROGRAM
// with the "Execute" path. Returns 1, or 0 when the window cannot be made.
int CreateMainWindow();
void DestroyMainWindow();

// The main window's own procedure (the last of the chain).
uint32_t MainWndProc(uint32_t message, uint32_t wparam, uint32_t lparam);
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

// Whether the page pixel under client point (x, y) drags the window (by
// default the page's drag colour decides).
using DragPixelTest = bool (*)(int x, int y);
void SetDragPixelTest(DragPixelTest test);
// Records the client size and the presentation after a display switch.
void NoteDisplayChange();

// Connects the window view of the layers below to this window, and puts
// MainWndProc at the base of the procedure chain when the chain is empty.
void ConnectMainWindow();

}  // namespace qelm
