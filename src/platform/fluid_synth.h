// The General MIDI synthesiser on FluidSynth: one synthesiser with its
// SoundFont, and at most one song player at a time fed a standard MIDI file
// from memory. The player is driven by the rendered samples, so a song moves
// only as far as Render has produced. Every channel message of the song
// passes through the event filter before it reaches the synthesiser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelm {

// Sees (and may change) one channel message of the song on its way to the
// synthesiser: status is the message type with the channel bits clear (0xB0
// for a control change), data2 the second data byte.
using MidiEventFilter = void (*)(void* user, int status, int channel, int data1, int& data2);

// The library is opened when the first synthesiser is made.
inline constexpr const char* kFluidSynthLibrary = "libfluidsynth.so.3";
// The library is looked for again under `name` when the next synthesiser is
// made (tests name one that does not exist); synthesisers made before keep
// working.
void FluidUseLibrary(const char* name);

class FluidMusic {
 public:
  // The synthesiser at `rate` Hz; null when it cannot be created (also when
  // the library is missing).
  static std::unique_ptr<FluidMusic> Create(int rate);
  ~FluidMusic();
  FluidMusic(const FluidMusic&) = delete;
  FluidMusic& operator=(const FluidMusic&) = delete;

  bool LoadSoundFont(const char* path);
  void SetEventFilter(MidiEventFilter filter, void* user);

  // Starts the song from `start_tick`; `loop` repeats it without end. The
  // song is over once it reaches `end_tick` (its last event). The bytes are
  // copied. False when the player cannot be made.
  bool StartSong(const uint8_t* data, size_t size, int start_tick, int end_tick, bool loop);
  // Stops and forgets the song; every sounding voice is cut.
  void StopSong();
  bool SongPlaying() const;
  // The song's current tick (0 without a song; the start tick until the
  // player has rendered its first block).
  int SongTick() const;

  void ControlChange(int channel, int control, int value);
  // Back to the power-on state: programs, controllers, no voices.
  void Reset();

  // Renders `frames` interleaved stereo frames.
  void Render(int16_t* stereo, int frames);

  struct Parts;  // the library's objects

 private:
  FluidMusic() = default;
  std::unique_ptr<Parts> parts_;
};

// Where the General MIDI SoundFont is installed.
inline constexpr const char* kGeneralMidiSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

}  // namespace qelm
