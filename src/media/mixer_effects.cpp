/*
 * Runs the insert effects of a sound buffer, changing interleaved float frames in place.
 * CreateEffect builds a unit and sends the default record through SetAllParameters, which checks
 * the words, copies them and calls Configure. Filters and reverb feedback are worked out there,
 * while the other values are read from the words at the start of each Process call. Delay lines,
 * oscillator phases and filter histories live in the unit and carry over from one block to the
 * next. Nothing here locks: SoundBuffer holds the mixer lock around parameter changes and mixing.
 */
#include "media/mixer_effects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace qelm {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One word of a record: a float in [lo, hi], or an integer in [lo, hi].
struct WordRange {
  bool is_float;
  // Integer limits are kept as floats too and cast back before comparing; the small whole numbers
  // used here survive that exactly.
  float lo, hi;
};

// Rows are picked by the numeric value of EffectKind, so their order must follow the enum. The
// delay limits also size the delay lines: raising one means enlarging the line in the matching
// constructor or in CreateEffect.
constexpr WordRange kRanges[kEffectKinds][kMaxEffectWords] = {
    // chorus: wet/dry, depth, feedback, frequency, waveform, delay, phase
    {{true, 0, 100}, {true, 0, 100}, {true, -99, 99}, {true, 0, 10}, {false, 0, 1}, {true, 0, 20}, {false, 0, 4}},
    // compressor: gain, attack, release, threshold, ratio, predelay
    {{true, -60, 60}, {true, 0.01f, 500}, {true, 50, 3000}, {true, -60, 0}, {true, 1, 100}, {true, 0, 4}},
    // distortion: gain, edge, post-EQ centre, post-EQ bandwidth, pre-low-pass cut-off
    {{true, -60, 0}, {true, 0, 100}, {true, 100, 8000}, {true, 100, 8000}, {true, 100, 8000}},
    // echo: wet/dry, feedback, left delay, right delay, pan delay
    {{true, 0, 100}, {true, 0, 100}, {true, 1, 2000}, {true, 1, 2000}, {false, 0, 1}},
    // flanger: wet/dry, depth, feedback, frequency, waveform, delay, phase
    {{true, 0, 100}, {true, 0, 100}, {true, -99, 99}, {true, 0, 10}, {false, 0, 1}, {true, 0, 4}, {false, 0, 4}},
    // gargle: rate in Hz, wave shape (unsigned)
    {{false, 1, 1000}, {false, 0, 1}},
    // parametric equaliser: centre, bandwidth in semitones, gain
    {{true, 80, 16000}, {true, 1, 36}, {true, -15, 15}},
    // reverb: input gain, reverb mix, reverb time, high-frequency time ratio
    {{true, -96, 0}, {true, -96, 0}, {true, 0.001f, 3000}, {true, 0.001f, 0.999f}},
};

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Same row and word order as kRanges. Integer words are written as floats and converted on the way
// out. Each value must lie inside its range, because CreateEffect ignores the result of
// SetAllParameters.
constexpr float kDefaults[kEffectKinds][kMaxEffectWords] = {
    {50, 10, 25, 1.1f, 1, 16, 3}, {0, 10, 200, -20, 3, 4}, {-18, 15, 2400, 2400, 8000}, {50, 50, 500, 500, 0},
    {50, 100, -50, 0.25f, 1, 2, 2}, {20, 0},           {8000, 12, 0},             {0, 0, 1000, 0.001f},
};

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// A delay line of one channel, read at a fractional distance.
class DelayLine {
 public:
  void Resize(uint32_t length) {
    // At least two samples, so that Read's clamp from 1 to n - 1 stays a valid range. Old contents
    // are dropped.
    line_.assign(std::max<uint32_t>(length, 2), 0.0f);
    at_ = 0;
  }
  void Push(float v) {
    // at_ is the next slot to write, which also holds the oldest sample.
    line_[at_] = v;
    at_ = (at_ + 1) % line_.size();
  }
  // The sample written `delay` samples before the next push (1 = the last).
  float Read(float delay) const {
    const float n = static_cast<float>(line_.size());
    // Staying within n - 1 keeps both interpolated samples inside the stored history. Example: n =
    // 8, at_ = 2, delay = 3.5 gives pos = -1.5, wrapped to 6.5, so the result is halfway between
    // slots 6 and 7, written 4 and 3 samples ago.
    delay = std::clamp(delay, 1.0f, n - 1);
    float pos = static_cast<float>(at_) - delay;
    if (pos < 0) pos += n;
    // The modulo matters even after the wrap: a tiny negative pos plus n can round up to n itself,
    // one past the last slot.
    const uint32_t i = static_cast<uint32_t>(pos) % line_.size();
    const uint32_t j = (i + 1) % line_.size();
    const float frac = pos - std::floor(pos);
    return line_[i] + (line_[j] - line_[i]) * frac;
  }

 private:
  // Two zeros from the start, so the modulo in Push and Read never divides by zero before Resize.
  std::vector<float> line_ = std::vector<float>(2, 0.0f);
  uint32_t at_ = 0;
};

// Direct-form biquad of one channel (coefficients from the common cookbook
// forms).
struct Biquad {
  // These coefficients pass the input through unchanged until Set is called.
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float Run(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  // Run assumes a0 = 1, so everything is divided by it here. The history is left alone, so new
  // parameters take over in a running sound without restarting the filter.
  void Set(float nb0, float nb1, float nb2, float a0, float na1, float na2) {
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
  }
};

// Keeps the angle w at or below 0.9 pi, short of half the sample rate, where sin(w) would reach 0
// and SetPeaking would divide by it. A cut-off of 8000 Hz in an 8000 Hz buffer becomes 3600 Hz.
float SafeFrequency(float f, float rate) { return std::clamp(f, 1.0f, rate * 0.45f); }

void SetLowPass(Biquad& q, float f, float rate) {
  const float w = 2 * kPi * SafeFrequency(f, rate) / rate, c = std::cos(w), alpha = std::sin(w) / (2 * 0.7071f);
  q.Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void SetBandPass(Biquad& q, float f, float bandwidth, float rate) {
  // Clamped first because f enters both the angle and the width: alpha is sin(w) / (2Q) with Q = f
  // / bandwidth, both in Hz. A centre of 2400 and a bandwidth of 2400 give Q = 1.
  f = SafeFrequency(f, rate);
  const float w = 2 * kPi * f / rate, c = std::cos(w), alpha = std::sin(w) * bandwidth / (2 * f);
  q.Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void SetPeaking(Biquad& q, float f, float semitones, float gain_db, float rate) {
  const float w = 2 * kPi * SafeFrequency(f, rate) / rate, c = std::cos(w), s = std::sin(w);
  const float octaves = semitones / 12.0f;
  const float alpha = s * std::sinh(std::log(2.0f) / 2 * octaves * w / s);
  // The square root of the linear gain, since the peak reaches a * a at the centre. At 0 dB a is
  // 1, both halves of the filter are equal and the signal passes unchanged.
  const float a = std::pow(10.0f, gain_db / 40.0f);
  q.Set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

// Low-frequency oscillator in -1..1: triangle (0) or sine (1).
float Lfo(int waveform, float phase) {
  // Phase counts in cycles; floor also wraps negative values, so -0.25 becomes 0.75. The triangle
  // runs from -1 at 0 to 1 at 0.5 and back.
  phase -= std::floor(phase);
  if (waveform == 0) return phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase;
  return std::sin(2 * kPi * phase);
}

// Chorus and flanger: a short delay swept by an oscillator, fed back, mixed
// with the dry signal. The phase word sets the right channel's oscillator
// against the left one's in steps of 90 degrees (0 = -180 .. 4 = +180).
class ModulatedDelay : public EffectUnit {
 public:
  ModulatedDelay(EffectKind kind, uint32_t channels, uint32_t rate, float max_delay_ms)
      : EffectUnit(kind, channels, rate) {
    // Twice the longest delay leaves room for the sweep, which reaches at most 1.5 times the
    // delay. At 44100 Hz and 20 ms the line has 1768 samples and the furthest read is 1324.
    const uint32_t length = static_cast<uint32_t>(rate_ * max_delay_ms * 2 / 1000) + 4;
    for (auto& line : lines_) line.Resize(length);
  }
  void Process(float* frames, uint32_t count) override {
    const float wet = F(0) / 100, depth = F(1) / 100, feedback = F(2) / 100, step = F(3) / rate_;
    const float delay = F(5) * rate_ / 1000;
    // Converts the word to cycles: 2 is in phase, 3 is a quarter cycle ahead. Mono never uses it.
    const float phase_offset = (static_cast<float>(I(6)) - 2) * 0.25f;
    for (uint32_t n = 0; n < count; ++n) {
      for (uint32_t c = 0; c < channels_; ++c) {
        float& x = frames[n * channels_ + c];
        const float swing = Lfo(I(4), phase_ + (c ? phase_offset : 0));
        // Full depth swings the delay by half either way; 16 ms at depth 10 moves between 15.2 and
        // 16.8 ms. The added 1 is the nearest sample Read can give, as this frame is pushed only
        // afterwards.
        const float delayed = lines_[c].Read(1 + delay * (1 + depth * swing * 0.5f));
        // Pushes the dry input, so it must come before x is overwritten with the mix. Feedback
        // stays within 0.99 either way, so the loop dies out.
        lines_[c].Push(x + delayed * feedback);
        x = x * (1 - wet) + delayed * wet;
      }
      // Advanced once per frame, after both channels have used it. At 10 Hz or less the step is
      // far below one cycle, so one subtraction is enough.
      phase_ += step;
      if (phase_ >= 1) phase_ -= 1;
    }
  }

 protected:
  void Configure() override {}

 private:
  DelayLine lines_[2];
  float phase_ = 0;
};

// Compressor: a peak follower over all channels with attack and release
// times; above the threshold the level is reduced by the ratio. The signal
// is delayed by the predelay so the follower looks ahead.
class Compressor : public EffectUnit {
 public:
  Compressor(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kCompressor, channels, rate) {
    for (auto& line : lines_) line.Resize(static_cast<uint32_t>(rate_ * 4 / 1000) + 4);
  }
  void Process(float* frames, uint32_t count) override {
    // Per-sample smoothing factors: the envelope covers about 63% of a jump in the given time.
    const float attack = std::exp(-1.0f / (rate_ * F(1) / 1000)), release = std::exp(-1.0f / (rate_ * F(2) / 1000));
    // The slope is the share of the excess to remove. With threshold -20 and ratio 3, a level of
    // -8 is 12 dB over, loses 8 and comes out at -16.
    const float threshold = F(3), slope = 1 - 1 / F(4), gain = DbToGain(F(0));
    const float delay = F(5) * rate_ / 1000;
    for (uint32_t n = 0; n < count; ++n) {
      float peak = 0;
      // One peak for both channels gives them the same gain, which keeps the stereo balance
      // steady.
      for (uint32_t c = 0; c < channels_; ++c) peak = std::max(peak, std::fabs(frames[n * channels_ + c]));
      const float k = peak > envelope_ ? attack : release;
      envelope_ = k * envelope_ + (1 - k) * peak;
      // The floor of 1e-6 (-120 dB) keeps silence away from log10(0).
      const float level = 20 * std::log10(std::max(envelope_, 1e-6f));
      const float reduction = level > threshold ? (level - threshold) * slope : 0;
      const float g = gain * DbToGain(-reduction);
      for (uint32_t c = 0; c < channels_; ++c) {
        float& x = frames[n * channels_ + c];
        // Pushed before the read, so Read(1) is the current sample. The push happens even without
        // predelay, so the line holds recent sound if a delay is set later.
        lines_[c].Push(x);
        x = (delay >= 1 ? lines_[c].Read(delay) : x) * g;
      }
    }
  }

 protected:
  void Configure() override {}

 private:
  DelayLine lines_[2];
  float envelope_ = 0;
};

// Distortion: a low-pass before a waveshaper whose hardness follows the
// edge, then a band-pass around the post-EQ centre, then the gain.
class Distortion : public EffectUnit {
 public:
  Distortion(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kDistortion, channels, rate) {}
  void Process(float* frames, uint32_t count) override {
    // Edge 0 to 100 gives a drive of 1 to 31; the default 15 gives 5.5. Dividing by norm keeps a
    // full-scale input of 1 at 1 whatever the drive.
    const float drive = 1 + F(1) / 100 * 30, norm = std::tanh(drive), gain = DbToGain(F(0));
    for (uint32_t n = 0; n < count; ++n)
      for (uint32_t c = 0; c < channels_; ++c) {
        float& x = frames[n * channels_ + c];
        const float shaped = std::tanh(pre_[c].Run(x) * drive) / norm;
        x = post_[c].Run(shaped) * gain;
      }
  }

 protected:
  void Configure() override {
    for (uint32_t c = 0; c < 2; ++c) {
      SetLowPass(pre_[c], F(4), rate_);
      SetBandPass(post_[c], F(2), F(3), rate_);
    }
  }

 private:
  Biquad pre_[2], post_[2];
};

// Echo: one delay line per channel with feedback; with pan delay the echoes
// alternate between the channels.
class Echo : public EffectUnit {
 public:
  Echo(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kEcho, channels, rate) {
    // Two seconds, the longest delay kRanges allows.
    for (auto& line : lines_) line.Resize(static_cast<uint32_t>(rate_ * 2) + 4);
  }
  void Process(float* frames, uint32_t count) override {
    const float wet = F(0) / 100, feedback = F(1) / 100;
    const float delays[2] = {F(2) * rate_ / 1000, F(3) * rate_ / 1000};
    const bool cross = I(4) != 0 && channels_ == 2;
    for (uint32_t n = 0; n < count; ++n) {
      float echoed[2] = {};
      // Both lines are read before the feedback loop, because with cross set the left channel
      // already needs the right one's echo.
      for (uint32_t c = 0; c < channels_; ++c) echoed[c] = lines_[c].Read(delays[c]);
      for (uint32_t c = 0; c < channels_; ++c) {
        float& x = frames[n * channels_ + c];
        const float back = cross ? echoed[1 - c] : echoed[c];
        lines_[c].Push(x + back * feedback);
        x = x * (1 - wet) + echoed[c] * wet;
      }
    }
  }

 protected:
  void Configure() override {}

 private:
  DelayLine lines_[2];
};

// Gargle: amplitude modulation by a triangle (0) or square (1) wave.
class Gargle : public EffectUnit {
 public:
  Gargle(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kGargle, channels, rate) {}
  void Process(float* frames, uint32_t count) override {
    const float step = static_cast<float>(words_[0]) / rate_;
    for (uint32_t n = 0; n < count; ++n) {
      // The factor runs from 0 to 1. The triangle peaks at mid-cycle; the square passes the first
      // half and mutes the second.
      const float m = words_[1] ? (phase_ < 0.5f ? 1.0f : 0.0f) : 1 - std::fabs(2 * phase_ - 1);
      for (uint32_t c = 0; c < channels_; ++c) frames[n * channels_ + c] *= m;
      phase_ += step;
      // Uses floor because a step can exceed a cycle: 1000 Hz in a 100 Hz buffer advances 10 per
      // frame.
      phase_ -= std::floor(phase_);
    }
  }

 protected:
  void Configure() override {}

 private:
  float phase_ = 0;
};

// Parametric equaliser: one peaking band.
class ParamEq : public EffectUnit {
 public:
  ParamEq(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kParamEq, channels, rate) {}
  void Process(float* frames, uint32_t count) override {
    for (uint32_t n = 0; n < count; ++n)
      for (uint32_t c = 0; c < channels_; ++c) frames[n * channels_ + c] = band_[c].Run(frames[n * channels_ + c]);
  }

 protected:
  void Configure() override {
    for (auto& b : band_) SetPeaking(b, F(0), F(1), F(2), rate_);
  }

 private:
  Biquad band_[2];
};

// Reverb: four damped comb filters in parallel and two all-passes in series
// per channel. The comb feedback gives the reverb time (60 dB decay); the
// damping follows the high-frequency time ratio.
class Reverb : public EffectUnit {
 public:
  Reverb(uint32_t channels, uint32_t rate) : EffectUnit(EffectKind::kReverb, channels, rate) {
    for (uint32_t c = 0; c < 2; ++c) {
      for (int k = 0; k < 4; ++k) {
        // Right-channel combs are 0.7 ms longer, so the two sides ring differently: 1311 and 1342
        // samples for the first comb at 44100 Hz. The 2 extra samples in the line keep the full
        // length within Read's clamp.
        combs_[c][k].length = Samples(kCombMs[k] + 0.7f * static_cast<float>(c));
        combs_[c][k].line.Resize(combs_[c][k].length + 2);
      }
      for (int k = 0; k < 2; ++k) {
        pass_length_[k] = Samples(kPassMs[k]);
        passes_[c][k].Resize(pass_length_[k] + 2);
      }
    }
  }
  void Process(float* frames, uint32_t count) override {
    const float in_gain = DbToGain(F(0)), mix = DbToGain(F(1));
    for (uint32_t n = 0; n < count; ++n)
      for (uint32_t c = 0; c < channels_; ++c) {
        float& x = frames[n * channels_ + c];
        const float in = x * in_gain;
        float wet = 0;
        for (int k = 0; k < 4; ++k) wet += combs_[c][k].Run(in, feedback_[k], damping_);
        wet *= 0.25f;
        for (int k = 0; k < 2; ++k) {
          DelayLine& pass = passes_[c][k];
          // All-pass step: the delayed value is read before v is pushed, which makes the loop
          // exactly pass_length_ samples long.
          const float delayed = pass.Read(static_cast<float>(pass_length_[k]));
          const float v = wet + delayed * 0.5f;
          pass.Push(v);
          wet = delayed - v * 0.5f;
        }
        x = in + wet * mix;
      }
  }

 protected:
  void Configure() override {
    const float seconds = F(2) / 1000;
    // Sound passes a comb seconds / comb time times within the reverb time, and the product of
    // those gains must be 0.001, or -60 dB. For 1000 ms and the 29.7 ms comb this gives about
    // 0.81. The result stays below 1, so the tail decays.
    for (int k = 0; k < 4; ++k) feedback_[k] = std::pow(10.0f, -3 * kCombMs[k] / 1000 / seconds);
    damping_ = 1 - F(3);
  }

 private:
  static constexpr float kCombMs[4] = {29.7f, 37.1f, 41.1f, 43.7f};
  static constexpr float kPassMs[2] = {5.0f, 1.7f};
  struct Comb {
    DelayLine line;
    uint32_t length = 0;
    float low = 0;
    float Run(float in, float feedback, float damping) {
      const float out = line.Read(static_cast<float>(length));
      // A one-pole low-pass inside the loop: highs lose more on each pass, while the returned
      // output is taken before this damping.
      low = out * (1 - damping) + low * damping;
      line.Push(in + low * feedback);
      return out;
    }
  };
  // The added 2 keeps a usable length at low rates, where 1.7 ms at 100 Hz would truncate to 0.
  uint32_t Samples(float ms) const { return static_cast<uint32_t>(rate_ * ms / 1000) + 2; }
  Comb combs_[2][4];
  DelayLine passes_[2][2];
  uint32_t pass_length_[2] = {};
  float feedback_[4] = {};
  float damping_ = 0;
};

}  // namespace

bool ValidEffectParameters(EffectKind kind, const uint32_t* words) {
  const uint32_t k = static_cast<uint32_t>(kind);
  for (uint32_t i = 0; i < kEffectWords[k]; ++i) {
    const WordRange& r = kRanges[k][i];
    if (r.is_float) {
      const float f = std::bit_cast<float>(words[i]);
      // Written as a negated test so that NaN, which fails both comparisons, is rejected.
      if (!(f >= r.lo && f <= r.hi)) return false;
    } else if (kind == EffectKind::kGargle) {
      if (words[i] < static_cast<uint32_t>(r.lo) || words[i] > static_cast<uint32_t>(r.hi)) return false;
    } else {
      const int32_t v = static_cast<int32_t>(words[i]);
      if (v < static_cast<int32_t>(r.lo) || v > static_cast<int32_t>(r.hi)) return false;
    }
  }
  return true;
}

void DefaultEffectParameters(EffectKind kind, uint32_t* words) {
  const uint32_t k = static_cast<uint32_t>(kind);
  for (uint32_t i = 0; i < kEffectWords[k]; ++i)
    words[i] = kRanges[k][i].is_float ? Bits(kDefaults[k][i]) : static_cast<uint32_t>(kDefaults[k][i]);
}

EffectUnit::EffectUnit(EffectKind kind, uint32_t channels, uint32_t rate)
    : kind_(kind), channels_(std::clamp<uint32_t>(channels, 1, 2)), rate_(static_cast<float>(rate)) {
  // Fills only the words. A virtual call from this constructor would not reach the derived
  // Configure, so CreateEffect applies the defaults again afterwards.
  DefaultEffectParameters(kind, words_);
}

float EffectUnit::F(int i) const { return std::bit_cast<float>(words_[i]); }

bool EffectUnit::SetAllParameters(const uint32_t* words) {
  // A record is taken whole or not at all; on failure the old words and coefficients stay. Delay
  // lines and filter histories are kept either way.
  if (!ValidEffectParameters(kind_, words)) return false;
  std::copy(words, words + EffectWordCount(kind_), words_);
  Configure();
  return true;
}

void EffectUnit::GetAllParameters(uint32_t* words) const { std::copy(words_, words_ + EffectWordCount(kind_), words); }

std::unique_ptr<EffectUnit> CreateEffect(EffectKind kind, uint32_t channels, uint32_t rate) {
  std::unique_ptr<EffectUnit> unit;
  switch (kind) {
    // The last argument is the longest delay in ms and must match the delay limit of the kind's
    // row in kRanges.
    case EffectKind::kChorus: unit = std::make_unique<ModulatedDelay>(kind, channels, rate, 20.0f); break;
    case EffectKind::kFlanger: unit = std::make_unique<ModulatedDelay>(kind, channels, rate, 4.0f); break;
    case EffectKind::kCompressor: unit = std::make_unique<Compressor>(channels, rate); break;
    case EffectKind::kDistortion: unit = std::make_unique<Distortion>(channels, rate); break;
    case EffectKind::kEcho: unit = std::make_unique<Echo>(channels, rate); break;
    case EffectKind::kGargle: unit = std::make_unique<Gargle>(channels, rate); break;
    case EffectKind::kParamEq: unit = std::make_unique<ParamEq>(channels, rate); break;
    case EffectKind::kReverb: unit = std::make_unique<Reverb>(channels, rate); break;
  }
  uint32_t defaults[kMaxEffectWords];
  DefaultEffectParameters(kind, defaults);
  // Needed although the words are already set: this runs Configure, without which the distortion
  // filters would pass everything and the reverb combs would have no feedback.
  unit->SetAllParameters(defaults);
  return unit;
}

}  // namespace qelm
