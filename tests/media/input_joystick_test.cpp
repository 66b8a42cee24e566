// getjoy in both forms of the "Input" setting, on SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include "media/input_devices.h"
#include "support/builtin_caller.h"
#include "support/title_run.h"

namespace qelm {
namespace {

using test::TitleRun;

// Checks how joystick readings reach scripts, first as plain arithmetic on raw axis values, then
// through getjoy on a virtual SDL joystick. The fixture attaches the device, a TitleRun started
// with "Input" on or off reads it, and getjoy leaves two axes and a button mask in a 12-byte
// record. The last test uses no virtual device and watches when SDL's joystick part starts and
// stops.
TEST(JoystickAxisTest, DeviceAxesHaveADeadZoneOfHalfTheAxis) {
  // The cases fit the distance past 16383 or -16384, times 1000, over 16384, cut towards zero.
  // 20000 is 3617 past the edge and gives 220; 16400 is 17 past and gives 1, but -16400 is just 16
  // past and gives 0.
  const struct {
    int32_t raw, value;
  } cases[] = {{0, 0},          {16383, 0},      {-16384, 0},    {16384, 0},     {16400, 1},
               {24575, 500},    {32767, 1000},   {-32768, -1000}, {-24576, -500}, {-16385, 0},
               {-16400, -0},    {20000, 220}};
  for (const auto& c : cases) EXPECT_EQ(DeviceAxisValue(c.raw), c.value) << c.raw;
}

TEST(JoystickAxisTest, CalibratedAxesFollowTheQuarterRange) {
  // The outer quarters of the range carry the scale and the middle half gives 0. In 0..100 the
  // lower edge is 25, so 10 gives -15 * 1000 / 25 = -600. The last two ranges are too narrow to
  // have a quarter and give 0.
  const struct {
    uint32_t v, min, max;
    int32_t value;
  } cases[] = {
      {0, 0, 65535, -1000},     {65535, 0, 65535, 1000},  {32767, 0, 65535, 0},
      {16384, 0, 65535, 0},     {16383, 0, 65535, 0},   {49151, 0, 65535, 0},
      {49152, 0, 65535, 0},     {49160, 0, 65535, 0},     {57000, 0, 65535, 479},
      {0, 0, 100, -1000},       {100, 0, 100, 1000},      {10, 0, 100, -600},
      {50, 0, 100, 0},          {5, 0, 3, 0},             {2, 2, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CalibratedAxisValue(c.v, c.min, c.max), c.value) << c.v << " " << c.max;
}

class InputJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Two axes, six buttons and no hat. The device is attached before a run starts, so the run
    // finds it at index 0.
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 0);
    ASSERT_GE(device_, 0) << SDL_GetError();
    stick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(stick_, nullptr);
  }
  void TearDown() override {
    // The run goes first because it may have the joystick open; the test's own handle is closed
    // before the device is detached.
    run_.reset();
    if (stick_) SDL_JoystickClose(stick_);
    SDL_JoystickDetachVirtual(device_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  void Start(const std::string& config) {
    run_ = std::make_unique<TitleRun>(config);
    ASSERT_TRUE(run_->Start());
    record_ = call_.Block(12);
  }
  std::vector<int32_t> GetJoy(uint32_t index, int32_t* result = nullptr) {
    // The 0x55 filling makes a field that getjoy leaves unwritten show up as a wrong value.
    Mem().WriteRaw(record_, std::string(12, '\x55').data(), 12);
    const int32_t r = call_.Call("getjoy", {index, record_});
    if (result) *result = r;
    int32_t w[3] = {};
    Mem().ReadRaw(record_, w, sizeof w);
    return {w[0], w[1], w[2]};
  }
  int device_ = -1;
  SDL_Joystick* stick_ = nullptr;
  std::unique_ptr<TitleRun> run_;
  test::BuiltinCaller call_;
  ScriptAddr record_ = 0;
};

TEST_F(InputJoystickTest, WithInputAxesAreScaledToAThousand) {
  Start("Input=1\n");
  SDL_JoystickSetVirtualAxis(stick_, 0, 32767);
  SDL_JoystickSetVirtualAxis(stick_, 1, -24576);
  SDL_JoystickSetVirtualButton(stick_, 0, 1);
  SDL_JoystickSetVirtualButton(stick_, 5, 1);
  int32_t result = 0;
  // Button n sets bit n: buttons 0 and 5 give 1 + 0x20 = 0x21.
  EXPECT_EQ(GetJoy(0, &result), (std::vector<int32_t>{1000, -500, 0x21}));
  EXPECT_EQ(result, 1);
  // 1000 lies inside the dead zone, so the axis reads as centred.
  SDL_JoystickSetVirtualAxis(stick_, 0, 1000);
  SDL_JoystickSetVirtualButton(stick_, 0, 0);
  EXPECT_EQ(GetJoy(0), (std::vector<int32_t>{0, -500, 0x20}));
}

TEST_F(InputJoystickTest, WithoutInputAxesFollowTheCalibration) {
  Start("Input=0\n");
  SDL_JoystickSetVirtualAxis(stick_, 0, -32768);
  SDL_JoystickSetVirtualAxis(stick_, 1, 0);
  SDL_JoystickSetVirtualButton(stick_, 2, 1);
  int32_t result = 0;
  EXPECT_EQ(GetJoy(0, &result), (std::vector<int32_t>{-1000, 0, 4}));
  EXPECT_EQ(result, 1);
}

TEST_F(InputJoystickTest, MissingJoysticksGiveZeroAndAZeroedRecord) {
  for (const char* config : {"Input=1\n", "Input=0\n"}) {
    Start(config);
    for (uint32_t index : {1u, 4u, static_cast<uint32_t>(-1)}) {
      // Starts at 1 so that the 0 must come from the call.
      int32_t result = 1;
      EXPECT_EQ(GetJoy(index, &result), (std::vector<int32_t>{0, 0, 0})) << config << index;
      EXPECT_EQ(result, 0);
    }
    // Joystick 0 exists here, so the 0 is due to the null record.
    EXPECT_EQ(call_.Call("getjoy", {0, 0}), 0);
    run_.reset();
  }
}

// SDL's joystick scan waits for the first joystick read; the end of the
// run stops what that read started.
TEST(JoystickSetUpTest, TheJoysticksAreScannedAtTheFirstRead) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  for (const char* config : {"Input=1\n", "Input=0\n"}) {
    SCOPED_TRACE(config);
    // Holds just if whatever ran before shut the joystick part down again, the previous round of
    // this loop included.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    auto run = std::make_unique<TitleRun>(config);
    ASSERT_TRUE(run->Start());
    test::BuiltinCaller call;
    const ScriptAddr record = call.Block(12);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    call.Call("getjoy", {0, record});
    EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    run.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
  }
}

}  // namespace
}  // namespace qelm
