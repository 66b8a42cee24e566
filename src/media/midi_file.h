// Standard MIDI files: the checks a file must pass before it is played and
// the facts the player needs (its end tick and how long one pass lasts).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelm {

struct MidiFileFacts {
  int format = 0;
  int tracks = 0;
  int division = 0;         // ticks per quarter note
  int64_t end_tick = 0;     // the last event of the longest track
  int64_t length_100ns = 0; // time from the start to end_tick at the file's tempos
  // Whether the song may be repeated without end: the synthesiser's player
  // reads the file whole and the events it keeps reach past tick 0. A song
  // without such a length would restart again and again within one rendered
  // block, so it is played once. The player drops a whole file for a meta
  // event of a fixed length written with another length (end of track 0,
  // tempo 3, SMPTE offset 5, time signature 4, key signature 2), an F7
  // escape, a data byte right after a meta event (it takes the meta status
  // as the running status), a header longer than 6 bytes or a chunk name
  // that is not ASCII; such files load and play nothing.
  bool repeatable = false;
};

// The most tracks the player takes.
inline constexpr int kMaxMidiTracks = 128;

// Reads the header and every track event. False for anything that is not a
// well-formed file: no "MThd", a format above 2, time-code division, a
// missing or truncated "MTrk" chunk, an event that runs past its chunk, a data
// byte without a running status, more than kMaxMidiTracks tracks.
bool ReadMidiFile(const uint8_t* data, size_t size, MidiFileFacts& out);

}  // namespace qelm
