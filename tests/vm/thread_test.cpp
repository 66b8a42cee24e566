// Script threads: start, suspend, resume, sleep, end and the thread limit,
// driven by hand-assembled programs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/thread_programs.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;
using test::At;
using test::CallBuiltin;
using test::Enter;
using test::Imm;
using test::Increment;
using test::LeaveFunction;
using test::LeaveMain;
using test::Reg;
using test::Store;
using test::ThreadRun;

TEST(ThreadTest, AThreadRunsItsProgramUntilMainReturns) {
  ThreadRun run;
  run.programs.Add("qelm\\main.c", [&](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    Increment(a, run.WordAt(0));
    a.RI(kMovRI, 0, 7);
    LeaveMain(a);
  });
  const int n = run.Start("qelm\\MAIN.C");
  ASSERT_EQ(n, 0);
  EXPECT_TRUE(ThreadRun::WaitFor([] { return LiveThreadCount() == 0; }));
  EXPECT_EQ(run.Word(0), 1);
  EXPECT_FALSE(IsStopSet());  // a main that returns ends its thread quietly
  // The ended thread's slot is reaped by the next start.
  EXPECT_EQ(run.Start("main.c"), 0);
}

TEST(ThreadTest, LoaderAcceptsOnlyCSources) {
  ThreadRun run;
  run.programs.Add("a.c", [](Asm& a, Asm::Label main) { a.Bind(main); });
  const int before = run.programs.Compiles();
  EXPECT_EQ(LoadProgram("a.txt", 0, 4096), 0u);
  EXPECT_EQ(LoadProgram("a", 0, 4096), 0u);
  EXPECT_EQ(LoadProgram(std::string(300, 'x').append(".c").c_str(), 0, 4096), 0u);
  EXPECT_EQ(run.programs.Compiles(), before);  // refused without compiling
  // A measured program: one compile to measure, one into the area.
  const ScriptAddr c = LoadProgram("A.C", 0, 4096);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(run.programs.Compiles(), before + 2);
  EXPECT_EQ(ContextAt(c)->program_size, 5);  // the entry jump
  FreeContext(c);
  // A configured size compiles once.
  const ScriptAddr d = LoadProgram("a.c", 1024, 4096);
  ASSERT_NE(d, 0u);
  EXPECT_EQ(run.programs.Compiles(), before + 3);
  EXPECT_EQ(ContextAt(d)->program_size, 1024);
  FreeContext(d);
  EXPECT_EQ(LoadProgram("missing.c", 0, 4096), 0u);
}

// main: n = thd_begin(worker, 77, suspended, stack); word 2 = n + 1; idle.
// worker: word 1 = its argument, then ends.
void BeginWorker(ThreadRun& run, uint32_t suspended, uint32_t stack) {
  run.programs.Add("begin.c", [&run, suspended, stack](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel();
    a.Bind(worker);
    Enter(a);
    a.RI(kLdFrL, 1, 8);
    Store(a, run.WordAt(1), 1);
    Increment(a, run.WordAt(3));
    LeaveFunction(a);
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "thd_begin", {At(worker), Imm(77), Imm(suspended), Imm(stack)});
    a.RI(kAddRI, 0, 1);
    Store(a, run.WordAt(2), 0);
    test::IdleForever(a);
  });
}

struct StackCase {
  uint32_t asked;
  int32_t expected;
};

TEST(ThreadTest, ThreadStacksFollowTheAskedSize) {
  for (const StackCase& c : {StackCase{100, 1024}, StackCase{0, 4096}, StackCase{5000, 5000}}) {
    ThreadRun run(4096);
    BeginWorker(run, 1, c.asked);
    ASSERT_EQ(run.Start("begin.c"), 0);
    ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(2) != 0; }));
    const int n = run.Word(2) - 1;
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ContextAt(ThreadContext(n, 0))->stack_size, c.expected) << c.asked;
  }
}

TEST(ThreadTest, SuspendedThreadWaitsForOneResume) {
  ThreadRun run;
  BeginWorker(run, 1, 0);
  ASSERT_EQ(run.Start("begin.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(2) != 0; }));
  const int n = run.Word(2) - 1;
  EXPECT_EQ(ThreadSuspendCount(n), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(run.Word(1), 0);  // no slice while suspended
  EXPECT_EQ(SuspendScriptThread(n), 2);
  EXPECT_EQ(ResumeScriptThread(n), 1);
  EXPECT_EQ(ResumeScriptThread(n), 0);
  EXPECT_TRUE(ThreadRun::WaitFor([&] { return run.Word(1) == 77; }));
  EXPECT_EQ(ResumeScriptThread(n), 0);  // a count of 0 stays 0
  EXPECT_TRUE(ThreadRun::WaitFor([&] { return !ThreadRunning(n); }));
  EXPECT_EQ(run.Word(3), 1);
}

TEST(ThreadTest, NumbersOutsideTheTableAndFreeSlotsAreRefused) {
  ThreadRun run;
  EXPECT_EQ(SuspendScriptThread(32), -1);
  EXPECT_EQ(ResumeScriptThread(-1), -1);
  EXPECT_EQ(EndScriptThread(-1), 0);
  EXPECT_EQ(EndScriptThread(5), 0);
  EXPECT_EQ(SleepScriptThread(40, 10), 0);
  EXPECT_EQ(JumpContext(3, 0), 0);
  EXPECT_EQ(CreateScriptThread(0, false), -1);
}

// main: word 0 = 1; sleep(ms); word 1 = 1; idle.
TEST(ThreadTest, SleepDelaysTheThread) {
  for (uint32_t ms : {0u, 150u}) {
    ThreadRun run;
    run.programs.Add("sleep.c", [&run, ms](Asm& a, Asm::Label main) {
      a.Bind(main);
      Enter(a);
      Increment(a, run.WordAt(0));
      CallBuiltin(a, "sleep", {Imm(ms)});
      a.RI(kMovRI, 2, 1);
      Store(a, run.WordAt(2), 0);  // sleep's result
      Increment(a, run.WordAt(1));
      test::IdleForever(a);
    });
    ASSERT_EQ(run.Start("sleep.c"), 0);
    ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(1) == 1; }));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (ms) {
      EXPECT_GE(waited, std::chrono::milliseconds(ms - 20));
    }
    EXPECT_EQ(run.Word(2), 1);
  }
}

// worker: [counter] += 1 for ever.
void EmitSpinner(Asm& a, Asm::Label worker, uint32_t counter) {
  const Asm::Label spin = a.NewLabel();
  a.Bind(worker);
  Enter(a);
  a.Bind(spin);
  Increment(a, counter);
  a.J(kJmp, spin);
}

// r3 = thd_begin(worker, 0, 0, 0).
void EmitBeginWorker(Asm& a, Asm::Label worker) {
  CallBuiltin(a, "thd_begin", {At(worker), Imm(0), Imm(0), Imm(0)});
  a.R(kMovRR, 3, 0);
}

// Waits until [counter] is no longer 0 (the worker has run), then
// r0 = thd_end(r3).
void EmitEndWorkerOnceItRan(Asm& a, uint32_t counter) {
  const Asm::Label wait = a.NewLabel();
  a.Bind(wait);
  a.RI(kLdAbsL, 1, counter).RI(kCmpRI, 1, 0).J(kJe, wait);
  CallBuiltin(a, "thd_end", {Reg(3)});
}

// main: n = thd_begin(spinner); word 2 = thd_end(n); idle.
TEST(ThreadTest, EndStopsAnotherThreadAndWaitsForIt) {
  ThreadRun run;
  run.programs.Add("end.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel();
    EmitSpinner(a, worker, run.WordAt(1));
    a.Bind(main);
    Enter(a);
    EmitBeginWorker(a, worker);
    Store(a, run.WordAt(3), 3);
    EmitEndWorkerOnceItRan(a, run.WordAt(1));
    a.RI(kAddRI, 0, 100);
    Store(a, run.WordAt(2), 0);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("end.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(2) != 0; }));
  EXPECT_EQ(run.Word(2), 101);
  EXPECT_FALSE(ThreadSlotInUse(run.Word(3)));  // reaped by thd_end
  EXPECT_EQ(LiveThreadCount(), 1);
}

TEST(ThreadTest, EndingItselfDoesNotHang) {
  ThreadRun run;
  run.programs.Add("self.c", [&run](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "thd_end", {Imm(0)});
    Increment(a, run.WordAt(1));  // not reached: the thread ends after the builtin
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("self.c"), 0);
  EXPECT_TRUE(ThreadRun::WaitFor([] { return LiveThreadCount() == 0; }));
  EXPECT_EQ(run.Word(1), 0);
}

// main begins a worker that ends main, and main ends the worker. Whichever
// call comes first, no thread stays waiting: either the second call never
// happens (its thread was ended) or both waits give up.
TEST(ThreadTest, TwoThreadsEndingEachOtherBothEnd) {
  ThreadRun run;
  run.programs.Add("mutual.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel();
    a.Bind(worker);
    Enter(a);
    Increment(a, run.WordAt(1));
    CallBuiltin(a, "thd_end", {Imm(0)});
    test::IdleForever(a);
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "thd_begin", {At(worker), Imm(0), Imm(0), Imm(0)});
    a.R(kMovRR, 3, 0);
    const Asm::Label wait = a.NewLabel();
    a.Bind(wait);
    a.RI(kLdAbsL, 1, run.WordAt(1)).RI(kCmpRI, 1, 0).J(kJe, wait);
    CallBuiltin(a, "thd_end", {Reg(3)});
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("mutual.c"), 0);
  EXPECT_TRUE(ThreadRun::WaitFor([] { return LiveThreadCount() <= 1; }));
  EXPECT_FALSE(IsStopSet());
}

// main starts 40 idle threads and records each result.
TEST(ThreadTest, AtMostThirtyTwoThreadsRun) {
  ThreadRun run;
  run.programs.Add("many.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel();
    a.Bind(worker);
    Enter(a);
    test::IdleForever(a, 5);
    a.Bind(main);
    Enter(a);
    for (int i = 0; i < 40; ++i) {
      CallBuiltin(a, "thd_begin", {At(worker), Imm(0), Imm(0), Imm(1024)});
      Store(a, run.WordAt(10 + i), 0);
    }
    a.RI(kMovRI, 0, 1);
    Store(a, run.WordAt(0), 0);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("many.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) == 1; }));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(run.Word(10 + i), i < 31 ? i + 1 : -1) << i;
  EXPECT_EQ(LiveThreadCount(), 32);
  StopAllThreads();
  EXPECT_EQ(LiveThreadCount(), 0);
  EXPECT_FALSE(ThreadSlotInUse(0));
  EXPECT_FALSE(IsStopSet());
}

// The programs of threads that end with the run stay allocated until the
// run's teardown (the save data may lie in them); a thread that ends on its
// own frees them at once.
TEST(ThreadTest, ProgramsOfTheRunStayUntilTheTeardown) {
  ThreadRun run;
  run.programs.Add("idle.c", [](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("idle.c"), 0);
  const ScriptAddr context = ThreadContext(0, 0);
  StopAllThreads();
  EXPECT_TRUE(IsLiveContext(context));
  FreeRetiredContexts();
  EXPECT_FALSE(IsLiveContext(context));
}

TEST(ThreadTest, NoThreadStartsWhileTheStopFlagIsSet) {
  ThreadRun run;
  run.programs.Add("idle.c", [](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    test::IdleForever(a);
  });
  SetStopFlag(true);
  EXPECT_EQ(run.Start("idle.c"), -1);
  SetStopFlag(false);
  EXPECT_EQ(run.Start("idle.c"), 0);
}

// The pause after a thread's loop, as the hook reports it for one thread.
struct EndPauseRecord {
  int watched = 0;
  bool hold_until_stop = false;  // the pause's start waits until a stop of all threads
  std::atomic<bool> begun{false};
  std::mutex lock;
  std::vector<EndPause> phases;
  std::vector<bool> unfinished;  // ThreadRunning at each phase
  std::chrono::steady_clock::time_point began_at, ended_at;
};
EndPauseRecord* g_pause_record = nullptr;

void RecordEndPause(int number, EndPause phase) {
  EndPauseRecord& r = *g_pause_record;
  if (number != r.watched) return;
  if (phase == EndPause::kBegins) {
    r.began_at = std::chrono::steady_clock::now();
    r.begun = true;
    while (r.hold_until_stop && !IsStopSet()) std::this_thread::yield();
  } else {
    r.ended_at = std::chrono::steady_clock::now();
  }
  std::lock_guard<std::mutex> guard(r.lock);
  r.phases.push_back(phase);
  r.unfinished.push_back(ThreadRunning(number));
}

enum class PauseEnd { kByItself, kByThdEnd, kStopWhileRunning, kStopWhilePausing };

struct EndPauseCase {
  const char* name;
  PauseEnd how;
  EndPause expected;
};

// A thread pauses 5 ms after its loop unless a stop of all threads is
// waiting for it: then the pause ends at once.
TEST(ThreadTest, PauseAfterTheLoopLastsUnlessAllThreadsAreStopping) {
  const EndPauseCase cases[] = {
      {"main returns", PauseEnd::kByItself, EndPause::kRanOut},
      {"thd_end from another thread", PauseEnd::kByThdEnd, EndPause::kRanOut},
      {"stop while it runs", PauseEnd::kStopWhileRunning, EndPause::kCutShort},
      {"stop while it pauses", PauseEnd::kStopWhilePausing, EndPause::kCutShort},
  };
  for (const EndPauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EndPauseRecord record;
    record.watched = c.how == PauseEnd::kByThdEnd ? 1 : 0;
    record.hold_until_stop = c.how == PauseEnd::kStopWhilePausing;
    g_pause_record = &record;
    SetEndPauseHook(RecordEndPause);
    {
      ThreadRun run;
      run.programs.Add("pause.c", [&run, &c](Asm& a, Asm::Label main) {
        const Asm::Label worker = a.NewLabel();
        EmitSpinner(a, worker, run.WordAt(1));
        a.Bind(main);
        Enter(a);
        if (c.how == PauseEnd::kByThdEnd) {
          EmitBeginWorker(a, worker);
          EmitEndWorkerOnceItRan(a, run.WordAt(1));
          Increment(a, run.WordAt(2));
        }
        if (c.how == PauseEnd::kStopWhileRunning || c.how == PauseEnd::kByThdEnd) test::IdleForever(a);
        LeaveMain(a);
      });
      ASSERT_EQ(run.Start("pause.c"), 0);
      ASSERT_TRUE(ThreadRun::WaitFor([&] {
        switch (c.how) {
          case PauseEnd::kByItself: return LiveThreadCount() == 0;
          case PauseEnd::kByThdEnd: return run.Word(2) == 1;
          case PauseEnd::kStopWhileRunning: return run.Word(1) == 0;  // main idles
          case PauseEnd::kStopWhilePausing: return record.begun.load();
        }
        return false;
      }));
      if (c.how == PauseEnd::kStopWhileRunning || c.how == PauseEnd::kStopWhilePausing) StopAllThreads();
      EXPECT_EQ(LiveThreadCount(), c.how == PauseEnd::kByThdEnd ? 1 : 0);
    }
    SetEndPauseHook(nullptr);
    g_pause_record = nullptr;
    ASSERT_EQ(record.phases, (std::vector<EndPause>{EndPause::kBegins, c.expected}));
    EXPECT_EQ(record.unfinished, (std::vector<bool>{true, true}));  // finished only after the pause
    if (c.expected == EndPause::kRanOut) {
      EXPECT_GE(record.ended_at - record.began_at, std::chrono::milliseconds(5));
    }
  }
}

}  // namespace
}  // namespace qelm
