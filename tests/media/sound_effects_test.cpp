// The mixer's insert effects: parameter validation and what each effect
// does to simple signals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "media/mixer_effects.h"

namespace qelm {
namespace {

constexpr uint32_t kRate = 44100;

// Effect parameters travel as raw 32-bit words. A float goes in as its bit pattern, so F(100) is
// the bits of 100.0f, while integer parameters such as the gargle's rate are written as plain
// numbers.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// Each case starts from the defaults and replaces one word, so only that word can change the
// verdict. Many cases sit on either side of a limit: gargle word 0 takes 1000 but refuses 0 and
// 1001.
TEST(SoundEffects, ParameterRangesOfEachEffect) {
  struct Case {
    EffectKind kind;
    int word;
    uint32_t value;
    bool valid;
  };
  // NaN compares false with every number, so a check that only looks for values below the minimum
  // or above the maximum would accept it. The chorus case for word 3 demands a refusal.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {EffectKind::kChorus, 0, F(100), true},         {EffectKind::kChorus, 0, F(100.5f), false},
      {EffectKind::kChorus, 2, F(-99), true},         {EffectKind::kChorus, 2, F(-100), false},
      {EffectKind::kChorus, 4, 2, false},             {EffectKind::kChorus, 5, F(20), true},
      {EffectKind::kChorus, 5, F(21), false},         {EffectKind::kChorus, 6, 4, true},
      {EffectKind::kChorus, 6, 0xFFFFFFFF, false},    {EffectKind::kChorus, 3, F(nan), false},
      {EffectKind::kCompressor, 0, F(60), true},      {EffectKind::kCompressor, 1, F(0.001f), false},
      {EffectKind::kCompressor, 2, F(49), false},     {EffectKind::kCompressor, 3, F(1), false},
      {EffectKind::kCompressor, 4, F(0.5f), false},   {EffectKind::kCompressor, 5, F(4.5f), false},
      {EffectKind::kDistortion, 0, F(1), false},      {EffectKind::kDistortion, 1, F(100), true},
      {EffectKind::kDistortion, 2, F(99), false},     {EffectKind::kDistortion, 4, F(8001), false},
      {EffectKind::kEcho, 2, F(0.5f), false},         {EffectKind::kEcho, 3, F(2000), true},
      {EffectKind::kEcho, 4, 1, true},                {EffectKind::kEcho, 4, 2, false},
      {EffectKind::kFlanger, 5, F(4), true},          {EffectKind::kFlanger, 5, F(5), false},
      {EffectKind::kGargle, 0, 0, false},             {EffectKind::kGargle, 0, 1000, true},
      {EffectKind::kGargle, 0, 1001, false},          {EffectKind::kGargle, 1, 1, true},
      {EffectKind::kGargle, 1, 0x80000000u, false},   {EffectKind::kParamEq, 0, F(79), false},
      {EffectKind::kParamEq, 1, F(36), true},         {EffectKind::kParamEq, 2, F(-16), false},
      {EffectKind::kReverb, 0, F(0.1f), false},       {EffectKind::kReverb, 2, F(3000), true},
      {EffectKind::kReverb, 3, F(0.999f), true},      {EffectKind::kReverb, 3, F(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " word " << c.word);
    uint32_t words[kMaxEffectWords];
    DefaultEffectParameters(c.kind, words);
    // The defaults must pass first, or a refusal further down could come from some other word.
    EXPECT_TRUE(ValidEffectParameters(c.kind, words));
    words[c.word] = c.value;
    EXPECT_EQ(ValidEffectParameters(c.kind, words), c.valid);
    // The effect itself has to give the same verdict as the free function, for accepted and
    // refused words alike.
    auto unit = CreateEffect(c.kind, 2, kRate);
    EXPECT_EQ(unit->SetAllParameters(words), c.valid);
  }
}

// Frames are interleaved stereo. With a single full-scale frame at the start, output frame n shows
// directly what the effect returns n frames later.
std::vector<float> Impulse(uint32_t frames) {
  std::vector<float> v(2 * frames, 0.0f);
  v[0] = v[1] = 1.0f;
  return v;
}

std::vector<float> Sine(uint32_t frames, float hz, float level) {
  std::vector<float> v(2 * frames);
  for (uint32_t n = 0; n < frames; ++n)
    v[2 * n] = v[2 * n + 1] = level * std::sin(2 * std::numbers::pi_v<float> * hz * static_cast<float>(n) / kRate);
  return v;
}

// Takes the half-open range of frames from `from` to `to`, counted in frames and not samples, and
// looks at both channels together. `to` must not exceed half the vector's size.
float Peak(const std::vector<float>& v, uint32_t from, uint32_t to) {
  float p = 0;
  for (uint32_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

// The signal is taken by value and processed in place, so the caller's copy stays untouched for
// comparison. Only a pointer to the words is handed on, without a length, so the list must hold
// every word of the effect.
std::vector<float> Apply(EffectKind kind, const std::vector<uint32_t>& words, std::vector<float> signal) {
  auto unit = CreateEffect(kind, 2, kRate);
  EXPECT_TRUE(unit->SetAllParameters(words.data()));
  unit->Process(signal.data(), static_cast<uint32_t>(signal.size() / 2));
  return signal;
}

TEST(SoundEffects, EveryEffectStaysFiniteWithItsDefaults) {
  for (int k = 0; k < kEffectKinds; ++k) {
    SCOPED_TRACE(k);
    const EffectKind kind = static_cast<EffectKind>(k);
    std::vector<uint32_t> words(kMaxEffectWords);
    DefaultEffectParameters(kind, words.data());
    const auto out = Apply(kind, words, Sine(20000, 440, 0.9f));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(Peak(out, 0, 20000), 4.0f);
  }
}

// At 44100 Hz, 10 ms is 441 frames and 20 ms is 882. Sample 2 * n is the left channel of frame n
// and 2 * n + 1 the right.
TEST(SoundEffects, EchoRepeatsEachChannelAfterItsDelay) {
  const auto out = Apply(EffectKind::kEcho, {F(100), F(0), F(10), F(20), 0}, Impulse(2000));
  EXPECT_NEAR(out[2 * 441], 1.0f, 1e-4);      // left, 10 ms
  EXPECT_NEAR(out[2 * 882 + 1], 1.0f, 1e-4);  // right, 20 ms
  EXPECT_NEAR(out[0], 0.0f, 1e-6);            // all wet
  // Half wet leaves the direct impulse at 0.5. The first echo comes back at 0.5 after 441 frames,
  // and feeding half of it round again gives 0.25 at frame 882.
  const auto half = Apply(EffectKind::kEcho, {F(50), F(50), F(10), F(10), 0}, Impulse(2000));
  EXPECT_NEAR(half[0], 0.5f, 1e-4);
  EXPECT_NEAR(half[2 * 882], 0.25f, 1e-3);  // the echo of the echo, fed back at half
}

// At 10 Hz a period is 4410 frames: open for 2205, shut for 2205, then open again. The windows
// stop a few frames short of each edge, so the exact switching frame does not matter.
TEST(SoundEffects, GargleSquareWaveGatesTheSignal) {
  const auto out = Apply(EffectKind::kGargle, {10, 1}, Sine(8820, 1000, 0.5f));
  EXPECT_GT(Peak(out, 0, 2200), 0.45f);
  EXPECT_EQ(Peak(out, 2220, 4400), 0.0f);
  EXPECT_GT(Peak(out, 4420, 6600), 0.45f);
}

TEST(SoundEffects, ParametricEqualiserBoostsItsBand) {
  const auto at = Apply(EffectKind::kParamEq, {F(1000), F(12), F(15)}, Sine(20000, 1000, 0.1f));
  const auto away = Apply(EffectKind::kParamEq, {F(1000), F(12), F(15)}, Sine(20000, 100, 0.1f));
  // A gain of 15 dB is a factor of 10^(15/20) = 10^0.75, about 5.62, so 0.1 rises to about 0.56.
  // Only the second half is measured, when the filter has settled. The tone at 100 Hz lies far
  // below the band and keeps its level.
  EXPECT_NEAR(Peak(at, 10000, 20000), 0.1f * std::pow(10.0f, 0.75f), 0.02f);
  EXPECT_NEAR(Peak(away, 10000, 20000), 0.1f, 0.02f);
}

// The threshold of -20 dB is an amplitude of 0.1. The loud tone at 0.9 lies about 19 dB above it,
// which a ratio of 10 cuts to about 2 dB, or roughly 0.12. The quiet tone at 0.05 stays below the
// threshold and must pass unchanged.
TEST(SoundEffects, CompressorLowersLoudSignals) {
  const auto loud = Apply(EffectKind::kCompressor, {F(0), F(1), F(100), F(-20), F(10), F(0)}, Sine(20000, 200, 0.9f));
  const auto quiet = Apply(EffectKind::kCompressor, {F(0), F(1), F(100), F(-20), F(10), F(0)}, Sine(20000, 200, 0.05f));
  EXPECT_LT(Peak(loud, 10000, 20000), 0.3f);
  EXPECT_NEAR(Peak(quiet, 10000, 20000), 0.05f, 0.005f);
}

TEST(SoundEffects, ReverbTailDecays) {
  const auto out = Apply(EffectKind::kReverb, {F(0), F(0), F(500), F(0.5f)}, Impulse(44100));
  // The early window covers about 45 to 136 ms and the late one 680 to 907 ms, beyond the reverb
  // time of 500 ms. Comparing the two avoids relying on an absolute level.
  const float early = Peak(out, 2000, 6000);
  const float late = Peak(out, 30000, 40000);
  EXPECT_GT(early, 0.01f);
  EXPECT_LT(late, early / 10);
}

// Chorus and flanger take their words in the same order, so one list serves both. With the first
// word, the wet share, at 0, the output must equal the input whatever the other words say.
TEST(SoundEffects, DryModulatedDelaysPassTheSignal) {
  for (EffectKind kind : {EffectKind::kChorus, EffectKind::kFlanger}) {
    const auto in = Sine(4000, 300, 0.5f);
    const auto out = Apply(kind, {F(0), F(50), F(20), F(1), 1, F(2), 2}, in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-6);
    const auto wet = Apply(kind, {F(100), F(50), F(0), F(1), 0, F(2), 2}, Impulse(4000));
    // 2 ms is 88.2 frames. The window is wide because the modulation moves the delay about that
    // point.
    EXPECT_GT(Peak(wet, 50, 200), 0.2f);  // the impulse comes back about 2 ms later
  }
}

TEST(SoundEffects, DistortionKeepsToItsGain) {
  // The input is a full-scale sine, so the two bounds say that the effect neither silences it nor
  // brings it back to full scale.
  const auto out = Apply(EffectKind::kDistortion, {F(-6), F(80), F(2000), F(4000), F(8000)}, Sine(20000, 1000, 1.0f));
  EXPECT_GT(Peak(out, 10000, 20000), 0.05f);
  EXPECT_LT(Peak(out, 10000, 20000), 1.0f);
}

}  // namespace
}  // namespace qelm
