// The sound output device on SDL2 audio, and the rate converter the mixer
// uses to bring each buffer's samples to the device rate. Samples are 32-bit
// floats, channels interleaved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace qelm {

// Called on SDL's audio thread for each block the device wants: fill
// `frames` stereo frames at the device rate.
using AudioRender = std::function<void(float* stereo, uint32_t frames)>;

// Starts SDL's audio subsystem (false when it cannot start).
bool StartAudio();
void StopAudio();
// Opens the default output device as 32-bit float stereo at `rate` Hz and
// starts calling `render`. False when no device opens.
bool OpenAudioOutput(uint32_t rate, AudioRender render);
void CloseAudioOutput();
bool AudioOutputOpen();

// Converts interleaved float frames of `channels` channels from one rate to
// another (SDL_AudioStream).
class RateConverter {
 public:
  RateConverter(uint32_t channels, uint32_t from_rate, uint32_t to_rate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  bool Valid() const { return stream_ != nullptr; }
  void Put(const float* frames, uint32_t count);
  // Takes up to `count` converted frames; returns how many it took.
  uint32_t Get(float* frames, uint32_t count);
  void Clear();

 private:
  void* stream_ = nullptr;
  uint32_t channels_;
};

}  // namespace qelm
