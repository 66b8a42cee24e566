// A title under load restarted again and again: 32 script threads begin and
// end threads, allocate and free memory blocks and planes, write files and
// format text while the run restarts (the Restart command) many times, and
// at last the stop flag ends it. Every restart must end every thread and
// leave the run's tables and script memory as the first restart left them.
// QELM_STRESS_RESTARTS sets the number of restarts (1000 for a long run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "graphics/plane_table.h"
#include "host/host_messages.h"
#include "host/main_window.h"
#include "library/general_run.h"
#include "library/mem_blocks.h"
#include "support/title_run.h"
#include "vm/script_memory.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"

namespace qelm {
namespace {

constexpr const char* kBusyTitle = R"(#include "qelm.h"
int work(int n)
{
	char text[80];
	char name[32];
	char *block;
	int f;
	block = malloc(200 + n * 24);
	if (block) {
		block[0] = n;
		free(block);
	}
	if (galloc(100 + n, 24 + n, 16, 8))
		gfree(100 + n);
	sprintf(name, "stress%d.txt", n);
	f = fopen(name, "w");
	if (f) {
		sprintf(text, "%d %s %x\n", n, name, n * 255);
		fputs(text, f);
		fclose(f);
	}
	return 0;
}
void brief(int n)
{
	work(n + 32);
}
void worker(int n)
{
	int k;
	int child;
	for (k = 0; k < 4; k++) {
		child = thd_begin(brief, n, 0, 0);
		work(n);
		if (child >= 0 && (n & 1))
			thd_end(child);
		sleep(1);
	}
}
int main()
{
	int i;
	while (1) {
		for (i = 1; i < 32; i++)
			thd_begin(worker, i, 0, 0);
		work(0);
		sleep(1);
	}
	return 0;
}
)";

int Restarts() {
  const char* v = std::getenv("QELM_STRESS_RESTARTS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 25;
}

// What a run owns, counted.
struct RunCounts {
  int threads, blocks, streams, planes;
  uint64_t script_bytes;
  auto Tie() const { return std::tie(threads, blocks, streams, planes, script_bytes); }
  bool operator==(const RunCounts& o) const { return Tie() == o.Tie(); }
};

std::ostream& operator<<(std::ostream& os, const RunCounts& c) {
  return os << "threads " << c.threads << ", blocks " << c.blocks << ", streams " << c.streams << ", planes "
            << c.planes << ", script bytes " << c.script_bytes;
}

RunCounts CountRun() {
  return {LiveThreadCount(), LiveBlockCount(), OpenStreamCount(), LivePlaneCount(), Mem().LiveBytes()};
}

std::string Describe(test::TitleRun& run) {
  std::string text;
  for (const auto& e : run.Errors()) text += "\nerror: " + e.text;
  for (const auto& line : run.Log()) text += "\nlog: " + line;
  return text;
}

TEST(RestartStressTest, RestartsUnderLoadLeaveNothingBehind) {
  test::TitleRun run;
  run.WriteProgram(kBusyTitle);
  ASSERT_TRUE(run.Start());
  const int restarts = Restarts();
  RunCounts first{};
  for (int i = 0; i < restarts; ++i) {
    ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() >= 16; }, 10000)) << "restart " << i << Describe(run);
    run.RunFor(i % 5);
    MainWndProc(kWmCommand, kIdmRestart, 0);
    const RunCounts now = CountRun();
    ASSERT_EQ(now.threads, 0) << "restart " << i;
    if (i == 0) {
      first = now;
      EXPECT_EQ(first.blocks, 0);
      EXPECT_EQ(first.streams, 0);
    } else {
      ASSERT_EQ(now, first) << "restart " << i;
    }
  }
  ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() >= 16; }, 10000));
  SetStopFlag(true);
  EXPECT_TRUE(run.RunUntil([] { return LiveThreadCount() == 0; }, 10000));
  EXPECT_FALSE(run.Closed());
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace qelm
