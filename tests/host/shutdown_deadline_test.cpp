// The end of the process is bounded: once the deadline is enabled, a
// termination signal (passed on to the handler installed before, which only
// asks the window to close) or the start of the shutdown ends the process by
// the alarm signal even when the shutdown then hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/startup.h"

namespace qelm {
namespace {

void AskToClose(int) {}  // stands for the window system's handler

[[noreturn]] void HangForever() {
  for (;;) pause();
}

TEST(ShutdownDeadlineTest, ATerminationSignalEndsAHungProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {  // without the deadline the child ends, but otherwise
          std::this_thread::sleep_for(std::chrono::seconds(20));
          _exit(3);
        }).detach();
        struct sigaction ask {};
        ask.sa_handler = AskToClose;
        sigaction(SIGTERM, &ask, nullptr);
        EnableShutdownDeadline(1);
        raise(SIGTERM);
        HangForever();
      },
      ::testing::KilledBySignal(SIGALRM), "");
}

TEST(ShutdownDeadlineTest, AHungShutdownEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EnableShutdownDeadline(1);
        ArmShutdownDeadline();
        HangForever();
      },
      ::testing::KilledBySignal(SIGALRM), "");
}

// Without the deadline enabled (as in every test), arming does nothing.
TEST(ShutdownDeadlineTest, NotEnabledNothingIsArmed) {
  ArmShutdownDeadline();
  EXPECT_EQ(alarm(0), 0u);
}

}  // namespace
}  // namespace qelm
