// jump, call, setjmp and longjmp between hand-assembled programs.
#include <gtest/gtest.h>

#include "support/thread_programs.h"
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
using test::LeaveFunction;
using test::LeaveMain;
using test::Reg;
using test::Store;
using test::ThreadRun;

// A program whose main returns `result`.
void Returns(ThreadRun& run, const std::string& path, uint32_t result) {
  run.programs.Add(path, [result](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    a.RI(kMovRI, 0, result);
    LeaveMain(a);
  });
}

// main: word 0 = call(path) + 100; idle.
void Calls(ThreadRun& run, const std::string& caller, const std::string& callee, int word) {
  run.programs.Add(caller, [&run, callee, word](Asm& a, Asm::Label main) {
    const Asm::Label path = a.NewLabel();
    EmitString(a, path, callee);
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "call", {At(path)});
    a.RI(kAddRI, 0, 100);
    Store(a, run.WordAt(word), 0);
    test::IdleForever(a);
  });
}

TEST(ThreadProgramsTest, CallYieldsTheCalledMainsResult) {
  ThreadRun run;
  Returns(run, "seven.c", 7);
  Calls(run, "a.c", "seven.c", 0);
  ASSERT_EQ(run.Start("a.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) != 0; }));
  EXPECT_EQ(run.Word(0), 107);
  EXPECT_EQ(ThreadTop(0), 0);
}

TEST(ThreadProgramsTest, CallOfAMissingProgramGivesZero) {
  ThreadRun run;
  Calls(run, "a.c", "missing.c", 0);
  ASSERT_EQ(run.Start("a.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) != 0; }));
  EXPECT_EQ(run.Word(0), 100);
  EXPECT_FALSE(IsStopSet());
}

// deep.c: word 1 += 1; word 2 = call("deep.c") + 100; idle. The 32nd level
// cannot call any further.
TEST(ThreadProgramsTest, CallsNestAtMostThirtyTwoDeep) {
  ThreadRun run;
  run.programs.Add("deep.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label path = a.NewLabel();
    EmitString(a, path, "deep.c");
    a.Bind(main);
    Enter(a);
    Increment(a, run.WordAt(1));
    CallBuiltin(a, "call", {At(path)});
    a.RI(kAddRI, 0, 100);
    Store(a, run.WordAt(2), 0);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("deep.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(2) != 0; }));
  EXPECT_EQ(run.Word(1), 32);
  EXPECT_EQ(run.Word(2), 100);
  EXPECT_EQ(ThreadTop(0), 31);
}

// a.c jumps to b.c, which records the r0 it starts with.
TEST(ThreadProgramsTest, JumpReplacesTheProgramAndHandsItTheResult) {
  ThreadRun run;
  run.programs.Add("a.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label bad = a.NewLabel(), good = a.NewLabel();
    EmitString(a, bad, "b.txt");
    EmitString(a, good, "b.c");
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "jump", {At(bad)});
    a.RI(kAddRI, 0, 100);
    Store(a, run.WordAt(3), 0);
    // Wait until the test has noted this program's context (word 4).
    const Asm::Label wait = a.NewLabel();
    a.Bind(wait);
    CallBuiltin(a, "sleep", {Imm(1)});
    a.RI(kLdAbsL, 1, run.WordAt(4)).RI(kCmpRI, 1, 0).J(kJe, wait);
    CallBuiltin(a, "jump", {At(good)});
    Increment(a, run.WordAt(1));  // never reached
    test::IdleForever(a);
  });
  run.programs.Add("b.c", [&run](Asm& a, Asm::Label main) {
    a.Bind(main);
    a.RI(kAddRI, 0, 200);
    Store(a, run.WordAt(0), 0);
    Enter(a);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("a.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(3) != 0; }));
  const ScriptAddr first = ThreadContext(0, 0);
  run.SetWord(4, 1);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) != 0; }));
  EXPECT_EQ(run.Word(3), 100);  // another extension: 0
  EXPECT_EQ(run.Word(0), 201);  // the new program's r0 holds the 1
  EXPECT_EQ(run.Word(1), 0);
  EXPECT_EQ(ThreadTop(0), 0);
  EXPECT_NE(ThreadContext(0, 0), first);
  EXPECT_FALSE(IsLiveContext(first));
}

constexpr int kBuffer = 20;  // the setjmp buffer: ExternalData words 20..35

// main: r = setjmp(buf); word 0 += 1; word 1 = r; if r == 0: longjmp(buf, 0).
// Then f() does setjmp(buf2) and returns; word 2 = longjmp(buf2, 5) + 100.
TEST(ThreadProgramsTest, LongjmpReturnsToSetjmpAndRefusesAStaleBuffer) {
  ThreadRun run;
  run.programs.Add("jmp.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label f = a.NewLabel(), done = a.NewLabel();
    a.Bind(f);
    Enter(a);
    CallBuiltin(a, "setjmp", {Imm(run.WordAt(40))});
    LeaveFunction(a);
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "setjmp", {Imm(run.WordAt(kBuffer))});
    a.R(kMovRR, 3, 0);
    Increment(a, run.WordAt(0));
    Store(a, run.WordAt(1), 3);
    a.RI(kCmpRI, 3, 0).J(kJne, done);
    CallBuiltin(a, "longjmp", {Imm(run.WordAt(kBuffer)), Imm(0)});
    a.Bind(done);
    a.J(kCallA, f);
    CallBuiltin(a, "longjmp", {Imm(run.WordAt(40)), Imm(5)});
    a.RI(kAddRI, 0, 100);
    Store(a, run.WordAt(2), 0);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("jmp.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(2) != 0; }));
  EXPECT_EQ(run.Word(0), 2);    // setjmp returned twice
  EXPECT_EQ(run.Word(1), 1);    // the second time with 1 for a value of 0
  EXPECT_EQ(run.Word(2), 100);  // the function that called setjmp had returned
  EXPECT_EQ(run.Word(kBuffer + 8), 0);  // r0 of the buffer: the depth 0
}

// The buffer is script memory: a program that overwrites the fields by
// which the host knows its context's blocks cannot make the host adopt them.
TEST(ThreadProgramsTest, LongjmpKeepsTheContextsOwnBlockFields) {
  ThreadRun run;
  run.programs.Add("jmp.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label done = a.NewLabel();
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "setjmp", {Imm(run.WordAt(kBuffer))});
    a.R(kMovRR, 3, 0);
    Increment(a, run.WordAt(0));
    Store(a, run.WordAt(1), 3);
    a.RI(kCmpRI, 3, 0).J(kJne, done);
    a.RI(kMovRI, 1, 0x12345678);
    for (int offset : {12, 24, 28}) Store(a, run.WordAt(kBuffer) + static_cast<uint32_t>(offset), 1);
    CallBuiltin(a, "longjmp", {Imm(run.WordAt(kBuffer)), Imm(9)});
    a.Bind(done);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("jmp.c"), 0);
  const VmContext before = *ContextAt(ThreadContext(0, 0));
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(0) == 2; }));
  EXPECT_EQ(run.Word(1), 9);
  const VmContext* after = ContextAt(ThreadContext(0, 0));
  EXPECT_EQ(after->ref_count, before.ref_count);
  EXPECT_EQ(after->program_size, before.program_size);
  EXPECT_EQ(after->stack_size, before.stack_size);
  StopAllThreads();
  FreeRetiredContexts();  // frees the context by its own blocks
  EXPECT_FALSE(IsStopSet());
}

// a.c: setjmp at depth 0, then calls b.c, which longjmps back: b.c is freed
// and a.c's setjmp returns 3.
TEST(ThreadProgramsTest, LongjmpUnwindsCalledPrograms) {
  ThreadRun run;
  run.programs.Add("a.c", [&run](Asm& a, Asm::Label main) {
    const Asm::Label path = a.NewLabel(), done = a.NewLabel();
    EmitString(a, path, "b.c");
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "setjmp", {Imm(run.WordAt(kBuffer))});
    a.R(kMovRR, 3, 0);
    Store(a, run.WordAt(1), 3);
    a.RI(kCmpRI, 3, 0).J(kJne, done);
    CallBuiltin(a, "call", {At(path)});
    Increment(a, run.WordAt(2));  // not reached: b.c never returns
    a.Bind(done);
    test::IdleForever(a);
  });
  run.programs.Add("b.c", [&run](Asm& a, Asm::Label main) {
    a.Bind(main);
    Enter(a);
    a.RI(kMovRI, 1, 1);
    Store(a, run.WordAt(0), 1);
    CallBuiltin(a, "longjmp", {Imm(run.WordAt(kBuffer)), Imm(3)});
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("a.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([&] { return run.Word(1) != 0; }));
  EXPECT_EQ(run.Word(1), 3);
  EXPECT_EQ(run.Word(0), 1);
  EXPECT_EQ(run.Word(2), 0);
  EXPECT_EQ(ThreadTop(0), 0);
  EXPECT_EQ(ThreadContext(0, 1), 0u);
}

// A runtime error in one thread ends every thread and refuses new ones
// until all threads have been stopped.
TEST(ThreadProgramsTest, RuntimeErrorStopsEveryThread) {
  ThreadRun run;
  run.programs.Add("err.c", [](Asm& a, Asm::Label main) {
    const Asm::Label worker = a.NewLabel();
    a.Bind(worker);
    Enter(a);
    test::IdleForever(a);
    a.Bind(main);
    Enter(a);
    CallBuiltin(a, "thd_begin", {At(worker), Imm(0), Imm(0), Imm(0)});
    a.RI(kMovRI, 1, 1).RI(kMovRI, 2, 0).R(kDiv, 1, 2);
    test::IdleForever(a);
  });
  ASSERT_EQ(run.Start("err.c"), 0);
  ASSERT_TRUE(ThreadRun::WaitFor([] { return IsStopSet() && LiveThreadCount() == 0; }));
  EXPECT_EQ(BeginScriptThread(0, 0, 0, false, 0), -1);
  EXPECT_EQ(run.Start("err.c"), -1);
  StopAllThreads();
  EXPECT_FALSE(IsStopSet());
}

}  // namespace
}  // namespace qelm
