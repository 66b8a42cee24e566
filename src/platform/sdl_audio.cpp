/*
 * Plays stereo float sound by letting SDL's audio thread pull blocks from one render function.
 * StartAudio must succeed before OpenAudioOutput will open a device, and one device at a time is
 * open. The render function is changed only while no device is open, which lets the callback read
 * it without taking the lock.
 */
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
  // A frame is two floats, 8 bytes, so a block of 8192 bytes asks for 1024 frames.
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
  // This comes before the lock is taken here, because CloseAudioOutput locks the same
  // non-recursive mutex.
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
  // The final 0 allows no changes to the format, so SDL converts for the device and `have` need
  // not be checked.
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

}  // namespace qelm
