// net_open, net_close, net_send, net_recv and net_state. Only the bytes that
// a call can move must lie in script memory; a range outside it fails with
// -1 before a ring is touched.
#include <algorithm>

#include "net/net.h"
#include "net/net_families.h"
#include "vm/builtins.h"

namespace qelm {

namespace {

constexpr uint32_t kMaxHostText = 1024;
constexpr uint32_t kFailed = static_cast<uint32_t>(-1);

uint32_t NetOpenBuiltin(const BuiltinArgs& a) {
  const ScriptAddr host = a.U(0);
  // Address 0 asks for a server, so the host text is read only for a client.
  if (host == 0) return static_cast<uint32_t>(NetOpen(nullptr, a.I(1)));
  const char* text = Mem().String(host, kMaxHostText);
  // Host text that String does not return still closes what was open, as NetOpen does before each
  // new opening, so the result 0 leaves no old connection running.
  if (!text) {
    NetClose();
    return 0;
  }
  return static_cast<uint32_t>(NetOpen(text, a.I(1)));
}

uint32_t NetCloseBuiltin(const BuiltinArgs&) {
  NetClose();
  return 1;
}

// Clamps the script's length to 0..available: -5 gives 0, and 9000 with 8191 available gives 8191.
uint32_t Count(int32_t length, int32_t available) {
  return static_cast<uint32_t>(std::clamp(length, 0, std::max(available, 0)));
}

uint32_t NetSendBuiltin(const BuiltinArgs& a) {
  const int32_t slot = a.I(0);
  const int32_t room = NetSendRoom(slot);
  // Tested before the length, so a closed slot gives -1 even for a call of 0 bytes.
  if (room < 0) return kFailed;
  const uint32_t n = Count(a.I(2), room);
  // With n 0 the address is not looked at; the null pointer is harmless because Put copies
  // nothing.
  const uint8_t* data = n ? Mem().Span(a.U(1), n) : nullptr;
  if (n && !data) return kFailed;
  return static_cast<uint32_t>(NetSend(slot, data, n));
}

uint32_t NetRecvBuiltin(const BuiltinArgs& a) {
  const int32_t slot = a.I(0);
  const int32_t waiting = NetRecvWaiting(slot);
  if (waiting < 0) return kFailed;
  const uint32_t n = Count(a.I(2), waiting);
  uint8_t* buffer = n ? Mem().Span(a.U(1), n) : nullptr;
  if (n && !buffer) return kFailed;
  // The ring lock was released after the count was read, so NetRecv looks the slot up again and
  // gives -1 if it closed meanwhile.
  return static_cast<uint32_t>(NetRecv(slot, buffer, n));
}

uint32_t NetStateBuiltin(const BuiltinArgs&) { return static_cast<uint32_t>(NetState()); }

}  // namespace

void InstallNetBuiltins() {
  SetBuiltinHandler(FindBuiltin("net_open"), NetOpenBuiltin);
  SetBuiltinHandler(FindBuiltin("net_close"), NetCloseBuiltin);
  SetBuiltinHandler(FindBuiltin("net_send"), NetSendBuiltin);
  SetBuiltinHandler(FindBuiltin("net_recv"), NetRecvBuiltin);
  SetBuiltinHandler(FindBuiltin("net_state"), NetStateBuiltin);
}

}  // namespace qelm
