// The window-thread gateway: device requests of script threads are served on
// the window thread. A request is a message of the main window: the
// builtin's wrapper sends it through the request queue and waits; HostGateway,
// in front of the main window's own procedure, hands it to the function that
// serves it and returns that function's result.
#pragma once

#include <cstdint>

#include "core/host_messages.h"
#include "vm/builtins.h"

namespace qelm {

// The message of a gateway builtin, or 0 for a builtin that has none:
// kWmUser + the family's base + the builtin's place in its family.
uint32_t GatewayMessageOf(int builtin);
// The builtin a gateway message stands for, or -1 (also for kWmHostInfo and
// kWmHostFullScreen, which no builtin sends directly).
int GatewayBuiltinOf(uint32_t message);
// Whether the gateway serves the message (a message of some family).
bool IsGatewayMessage(uint32_t message);
// "WM_HOST_" and the builtin's name without its family prefix, in capitals.
const char* GatewayMessageName(uint32_t message);

// How the builtin's arguments travel: its first argument in wParam and its
// second in lParam, a single argument in lParam for some builtins.
void GatewayParameters(int builtin, const BuiltinArgs& args, uint32_t& wparam, uint32_t& lparam);

// The function that performs one request on the window thread.
using GatewayServer = uint32_t (*)(uint32_t wparam, uint32_t lparam);
// Each device family registers its servers; a message without a server
// answers 0. Returns the server it replaces.
GatewayServer SetGatewayServer(uint32_t message, GatewayServer server);

// The gateway procedure itself.
uint32_t HostGateway(uint32_t message, uint32_t wparam, uint32_t lparam);

// The main window's chain of procedures: the current one receives every
// message; the host puts the main window's own procedure at its base. Installing the gateway puts it in front and keeps the previous
// procedure; removing it puts that one back. Both are idempotent.
void InstallGateway();
void RemoveGateway();
bool GatewayInstalled();
WindowProc CurrentWindowProc();
WindowProc SetCurrentWindowProc(WindowProc proc);  // returns the previous one

// Sends a message to the main window's procedure chain on the window thread
// and waits for its result (from any thread).
uint32_t SendMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam);
// Queues a message for the procedure chain without waiting.
void PostMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam);
// The builtin wrappers: send builtin's request with its arguments.
uint32_t SendGatewayRequest(int builtin, const BuiltinArgs& args);

// HostInfo, for plug-ins: seven 32-bit words at `record`: the addresses of
// GlobalStopFlag and AppActiveFlag, the instance handle, the main window
// handle, "Width", "Height", "Depth".
inline constexpr uint32_t kHostInfoBytes = 28;
void FillHostInfo(ScriptAddr record);

// Installs the wrappers of every gateway builtin (CD, MIDI, sound, video and
// input families).
void InstallGatewayBuiltins();

}  // namespace qelm
