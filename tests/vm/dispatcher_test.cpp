/*
 * Checks the builtin table against a reference list, then the path from a trap instruction to a
 * builtin's handler and back to r0. The fixture puts a probe handler in one table slot, and its
 * helper assembles a small program that pushes arguments, calls a trap stub and runs to the end.
 * Handlers, the hook, the debug mode and the stop flag are global, so each change has to be undone
 * before the next test. Cases that kill a context go on with a fresh one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/config.h"
#include "host/builtin_families.h"
#include "support/error_capture.h"
#include "support/vm_asm.h"
#include "vm/builtins.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;

// A row's position in the list is the builtin's number. If the list can't be opened, the loop
// never runs and the final count check fails.
TEST(BuiltinTableTest, NamesAndCountsMatchTheReferenceList) {
  std::ifstream in(QELM_SOURCE_DIR "/tests/vm/builtin_table.txt");
  std::string name;
  int argc, number = 0;
  while (in >> name >> argc) {
    ASSERT_LT(number, kBuiltinCount);
    EXPECT_STREQ(GetBuiltin(number).name, name.c_str()) << number;
    EXPECT_EQ(GetBuiltin(number).argc, argc) << name;
    EXPECT_EQ(FindBuiltin(name.c_str()), number) << name;
    ++number;
  }
  EXPECT_EQ(number, kBuiltinCount);
  EXPECT_EQ(FindBuiltin("log_out"), 312);
  // Names that are no builtin, around the first and last names and as
  // prefixes and extensions of real ones.
  for (const char* other : {"nothing", "", "a", "zzz", "snd_", "snd_playx", "JUMP", "jump "})
    EXPECT_EQ(FindBuiltin(other), -1) << other;
}

TEST(BuiltinTableTest, EveryBuiltinHasItsHandler) {
  InstallAllBuiltins();
  for (int number = 0; number < kBuiltinCount; ++number)
    EXPECT_NE(GetBuiltin(number).handler, nullptr) << GetBuiltin(number).name;
}

// A builtin of our own for the tests: returns its first argument plus 1000
// and records the slot address it was given.
ScriptAddr g_seen_slots = 0;
uint32_t Probe(const BuiltinArgs& a) {
  g_seen_slots = a.Address();
  return a.U(0) + 1000;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStopFlag(false);
    SetBuiltinHook(DispatchBuiltin);
    saved_ = GetBuiltin(kProbe).handler;
    SetBuiltinHandler(kProbe, Probe);
    ctx_ = CreateContext(1024, 1024);
  }
  void TearDown() override {
    SetBuiltinHandler(kProbe, saved_);
    SetBuiltinHook(NullBuiltinHook);
    Config().debug_mode = 0;
    FreeContext(ctx_);
    SetStopFlag(false);
  }
  // Calls builtin `number` through a trap/ret stub with `args` pushed; the
  // caller cleans up with add r7, $4n when clean_up is set.
  void CallWith(uint16_t number, std::vector<uint32_t> args, bool clean_up = true) {
    Asm a(ctx_);
    Asm::Label stub = a.NewLabel();
    // r0 starts at 5, so a test can tell a written result from an untouched register.
    a.I(kEnter, 0).RI(kMovRI, 0, 5);
    // Pushing from last to first leaves the first argument at the lowest address, where the
    // handler finds slot 0; for {1, 2, 3} the pushes are 3, 2, 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.I(kPushI, *it);
    // The trap sits in the stub, so the return address on the stack points at the clean-up add
    // that debug mode reads.
    a.J(kCallA, stub);
    if (clean_up && !args.empty()) a.RI(kAddRI, 7, static_cast<uint32_t>(4 * args.size()));
    a.I(kLeave, 0);
    a.Bind(stub).Trap(number).Op(kRet);
    a.Install();
    test::RunToEnd(ctx_);
  }
  // Looked up at each use, since several tests free ctx_ and create another.
  VmContext& C() { return *ContextAt(ctx_); }
  static constexpr int kProbe = 193;  // abs: one argument
  BuiltinHandler saved_ = nullptr;
  ScriptAddr ctx_ = 0;
};

TEST_F(DispatcherTest, HandlerGetsTheSlotsAndItsResultLandsInR0) {
  CallWith(kProbe, {41});
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[0], 1041u);
  uint32_t first = 0;
  Mem().Read32(g_seen_slots, first);
  EXPECT_EQ(first, 41u);
}

TEST_F(DispatcherTest, NumbersBeyondTheTableStopEverything) {
  for (uint16_t number : {uint16_t{313}, uint16_t{65535}}) {
    test::ErrorCapture errors(1);
    // The first number kills its context and sets the stop flag, so the second needs both renewed.
    SetStopFlag(false);
    FreeContext(ctx_);
    ctx_ = CreateContext(1024, 1024);
    CallWith(number, {});
    EXPECT_EQ(C().state, kKilled);
    EXPECT_TRUE(IsStopSet());
    EXPECT_EQ(C().r[0], 5u);  // unchanged
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{"不正な命令コード - #" + std::to_string(number)});
  }
}

TEST_F(DispatcherTest, DebugModeComparesTheArgumentCount) {
  Config().debug_mode = 1;
  struct Case {
    std::vector<uint32_t> args;
    bool clean_up;
    bool runs;
  };
  // abs takes one argument. The clean-up adds give 4 / 4 = 1, which runs, and 12 / 4 = 3, which is
  // refused; with no add after the call, even the right argument is refused.
  const Case cases[] = {{{1}, true, true}, {{1, 2, 3}, true, false}, {{1}, false, false}};
  for (const Case& c : cases) {
    test::ErrorCapture errors(1);
    SetStopFlag(false);
    FreeContext(ctx_);
    ctx_ = CreateContext(1024, 1024);
    CallWith(kProbe, c.args, c.clean_up);
    if (c.runs) {
      EXPECT_EQ(C().r[0], 1001u);
      EXPECT_TRUE(errors.Texts().empty());
    } else {
      EXPECT_EQ(C().state, kKilled);
      EXPECT_EQ(C().r[0], 5u);
      EXPECT_EQ(errors.Texts(), std::vector<std::string>{"abs - 引数の数が違います。"});
    }
  }
}

// The count is read from the bytes after the call alone: add r7, $imm gives
// imm / 4 (truncated toward zero); an add to another register counts 0.
TEST_F(DispatcherTest, DebugModeCountsFromTheCleanUpInstruction) {
  Config().debug_mode = 1;
  const int rand_number = FindBuiltin("rand");  // no arguments
  const BuiltinHandler saved_rand = GetBuiltin(rand_number).handler;
  // Probe replaces rand too. The program always pushes a 1, which Probe reads whatever the
  // declared count, so a case that runs gives 1001 for both builtins.
  SetBuiltinHandler(rand_number, Probe);
  // For abs, 7 / 4 counts as 1 and runs, while 3 / 4 is 0, 8 / 4 is 2 and -4 / 4 is -1, none of
  // which matches its one argument.
  const struct {
    int number;
    int reg;
    uint32_t operand;
    bool runs;
  } cases[] = {
      {kProbe, 7, 4, true},
      {kProbe, 7, 7, true},
      {kProbe, 7, 3, false},
      {kProbe, 7, 8, false},
      {kProbe, 7, static_cast<uint32_t>(-4), false},
      {kProbe, 1, 4, false},
      {rand_number, 7, static_cast<uint32_t>(-3), true},  // -3 / 4 is 0
      {rand_number, 7, static_cast<uint32_t>(-4), false},
  };
  for (const auto& t : cases) {
    test::ErrorCapture errors(1);
    SetStopFlag(false);
    FreeContext(ctx_);
    ctx_ = CreateContext(1024, 1024);
    Asm a(ctx_);
    Asm::Label stub = a.NewLabel();
    a.I(kEnter, 0).RI(kMovRI, 0, 5).I(kPushI, 1).J(kCallA, stub).RI(kAddRI, t.reg, t.operand);
    a.I(kPushI, 0xFFFFFFFFu).Op(kRet);  // ends the context wherever the add left r7
    a.Bind(stub).Trap(static_cast<uint16_t>(t.number)).Op(kRet);
    a.Install();
    test::RunToEnd(ctx_);
    const std::string what = std::string(GetBuiltin(t.number).name) + ", r" + std::to_string(t.reg) + " + " +
                             std::to_string(static_cast<int32_t>(t.operand));
    if (t.runs) {
      EXPECT_EQ(C().state, kEnded) << what;
      EXPECT_EQ(C().r[0], 1001u) << what;
      EXPECT_TRUE(errors.Texts().empty()) << what;
    } else {
      EXPECT_EQ(C().state, kKilled) << what;
      EXPECT_EQ(C().r[0], 5u) << what;
      EXPECT_EQ(errors.Texts(), std::vector<std::string>{std::string(GetBuiltin(t.number).name) +
                                                         " - 引数の数が違います。"})
          << what;
    }
  }
  SetBuiltinHandler(rand_number, saved_rand);
}

TEST_F(DispatcherTest, VariableCountBuiltinsAreNeverCounted) {
  Config().debug_mode = 1;
  const int log_out = FindBuiltin("log_out");
  BuiltinHandler saved = GetBuiltin(log_out).handler;
  SetBuiltinHandler(log_out, Probe);
  CallWith(static_cast<uint16_t>(log_out), {7, 8, 9});
  // TearDown restores only the kProbe slot, so this handler is put back here.
  SetBuiltinHandler(log_out, saved);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[0], 1007u);
}

// A handler that swaps the current context: the result goes to the new one.
ScriptAddr g_other = 0;
uint32_t SwapContext(const BuiltinArgs&) {
  SetCurrentContext(g_other);
  return 99;
}

TEST_F(DispatcherTest, ResultGoesToTheContextCurrentAfterTheCall) {
  g_other = CreateContext(64, 64);
  // The trap is taken in ctx_ but the handler makes g_other current, so 99 lands there and ctx_
  // keeps its 5.
  SetBuiltinHandler(kProbe, SwapContext);
  CallWith(kProbe, {1});
  EXPECT_EQ(ContextAt(g_other)->r[0], 99u);
  EXPECT_EQ(C().r[0], 5u);
  FreeContext(g_other);
}

TEST_F(DispatcherTest, MissingHandlersReportTheirName) {
  test::ErrorCapture errors(1);
  const int number = FindBuiltin("net_state");
  BuiltinHandler saved = GetBuiltin(number).handler;
  SetBuiltinHandler(number, nullptr);
  CallWith(static_cast<uint16_t>(number), {});
  SetBuiltinHandler(number, saved);
  // The 5 loaded beforehand has become 0: a missing handler yields 0 and the program goes on to
  // its end.
  EXPECT_EQ(C().r[0], 0u);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"net_state : この機能はこのビルドでは使えません。"});
}

}  // namespace
}  // namespace qelm
