// The MIDI player through its builtins and the gateway, on the synthesiser
// with the output's manual clock: load, play, stop, nested pause, repeat,
// position, volume, and the results of bad files.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/builtin_families.h"
#include "media/midi_file.h"
#include "media/midi_player.h"
#include "platform/sdl_music_audio.h"
#include "support/direct_builtin_call.h"
#include "support/midi_song_writer.h"
#include "support/temp_dir.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace qelm {
namespace {

using test::DirectBuiltinCall;
using test::ScriptBlock;

uint32_t Call(const char* name, std::initializer_list<uint32_t> args = {}) {
  DirectBuiltinCall call(name);
  return call(args);
}

// Advances the music output by exactly `ms` milliseconds.
void RenderMs(int ms) {
  int frames = ms * kMusicRate / 1000;
  std::vector<int16_t> block(2 * 1024);
  while (frames > 0) {
    const int n = frames < 1024 ? frames : 1024;
    RenderMusic(block.data(), n);
    frames -= n;
  }
}

class MidiPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMusicManualClock(true);
    InstallAllBuiltins();
    InstallGateway();
    ASSERT_EQ(InitDirectMusic(), 1);
    song_ = dir_.Write("song.mid", test::SteadySong(2));
  }
  void TearDown() override {
    Call("midi_repeat", {0});
    ReleaseDirectMusic();
    RemoveGateway();
  }
  uint32_t Load(const std::string& path) {
    ScriptBlock text(path);
    return Call("midi_load", {text.Addr()});
  }
  test::TempDir dir_;
  std::string song_;
};

TEST_F(MidiPlayerTest, LoadStartsStoppedAtFullVolume) {
  EXPECT_EQ(Call("midi_getvol"), 0u);  // no file yet
  ASSERT_EQ(Load(song_), 1u);
  EXPECT_EQ(Call("midi_getvol"), 100u);
  EXPECT_EQ(Call("midi_isplay"), 0u);
  EXPECT_EQ(Call("midi_getpos"), 0u);
  EXPECT_EQ(Call("midi_free"), 1u);
  EXPECT_EQ(Call("midi_getvol"), 0u);
}

TEST_F(MidiPlayerTest, BadPathsAndFilesFailToLoad) {
  const std::string header_only = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  const std::string good = test::SteadySong(1);
  std::string truncated = good.substr(0, good.size() - 5);
  std::string time_code = good;
  time_code[12] = static_cast<char>(0xE7);  // a time-code division
  std::string no_status = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\7\0\x3C\x40\0\xFF\x2F\0", 29);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.mid", ""},           {"text.mid", "not a MIDI file"}, {"header.mid", header_only},
               {"short.mid", truncated},    {"smpte.mid", time_code},        {"nostatus.mid", no_status}};
  for (const auto& c : cases) EXPECT_EQ(Load(dir_.Write(c.name, c.bytes)), 0u) << c.name;
  EXPECT_EQ(Load(dir_.File("missing.mid")), 0u);
  EXPECT_EQ(Call("midi_load", {0}), 0u);
  EXPECT_EQ(Call("midi_load", {0xFFFFFFF0u}), 0u);  // a wild pointer
  EXPECT_EQ(Call("midi_getvol"), 0u);
  EXPECT_EQ(Call("midi_play", {0}), 1u);  // nothing loaded: nothing to do
  EXPECT_EQ(Call("midi_isplay"), 0u);
}

TEST_F(MidiPlayerTest, PlaysToTheEndAndReportsItsPosition) {
  ASSERT_EQ(Load(song_), 1u);
  ASSERT_EQ(Call("midi_play", {0}), 1u);
  EXPECT_EQ(Call("midi_isplay"), 1u);
  RenderMs(500);
  EXPECT_EQ(Call("midi_getpos"), 500u);
  RenderMs(1000);
  EXPECT_EQ(Call("midi_getpos"), 1500u);
  RenderMs(700);  // past the end at 2 s
  EXPECT_EQ(Call("midi_isplay"), 0u);
  EXPECT_EQ(Call("midi_getpos"), 0u);
}

TEST_F(MidiPlayerTest, StopRewindsToTheStart) {
  ASSERT_EQ(Load(song_), 1u);
  Call("midi_play", {0});
  RenderMs(800);
  EXPECT_EQ(Call("midi_stop", {0}), 1u);
  EXPECT_EQ(Call("midi_isplay"), 0u);
  EXPECT_EQ(Call("midi_getpos"), 0u);
  Call("midi_play", {0});
  RenderMs(300);
  EXPECT_EQ(Call("midi_getpos"), 300u);
}

TEST_F(MidiPlayerTest, PausesNestAndResumeWhereTheyStopped) {
  ASSERT_EQ(Load(song_), 1u);
  Call("midi_play", {0});
  RenderMs(500);
  EXPECT_EQ(Call("midi_pause"), 1u);
  EXPECT_EQ(Call("midi_pause"), 1u);
  EXPECT_EQ(MidiPauseCount(), 2);
  EXPECT_EQ(Call("midi_isplay"), 0u);  // paused is not playing
  RenderMs(300);
  EXPECT_EQ(Call("midi_replay"), 1u);
  EXPECT_EQ(Call("midi_isplay"), 0u);  // one pause still holds
  EXPECT_EQ(Call("midi_replay"), 1u);
  EXPECT_EQ(Call("midi_isplay"), 1u);
  EXPECT_EQ(Call("midi_getpos"), 500u);
  RenderMs(250);
  EXPECT_EQ(Call("midi_getpos"), 750u);
  // The song still ends 2 s into it.
  RenderMs(1300);
  EXPECT_EQ(Call("midi_isplay"), 0u);
}

TEST_F(MidiPlayerTest, PauseOfAStoppedSongIsNotCounted) {
  ASSERT_EQ(Load(song_), 1u);
  EXPECT_EQ(Call("midi_pause"), 1u);
  EXPECT_EQ(MidiPauseCount(), 0);
  EXPECT_EQ(Call("midi_replay"), 1u);
  EXPECT_EQ(Call("midi_isplay"), 0u);
  // A play clears the count of an earlier pause.
  Call("midi_play", {0});
  Call("midi_pause");
  Call("midi_pause");
  Call("midi_play", {0});
  EXPECT_EQ(MidiPauseCount(), 0);
  EXPECT_EQ(Call("midi_isplay"), 1u);
}

TEST_F(MidiPlayerTest, RepeatLoopsAndThePositionWraps) {
  ASSERT_EQ(Load(song_), 1u);
  EXPECT_EQ(Call("midi_repeat", {1}), 1u);
  Call("midi_play", {0});
  RenderMs(2500);
  EXPECT_EQ(Call("midi_isplay"), 1u);
  EXPECT_EQ(Call("midi_getpos"), 500u);
  RenderMs(2000);
  EXPECT_EQ(Call("midi_getpos"), 500u);
  // Repeat off takes effect at the next play.
  Call("midi_repeat", {0});
  Call("midi_play", {0});
  RenderMs(2300);
  EXPECT_EQ(Call("midi_isplay"), 0u);
}

TEST_F(MidiPlayerTest, VolumeIsClampedAndBelongsToTheLoadedFile) {
  EXPECT_EQ(Call("midi_setvol", {50}), 1u);  // nothing loaded: nothing stored
  EXPECT_EQ(Call("midi_getvol"), 0u);
  ASSERT_EQ(Load(song_), 1u);
  const struct {
    int32_t set;
    uint32_t get;
  } cases[] = {{50, 50}, {150, 100}, {-5, 0}, {0, 0}, {100, 100}, {73, 73}};
  for (const auto& c : cases) {
    EXPECT_EQ(Call("midi_setvol", {static_cast<uint32_t>(c.set)}), 1u);
    EXPECT_EQ(Call("midi_getvol"), c.get) << c.set;
  }
  ASSERT_EQ(Load(song_), 1u);
  EXPECT_EQ(Call("midi_getvol"), 100u);  // every load starts again at 100
}

TEST_F(MidiPlayerTest, VolumeScalesTheRenderedSound) {
  ASSERT_EQ(Load(song_), 1u);
  const auto peak = [] {
    std::vector<int16_t> block(2 * 4410);
    RenderMusic(block.data(), 4410);
    int top = 0;
    for (int16_t s : block) top = std::max(top, std::abs(int{s}));
    return top;
  };
  Call("midi_play", {0});
  RenderMs(300);
  const int full = peak();
  Call("midi_setvol", {0});
  RenderMs(300);
  const int silent = peak();
  EXPECT_GT(full, 500);
  EXPECT_LT(silent, full / 20);
}

TEST_F(MidiPlayerTest, WithoutTheSynthesiserNothingLoads) {
  ReleaseDirectMusic();
  EXPECT_EQ(Load(song_), 0u);
  EXPECT_EQ(Call("midi_free"), 1u);
  EXPECT_EQ(Call("midi_play", {0}), 1u);
  EXPECT_EQ(Call("midi_stop", {0}), 1u);
  EXPECT_EQ(Call("midi_pause"), 1u);
  EXPECT_EQ(Call("midi_replay"), 1u);
  EXPECT_EQ(Call("midi_setvol", {10}), 1u);
  EXPECT_EQ(Call("midi_getvol"), 0u);
  EXPECT_EQ(Call("midi_isplay"), 0u);
  EXPECT_EQ(Call("midi_getpos"), 0u);
  EXPECT_EQ(Call("midi_repeat", {1}), 1u);
}

TEST(MidiFileTest, LengthFollowsTheTempoMap) {
  // 96 ticks at 120 bpm (0.5 s), then 192 ticks at 240 bpm (0.5 s), and the
  // end of track 48 ticks later (0.125 s).
  test::MidiSongWriter song;
  song.Tempo(0, 500000).Note(0, 0, 60, 96).Tempo(0, 250000).Note(0, 1, 62, 192);
  const std::string bytes = song.Bytes(48);
  MidiFileFacts facts;
  ASSERT_TRUE(ReadMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), facts));
  EXPECT_EQ(facts.division, 96);
  EXPECT_EQ(facts.end_tick, 336);
  EXPECT_EQ(facts.length_100ns, 11250000);
}

}  // namespace
}  // namespace qelm

namespace qelm {
namespace {

// The output device (SDL's dummy driver here) drives the song in real time.
TEST(MidiOutputTest, TheDevicePlaysTheSongInRealTime) {
  SetMusicManualClock(false);
  InstallAllBuiltins();
  InstallGateway();
  ASSERT_EQ(InitDirectMusic(), 1);
  test::TempDir dir;
  test::ScriptBlock path(dir.Write("song.mid", test::SteadySong(5)));
  ASSERT_EQ(Call("midi_load", {path.Addr()}), 1u);
  ASSERT_EQ(Call("midi_play", {0}), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const uint32_t position = Call("midi_getpos");
  EXPECT_GT(position, 200u);
  EXPECT_LT(position, 3000u);
  EXPECT_EQ(Call("midi_isplay"), 1u);
  ReleaseDirectMusic();
  RemoveGateway();
  SetMusicManualClock(true);
}

}  // namespace
}  // namespace qelm
