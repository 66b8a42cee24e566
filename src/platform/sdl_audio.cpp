#include "platform/sdl_audio.h"

#include <SDL.h>

#include <mutex>

namespace qelm {

namespace {

std::mutex g_output_lock;
SDL_AudioDeviceID g_device = 0;
AudioRender g_render;
bool g_started = false;

void AudioCallback(void*, Uint8* stream, int len) {
  const uint32_t frames = static_cast<uint32_t>(len) / (2 * sizeof(float));
  float* out = reinterpret_cast<float*>(stream);
  if (g_render) {
    g_render(out, frames);
  } else {
    SDL_memset(stream, 0, static_cast<size_t>(len));
  }
}

}  // namespace

bool StartAudio() {
  std::lock_guard<std::mutex> hold(g_output_lock);
  if (g_started) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // No usable driver: fall back to the silent one so that the runtime
    // still keeps time.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  }
  g_started = true;
  return true;
}

void StopAudio() {
  CloseAudioOutput();
  std::lock_guard<std::mutex> hold(g_output_lock);
  if (!g_started) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_started = false;
}

bool OpenAudioOutput(uint32_t rate, AudioRender render) {
  std::lock_guard<std::mutex> hold(g_output_lock);
  if (!g_started || g_device) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  g_render = std::move(render);
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    g_render = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseAudioOutput() {
  std::lock_guard<std::mutex> hold(g_output_lock);
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  g_render = nullptr;
}

bool AudioOutputOpen() {
  std::lock_guard<std::mutex> hold(g_output_lock);
  return g_device != 0;
}

RateConverter::RateConverter(uint32_t channels, uint32_t from_rate, uint32_t to_rate) : channels_(channels) {
  stream_ = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), static_cast<int>(from_rate),
                               AUDIO_F32SYS, static_cast<Uint8>(channels), static_cast<int>(to_rate));
}

RateConverter::~RateConverter() {
  if (stream_) SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(stream_));
}

void RateConverter::Put(const float* frames, uint32_t count) {
  if (!stream_ || !count) return;
  SDL_AudioStreamPut(static_cast<SDL_AudioStream*>(stream_), frames,
                     static_cast<int>(count * channels_ * sizeof(float)));
}

uint32_t RateConverter::Get(float* frames, uint32_t count) {
  if (!stream_ || !count) return 0;
  const int got = SDL_AudioStreamGet(static_cast<SDL_AudioStream*>(stream_), frames,
                                     static_cast<int>(count * channels_ * sizeof(float)));
  return got > 0 ? static_cast<uint32_t>(got) / (channels_ * sizeof(float)) : 0;
}

void RateConverter::Clear() {
  if (stream_) SDL_AudioStreamClear(static_cast<SDL_AudioStream*>(stream_));
}

}  // namespace qelm
