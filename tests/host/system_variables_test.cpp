// getsystem and setsystem: the table of system variables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/config.h"
#include "graphics/color.h"
#include "graphics/sprites.h"
#include "host/builtin_families.h"
#include "host/system_variables.h"
#include "platform/cpu_info.h"
#include "platform/sdl_window.h"
#include "support/builtin_caller.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

// Scripts read and write the system variables by name, and these tests check each answer against
// the host state behind it. A set answers 1 when it took effect and 0 when it was refused, while a
// get of an unknown name also answers 0, so a zero alone does not tell an unknown name from a zero
// value. The configuration, color mapping and video state belong to the process, so tests that
// change them set them back at the end.
class SystemVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallAllBuiltins(); }
  int32_t Get(const char* name) { return call.Call("getsystem", {call.Text(name)}); }
  int32_t Set(const char* name, int32_t v) {
    return call.Call("setsystem", {call.Text(name), static_cast<uint32_t>(v)});
  }
  test::BuiltinCaller call;
};

TEST_F(SystemVariablesTest, NamesAreLookedUpIgnoringCaseInTableOrder) {
  // The position in this list is the expected table index. A variable added to the table must be
  // added here at the same place, or the loop runs past the list.
  const char* names[] = {"fullscreen", "width",      "height",   "depth",    "cpu_clock",
                         "cpu_vender", "cpu_support", "os_platform", "os_major", "os_minor",
                         "os_build",   "pause",      "color_mapping", "sp_count"};
  for (int i = 0; i < kSystemVariableCount; ++i) {
    EXPECT_EQ(FindSystemVariable(names[i]), i);
    std::string upper = names[i];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindSystemVariable(upper.c_str()), i);
  }
  // The table has only the spelling "cpu_vender"; the usual one is no alias.
  EXPECT_EQ(FindSystemVariable("cpu_vendor"), -1);
  EXPECT_EQ(FindSystemVariable(nullptr), -1);
  EXPECT_EQ(FindSystemVariable(""), -1);
}

TEST_F(SystemVariablesTest, UnknownAndNullNamesGiveZero) {
  EXPECT_EQ(Get("nothing"), 0);
  EXPECT_EQ(Set("nothing", 5), 0);
  EXPECT_EQ(call.Call("getsystem", {0}), 0);
  EXPECT_EQ(call.Call("setsystem", {0, 1}), 0);
}

TEST_F(SystemVariablesTest, ProcessorAndSystemRecords) {
  EXPECT_EQ(Get("cpu_vender"), GetCpuVendor());
  // The builtin's answer is signed, so a word with its top bit set would come back negative; the
  // cast restores it for the comparison.
  EXPECT_EQ(static_cast<uint32_t>(Get("cpu_support")), GetCpuFeatures());
  EXPECT_EQ(static_cast<uint32_t>(Get("os_platform")), GetOsVersion().platform_id);
  EXPECT_EQ(static_cast<uint32_t>(Get("OS_Major")), GetOsVersion().major);
  EXPECT_EQ(static_cast<uint32_t>(Get("os_minor")), GetOsVersion().minor);
  EXPECT_EQ(static_cast<uint32_t>(Get("os_build")), GetOsVersion().build);
  EXPECT_EQ(static_cast<uint32_t>(Get("sp_count")), CountSprites());
}

TEST_F(SystemVariablesTest, ReadOnlyVariablesRefuseToBeSet) {
  for (const char* name : {"width", "height", "depth", "cpu_vender", "cpu_support", "os_platform", "os_major",
                           "os_minor", "os_build", "sp_count"})
    EXPECT_EQ(Set(name, 7), 0) << name;
}

TEST_F(SystemVariablesTest, PauseAndColorMappingAreSetAndKept) {
  // Starting from 1 makes the change to 0 visible.
  Config().pause = 1;
  EXPECT_EQ(Set("Pause", 0), 1);
  EXPECT_EQ(Config().pause, 0);
  EXPECT_EQ(Get("pause"), 0);
  EXPECT_EQ(Set("color_mapping", 1), 1);
  // The script's value must reach the graphics code's own switch, not just read back.
  EXPECT_TRUE(ColorMappingOn());
  EXPECT_EQ(Get("COLOR_MAPPING"), 1);
  EXPECT_EQ(Set("color_mapping", 0), 1);
  EXPECT_EQ(Get("color_mapping"), 0);
  Config().pause = 1;
}

TEST_F(SystemVariablesTest, DesktopModeComesFromTheDisplay) {
  EXPECT_EQ(Get("width"), 0);  // no display device yet
  // SDL picks its driver when video starts, so the variable must be set first. The width check
  // above must also come before the start, while there is no display to ask.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_TRUE(StartVideo());
  // SDL's dummy display: 1024 x 768 in a 4-byte format.
  EXPECT_EQ(Get("width"), 1024);
  EXPECT_EQ(Get("height"), 768);
  EXPECT_EQ(Get("depth"), 32);
  // Later tests again find no display device.
  StopVideo();
}

TEST_F(SystemVariablesTest, FullScreenInItsCurrentStateChangesNothing) {
  EXPECT_EQ(Get("FULLSCREEN"), 0);
  // Asking for the state already in force answers 0, just like a refusal, so a script cannot take
  // 0 here as a failed switch.
  EXPECT_EQ(Set("fullscreen", 0), 0);
  EXPECT_EQ(Get("fullscreen"), 0);
}

}  // namespace
}  // namespace qelm
