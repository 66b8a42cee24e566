/*
 * Describes the host to code outside it: the addresses of the stop and active flags, the handles,
 * the configured screen and the base of script memory. SendHostMessage answers kWmHostInfo itself
 * and gives other messages to the installed route, or returns 0 without one.
 */
#include "host/host_info.h"

#include "host/config.h"
#include "vm/stop_flags.h"

namespace qelm {

namespace {
// The instance handle Windows programs commonly had; a plug-in only compares
// or passes it back.
uint32_t g_instance = 0x00400000;
uint32_t g_window = 0;
HostMessageRoute g_route = nullptr;
}  // namespace

void FillHostInfo(HostInfo& info) {
  info.stop_flag = GlobalStopFlagAddress();
  info.active_flag = AppActiveFlagAddress();
  info.instance = g_instance;
  info.window = g_window;
  info.width = Config().width;
  info.height = Config().height;
  info.depth = Config().depth;
  info.reserved = 0;
  info.memory_base = reinterpret_cast<uintptr_t>(Mem().Base());
}

void SetHostHandles(uint32_t instance, uint32_t window) {
  g_instance = instance;
  g_window = window;
}

uintptr_t SendHostMessage(uint32_t message, uintptr_t wparam, uintptr_t lparam) {
  if (message == kWmHostInfo) {
    // wparam is the address of the record to fill; zero fills nothing, and the answer is 0 either
    // way.
    if (wparam) FillHostInfo(*reinterpret_cast<HostInfo*>(wparam));
    return 0;
  }
  return g_route ? g_route(message, wparam, lparam) : 0;
}

void SetHostMessageRoute(HostMessageRoute route) { g_route = route; }

}  // namespace qelm
