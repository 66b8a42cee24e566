// Loopback throughput through the network's rings: a plain peer streams
// bytes to the server and the script side drains them, and back.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "net/net.h"
#include "support/loopback_peer.h"

namespace {

// Streams 64 KiB bursts over loopback between a plain peer and slot 0 of the server, one benchmark
// for each direction. Each builds its own ServerWithPeer, checks ok() and then moves a burst per
// iteration, sleeping 200 microseconds when a call moves nothing. Those sleeps use no CPU time,
// hence the real-time measurement.
constexpr size_t kBurst = 64 * 1024;

class ServerWithPeer {
 public:
  ServerWithPeer() {
    qelm::NetStart(qelm::kNetVersion);
    qelm::NetOpen(nullptr, 0);
    // Connecting may succeed on the peer's side before slot 0 is usable, so this also waits until
    // its send room is no longer negative.
    ok_ = peer_.Connect(qelm::NetServerPort()) &&
          qelm::test::WaitFor([] { return qelm::NetSendRoom(0) >= 0; });
  }
  ~ServerWithPeer() { qelm::NetClose(); }
  bool ok() const { return ok_; }
  qelm::test::LoopbackPeer& peer() { return peer_; }

 private:
  qelm::test::LoopbackPeer peer_;
  bool ok_ = false;
};

void PeerToScript(benchmark::State& state) {
  ServerWithPeer net;
  if (!net.ok()) return state.SkipWithError("no loopback connection");
  const std::string burst(kBurst, 'x');
  std::string buffer(8192, '\0');
  for (auto _ : state) {
    net.peer().Send(burst);
    size_t got = 0;
    // A call returns at most 8192 bytes, so a burst takes at least eight.
    while (got < kBurst) {
      const int32_t n = qelm::NetRecv(0, reinterpret_cast<uint8_t*>(buffer.data()), 8192);
      if (n < 0) return state.SkipWithError("slot closed");
      if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      got += static_cast<size_t>(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}
BENCHMARK(PeerToScript)->UseRealTime()->Unit(benchmark::kMillisecond);

void ScriptToPeer(benchmark::State& state) {
  ServerWithPeer net;
  if (!net.ok()) return state.SkipWithError("no loopback connection");
  const std::string burst(kBurst, 'y');
  for (auto _ : state) {
    std::thread reader([&] { net.peer().Receive(kBurst); });
    size_t queued = 0;
    while (queued < kBurst) {
      // May queue only part: after 40000 bytes, the next call offers the remaining 25536.
      const int32_t n = qelm::NetSend(0, reinterpret_cast<const uint8_t*>(burst.data()) + queued,
                                      static_cast<uint32_t>(kBurst - queued));
      if (n < 0) break;
      if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      queued += static_cast<size_t>(n);
    }
    // Joining inside the loop makes the time include the peer's receiving, not just the queuing.
    reader.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
}
BENCHMARK(ScriptToPeer)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
