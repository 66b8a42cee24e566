// A title's script serves one client: it echoes what arrives and notices the
// client's close.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_peer.h"
#include "support/title_run.h"

namespace qelm {
namespace {

// Runs a whole script as a server and talks to it from a second thread, since the test's own
// thread is busy in RunFor. The port is spliced into the script's source, and the client retries
// its connect until the script listens. When the client has its echo, its peer goes out of scope
// and closes, which ends the script's last receive loop.
TEST(NetScriptTest, ScriptEchoesToAClient) {
  const uint16_t port = test::UnusedPort();
  test::TitleRun run("Net=1\n");
  run.WriteProgram(R"(#include "qelm.h"
char buf[64];
int main()
{
	int n;
	n = net_open(0, )" + std::to_string(port) + R"();
	log_out("open %d", n);
	log_out("state %d", net_state());
	log_out("bad slot %d", net_send(5, buf, 1));
	while ((n = net_recv(0, buf, 63)) <= 0)
		sleep(1);
	buf[n] = 0;
	log_out("got %s", buf);
	log_out("sent %d", net_send(0, buf, n));
	while (net_recv(0, buf, 63) != -1)
		sleep(1);
	log_out("closed %d", net_send(0, buf, 1));
	log_out("close %d", net_close());
	log_out("state %d", net_state());
	exit();
	return 0;
}
)");
  std::string echoed;
  std::thread client([&] {
    test::LoopbackPeer peer;
    if (!test::WaitFor([&] { return peer.Connect(port); })) return;
    peer.Send("ping");
    echoed = peer.Receive(4);
  });
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(20000));
  // The thread writes echoed by reference, so it may be read only after the join.
  client.join();
  for (const auto& e : run.Errors()) ADD_FAILURE() << e.text;
  EXPECT_EQ(echoed, "ping");
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"open 1", "state 1", "bad slot -1", "got ping", "sent 4",
                                                 "closed -1", "close 1", "state 0"}));
}

}  // namespace
}  // namespace qelm
