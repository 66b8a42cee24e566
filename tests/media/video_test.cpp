// Video playback: the requests' results and failure values without media,
// with a missing and a bad file, the volume scale, pause nesting, and real
// playback of a small y4m video written here (skipped when mpv cannot run).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/pages.h"
#include "host/builtin_families.h"
#include "host/main_window.h"
#include "media/video_player.h"
#include "platform/mpv_player.h"
#include "platform/sdl_window.h"
#include "support/builtin_caller.h"
#include "support/error_capture.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"
#include "support/thread_programs.h"
#include "support/tone_capture.h"
#include "support/title_run.h"
#include "support/video_clip.h"
#include "vm/builtins.h"
#include "vm/gateway.h"

namespace qelm {
namespace {

using test::BuiltinCaller;
using test::ErrorCapture;
using test::TempDir;

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAllBuiltins();
    InstallGateway();  // as a run's set-up does
    call.Call("media_close", {});
    call.Call("media_setvol", {100});
    call.Call("media_repeat", {0});
    while (GetMediaState().pause_count > 0) call.Call("media_replay", {});
  }
  void TearDown() override {
    call.Call("media_close", {});
    RemoveGateway();
  }
  BuiltinCaller call;
};

TEST(VideoVolumeTest, FiveThousandTimesTheLogarithmTruncated) {
  const struct {
    int32_t volume, expected;
  } cases[] = {{150, 0}, {100, 0}, {99, -21}, {50, -1505}, {10, -5000}, {2, -8494}, {1, -10000}, {0, -10000}, {-7, -10000}};
  for (const auto& c : cases) EXPECT_EQ(VideoVolumeOf(c.volume), c.expected) << c.volume;
}

TEST_F(VideoTest, WithoutMediaTheRequestsGiveTheirFailureValues) {
  const struct {
    const char* name;
    std::vector<uint32_t> args;
    int expected;
  } cases[] = {{"media_play", {}, 0},      {"media_stop", {}, 0},  {"media_isplay", {}, 0},
               {"media_close", {}, 1},     {"media_replay", {}, 1}, {"media_repeat", {1}, 1},
               {"media_size", {0}, 1},     {"media_setvol", {50}, 1}};
  for (const auto& c : cases) EXPECT_EQ(call.Call(c.name, c.args), c.expected) << c.name;
  EXPECT_EQ(GetMediaState().volume, -1505);
  EXPECT_EQ(GetMediaState().repeat, 1);
  const MediaState s = GetMediaState();
  EXPECT_EQ(s.rect[2], LogicalWidth());  // the whole logical screen
  EXPECT_EQ(s.rect[3], LogicalHeight());
  // The requests travel as their gateway messages.
  EXPECT_EQ(HostGateway(kWmUser + 179, 0, 10), 1u);
  EXPECT_EQ(GetMediaState().volume, -5000);
  EXPECT_EQ(HostGateway(kWmUser + 176, 0, 0), 0u);  // media_isplay
}

TEST_F(VideoTest, PauseNestsAlsoWithNothingPlaying) {
  EXPECT_EQ(call.Call("media_pause", {}), 0);  // nothing playing: 0, the count raised
  EXPECT_EQ(GetMediaState().pause_count, 1);
  EXPECT_EQ(call.Call("media_pause", {}), 1);  // already above 0
  EXPECT_EQ(GetMediaState().pause_count, 2);
  EXPECT_EQ(call.Call("media_replay", {}), 1);
  EXPECT_EQ(call.Call("media_replay", {}), 0);  // reaches 0 with nothing playing
  EXPECT_EQ(GetMediaState().pause_count, 0);
  EXPECT_EQ(call.Call("media_replay", {}), 1);
  EXPECT_EQ(GetMediaState().pause_count, 0);
}

TEST_F(VideoTest, MissingAndBadFilesCannotBeRendered) {
  TempDir dir;
  const std::string bad = dir.Write("bad.avi", std::string(4096, '\x5A'));
  const std::string expected =
      MpvAvailable() ? "レンダーファイルのオープンに失敗しました。" : "GraphBuilder の作成に失敗しました。";
  for (const std::string& path : {dir.File("missing.mpg"), bad}) {
    ErrorCapture errors(1);
    EXPECT_EQ(call.Call("media_open", {call.Text(path)}), 0) << path;
    const auto shown = errors.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].level, 1u);
    EXPECT_EQ(shown[0].text, expected);
    EXPECT_FALSE(GetMediaState().open);
    EXPECT_EQ(call.Call("media_play", {}), 0);
  }
  EXPECT_EQ(call.Call("media_size", {0xFFFFFFF0u}), 0);  // a rectangle that cannot be read
}

// The pixel the main window shows at (x, y), as 0x00RRGGBB.
uint32_t ShownPixel(int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(MainWindowSdlId()));
  if (!s || x >= s->w || y >= s->h || s->format->BytesPerPixel != 4) return 0xFFFFFFFF;
  Uint32 raw;
  std::memcpy(&raw, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  Uint8 r, g, b;
  SDL_GetRGB(raw, s->format, &r, &g, &b);
  return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// Real playback needs mpv; the window thread is the test's own.
class VideoPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MpvAvailable()) GTEST_SKIP() << "mpv cannot run here";
    programs.Add("qelm.c", [](test::Asm& a, test::Asm::Label main) {
      a.Bind(main);
      test::Enter(a);
      test::IdleForever(a);
    });
    ASSERT_TRUE(run.Start());
    path = run.Dir().Write("clip.y4m", test::Y4mClip(64, 48, 10));
  }
  // media_size with `r`; the placement it gives (x, y, width, height).
  std::vector<int32_t> SizeTo(const int32_t (&r)[4]) {
    if (!rect) rect = call.Block(16);
    Mem().WriteRaw(rect, r, sizeof r);
    EXPECT_EQ(call.Call("media_size", {rect}), 1) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    const MediaState s = GetMediaState();
    return {s.placed[0], s.placed[1], s.placed[2], s.placed[3]};
  }
  test::ProgramSet programs;
  test::TitleRun run{"Width=320\nHeight=240\nResize=1\n"};
  BuiltinCaller call;
  std::string path;
  ScriptAddr rect = 0;
};

TEST_F(VideoPlaybackTest, PlaysToTheEndAndStops) {
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  const MediaState s = GetMediaState();
  EXPECT_TRUE(s.open);
  EXPECT_FALSE(s.audio_only);
  EXPECT_EQ(call.Call("media_isplay", {}), 0);  // cued, stopped
  EXPECT_EQ(call.Call("media_play", {}), 1);
  EXPECT_EQ(call.Call("media_isplay", {}), 1);
  EXPECT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 20000));
  // Played again from the start after a stop.
  EXPECT_EQ(call.Call("media_play", {}), 1);
  EXPECT_EQ(call.Call("media_stop", {}), 1);
  EXPECT_EQ(call.Call("media_isplay", {}), 0);
  EXPECT_EQ(call.Call("media_close", {}), 1);
  EXPECT_FALSE(GetMediaState().open);
}

// Closing hides the picture at once, also after the media has ended (the
// last picture stays until then).
TEST_F(VideoPlaybackTest, CloseAfterTheEndShowsThePage) {
  const uint32_t page = ShownPixel(160, 120);
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  call.Call("media_play", {});
  ASSERT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 20000));
  // The window shows the last picture once it has been presented; on a
  // loaded machine that may take longer than a frame.
  ASSERT_TRUE(run.RunUntil([&] { return ShownPixel(160, 120) != page; }, 20000));
  run.RunFor(100);
  const uint32_t last = ShownPixel(160, 120);
  run.RunFor(200);
  EXPECT_EQ(ShownPixel(160, 120), last);  // it stays while the media is open
  EXPECT_EQ(call.Call("media_close", {}), 1);
  EXPECT_TRUE(run.RunUntil([&] { return ShownPixel(160, 120) == page; }, 20000));
}

// The picture fills its placement whatever its proportions: a 4:3 clip in
// a 320 x 40 strip reaches the strip's ends.
TEST_F(VideoPlaybackTest, PictureIsStretchedOverItsPlacement) {
  const uint32_t page = ShownPixel(160, 120);
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  SizeTo({0, 100, 320, 140});
  call.Call("media_play", {});
  ASSERT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 20000));
  ASSERT_TRUE(run.RunUntil([&] { return ShownPixel(160, 120) != page; }, 20000));
  run.RunFor(100);
  // The scaler's edges may differ from the centre by a step or two.
  const auto near_centre = [centre = ShownPixel(160, 120)](uint32_t px) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(px >> shift & 255) - int(centre >> shift & 255)) > 4) return false;
    return true;
  };
  EXPECT_TRUE(near_centre(ShownPixel(2, 120))) << std::hex << ShownPixel(2, 120);
  EXPECT_TRUE(near_centre(ShownPixel(317, 101))) << std::hex << ShownPixel(317, 101);
  EXPECT_EQ(ShownPixel(160, 98), page);  // above the strip
  call.Call("media_close", {});
}

// Sound alone ends when its last part has played, not when it has been
// decoded (the output still holds a few tenths of a second then).
TEST_F(VideoPlaybackTest, SoundEndsAfterItsLastPartHasPlayed) {
  constexpr int kMs = 1000;
  const std::vector<int16_t> tone = test::SineSamples(44100, 44100 * kMs / 1000, 440.0, 0.5);
  const std::string wave = run.Dir().Write("tone.wav", test::PcmWave(1, 44100, 16, test::Samples16(tone)));
  ASSERT_EQ(call.Call("media_open", {call.Text(wave)}), 1);
  EXPECT_TRUE(GetMediaState().audio_only);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(call.Call("media_play", {}), 1);
  ASSERT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 20000));
  const auto heard = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(heard.count(), kMs - 50);
  call.Call("media_close", {});
}

TEST_F(VideoPlaybackTest, RepeatStartsAgainWithoutStopping) {
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  call.Call("media_repeat", {1});
  call.Call("media_play", {});
  run.RunFor(1200);  // three times the clip's length
  EXPECT_EQ(call.Call("media_isplay", {}), 1);
  call.Call("media_repeat", {0});
  call.Call("media_close", {});
}

TEST_F(VideoPlaybackTest, PauseNestsAndTheRectangleScalesWithTheWindow) {
  SetMainWindowClientSize(640, 480);
  NoteDisplayChange();
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  EXPECT_EQ(SizeTo({100, 50, 420, 290}), (std::vector<int32_t>{200, 100, 640, 480}));
  call.Call("media_play", {});
  EXPECT_EQ(call.Call("media_pause", {}), 1);
  EXPECT_EQ(call.Call("media_pause", {}), 1);
  EXPECT_EQ(call.Call("media_replay", {}), 1);
  EXPECT_EQ(GetMediaState().pause_count, 1);
  run.RunFor(800);  // still paused: the end is not reached
  EXPECT_EQ(call.Call("media_isplay", {}), 1);
  EXPECT_EQ(call.Call("media_replay", {}), 1);
  EXPECT_EQ(GetMediaState().pause_count, 0);
  EXPECT_TRUE(run.RunUntil([&] { return call.Call("media_isplay", {}) == 0; }, 20000));
  call.Call("media_close", {});
}

// Rectangles at the ends of the 32-bit range, in a window of the logical
// size and in one of twice that size: the video is placed and painted
// without overflowing, and an ordinary rectangle afterwards is placed as
// before.
TEST_F(VideoPlaybackTest, RectanglesAtTheEndsOfTheRangeArePlacedSafely) {
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  call.Call("media_play", {});
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  const int32_t cases[][4] = {{lo, lo, hi, hi},         {-5, -5, hi, hi},         {lo, 0, 0, 240},
                                 {hi - 10, hi - 10, hi, hi}, {0, hi / 2 - 5, 320, hi / 2 + 95},
                                 {hi / 2 - 5, 0, hi / 2 + 95, 240}};
  for (const int client : {1, 2}) {
    SetMainWindowClientSize(320 * client, 240 * client);
    NoteDisplayChange();
    for (const auto& r : cases) {
      SizeTo(r);
      run.RunFor(50);  // the picture is painted over the placed rectangle
    }
  }
  EXPECT_EQ(SizeTo({100, 50, 420, 290}), (std::vector<int32_t>{200, 100, 640, 480}));
  call.Call("media_close", {});
}

// A placement far larger than the window renders the picture at a bounded
// size in its own proportions (the paint stretches it over the placement);
// one up to twice the window's size each way is rendered at its own size.
TEST_F(VideoPlaybackTest, AHugePlacementRendersABoundedPicture) {
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  call.Call("media_repeat", {1});
  call.Call("media_play", {});
  const auto rendered = [&](const int32_t (&r)[4]) {
    SizeTo(r);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    run.RunUntil([&] { return MpvLatestFrame(pixels, w, h) && w == r[2] - r[0] && h == r[3] - r[1]; }, 300);
    run.RunFor(100);
    MpvLatestFrame(pixels, w, h);
    return std::vector<int>{w, h};
  };
  EXPECT_EQ(rendered({0, 0, 640, 480}), (std::vector<int>{640, 480}));
  const std::vector<int> huge = rendered({0, 0, 32000, 24000});
  EXPECT_LE(int64_t{huge[0]} * huge[1], 4 * 320 * 240);
  EXPECT_GE(int64_t{huge[0]} * huge[1], 4 * 320 * 240 * 9 / 10);
  EXPECT_NEAR(huge[0] * 3, huge[1] * 4, 8);  // the placement's proportions
  call.Call("media_repeat", {0});
  call.Call("media_close", {});
}

TEST_F(VideoPlaybackTest, ADisplaySwitchRebuildsThePausedMediaWithItsCount) {
  EXPECT_EQ(MediaDisplaySwitch(0), 0);  // nothing open
  ASSERT_EQ(call.Call("media_open", {call.Text(path)}), 1);
  call.Call("media_play", {});
  call.Call("media_pause", {});
  call.Call("media_pause", {});
  EXPECT_EQ(MediaDisplaySwitch(0), 1);
  EXPECT_FALSE(GetMediaState().open);
  EXPECT_EQ(MediaDisplaySwitch(1), 1);
  const MediaState s = GetMediaState();
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.playing, 1);
  EXPECT_EQ(s.pause_count, 2);
  EXPECT_EQ(MediaDisplaySwitch(1), 0);  // nothing pending any more
  run.RunFor(800);  // still paused
  EXPECT_EQ(call.Call("media_isplay", {}), 1);
  call.Call("media_close", {});
}

}  // namespace
}  // namespace qelm
