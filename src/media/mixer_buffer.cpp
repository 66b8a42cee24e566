#include "media/mixer_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/mixer.h"
#include "media/mixer_rate_converter.h"

namespace qelm {

namespace {

bool ValidFormat(const PcmFormat& f) {
  if (f.tag != 1 || f.channels < 1 || f.channels > 2) return false;
  if (f.bits != 8 && f.bits != 16) return false;
  if (f.rate < kMinFrequency || f.rate > kMaxFrequency) return false;
  return f.block_align == f.channels * f.bits / 8 && f.avg_bytes == f.rate * f.block_align;
}

}  // namespace

float AttenuationGain(int32_t attenuation) {
  if (attenuation <= kSilentAttenuation) return 0.0f;
  return std::pow(10.0f, static_cast<float>(attenuation) / 2000.0f);
}

std::unique_ptr<SoundBuffer> CreateSoundBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags,
                                               BufferError* error) {
  BufferError e = BufferError::kNone;
  if (!ValidFormat(format) || bytes < kBufferMinBytes || bytes > kBufferMaxBytes) {
    e = BufferError::kInvalidParameter;
  } else if ((flags & kBufferEffectsControl) && uint64_t{bytes} * 1000 < uint64_t{format.avg_bytes} * kEffectsMinMs) {
    e = BufferError::kBufferTooSmall;
  }
  if (error) *error = e;
  if (e != BufferError::kNone) return nullptr;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(format, bytes, flags));
}

SoundBuffer::SoundBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags)
    : format_(format), size_(bytes), flags_(flags), frame_bytes_(format.block_align),
      data_(bytes, format.bits == 8 ? 128 : 0) {
  RegisterMixerBuffer(this);
}

SoundBuffer::~SoundBuffer() { UnregisterMixerBuffer(this); }

void SoundBuffer::Play(bool looping) {
  MixerLock hold;
  playing_ = true;
  looping_ = looping;
  ended_ = false;
}

void SoundBuffer::Stop() {
  MixerLock hold;
  playing_ = false;
}

bool SoundBuffer::SetPosition(uint32_t offset) {
  MixerLock hold;
  if (offset >= size_) return false;
  cursor_ = offset - offset % frame_bytes_;
  ended_ = false;
  if (converter_) converter_->Clear();
  return true;
}

// The frame being heard: a rate converter has read a few frames ahead of
// it.
uint32_t SoundBuffer::HeardCursor() const {
  const uint32_t end = size_ - size_ % frame_bytes_;
  const uint64_t held = converter_ ? uint64_t{converter_->HeldFrames()} * frame_bytes_ % end : 0;
  return static_cast<uint32_t>((cursor_ + end - held) % end);
}

uint32_t SoundBuffer::PlayCursor() const {
  MixerLock hold;
  return HeardCursor();
}

void SoundBuffer::GetPositions(uint32_t* play, uint32_t* write) const {
  MixerLock hold;
  const uint32_t heard = HeardCursor();
  if (play) *play = heard;
  // The write cursor stands one mixing period (10 ms) ahead of the play
  // cursor while playing: data there is already on its way out.
  const uint32_t ahead = playing_ ? (format_.avg_bytes / 100 / frame_bytes_) * frame_bytes_ : 0;
  if (write) *write = static_cast<uint32_t>((uint64_t{heard} + ahead) % size_);
}

uint32_t SoundBuffer::Status() const {
  MixerLock hold;
  return (playing_ ? kBufferPlaying : 0) | (playing_ && looping_ ? kBufferLooping : 0);
}

bool SoundBuffer::SetVolume(int32_t attenuation) {
  if (!(flags_ & kBufferVolumeControl) || attenuation < kSilentAttenuation || attenuation > 0) return false;
  MixerLock hold;
  volume_ = attenuation;
  return true;
}

int32_t SoundBuffer::Volume() const {
  MixerLock hold;
  return volume_;
}

bool SoundBuffer::SetPan(int32_t pan) {
  if (!(flags_ & kBufferPanControl) || pan < kSilentAttenuation || pan > -kSilentAttenuation) return false;
  MixerLock hold;
  pan_ = pan;
  return true;
}

int32_t SoundBuffer::Pan() const {
  MixerLock hold;
  return pan_;
}

bool SoundBuffer::SetFrequency(uint32_t hz) {
  if (hz && (hz < kMinFrequency || hz > kMaxFrequency)) return false;
  MixerLock hold;
  frequency_ = hz;
  return true;
}

uint32_t SoundBuffer::Frequency() const {
  MixerLock hold;
  return frequency_ ? frequency_ : format_.rate;
}

bool SoundBuffer::Write(uint32_t offset, const void* data, uint32_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  MixerLock hold;
  if (count) std::memcpy(data_.data() + offset, data, count);
  return true;
}

bool SoundBuffer::Read(uint32_t offset, void* data, uint32_t count) const {
  if (offset > size_ || count > size_ - offset) return false;
  MixerLock hold;
  if (count) std::memcpy(data, data_.data() + offset, count);
  return true;
}

bool SoundBuffer::SetEffects(const EffectKind* kinds, uint32_t count) {
  if (!(flags_ & kBufferEffectsControl)) return false;
  MixerLock hold;
  if (playing_) return false;
  effects_.clear();
  for (uint32_t i = 0; i < count; ++i) effects_.push_back(CreateEffect(kinds[i], format_.channels, format_.rate));
  return true;
}

uint32_t SoundBuffer::EffectCount() const {
  MixerLock hold;
  return static_cast<uint32_t>(effects_.size());
}

bool SoundBuffer::SetEffectParameters(EffectKind kind, uint32_t index, const uint32_t* words) {
  MixerLock hold;
  for (auto& unit : effects_)
    if (unit->Kind() == kind && index-- == 0) return unit->SetAllParameters(words);
  return false;
}

bool SoundBuffer::GetEffectParameters(EffectKind kind, uint32_t index, uint32_t* words) const {
  MixerLock hold;
  for (const auto& unit : effects_)
    if (unit->Kind() == kind && index-- == 0) {
      unit->GetAllParameters(words);
      return true;
    }
  return false;
}

// Reads up to `frames` frames from the play cursor as floats of the
// buffer's channels, wrapping while looping; an unlooped buffer that reaches
// its end stops with its cursor back at 0 and the rest is silence.
uint32_t SoundBuffer::ReadSourceFrames(float* out, uint32_t frames) {
  const uint32_t channels = format_.channels;
  const uint32_t end = size_ - size_ % frame_bytes_;
  uint32_t n = 0;
  for (; n < frames && playing_; ++n) {
    const uint8_t* p = data_.data() + cursor_;
    for (uint32_t c = 0; c < channels; ++c) {
      if (format_.bits == 8) {
        out[n * channels + c] = (static_cast<float>(p[c]) - 128.0f) / 128.0f;
      } else {
        const int16_t v = static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8));
        out[n * channels + c] = static_cast<float>(v) / 32768.0f;
      }
    }
    cursor_ += frame_bytes_;
    if (cursor_ >= end) {
      cursor_ = 0;
      if (!looping_) {
        playing_ = false;
        ended_ = true;
      }
    }
  }
  std::fill(out + n * channels, out + frames * channels, 0.0f);
  return n;
}

// Volume and pan: the pan attenuates the channel opposite its side by its
// value (a positive pan lowers the left channel).
void SoundBuffer::ApplyLevels(const float* in, float* stereo, uint32_t frames) const {
  const float left = AttenuationGain(volume_ + std::min(0, -pan_));
  const float right = AttenuationGain(volume_ + std::min(0, pan_));
  for (uint32_t n = 0; n < frames; ++n) {
    const float l = format_.channels == 2 ? in[2 * n] : in[n];
    const float r = format_.channels == 2 ? in[2 * n + 1] : in[n];
    stereo[2 * n] = l * left;
    stereo[2 * n + 1] = r * right;
  }
}

// Reads `frames` frames from the play cursor through the effects and the
// levels into stereo_; returns how many the buffer had (fewer once an
// unlooped play reaches its end).
uint32_t SoundBuffer::PullSource(uint32_t frames) {
  source_.resize(size_t{frames} * format_.channels);
  stereo_.resize(size_t{frames} * 2);
  const uint32_t got = ReadSourceFrames(source_.data(), frames);
  for (auto& unit : effects_) unit->Process(source_.data(), frames);
  ApplyLevels(source_.data(), stereo_.data(), frames);
  return got;
}

// At the output's rate: the buffer's frames go out as they are.
void SoundBuffer::MixDirect(float* out, uint32_t frames) {
  if (!playing_) return;
  PullSource(frames);
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] += stereo_[i];
}

// At any other rate every output frame comes from the converter, which is
// fed as many frames as it asks for. A stopped buffer keeps what the
// converter holds for its next play; a play that ran off its end lets it
// out.
void SoundBuffer::MixConverted(float* out, uint32_t frames, uint32_t rate, uint32_t out_rate) {
  if (!converter_ || converter_->FromRate() != rate) converter_ = std::make_unique<RateConverter>(2, rate, out_rate);
  converted_.resize(size_t{frames} * 2);
  uint32_t done = 0;
  while (done < frames) {
    done += converter_->Get(converted_.data() + size_t{done} * 2, frames - done);
    if (done == frames) break;
    if (!playing_) {
      if (!ended_) break;
      ended_ = false;
      converter_->Flush();
      continue;
    }
    const uint32_t need = converter_->InputNeeded(frames - done);
    if (!need) break;
    const uint32_t got = PullSource(need);
    converter_->Put(stereo_.data(), got);
  }
  if (converter_->Drained()) converter_->Clear();
  for (uint32_t i = 0; i < 2 * done; ++i) out[i] += converted_[i];
}

void SoundBuffer::MixInto(float* out, uint32_t frames, uint32_t out_rate) {
  const uint32_t rate = frequency_ ? frequency_ : format_.rate;
  if (rate == out_rate) {
    converter_.reset();
    MixDirect(out, frames);
  } else if (playing_ || converter_) {
    MixConverted(out, frames, rate, out_rate);
  }
}

}  // namespace qelm
