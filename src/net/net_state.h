// The network's shared state: the mode, the server with its 5 client slots,
// the client, and the one lock over all rings. Script threads and the
// network thread meet only in the rings and the flags below; sockets belong
// to the network thread.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/net.h"
#include "net/net_ring.h"
#include "net/net_socket.h"

namespace qelm {

enum NetMode { kNetNone = 0, kNetServer = 1, kNetClient = 2 };

struct NetSlot {
  bool active = false;
  std::unique_ptr<NetRing> send;
  std::unique_ptr<NetRing> recv;
  int socket = kNoSocket;
};

struct NetServer {
  std::array<NetSlot, kNetSlots> slots;
  int listener = kNoSocket;
  std::atomic<uint16_t> port{0};
  std::atomic<bool> loop{false};
  std::atomic<bool> running{false};
  std::thread thread;
};

struct NetClient {
  int socket = kNoSocket;
  std::atomic<bool> connected{false};
  std::string host;
  uint16_t port = 0;
  std::unique_ptr<NetRing> send;
  std::unique_ptr<NetRing> recv;
  std::atomic<bool> loop{false};
  std::atomic<bool> running{false};
  std::thread thread;
};

struct NetShared {
  std::atomic<int> mode{kNetNone};
  NetServer server;
  NetClient client;
  std::mutex ring_lock;  // every ring of the server and the client
};

NetShared& Net();

// Mode 1 and 2 openings: each starts its thread; the result is whether the
// thread runs (the server's also whether it listens).
int ServerOpen(uint16_t port);
int ClientOpen(const std::string& host, uint16_t port);

// Sleep between passes of the network threads.
inline constexpr int kNetPassMs = 5;

}  // namespace qelm
