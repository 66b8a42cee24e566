// The client: one thread connects to the server, then every pass flushes the
// send ring and fills the receive ring.
#include <chrono>
#include <system_error>

#include "core/error_box.h"
#include "net/net_state.h"

namespace qelm {

namespace {

constexpr uint32_t kClientSendChunk = 512;
constexpr uint32_t kClientReceiveChunkMin = 1024;

NetClient& Client() { return Net().client; }

// Closes the socket and frees the rings and the host text.
void CleanUpClient() {
  NetClient& c = Client();
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  CloseSocket(c.socket);
  c.socket = kNoSocket;
  c.connected = false;
  c.send.reset();
  c.recv.reset();
  c.host.clear();
}

bool Connect() {
  NetClient& c = Client();
  uint32_t address = 0;
  if (!ResolveHost(c.host, address)) {
    ErrorBox(1, "サーバーに接続できません");
    return false;
  }
  const int s = OpenTcpSocket();
  if (s == kNoSocket) {
    NetErrorBox();
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(Net().ring_lock);
    c.socket = s;
  }
  switch (ConnectTo(s, address, c.port, c.loop)) {
    case ConnectResult::kConnected: c.connected = true; return true;
    case ConnectResult::kFailed: NetErrorBox(); return false;
    case ConnectResult::kGivenUp: return false;
  }
  return false;
}

// Sends the send ring in at most two pieces with sends of at most 512 bytes;
// what the server takes no more of for now stays for the next pass. False on
// an error. Under the ring lock.
bool Flush() {
  NetClient& c = Client();
  for (int piece = 0; piece < 2; ++piece) {
    std::span<const uint8_t> bytes = c.send->ReadablePiece();
    while (!bytes.empty()) {
      const uint32_t n = std::min<uint32_t>(kClientSendChunk, static_cast<uint32_t>(bytes.size()));
      const SocketIo io = SendSome(c.socket, bytes.data(), n);
      if (io.kind == SocketIo::kInterrupted) continue;
      if (io.kind == SocketIo::kWouldBlock) return true;
      if (io.kind != SocketIo::kBytes) return false;
      c.send->Consume(io.bytes);
      bytes = bytes.subspan(io.bytes);
    }
  }
  return true;
}

// Takes min(waiting, free) bytes into the receive ring in at most two
// pieces. False on an error or when the server closed. Under the ring lock.
bool Receive(uint32_t waiting) {
  NetClient& c = Client();
  const uint32_t chunk = std::max(waiting / 50, kClientReceiveChunkMin);
  uint32_t n = std::min(waiting, c.recv->Free());
  for (int piece = 0; piece < 2 && n > 0; ++piece) {
    std::span<uint8_t> room = c.recv->WritablePiece();
    uint32_t left = std::min<uint32_t>(n, static_cast<uint32_t>(room.size()));
    n -= left;
    uint8_t* at = room.data();
    while (left > 0) {
      const SocketIo io = ReceiveSome(c.socket, at, std::min(left, chunk));
      if (io.kind == SocketIo::kInterrupted) continue;
      if (io.kind == SocketIo::kWouldBlock || io.kind == SocketIo::kTooLong) return true;
      if (io.kind != SocketIo::kBytes) return false;
      c.recv->Commit(io.bytes);
      at += io.bytes;
      left -= io.bytes;
    }
  }
  return true;
}

// One pass; false when the thread is to end.
bool ClientPass() {
  NetClient& c = Client();
  std::this_thread::sleep_for(std::chrono::milliseconds(kNetPassMs));
  {
    std::lock_guard<std::mutex> guard(Net().ring_lock);
    if (!Flush()) return false;
  }
  if (!c.loop) return false;
  std::vector<bool> ready;
  if (WaitReadable({c.socket}, 0, ready) <= 0) return true;
  uint32_t waiting = 0;
  if (!BytesWaiting(c.socket, waiting)) {
    NetErrorBox();
    return false;
  }
  std::lock_guard<std::mutex> guard(Net().ring_lock);
  if (waiting == 0) return c.recv->Used() != 0;  // the server has closed once all is read
  return Receive(waiting);
}

void ClientThread() {
  if (Connect())
    while (Client().loop && ClientPass()) {
    }
  CleanUpClient();
  Client().running = false;
}

}  // namespace

int ClientOpen(const std::string& host, uint16_t port) {
  NetClient& c = Client();
  CleanUpClient();
  {
    std::lock_guard<std::mutex> guard(Net().ring_lock);
    c.send = std::make_unique<NetRing>();
    c.recv = std::make_unique<NetRing>();
    c.host = host;
    c.port = port;
  }
  c.loop = true;
  // The flag is set before the thread starts: a thread that fails at once
  // clears it again, and the result is whether the thread was started.
  c.running = true;
  try {
    c.thread = std::thread(ClientThread);
  } catch (const std::system_error&) {
    c.running = false;
    return 0;
  }
  return 1;
}

}  // namespace qelm
