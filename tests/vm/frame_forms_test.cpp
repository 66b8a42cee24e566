// Frame-relative and one-register forms: every width of the d(r6) loads,
// stores and zero tests, lea, and the register nibbles of call and xchg.
#include <gtest/gtest.h>

#include "support/vm_asm.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm {
namespace {

using test::Asm;

class FrameFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStopFlag(false);
    SetBuiltinHook(NullBuiltinHook);
    ctx_ = CreateContext(4096, 1024);
    ASSERT_NE(ctx_, 0u);
    data_ = Mem().Allocate(64, true);
    ASSERT_NE(data_, 0u);
    frame_ = data_ + 32;  // r6; the tests address below and above it
  }
  void TearDown() override {
    Mem().Free(data_);
    FreeContext(ctx_);
    SetStopFlag(false);
  }
  VmContext& C() { return *ContextAt(ctx_); }
  // A new context for each program, so that every case starts running.
  Asm Fresh() {
    FreeContext(ctx_);
    ctx_ = CreateContext(4096, 1024);
    return Asm(ctx_);
  }
  void Run(Asm& a) {
    a.I(kLeave, 0);
    a.Install();
    test::RunToEnd(ctx_);
    ASSERT_EQ(C().state, kEnded);
  }
  ScriptAddr ctx_ = 0, data_ = 0, frame_ = 0;
};

TEST_F(FrameFormsTest, LoadsOfEveryWidthReadR6PlusDisplacement) {
  Mem().Write32(frame_ - 8, 0xFFFF8081u);
  Mem().Write32(frame_ + 4, 0x7F);
  const struct {
    Opcode op;
    uint32_t d, expected;
  } cases[] = {
      {kLdFrB, static_cast<uint32_t>(-8), 0x81u},       {kLdFrSB, static_cast<uint32_t>(-8), 0xFFFFFF81u},
      {kLdFrW, static_cast<uint32_t>(-8), 0x8081u},     {kLdFrSW, static_cast<uint32_t>(-8), 0xFFFF8081u},
      {kLdFrL, static_cast<uint32_t>(-8), 0xFFFF8081u}, {kLdFrSB, 4, 0x7Fu},
      {kLea, static_cast<uint32_t>(-8), frame_ - 8},    {kLea, 4, frame_ + 4},
  };
  for (const auto& t : cases) {
    Asm a = Fresh();
    a.RI(kMovRI, 6, frame_).RI(kMovRI, 3, 0x55).RI(t.op, 3, t.d, 5);
    Run(a);
    EXPECT_EQ(C().r[3], t.expected) << int{t.op} << " d=" << static_cast<int32_t>(t.d);
    EXPECT_EQ(C().r[6], frame_);
  }
}

TEST_F(FrameFormsTest, StoresWriteTheLowBitsOfTheSourceAtR6PlusDisplacement) {
  const struct {
    Opcode op;
    uint32_t expected;
  } cases[] = {{kStFrB, 0xAAAAAA44u}, {kStFrW, 0xAAAA3344u}, {kStFrL, 0x11223344u}};
  for (const auto& t : cases) {
    Mem().Write32(frame_ - 12, 0xAAAAAAAAu);
    Asm a = Fresh();
    a.RI(kMovRI, 6, frame_).RI(kMovRI, 2, 0x11223344u).RI(t.op, 0, static_cast<uint32_t>(-12), 2);
    Run(a);
    uint32_t v = 0;
    Mem().Read32(frame_ - 12, v);
    EXPECT_EQ(v, t.expected) << int{t.op};
  }
}

TEST_F(FrameFormsTest, ZeroTestsAtR6PlusDisplacementReadTheirWidth) {
  Mem().Write32(frame_ + 8, 0x01000100u);  // byte 0 zero, 16 bits not, 32 bits not
  Mem().Write32(frame_ + 12, 0x10000u);    // byte and 16 bits zero, 32 bits not
  const struct {
    Opcode op;
    uint32_t d;
    uint8_t z;
  } cases[] = {
      {kZeroFrB, 8, 1}, {kZeroFrW, 8, 0}, {kZeroFrL, 8, 0},
      {kZeroFrB, 12, 1}, {kZeroFrW, 12, 1}, {kZeroFrL, 12, 0},
      {kZeroFrL, 16, 1},
  };
  for (const auto& t : cases) {
    Asm a = Fresh();
    // cmp 1, 2 leaves Z = 0 and L = B = 1; the zero test changes Z alone.
    a.RI(kMovRI, 6, frame_).RI(kMovRI, 1, 1).RI(kCmpRI, 1, 2).I(t.op, t.d);
    Run(a);
    EXPECT_EQ(C().z, t.z) << int{t.op} << " d=" << t.d;
    EXPECT_EQ(C().l, 1);
    EXPECT_EQ(C().b, 1);
  }
}

TEST_F(FrameFormsTest, CallThroughARegisterTakesTheHighNibble) {
  Asm a(ctx_);
  Asm::Label f = a.NewLabel(), start = a.NewLabel();
  a.J(kJmp, start);
  a.Bind(f).RI(kMovRI, 3, 7).Op(kRet);
  // The word pushed first keeps ret's pop below the top of the stack.
  a.Bind(start).I(kPushI, 0).RI(kMovRI, 1, 0).RI(kMovRI, 2, a.LabelAddress(f));
  a.R(kCallR, 1, 2).I(kLeave, 0);  // rD (r1) is 0, rS (r2) the target
  a.Install();
  test::RunToEnd(ctx_);
  EXPECT_EQ(C().state, kEnded);
  EXPECT_EQ(C().r[3], 7u);
}

}  // namespace
}  // namespace qelm
