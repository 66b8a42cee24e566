// A title's script reading typed characters, key states, the pointer and
// the system variables through the compiler and the window thread.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <sstream>

#include "platform/sdl_window.h"
#include "support/title_run.h"

namespace qelm {
namespace {

using test::TitleRun;

// The key_get loop holds the script until a character arrives, and the later reads happen once
// each. The count is logged as a comparison, so the expected text does not depend on elapsed time.
constexpr const char* kProgram = R"(#include "qelm.h"
void main() {
  char keys[256];
  int point[4];
  int c;
  setcount(1, 0);
  log_out("pause %d", getsystem("PAUSE"));
  while ((c = key_get()) == 0) sleep(1);
  log_out("typed %d", c);
  getkey(keys);
  log_out("A %d", keys[0x41] & 0x80);
  getpoint(point);
  log_out("point %d %d", point[0], point[1]);
  log_out("count %d", getcount(1) >= 0);
  exit();
}
)";

TEST(InputScriptTest, AScriptSeesTypedKeysAndThePointer) {
  TitleRun run("Width=320\nHeight=240\n");
  run.WriteProgram(kProgram);
  ASSERT_TRUE(run.Start());
  // Waits for the "pause" line, which the script logs just before it starts polling for a
  // character.
  ASSERT_TRUE(run.RunUntil([&] { return !run.Log().empty(); }, 5000));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = MainWindowSdlId();
  motion.motion.x = 12;
  motion.motion.y = 34;
  SDL_PushEvent(&motion);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = MainWindowSdlId();
  key.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&key);
  // Pushed last because the character ends the script's loop; the motion and key press must
  // already be queued ahead of it.
  PushSyntheticText("q");
  EXPECT_TRUE(run.RunFor(5000));
  // 113 is the code of 'q'; 128 is the 0x80 bit of entry 0x41, with no key-up pushed to clear it.
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"pause 1", "typed 113", "A 128", "point 12 34", "count 1"}));
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace qelm
