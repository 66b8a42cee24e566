// The host's builtins: the debug output (log_clear, log_out) and the
// wrappers that send the device families' requests through the gateway.
#include "host/debug_output.h"
#include "host/host_families.h"
#include "library/slot_format.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace qelm {

namespace {
constexpr size_t kMaxLogBytes = 4095;
constexpr uint32_t kMaxFormatBytes = 65536;

uint32_t LogClear(const BuiltinArgs&) { return ClearDebugLines() ? 1 : 0; }

uint32_t LogOut(const BuiltinArgs& a) {
  if (!DebugOutputExists()) return 0;
  const char* format = Mem().String(a.U(0), kMaxFormatBytes);
  if (!format) return 0;
  return AppendDebugLine(FormatSlots(format, a, 1, kMaxLogBytes)) ? 1 : 0;
}
}  // namespace

void InstallHostBuiltins() {
  SetBuiltinHandler(FindBuiltin("log_clear"), LogClear);
  SetBuiltinHandler(FindBuiltin("log_out"), LogOut);
  InstallGatewayBuiltins();
}

}  // namespace qelm
