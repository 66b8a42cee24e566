// The single-instance rule: the first process of a title holds the lock; a
// second one asks it to raise its window and gives way (exit code 0, no
// window), unless "MultipleRunning" is set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/config.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host/startup.h"
#include "support/temp_dir.h"

namespace qelm {
namespace {

std::atomic<int> g_raised{0};
void CountRaise() { ++g_raised; }

bool WaitForRaise(int count) {
  for (int waited = 0; waited < 3000 && g_raised.load() < count; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return g_raised.load() >= count;
}

// The lock lives in the runtime directory, which the test points at a
// folder of its own for its lifetime.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    g_raised = 0;
  }
  void TearDown() override {
    ReleaseSingleInstance();
    SetRaiseWindowHandler(nullptr);
    if (had_old_)
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(chdir(cwd_), 0);
    Config() = HostConfig{};
  }
  test::TempDir runtime_;
  std::string old_;
  bool had_old_ = false;
  char cwd_[PATH_MAX] = {};
};

TEST_F(SingleInstanceTest, ASecondInstanceRaisesTheFirstAndGivesWay) {
  SetRaiseWindowHandler(CountRaise);
  ASSERT_TRUE(AcquireSingleInstance("QELM_MUTEX"));
  EXPECT_FALSE(AcquireSingleInstance("QELM_MUTEX"));
  EXPECT_TRUE(WaitForRaise(1));

  // A whole start gives way before it makes a window: exit code 0.
  test::TempDir title;
  title.Write("qelm.cfg", "[General]\r\nMultipleRunning=0\r\n");
  EXPECT_EQ(StartHost(title.File("qelm.run")), 0);
  EXPECT_FALSE(MainWindowExists());

  // Once the first lets go, the next one holds the lock.
  ReleaseSingleInstance();
  EXPECT_TRUE(AcquireSingleInstance("QELM_MUTEX"));
}

}  // namespace
}  // namespace qelm
