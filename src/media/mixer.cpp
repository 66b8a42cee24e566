/*
 * Mixes the registered sound buffers into one clamped stereo float block, pulled by the audio
 * device or, under the manual clock, by AdvanceMixer. One recursive lock covers the buffer list
 * and the mixing, so a thread that holds a MixerLock can still register, unregister or render.
 */
#include "media/mixer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "media/mixer_buffer.h"
#include "platform/sdl_audio.h"

namespace qelm {

namespace {

// Both live until the process ends (never destroyed), so buffers held by
// static objects and the device's thread may still reach them at exit.
std::recursive_mutex& Lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
std::vector<SoundBuffer*>& Buffers() {
  static auto* buffers = new std::vector<SoundBuffer*>;
  return *buffers;
}
std::atomic<bool> g_manual{false};

void RenderFromDevice(float* out, uint32_t frames) {
  // Under the manual clock the device plays silence without touching the buffers, so its timing
  // cannot move them.
  if (g_manual.load()) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  RenderMixer(out, frames);
}

}  // namespace

MixerLock::MixerLock() { Lock().lock(); }
MixerLock::~MixerLock() { Lock().unlock(); }

bool OpenMixerOutput() {
  if (AudioOutputOpen()) return true;
  if (!StartAudio()) return false;
  return OpenAudioOutput(kMixerRate, RenderFromDevice);
}

void CloseMixerOutput() {
  CloseAudioOutput();
  StopAudio();
}

void SetMixerManualClock(bool on) { g_manual = on; }
bool MixerManualClock() { return g_manual.load(); }

void RenderMixer(float* out, uint32_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  std::lock_guard<std::recursive_mutex> hold(Lock());
  for (SoundBuffer* b : Buffers()) b->MixInto(out, frames, kMixerRate);
  // Clamped only after the last buffer is mixed in, so a sum of 1.5 leaves as 1.0.
  for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AdvanceMixer(uint32_t frames) {
  std::vector<float> scratch(2 * 1024);
  while (frames) {
    const uint32_t n = std::min<uint32_t>(frames, 1024);
    // Cut to the scratch block's 1024 frames: 2500 frames render as 1024, 1024 and 452.
    RenderMixer(scratch.data(), n);
    frames -= n;
  }
}

void RegisterMixerBuffer(SoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Buffers().push_back(buffer);
}

void UnregisterMixerBuffer(SoundBuffer* buffer) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  auto& list = Buffers();
  list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
}

}  // namespace qelm
