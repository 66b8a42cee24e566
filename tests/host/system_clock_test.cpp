// The script clock, its counters and the frame counter, on a time source
// the tests move by hand.
#include <gtest/gtest.h>

#include "host/builtin_families.h"
#include "host/script_clock.h"
#include "support/builtin_caller.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

// The tests replace the time source with a number they step by hand, so every elapsed time on the
// script clock is exact and no test sleeps. The counters read the script clock, which stops while
// any pause level is held, whereas the fps count reads the time source directly. Pause levels
// outlive a test, so the fixture releases them before it gives the real source back. Only the
// local time test compares with the system's own time.
uint32_t g_now = 0;
uint32_t FakeNow() { return g_now; }

class ScriptClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAllBuiltins();
    g_now = 100000;
    SetClockSourceForTest(FakeNow);
    BeginTimerPeriod();
  }
  void TearDown() override {
    // PauseScriptClock(0) answers 1 when it released a level and 0 when none was left, so the loop
    // ends with the clock running, even after a test that leaves its pause on.
    while (PauseScriptClock(0)) {
    }
    SetClockSourceForTest(nullptr);
  }
  test::BuiltinCaller call;
};

TEST_F(ScriptClockTest, CounterReturnsItsValuePlusTheTimeElapsed) {
  EXPECT_EQ(call.Call("setcount", {3, 500}), 1);
  g_now += 100;
  EXPECT_EQ(call.Call("getcount", {3}), 600);
  EXPECT_EQ(call.Call("setcount", {255, static_cast<uint32_t>(-20)}), 1);
  EXPECT_EQ(call.Call("getcount", {255}), -20);
  // Counter values are signed: -20 plus 30 elapsed gives 10.
  g_now += 30;
  EXPECT_EQ(call.Call("getcount", {255}), 10);
}

TEST_F(ScriptClockTest, NumbersOutsideTheCountersGiveZero) {
  for (uint32_t n : {256u, static_cast<uint32_t>(-1), 0x80000000u}) {
    EXPECT_EQ(call.Call("setcount", {n, 5}), 0) << n;
    EXPECT_EQ(call.Call("getcount", {n}), 0) << n;
  }
}

TEST_F(ScriptClockTest, ClockStandsStillWhilePausedAndPausesNest) {
  call.Call("setcount", {0, 0});
  g_now += 10;
  EXPECT_EQ(PauseScriptClock(1), 1);  // the script's own pause
  g_now += 50;
  EXPECT_EQ(call.Call("getcount", {0}), 10);
  EXPECT_EQ(PauseScriptClock(1), 1);  // deactivation
  g_now += 50;
  EXPECT_EQ(PauseScriptClock(0), 1);  // activation: the script's pause remains
  g_now += 50;
  EXPECT_EQ(call.Call("getcount", {0}), 10);
  EXPECT_EQ(PauseScriptClock(0), 1);
  g_now += 5;
  EXPECT_EQ(call.Call("getcount", {0}), 15);
  EXPECT_EQ(PauseScriptClock(0), 0);  // no level left
  // Three steps of 50 fell within pauses, so the clock lags by 150.
  EXPECT_EQ(GetScriptClock(), g_now - 150);
}

TEST_F(ScriptClockTest, SixtyEvenCallsASecondCountFiftyNine) {
  const uint32_t start = g_now;
  for (uint32_t i = 0; i <= 180; ++i) {
    // Each time is computed from the start, so rounding does not add up: calls fall at 16, 33, 50
    // and exactly 1000.
    g_now = start + i * 1000 / 60;
    const int32_t counted = call.Call("fps", {});
    if (i < 60) {
      EXPECT_EQ(counted, 0) << i;  // the first call opens a window
    } else if (i % 60 == 0) {
      EXPECT_EQ(counted, 59) << i;
    }
  }
}

TEST_F(ScriptClockTest, FramesCountOnTheTimeSourceEvenWhilePaused) {
  call.Call("fps", {});
  PauseScriptClock(1);
  for (int i = 0; i < 10; ++i) call.Call("fps", {});
  // The opening call is not counted. The call at 1000 closes the window with the ten between, and
  // the next call repeats that finished count.
  g_now += 1000;
  EXPECT_EQ(call.Call("fps", {}), 10);
  EXPECT_EQ(call.Call("fps", {}), 10);
}

TEST_F(ScriptClockTest, LocalTimeFillsEightFields) {
  const ScriptAddr record = call.Block(16);
  EXPECT_EQ(call.Call("gettime", {record}), 1);
  const std::string b = call.Bytes(record, 16);
  // Fields are 16-bit, low byte first: E8 07 is 2024. The casts stop a byte above 7F from being
  // sign-extended.
  auto field = [&](int i) { return static_cast<uint8_t>(b[2 * i]) | static_cast<uint8_t>(b[2 * i + 1]) << 8; };
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(field(0), local.tm_year + 1900);
  EXPECT_EQ(field(1), local.tm_mon + 1);
  EXPECT_EQ(field(2), local.tm_wday);
  EXPECT_EQ(field(3), local.tm_mday);
  EXPECT_LT(field(4), 24);
  EXPECT_LT(field(5), 60);
  EXPECT_LT(field(6), 61);
  EXPECT_LT(field(7), 1000);
  EXPECT_EQ(call.Call("gettime", {0}), 0);
}

}  // namespace
}  // namespace qelm
