/*
 * Runs short byte-code programs through the interpreter and checks registers, flags, memory and
 * context state afterwards. Most tests share a fixture that clears the global stop flag, installs
 * a null builtin hook and makes a new context; they assemble a program, install it, run it to the
 * end or slice by slice, then read the context record. Two parameterised suites cover the
 * two-register operations and the flags, one row per case. The remaining tests cover memory
 * access, slices, frames, runtime errors, context ownership, external data and instruction
 * lengths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/error_capture.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"
#include "support/vm_asm.h"

namespace qelm {
namespace {

using test::Asm;

// GoogleTest accepts only letters, digits and underscores in parameter names, so everything else
// becomes an underscore: "-7 / 2" turns into _7___2. Two row names of one suite must not become
// equal this way.
std::string TestName(const char* text) {
  std::string n;
  for (const char* p = text; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}
using test::ErrorCapture;

uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

class VmTest : public ::testing::Test {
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
  ScriptAddr ctx_ = 0;
};

// One binary operation: r1 = a, r2 = b, then op r1, r2, then leave.
struct BinaryCase {
  const char* name;
  Opcode op;
  // For one-operand rows such as neg, ftoi or itof, b is the operand and a only sits in r1 to be
  // overwritten.
  uint32_t a, b, expected;
};

class BinaryOpTest : public VmTest, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryOpTest, ComputesResult) {
  const BinaryCase& t = GetParam();
  Asm a(ctx_);
  a.RI(kMovRI, 1, t.a).RI(kMovRI, 2, t.b).R(t.op, 1, 2).I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[1], t.expected) << t.name;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rows fix the edge cases. Products keep their low 32 bits: 0x10000 * 0x10001 is 0x100010000,
// leaving 0x10000. Division truncates toward zero, so -7 / 2 is -3 with remainder -1, and the
// smallest integer over -1 gives itself with remainder 0. Shift counts are taken modulo 32. NaN
// and out-of-range floats convert to 0x80000000. 16777217 lies halfway between two floats and
// rounds to the one with the even mantissa, 16777216.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, BinaryOpTest,
    ::testing::Values(
        BinaryCase{"add", kAddRR, 5, 7, 12}, BinaryCase{"sub", kSubRR, 5, 7, static_cast<uint32_t>(-2)},
        BinaryCase{"mul wraps", kMul, 0x10000, 0x10001, 0x10000},
        BinaryCase{"-7 / 2", kDiv, static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-3)},
        BinaryCase{"-7 mod 2", kMod, static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-1)},
        BinaryCase{"min / -1", kDiv, 0x80000000u, 0xFFFFFFFFu, 0x80000000u},
        BinaryCase{"min mod -1", kMod, 0x80000000u, 0xFFFFFFFFu, 0},
        BinaryCase{"shl by 33 is by 1", kShl, 3, 33, 6},
        BinaryCase{"sar -8 by 1", kSar, static_cast<uint32_t>(-8), 1, static_cast<uint32_t>(-4)},
        BinaryCase{"shr -8 by 28", kShr, static_cast<uint32_t>(-8), 28, 15},
        BinaryCase{"and", kAnd, 0xF0F0, 0xFF00, 0xF000}, BinaryCase{"or", kOr, 0xF0F0, 0x0F00, 0xFFF0},
        BinaryCase{"xor", kXor, 0xFF, 0x0F, 0xF0}, BinaryCase{"xchg", kXchg, 1, 2, 2},
        BinaryCase{"mov", kMovRR, 1, 9, 9}, BinaryCase{"neg", kNeg, 0, 5, static_cast<uint32_t>(-5)},
        BinaryCase{"not", kNot, 0, 0, 0xFFFFFFFFu}, BinaryCase{"set of 0", kSet, 7, 0, 1},
        BinaryCase{"set of 3", kSet, 7, 3, 0},
        BinaryCase{"fadd", kFadd, Bits(1.5f), Bits(2.25f), Bits(3.75f)},
        BinaryCase{"fsub", kFsub, Bits(1.5f), Bits(2.25f), Bits(-0.75f)},
        BinaryCase{"fmul", kFmul, Bits(1.5f), Bits(-2.0f), Bits(-3.0f)},
        BinaryCase{"fdiv by 0", kFdiv, Bits(1.0f), Bits(0.0f), Bits(std::numeric_limits<float>::infinity())},
        BinaryCase{"fmod keeps sign", kFmod, Bits(-7.5f), Bits(2.0f), Bits(-1.5f)},
        BinaryCase{"fneg", kFneg, 0, Bits(2.0f), Bits(-2.0f)},
        BinaryCase{"ftoi truncates", kFtoi, 0, Bits(-2.75f), static_cast<uint32_t>(-2)},
        BinaryCase{"ftoi NaN", kFtoi, 0, Bits(kNaN), 0x80000000u},
        BinaryCase{"ftoi too large", kFtoi, 0, Bits(3e9f), 0x80000000u},
        BinaryCase{"itof", kItof, 0, static_cast<uint32_t>(-3), Bits(-3.0f)},
        BinaryCase{"itof rounds to even", kItof, 0, 16777217, Bits(16777216.0f)}),
    [](const auto& param_info) { return TestName(param_info.param.name); });

// Flags after a compare, read back through the conditional jumps: each jump
// that is taken sets one bit of r3.
struct FlagCase {
  const char* name;
  Opcode cmp;
  uint32_t a, b;
  uint32_t taken;  // bit i: jump (je + i) taken
};

// Equality takes je, jge, jle, jae and jbe, bits 0, 3, 5, 7 and 9, hence 0b1010101001. fsub sets Z
// and L but leaves B clear, so a smaller first operand takes jl and jle together with ja and jae.
// With a NaN, Z, L and B are all clear and the jumps behave as for greater.
class FlagTest : public VmTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagTest, ConditionalJumps) {
  const FlagCase& t = GetParam();
  Asm a(ctx_);
  a.RI(kMovRI, 3, 0);
  for (int j = 0; j < 10; ++j) {
    Asm::Label skip = a.NewLabel(), taken = a.NewLabel();
    // Operands are reloaded and compared again for every jump, since fsub leaves its result in r1
    // and would otherwise work on changed input.
    a.RI(kMovRI, 1, t.a).RI(kMovRI, 2, t.b).R(t.cmp, 1, 2);
    // Relies on the ten conditional jumps having consecutive opcodes from kJe on, in the order of
    // the bits in taken.
    a.J(static_cast<Opcode>(kJe + j), taken).J(kJmp, skip);
    a.Bind(taken).RI(kMovRI, 4, 1u << j).R(kOr, 3, 4);
    a.Bind(skip);
  }
  a.I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().r[3], t.taken) << t.name;
}

// Bits: 0 je, 1 jne, 2 jg, 3 jge, 4 jl, 5 jle, 6 ja, 7 jae, 8 jb, 9 jbe.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagTest,
    ::testing::Values(FlagCase{"equal", kCmpRR, 4, 4, 0b1010101001},
                      FlagCase{"signed and unsigned less", kCmpRR, 1, 2, 0b1100110010},
                      FlagCase{"signed less, unsigned above", kCmpRR, static_cast<uint32_t>(-1), 2, 0b0011110010},
                      FlagCase{"greater", kCmpRR, 3, 2, 0b0011001110},
                      FlagCase{"fsub NaN clears all", kFsub, Bits(kNaN), Bits(1.0f), 0b0011001110},
                      FlagCase{"fsub less", kFsub, Bits(-1.0f), Bits(1.0f), 0b0011110010},
                      FlagCase{"fsub equal", kFsub, Bits(2.0f), Bits(2.0f), 0b1010101001}),
    [](const auto& param_info) { return TestName(param_info.param.name); });

TEST_F(VmTest, CompareWithImmediateAndSubtractImmediateSetFlags) {
  Asm a(ctx_);
  Asm::Label yes = a.NewLabel(), end = a.NewLabel();
  // 5 - 5 sets Z, so je reaches yes; there r2 is 1, and comparing it with 0 clears Z, so jne skips
  // the 98. A 99 or 98 in r2 tells which instruction set the flags wrongly.
  a.RI(kMovRI, 1, 5).RI(kSubRI, 1, 5).J(kJe, yes).RI(kMovRI, 2, 99).J(kJmp, end);
  a.Bind(yes).RI(kMovRI, 2, 1).RI(kCmpRI, 2, 0).J(kJne, end).RI(kMovRI, 2, 98);
  a.Bind(end).I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().r[1], 0u);
  EXPECT_EQ(C().r[2], 1u);
}

TEST_F(VmTest, LoadsAndStoresOfEveryWidth) {
  const ScriptAddr data = Mem().Allocate(64, true);
  Asm a(ctx_);
  // Bit 7 and bit 15 of the value are both set, so zero and sign extension give different results
  // at either width: 0x81 against 0xFFFFFF81 for the byte.
  a.RI(kMovRI, 1, 0xFFFF8081u).RI(kStAbsL, 0, data, 1);  // [data] = 0xFFFF8081
  a.RI(kLdAbsB, 2, data).RI(kLdAbsSB, 3, data).RI(kLdAbsW, 4, data).RI(kLdAbsSW, 5, data);
  a.RI(kMovRI, 1, data).R(kLdIndL, 0, 1);  // r0 = [r1]
  a.RI(kMovRI, 1, data + 8).RI(kMovRI, 6, 0x11223344).R(kStIndB, 1, 6);  // byte at data+8
  a.I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().r[2], 0x81u);
  EXPECT_EQ(C().r[3], 0xFFFFFF81u);
  EXPECT_EQ(C().r[4], 0x8081u);
  EXPECT_EQ(C().r[5], 0xFFFF8081u);
  EXPECT_EQ(C().r[0], 0xFFFF8081u);
  uint32_t v;
  // Reading all four bytes shows that the byte store wrote 0x44, the low byte of r6, and left its
  // three neighbours 0.
  Mem().Read32(data + 8, v);
  EXPECT_EQ(v, 0x44u);
  Mem().Free(data);
}

TEST_F(VmTest, IncrementAndDecrementWrapInTheirWidth) {
  const ScriptAddr data = Mem().Allocate(16, true);
  Mem().Write8(data, 255);
  Mem().Write16(data + 4, 0);
  Mem().Write32(data + 8, 10);
  Asm a(ctx_);
  a.RI(kMovRI, 1, data).R(kPreIncB, 2, 1);          // byte 255 -> 0, r2 = 0
  a.RI(kMovRI, 1, data + 4).R(kPostDecW, 3, 1);     // word 0 -> 65535, r3 = 0
  a.RI(kMovRI, 1, data + 8).RI(kPreOp, 4, 5, 1);    // [data+8] = 15, r4 = 15
  a.RI(kPostOp, 5, static_cast<uint32_t>(-1), 1);   // r5 = 15, [data+8] = 14
  a.I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  uint8_t b = 1;
  uint16_t w = 1;
  uint32_t l = 0;
  Mem().Read8(data, b);
  Mem().Read16(data + 4, w);
  Mem().Read32(data + 8, l);
  EXPECT_EQ(C().r[2], 0u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(C().r[3], 0u);
  EXPECT_EQ(w, 65535);
  EXPECT_EQ(C().r[4], 15u);
  EXPECT_EQ(C().r[5], 15u);
  EXPECT_EQ(l, 14u);
  Mem().Free(data);
}

TEST_F(VmTest, ZeroTestSetsOnlyZAndReadsItsWidth) {
  const ScriptAddr data = Mem().Allocate(16, true);
  Mem().Write32(data, 0x100);  // low byte 0, 16-bit value not 0
  Asm a(ctx_);
  a.RI(kMovRI, 1, 1).RI(kMovRI, 2, 2).R(kCmpRR, 1, 2);  // Z = 0, L = B = 1
  // The trap ends the first slice, so the flags can be checked between the two zero tests. Of
  // 0x100 the low byte is 0 and gives Z = 1, while the 16-bit value gives Z = 0.
  a.I(kZeroAbsB, data).Trap(0);
  a.I(kZeroAbsW, data).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_EQ(C().z, 1);
  EXPECT_EQ(C().l, 1);
  EXPECT_EQ(C().b, 1);
  RunSlice(ctx_);
  EXPECT_EQ(C().z, 0);
  Mem().Free(data);
}

TEST_F(VmTest, SliceRunsAtMost255Instructions) {
  Asm a(ctx_);
  Asm::Label loop = a.NewLabel();
  a.RI(kMovRI, 1, 0).Bind(loop).RI(kAddRI, 1, 1).J(kJmp, loop);
  a.Install();
  RunSlice(ctx_);
  // 255 instructions: the mov and 127 add/jmp pairs.
  EXPECT_EQ(C().r[1], 127u);
  EXPECT_EQ(C().state, kRunning);
}

TEST_F(VmTest, TrapEndsTheSliceAndTheNullHookLeavesR0) {
  Asm a(ctx_);
  a.RI(kMovRI, 0, 77).Trap(5).RI(kMovRI, 1, 1).I(kLeave, 0);
  a.Install();
  RunSlice(ctx_);
  EXPECT_EQ(C().r[0], 77u);
  EXPECT_EQ(C().r[1], 0u);  // the slice ended at the trap
  RunSlice(ctx_);
  EXPECT_EQ(C().r[1], 1u);
  EXPECT_EQ(C().state, kEnded);
}

TEST_F(VmTest, StopFlagEndsTheSliceAfterTheCurrentInstruction) {
  Asm a(ctx_);
  Asm::Label loop = a.NewLabel();
  a.Bind(loop).RI(kAddRI, 1, 1).J(kJmp, loop);
  a.Install();
  // Set before the slice begins, the flag keeps even the first add from taking effect, so r1 stays
  // 0.
  SetStopFlag(true);
  RunSlice(ctx_);
  EXPECT_EQ(C().r[1], 0u);
}

TEST_F(VmTest, FramesSaveAndRestoreRegisters) {
  // main: r1..r5 = 1..5; push 40; push 2; call f; add r7, 8; leave
  // f: enter 8; r1 = [r6+8] + [r6+12]; r2..r5 = 0; r0 = r1; leave 8; ret
  Asm a(ctx_);
  Asm::Label f = a.NewLabel();
  for (int i = 1; i <= 5; ++i) a.RI(kMovRI, i, static_cast<uint32_t>(i));
  a.I(kPushI, 40).I(kPushI, 2).J(kCallA, f).RI(kAddRI, 7, 8).I(kLeave, 0);
  // The argument pushed last is nearest the frame: [r6+8] is 2 and [r6+12] is 40, which gives 42.
  a.Bind(f).I(kEnter, 8).RI(kLdFrL, 1, 8).RI(kLdFrL, 2, 12).R(kAddRR, 1, 2);
  a.R(kMovRR, 0, 1).RI(kMovRI, 3, 0).RI(kStFrL, 0, static_cast<uint32_t>(-24), 1);
  a.I(kLeave, 8).Op(kRet);
  a.Install();
  const uint32_t top = C().r[7];
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[0], 42u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(C().r[i], static_cast<uint32_t>(i)) << i;
  EXPECT_EQ(C().r[7], top);
}

TEST_F(VmTest, RetOfMinusOneEndsTheContext) {
  Asm a(ctx_);
  // As a thread function finds it: the return address -1 below an argument.
  a.I(kPushI, 5).I(kPushI, 0xFFFFFFFFu).Op(kRet).RI(kMovRI, 1, 1);
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[1], 0u);
}

TEST_F(VmTest, RuntimeErrorsReportKillAndStop) {
  struct Program {
    const char* text;
    void (*build)(Asm&, ScriptAddr);
  };
  const Program programs[] = {
      {"０で除算しました", [](Asm& a, ScriptAddr) { a.RI(kMovRI, 1, 5).RI(kMovRI, 2, 0).R(kDiv, 1, 2); }},
      {"０で除算しました", [](Asm& a, ScriptAddr) { a.RI(kMovRI, 2, 0).R(kMod, 1, 2); }},
      {"プログラム領域をオーバーしました", [](Asm& a, ScriptAddr) { a.RI(kMovRI, 2, 0).R(kCallR, 2, 2); }},
      {"スタック領域をオーバーしました", [](Asm& a, ScriptAddr) { a.R(kPop, 1, 7); }},  // pop at the top
      {"スタック領域をオーバーしました",
       [](Asm& a, ScriptAddr) {
         Asm::Label loop = a.NewLabel();
         a.Bind(loop).I(kPushI, 1).J(kJmp, loop);  // runs below the stack base
       }},
      {"不正な命令コードが現れました", [](Asm& a, ScriptAddr) { a.Byte(92); }},
      {"不正な命令コードが現れました", [](Asm& a, ScriptAddr) { a.Byte(255); }},
      {"不正なメモリアクセスです", [](Asm& a, ScriptAddr) { a.RI(kLdAbsL, 1, 0); }},
      {"不正なメモリアクセスです", [](Asm& a, ScriptAddr) { a.RI(kMovRI, 1, 0xFFFFFFF0u).R(kStIndL, 1, 1); }},
      {"不正なメモリアクセスです", [](Asm& a, ScriptAddr) { a.I(kJmp, 0x100); }},  // fetch below 64 KiB
      {"スタック領域をオーバーしました",  // stack pointer moved by hand
       [](Asm& a, ScriptAddr) { a.RI(kMovRI, 7, 8).I(kPushI, 1); }},
      {"不正なメモリアクセスです",  // the context's own stack base overwritten
       [](Asm& a, ScriptAddr c) {
         // The two stores change the context's own record so that r7 = 0x20 no longer counts as a
         // stack overrun, unlike r7 = 8 in the program before. The push then has to fail at the
         // memory access itself.
         a.RI(kMovRI, 1, 0).RI(kStAbsL, 0, c + 20, 1).RI(kMovRI, 1, 0x7FFFFFF0).RI(kStAbsL, 0, c + 28, 1);
         a.RI(kMovRI, 7, 0x20).I(kPushI, 1);
       }},
  };
  for (const Program& p : programs) {
    ErrorCapture errors(1);
    SetStopFlag(false);
    // Each program needs its own context and a cleared stop flag, since the one before was killed
    // and set the flag.
    ScriptAddr c = CreateContext(256, 256);
    Asm a(c);
    p.build(a, c);
    a.Install();
    test::RunToEnd(c);
    EXPECT_EQ(ContextAt(c)->state, kKilled) << p.text;
    EXPECT_TRUE(IsStopSet()) << p.text;
    EXPECT_EQ(errors.Texts(), std::vector<std::string>{p.text});
    FreeContext(c);
  }
}

TEST_F(VmTest, TopmostStackWordCanBePushedButNotPoppedPastTop) {
  ErrorCapture errors(1);
  Asm a(ctx_);
  a.I(kPushI, 9).R(kPop, 1, 7).I(kLeave, 0);
  a.Install();
  test::RunToEnd(ctx_);
  // push moves r7 to S - 4 (fine); the pop brings it back to S, which fails.
  EXPECT_EQ(C().state, kKilled);
  EXPECT_EQ(errors.Texts(), std::vector<std::string>{"スタック領域をオーバーしました"});
}

TEST(VmContextTest, CreateCloneAndFreeKeepTheReferenceCount) {
  const uint64_t before = Mem().LiveBytes();
  ScriptAddr c = CreateContext(100, 512);
  VmContext& v = *ContextAt(c);
  EXPECT_EQ(v.pc, v.program_base);
  EXPECT_EQ(v.ref_count, v.program_base + 100);
  EXPECT_EQ(v.r[7], v.stack_base + 512);
  EXPECT_EQ(v.program_size, 100);
  EXPECT_EQ(v.stack_size, 512);
  uint32_t count;
  Mem().Read32(v.ref_count, count);
  EXPECT_EQ(count, 1u);

  // A stack size of 0 takes over the original's 512 bytes; both clones share its program area,
  // raising the count from 1 to 3.
  ScriptAddr k = CloneContext(c, 0);
  ScriptAddr k2 = CloneContext(c, 2048);
  EXPECT_EQ(ContextAt(k)->stack_size, 512);
  EXPECT_EQ(ContextAt(k2)->stack_size, 2048);
  EXPECT_EQ(ContextAt(k)->program_base, v.program_base);
  Mem().Read32(v.ref_count, count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(CloneContext(0, 0), 0u);

  FreeContext(c);  // the area stays for the clones
  // Adding 0 reads the count: 3 less the freed original is 2.
  EXPECT_EQ(AddProgramReference(k, 0), 2);
  FreeContext(k);
  FreeContext(k2);
  EXPECT_EQ(Mem().LiveBytes(), before);
}

TEST(VmContextTest, FreeingAnOverwrittenRecordFreesWhatWasAllocated) {
  const uint64_t before = Mem().LiveBytes();
  ScriptAddr victim = Mem().Allocate(64, true);
  ScriptAddr c = CreateContext(64, 64);
  VmContext& v = *ContextAt(c);
  v.program_base = victim;  // a script wrote its own record
  v.stack_base = victim;
  v.ref_count = 0;
  // FreeContext must go by what was allocated, not by the record's fields. The victim block
  // keeping its 64 bytes shows that it was not freed, and the final byte count shows that the real
  // areas were.
  FreeContext(c);
  EXPECT_EQ(Mem().BlockSize(victim), 64u);
  Mem().Free(victim);
  EXPECT_EQ(Mem().LiveBytes(), before);
}

TEST(VmExternalDataTest, AllocateReplaceAndFree) {
  EXPECT_EQ(AllocExternalData(0), 1);
  EXPECT_EQ(ExternalDataAddress(), 0u);
  EXPECT_EQ(AllocExternalData(4096), 1);
  EXPECT_EQ(ExternalDataSize(), 4096u);
  // v starts at 1, so the 0 must come from the block's last word, at 4096 - 4.
  uint32_t v = 1;
  Mem().Read32(ExternalDataAddress() + 4092, v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(FreeExternalData(), 1);
  EXPECT_EQ(ExternalDataSize(), 0u);
}

TEST(VmEncodingTest, InstructionLengths) {
  const int one[] = {0, 38};
  const int five[] = {32, 34, 35, 36, 49, 50, 51, 52, 53, 54, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83};
  const int six[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 22, 23, 24, 25, 26, 27, 39, 40, 56, 59, 61};
  int expected[256];
  // Opcodes below 92 default to two bytes and the rest to 0, meaning no such instruction; the
  // lists then replace the exceptions, so this loop has to come first. Bytes 92 and 255 are also
  // the ones RuntimeErrorsReportKillAndStop expects to be refused.
  for (int i = 0; i < 256; ++i) expected[i] = i < 92 ? 2 : 0;
  for (int i : one) expected[i] = 1;
  for (int i : five) expected[i] = 5;
  for (int i : six) expected[i] = 6;
  expected[1] = 3;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(InstructionLength(static_cast<uint8_t>(i)), expected[i]) << i;
}

}  // namespace
}  // namespace qelm
