// The MIDI player: one standard MIDI file at a time, read through the file
// layer and played by the General MIDI synthesiser into the music output,
// with play, stop, nested pause and resume, repeat, position and volume.
// Every operation runs on the window thread (the gateway's MIDI requests);
// the synthesiser renders on the output's thread.
#pragma once

#include <cstdint>

namespace qelm {

// Start-up with "Music": the synthesiser, its SoundFont and the output.
// Returns 1, or 0 (with a message) when one of them fails.
int InitDirectMusic();
int ReleaseDirectMusic();

// The servers of the MIDI requests.
uint32_t MidiLoad(uint32_t path);  // script address of the path
uint32_t MidiFree();
uint32_t MidiPlay();
uint32_t MidiStop();
uint32_t MidiPause();
uint32_t MidiReplay();
uint32_t MidiSetVolume(int32_t volume);
uint32_t MidiGetVolume();
uint32_t MidiIsPlaying();
uint32_t MidiGetPosition();  // milliseconds
uint32_t MidiSetRepeat(int32_t flag);

// The pause-nesting count (tests).
int32_t MidiPauseCount();

// Renders `frames` frames of the player into `mix` as the output does
// (tests and benchmarks, with the output's manual clock).
void RenderMidi(int32_t* mix, int frames);

// Registers the MIDI servers with the gateway.
void InstallMidiBuiltins();

}  // namespace qelm
