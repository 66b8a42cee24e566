// Builds small standard MIDI files in memory for the MIDI tests and the
// benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelm::test {

class MidiSongWriter {
 public:
  explicit MidiSongWriter(uint16_t division = 96) : division_(division) {}
  // Events of the one track: a delta time and the event's bytes.
  MidiSongWriter& Event(uint32_t delta, std::vector<uint8_t> bytes);
  MidiSongWriter& Tempo(uint32_t delta, uint32_t us_per_quarter);
  MidiSongWriter& Note(uint32_t delta, uint8_t channel, uint8_t key, uint32_t length);
  // The file: format 0, one track ended by its end-of-track event `tail`
  // ticks after the last event.
  std::string Bytes(uint32_t tail = 0) const;

 private:
  uint16_t division_;
  std::string track_;
};

// A song of `seconds` whole seconds at 120 beats per minute (division 96):
// a piano chord held for the whole length, with a channel-volume setting.
std::string SteadySong(int seconds);

}  // namespace qelm::test
