/*
 * Mixes up to eight music sources into 16-bit stereo, either for SDL's audio callback or, under
 * the manual clock, for whoever calls RenderMusic. Both paths go through MixSources, which holds
 * the output lock while the sources render. Opens are counted, so each successful OpenMusicOutput
 * needs its own CloseMusicOutput and the last one closes the device.
 */
#include "platform/sdl_music_audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace qelm {

namespace {

struct Source {
  MusicSource render = nullptr;
  void* user = nullptr;
};

constexpr int kMaxSources = 8;

struct Output {
  // Being recursive, it lets a thread that holds a MusicOutputLock, or a source that is rendering,
  // attach and detach sources.
  std::recursive_mutex lock;  // guards the sources; the callback holds it while rendering
  std::array<Source, kMaxSources> sources{};
  SDL_AudioDeviceID device = 0;
  int opens = 0;
  std::atomic<bool> manual{false};
  std::vector<int32_t> mix;
};

Output& Out() {
  static Output out;
  return out;
}

void MixSources(int16_t* out, int frames) {
  Output& o = Out();
  std::lock_guard<std::recursive_mutex> hold(o.lock);
  // The buffer is cleared once and passed to each source in turn, so a source has to add its
  // samples; overwriting would erase the earlier ones.
  o.mix.assign(static_cast<size_t>(2 * frames), 0);
  for (const Source& s : o.sources)
    if (s.render) s.render(s.user, o.mix.data(), frames);
  // Sums are kept in 32 bits and limited only here: 30000 + 10000 becomes 32767 instead of
  // wrapping.
  for (int i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>(std::clamp(o.mix[static_cast<size_t>(i)], -32768, 32767));
}

void DeviceCallback(void*, Uint8* stream, int bytes) {
  const int frames = bytes / 4;
  auto* out = reinterpret_cast<int16_t*>(stream);
  // With the manual clock on, the device plays silence and does not advance the sources.
  if (Out().manual.load()) {
    std::fill(out, out + 2 * frames, int16_t{0});
    return;
  }
  MixSources(out, frames);
}

}  // namespace

// The device is opened and started outside the lock: SDL holds its device
// lock while it runs the callback, which takes ours.
bool OpenMusicOutput() {
  Output& o = Out();
  {
    std::lock_guard<std::recursive_mutex> hold(o.lock);
    if (o.device) {
      ++o.opens;
      return true;
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kMusicRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = DeviceCallback;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(o.lock);
    o.device = device;
    o.opens = 1;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void CloseMusicOutput() {
  Output& o = Out();
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(o.lock);
    if (!o.device || --o.opens > 0) return;
    device = o.device;
    o.device = 0;
  }
  SDL_CloseAudioDevice(device);  // outside the lock: the callback may be waiting for it
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Takes the first free slot and returns its index plus one, so 0 can mean that all slots are
// taken.
int AttachMusicSource(MusicSource source, void* user) {
  Output& o = Out();
  std::lock_guard<std::recursive_mutex> hold(o.lock);
  for (int i = 0; i < kMaxSources; ++i) {
    if (o.sources[static_cast<size_t>(i)].render) continue;
    o.sources[static_cast<size_t>(i)] = {source, user};
    return i + 1;
  }
  return 0;
}

// Waits for a mix running on another thread, so after the return that source's `user` is no longer
// in use there.
void DetachMusicSource(int id) {
  if (id < 1 || id > kMaxSources) return;
  Output& o = Out();
  std::lock_guard<std::recursive_mutex> hold(o.lock);
  o.sources[static_cast<size_t>(id - 1)] = {};
}

MusicOutputLock::MusicOutputLock() { Out().lock.lock(); }
MusicOutputLock::~MusicOutputLock() { Out().lock.unlock(); }

void SetMusicManualClock(bool on) { Out().manual = on; }

void RenderMusic(int16_t* out, int frames) { MixSources(out, frames); }

}  // namespace qelm
