// The eight standard insert effects of the sound mixer: chorus, compressor,
// distortion, echo, flanger, gargle, parametric equaliser and reverb. Each
// takes its parameter record as 32-bit words (floats as IEEE singles), in
// the order and with the ranges of the standard effect set, and processes a
// buffer's interleaved float frames at the buffer's own rate.
#pragma once

#include <cstdint>
#include <memory>

namespace qelm {

enum class EffectKind : uint32_t { kChorus, kCompressor, kDistortion, kEcho, kFlanger, kGargle, kParamEq, kReverb };
inline constexpr int kEffectKinds = 8;
inline constexpr uint32_t kMaxEffectWords = 7;
// Words in each effect's parameter record, in EffectKind order.
inline constexpr uint32_t kEffectWords[kEffectKinds] = {7, 6, 5, 5, 7, 2, 3, 4};

inline constexpr uint32_t EffectWordCount(EffectKind kind) { return kEffectWords[static_cast<uint32_t>(kind)]; }

// Whether every word of the record lies in its effect's range.
bool ValidEffectParameters(EffectKind kind, const uint32_t* words);
// The record an effect starts with.
void DefaultEffectParameters(EffectKind kind, uint32_t* words);

class EffectUnit {
 public:
  virtual ~EffectUnit() = default;
  EffectKind Kind() const { return kind_; }
  // Takes a whole parameter record; false (nothing changed) when a word is
  // out of range.
  bool SetAllParameters(const uint32_t* words);
  void GetAllParameters(uint32_t* words) const;
  // Processes `count` interleaved frames in place.
  virtual void Process(float* frames, uint32_t count) = 0;

 protected:
  EffectUnit(EffectKind kind, uint32_t channels, uint32_t rate);
  float F(int i) const;
  int32_t I(int i) const { return static_cast<int32_t>(words_[i]); }
  // Called after a new record was taken.
  virtual void Configure() = 0;

  EffectKind kind_;
  uint32_t channels_;
  float rate_;
  uint32_t words_[kMaxEffectWords] = {};
};

std::unique_ptr<EffectUnit> CreateEffect(EffectKind kind, uint32_t channels, uint32_t rate);

}  // namespace qelm
