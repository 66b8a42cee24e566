// CD audio on a disc folder of WAVE tracks written by the test, through the
// builtins and the gateway, with the output's manual clock: the table of
// contents, positions, play ranges, pause nesting, repeat modes at the end
// of a track, fades, the output volume, the door and bad track files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/window_requests.h"
#include "host/builtin_families.h"
#include "media/cd_audio.h"
#include "platform/sdl_music_audio.h"
#include "support/direct_builtin_call.h"
#include "support/temp_dir.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace qelm {
namespace {

using test::DirectBuiltinCall;

// The tests call the CD builtins by name through Call and compare their answers with what the Cd
// functions report. The fixture writes WAVE files into a temporary folder and hands it over as the
// drive. Playing time passes just by rendering: RenderMs pulls frames from the music output, and
// ServeWindowRequests then delivers what the player queued, such as the end of a track, so a test
// must render first and serve afterwards. Fades move by calling CdFadeTimer by hand, one call for
// one tick.
uint32_t Call(const char* name, std::initializer_list<uint32_t> args = {}) {
  DirectBuiltinCall call(name);
  return call(args);
}

// RIFF numbers are little-endian, so the low byte goes first; Put32 builds on this by writing the
// low half first.
void Put16(std::string& s, uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A mono 16-bit PCM WAVE file at 44100 Hz of `ms` milliseconds, every
// sample `value`.
std::string Wave(int ms, int16_t value = 8000) {
  // Multiplying before dividing keeps the 44.1 frames of a millisecond exact enough: 5500 ms gives
  // 5500 * 441 / 10 = 242550 frames.
  const uint32_t frames = static_cast<uint32_t>(ms) * 441 / 10;
  std::string s = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, then 2 bytes a frame. The samples therefore start at byte 44,
  // which the cut-short test relies on.
  Put32(s, 36 + 2 * frames);
  s += "WAVEfmt ";
  Put32(s, 16);
  // Format 1 is PCM, followed by one channel. The byte rate below is 44100 * 2 = 88200, and a
  // frame takes 2 bytes; these must agree with the 16-bit samples.
  Put16(s, 1);
  Put16(s, 1);
  Put32(s, 44100);
  Put32(s, 88200);
  Put16(s, 2);
  Put16(s, 16);
  s += "data";
  Put32(s, 2 * frames);
  for (uint32_t i = 0; i < frames; ++i) Put16(s, static_cast<uint16_t>(value));
  return s;
}

// Advances the music output by `ms` milliseconds; returns the last block.
std::vector<int16_t> RenderMs(int ms) {
  int frames = ms * kMusicRate / 1000;
  // Room for 441 stereo frames. A last round of fewer frames fills just the front of the block and
  // leaves the rest from the round before, so callers that look at the end pick times that come
  // out in full blocks.
  std::vector<int16_t> block(2 * 441);
  while (frames > 0) {
    const int n = frames < 441 ? frames : 441;
    RenderMusic(block.data(), n);
    frames -= n;
  }
  return block;
}

// Packs the position with the track in the lowest byte and the frames in the highest: Tmsf(3, 0,
// 1, 15) is 0x0F010003. Each part has to fit its byte.
uint32_t Tmsf(int track, int minutes, int seconds, int frames) {
  return static_cast<uint32_t>(track | minutes << 8 | seconds << 16 | frames << 24);
}

// Starts the player before the gateway and takes them down in the opposite order; tests that
// restart the player in mid-test keep to the same order.
class CdAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMusicManualClock(true);
    SetWindowThread(true);
    InstallAllBuiltins();
    // Track 1 has no file: a data track. Tracks 2..4 last 3, 5 and 4 s.
    dir_.Write("disc/Track02.wav", Wave(3000));
    // The 5.5 s of samples count as 5 s of track, and the mixed case of the names checks that
    // files are found regardless of it.
    dir_.Write("disc/track03.WAV", Wave(5500));
    dir_.Write("disc/track04.wav", Wave(4000));
    dir_.Write("disc/readme.txt", "not a track");
    InitCdAudio();
    InstallGateway();
    UseFolder(dir_.File("disc"));
  }
  void TearDown() override {
    // The repeat mode and the volume are kept even while the player is not started, so they are
    // put back by hand before the next test.
    Call("cd_stop", {0});
    Call("cd_repeat", {0});
    Call("cd_setvol", {100});
    RemoveGateway();
    ExitCdAudio();
    // Serves what is still queued, so that an end notification from this test does not reach the
    // next one.
    ServeWindowRequests();
    SetWindowThread(false);
  }
  void UseFolder(const std::string& folder) { SetCdDrives(&folder, 1, 0); }
  test::TempDir dir_;
};

TEST_F(CdAudioTest, TracksAndLengthsComeFromTheFolder) {
  // The count is the highest track number, not the number of files: three files give 4.
  EXPECT_EQ(CdTrackCount(), 4);
  const struct {
    // Track 0 asks for the whole disc, 0 + 3 + 5 + 4 = 12 s. Numbers outside the disc give 0, also
    // -1, which travels as 0xFFFFFFFF.
    int32_t track;
    uint32_t seconds;
  } cases[] = {{0, 12}, {1, 0}, {2, 3}, {3, 5}, {4, 4}, {5, 0}, {-1, 0}, {99, 0}};
  for (const auto& c : cases) EXPECT_EQ(Call("cd_getlen", {static_cast<uint32_t>(c.track)}), c.seconds) << c.track;
}

TEST_F(CdAudioTest, PlaysOnlyAudioTracksOnTheDisc) {
  EXPECT_EQ(Call("cd_play", {1, 0}), 0u);  // the data track
  EXPECT_EQ(Call("cd_play", {5, 0}), 0u);
  EXPECT_EQ(Call("cd_play", {0, 0}), 0u);
  EXPECT_EQ(Call("cd_isplay"), 0u);
  EXPECT_EQ(Call("cd_play", {3, 0}), 1u);
  EXPECT_EQ(Call("cd_isplay"), 1u);
  EXPECT_EQ(CdCurrentTrack(), 3);
  // A play while one runs replaces it.
  EXPECT_EQ(Call("cd_play", {2, 0}), 1u);
  EXPECT_EQ(CdCurrentTrack(), 2);
}

TEST_F(CdAudioTest, PositionsInTmsfAndSeconds) {
  ASSERT_EQ(Call("cd_play", {3, 0}), 1u);
  EXPECT_EQ(CdPositionTmsf(), Tmsf(3, 0, 0, 0));
  RenderMs(1200);
  // A second has 75 CD frames, so the 0.2 s past the first second are 15 frames.
  EXPECT_EQ(CdPositionTmsf(), Tmsf(3, 0, 1, 15));
  const struct {
    // Two seconds come off a track's length in these sums: type 2 gives 1 + 1 = 2, and type 3
    // gives 2 + 2 = 4.
    uint32_t type, expected;
  } cases[] = {
      {0, 1},                         // inside the track
      {1, 5 - 1 - 2},                 // left in the track
      {2, 1 + (3 - 2)},               // plus the audio tracks before it (track 1 is data)
      {3, (5 - 1 - 2) + (4 - 2)},     // left in it and in the tracks after it
      {7, 1},                         // any other type: inside the track
  };
  for (const auto& c : cases) EXPECT_EQ(Call("cd_getpos", {c.type}), c.expected) << c.type;
  RenderMs(2000);
  EXPECT_EQ(Call("cd_getpos", {1}), 0u);  // 5 - 3 - 2
  RenderMs(1000);
  EXPECT_EQ(Call("cd_getpos", {1}), 0u);  // negative gives 0
  Call("cd_stop", {0});
  EXPECT_EQ(Call("cd_getpos", {0}), 0u);
}

TEST_F(CdAudioTest, APlayEndsAtTheTracksWholeSeconds) {
  ASSERT_EQ(Call("cd_play", {3, 0}), 1u);  // 5.5 s of samples, 5 s of track
  RenderMs(4990);
  // Serving here shows that no end notification has been queued 10 ms before the end.
  ServeWindowRequests();
  EXPECT_EQ(Call("cd_isplay"), 1u);
  const std::vector<int16_t> last = RenderMs(20);
  EXPECT_EQ(last.back(), 0);  // silent after 5 s
  ServeWindowRequests();      // the end notification
  EXPECT_EQ(Call("cd_isplay"), 0u);
}

TEST_F(CdAudioTest, RepeatModesAtTheEndOfATrack) {
  // Mode 0 stops, 1 plays the track again, 2 goes on and stops after the last track, and 3 goes on
  // and wraps from track 4 to 2, passing over the data track.
  const struct {
    int32_t mode, track;
    int32_t next;  // the track playing afterwards; 0 stopped
  } cases[] = {
      {0, 2, 0}, {1, 2, 2}, {2, 2, 3}, {2, 4, 0}, {3, 4, 2}, {3, 3, 4}, {9, 2, 2},
  };
  for (const auto& c : cases) {
    Call("cd_repeat", {static_cast<uint32_t>(c.mode)});
    ASSERT_EQ(Call("cd_play", {static_cast<uint32_t>(c.track), 0}), 1u);
    // Goes 50 ms past the track's end, so the end has been queued whatever the block size.
    RenderMs(c.track == 3 ? 5050 : c.track == 2 ? 3050 : 4050);
    ServeWindowRequests();
    EXPECT_EQ(CdCurrentTrack(), c.next) << c.mode << " " << c.track;
    // An unknown mode does nothing: the play stays at its end.
    EXPECT_EQ(Call("cd_isplay"), c.next ? 1u : 0u) << c.mode << " " << c.track;
    if (c.next && c.mode != 9) {
      // The next play starts while the requests are served, after the rendering, so not one frame
      // of it has been heard yet.
      EXPECT_EQ(CdPositionTmsf(), Tmsf(c.next, 0, 0, 0)) << c.mode;
    }
    Call("cd_stop", {0});
  }
  // A mode is stored even when it is unknown, and the call answers with the one it replaces.
  EXPECT_EQ(Call("cd_repeat", {0}), 9u);  // the previous mode
}

// Mode 3 moves to another audio track; where track 5 is the sole one it stops instead of starting
// it again, unlike mode 1.
TEST_F(CdAudioTest, ModeThreeWithOneAudioTrackStops) {
  dir_.Write("one/track05.wav", Wave(1000));
  UseFolder(dir_.File("one"));
  Call("cd_repeat", {3});
  ASSERT_EQ(Call("cd_play", {5, 0}), 1u);
  RenderMs(1050);
  ServeWindowRequests();
  EXPECT_EQ(Call("cd_isplay"), 0u);
}

TEST_F(CdAudioTest, PausesNestAndResumeFromThePosition) {
  ASSERT_EQ(Call("cd_play", {4, 0}), 1u);
  RenderMs(1000);
  EXPECT_EQ(Call("cd_pause"), 1u);
  EXPECT_EQ(Call("cd_pause"), 1u);
  EXPECT_EQ(CdPauseCount(), 2);
  EXPECT_EQ(Call("cd_isplay"), 0u);
  RenderMs(1000);
  EXPECT_EQ(Call("cd_getpos", {0}), 1u);  // the position holds
  // Two pauses need two replays: the first takes the count from 2 to 1 and leaves the output
  // paused.
  EXPECT_EQ(Call("cd_replay"), 1u);
  EXPECT_EQ(Call("cd_isplay"), 0u);
  EXPECT_EQ(Call("cd_replay"), 1u);
  EXPECT_EQ(Call("cd_isplay"), 1u);
  RenderMs(1000);
  EXPECT_EQ(Call("cd_getpos", {0}), 2u);
  EXPECT_EQ(Call("cd_replay"), 1u);  // a count of 0 stays 0
  EXPECT_EQ(CdPauseCount(), 0);
  // A pause while nothing plays is not counted.
  Call("cd_stop", {0});
  Call("cd_pause");
  EXPECT_EQ(CdPauseCount(), 0);
}

// A full fade is 32 ticks, and 10000 / 32 = 312.5 rounds up to 313. After 31 ticks the level is
// 9703; the 32nd would make 10016 and is held at 10000.
TEST_F(CdAudioTest, FadeInRisesInStepsOf313) {
  ASSERT_EQ(Call("cd_play", {2, 1000}), 1u);
  EXPECT_EQ(CdFadeLevel(), 0);
  EXPECT_EQ(CdOutputValue(), 0u);
  CdFadeTimer();
  EXPECT_EQ(CdFadeLevel(), 313);
  // Starts at 1 because one tick has been made already.
  for (int i = 1; i < 31; ++i) CdFadeTimer();
  EXPECT_EQ(CdFadeLevel(), 31 * 313);
  CdFadeTimer();
  EXPECT_EQ(CdFadeLevel(), 10000);  // the 32nd tick ends the fade
  CdFadeTimer();                    // the timer is gone; a stray tick stays put
  EXPECT_EQ(CdFadeLevel(), 10000);
  EXPECT_EQ(Call("cd_isplay"), 1u);
}

TEST_F(CdAudioTest, StopWithoutFadeDuringAFadeRestoresTheLevel) {
  ASSERT_EQ(Call("cd_play", {2, 1000}), 1u);
  CdFadeTimer();
  CdFadeTimer();
  EXPECT_EQ(Call("cd_stop", {0}), 1u);
  EXPECT_EQ(Call("cd_isplay"), 0u);
  // Two ticks had brought the level to 626. Were it left there, a later play without a fade would
  // be nearly silent.
  EXPECT_EQ(CdFadeLevel(), 10000);
  EXPECT_EQ(CdOutputValue(), kCdOutputStartValue);
}

TEST_F(CdAudioTest, FadeOutKeepsPlayingUntilTheLevelReachesZero) {
  ASSERT_EQ(Call("cd_play", {3, 0}), 1u);
  // The fade length does not change the number of steps: 2000 takes 32 ticks just as 1000 does.
  EXPECT_EQ(Call("cd_stop", {2000}), 1u);
  for (int i = 0; i < 31; ++i) {
    CdFadeTimer();
    ASSERT_EQ(Call("cd_isplay"), 1u) << i;
  }
  EXPECT_EQ(CdFadeLevel(), 10000 - 31 * 313);
  // The level stands at 297, so this step would pass below zero. It stops the play and sets the
  // level back to full.
  CdFadeTimer();
  EXPECT_EQ(Call("cd_isplay"), 0u);
  EXPECT_EQ(CdFadeLevel(), 10000);
  EXPECT_EQ(Call("cd_stop", {2000}), 1u);  // nothing plays
}

TEST_F(CdAudioTest, VolumeScalesTheOutputWithTheFadeLevel) {
  ASSERT_EQ(Call("cd_play", {2, 1000}), 1u);
  for (int i = 0; i < 16; ++i) CdFadeTimer();  // level 5008
  // The fade level is applied first and the volume second, each division cutting the fraction:
  // 65535 * 5008 / 10000 = 32819, then half of it is 16409 and one percent is 328. Volumes are
  // held to 0..100 before they are stored.
  const struct {
    int32_t set;
    uint32_t get, value;
  } cases[] = {
      {100, 100, 65535u * 5008 / 10000},
      {50, 50, 65535u * 5008 / 10000 * 50 / 100},
      {150, 100, 65535u * 5008 / 10000},
      {-5, 0, 0},
      {1, 1, 65535u * 5008 / 10000 / 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("cd_setvol", {static_cast<uint32_t>(c.set)}), 1u);
    EXPECT_EQ(Call("cd_getvol"), c.get) << c.set;
    EXPECT_EQ(CdOutputValue(), c.value) << c.set;
  }
}

TEST_F(CdAudioTest, TheOutputCarriesTheTrackAtTheVolume) {
  ASSERT_EQ(Call("cd_play", {2, 0}), 1u);
  std::vector<int16_t> block = RenderMs(100);
  // Samples alternate left and right, so 100 and 101 are the two sides of frame 50.
  EXPECT_NEAR(block[100], 8000, 2);
  EXPECT_EQ(block[100], block[101]);  // mono on both sides
  Call("cd_setvol", {50});
  block = RenderMs(100);
  // At volume 50 the output value is 65535 * 50 / 100 = 32767, which brings 8000 down to about
  // 3999.
  EXPECT_NEAR(block[100], 8000 * 32767 / 65535, 2);
}

TEST_F(CdAudioTest, EjectOpensAndClosesTheDoor) {
  ASSERT_EQ(Call("cd_play", {2, 0}), 1u);
  EXPECT_EQ(Call("cd_eject"), 1u);
  // The change of disc arrives as a queued request, so the play stops and the table of contents
  // empties when it is served.
  ServeWindowRequests();  // the disc went
  EXPECT_EQ(Call("cd_isplay"), 0u);
  EXPECT_EQ(CdTrackCount(), 0);
  EXPECT_EQ(Call("cd_play", {2, 0}), 0u);
  EXPECT_EQ(Call("cd_eject"), 1u);
  ServeWindowRequests();  // the disc came back
  EXPECT_EQ(CdTrackCount(), 4);
  EXPECT_EQ(Call("cd_play", {2, 0}), 1u);
}

// One unreadable track file empties the whole disc, even though track 2 beside it is good.
TEST_F(CdAudioTest, BadTrackFilesLeaveNoTracks) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"track01.wav", "RIFF"},
      {"track01.wav", "RIFF\x10\0\0\0WAVEfmt \x10\0\0\0"},
      {"track01.wav", Wave(100).substr(0, 36)},  // no data chunk
      {"track01.ogg", "OggS but not really"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder of its own for each case keeps earlier bad files out of the next table of contents.
    const std::string folder = "bad" + std::to_string(n++);
    dir_.Write(folder + "/track02.wav", Wave(1000));
    dir_.Write(folder + "/" + c.name, c.bytes);
    UseFolder(dir_.File(folder));
    EXPECT_EQ(CdTrackCount(), 0) << c.name;
    EXPECT_EQ(Call("cd_getlen", {0}), 0u) << c.name;
    EXPECT_EQ(Call("cd_play", {2, 0}), 0u) << c.name;
  }
  UseFolder(dir_.File("missing"));
  EXPECT_EQ(CdTrackCount(), 0);
  EXPECT_EQ(Call("cd_eject"), 0u);
}

TEST_F(CdAudioTest, ATrackCutShortEndsWhereItsDataEnds) {
  std::string wave = Wave(2000);
  // Keeps the 44 header bytes and 132300 bytes of samples. The length follows the samples present,
  // 1.5 s cut to 1 s, not the size in the header.
  wave.resize(44 + 2 * 44100 * 3 / 2);  // the header says 2 s, the file holds 1.5 s
  dir_.Write("short/track01.wav", wave);
  UseFolder(dir_.File("short"));
  EXPECT_EQ(Call("cd_getlen", {1}), 1u);
  ASSERT_EQ(Call("cd_play", {1, 0}), 1u);
  RenderMs(1050);
  ServeWindowRequests();
  EXPECT_EQ(Call("cd_isplay"), 0u);
}

TEST_F(CdAudioTest, WithoutStartUpOnlyTheSettingsAreKept) {
  RemoveGateway();
  ExitCdAudio();
  InstallGateway();
  EXPECT_EQ(Call("cd_play", {2, 0}), 0u);
  // With the player started, a stop answers 1 even when nothing plays; the 0 here tells the two
  // states apart.
  EXPECT_EQ(Call("cd_stop", {0}), 0u);
  EXPECT_EQ(Call("cd_pause"), 0u);
  EXPECT_EQ(Call("cd_replay"), 0u);
  EXPECT_EQ(Call("cd_setvol", {40}), 1u);
  EXPECT_EQ(Call("cd_getvol"), 40u);
  Call("cd_repeat", {2});
  EXPECT_EQ(Call("cd_repeat", {0}), 2u);
  EXPECT_EQ(Call("cd_isplay"), 0u);
}

TEST_F(CdAudioTest, TheDiscIsTheCdFolderBesideTheExecutable) {
  RemoveGateway();
  ExitCdAudio();
  dir_.Write("title/cd/TRACK01.WAV", Wave(2000));
  const std::string saved = Paths().exe_dir;
  // The folder is looked up while the player starts, so the path is changed just around
  // InitCdAudio and put back at once.
  Paths().exe_dir = dir_.File("title") + "/";
  InitCdAudio();
  Paths().exe_dir = saved;
  InstallGateway();
  EXPECT_EQ(CdTrackCount(), 1);
  EXPECT_EQ(Call("cd_getlen", {1}), 2u);
}

TEST_F(CdAudioTest, OggVorbisTracksPlayLikeWaveTracks) {
  if (std::system("command -v oggenc >/dev/null 2>&1") != 0) GTEST_SKIP() << "oggenc is not installed";
  const std::string wave = dir_.Write("tone.wav", Wave(2000, 6000));
  const std::string command = "oggenc -Q -o '" + dir_.File("ogg/Track01.OGG") + "' '" + wave + "'";
  std::filesystem::create_directories(dir_.File("ogg"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  UseFolder(dir_.File("ogg"));
  ASSERT_EQ(CdTrackCount(), 1);
  EXPECT_EQ(Call("cd_getlen", {1}), 2u);
  ASSERT_EQ(Call("cd_play", {1, 0}), 1u);
  const std::vector<int16_t> block = RenderMs(1000);
  // Vorbis is lossy, hence the wider tolerance than for WAVE tracks.
  EXPECT_NEAR(block[200], 6000, 100);
  EXPECT_EQ(Call("cd_getpos", {0}), 1u);
  RenderMs(1050);
  ServeWindowRequests();
  EXPECT_EQ(Call("cd_isplay"), 0u);
}

// The 77 can come from this procedure alone, so seeing it proves that the message was passed on.
uint32_t MainProcStandIn(uint32_t message, uint32_t, uint32_t) { return message == 0x1234 ? 77u : 0u; }

TEST_F(CdAudioTest, OtherMessagesPassToThePreviousProcedure) {
  RemoveGateway();
  ExitCdAudio();
  // Has to be in place before InitCdAudio, which puts its own procedure in front of the current
  // one and gives that one back on exit.
  const WindowProc saved = SetCurrentWindowProc(MainProcStandIn);
  InitCdAudio();
  EXPECT_EQ(CurrentWindowProc(), CdWndProc);
  EXPECT_EQ(SendMainWindowMessage(0x1234, 0, 0), 77u);
  EXPECT_EQ(SendMainWindowMessage(kMmMciNotify, kMciNotifySuccessful, 12345), 0u);  // nothing plays
  ExitCdAudio();
  EXPECT_EQ(CurrentWindowProc(), MainProcStandIn);
  SetCurrentWindowProc(saved);
  InitCdAudio();
  InstallGateway();
}

}  // namespace
}  // namespace qelm
