// What the CD player puts into the music output, captured block by block
// as the device pulls it: tracks at every common rate are heard to the end
// of their whole seconds without gaps or phase steps, and a resume after a
// pause goes on where the pause was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/gateway.h"
#include "host/window_requests.h"
#include "media/cd_audio.h"
#include "platform/sdl_music_audio.h"
#include "support/direct_builtin_call.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"
#include "support/tone_capture.h"
#include "vm/builtins.h"

namespace qelm {
namespace {

constexpr uint32_t kOut = kMusicRate;
constexpr int64_t kOneMs = kOut / 1000;

uint32_t Call(const char* name, std::initializer_list<uint32_t> args = {}) {
  test::DirectBuiltinCall call(name);
  return call(args);
}

class CdOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMusicManualClock(true);
    SetWindowThread(true);
    InstallAllBuiltins();
    InitCdAudio();
    InstallGateway();
  }
  void TearDown() override {
    Call("cd_stop", {0});
    RemoveGateway();
    ExitCdAudio();
    ServeWindowRequests();
    SetWindowThread(false);
  }
  // A disc whose track 1 holds `samples` (mono, 16-bit) at `rate`.
  void UseTrack(uint32_t rate, const std::vector<int16_t>& samples) {
    const std::string folder = "disc" + std::to_string(disc_++);
    dir_.Write(folder + "/track01.wav", test::PcmWave(1, rate, 16, test::Samples16(samples)));
    const std::string path = dir_.File(folder);
    SetCdDrives(&path, 1, 0);
  }
  test::TempDir dir_;
  int disc_ = 0;
};

TEST_F(CdOutput, TracksAreHeardToTheEndOfTheirWholeSeconds) {
  constexpr double kHz = 1000.0, kAmplitude = 0.5;
  const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
  for (uint32_t rate : rates) {
    // 2.5 s of samples: the track lasts 2 s.
    UseTrack(rate, test::SineSamples(rate, rate * 5 / 2, kHz, kAmplitude));
    ASSERT_EQ(Call("cd_getlen", {1}), 2u);
    ASSERT_EQ(Call("cd_play", {1, 0}), 1u);
    const std::vector<float> out = test::CaptureMusicOutput(kOut * 9 / 4);
    const test::ToneReport r = test::AnalyseTone(out, kOut, kHz, kAmplitude, 0, 2 * kOut);
    const std::string where = std::to_string(rate) + " Hz: " + r.Describe(kOut);
    EXPECT_LE(r.first, 1) << where;
    EXPECT_NEAR(r.HeardFrames(), 2 * kOut, kOneMs) << where;
    EXPECT_EQ(r.silent_frames, 0) << where;
    EXPECT_LE(r.worst_error, 0.002) << where;
    ServeWindowRequests();  // the end notification
    EXPECT_EQ(Call("cd_isplay"), 0u) << rate;
  }
}

// A track whose samples count their own frame: value = frame x 4096 / rate.
std::vector<int16_t> Ramp(uint32_t rate, uint32_t seconds) {
  std::vector<int16_t> s(size_t{rate} * seconds);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 4096 / rate);
  return s;
}

TEST_F(CdOutput, ResumeGoesOnWithinAFrameOfThePause) {
  constexpr int64_t kPausedAt = kOut * 2903 / 1000;  // 2.903 s
  constexpr uint32_t kLater = 1000;                  // the frame of the resumed play looked at
  for (uint32_t rate : {44100u, 22050u, 32000u}) {
    UseTrack(rate, Ramp(rate, 4));
    ASSERT_EQ(Call("cd_play", {1, 0}), 1u);
    test::CaptureMusicOutput(kPausedAt);
    ASSERT_EQ(Call("cd_pause"), 1u);
    for (float v : test::CaptureMusicOutput(2000)) ASSERT_EQ(v, 0.0f) << rate;
    ASSERT_EQ(Call("cd_replay"), 1u);
    const std::vector<float> out = test::CaptureMusicOutput(2 * kLater);
    const double frame = std::lround(out[kLater] * 32768.0) * static_cast<double>(rate) / 4096.0;
    const double expected = static_cast<double>(kPausedAt + kLater) * rate / kOut;
    EXPECT_NEAR(frame, expected, rate / 75.0) << rate;
    Call("cd_stop", {0});
  }
}

}  // namespace
}  // namespace qelm
