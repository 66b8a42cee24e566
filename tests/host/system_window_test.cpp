// caption and mbox from a script thread reach the window through the
// request queue; deactivation pauses the script clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <thread>

#include "host/builtin_families.h"
#include "host/main_window.h"
#include "host/script_clock.h"
#include "platform/sdl_window.h"
#include "support/builtin_caller.h"
#include "support/title_run.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"

namespace qelm {
namespace {

using test::TitleRun;

// Calls a builtin on a thread of its own while the window thread runs its
// loop; the answer comes back through the queue.
int32_t CallFromAnotherThread(TitleRun& run, const char* name, std::vector<uint32_t> args) {
  std::atomic<bool> done{false};
  int32_t result = -1;
  test::BuiltinCaller call;
  std::vector<uint32_t> words = args;
  std::thread caller([&] {
    result = call.Call(name, words);
    done = true;
  });
  run.RunUntil([&] { return done.load(); }, 3000);
  caller.join();
  return result;
}

TEST(SystemWindowTest, CaptionSetsTheMainWindowsTitle) {
  TitleRun run("Title=before\n");
  ASSERT_TRUE(run.Start());
  test::BuiltinCaller texts;
  const ScriptAddr text = texts.Text("\x83\x5e\x83\x43\x83\x67\x83\x8b after");  // タイトル after
  EXPECT_EQ(CallFromAnotherThread(run, "caption", {text}), 1);
  SDL_Window* window = SDL_GetWindowFromID(MainWindowSdlId());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "タイトル after");
}

TEST(SystemWindowTest, CaptionWithoutAWindowFails) {
  InstallAllBuiltins();
  test::BuiltinCaller call;
  EXPECT_EQ(call.Call("caption", {call.Text("x")}), 0);
}

// Without a display the box is a line on standard error and its default
// button answers.
TEST(SystemWindowTest, MessageBoxesAnswerTheirDefaultButton) {
  TitleRun run;
  ASSERT_TRUE(run.Start());
  test::BuiltinCaller texts;
  const ScriptAddr caption = texts.Text("cap"), body = texts.Text("body");
  struct Case {
    uint32_t type;
    int32_t answer;
  };
  const Case cases[] = {
      {0x00, 1},           // OK
      {0x01, 1},           // OK, Cancel
      {0x101, 2},          // Cancel by default
      {0x02, 3},           // Abort, Retry, Ignore
      {0x202, 5},          // ... Ignore by default
      {0x23, 6},           // Yes, No, Cancel with a question mark
      {0x104, 7},          // Yes, No: No by default
      {0x35, 4},           // Retry, Cancel
      {0x206, 11},         // Cancel, Try again, Continue: Continue
      {0x07, 0},           // no such buttons
  };
  for (const Case& c : cases) EXPECT_EQ(CallFromAnotherThread(run, "mbox", {c.type, caption, body}), c.answer) << c.type;
  EXPECT_EQ(CallFromAnotherThread(run, "mbox", {0, 0, 0}), 1);
}

// setsystem "fullscreen" switches only to the other state and answers the
// switch's result; asking for the current state answers 0 and changes
// nothing. Without "Draw" there is no display object and the switch gives 0.
TEST(SystemWindowTest, FullScreenVariableSwitchesOnlyToTheOtherState) {
  for (bool draw : {true, false}) {
    TitleRun run(draw ? "Draw=1\nWidth=320\nHeight=240\n" : "Draw=0\n");
    ASSERT_TRUE(run.Start());
    test::BuiltinCaller texts;
    const ScriptAddr name = texts.Text("FullScreen");
    auto set = [&](uint32_t v) { return CallFromAnotherThread(run, "setsystem", {name, v}); };
    auto get = [&] { return CallFromAnotherThread(run, "getsystem", {name}); };
    if (!draw) {
      EXPECT_EQ(set(1), 0);
      EXPECT_EQ(get(), 0);
      continue;
    }
    EXPECT_EQ(set(1), 1);
    EXPECT_TRUE(IsFullScreen());
    EXPECT_EQ(get(), 1);
    EXPECT_EQ(set(1), 0);  // already in full screen
    EXPECT_TRUE(IsFullScreen());
    EXPECT_EQ(set(0), 1);
    EXPECT_FALSE(IsFullScreen());
    EXPECT_EQ(get(), 0);
    EXPECT_EQ(set(0), 0);
  }
}

uint32_t g_now = 0;
uint32_t FakeNow() { return g_now; }

TEST(SystemWindowTest, DeactivationWithPauseStopsTheClock) {
  g_now = 50000;
  SetClockSourceForTest(FakeNow);
  TitleRun run("Pause=1\n");
  ASSERT_TRUE(run.Start());
  test::BuiltinCaller call;
  call.Call("setcount", {7, 0});
  PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
  run.RunFor(100);
  g_now += 1000;
  EXPECT_EQ(call.Call("getcount", {7}), 0);
  PushSyntheticWindowEvent(WindowEventKind::kFocusGained);
  run.RunFor(50);
  g_now += 20;
  EXPECT_EQ(call.Call("getcount", {7}), 20);
  run.Close();
  SetClockSourceForTest(nullptr);
}

// Whether a deactivation pauses the run follows the "Pause" setting as it is
// when the application loses activation, also when setsystem changed it.
TEST(SystemWindowTest, ThePauseSettingDecidesWhetherDeactivationPauses) {
  const struct {
    const char* config;
    int set_to;  // -1: setsystem is not called
    bool pauses;
  } cases[] = {
      {"Pause=1\n", -1, true},
      {"Pause=0\n", -1, false},
      {"Pause=1\n", 0, false},
      {"Pause=0\n", 1, true},
  };
  for (const auto& c : cases) {
    g_now = 50000;
    SetClockSourceForTest(FakeNow);
    TitleRun run(c.config);
    ASSERT_TRUE(run.Start());
    test::BuiltinCaller call;
    if (c.set_to >= 0) {
      EXPECT_EQ(call.Call("setsystem", {call.Text("pause"), static_cast<uint32_t>(c.set_to)}), 1);
    }
    call.Call("setcount", {9, 0});
    PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
    run.RunFor(100);
    g_now += 1000;
    EXPECT_EQ(call.Call("getcount", {9}), c.pauses ? 0 : 1000) << c.config << c.set_to;
    EXPECT_EQ(IsAppActive(), !c.pauses) << c.config << c.set_to;
    PushSyntheticWindowEvent(WindowEventKind::kFocusGained);
    run.RunFor(50);
    EXPECT_TRUE(IsAppActive());
    run.Close();
    SetClockSourceForTest(nullptr);
  }
}

}  // namespace
}  // namespace qelm
