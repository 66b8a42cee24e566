// A sound buffer of the mixer: a block of PCM bytes played as a ring, with a
// play cursor and a write cursor in bytes, status bits, volume and pan in
// hundredths of a decibel, a playback frequency and a chain of insert
// effects. Buffers are mixed into the output by the mixer (media/mixer.h);
// every call may come from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/mixer_effects.h"

namespace qelm {

class RateConverter;

// A linear PCM format (a wave format record with tag 1).
struct PcmFormat {
  uint16_t tag = 1;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avg_bytes = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

// Status bits.
inline constexpr uint32_t kBufferPlaying = 1;
inline constexpr uint32_t kBufferLost = 2;
inline constexpr uint32_t kBufferLooping = 4;

// Creation flags.
inline constexpr uint32_t kBufferSoftware = 0x08;
inline constexpr uint32_t kBufferPanControl = 0x40;
inline constexpr uint32_t kBufferVolumeControl = 0x80;
inline constexpr uint32_t kBufferEffectsControl = 0x200;
inline constexpr uint32_t kBufferAccuratePosition = 0x10000;
inline constexpr uint32_t kBufferFlagsWithEffects = 0x102C8;
inline constexpr uint32_t kBufferFlagsPlain = 0x100C8;

// Limits of buffers.
inline constexpr uint32_t kBufferMinBytes = 4;
inline constexpr uint32_t kBufferMaxBytes = 0x0FFFFFFF;
inline constexpr uint32_t kEffectsMinMs = 150;  // shortest buffer that takes effects
inline constexpr uint32_t kMinFrequency = 100;
inline constexpr uint32_t kMaxFrequency = 200000;
inline constexpr int32_t kSilentAttenuation = -10000;

enum class BufferError { kNone, kInvalidParameter, kBufferTooSmall, kNoDevice };

class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const PcmFormat& Format() const { return format_; }
  uint32_t Size() const { return size_; }
  uint32_t Flags() const { return flags_; }

  void Play(bool looping);
  void Stop();
  // Moves the play cursor (rounded down to a whole frame); false beyond the
  // buffer.
  bool SetPosition(uint32_t offset);
  void GetPositions(uint32_t* play, uint32_t* write) const;
  uint32_t PlayCursor() const;
  uint32_t Status() const;

  bool SetVolume(int32_t attenuation);  // -10000 .. 0
  int32_t Volume() const;
  bool SetPan(int32_t pan);              // -10000 (left) .. 10000 (right)
  int32_t Pan() const;
  bool SetFrequency(uint32_t hz);        // 100 .. 200000, 0 = the format's rate
  uint32_t Frequency() const;

  // Copies bytes into the buffer at offset; the range must lie inside it.
  bool Write(uint32_t offset, const void* data, uint32_t count);
  // Reads bytes back (tests and the lock-style users).
  bool Read(uint32_t offset, void* data, uint32_t count) const;

  // Replaces the effect chain (only with the effects control and while the
  // buffer is stopped); an empty list removes it. Each effect starts with its
  // default parameters.
  bool SetEffects(const EffectKind* kinds, uint32_t count);
  uint32_t EffectCount() const;
  // The index-th effect of the kind in the chain, or null. The effect's
  // parameters are set through the buffer so that mixing never sees a
  // half-written record.
  bool SetEffectParameters(EffectKind kind, uint32_t index, const uint32_t* words);
  bool GetEffectParameters(EffectKind kind, uint32_t index, uint32_t* words) const;

  // Adds this buffer's next `frames` output frames (stereo, at out_rate)
  // into `out`. Called by the mixer with its lock held.
  void MixInto(float* out, uint32_t frames, uint32_t out_rate);

 private:
  friend std::unique_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat&, uint32_t, uint32_t, BufferError*);
  SoundBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags);
  uint32_t ReadSourceFrames(float* out, uint32_t frames);
  void ApplyLevels(const float* in, float* stereo, uint32_t frames) const;
  uint32_t PullSource(uint32_t frames);
  void MixDirect(float* out, uint32_t frames);
  void MixConverted(float* out, uint32_t frames, uint32_t rate, uint32_t out_rate);
  uint32_t HeardCursor() const;

  PcmFormat format_;
  uint32_t size_;
  uint32_t flags_;
  uint32_t frame_bytes_;
  std::vector<uint8_t> data_;
  uint32_t cursor_ = 0;  // play cursor, bytes
  bool playing_ = false;
  bool looping_ = false;
  bool ended_ = false;  // the play ran off the end; the converter still lets out what it holds
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;
  std::vector<std::unique_ptr<EffectUnit>> effects_;
  std::unique_ptr<RateConverter> converter_;
  std::vector<float> source_, stereo_, converted_;
};

// Validates the format and size and makes a silent, stopped buffer.
std::unique_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags,
                                               BufferError* error);

// Hundredths of a decibel to a linear gain (0 at -10000 and below).
float AttenuationGain(int32_t attenuation);

}  // namespace qelm
