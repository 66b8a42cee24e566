// libFuzzer target of the network's received data: a loopback peer accepts
// the client's connection and sends the input in pieces whose sizes the
// input's first byte sets, while the script side takes the bytes out of the
// receive ring in reads of changing sizes. What the script receives must be
// the input, in order, byte for byte.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "net/net.h"
#include "support/loopback_peer.h"

namespace {

// More than the ring holds, so that a full ring is reached.
constexpr size_t kMaxInput = 20000;

std::string Receive(size_t expected, uint8_t pattern) {
  std::string got;
  uint8_t buffer[8192];
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (uint32_t turn = 0; got.size() < expected && std::chrono::steady_clock::now() < limit; ++turn) {
    const uint32_t want = 1 + (pattern * (turn + 7)) % sizeof buffer;
    const int32_t n = qelm::NetRecv(0, buffer, want);
    if (n > 0) got.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    qelm::fuzz::QuietErrors();
    return qelm::NetStart(qelm::kNetVersion) == 1;
  }();
  if (!started || size < 1 || size > kMaxInput) return 0;
  const uint8_t pattern = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  qelm::test::LoopbackListener listener;
  if (!qelm::NetOpen("127.0.0.1", listener.port())) return 0;
  qelm::test::LoopbackPeer peer = listener.Accept(std::chrono::seconds(10));
  if (peer.socket() < 0) {
    // The connection did not come about in time (a loaded machine): not a
    // question of the received data.
    qelm::NetClose();
    return 0;
  }
  const size_t piece = 1 + pattern % 64 * 97;
  bool sent = true;
  for (size_t at = 0; at < bytes.size() && sent; at += piece) sent = peer.Send(bytes.substr(at, piece));
  const std::string got = Receive(bytes.size(), pattern);
  const int state = qelm::NetState();
  peer.Close();
  qelm::NetClose();
  if (got != bytes) {
    std::fprintf(stderr, "received %zu bytes of %zu (%s), client state %d, sends %s\n", got.size(), bytes.size(),
                 got == bytes.substr(0, got.size()) ? "in order" : "other bytes", state, sent ? "done" : "failed");
    std::abort();
  }
  return 0;
}
