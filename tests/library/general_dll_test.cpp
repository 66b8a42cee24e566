/*
 * Loads a small plug-in library and drives it through the script builtins that load, look up, call
 * and unload DLLs. A load gives a slot number, the slot and an export name give a handle, and the
 * handle goes first in a call, ahead of the plug-in's own arguments. Loaded slots outlast the
 * fixture object, so its tear-down frees them all after each DLL test. The last test needs no
 * plug-in and checks the host record by itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config.h"
#include "library/dll_calls.h"
#include "library/general_run.h"
#include "support/general_calls.h"
#include "support/vm_asm.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
#include "vm/host_info.h"
#include "vm/stop_flags.h"
#include "vm/vm.h"

namespace qelm::test {
namespace {

// The test plug-in under the name a title gives it: "<name>.dll".
std::string PluginDllName() {
  // The last three characters are taken to be ".so", so "dir/p.so" becomes "dir/p.dll" and the
  // loader has to find the real file from that.
  std::string path = QELM_TEST_PLUGIN;
  return path.substr(0, path.size() - 3) + ".dll";
}

class DllBuiltins : public GeneralBuiltinsTest {
 protected:
  // The signed cast turns the failure value 0xFFFFFFFF into -1, so a failed load stops the test
  // here.
  void SetUp() override {
    GeneralBuiltinsTest::SetUp();
    slot_ = static_cast<int32_t>(CallBuiltin("dll_load", {scratch_.Text(PluginDllName())}));
    ASSERT_GE(slot_, 0);
  }
  void TearDown() override { FreeAllDlls(); }
  uint32_t Proc(const char* name) {
    return CallBuiltin("dll_proc", {static_cast<uint32_t>(slot_), scratch_.Text(name)});
  }
  ScriptScratch scratch_;
  int32_t slot_ = -1;
};

TEST_F(DllBuiltins, CallsPassZeroToEightArgumentsInOrder) {
  // Each export reads its arguments as decimal digits, so three arguments 1, 2, 3 must give 123; a
  // reversed order would give 321. With no arguments the answer is 42.
  const uint32_t expected[] = {42, 1, 12, 123, 1234, 12345, 123456, 1234567, 12345678};
  for (uint32_t n = 0; n <= 8; ++n) {
    const uint32_t f = Proc(("plug_f" + std::to_string(n)).c_str());
    ASSERT_NE(f, 0u) << n;
    std::vector<uint32_t> args{f};
    for (uint32_t i = 1; i <= n; ++i) args.push_back(i);
    EXPECT_EQ(CallBuiltin("dll_call", args), expected[n]) << n;
  }
  EXPECT_EQ(CallBuiltin("dll_call", {Proc("plug_negative"), 5}), static_cast<uint32_t>(-5));
}

TEST_F(DllBuiltins, BadHandlesAndCallsGiveZero) {
  EXPECT_EQ(CallBuiltin("dll_call", {0, 1}), 0u);
  EXPECT_EQ(CallBuiltin("dll_call", {0x12345678, 1}), 0u);  // an invented handle
  EXPECT_EQ(CallBuiltin("dll_call", {Proc("plug_f0")}, false), 0u);  // no clean-up instruction
  EXPECT_EQ(Proc("no_such_export"), 0u);
  EXPECT_EQ(CallBuiltin("dll_proc", {static_cast<uint32_t>(slot_), 0}), 0u);
  EXPECT_EQ(CallBuiltin("dll_proc", {300, scratch_.Text("plug_f0")}), 0u);
  // The handle is fetched while the library is loaded, so the call after the unload uses a
  // once-valid handle and not an invented one.
  const uint32_t f = Proc("plug_f1");
  EXPECT_EQ(CallBuiltin("dll_unload", {static_cast<uint32_t>(slot_)}), 1u);
  EXPECT_EQ(CallBuiltin("dll_call", {f, 7}), 0u);  // stale after the unload
  EXPECT_EQ(CallBuiltin("dll_unload", {static_cast<uint32_t>(slot_)}), 0u);
  EXPECT_EQ(CallBuiltin("dll_unload", {256}), 0u);
  EXPECT_EQ(CallBuiltin("dll_unload", {static_cast<uint32_t>(-1)}), 0u);
  EXPECT_EQ(CallBuiltin("dll_load", {scratch_.Text("no-such-plugin.dll")}), static_cast<uint32_t>(-1));
}

TEST_F(DllBuiltins, SlotsAreTakenLowestFirstUpToTwoHundredFiftySix) {
  std::vector<int32_t> slots;
  // The fixture already holds one slot, so the loop starts at 1 and fills the rest. Loading the
  // same file again takes a new slot each time.
  for (int i = 1; i < kDllSlots; ++i) slots.push_back(static_cast<int32_t>(CallBuiltin("dll_load", {scratch_.Text(PluginDllName())})));
  EXPECT_EQ(slots.front(), slot_ + 1);
  EXPECT_EQ(slots.back(), kDllSlots - 1);
  EXPECT_EQ(CallBuiltin("dll_load", {scratch_.Text(PluginDllName())}), static_cast<uint32_t>(-1));
  // With the table full, slot 3 is the one hole, and the next load must fill it.
  EXPECT_EQ(CallBuiltin("dll_unload", {3}), 1u);
  EXPECT_EQ(CallBuiltin("dll_load", {scratch_.Text(PluginDllName())}), 3u);
}

// A bare name is found in the current directory, in any case, as ".so".
TEST_F(DllBuiltins, BareNameLoadsFromTheCurrentDirectory) {
  TempWorkDir dir;
  // The file on disk differs from the requested name in both case and extension.
  std::filesystem::copy_file(QELM_TEST_PLUGIN, dir.File("Helper.so"));
  const uint32_t slot = CallBuiltin("dll_load", {scratch_.Text("HELPER.DLL")});
  ASSERT_NE(slot, static_cast<uint32_t>(-1));
  const uint32_t f = CallBuiltin("dll_proc", {slot, scratch_.Text("plug_f2")});
  EXPECT_EQ(CallBuiltin("dll_call", {f, 4, 2}), 42u);
}

// The plug-in reaches the host's flags and script memory through HostInfo.
TEST_F(DllBuiltins, PluginUsesTheHostRecord) {
  SetStopFlag(true);
  EXPECT_EQ(CallBuiltin("dll_call", {Proc("plug_stop_flag")}), 1u);
  SetStopFlag(false);
  EXPECT_EQ(CallBuiltin("dll_call", {Proc("plug_stop_flag")}), 0u);
  ScriptScratch s;
  // The plug-in also stores its sum, 1 + 2 + 3 = 6, in the byte after the three it reads, so the
  // buffer needs room beyond them.
  const uint32_t buffer = s.Text("\x01\x02\x03", 8);
  EXPECT_EQ(CallBuiltin("dll_call", {Proc("plug_sum_bytes"), buffer, 3}), 6u);
  EXPECT_EQ(BytesAt(buffer + 3, 1)[0], 6);
  EXPECT_EQ(static_cast<int32_t>(CallBuiltin("dll_call", {Proc("plug_width")})), Config().width);
}

// Through the interpreter and the dispatcher: the count comes from the
// clean-up instruction after the call of the builtin's stub.
TEST_F(DllBuiltins, CallFromByteCodeCountsItsArgumentWords) {
  // The hook must be in place before the slice runs, or the trap in the stub would not reach the
  // dispatcher.
  SetBuiltinHook(DispatchBuiltin);
  const ScriptAddr context = CreateContext(256, 4096);
  ASSERT_NE(context, 0u);
  Asm code(context);
  const Asm::Label stub = code.NewLabel();
  // Arguments are pushed last first, which leaves the handle on top as the first word. The
  // clean-up of 16 bytes stands for four words: the handle and three arguments.
  code.I(kPushI, 3).I(kPushI, 2).I(kPushI, 1).I(kPushI, Proc("plug_f3")).J(kCallA, stub).RI(kAddRI, 7, 16);
  code.Bind(stub).Trap(static_cast<uint16_t>(FindBuiltin("dll_call"))).Op(kRet);
  code.Install();
  RunSlice(context);
  EXPECT_EQ(ContextAt(context)->r[0], 123u);
  FreeContext(context);
  SetBuiltinHook(NullBuiltinHook);
}

TEST(HostInfo, RecordHoldsFlagsScreenAndMemoryBase) {
  HostInfo info{};
  EXPECT_EQ(SendHostMessage(kWmHostInfo, reinterpret_cast<uintptr_t>(&info), 0), 0u);
  EXPECT_EQ(info.stop_flag, GlobalStopFlagAddress());
  EXPECT_EQ(info.active_flag, AppActiveFlagAddress());
  EXPECT_EQ(info.width, Config().width);
  EXPECT_EQ(info.height, Config().height);
  EXPECT_EQ(info.depth, Config().depth);
  EXPECT_EQ(info.memory_base, reinterpret_cast<uintptr_t>(Mem().Base()));
  EXPECT_EQ(SendHostMessage(kWmHostInfo, 0, 0), 0u);  // a null record: nothing
  EXPECT_EQ(kWmHostInfo, 0x400u + 200u);
  // The gateway's record in script memory holds the same seven words.
  ScriptScratch s;
  const uint32_t record = s.Buffer(kHostInfoBytes);
  // The comparison is byte for byte, so the order and width of the fields must agree with
  // HostInfo, not just the values.
  FillHostInfo(record);
  EXPECT_EQ(std::memcmp(Mem().Span(record, kHostInfoBytes), &info, kHostInfoBytes), 0);
}

}  // namespace
}  // namespace qelm::test
