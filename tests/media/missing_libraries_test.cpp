// The video player's and the synthesiser's libraries are opened on first
// use. Without them the runtime runs on: media_open fails as a filter graph
// that cannot be made, the music does not start, and once the library is
// found again the next open works.
#include <gtest/gtest.h>

#include <string>

#include "host/gateway.h"
#include "media/midi_player.h"
#include "media/video_player.h"
#include "platform/fluid_synth.h"
#include "platform/mpv_player.h"
#include "platform/sdl_music_audio.h"
#include "support/builtin_caller.h"
#include "support/error_capture.h"
#include "support/midi_song_writer.h"
#include "support/thread_programs.h"
#include "support/title_run.h"
#include "support/video_clip.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

using test::BuiltinCaller;
using test::ErrorCapture;

constexpr const char* kMissingLibrary = "libqelm-missing-library.so.0";

// The window thread is the test's own, as in a title's run.
class MissingVideoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programs.Add("qelm.c", [](test::Asm& a, test::Asm::Label main) {
      a.Bind(main);
      test::Enter(a);
      test::IdleForever(a);
    });
    ASSERT_TRUE(run.Start());
    clip = run.Dir().Write("clip.y4m", test::Y4mClip(64, 48, 10));
    MpvUseLibrary(kMissingLibrary);
  }
  void TearDown() override {
    call.Call("media_close", {});
    MpvUseLibrary(kMpvLibrary);
  }
  test::ProgramSet programs;
  test::TitleRun run{"Width=320\nHeight=240\n"};
  BuiltinCaller call;
  std::string clip;
};

TEST_F(MissingVideoLibraryTest, OpenFailsAsAGraphThatCannotBeMadeAndTheRestRuns) {
  EXPECT_FALSE(MpvAvailable());
  {
    ErrorCapture errors(1);
    EXPECT_EQ(call.Call("media_open", {call.Text(clip)}), 0);
    const auto shown = errors.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].level, 1u);
    EXPECT_EQ(shown[0].text, "GraphBuilder の作成に失敗しました。");
  }
  EXPECT_FALSE(GetMediaState().open);
  const struct {
    const char* name;
    std::vector<uint32_t> args;
    int expected;
  } cases[] = {{"media_play", {}, 0},  {"media_stop", {}, 0},      {"media_isplay", {}, 0}, {"media_replay", {}, 1},
               {"media_setvol", {50}, 1}, {"media_size", {0}, 1}, {"media_close", {}, 1}};
  for (const auto& c : cases) EXPECT_EQ(call.Call(c.name, c.args), c.expected) << c.name;
  EXPECT_FALSE(run.RunFor(100));  // the title runs on
}

TEST_F(MissingVideoLibraryTest, TheNextOpenWorksOnceTheLibraryIsFound) {
  EXPECT_EQ(call.Call("media_open", {call.Text(clip)}), 0);
  MpvUseLibrary(kMpvLibrary);
  if (!MpvAvailable()) GTEST_SKIP() << "mpv cannot run here";
  ASSERT_EQ(call.Call("media_open", {call.Text(clip)}), 1);
  EXPECT_TRUE(GetMediaState().open);
  EXPECT_FALSE(GetMediaState().audio_only);
  EXPECT_EQ(call.Call("media_play", {}), 1);
  EXPECT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 5000));
}

class MissingSynthesiserLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMusicManualClock(true);
    InstallAllBuiltins();
    InstallGateway();
    ReleaseDirectMusic();
    FluidUseLibrary(kMissingLibrary);
    song = dir.Write("song.mid", test::SteadySong(2));
  }
  void TearDown() override {
    FluidUseLibrary(kFluidSynthLibrary);
    ReleaseDirectMusic();
    RemoveGateway();
  }
  uint32_t Load() { return static_cast<uint32_t>(call.Call("midi_load", {call.Text(song)})); }
  test::TempDir dir;
  std::string song;
  BuiltinCaller call;
};

TEST_F(MissingSynthesiserLibraryTest, MusicDoesNotStartSilentlyAndStartsOnceFound) {
  {
    ErrorCapture errors(1);
    EXPECT_EQ(InitDirectMusic(), 0);
    EXPECT_EQ(Load(), 0u);
    EXPECT_TRUE(errors.Take().empty());  // a performance that cannot be made says nothing
  }
  EXPECT_EQ(call.Call("midi_isplay", {}), 0);
  FluidUseLibrary(kFluidSynthLibrary);
  ASSERT_EQ(InitDirectMusic(), 1);
  EXPECT_EQ(Load(), 1u);
  EXPECT_EQ(call.Call("midi_getvol", {}), 100);
}

}  // namespace
}  // namespace qelm
