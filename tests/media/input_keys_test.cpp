// getkey in both forms of the "Input" setting, and the typed characters,
// driven by events pushed into SDL's queue under the dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/sdl_window.h"
#include "support/builtin_caller.h"
#include "support/title_run.h"

namespace qelm {
namespace {

using test::TitleRun;

// Keys are pushed as SDL events addressed to the main window, a running title takes them in, and
// getkey or key_get is asked what arrived. GetKey lets the run work for a while before it reads,
// so queued events are seen by the call. With "Input=0" the 256 bytes are indexed by virtual key
// and carry a toggle bit; with "Input=1" they are indexed by scan code and hold 0x80 or 0.
void PushKey(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = MainWindowSdlId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  SDL_PushEvent(&e);
}

class InputKeysTest : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    run_ = std::make_unique<TitleRun>(config);
    ASSERT_TRUE(run_->Start());
    buffer_ = call_.Block(256);
  }
  // getkey's answer and the 256 bytes it left.
  std::string GetKey(int32_t* result = nullptr) {
    run_->RunFor(20);
    // A byte that getkey does not write keeps 0x55 and fails the comparisons with whole buffers.
    Mem().WriteRaw(buffer_, std::string(256, '\x55').data(), 256);
    const int32_t r = call_.Call("getkey", {buffer_});
    if (result) *result = r;
    return call_.Bytes(buffer_, 256);
  }
  std::unique_ptr<TitleRun> run_;
  test::BuiltinCaller call_;
  ScriptAddr buffer_ = 0;
};

// The cast to unsigned matters where char is signed: 0x81 would otherwise come out as -127.
uint8_t At(const std::string& keys, int code) { return static_cast<uint8_t>(keys[static_cast<size_t>(code)]); }

TEST_F(InputKeysTest, WithoutInputKeysAreVirtualKeysWithTheirToggleState) {
  Start("Input=0\n");
  int32_t result = 0;
  std::string keys = GetKey(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(At(keys, 'A'), 0);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_KP_4, true);
  PushKey(SDL_SCANCODE_F1, true);
  keys = GetKey();
  // Bit 0x80 means down and bit 0x01 flips at each press, so A reads 0x81, then 0x01 after the
  // release and 0x80 at the second press.
  EXPECT_EQ(At(keys, 'A'), 0x81);   // down, toggled by its first press
  EXPECT_EQ(At(keys, 0x10), 0x80);  // Shift, either side
  EXPECT_EQ(At(keys, 0xA0), 0x81);  // the left Shift itself
  EXPECT_EQ(At(keys, 0x64), 0x81);  // keypad 4
  EXPECT_EQ(At(keys, 0x70), 0x81);  // F1
  PushKey(SDL_SCANCODE_A, false);
  keys = GetKey();
  EXPECT_EQ(At(keys, 'A'), 0x01);
  PushKey(SDL_SCANCODE_A, true);
  keys = GetKey();
  EXPECT_EQ(At(keys, 'A'), 0x80);
}

TEST_F(InputKeysTest, MouseButtonsAreVirtualKeysToo) {
  Start("Input=0\n");
  PushSyntheticButton(true, 2, 1, 10, 10);
  std::string keys = GetKey();
  // Masked to the down bit, as the toggle bit is not the point here.
  EXPECT_EQ(At(keys, 0x02) & 0x80, 0x80);
  EXPECT_EQ(At(keys, 0x01) & 0x80, 0);
  PushSyntheticButton(false, 2, 1, 10, 10);
  keys = GetKey();
  EXPECT_EQ(At(keys, 0x02) & 0x80, 0);
}

TEST_F(InputKeysTest, WithInputKeysAreScanCodes) {
  Start("Input=1\n");
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_UP, true);
  PushKey(SDL_SCANCODE_RCTRL, true);
  PushKey(SDL_SCANCODE_INTERNATIONAL3, true);
  int32_t result = 0;
  const std::string keys = GetKey(&result);
  EXPECT_EQ(result, 1);
  // Comparing the full buffer also shows that no other key reads as down and that no toggle bits
  // appear.
  std::string expected(256, '\0');
  for (int code : {0x1E, 0xC8, 0x9D, 0x7D}) expected[static_cast<size_t>(code)] = '\x80';
  EXPECT_EQ(keys, expected);
}

TEST_F(InputKeysTest, TheKeyboardDeviceIsLostWhileTheWindowIsInactive) {
  Start("Input=1\nPause=0\n");
  PushKey(SDL_SCANCODE_A, true);
  PushSyntheticWindowEvent(WindowEventKind::kFocusLost);
  int32_t result = 1;
  // While the focus is away the call fails and zeroes the buffer, although A was pressed and not
  // released; once the focus is back A reads as down again.
  EXPECT_EQ(GetKey(&result), std::string(256, '\0'));
  EXPECT_EQ(result, 0);
  PushSyntheticWindowEvent(WindowEventKind::kFocusGained);
  const std::string keys = GetKey(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(At(keys, 0x1E), 0x80);
}

TEST_F(InputKeysTest, TypedShiftJisComesBackByteByByteSignExtended) {
  Start("");
  EXPECT_EQ(call_.Call("key_get", {}), 0);
  PushSyntheticText("aあ");
  run_->RunFor(30);
  EXPECT_EQ(call_.Call("key_get", {}), 'a');
  // "あ" is 0x82 0xA0 in Shift-JIS, so two calls return -126 and -96. A 0 stands for nothing left
  // to read.
  EXPECT_EQ(call_.Call("key_get", {}), static_cast<int8_t>(0x82));
  EXPECT_EQ(call_.Call("key_get", {}), static_cast<int8_t>(0xA0));
  EXPECT_EQ(call_.Call("key_get", {}), 0);
  PushSyntheticText("xyz");
  run_->RunFor(30);
  // Drops the three characters still waiting.
  EXPECT_EQ(call_.Call("key_init", {}), 1);
  EXPECT_EQ(call_.Call("key_get", {}), 0);
}

TEST_F(InputKeysTest, AFullRingKeepsTheLast511Characters) {
  Start("");
  std::string typed;
  for (int i = 0; i < 513; ++i) typed += static_cast<char>('a' + i % 26);
  // Sent in pieces of 16 characters, more than the ring holds in total: of 513 the two oldest are
  // lost.
  for (size_t i = 0; i < typed.size(); i += 16) PushSyntheticText(typed.substr(i, 16));
  run_->RunFor(50);
  std::string got;
  // Reads until the 0 of an empty ring, which works because the typed text is made of letters.
  for (int32_t c; (c = call_.Call("key_get", {})) != 0;) got += static_cast<char>(c);
  EXPECT_EQ(got, typed.substr(2));
}

TEST(InputKeysFailureTest, ANullBufferGivesZero) {
  TitleRun run;
  ASSERT_TRUE(run.Start());
  test::BuiltinCaller call;
  EXPECT_EQ(call.Call("getkey", {0}), 0);
}

}  // namespace
}  // namespace qelm
