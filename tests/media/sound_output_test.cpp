// What the sound slots put into the output, captured block by block as the
// device pulls it: a one-second tone at every common rate, loaded statically
// and streamed, as WAVE and as Ogg Vorbis, must be heard from its first
// frame for exactly its length, without silent frames and without a step
// in its phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "media/mixer.h"
#include "media/sound_slots.h"
#include "support/data_file_fixture.h"
#include "support/error_capture.h"
#include "support/sound_fixtures.h"
#include "support/tone_capture.h"

namespace qelm {
namespace {

using test::PcmWave;
using test::Samples16;

constexpr double kHz = 1000.0;
constexpr double kAmplitude = 0.5;
constexpr uint32_t kOut = kMixerRate;
constexpr int64_t kOneMs = kOut / 1000;

bool HaveOggenc() { return std::system("command -v oggenc >/dev/null 2>&1") == 0; }

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

// A mono MS-ADPCM encoding of `samples`: blocks of `per_block` samples,
// each code the nearest step from the prediction with the first
// coefficient pair (the previous sample).
std::string AdpcmData(const std::vector<int16_t>& samples, uint32_t per_block) {
  static const int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  std::string data;
  for (size_t at = 0; at + per_block <= samples.size(); at += per_block) {
    int s2 = samples[at], s1 = samples[at + 1], delta = 16;
    data += std::string(1, '\0') + test::Le16Bytes(static_cast<uint32_t>(delta)) +
            test::Le16Bytes(static_cast<uint16_t>(s1)) + test::Le16Bytes(static_cast<uint16_t>(s2));
    uint8_t byte = 0;
    for (uint32_t i = 2; i < per_block; ++i) {
      const int code = std::clamp(static_cast<int>(std::lround(double(samples[at + i] - s1) / delta)), -8, 7);
      const int next = std::clamp(s1 + code * delta, -32768, 32767);
      delta = std::max(16, kAdapt[code & 15] * delta >> 8);
      s2 = s1, s1 = next;
      if (i % 2 == 0) {
        byte = static_cast<uint8_t>((code & 15) << 4);
      } else {
        data += static_cast<char>(byte | (code & 15));
      }
    }
    if (per_block % 2 == 1) data += static_cast<char>(byte);
  }
  return data;
}

class SoundOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMixerManualClock(true);
    ASSERT_EQ(InitDirectSound(), 1);
  }
  void TearDown() override { SoundFree(kAllSoundSlots); }

  // Writes a one-second tone at `rate` as "<name>.wav" (and as "<name>.ogg"
  // with `ogg`); returns the name of the file to load.
  std::string WriteTone(uint32_t rate, bool ogg) {
    const std::string name = "tone" + std::to_string(rate);
    test::WriteHostFile(dir_ / (name + ".wav"), PcmWave(1, rate, 16, Samples16(test::SineSamples(rate, rate, kHz, kAmplitude))));
    if (!ogg) return name + ".wav";
    const std::string command = "oggenc -Q -q 6 -o '" + (dir_ / (name + ".ogg")) + "' '" + (dir_ / (name + ".wav")) +
                                "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return name + ".ogg";
  }

  // Plays slot 0 from its start and captures what the output carries.
  std::vector<float> PlayAndCapture(bool stream, uint32_t frames) {
    EXPECT_EQ(SoundPlay(0, 0), 1);
    if (stream) {
      // The stream thread has filled the upper half (silence after the data).
      SoundSlot& s = GetSoundSlot(0);
      EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(s.lock);
        return s.end_reached != 0;
      }));
    }
    return test::CaptureSoundOutput(frames);
  }

  test::DataDir dir_;
  test::ScopedCurrentDir here_{dir_.path()};
  test::ErrorCapture errors_{2};
};

TEST_F(SoundOutput, ToneIsHeardWholeAtEveryRate) {
  const bool ogg_ok = HaveOggenc();
  const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
  const struct {
    const char* kind;
    bool stream, ogg;
    double tolerance;  // Vorbis is lossy
  } kinds[] = {{"static WAVE", false, false, 0.002},
               {"streamed WAVE", true, false, 0.002},
               {"static Ogg", false, true, 0.04},
               {"streamed Ogg", true, true, 0.04}};
  for (uint32_t rate : rates) {
    for (const auto& k : kinds) {
      if (k.ogg && !ogg_ok) continue;
      const std::string file = WriteTone(rate, k.ogg);
      ASSERT_EQ(SoundLoad(0, file.c_str(), k.stream ? 1 : 0), 1) << file;
      const std::vector<float> out = PlayAndCapture(k.stream, kOut * 5 / 4);
      const test::ToneReport r = test::AnalyseTone(out, kOut, kHz, kAmplitude, 0, kOut);
      const std::string where = std::string(k.kind) + " at " + std::to_string(rate) + " Hz: " + r.Describe(kOut);
      EXPECT_LE(r.first, 1) << where;
      EXPECT_NEAR(r.HeardFrames(), kOut, kOneMs) << where;
      EXPECT_EQ(r.silent_frames, 0) << where;
      EXPECT_LE(r.worst_error, k.tolerance) << where;
      SoundFree(0);
    }
  }
  EXPECT_TRUE(errors_.Texts().empty());
}

TEST_F(SoundOutput, StereoAndEightBitTonesAreHeardWhole) {
  const struct {
    uint32_t rate, channels, bits;
  } cases[] = {{48000, 2, 16}, {11025, 2, 16}, {22050, 1, 8}, {32000, 2, 8}};
  for (const auto& c : cases) {
    const std::vector<int16_t> tone = test::SineSamples(c.rate, c.rate, kHz, kAmplitude);
    std::string data;
    for (int16_t v : tone)
      for (uint32_t ch = 0; ch < c.channels; ++ch)
        data += c.bits == 8 ? std::string(1, static_cast<char>(128 + (v >> 8))) : Samples16({v});
    test::WriteHostFile(dir_ / "tone.wav", PcmWave(c.channels, c.rate, c.bits, data));
    ASSERT_EQ(SoundLoad(0, "tone.wav", 0), 1);
    const test::ToneReport r =
        test::AnalyseTone(PlayAndCapture(false, kOut * 5 / 4), kOut, kHz, kAmplitude, 0, kOut);
    const std::string where = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                              std::to_string(c.bits) + " bits: " + r.Describe(kOut);
    EXPECT_LE(r.first, 1) << where;
    EXPECT_NEAR(r.HeardFrames(), kOut, kOneMs) << where;
    EXPECT_EQ(r.silent_frames, 0) << where;
    EXPECT_LE(r.worst_error, c.bits == 8 ? 0.01 : 0.002) << where;
    SoundFree(0);
  }
}

TEST_F(SoundOutput, AdpcmSoundIsHeardToItsLastBlock) {
  constexpr uint32_t kRate = 22050, kPerBlock = 500, kBlocks = 20;  // 453.5 ms
  constexpr double kLowHz = 300.0;  // slow enough for the simple encoder to follow
  const std::vector<int16_t> tone = test::SineSamples(kRate, kPerBlock * kBlocks, kLowHz, kAmplitude);
  test::WriteHostFile(dir_ / "adpcm.wav", test::AdpcmWave(1, kRate, 256, kPerBlock, AdpcmData(tone, kPerBlock)));
  const int64_t length = int64_t{kPerBlock} * kBlocks * kOut / kRate;
  for (int stream : {0, 1}) {
    ASSERT_EQ(SoundLoad(0, "adpcm.wav", stream), 1);
    const std::vector<float> out = PlayAndCapture(stream != 0, kOut);
    const test::ToneReport r = test::AnalyseTone(out, kOut, kLowHz, kAmplitude, 0, length);
    EXPECT_LE(r.first, 1) << r.Describe(kOut);
    EXPECT_NEAR(r.HeardFrames(), length, kOneMs) << stream << ": " << r.Describe(kOut);
    EXPECT_EQ(r.silent_frames, 0) << r.Describe(kOut);
    EXPECT_LE(r.worst_error, 0.15) << r.Describe(kOut);  // the encoding's own error
    SoundFree(0);
  }
}

// A pause keeps what the rate converter holds: the tone goes on after the
// resume without a gap or a step.
TEST_F(SoundOutput, PauseAndResumeJoinTheToneSeamlessly) {
  ASSERT_EQ(SoundLoad(0, WriteTone(48000, false).c_str(), 0), 1);
  ASSERT_EQ(SoundPlay(0, 0), 1);
  std::vector<float> out = test::CaptureSoundOutput(10000);
  ASSERT_EQ(SoundPause(0), 1);
  const std::vector<float> paused = test::CaptureSoundOutput(3000);
  for (float v : paused) ASSERT_EQ(v, 0.0f);
  ASSERT_EQ(SoundReplay(0), 1);
  const std::vector<float> rest = test::CaptureSoundOutput(kOut);
  out.insert(out.end(), rest.begin(), rest.end());
  const test::ToneReport r = test::AnalyseTone(out, kOut, kHz, kAmplitude, 0, kOut);
  EXPECT_NEAR(r.HeardFrames(), kOut, kOneMs) << r.Describe(kOut);
  EXPECT_EQ(r.silent_frames, 0) << r.Describe(kOut);
  EXPECT_LE(r.worst_error, 0.002) << r.Describe(kOut);
}

// The play cursor tells the frame being heard, also while the converter
// reads ahead of it.
TEST_F(SoundOutput, PlayCursorFollowsWhatIsHeard) {
  for (uint32_t rate : {8000u, 22050u, 48000u, 96000u}) {
    ASSERT_EQ(SoundLoad(0, WriteTone(rate, false).c_str(), 0), 1);
    ASSERT_EQ(SoundPlay(0, 0), 1);
    test::CaptureSoundOutput(kOut / 2);
    const int64_t heard = GetSoundSlot(0).buffer->PlayCursor() / 2;
    EXPECT_NEAR(heard, rate / 2, 1) << rate;
    SoundFree(0);
  }
}

}  // namespace
}  // namespace qelm
