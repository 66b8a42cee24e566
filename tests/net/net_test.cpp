// The network through its builtins, against plain loopback peers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/builtin_families.h"
#include "host/run_control.h"
#include "net/net.h"
#include "net/net_ring.h"
#include "support/builtin_caller.h"
#include "support/error_capture.h"
#include "support/loopback_peer.h"

namespace qelm {
namespace {

using test::ErrorCapture;
using test::LoopbackListener;
using test::LoopbackPeer;
using test::WaitFor;

// Calls the network builtins as a script would, while plain loopback sockets play the other end.
// The network's state lives outside the fixture, so SetUp starts it and TearDown closes it around
// each NetTest. Bytes and connections move between sockets and rings in the background, so the
// tests wait for a slot, a byte count or a state before they check a result. Pattern supplies text
// in which lost or swapped bytes show up; the ring is also tested alone, without a network.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

TEST(NetRingTest, HoldsAtMost8191BytesInOrderAcrossTheWrap) {
  NetRing ring;
  const std::string big = Pattern(9000);
  EXPECT_EQ(ring.Put(reinterpret_cast<const uint8_t*>(big.data()), 9000), 8191u);
  EXPECT_EQ(ring.Used(), 8191u);
  EXPECT_EQ(ring.Free(), 0u);
  std::string out(8191, '\0');
  // Asks for more than out can hold: Take must stop at the 8191 bytes the ring has, or it would
  // write past the string.
  EXPECT_EQ(ring.Take(reinterpret_cast<uint8_t*>(out.data()), 9000), 8191u);
  EXPECT_EQ(out, big.substr(0, 8191));
  EXPECT_EQ(ring.Used(), 0u);
  // The indices now stand at 8191: the next 100 bytes wrap after one.
  const std::string wrap = Pattern(100);
  EXPECT_EQ(ring.Put(reinterpret_cast<const uint8_t*>(wrap.data()), 100), 100u);
  // (8191 + 100) mod 8192 = 99: one byte goes to index 8191 and the other 99 to indices 0 to 98.
  EXPECT_EQ(ring.WriteIndex(), 99u);
  std::string back(100, '\0');
  EXPECT_EQ(ring.Take(reinterpret_cast<uint8_t*>(back.data()), 100), 100u);
  EXPECT_EQ(back, wrap);
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallNetBuiltins();
    ASSERT_EQ(NetStart(kNetVersion), 1);
  }
  void TearDown() override {
    // Close first, then start again: some tests call NetCleanup, and the next one should find the
    // network started. Starting it twice does no harm, as StartChecksTheVersion shows.
    NetClose();
    NetStart(kNetVersion);
  }

  int32_t Open(const char* host, uint16_t port) {
    // A null host becomes script address 0, which opens a server; a name or address opens a
    // client.
    return call_.Call("net_open", {host ? call_.Text(host) : 0u, port});
  }
  int32_t State() { return call_.Call("net_state", {}); }
  int32_t Send(int32_t slot, const std::string& bytes) {
    return call_.Call("net_send", {static_cast<uint32_t>(slot), call_.Text(bytes), static_cast<uint32_t>(bytes.size())});
  }
  // One net_recv of at most n bytes; nullopt-like -1 in *result.
  std::string Recv(int32_t slot, uint32_t n, int32_t* result = nullptr) {
    const ScriptAddr buffer = call_.Block(n + 1);
    const int32_t got = call_.Call("net_recv", {static_cast<uint32_t>(slot), buffer, n});
    if (result) *result = got;
    // Zero and -1 both come back as an empty string, so a caller that must tell them apart passes
    // result.
    return got > 0 ? call_.Bytes(buffer, static_cast<uint32_t>(got)) : std::string();
  }
  // Reads the slot until n bytes arrived (or time ran out).
  std::string RecvAll(int32_t slot, size_t n) {
    std::string out;
    // The outcome of the wait is not checked: on a timeout the caller gets the shorter string and
    // its comparison fails. Each round takes up to 4096 bytes, so more than n can come back if the
    // peer sent more.
    WaitFor([&] {
      out += Recv(slot, 4096);
      return out.size() >= n;
    });
    return out;
  }
  // Sending zero bytes queues nothing and gives 0 on an open slot, -1 otherwise, so it probes a
  // slot without disturbing its data.
  bool SlotOpen(int32_t slot) { return call_.Call("net_send", {static_cast<uint32_t>(slot), 0, 0}) == 0; }

  uint16_t OpenServer() {
    // Port 0 lets the system pick a free port, which is then asked for.
    EXPECT_EQ(Open(nullptr, 0), 1);
    return NetServerPort();
  }

  test::BuiltinCaller call_;
};

TEST_F(NetTest, ServerExchangesBytesWithAClient) {
  const uint16_t port = OpenServer();
  ASSERT_NE(port, 0);
  EXPECT_EQ(State(), 1);
  LoopbackPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  // The peer's connect can succeed before the server has accepted it and given it a slot, so wait
  // for the slot itself.
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
  EXPECT_EQ(Send(0, "hello"), 5);
  EXPECT_EQ(peer.Receive(5), "hello");
  ASSERT_TRUE(peer.Send("world!"));
  EXPECT_EQ(RecvAll(0, 6), "world!");
  EXPECT_EQ(call_.Call("net_close", {}), 1);
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(peer.SeesClose());
}

TEST_F(NetTest, SlotsOutsideTheServerOrClosedGiveMinusOne) {
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Send(0, "x"), -1);  // mode 0
  int32_t r = 0;
  Recv(0, 4, &r);
  EXPECT_EQ(r, -1);
  OpenServer();
  // -1 and 5 lie outside the slots 0 to 4; 0 and 4 are valid slots that have no client yet.
  for (int32_t slot : {-1, 5, 0, 4}) {
    EXPECT_EQ(Send(slot, "x"), -1) << slot;
    Recv(slot, 4, &r);
    EXPECT_EQ(r, -1) << slot;
  }
}

TEST_F(NetTest, RingsNeverTakeMoreThanTheyHold) {
  const uint16_t port = OpenServer();
  LoopbackPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
  // A send of 9000 bytes into the empty ring queues 8191; they arrive in order.
  const std::string big = Pattern(9000);
  // The last 809 bytes are not kept for later; a script must look at the result and send the rest
  // itself.
  EXPECT_EQ(Send(0, big), 8191);
  EXPECT_EQ(peer.Receive(8191), big.substr(0, 8191));
  // 20000 bytes from the peer pass through the 8191-byte receive ring whole.
  const std::string inbound = Pattern(20000);
  ASSERT_TRUE(peer.Send(inbound));
  // Wait until the ring is full, so that the remaining bytes can come in only as RecvAll makes
  // room.
  ASSERT_TRUE(WaitFor([&] { return NetRecvWaiting(0) == 8191; }));
  EXPECT_EQ(RecvAll(0, 20000), inbound);
}

TEST_F(NetTest, ScriptBuffersOutsideScriptMemoryFail) {
  const uint16_t port = OpenServer();
  LoopbackPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
  // Starts two bytes before the end of script memory, so a 100-byte buffer begins inside and runs
  // out of it.
  const uint32_t wild = static_cast<uint32_t>(Mem().CommittedEnd() - 2);
  EXPECT_EQ(call_.Call("net_send", {0, wild, 100}), -1);
  // The refused send queued nothing, not even the two bytes that were in reach.
  EXPECT_EQ(NetSendRoom(0), 8191);
  ASSERT_TRUE(peer.Send("abc"));
  ASSERT_TRUE(WaitFor([&] { return NetRecvWaiting(0) == 3; }));
  EXPECT_EQ(call_.Call("net_recv", {0, wild, 100}), -1);
  EXPECT_EQ(call_.Call("net_recv", {0, 0, 3}), -1);
  // The failed receives took nothing out of the ring.
  EXPECT_EQ(RecvAll(0, 3), "abc");
  EXPECT_EQ(call_.Call("net_send", {0, wild, 0}), 0);
}

TEST_F(NetTest, SixthClientIsRefused) {
  ErrorCapture errors;
  const uint16_t port = OpenServer();
  std::vector<LoopbackPeer> peers(5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(peers[static_cast<size_t>(i)].Connect(port));
    // Waiting for each slot before the next connect makes peer i the client in slot i.
    ASSERT_TRUE(WaitFor([&] { return SlotOpen(i); })) << i;
  }
  LoopbackPeer sixth;
  // The connect itself succeeds; the refusal shows as a close right after it.
  ASSERT_TRUE(sixth.Connect(port));
  EXPECT_TRUE(sixth.SeesClose());
  std::vector<std::string> texts;
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& t : errors.Texts()) texts.push_back(t);
    return !texts.empty();
  }));
  EXPECT_EQ(texts, std::vector<std::string>{"クライアントの接続数が最大数を超えました"});
  // The five stay served.
  EXPECT_EQ(Send(4, "still"), 5);
  EXPECT_EQ(peers[4].Receive(5), "still");
}

TEST_F(NetTest, ClosedClientKeepsItsSlotUntilItsDataIsRead) {
  const uint16_t port = OpenServer();
  {
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
    ASSERT_TRUE(peer.Send("bye"));
    // The data must be in the ring before the peer leaves this scope and closes.
    ASSERT_TRUE(WaitFor([&] { return NetRecvWaiting(0) == 3; }));
  }
  // Long after the close the data is still there.
  LoopbackPeer other;
  ASSERT_TRUE(other.Connect(port));
  // The newcomer gets slot 1, so slot 0 is still taken although its client has gone.
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(1); }));
  EXPECT_TRUE(SlotOpen(0));
  EXPECT_EQ(Recv(0, 100), "bye");
  ASSERT_TRUE(WaitFor([&] { return !SlotOpen(0); }));
  int32_t r = 0;
  Recv(0, 100, &r);
  EXPECT_EQ(r, -1);
  // The freed slot is the lowest, so the next client takes it.
  LoopbackPeer next;
  ASSERT_TRUE(next.Connect(port));
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
}

TEST_F(NetTest, ClientExchangesBytesWithAServer) {
  LoopbackListener server;
  // For a client, 1 means only that the attempt has begun; State tells when it is connected.
  ASSERT_EQ(Open("127.0.0.1", server.port()), 1);
  LoopbackPeer peer = server.Accept();
  ASSERT_GE(peer.socket(), 0);
  ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
  const std::string big = Pattern(9000);
  EXPECT_EQ(Send(77, big), 8191);  // the slot does not matter to a client
  EXPECT_EQ(peer.Receive(8191), big.substr(0, 8191));
  const std::string inbound = Pattern(30000);
  ASSERT_TRUE(peer.Send(inbound));
  EXPECT_EQ(RecvAll(3, 30000), inbound);
  // The server closes: once everything is read the client ends.
  ASSERT_TRUE(peer.Send("end"));
  ASSERT_TRUE(WaitFor([&] { return NetRecvWaiting(0) == 3; }));
  peer.Close();
  // Gives the client time to notice the close; it must stay in state 1 while three bytes are
  // unread.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(Recv(0, 10), "end");
  ASSERT_TRUE(WaitFor([&] { return State() == 0; }));
  EXPECT_EQ(Send(0, "x"), -1);
}

TEST_F(NetTest, ClientNamesTheHostByName) {
  LoopbackListener server;
  ASSERT_EQ(Open("localhost", server.port()), 1);
  LoopbackPeer peer = server.Accept();
  ASSERT_GE(peer.socket(), 0);
  ASSERT_TRUE(WaitFor([&] { return State() == 1; }));
}

TEST_F(NetTest, RefusedConnectionEndsTheClient) {
  ErrorCapture errors;
  ASSERT_EQ(Open("127.0.0.1", test::UnusedPort()), 1);
  // The client thread reports the refusal and then ends; wait for both.
  std::vector<std::string> texts;
  ASSERT_TRUE(WaitFor([&] {
    // Gathered over all rounds, since the message and state 0 need not appear in the same one.
    for (std::string& t : errors.Texts()) texts.push_back(std::move(t));
    return !texts.empty() && State() == 0;
  }));
  EXPECT_EQ(texts, std::vector<std::string>{"WSAECONNREFUSED 接続が拒否されました"});
  EXPECT_EQ(Send(0, "x"), -1);
}

TEST_F(NetTest, ClientIsConnectingUntilTheServerAccepts) {
  // A listener with a full queue leaves the next connect pending.
  LoopbackListener server(0);
  LoopbackPeer filler;
  ASSERT_TRUE(filler.Connect(server.port()));
  ASSERT_EQ(Open("127.0.0.1", server.port()), 1);
  ASSERT_TRUE(WaitFor([&] { return State() == 2; }));
  EXPECT_EQ(Send(0, "x"), -1);
  // Closing gives the pending connect up at once.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call_.Call("net_close", {}), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(State(), 0);
}

TEST_F(NetTest, UnknownHostIsReported) {
  ErrorCapture errors;
  ASSERT_EQ(Open("", 1), 1);
  std::vector<std::string> texts;
  ASSERT_TRUE(WaitFor([&] {
    for (std::string& t : errors.Texts()) texts.push_back(std::move(t));
    return !texts.empty() && State() == 0;
  }));
  EXPECT_EQ(texts, std::vector<std::string>{"サーバーに接続できません"});
}

TEST_F(NetTest, PortInUseIsReported) {
  ErrorCapture errors;
  const uint16_t port = OpenServer();
  ASSERT_NE(port, 0);
  EXPECT_EQ(Open(nullptr, port), 1);  // the first server is closed before the second opens
  LoopbackListener taken;
  // A server reports a taken port from the call itself, with 0, where a client's failure comes
  // later.
  EXPECT_EQ(Open(nullptr, taken.port()), 0);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"WSAEADDRINUSE アドレスがすでに使用中です"});
}

TEST_F(NetTest, WithoutStartNothingOpens) {
  ErrorCapture errors;
  NetCleanup();
  // Without a start, a server fails at once and silently, while a client still opens with 1 and
  // reports the error afterwards.
  EXPECT_EQ(Open(nullptr, 0), 0);
  EXPECT_TRUE(errors.Texts().empty());
  LoopbackListener server;
  ASSERT_EQ(Open("127.0.0.1", server.port()), 1);
  ASSERT_TRUE(WaitFor([&] { return State() == 0; }));
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"WSANOTINITIALISED Winsockが初期化されていません"});
}

TEST_F(NetTest, TheRunsTeardownClosesTheNetwork) {
  const uint16_t port = OpenServer();
  LoopbackPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(WaitFor([&] { return SlotOpen(0); }));
  TeardownRun();
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Send(0, "x"), -1);
  EXPECT_TRUE(peer.SeesClose());
}

TEST_F(NetTest, StartChecksTheVersion) {
  ErrorCapture errors;
  NetCleanup();
  EXPECT_EQ(NetStart(0x0303), 0);
  EXPECT_EQ(NetStart(0x0000), 0);
  // The two refused versions give different messages, in the order of the calls above.
  EXPECT_EQ(errors.Texts(), (std::vector<std::string>{"WinSock のバージョンが違います", "WinSock の初期化に失敗しました"}));
  EXPECT_EQ(NetStart(kNetVersion), 1);
  EXPECT_EQ(NetStart(kNetVersion), 1);
}

}  // namespace
}  // namespace qelm
