// The 64 sound slots: static and streamed sounds on mixer buffers, their
// loading, playing, pausing and freeing, and the stream threads. Every
// operation runs on the window thread; a slot's stream thread is the only
// other thread that touches it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "media/mixer_buffer.h"
#include "media/mixer_effects.h"
#include "media/sound_source.h"

namespace qelm {

inline constexpr uint32_t kSoundSlots = 64;
inline constexpr uint32_t kAllSoundSlots = 0xFFFFFFFF;  // slot -1
inline constexpr uint32_t kSoundNameBytes = 260;

struct SoundSlot {
  char name[kSoundNameBytes] = {};
  int32_t play_looping = 0;
  int32_t pause_count = 0;
  std::unique_ptr<SoundBuffer> buffer;
  uint32_t buffer_flags = 0;
  std::thread thread;
  uint32_t buffer_bytes = 0;
  int32_t is_stream = 0;
  std::atomic<int32_t> stop_request{0};
  int32_t end_reached = 0;
  int32_t loop = 0;
  uint32_t written = 0;
  SoundSource source;
  uint32_t effect_bits = 0;
  uint32_t effect_params[kEffectKinds][kMaxEffectWords] = {};
  // Keeps a refill of the stream thread apart from the window thread's
  // changes of the source (position, loop point) and its reads of `written`.
  std::mutex lock;
};

SoundSlot& GetSoundSlot(uint32_t slot);

// The output device; without it every load and operation answers 0.
int InitDirectSound();
int ReleaseDirectSound();
bool SoundDeviceReady();
// The primary-format word (7 at start; -1 without a primary format).
int32_t SoundPrimaryFormat();

int SoundLoad(uint32_t slot, const char* path, int stream);
int LoadStaticSound(SoundSlot& slot, const char* path);
int LoadStreamSound(SoundSlot& slot, const char* path);
int SoundFree(uint32_t slot);
int SoundPlay(uint32_t slot, int32_t loop);
int StartSoundStream(uint32_t slot, int32_t loop);
int SoundStop(uint32_t slot);
int SoundPause(uint32_t slot);
int SoundReplay(uint32_t slot);
int SoundIsPlaying(uint32_t slot);
int RestoreSound(uint32_t slot);
int RefillStreamHalf(SoundSlot* slot, int half);
int FreeStreamSound(SoundSlot& slot);

// The all-slots walk: slot -1 applies `one` to slots 0..63 while each
// answers 1; any other slot number is passed through.
int ForEachSoundSlot(uint32_t slot, int (*one)(uint32_t));

// Controls (volume, pan, positions, text, effects).
int32_t LinearToAttenuation(float x);
float AttenuationToLinear(int32_t a);
int SoundSetVolume(uint32_t slot, int32_t volume);
int SoundGetVolume(uint32_t slot);
int SoundSetPan(uint32_t slot, int32_t pan);
int SoundGetPan(uint32_t slot);
int SoundSetLoop(uint32_t slot, uint32_t ms);
int SoundSetPosition(uint32_t slot, uint32_t ms);
int SoundGetPosition(uint32_t slot);
int SoundGetLength(uint32_t slot);
int SoundGetText(uint32_t slot, uint32_t buffer);
int SoundSetEffect(EffectKind kind, uint32_t slot, uint32_t block);
int ApplySoundEffects(uint32_t slot);

// Serves the sound requests through the gateway.
void InstallSoundServers();

}  // namespace qelm
