// The server: a listening socket and up to 5 client slots, served by one
// thread that flushes the send rings, accepts, and fills the receive rings.
#include <chrono>
#include <system_error>
#include <vector>

#include "core/error_box.h"
#include "net/net_state.h"

namespace qelm {

namespace {

constexpr int kBacklog = 5;
constexpr int kSelectMs = 1;
constexpr uint32_t kServerReceiveChunk = 512;

NetServer& Server() { return Net().server; }

// Under the ring lock.
void CloseSlot(NetSlot& slot) {
  slot.active = false;
  CloseSocket(slot.socket);
  slot.socket = kNoSocket;
  slot.send.reset();
  slot.recv.reset();
}

void CloseAllSlots() {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  for (NetSlot& slot : Server().slots) CloseSlot(slot);
}

// Sends what the ring holds, in at most two pieces. A peer that takes no more
// for now keeps the rest in the ring for the next pass; an error closes the
// slot. Under the ring lock.
void FlushSlot(NetSlot& slot) {
  for (int piece = 0; piece < 2 && slot.active; ++piece) {
    std::span<const uint8_t> bytes = slot.send->ReadablePiece();
    while (!bytes.empty()) {
      const SocketIo io = SendSome(slot.socket, bytes.data(), static_cast<uint32_t>(bytes.size()));
      if (io.kind == SocketIo::kInterrupted) continue;
      if (io.kind == SocketIo::kWouldBlock) return;
      if (io.kind != SocketIo::kBytes) {
        CloseSlot(slot);
        return;
      }
      slot.send->Consume(io.bytes);
      bytes = bytes.subspan(io.bytes);
    }
  }
}

void FlushAll() {
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  for (NetSlot& slot : Server().slots)
    if (slot.active) FlushSlot(slot);
}

void AcceptClient() {
  const int s = AcceptConnection(Server().listener);
  if (s == kNoSocket) return;
  if (!SetAbortiveClose(s)) {
    NetErrorBox();
    CloseSocket(s);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(Net().ring_lock);
    for (NetSlot& slot : Server().slots) {
      if (slot.active) continue;
      slot.active = true;
      slot.socket = s;
      slot.send = std::make_unique<NetRing>();
      slot.recv = std::make_unique<NetRing>();
      return;
    }
  }
  ErrorBox(1, "クライアントの接続数が最大数を超えました");
  CloseSocket(s);
}

// Receives into one piece of the ring with receives of at most 512 bytes;
// false when the slot was closed.
bool ReceivePiece(NetSlot& slot, uint32_t n) {
  std::span<uint8_t> room = slot.recv->WritablePiece();
  uint32_t left = std::min<uint32_t>(n, static_cast<uint32_t>(room.size()));
  uint8_t* at = room.data();
  while (left > 0) {
    const SocketIo io = ReceiveSome(slot.socket, at, std::min(left, kServerReceiveChunk));
    if (io.kind == SocketIo::kInterrupted) continue;
    if (io.kind == SocketIo::kWouldBlock || io.kind == SocketIo::kTooLong) return true;
    if (io.kind != SocketIo::kBytes) {
      CloseSlot(slot);
      return false;
    }
    slot.recv->Commit(io.bytes);
    at += io.bytes;
    left -= io.bytes;
  }
  return true;
}

void ReceiveFrom(int index) {
  NetSlot& slot = Server().slots[static_cast<size_t>(index)];
  uint32_t waiting = 0;
  if (!BytesWaiting(slot.socket, waiting)) {
    NetErrorBox();
    return;
  }
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  if (!slot.active) return;
  if (waiting == 0) {
    // The client has closed; what arrived stays until the script took it.
    if (slot.recv->Used() == 0) CloseSlot(slot);
    return;
  }
  uint32_t n = std::min(waiting, slot.recv->Free());
  for (int piece = 0; piece < 2 && n > 0; ++piece) {
    const uint32_t before = slot.recv->Used();
    if (!ReceivePiece(slot, n)) return;
    const uint32_t got = slot.recv->Used() - before;
    if (got == 0) return;
    n -= got;
  }
}

void ServerPass() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kNetPassMs));
  FlushAll();
  std::vector<int> sockets{Server().listener};
  std::vector<int> slot_of{-1};
  {
    std::lock_guard<std::mutex> guard(Net().ring_lock);
    for (int i = 0; i < kNetSlots; ++i) {
      if (!Server().slots[static_cast<size_t>(i)].active) continue;
      sockets.push_back(Server().slots[static_cast<size_t>(i)].socket);
      slot_of.push_back(i);
    }
  }
  std::vector<bool> ready;
  if (WaitReadable(sockets, kSelectMs, ready) <= 0) return;
  if (ready[0]) AcceptClient();
  for (size_t i = 1; i < sockets.size(); ++i)
    if (ready[i]) ReceiveFrom(slot_of[i]);
}

void ServerThread() {
  while (Server().loop) ServerPass();
  CloseSocket(Server().listener);
  Server().listener = kNoSocket;
  Server().port = 0;
  CloseAllSlots();
  Server().running = false;
}

}  // namespace

int ServerOpen(uint16_t port) {
  NetServer& server = Server();
  server.loop = true;
  if (!SocketLayerStarted()) return 0;
  CloseAllSlots();
  const int s = OpenTcpSocket();
  if (s == kNoSocket || !SetReuseAddress(s) || !BindAnyAddress(s, port) || !ListenOn(s, kBacklog)) {
    NetErrorBox();
    CloseSocket(s);
    return 0;
  }
  server.listener = s;
  server.port = LocalPort(s);
  server.running = true;
  try {
    server.thread = std::thread(ServerThread);
  } catch (const std::system_error&) {
    server.running = false;
    CloseSocket(s);
    server.listener = kNoSocket;
    return 0;
  }
  return 1;
}

}  // namespace qelm
