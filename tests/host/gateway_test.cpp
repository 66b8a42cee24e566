// The gateway: message numbers, parameters, the procedure chain, HostInfo.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "host/builtin_families.h"
#include "host/main_window.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
#include "vm/stop_flags.h"

namespace qelm {
namespace {

struct Seen {
  uint32_t message, wparam, lparam;
};
// Servers and the previous procedure append to this one list, so its length shows how many of them
// a message reached.
std::vector<Seen> g_seen;
uint32_t g_answer = 0;

template <uint32_t M>
uint32_t Record(uint32_t w, uint32_t l) {
  g_seen.push_back({M, w, l});
  return g_answer;
}

// The answer 4242 marks a message that the gateway passed on instead of handling.
uint32_t PreviousProc(uint32_t message, uint32_t w, uint32_t l) {
  g_seen.push_back({message, w, l});
  return 4242;
}

// The words of a builtin call's argument slots.
class Slots {
 public:
  explicit Slots(std::vector<uint32_t> words) : addr_(Mem().Allocate(64, true)) {
    for (size_t i = 0; i < words.size(); ++i) Mem().Write32(addr_ + 4 * static_cast<uint32_t>(i), words[i]);
  }
  ~Slots() { Mem().Free(addr_); }
  BuiltinArgs Args() const { return BuiltinArgs(addr_); }

 private:
  ScriptAddr addr_;
};

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAllBuiltins();
    g_seen.clear();
    g_answer = 0;
    // PreviousProc has to be current before the gateway is installed, because the gateway passes
    // foreign messages to whatever procedure it found.
    previous_ = SetCurrentWindowProc(PreviousProc);
    InstallGateway();
  }
  void TearDown() override {
    // The gateway goes first, which makes PreviousProc current again; only then is the procedure
    // from before the test put back.
    RemoveGateway();
    SetCurrentWindowProc(previous_);
  }
  WindowProc previous_;
};

struct Case {
  const char* builtin;
  std::vector<uint32_t> args;
  uint32_t offset;  // message - WM_USER
  uint32_t wparam, lparam;
  const char* name;
};

TEST_F(GatewayTest, BuiltinsArriveAsTheirFamilysMessages) {
  // A lone argument may travel in either word: cd_getpos sends its 2 as lparam, while cd_getlen
  // sends its 5 as wparam. getkey takes one argument, and its lparam is a fixed 256.
  const Case cases[] = {
      {"cd_play", {3, 500}, 100, 3, 500, "WM_HOST_CD_PLAY"},
      {"cd_getpos", {2}, 107, 0, 2, "WM_HOST_CD_GETPOS"},
      {"cd_getlen", {5}, 108, 5, 0, "WM_HOST_CD_GETLEN"},
      {"cd_eject", {}, 110, 0, 0, "WM_HOST_CD_EJECT"},
      {"midi_load", {0x20000}, 120, 0, 0x20000, "WM_HOST_MIDI_LOAD"},
      {"midi_repeat", {1}, 130, 1, 0, "WM_HOST_MIDI_REPEAT"},
      {"snd_load", {4, 0x30000}, 140, 4, 0x30000, "WM_HOST_SND_LOAD"},
      {"snd_setreverb", {63, 0x40000}, 164, 63, 0x40000, "WM_HOST_SND_SETREVERB"},
      {"media_open", {0x50000}, 170, 0x50000, 0, "WM_HOST_MEDIA_OPEN"},
      {"media_setvol", {80}, 179, 0, 80, "WM_HOST_MEDIA_SETVOL"},
      {"getkey", {0x60000}, 180, 0x60000, 256, "WM_HOST_GETKEY"},
      {"getjoy", {1, 0x70000}, 181, 1, 0x70000, "WM_HOST_GETJOY"},
      {"getmouse", {0x80000}, 182, 0, 0x80000, "WM_HOST_GETMOUSE"},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    const int number = FindBuiltin(c.builtin);
    const uint32_t message = kWmUser + c.offset;
    EXPECT_EQ(GatewayMessageOf(number), message) << c.builtin;
    EXPECT_EQ(GatewayBuiltinOf(message), number) << c.builtin;
    EXPECT_STREQ(GatewayMessageName(message), c.name);
    // A server is not told the message number, so 0 is recorded in its place.
    const GatewayServer previous = SetGatewayServer(message, [](uint32_t w, uint32_t l) {
      g_seen.push_back({0, w, l});
      return 9u;
    });
    Slots slots(c.args);
    // Through the builtin's handler, as a script calls it.
    const uint32_t result = GetBuiltin(number).handler(slots.Args());
    // Exactly one entry also proves that the message was not passed on, since PreviousProc would
    // have added a second.
    ASSERT_EQ(g_seen.size(), 1u) << c.builtin;
    EXPECT_EQ(g_seen[0].wparam, c.wparam) << c.builtin;
    EXPECT_EQ(g_seen[0].lparam, c.lparam) << c.builtin;
    // Input requests answer 1 for any nonzero answer.
    EXPECT_EQ(result, c.offset >= 180 ? 1u : 9u) << c.builtin;
    // Servers stay registered after the loop, so the earlier one is put back for the tests that
    // follow.
    SetGatewayServer(message, previous);
  }
}

TEST_F(GatewayTest, OtherMessagesReachThePreviousProcedure) {
  EXPECT_EQ(SendMainWindowMessage(kWmUser + 115, 1, 2), 4242u);  // between the families
  EXPECT_EQ(SendMainWindowMessage(kWmUser + 201, 0, 0), 4242u);
  EXPECT_EQ(SendMainWindowMessage(kWmRunProgram, 0, 0), 4242u);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].message, kWmUser + 115);
  EXPECT_EQ(g_seen[0].wparam, 1u);
  // A family's message without a server answers 0 and goes no further.
  EXPECT_EQ(SendMainWindowMessage(kWmUser + 141, 0, 0), 0u);
  // The count has not moved, so PreviousProc did not see the unserved message.
  EXPECT_EQ(g_seen.size(), 3u);
}

TEST_F(GatewayTest, InstallingTwiceKeepsOneGateway) {
  // SetUp has already installed the gateway. Had this second call saved HostGateway as its own
  // predecessor, removing it would not bring PreviousProc back.
  InstallGateway();
  EXPECT_EQ(CurrentWindowProc(), HostGateway);
  RemoveGateway();
  EXPECT_EQ(CurrentWindowProc(), PreviousProc);
  // Installed again so that TearDown finds the gateway in place.
  InstallGateway();
  EXPECT_TRUE(GatewayInstalled());
}

TEST_F(GatewayTest, GetMouseWithoutInputDevicesFillsTheButtonWord) {
  const uint32_t message = GatewayMessageOf(FindBuiltin("getmouse"));
  EXPECT_EQ(SendMainWindowMessage(message, 0, 0), 0u);
  const ScriptAddr record = Mem().Allocate(16, false);
  // Filled with ones so that the zero read back must have been written by the call.
  Mem().Write32(record, 0xFFFFFFFF);
  EXPECT_EQ(SendMainWindowMessage(message, 0, record), 1u);
  uint32_t w[4];
  Mem().ReadRaw(record, w, sizeof w);
  EXPECT_EQ(w[0], 0u);
  // Only the three lowest bits of the button word may be set, whatever the buttons are doing.
  EXPECT_EQ(w[3] & ~7u, 0u);
  Mem().Free(record);
}

TEST_F(GatewayTest, HostInfoFillsItsSevenWords) {
  EXPECT_EQ(SendMainWindowMessage(kWmHostInfo, 0, 0), 0u);  // a null record: nothing
  Config().width = 800;
  Config().height = 600;
  Config().depth = 16;
  const ScriptAddr record = Mem().Allocate(32, true);
  // Byte 28 is the first one after seven 4-byte words; the marker there would show a write past
  // the record.
  Mem().Write32(record + 28, 0xAAAAAAAA);
  // The answer is 0 for a filled record as well as for a null one, so only the memory shows that
  // it worked.
  EXPECT_EQ(SendMainWindowMessage(kWmHostInfo, record, 0), 0u);
  uint32_t w[8];
  Mem().ReadRaw(record, w, sizeof w);
  EXPECT_EQ(w[0], GlobalStopFlagAddress());
  EXPECT_EQ(w[1], AppActiveFlagAddress());
  EXPECT_EQ(w[2], kInstanceToken);
  EXPECT_EQ(w[3], MainWindowToken());
  EXPECT_EQ(w[4], 800u);
  EXPECT_EQ(w[5], 600u);
  EXPECT_EQ(w[6], 16u);
  EXPECT_EQ(w[7], 0xAAAAAAAAu);  // nothing beyond the record
  Mem().Free(record);
  // Config() is shared by the whole process, so the sizes set above are cleared again.
  Config() = HostConfig{};
}

}  // namespace
}  // namespace qelm
