// The sound mixer: adds every playing buffer into the output. It drives the
// output device when one is open; tests switch it to a manual clock and
// advance it by hand, so that play cursors move by exact frame counts.
#pragma once

#include <cstdint>

namespace qelm {

class SoundBuffer;

inline constexpr uint32_t kMixerRate = 44100;

// Opens the output device (false when none opens); the mixer works without
// one as well.
bool OpenMixerOutput();
void CloseMixerOutput();

// While on, the device renders silence and the buffers move only by
// AdvanceMixer / RenderMixer.
void SetMixerManualClock(bool on);
bool MixerManualClock();

// Mixes the next `frames` stereo frames at kMixerRate into `out`
// (overwritten), moving every playing buffer's cursor.
void RenderMixer(float* out, uint32_t frames);
// Renders and drops `frames` frames.
void AdvanceMixer(uint32_t frames);
inline void AdvanceMixerMs(uint32_t ms) { AdvanceMixer(static_cast<uint32_t>(uint64_t{ms} * kMixerRate / 1000)); }

// The buffer registry (SoundBuffer's own use).
void RegisterMixerBuffer(SoundBuffer* buffer);
void UnregisterMixerBuffer(SoundBuffer* buffer);

// The lock that guards every buffer's state while mixing.
class MixerLock {
 public:
  MixerLock();
  ~MixerLock();
  MixerLock(const MixerLock&) = delete;
  MixerLock& operator=(const MixerLock&) = delete;
};

}  // namespace qelm
