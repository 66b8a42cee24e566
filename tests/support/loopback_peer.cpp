/*
 * Gives tests blocking TCP sockets on the loopback interface, with waits that end at a deadline. A
 * listener binds to a port the system picks, a peer connects to that port, and Accept wraps the
 * other end in a second peer. Each peer owns its descriptor, with -1 meaning none, and moving a
 * peer hands the descriptor over.
 */
#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qelm::test {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool Readable(int socket, int ms) {
  pollfd p{socket, POLLIN, 0};
  // poll also reports a hang-up or an error, so a true result means recv will not block, not that
  // data has arrived.
  return poll(&p, 1, ms) > 0;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

LoopbackPeer::~LoopbackPeer() { Close(); }

LoopbackPeer& LoopbackPeer::operator=(LoopbackPeer&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak when replaced.
    Close();
    socket_ = other.socket_;
    other.socket_ = -1;
  }
  return *this;
}

bool LoopbackPeer::Connect(uint16_t port) {
  Close();
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = Loopback(port);
  return socket_ >= 0 && connect(socket_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool LoopbackPeer::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken connection
    // into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string LoopbackPeer::Receive(size_t n, std::chrono::milliseconds limit) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (out.size() < n && std::chrono::steady_clock::now() < end) {
    // Waiting in slices of 5 ms lets the loop check the deadline again while the peer is silent.
    if (!Readable(socket_, 5)) continue;
    // Capped at what is still wanted, so bytes beyond n stay in the socket for the next Receive.
    const ssize_t k = recv(socket_, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (k <= 0) break;
    out.append(buffer, static_cast<size_t>(k));
  }
  return out;
}

bool LoopbackPeer::SeesClose(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    if (!Readable(socket_, 5)) continue;
    // Pending data is read and dropped until recv returns 0 for an orderly close or a negative
    // value for a reset.
    if (recv(socket_, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

void LoopbackPeer::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

LoopbackListener::LoopbackListener(int backlog) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 asks the system for a free port; getsockname then tells which one it chose.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (bind(socket_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && listen(socket_, backlog) == 0 &&
      getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (socket_ >= 0) close(socket_);
}

LoopbackPeer LoopbackListener::Accept(std::chrono::milliseconds limit) {
  if (!Readable(socket_, static_cast<int>(limit.count()))) return LoopbackPeer();
  // If accept fails, its -1 makes an unconnected peer, the same result as a timeout.
  return LoopbackPeer(accept(socket_, nullptr, nullptr));
}

uint16_t UnusedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

}  // namespace qelm::test
