/*
 * Answers the messages plug-ins send to the host: the host record is filled in directly, and other
 * messages go through the main window's procedure chain.
 */
#include "vm/host_info.h"

#include "core/config.h"
#include "core/window_view.h"
#include "vm/gateway.h"
#include "vm/stop_flags.h"

namespace qelm {

void FillPluginHostInfo(HostInfo& info) {
  info.stop_flag = GlobalStopFlagAddress();
  info.active_flag = AppActiveFlagAddress();
  info.instance = kInstanceToken;
  info.window = MainWindowToken();
  info.width = Config().width;
  info.height = Config().height;
  info.depth = Config().depth;
  info.reserved = 0;
  info.memory_base = reinterpret_cast<uintptr_t>(Mem().Base());
}

uintptr_t SendHostMessage(uint32_t message, uintptr_t wparam, uintptr_t lparam) {
  // Handled here because wparam is a host pointer, which the 32-bit casts below could cut short.
  if (message == kWmHostInfo) {
    if (wparam) FillPluginHostInfo(*reinterpret_cast<HostInfo*>(wparam));
    return 0;
  }
  return SendMainWindowMessage(message, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
}

}  // namespace qelm
