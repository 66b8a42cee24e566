// The fast slice loop against the checked step: programs that modify
// themselves, jump into the middle of an instruction, run in a reused
// program area, stop on the stop flag, fail at a given instruction; and
// random programs run both ways with the same outcome.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/error_capture.h"
#include "support/vm_asm.h"
#include "vm/checked_step.h"
#include "vm/stop_flags.h"
#include "vm/thread.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;

class SliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStopFlag(false);
    SetBuiltinHook(NullBuiltinHook);
    ctx_ = CreateContext(4096, 1024);
    ASSERT_NE(ctx_, 0u);
  }
  void TearDown() override {
    FreeContext(ctx_);
    SetStopFlag(false);
  }
  VmContext& C() { return *ContextAt(ctx_); }
  uint32_t Base() { return C().program_base; }
  ScriptAddr ctx_ = 0;
};

TEST_F(SliceTest, StoreIntoTheRunningCodeIsSeenByItsNextExecution) {
  // A loop whose first instruction `movl r1, $1` has its operand replaced
  // by the loop itself after the first pass: r2 = 1 + 2 + 2.
  Asm a(ctx_);
  Asm::Label body = a.NewLabel(), done = a.NewLabel();
  a.RI(kMovRI, 2, 0).RI(kMovRI, 3, 0);
  a.Bind(body).RI(kMovRI, 1, 1).R(kAddRR, 2, 1);
  a.RI(kAddRI, 3, 1).RI(kCmpRI, 3, 3).J(kJe, done);
  a.RI(kMovRI, 4, 2).RI(kStAbsL, 0, a.LabelAddress(body) + 2, 4).J(kJmp, body);
  a.Bind(done).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[2], 1u + 2u + 2u);
}

TEST_F(SliceTest, StoreOfTheNextOpcodeInTheSameSliceTakesEffect) {
  // movb [next], r1 with r1 = kLeave turns the following nop-filled
  // instruction into `leave 0`: the context ends there.
  Asm a(ctx_);
  a.RI(kMovRI, 1, kLeave);
  const uint32_t next = a.Here() + 6;
  a.RI(kStAbsB, 0, next, 1);
  a.Op(kNop).Byte(0).Byte(0).Byte(0).Byte(0);  // becomes leave 0
  a.RI(kMovRI, 2, 9).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[2], 0u);
  EXPECT_EQ(C().pc, next + 5);
}

TEST_F(SliceTest, JumpIntoTheMiddleOfAnInstructionRunsItsBytes) {
  // The operand of `movl r1, $x` holds `add r2, r2`, `nop`, `nop`; a jump
  // to its third byte runs them and then the `leave` after the mov.
  Asm a(ctx_);
  a.RI(kMovRI, 2, 21);
  const uint32_t inner = a.Here() + 5;
  a.I(kJmp, inner + 2);
  a.RI(kMovRI, 1, kAddRR | 0x22u << 8 | kNop << 16 | kNop << 24).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[2], 42u);
  EXPECT_EQ(C().r[1], 0u);
  // Run from the start again, now through the whole mov first: its bytes
  // as an operand, then as code once the mov has been replaced by nops.
  C().state = kRunning;
  C().pc = Base();
  C().r[7] = C().stack_base + static_cast<uint32_t>(C().stack_size);
  Mem().Write8(Base() + 6, kNop);  // the jmp becomes five nops
  for (uint32_t i = 1; i < 5; ++i) Mem().Write8(Base() + 6 + i, kNop);
  RunSlice(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[1], kAddRR | 0x22u << 8 | kNop << 16 | kNop << 24);
  EXPECT_EQ(C().r[2], 21u);
}

TEST_F(SliceTest, FreedProgramAreaReusedByAnotherProgramRunsTheNewCode) {
  Asm a(ctx_);
  a.RI(kMovRI, 1, 111).I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  ASSERT_EQ(C().r[1], 111u);
  const uint32_t old_base = Base();
  FreeContext(ctx_);
  ctx_ = CreateContext(4096, 1024);
  ASSERT_NE(ctx_, 0u);
  Asm b(ctx_);
  b.RI(kMovRI, 1, 222).RI(kAddRI, 1, 1).I(kLeave, 0);
  b.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().r[1], 223u);
  if (Base() != old_base) GTEST_SKIP() << "the allocator did not reuse the area";
}

TEST_F(SliceTest, ProgramThatSetsTheStopFlagEndsItsSliceAtOnce) {
  Asm a(ctx_);
  a.RI(kMovRI, 1, 1).RI(kStAbsL, 0, GlobalStopFlagAddress(), 1).RI(kMovRI, 2, 5).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_TRUE(IsStopSet());
  EXPECT_EQ(C().r[2], 0u);
  EXPECT_EQ(C().pc, Base() + 12);
  EXPECT_EQ(C().state, kRunning);
}

TEST_F(SliceTest, PushIntoTheOwnRecordChangesTheRegisterItLandsOn) {
  // The stack is moved over the context's own record: r7 = record + 40,
  // so `push r2` stores r2 into the slot of r1 (record + 36).
  Asm a(ctx_);
  a.RI(kMovRI, 1, 5).RI(kMovRI, 2, 9).R(kPushR, 2, 2).R(kMovRR, 3, 1).Trap(0);
  a.Install();
  C().stack_base = ctx_;
  C().r[7] = ctx_ + 40;
  RunSlice(ctx_);
  EXPECT_EQ(C().r[1], 9u);
  EXPECT_EQ(C().r[3], 9u);
  EXPECT_EQ(C().r[7], ctx_ + 36);
}

TEST(SliceThreadTest, StopFlagSetFromAnotherThreadEndsALoopingThread) {
  SetStopFlag(false);
  ClearThreadTable();
  const ScriptAddr c = CreateContext(256, 1024);
  Asm a(c);
  Asm::Label loop = a.NewLabel();
  a.Bind(loop).RI(kAddRI, 1, 1).J(kJmp, loop);
  a.Install();
  ASSERT_GE(CreateScriptThread(c, false), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(LiveThreadCount(), 1);
  SetStopFlag(true);
  const auto start = std::chrono::steady_clock::now();
  while (LiveThreadCount() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(LiveThreadCount(), 0);
  StopAllThreads();
  FreeRetiredContexts();
}

TEST(SliceThreadTest, MoreLoopingThreadsThanProcessorsAllMakeProgress) {
  // Every thread counts in a word of its own; each must move on while all
  // of them loop at once.
  SetStopFlag(false);
  ClearThreadTable();
  const int threads = std::min<int>(kThreadCount, 2 * static_cast<int>(std::thread::hardware_concurrency()) + 1);
  const ScriptAddr words = Mem().Allocate(4 * kThreadCount, true);
  for (int i = 0; i < threads; ++i) {
    const ScriptAddr c = CreateContext(256, 1024);
    Asm a(c);
    Asm::Label loop = a.NewLabel();
    a.RI(kMovRI, 1, words + 4u * static_cast<uint32_t>(i));
    a.Bind(loop).RI(kPreOp, 0, 1, 1).J(kJmp, loop);
    a.Install();
    ASSERT_GE(CreateScriptThread(c, false), 0);
  }
  auto all_moved = [&](const std::vector<uint32_t>& since) {
    for (int i = 0; i < threads; ++i) {
      uint32_t v = 0;
      Mem().Read32(words + 4u * static_cast<uint32_t>(i), v);
      if (v == since[static_cast<size_t>(i)]) return false;
    }
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    std::vector<uint32_t> since(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) Mem().Read32(words + 4u * static_cast<uint32_t>(i), since[static_cast<size_t>(i)]);
    const auto start = std::chrono::steady_clock::now();
    while (!all_moved(since) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(all_moved(since)) << "round " << round;
  }
  StopAllThreads();
  FreeRetiredContexts();
  Mem().Free(words);
}

// Runtime errors: the message, where the pc stands and what the failing
// instruction had already changed, for each way an instruction can fail.
struct ErrorCase {
  const char* name;
  std::vector<uint8_t> code;  // after `movl r1, $0; movl r2, $0x40`
  const char* message;
  uint32_t pc_offset;         // from the failing instruction
  uint32_t r7_change;         // r7 after - r7 before
};

class SliceErrorTest : public SliceTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SliceErrorTest, FailsAtItsInstruction) {
  const ErrorCase& t = GetParam();
  Asm a(ctx_);
  a.RI(kMovRI, 1, 0).RI(kMovRI, 2, 0x40);
  const uint32_t at = a.Here();
  for (uint8_t byte : t.code) a.Byte(byte);
  a.RI(kMovRI, 3, 1).I(kLeave, 0);
  a.Install();
  const uint32_t r7 = C().r[7];
  test::ErrorCapture errors(1);
  RunSlice(ctx_);
  const std::vector<std::string> texts = errors.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], t.message);
  EXPECT_EQ(C().state, kKilled);
  EXPECT_TRUE(IsStopSet());
  EXPECT_EQ(C().pc, at + t.pc_offset);
  EXPECT_EQ(C().r[7] - r7, t.r7_change);
  EXPECT_EQ(C().r[3], 0u);  // nothing after the failing instruction ran
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SliceErrorTest,
    ::testing::Values(
        ErrorCase{"div", {kDiv, 0x12}, "０で除算しました", 2, 0},
        ErrorCase{"mod", {kMod, 0x12}, "０で除算しました", 2, 0},
        ErrorCase{"call_r_zero", {kCallR, 0x11}, "プログラム領域をオーバーしました", 2, 0},
        ErrorCase{"bad_opcode", {92}, "不正な命令コードが現れました", 0, 0},
        ErrorCase{"bad_opcode_255", {255, 0}, "不正な命令コードが現れました", 0, 0},
        ErrorCase{"pop_at_top", {kPop, 0x71}, "スタック領域をオーバーしました", 2, 4},
        ErrorCase{"ret_at_top", {kRet}, "スタック領域をオーバーしました", 1, 4},
        ErrorCase{"enter_too_large", {kEnter, 0, 0x10, 0, 0}, "スタック領域をオーバーしました", 5,
                  static_cast<uint32_t>(-24 - 0x1000)},
        ErrorCase{"load_below_lowest", {kLdIndL, 0x21}, "不正なメモリアクセスです", 2, 0},
        ErrorCase{"store_below_lowest", {kStIndB, 0x12}, "不正なメモリアクセスです", 2, 0},
        ErrorCase{"preop_below_lowest", {kPreOp, 0x23, 1, 0, 0, 0}, "不正なメモリアクセスです", 6, 0},
        ErrorCase{"load_beyond_end", {kLdAbsL, 0x11, 0xFC, 0xFF, 0xFF, 0xFF}, "不正なメモリアクセスです", 6, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A jump outside memory fails at its target: the pc is the target.
TEST_F(SliceTest, JumpOutsideMemoryFailsAtTheTarget) {
  Asm a(ctx_);
  a.I(kJmp, 0x40).I(kLeave, 0);
  a.Install();
  test::ErrorCapture errors(1);
  RunSlice(ctx_);
  ASSERT_EQ(errors.Texts().size(), 1u);
  EXPECT_EQ(C().pc, 0x40u);
  EXPECT_EQ(C().state, kKilled);
}

// Random programs, run once by the fast loop and once by checked steps
// alone, must leave the same record, program area, stack and data block
// and raise the same errors at the same instructions. Each run happens in a child process, so that
// stores to other places cannot leak from one run into the other.
class RandomProgram {
 public:
  explicit RandomProgram(uint32_t seed) : rng_(seed) {}

  // Fills the program area of `ctx` with random instructions whose
  // operands point at the interesting places.
  void Write(ScriptAddr ctx, ScriptAddr data, uint32_t data_bytes) {
    VmContext& c = *ContextAt(ctx);
    pool_ = {c.program_base, c.program_base + 40, c.stack_base, c.stack_base + static_cast<uint32_t>(c.stack_size) - 4,
             data, data + data_bytes - 4, data + data_bytes - 1, ctx, ctx + 4, ctx + 8, ctx + 32, ctx + 60,
             static_cast<uint32_t>(Mem().CommittedEnd() - 2), 0x100, 0, 7, 1, 0xFFFFFFFFu};
    std::vector<uint8_t> code;
    const size_t size = static_cast<size_t>(c.program_size) - 8;
    while (code.size() + 6 < size) Instruction(code, c.program_base, static_cast<uint32_t>(size));
    std::memcpy(Mem().Span(c.program_base, code.size()), code.data(), code.size());
    for (int i = 0; i < 6; ++i) c.r[i] = Pick();
    c.r[6] = c.stack_base + 64;
  }

 private:
  uint32_t Pick() { return pool_[rng_() % pool_.size()] + (rng_() % 4 == 0 ? rng_() % 8 : 0); }
  void Instruction(std::vector<uint8_t>& code, uint32_t base, uint32_t size) {
    uint8_t op = static_cast<uint8_t>(rng_() % 100);
    if (op == kTrap) op = kNop;  // traps only end slices; covered elsewhere
    code.push_back(op);
    const int len = op < kOpcodeCount ? InstructionLength(op) : 1;
    if (len >= 2 && len != 5) code.push_back(static_cast<uint8_t>(rng_()));
    uint32_t operand = Pick();
    if ((op >= kJmp && op <= kJbe) || op == kCallA) operand = base + rng_() % size;
    if (op == kEnter || op == kLeave) operand = rng_() % 3 == 0 ? Pick() : 4 * (rng_() % 8);
    if (len >= 5)
      for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(operand >> (8 * i)));
  }

  std::mt19937 rng_;
  std::vector<uint32_t> pool_;
};

// A slice of checked steps: what the machine does, instruction by
// instruction. Returns false when the program fetched code from its own
// context record, whose bytes in memory lag behind the live registers
// during a slice (that case is not compared).
bool CheckedSlice(ScriptAddr ctx) {
  for (int count = 255; count > 0; --count) {
    VmContext* c = ContextAt(ctx);
    if (c->state != kRunning) break;
    if (c->pc + 6 > ctx && c->pc < ctx + sizeof(VmContext)) return false;
    if (!CheckedStep(ctx, c) || IsStopSet()) break;
  }
  return true;
}

bool FastSlice(ScriptAddr ctx) {
  RunSlice(ctx);
  return true;
}

// Runs up to 40 slices in a child process with `slice` and returns what it
// left: errors, record, program area, stack and data bytes.
std::string RunInChild(ScriptAddr ctx, ScriptAddr data, uint32_t data_bytes, bool (*slice)(ScriptAddr)) {
  const VmContext start = *ContextAt(ctx);  // the script may overwrite its record
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    {
      test::ErrorCapture errors(1);
      for (int i = 0; i < 40 && ContextAt(ctx)->state == kRunning && !IsStopSet(); ++i)
        if (!slice(ctx)) out += "skipped\n";
      for (const std::string& e : errors.Texts()) out += e + "\n";
    }
    auto bytes = [&out](ScriptAddr a, uint32_t n) { out.append(reinterpret_cast<const char*>(Mem().Span(a, n)), n); };
    bytes(ctx, sizeof(VmContext));
    bytes(start.program_base, static_cast<uint32_t>(start.program_size));
    bytes(start.stack_base, static_cast<uint32_t>(start.stack_size));
    bytes(data, data_bytes);
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

TEST(SliceRandomTest, FastLoopAndCheckedStepsAgree) {
  SetStopFlag(false);
  SetBuiltinHook(NullBuiltinHook);
  constexpr uint32_t kDataBytes = 64;
  int compared = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const ScriptAddr ctx = CreateContext(160, 128);
    const ScriptAddr data = Mem().Allocate(kDataBytes, true);
    RandomProgram(seed).Write(ctx, data, kDataBytes);
    const std::string checked = RunInChild(ctx, data, kDataBytes, CheckedSlice);
    ASSERT_FALSE(checked.empty()) << seed;
    if (checked.find("skipped") == std::string::npos) {
      ++compared;
      EXPECT_EQ(RunInChild(ctx, data, kDataBytes, FastSlice), checked) << "seed " << seed;
    }
    FreeContext(ctx);
    Mem().Free(data);
  }
  EXPECT_GT(compared, 130);
}

}  // namespace
}  // namespace qelm
