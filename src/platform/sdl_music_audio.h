// The music output: one SDL audio device at 44100 Hz, 16-bit stereo, that
// the MIDI synthesiser and the CD player render into. Each source adds its
// frames into the block; the sum is clamped to 16 bits. Tests and
// benchmarks switch the device to a manual clock (it then plays silence) and
// pull blocks by hand, so that the sources move by exact frame counts.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr int kMusicRate = 44100;

// Renders `frames` stereo frames, adding them into `mix` (interleaved L, R).
using MusicSource = void (*)(void* user, int32_t* mix, int frames);

// Opens the device on first use (reference-counted); false when no device
// opens. The sources work without a device as well. Opening and closing
// happen on one thread (start-up and shutdown, on the window thread).
bool OpenMusicOutput();
void CloseMusicOutput();

// Registers a source; returns its id (> 0), or 0 when the table is full.
int AttachMusicSource(MusicSource source, void* user);
// Removes it; when this returns, the device no longer runs it.
void DetachMusicSource(int id);

// While held, no source runs (the device's callback waits).
class MusicOutputLock {
 public:
  MusicOutputLock();
  ~MusicOutputLock();
  MusicOutputLock(const MusicOutputLock&) = delete;
  MusicOutputLock& operator=(const MusicOutputLock&) = delete;
};

// Manual clock: the device renders silence and the sources move only by
// RenderMusic.
void SetMusicManualClock(bool on);
// Runs every source for `frames` frames into `out` (overwritten).
void RenderMusic(int16_t* out, int frames);

}  // namespace qelm
