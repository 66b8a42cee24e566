// The MIDI player through its builtins and the gateway, on the synthesiser
// with the output's manual clock: load, play, stop, nested pause, repeat,
// position, volume, and the results of bad files.
#include <gtest/gtest.h>

#include <atomic>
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
#include "support/watchdog.h"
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

// The place a pause leaves belongs to the file that was paused: a file
// loaded while the pause holds starts from its beginning when the pause
// ends, and the position goes on counting from the time played before.
TEST_F(MidiPlayerTest, AFileLoadedDuringAPauseResumesFromItsStart) {
  const struct {
    const char* name;
    bool free_first;
  } cases[] = {{"a new load", false}, {"a free, then a load", true}};
  for (const auto& c : cases) {
    ASSERT_EQ(Load(song_), 1u) << c.name;
    Call("midi_play", {0});
    RenderMs(1500);
    ASSERT_EQ(Call("midi_pause"), 1u) << c.name;
    if (c.free_first) {
      EXPECT_EQ(Call("midi_free"), 1u) << c.name;
    }
    ASSERT_EQ(Load(song_), 1u) << c.name;
    EXPECT_EQ(Call("midi_replay"), 1u) << c.name;
    RenderMs(1000);  // past the end of the paused file's rest
    EXPECT_EQ(Call("midi_isplay"), 1u) << c.name;
    EXPECT_EQ(Call("midi_getpos"), 500u) << c.name;  // (1500 + 1000) mod 2000
    Call("midi_stop", {0});
  }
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

// A format-0 file of one track holding `track` (division 96).
std::string OneTrackFile(const std::string& track) {
  std::string file("MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18);
  const uint32_t n = static_cast<uint32_t>(track.size());
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(n >> shift);
  return file + track;
}

// Files whose song has no length the synthesiser's player keeps: with repeat
// on they used to restart without end inside one rendered block. Each loads,
// plays once (nothing, or up to its last event) and the rendering goes on.
TEST_F(MidiPlayerTest, SongsWithoutAPlayableLengthDoNotLoop) {
  const std::string note("\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0", 12);  // one beat, then the end
  const struct {
    const char* name;
    std::string track;
  } cases[] = {
      {"an empty track", ""},
      {"end of track only", std::string("\0\xFF\x2F\0", 4)},
      {"every event at tick 0", std::string("\0\x90\x3C\x40\0\x80\x3C\0\0\xFF\x2F\0", 12)},
      {"a tempo of length 2", std::string("\0\xFF\x51\x02\x07\xA1", 6) + note},
      {"a tempo of length 4", std::string("\0\xFF\x51\x04\0\x07\xA1\x20", 8) + note},
      {"a key signature of length 1", std::string("\0\xFF\x59\x01\0", 5) + note},
      {"a key signature of length 3", std::string("\0\xFF\x59\x03\0\0\0", 7) + note},
      {"a time signature of length 3", std::string("\0\xFF\x58\x03\x04\x02\x18", 7) + note},
      {"an SMPTE offset of length 4", std::string("\0\xFF\x54\x04\0\0\0\0", 8) + note},
      {"an F7 escape", std::string("\0\xF7\x02\xF0\xF7", 5) + note},
      {"only a marker after tick 0", std::string("\0\x90\x3C\x40\0\x80\x3C\0\x60\xFF\x06\x01\x41", 13)},
  };
  Call("midi_repeat", {1});
  for (const auto& c : cases) {
    test::Watchdog watchdog(std::chrono::seconds(30), std::string("repeating a song with ") + c.name);
    ASSERT_EQ(Load(dir_.Write("song.mid", OneTrackFile(c.track))), 1u) << c.name;
    EXPECT_EQ(Call("midi_play", {0}), 1u) << c.name;
    RenderMs(700);  // past the last event, at 0.5 s
    EXPECT_EQ(Call("midi_isplay"), 0u) << c.name;
    EXPECT_EQ(Call("midi_getpos"), 0u) << c.name;
    EXPECT_EQ(Call("midi_free"), 1u) << c.name;
  }
  // The same note without the broken event repeats.
  ASSERT_EQ(Load(dir_.Write("song.mid", OneTrackFile(note))), 1u);
  Call("midi_play", {0});
  RenderMs(1200);
  EXPECT_EQ(Call("midi_isplay"), 1u);
}

// The player's questions and changes never wait for the music output: here
// another thread holds the output (as the device's thread does while it
// renders) for far longer than every call below takes.
TEST_F(MidiPlayerTest, CallsDoNotWaitForTheOutput) {
  ASSERT_EQ(Load(song_), 1u);
  std::atomic<bool> held{false}, release{false};
  std::thread output([&] {
    MusicOutputLock hold;
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    test::Watchdog watchdog(std::chrono::seconds(30), "MIDI calls while the output is held");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("midi_play", {0}), 1u);
    EXPECT_EQ(Call("midi_isplay"), 1u);
    EXPECT_EQ(Call("midi_getpos"), 0u);
    EXPECT_EQ(Call("midi_pause"), 1u);
    EXPECT_EQ(Call("midi_replay"), 1u);
    EXPECT_EQ(Call("midi_setvol", {40}), 1u);
    EXPECT_EQ(Call("midi_stop", {0}), 1u);
    EXPECT_EQ(Call("midi_free"), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  release = true;
  output.join();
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
  EXPECT_TRUE(facts.repeatable);
}

// Which files the synthesiser's player keeps a length of, so that repeat may
// loop them: it must read the file whole, and an event it keeps must lie
// past tick 0.
TEST(MidiFileTest, RepeatableNeedsALengthThePlayerKeeps) {
  const std::string start("\0\x90\x3C\x40\0\x80\x3C\0", 8);  // a note on and off at tick 0
  const struct {
    const char* name;
    std::string track;
    bool repeatable;
  } cases[] = {
      {"a note off later", std::string("\0\x90\x3C\x40\x60\x80\x3C\0", 8), true},
      {"an end of track later", start + std::string("\x60\xFF\x2F\0", 4), true},
      {"a text later", start + std::string("\x60\xFF\x01\x01\x41", 5), true},
      {"a tempo later", start + std::string("\x60\xFF\x51\x03\x07\xA1\x20", 7), true},
      {"a system exclusive message later", start + std::string("\x60\xF0\x02\x7E\xF7", 5), true},
      {"nothing later", start, false},
      {"a marker later", start + std::string("\x60\xFF\x06\x01\x41", 5), false},
      {"a key signature later", start + std::string("\x60\xFF\x59\x02\0\0", 6), false},
      {"an empty system exclusive message later", start + std::string("\x60\xF0\0", 3), false},
      {"a tempo of length 2", std::string("\0\xFF\x51\x02\x07\xA1\x60\x90\x3C\x40", 10), false},
      {"a running status after a meta event",
       std::string("\0\x90\x3C\x40\0\xFF\x01\x01\x41\x60\x3C\0", 12), false},
  };
  for (const auto& c : cases) {
    const std::string bytes = OneTrackFile(c.track);
    MidiFileFacts facts;
    ASSERT_TRUE(ReadMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), facts)) << c.name;
    EXPECT_EQ(facts.repeatable, c.repeatable) << c.name;
  }
  // A header longer than 6 bytes: the player reads its tracks in the wrong place.
  std::string long_header = OneTrackFile(std::string("\0\x90\x3C\x40\x60\x80\x3C\0", 8));
  long_header[7] = 8;
  long_header.insert(14, 2, '\0');
  MidiFileFacts facts;
  ASSERT_TRUE(ReadMidiFile(reinterpret_cast<const uint8_t*>(long_header.data()), long_header.size(), facts));
  EXPECT_FALSE(facts.repeatable);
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
