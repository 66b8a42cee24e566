// Start-up and shutdown of the socket layer, opening and closing the
// network, and the script side of the rings.
#include "net/net.h"

#include <mutex>

#include "core/error_box.h"
#include "core/window_requests.h"
#include "net/net_state.h"

namespace qelm {

namespace {

constexpr int kCloseWaitMs = 10;

// Serialises opening and closing (builtins and the run's teardown).
std::mutex& ControlLock() {
  static std::mutex lock;
  return lock;
}

// Waits for a network thread to end. On the window thread the wait keeps
// serving window requests, so a thread that is showing a message box ends.
void WaitForThread(std::atomic<bool>& loop, std::atomic<bool>& running, std::thread& thread) {
  loop = false;
  while (running) WaitServingRequests(kCloseWaitMs);
  if (thread.joinable()) thread.join();
}

void CloseLocked() {
  NetShared& n = Net();
  if (n.mode == kNetServer) n.server.loop = false;
  if (n.mode == kNetClient) n.client.loop = false;
  WaitForThread(n.server.loop, n.server.running, n.server.thread);
  WaitForThread(n.client.loop, n.client.running, n.client.thread);
  n.mode = kNetNone;
}

// The rings of a slot (server) or of the client, when they are open for the
// script; nullptr otherwise. Under the ring lock.
struct Rings {
  NetRing* send = nullptr;
  NetRing* recv = nullptr;
};
Rings OpenRings(int32_t slot) {
  NetShared& n = Net();
  if (n.mode == kNetServer) {
    if (slot < 0 || slot >= kNetSlots) return {};
    NetSlot& s = n.server.slots[static_cast<size_t>(slot)];
    return s.active ? Rings{s.send.get(), s.recv.get()} : Rings{};
  }
  if (n.mode == kNetClient && n.client.connected && n.client.send) return {n.client.send.get(), n.client.recv.get()};
  return {};
}

}  // namespace

NetShared& Net() {
  static NetShared shared;
  return shared;
}

int NetStart(uint16_t version) {
  if (SocketLayerStarted()) return 1;
  uint16_t agreed = 0;
  if (!StartSocketLayer(version, agreed)) {
    ErrorBox(1, "WinSock の初期化に失敗しました");
    return 0;
  }
  if (agreed != version) {
    ErrorBox(1, "WinSock のバージョンが違います");
    StopSocketLayer();
    return 0;
  }
  return 1;
}

void NetCleanup() {
  if (SocketLayerStarted()) StopSocketLayer();
}

int NetOpen(const char* host, int32_t port) {
  std::lock_guard<std::mutex> guard(ControlLock());
  CloseLocked();
  const uint16_t p = static_cast<uint16_t>(port);
  if (!host) {
    if (!ServerOpen(p)) return 0;
    Net().mode = kNetServer;
    return 1;
  }
  if (!ClientOpen(host, p)) return 0;
  Net().mode = kNetClient;
  return 1;
}

void NetClose() {
  std::lock_guard<std::mutex> guard(ControlLock());
  CloseLocked();
}

int32_t NetSend(int32_t slot, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  Rings r = OpenRings(slot);
  return r.send ? static_cast<int32_t>(r.send->Put(data, length)) : -1;
}

int32_t NetRecv(int32_t slot, uint8_t* buffer, uint32_t length) {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  Rings r = OpenRings(slot);
  return r.recv ? static_cast<int32_t>(r.recv->Take(buffer, length)) : -1;
}

int32_t NetSendRoom(int32_t slot) {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  Rings r = OpenRings(slot);
  return r.send ? static_cast<int32_t>(r.send->Free()) : -1;
}

int32_t NetRecvWaiting(int32_t slot) {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  Rings r = OpenRings(slot);
  return r.recv ? static_cast<int32_t>(r.recv->Used()) : -1;
}

int NetState() {
  NetShared& n = Net();
  switch (n.mode) {
    case kNetServer: return n.server.running ? 1 : 0;
    case kNetClient:
      if (n.client.connected) return 1;
      return n.client.running ? 2 : 0;
    default: return 0;
  }
}

uint16_t NetServerPort() { return Net().mode == kNetServer ? Net().server.port.load() : 0; }

}  // namespace qelm
