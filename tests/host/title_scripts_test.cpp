// Titles whose programs are script sources, compiled by the script compiler
// and run in-process under the dummy video driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_messages.h"
#include "graphics/pages.h"
#include "host/main_window.h"
#include "platform/sdl_window.h"
#include "support/title_run.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"

namespace qelm {
namespace {

using test::TitleRun;
using Lines = std::vector<std::string>;

// A title whose main program is `source` (more sources by name in `others`).
void WriteTitle(TitleRun& run, const std::string& source, const std::vector<std::pair<std::string, std::string>>& others = {}) {
  run.WriteProgram(source);
  for (const auto& [name, text] : others) run.Write("qelm/" + name, text);
}

TEST(TitleScriptsTest, TheDemoTitleRunsToItsEnd) {
  TitleRun run;
  for (const auto& entry : std::filesystem::directory_iterator(QELM_SOURCE_DIR "/titles/demo/qelm"))
    run.Write("qelm/" + entry.path().filename().string(), test::ReadFileBytes(entry.path().string()));
  run.Write("qelm/qelm.h", test::ReadFileBytes(QELM_SOURCE_DIR "/include/qelm.h"));
  ASSERT_TRUE(run.Start());
  // While it runs, the view page shows the picture four times: the centre of
  // each copy is the white arrow whatever the angle, the rest of the screen
  // black. The picture thread redraws all the time, so a frame caught in the
  // middle of a redraw is looked at again.
  // Time limits are generous: the sanitizer build on a loaded machine is slow,
  // and each wait ends as soon as its condition holds.
  ASSERT_TRUE(run.RunUntil([&] { return run.Log().size() >= 3; }, 30000));
  std::vector<uint32_t> frame(640 * 480);
  auto shows_four_copies = [&] {
    RenderViewPage(frame.data(), 640, 480, 640 * 4);
    for (int x : {80, 224, 368, 504})
      if ((frame[240 * 640 + x] & 0xFFFFFF) != 0xFFFFFFu) return false;
    return (frame[10 * 640 + 10] & 0xFFFFFF) == 0u;
  };
  EXPECT_TRUE(run.RunUntil(shows_four_copies, 30000));
  EXPECT_TRUE(run.RunFor(60000));
  const Lines log = run.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "QELM demo: two threads start");
  EXPECT_EQ(log.back(), "QELM demo: done");
  EXPECT_NE(std::find(log.begin(), log.end(), "count.c added 1 to 10: 55"), log.end());
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("thread ", 0) == 0; }), 6);
  EXPECT_TRUE(run.Errors().empty());
}

TEST(TitleScriptsTest, ThreadsSuspendResumeSleepAndEnd) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
int ticks;
int arg_seen;
void worker(int arg)
{
	arg_seen = arg;
	while (1) {
		ticks++;
		sleep(1);
	}
}
int main()
{
	int t, before;
	t = thd_begin(worker, 42, 1, 100);
	log_out("begin %d", t);
	sleep(50);
	log_out("suspended ticks %d arg %d", ticks, arg_seen);
	log_out("resume %d", thd_resume(t));
	log_out("resume again %d", thd_resume(t));
	while (ticks < 3)
		sleep(1);
	log_out("arg %d", arg_seen);
	log_out("suspend %d", thd_suspend(t));
	before = ticks;
	sleep(50);
	log_out("still %d", ticks - before <= 1);
	log_out("end %d", thd_end(t));
	log_out("end again %d", thd_end(t));
	log_out("bad %d %d", thd_suspend(32), thd_end(-1));
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  EXPECT_EQ(run.Log(), (Lines{"begin 1", "suspended ticks 0 arg 0", "resume 0", "resume again 0", "arg 42",
                              "suspend 1", "still 1", "end 1", "end again 0", "bad -1 0"}));
  EXPECT_TRUE(run.Errors().empty());
}

TEST(TitleScriptsTest, CallJumpAndLongjmp) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
int buf[16];
int stale[16];
void keep()
{
	setjmp(stale);
}
int main()
{
	int r;
	log_out("call %d", call("qelm\\seven.c"));
	log_out("missing %d", call("qelm\\none.c"));
	log_out("other extension %d", jump("qelm\\seven.txt"));
	r = setjmp(buf);
	log_out("setjmp %d", r);
	if (r == 0)
		longjmp(buf, 0);
	keep();
	log_out("stale %d", longjmp(stale, 5));
	jump("qelm\\last.c");
	log_out("not reached");
	return 0;
}
)",
             {{"seven.c", "#include \"qelm.h\"\nint main()\n{\n\treturn 7;\n}\n"},
              {"last.c", "#include \"qelm.h\"\nint main()\n{\n\tlog_out(\"last\");\n\texit();\n\treturn 0;\n}\n"}});
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  EXPECT_EQ(run.Log(), (Lines{"call 7", "missing 0", "other extension 0", "setjmp 0", "setjmp 1", "stale 0", "last"}));
}

TEST(TitleScriptsTest, ThirtyTwoThreadsAtMost) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
void idle(int a)
{
	while (1)
		sleep(10);
}
int main()
{
	int i, ok;
	ok = 0;
	for (i = 0; i < 40; i++)
		if (thd_begin(idle, 0, 0, 0) >= 0)
			ok++;
	log_out("started %d", ok);
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  EXPECT_EQ(run.Log(), (Lines{"started 31"}));
}

// The first run divides by zero: every thread stops, the window stays. The
// restart runs again with the extern variable kept, and that run exits.
TEST(TitleScriptsTest, RuntimeErrorStopsAllAndRestartKeepsExternData) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
extern int runs;
void idle(int a)
{
	while (1)
		sleep(1);
}
int main()
{
	int zero;
	runs++;
	log_out("run %d", runs);
	if (runs == 1) {
		thd_begin(idle, 0, 0, 0);
		zero = 0;
		log_out("%d", 1 / zero);
	}
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunUntil([] { return IsStopSet() && LiveThreadCount() == 0; }, 5000));
  EXPECT_FALSE(run.Closed());
  auto errors = run.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, 1u);
  EXPECT_EQ(errors[0].text, "０で除算しました");
  MainWndProc(kWmCommand, kIdmRestart, 0);
  EXPECT_TRUE(run.RunFor(5000));
  EXPECT_EQ(run.Log(), (Lines{"run 1", "run 2"}));
}

// The save buffer lies in the program's own data, which the thread's end
// would free: the run's end writes it back first.
TEST(TitleScriptsTest, SaveDataInProgramDataIsWrittenBackAtTheEnd) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
char save[8];
int main()
{
	sysfile("save.dat", save, 8);
	save[0] = 'Q';
	save[7] = 'M';
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  EXPECT_EQ(run.Dir().Read("save.dat"), std::string("Q\0\0\0\0\0\0M", 8));
}

TEST(TitleScriptsTest, LogLinesAreFormattedAndCutTo4095Bytes) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
char big[5000];
int main()
{
	memset(big, 'a', 4999);
	log_out("%d-%s", 12, "x");
	log_out("%s", big);
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  const Lines log = run.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "12-x");
  EXPECT_EQ(log[1], std::string(4095, 'a'));
}

// setrgn shapes the window on the window thread (without a shaped-window
// platform the window stays rectangular) and the run goes on.
TEST(TitleScriptsTest, WindowShapeRequestsReachTheWindowThread) {
  TitleRun run;
  WriteTitle(run, R"(#include "qelm.h"
int main()
{
	galloc(3, 64, 32, 24);
	log_out("shape %d", setrgn(3, 0));
	log_out("plain %d", setrgn(-1, 0));
	exit();
	return 0;
}
)");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(5000));
  const Lines log = run.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("shape ", 0), 0u);
}

TEST(TitleScriptsTest, ACompileErrorRunsNothing) {
  TitleRun run;
  WriteTitle(run, "#include \"qelm.h\"\nint main()\n{\n\treturn 1 +;\n}\n");
  ASSERT_TRUE(run.Start());
  run.RunFor(300);
  EXPECT_FALSE(run.Closed());
  EXPECT_EQ(LiveThreadCount(), 0);
  const auto errors = run.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.find("qelm.c(4) : "), std::string::npos) << errors[0].text;
}

TEST(TitleScriptsTest, DroppedSourcesWriteTheirListings) {
  TitleRun run;
  WriteTitle(run, "#include \"qelm.h\"\nint main()\n{\n\twhile (1) sleep(10);\n\treturn 0;\n}\n");
  run.Write("qelm/extra.c", "#include \"qelm.h\"\nint main()\n{\n\treturn 3;\n}\n");
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() == 1; }, 3000));
  SetSyntheticModifiers(true, true, false);
  PushSyntheticDrop({run.Dir().File("qelm/extra.c")});
  EXPECT_TRUE(run.RunUntil([&] { return std::filesystem::exists(run.Dir().File("extra.txt")); }, 3000));
  SetSyntheticModifiers(false, false, false);
  const std::string listing = run.Dir().Read("extra.txt");
  EXPECT_EQ(listing.rfind(".file \"extra.c\"", 0), 0u) << listing.substr(0, 80);
  EXPECT_NE(listing.find("*\t\treturn 3;"), std::string::npos);  // Ctrl: the source lines
  EXPECT_EQ(LiveThreadCount(), 0);
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace qelm
