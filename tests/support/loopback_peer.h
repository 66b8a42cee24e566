// Plain TCP peers on the loopback interface for tests and benchmarks of the
// network: a connecting peer, a listening peer, and bounded waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qelm::test {

// Polls `done` every millisecond until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

class LoopbackPeer {
 public:
  LoopbackPeer() = default;
  explicit LoopbackPeer(int socket) : socket_(socket) {}
  ~LoopbackPeer();
  LoopbackPeer(LoopbackPeer&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }
  LoopbackPeer& operator=(LoopbackPeer&& other) noexcept;

  // Connects to 127.0.0.1:port (blocking); false on failure.
  bool Connect(uint16_t port);
  bool Send(const std::string& bytes);
  // Receives exactly n bytes within the limit; fewer when the peer closed or
  // time ran out.
  std::string Receive(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // True when the other side closed or reset the connection within the limit.
  bool SeesClose(std::chrono::milliseconds limit = std::chrono::seconds(20));
  void Close();
  int socket() const { return socket_; }

 private:
  int socket_ = -1;
};

// A listening socket on 127.0.0.1 at a free port.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 5);
  ~LoopbackListener();
  uint16_t port() const { return port_; }
  // Waits for a connection within the limit (an unconnected peer otherwise).
  LoopbackPeer Accept(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

// A port that nothing listens on (bound once and released).
uint16_t UnusedPort();

}  // namespace qelm::test
