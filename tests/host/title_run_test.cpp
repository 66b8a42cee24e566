// Titles run in-process under the dummy video driver, with hand-assembled
// programs standing in for compiled sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host_messages.h"
#include "core/window_input.h"
#include "host/debug_output.h"
#include "host/main_window.h"
#include "platform/sdl_window.h"
#include "support/thread_programs.h"
#include "support/title_run.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;
using test::At;
using test::CallBuiltin;
using test::EmitString;
using test::Enter;
using test::Imm;
using test::Increment;
using test::ProgramSet;
using test::TitleRun;

// Words are four bytes apart, so ExternWord(2) lies 8 bytes past the start. A program builder
// calls this while it assembles, so the address ends up as a constant in the program's code.
uint32_t ExternWord(int i) { return ExternalDataAddress() + 4u * static_cast<uint32_t>(i); }

// qelm.c: log_out each line, then exit (or idle).
void LogsAndExits(ProgramSet& programs, std::vector<std::string> lines, bool clear_first_line = false,
                  bool then_exit = true) {
  // The builder takes its own copy of the lines, because the parameter is gone once this function
  // returns while the builder stays registered in the program set.
  programs.Add("qelm.c", [lines, clear_first_line, then_exit](Asm& a, Asm::Label main) {
    // The texts are emitted ahead of main, each under its own label, so that execution starting at
    // main does not run into string bytes.
    std::vector<Asm::Label> texts;
    for (const std::string& line : lines) {
      texts.push_back(a.NewLabel());
      EmitString(a, texts.back(), line);
    }
    a.Bind(main);
    Enter(a);
    for (size_t i = 0; i < texts.size(); ++i) {
      CallBuiltin(a, "log_out", {At(texts[i])});
      // The clear comes straight after the first line is logged, so {"gone", "kept"} leaves only
      // "kept".
      if (i == 0 && clear_first_line) CallBuiltin(a, "log_clear", {});
    }
    if (then_exit) CallBuiltin(a, "exit", {});
    // Keeps control from running past the last instruction, above all when then_exit is false and
    // the title has to stay alive.
    test::IdleForever(a);
  });
}

TEST(TitleRunTest, ExitClosesTheTitleAfterItsLogLines) {
  ProgramSet programs;
  LogsAndExits(programs, {"one", "two"});
  TitleRun run("Title=demo\n");
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(3000));
  EXPECT_TRUE(run.Closed());
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(LiveThreadCount(), 0);
}

TEST(TitleRunTest, LogClearEmptiesTheList) {
  ProgramSet programs;
  LogsAndExits(programs, {"gone", "kept"}, true);
  TitleRun run;
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(3000));
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"kept"}));
}

TEST(TitleRunTest, WithoutDebugModeThereIsNoDebugOutput) {
  ProgramSet programs;
  // Register 0 holds the result of log_out. Adding 100 before the store tells a result of 0 (the
  // word becomes 100) from a program that has not got that far (the word is still 0).
  programs.Add("qelm.c", [](Asm& a, Asm::Label main) {
    const Asm::Label text = a.NewLabel();
    EmitString(a, text, "line");
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "log_out", {At(text)});
    a.RI(kAddRI, 0, 100);
    test::Store(a, ExternWord(0), 0);
    test::IdleForever(a);
  });
  TitleRun run("DebugMode=0\n");
  ASSERT_TRUE(run.Start());
  // The checks run from left to right: the data must have an address and the word must lie in
  // mapped memory before it is read, since the first polls may come before the program has set
  // either up.
  EXPECT_TRUE(run.RunUntil([] { return LiveThreadCount() == 1 && ExternalDataAddress() &&
                                        Mem().Span(ExternWord(0), 4) && *Mem().As<uint32_t>(ExternWord(0)) != 0; },
                           3000));
  EXPECT_EQ(*Mem().As<uint32_t>(ExternWord(0)), 100u);  // log_out gave 0
  EXPECT_FALSE(DebugOutputExists());
}

// qelm.c counts its runs in ExternalData word 0: the first run divides by
// zero, the second exits.
TEST(TitleRunTest, RuntimeErrorStopsTheRunAndRestartKeepsExternalData) {
  ProgramSet programs;
  programs.Add("qelm.c", [](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel(), second = a.NewLabel();
    a.Bind(worker);
    Enter(a);
    test::IdleForever(a);
    a.Bind(main);
    Enter(a);
    Increment(a, ExternWord(0));
    // The count decides the path: in the first run the word is 1 and control falls through to the
    // division, in the second it is 2 and control jumps to the exit.
    a.RI(kLdAbsL, 1, ExternWord(0)).RI(kCmpRI, 1, 1).J(kJne, second);
    // A second, idle thread is started so that a live thread count of 0 later shows that the error
    // ended more than the thread that caused it.
    CallBuiltin(a, "thd_begin", {At(worker), Imm(0), Imm(0), Imm(0)});
    // Register 2 is the zero divisor.
    a.RI(kMovRI, 2, 0).R(kDiv, 1, 2);
    a.Bind(second);
    CallBuiltin(a, "exit", {});
    test::IdleForever(a);
  });
  TitleRun run;
  ASSERT_TRUE(run.Start());
  EXPECT_FALSE(run.RunUntil([] { return IsStopSet() && LiveThreadCount() == 0; }, 3000) && run.Closed());
  EXPECT_TRUE(IsStopSet());
  EXPECT_FALSE(run.Closed());  // the window stays with its last picture
  const auto errors = run.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, 1u);
  EXPECT_EQ(errors[0].text, "０で除算しました");
  EXPECT_EQ(*Mem().As<uint32_t>(ExternWord(0)), 1u);
  MainWndProc(kWmCommand, kIdmRestart, 0);
  // Checked before any events are pumped: the restart command has cleared the stop flag by the
  // time MainWndProc returns.
  EXPECT_FALSE(IsStopSet());
  EXPECT_TRUE(run.RunFor(3000));  // the second run exits
  // Reading the menu command also consumes it, so the second call gives 0.
  EXPECT_EQ(GetMenuCommand(), kIdmRestart);
  EXPECT_EQ(GetMenuCommand(), 0u);
}

// An idle program, for the tests of window behaviour.
void Idles(ProgramSet& programs) {
  programs.Add("qelm.c", [](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    test::IdleForever(a);
  });
}

TEST(TitleRunTest, TypedTextFillsTheKeyRingUpTo511Characters) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run;
  ASSERT_TRUE(run.Start());
  // Drops characters left over from before, which would otherwise take up room in the ring and
  // shift the expected text.
  EmptyTypedChars();
  std::string typed;
  // 513 characters are two more than the ring holds. The oldest two, "a" and "b", give way, so
  // what is read back starts at "c", the same as typed.substr(2).
  for (int i = 0; i < 513; ++i) typed += static_cast<char>('a' + i % 26);
  for (size_t i = 0; i < typed.size(); i += 16) PushSyntheticText(typed.substr(i, 16));
  run.RunFor(200);
  std::string ring;
  uint8_t c;
  while (PopTypedChar(c)) ring += static_cast<char>(c);
  EXPECT_EQ(ring, typed.substr(2));
  // Japanese text arrives as Shift-JIS bytes; Return types a carriage return.
  PushSyntheticText("あ");
  PushSyntheticKey(true, Key::kReturn, false, false, false);
  run.RunFor(100);
  ring.clear();
  while (PopTypedChar(c)) ring += static_cast<char>(c);
  // One typed character gives two entries here, 0x82 and 0xA0, because the ring holds bytes and
  // not characters.
  EXPECT_EQ(ring, "\x82\xA0\r");
}

TEST(TitleRunTest, MouseButtonsAndWheelAreCounted) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run;
  ASSERT_TRUE(run.Start());
  MouseState& m = Mouse();
  // The counters may already hold clicks from earlier tests in this process, so the checks below
  // compare differences and not totals.
  const uint32_t left = m.clicks[0], left_double = m.double_clicks[0], right = m.clicks[1];
  const int32_t wheel = m.wheel;
  PushSyntheticButton(true, 1, 1, 10, 10);
  run.RunFor(50);
  EXPECT_EQ(m.buttons.load(), 1u);
  PushSyntheticButton(false, 1, 1, 10, 10);
  PushSyntheticButton(true, 1, 2, 10, 10);  // the second press of a double click
  PushSyntheticButton(false, 1, 2, 10, 10);
  PushSyntheticButton(true, 2, 1, 10, 10);
  PushSyntheticWheel(2);
  run.RunFor(50);
  // Bit 0 stands for the left button and bit 1 for the right. The left one is up again, so only
  // the value 2 remains.
  EXPECT_EQ(m.buttons.load(), 2u);
  // The second press of a double click counts as a click as well: two left presses give 2 clicks
  // and 1 double click.
  EXPECT_EQ(m.clicks[0] - left, 2u);
  EXPECT_EQ(m.double_clicks[0] - left_double, 1u);
  EXPECT_EQ(m.clicks[1] - right, 1u);
  // Each wheel step adds 120, so two steps give 240.
  EXPECT_EQ(m.wheel - wheel, 240);
  PushSyntheticButton(false, 2, 1, 10, 10);
  run.RunFor(50);
  EXPECT_EQ(m.buttons.load(), 0u);
}

// The answer of the drag test for every point. It sits at namespace scope so that the lambda can
// read it without a capture.
bool g_drag_pixel = false;
TEST(TitleRunTest, ADragPixelDragsTheWindowInsteadOfClicking) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run;
  ASSERT_TRUE(run.Start());
  SetDragPixelTest([](int, int) { return g_drag_pixel; });
  const uint32_t clicks = Mouse().clicks[0];
  g_drag_pixel = true;
  // The press lands on a drag pixel, and the release follows at another place. Neither may reach
  // the title's mouse state, so both the click count and the button mask stay as they were.
  PushSyntheticButton(true, 1, 1, 5, 5);
  PushSyntheticMotion(30, 30);
  PushSyntheticButton(false, 1, 1, 30, 30);
  run.RunFor(50);
  EXPECT_EQ(Mouse().clicks[0], clicks);
  EXPECT_EQ(Mouse().buttons.load(), 0u);
  // g_drag_pixel stays true, so with the test still installed a later press would count as a drag.
  SetDragPixelTest(nullptr);
}

// The (listing, echo) pairs in the order in which the switch was called.
std::vector<std::pair<bool, bool>> g_listing_flags;
TEST(TitleRunTest, DroppedSourcesAreCompiledWithTheirListingFlags) {
  ProgramSet programs;
  Idles(programs);
  int compiled = 0;
  // The builder runs when x.c is compiled, so the counter shows how often that happened.
  programs.Add("x.c", [&compiled](Asm& a, Asm::Label main) {
    ++compiled;
    a.Bind(main);
  });
  g_listing_flags.clear();
  const ListingSwitch previous =
      SetListingSwitch([](bool listing, bool echo) { g_listing_flags.push_back({listing, echo}); });
  TitleRun run;
  ASSERT_TRUE(run.Start());
  // A thread must be running before the drop, or the later count of 0 would not show that the drop
  // stopped the run.
  ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() == 1; }, 2000));
  SetSyntheticModifiers(true, false, false);
  PushSyntheticDrop({run.Dir().File("x.c"), run.Dir().File("notes.txt")});
  EXPECT_TRUE(run.RunUntil([&] { return compiled > 0; }, 3000));
  SetSyntheticModifiers(false, false, false);
  run.RunFor(50);
  EXPECT_EQ(compiled, 1);  // measured only; the text file is ignored
  EXPECT_EQ(LiveThreadCount(), 0);  // the run was stopped and nothing started
  // The flags are set from the held modifier for the drop and put back to off afterwards, which
  // makes exactly two calls.
  EXPECT_EQ(g_listing_flags, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
  SetListingSwitch(previous);
}

// The debug output is a window only on a display (headless, its lines go to
// standard error).
TEST(TitleRunTest, F8ShowsAndHidesTheDebugOutput) {
  if (!TitleRun::DisplayAvailable()) GTEST_SKIP() << "no display";
  ProgramSet programs;
  // The title idles after its lines instead of exiting, so that the window is still there for both
  // key presses.
  LogsAndExits(programs, {"first line", "二行目"}, false, false);
  TitleRun run("", true);
  ASSERT_TRUE(run.Start());
  // Both lines must have arrived before the output is shown, since the widest line is measured
  // from them.
  ASSERT_TRUE(run.RunUntil([&] { return run.Log().size() == 2; }, 2000));
  EXPECT_FALSE(DebugOutputShown());
  PushSyntheticKey(true, Key::kF8, false, false, false);
  EXPECT_TRUE(run.RunUntil([] { return DebugOutputShown(); }, 2000));
  EXPECT_GT(DebugWidestLine(), 0);
  PushSyntheticKey(true, Key::kF8, false, false, false);
  EXPECT_TRUE(run.RunUntil([] { return !DebugOutputShown(); }, 2000));
}

TEST(TitleRunTest, DeactivationPausesEveryThreadWithPause) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run("Pause=1\n");
  ASSERT_TRUE(run.Start());
  // Thread 0 has to exist before its suspend count can tell anything.
  ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() == 1; }, 2000));
  PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
  run.RunFor(50);
  EXPECT_FALSE(IsAppActive());
  EXPECT_EQ(ThreadSuspendCount(0), 1);
  PushSyntheticWindowEvent(WindowEventKind::kFocusGained);
  run.RunFor(50);
  EXPECT_TRUE(IsAppActive());
  EXPECT_EQ(ThreadSuspendCount(0), 0);
  // The focus moving at once to another window of the title (a loss
  // followed by a gain) does not pause the run.
  PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
  PushSyntheticWindowEvent(WindowEventKind::kFocusGained);
  run.RunFor(80);
  EXPECT_TRUE(IsAppActive());
  EXPECT_EQ(ThreadSuspendCount(0), 0);
}

TEST(TitleRunTest, AltEnterSwitchesToFullScreenAndBack) {
  ProgramSet programs;
  Idles(programs);
  // Draw=1 is needed here: without it the title refuses full screen, as the last test shows.
  TitleRun run("Draw=1\nWidth=320\nHeight=240\n");
  ASSERT_TRUE(run.Start());
  EXPECT_FALSE(IsFullScreen());
  SetMainWindowPosition(40, 30);
  int x0, y0;
  // The position is read back instead of assuming 40 and 30, because the window system may place
  // the window elsewhere.
  GetMainWindowPosition(x0, y0);
  PushSyntheticKey(false, Key::kReturn, true, false, false);
  EXPECT_TRUE(run.RunUntil([] { return IsFullScreen(); }, 3000));
  PushSyntheticKey(false, Key::kReturn, true, false, false);
  EXPECT_TRUE(run.RunUntil([] { return !IsFullScreen(); }, 3000));
  int x1, y1, w, h;
  GetMainWindowPosition(x1, y1);
  GetMainWindowClientSize(w, h);
  EXPECT_EQ(x1, x0);  // back where it was
  EXPECT_EQ(y1, y0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(ThreadSuspendCount(0), 0);  // the switch paused and resumed the run
}

TEST(TitleRunTest, MaximisingWithoutResizeSwitchesToFullScreen) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run("Draw=1\nResize=0\n");
  ASSERT_TRUE(run.Start());
  PushSyntheticWindowEvent(WindowEventKind::kMaximized);
  EXPECT_TRUE(run.RunUntil([] { return IsFullScreen(); }, 3000));
  // The way back is checked without pumping events, so the command has to leave full screen before
  // it returns.
  MainWndProc(kWmCommand, kIdmWindow, 0);
  EXPECT_FALSE(IsFullScreen());
}

TEST(TitleRunTest, TheExitCommandAndTheWindowFrameClose) {
  for (bool by_frame : {false, true}) {
    ProgramSet programs;
    Idles(programs);
    TitleRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.RunUntil([] { return LiveThreadCount() == 1; }, 2000));
    // The frame's close arrives as a queued event and is handled inside RunFor, while the menu
    // command goes straight to the window procedure. Both must end the threads and destroy the
    // window.
    if (by_frame)
      PushSyntheticWindowEvent(WindowEventKind::kClose);
    else
      MainWndProc(kWmCommand, kIdmExit, 0);
    EXPECT_TRUE(run.RunFor(3000)) << by_frame;
    EXPECT_EQ(LiveThreadCount(), 0);
    EXPECT_FALSE(MainWindowExists());
  }
}

TEST(TitleRunTest, WithoutDrawTheWindowStaysAWindow) {
  ProgramSet programs;
  Idles(programs);
  TitleRun run;
  ASSERT_TRUE(run.Start());
  // The direct call reports the refusal with 0, and the menu command below is ignored in the same
  // way.
  EXPECT_EQ(SwitchDisplayMode(1), 0);
  MainWndProc(kWmCommand, kIdmFullScreen, 0);
  EXPECT_FALSE(IsFullScreen());
}

}  // namespace
}  // namespace qelm
