// A title's script playing sounds through the compiler, the builtins and
// the window thread's gateway, with "Sound" set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/sound_fixtures.h"
#include "support/title_run.h"

namespace qelm {
namespace {

using test::TitleRun;

// Reads in binary mode so that the header text reaches the title's directory byte for byte. A file
// that cannot be opened gives an empty string and no error here.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The script names se\ONE.wav while the test writes se/one.wav, so the run also covers backslashes
// and letter case in paths. Slot 0 holds a static sound and slot 1 a stream.
constexpr const char* kProgram = R"qelm(#include "qelm.h"
void main() {
  int r;
  log_out("load %d", snd_load(0, (int)"se\\ONE.wav"));
  log_out("loads %d", snd_loads(1, (int)"se\\three.wav"));
  log_out("len %d", snd_getlen(0));
  log_out("len %d", snd_getlen(1));
  r = snd_play(0, 1);
  log_out("play %d %d", r, snd_isplay(0));
  r = snd_setvol(-1, 50);
  log_out("vol %d %d", r, snd_getvol(0));
  r = snd_setpan(0, -100);
  log_out("pan %d %d", r, snd_getpan(0));
  r = snd_play(1, 0);
  log_out("stream %d %d", r, snd_isplay(1));
  r = snd_pause(-1);
  log_out("pause %d %d", r, snd_isplay(1));
  r = snd_free(-1);
  log_out("free %d %d", r, snd_isplay(0));
  log_out("play %d", snd_play(0, 0));
  exit();
}
)qelm";

// Slot 0 reports length 0 because it is static.
TEST(SoundScriptTest, AScriptLoadsAndPlaysThroughTheGateway) {
  TitleRun run("Width=320\nHeight=240\nSound=1\n");
  run.Write("qelm/qelm.h", ReadFile(QELM_SOURCE_DIR "/include/qelm.h"));
  run.Write("qelm/qelm.c", kProgram);
  run.Write("se/one.wav", test::PcmWave(1, 22050, 16, std::string(44100, '\x10')));
  // Stereo 8-bit at 8000 Hz takes 16000 bytes a second, so 48000 bytes last the 3000 ms that the
  // script logs.
  run.Write("se/three.wav", test::PcmWave(2, 8000, 8, std::string(48000, '\x80')));
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.RunFor(10000));
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"load 1", "loads 1", "len 0", "len 3000", "play 1 1", "vol 1 50",
                                                 "pan 1 -100", "stream 1 1", "pause 1 0", "free 1 0", "play 0"}));
  EXPECT_TRUE(run.Errors().empty());
}

}  // namespace
}  // namespace qelm
